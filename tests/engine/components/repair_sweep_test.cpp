// A repair after one damaged page, every page of a small three-table file in turn (plain
// and encrypted): every table is still there with its columns and indexes, it loses at
// most the rows the damaged page held, says table by table what it lost, and the repaired
// file passes the engine's own checks. Then the same for a few pages of a larger file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/components/local_cursor.h"
#include "engine/components/table.h"
#include "engine/core/index/btree_index.h"
#include "engine/core/index/btree_record_index.h"
#include "engine/core/index/index_manager.h"
#include "engine/core/pages/page.h"
#include "engine/core/storage/btree_page_directory.h"
#include "engine/core/storage/disk_record_manager.h"
#include "engine/core/storage/disk_table_data.h"
#include "engine/core/storage/disk_table_files.h"
#include "engine/components/repair_questions.h"
#include "engine/core/table/table_data.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/backup_files.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
namespace pd = platform::dataset;

constexpr size_t kPagesStart = 380;
constexpr size_t kPageSize = 4096;

std::string FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The three tables: names as the program's (an invoice, its lines, a scratch order).
const char* const kTables[] = {"invoice", "lines", "tmpord1"};

void DefineTable(TVelTable& t, const std::string& name) {
  t.SetTableName(name);
  t.FieldDefs().Clear();
  t.FieldDefs().Add("NO", pd::ftInteger, 0, true);
  t.FieldDefs().Add("NAME", pd::ftString, 40);
  t.FieldDefs().Add("AMOUNT", pd::ftFloat);
  t.FieldDefs().Add("CODE", pd::ftString, 12);
  t.IndexDefs().Clear();
  t.IndexDefs().Add("BY_NO", "NO", pd::ixUnique);
  t.IndexDefs().Add("BY_NAME", "NAME;CODE", 0);
}

// Tables created meanwhile get no second copy of their definitions, as in a file of the
// builds before it.
struct OldKindFiles {
  explicit OldKindFiles(bool old_kind) { TVelDiskTableFiles::write_definition_copies = !old_kind; }
  ~OldKindFiles() { TVelDiskTableFiles::write_definition_copies = true; }
  OldKindFiles(const OldKindFiles&) = delete;
  OldKindFiles& operator=(const OldKindFiles&) = delete;
};

struct FileSpec {
  const char* password;
  uint8_t algorithm;
};

// What a table holds: its rows by number, and the record page of each row.
struct TableRows {
  std::set<int64_t> numbers;
  std::map<int32_t, std::set<int64_t>> by_page;
};

class RepairSweep {
 public:
  RepairSweep(std::string path, FileSpec spec) : path_(std::move(path)), spec_(spec) {}

  // old_kind: the file as builds before the second copy of the definitions wrote it.
  void Make(int rows_per_table, bool old_kind = false) {
    const OldKindFiles old_files(old_kind);
    std::remove(path_.c_str());
    auto db = MakeDatabase(path_, false, "SETUP");
    db->Password = spec_.password;
    db->CryptoAlgorithm = spec_.algorithm;
    db->CreateDatabase();
    db->Open();
    for (const char* name : kTables) {
      TVelTable t;
      t.SetDatabaseName("SETUP");
      DefineTable(t, name);
      t.CreateTable();
      t.Open();
      db->StartTransaction();
      for (int i = 0; i < rows_per_table; ++i) {
        t.Append();
        t.FieldByName("NO").SetAsInteger(i);
        t.FieldByName("NAME").SetAsString("ลูกค้า " + std::to_string(i * 7919 % 1000));
        t.FieldByName("AMOUNT").SetAsFloat(i * 1.25);
        t.FieldByName("CODE").SetAsString("C" + std::to_string(i));
        t.Post();
      }
      db->Commit(true);
    }
    db->Close();
    original_ = FileBytes(path_);
    for (const char* name : kTables) before_[name] = ReadTable(name);
  }
  // The file as an open that may write left it becomes the one damaged from now on.
  void OpenToWrite() {
    Reader();
    original_ = FileBytes(path_);
  }
  const std::string& Original() const { return original_; }
  // Pages of the type.
  std::vector<int32_t> PagesOf(uint16_t type) const {
    std::vector<int32_t> pages;
    for (int32_t p = 0; p < PageCount(); ++p)
      if (PageType(p) == type) pages.push_back(p);
    return pages;
  }

  // Runs the repair as the program does with the user's yes to keeping what can be read,
  // for a file whose tables may have no second copy of their definitions: a repair that
  // went ahead left no table out unless its question named it as lost, and one that would
  // have kept no table left the file as it was. Answers whether it went ahead.
  bool RepairAndCheckAnnounced(int32_t damaged_page, int& tables_announced) {
    const std::string damaged = FileBytes(path_);
    std::string log;
    bool repaired = false;
    auto db = Repair(log, repaired);
    if (!repaired) {
      EXPECT_EQ(FileBytes(path_) == damaged, true) << "refused, yet the file changed\n" << log;
      return false;
    }
    const std::string question = KeepPartialRepairQuestion(log, path_, db->RepairTableLosses());
    for (const char* name : kTables) {
      SCOPED_TRACE(name);
      auto reader = Reader();
      TVelTable t;
      t.SetDatabaseName("READER");
      t.SetTableName(name);
      bool there = true;
      try {
        t.Open();
        t.Close();
      } catch (const std::exception&) {
        there = false;
      }
      if (there) continue;
      ++tables_announced;
      EXPECT_NE(question.find(std::string("Table '") + name + "' would be lost whole"),
                std::string::npos)
          << "page " << damaged_page << ": table left out unannounced\n" << question;
    }
    return true;
  }

  int32_t PageCount() const {
    return static_cast<int32_t>((original_.size() - kPagesStart) / kPageSize);
  }
  uint16_t PageType(int32_t page) const {
    uint16_t type = 0;
    std::memcpy(&type, original_.data() + kPagesStart + page * kPageSize + kPageTypeOffset, 2);
    return type;
  }
  // The first page of the given type, or -1.
  int32_t FirstPageOf(uint16_t type) const {
    for (int32_t p = 0; p < PageCount(); ++p)
      if (PageType(p) == type) return p;
    return -1;
  }

  // The original file with every 97th byte of one page flipped.
  void Damage(int32_t page) const {
    std::string bytes = original_;
    const size_t start = kPagesStart + static_cast<size_t>(page) * kPageSize;
    for (size_t i = 0; i < kPageSize; i += 97) bytes[start + i] = static_cast<char>(~bytes[start + i]);
    Write(path_, bytes);
  }

  TableRows ReadTable(const std::string& name) const {
    auto db = Reader();
    TVelTable t;
    t.SetDatabaseName("READER");
    t.SetTableName(name);
    t.Open();
    TableRows rows;
    for (t.First(); !t.Eof(); t.Next()) {
      const int64_t no = t.FieldByName("NO").AsInteger();
      rows.numbers.insert(no);
      const pd::TBookmark mark = t.GetBookmark();
      int32_t page = 0;
      std::memcpy(&page, mark.data(), 4);
      rows.by_page[page].insert(no);
    }
    return rows;
  }

  // Runs the repair as the program does with the user's yes to keeping what can be read,
  // then checks the repaired file. The rows the damaged page held may go, no others.
  void RepairAndCheck(int32_t damaged_page) {
    std::string log;
    bool repaired = false;
    auto db = Repair(log, repaired);
    ASSERT_TRUE(repaired) << log;
    std::map<std::string, TVelDatabase::TVelRepairTableLoss> losses;
    for (const auto& loss : db->RepairTableLosses()) losses[loss.table] = loss;
    for (const char* name : kTables) {
      SCOPED_TRACE(name);
      const TableRows& before = before_.at(name);
      std::set<int64_t> held;
      auto on_page = before.by_page.find(damaged_page);
      if (on_page != before.by_page.end()) held = on_page->second;
      TableRows after;
      ASSERT_NO_FATAL_FAILURE(CheckStructure(name, after));
      for (int64_t no : before.numbers) {
        if (!after.numbers.count(no)) {
          EXPECT_TRUE(held.count(no)) << "row " << no << " lost\n" << log;
        }
      }
      for (int64_t no : after.numbers) EXPECT_TRUE(before.numbers.count(no)) << "row " << no;
      const int64_t lost = static_cast<int64_t>(before.numbers.size() - after.numbers.size());
      ASSERT_TRUE(losses.count(name)) << log;
      EXPECT_EQ(losses[name].rows_kept, static_cast<int64_t>(after.numbers.size()));
      if (losses[name].rows_lost >= 0) {
        EXPECT_EQ(losses[name].rows_lost, lost) << log;
      }
      if (lost > 0) {
        EXPECT_NE(losses[name].rows_lost, 0) << log;
      }
    }
    auto again = Reader();
    EXPECT_FALSE(again->NeedsRepair());
  }

 private:
  // The repair as the program runs it with the user's yes to keeping what can be read.
  std::unique_ptr<TVelDatabase> Repair(std::string& log, bool& repaired) const {
    auto db = MakeDatabase(path_, false, "DB1");
    db->Password = spec_.password;
    db->SilentMode = true;
    repaired = false;
    try {
      repaired = db->RepairDatabase(log, true);
    } catch (const std::exception& e) {
      log = e.what();
    }
    return db;
  }

  std::unique_ptr<TVelDatabase> Reader() const {
    auto db = MakeDatabase(path_, false, "READER");
    db->Password = spec_.password;
    db->SilentMode = true;
    db->Open();
    return db;
  }

  // The table as made, read in natural order and through each index, every tree whole.
  void CheckStructure(const std::string& name, TableRows& rows) const {
    auto db = Reader();
    TVelTable t;
    t.SetDatabaseName("READER");
    t.SetTableName(name);
    ASSERT_NO_THROW(t.Open());
    const pd::TFieldDefs& fields = t.FieldDefs();
    ASSERT_EQ(fields.Count(), 4);
    EXPECT_EQ(fields[0].Name, "NO");
    EXPECT_EQ(fields[1].Name, "NAME");
    EXPECT_EQ(fields[1].Size, 40);
    EXPECT_EQ(fields[2].DataType, pd::ftFloat);
    EXPECT_EQ(fields[3].Name, "CODE");
    for (t.First(); !t.Eof(); t.Next()) {
      const int64_t no = t.FieldByName("NO").AsInteger();
      rows.numbers.insert(no);
      EXPECT_EQ(t.FieldByName("CODE").AsString(), "C" + std::to_string(no));
    }
    TVelTableData* data = t.Cursor()->Table();
    const TVelIndexDefs& defs = data->IndexManager->IndexDefs();
    std::vector<std::string> names;
    for (int32_t i = 0; i < defs.GetCount(); ++i) {
      const TVelIndexDef& def = defs.GetItem(i);
      if (def.Temporary) continue;
      names.push_back(def.Name);
      auto* index = dynamic_cast<TVelBTreeIndex*>(data->IndexManager->GetIndex(def.ObjectID));
      ASSERT_NE(index, nullptr) << def.Name;
      ASSERT_NE(index->Tree(), nullptr) << def.Name;
      EXPECT_NO_THROW(index->Tree()->CheckIntegrity(t.Cursor()->SessionID)) << def.Name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BY_NO", "BY_NAME"}));
    auto* disk = dynamic_cast<TVelDiskTableData*>(data);
    ASSERT_NE(disk, nullptr);
    auto* directory = dynamic_cast<BTreeRecordPageDirectory*>(&disk->Records()->Directory());
    ASSERT_NE(directory, nullptr);
    EXPECT_NO_THROW(directory->Index().CheckIntegrity(t.Cursor()->SessionID));
    t.Close();
    for (const char* index : {"BY_NO", "BY_NAME"}) {
      t.SetIndexName(index);
      t.Open();
      std::set<int64_t> through;
      for (t.First(); !t.Eof(); t.Next()) through.insert(t.FieldByName("NO").AsInteger());
      EXPECT_EQ(through, rows.numbers) << index;
      t.Close();
    }
  }

  std::string path_;
  FileSpec spec_;
  std::string original_;
  std::map<std::string, TableRows> before_;
};

class RepairSweepTest : public ::testing::TestWithParam<FileSpec> {
 protected:
  void TearDown() override {
    vel::testing::RemoveBackups(tmp.path);
  }
  vel::testing::TempPath tmp;
};

TEST_P(RepairSweepTest, EveryPageDamagedInTurnKeepsEveryTableAndTheRowsOfOtherPages) {
  RepairSweep sweep(tmp.path, GetParam());
  sweep.Make(240);
  const int32_t pages = sweep.PageCount();
  ASSERT_GT(pages, 20);
  ASSERT_LT(pages, 120);
  for (int32_t page = 0; page < pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page) + " of type " +
                 std::to_string(sweep.PageType(page)));
    sweep.Damage(page);
    sweep.RepairAndCheck(page);
  }
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, RepairSweepTest,
                         ::testing::Values(FileSpec{"", 0}, FileSpec{"pw", 1}),
                         [](const ::testing::TestParamInfo<FileSpec>& info) {
                           return std::string(info.param.algorithm ? "Encrypted" : "Plain");
                         });

// Three tables of 3,000 rows: a damaged definition or first page of a table, or of the
// file's own catalog, used to leave the table out of the repaired file or the repair
// refused altogether.
TEST(RepairLargeFileTest, ADamagedDefinitionOrCatalogPageLeavesNoTableOut) {
  vel::testing::TempPath tmp;
  RepairSweep sweep(tmp.path, FileSpec{"", 0});
  sweep.Make(3000);
  std::vector<int32_t> pages;
  for (uint16_t type : {uint16_t(ptFileSystemDirectory), uint16_t(ptTableList),
                        uint16_t(ptTableMetaData), uint16_t(ptTableMostUpdated),
                        uint16_t(ptTableLocks)}) {
    const int32_t page = sweep.FirstPageOf(type);
    ASSERT_GE(page, 0) << type;
    pages.push_back(page);
  }
  for (int32_t page : pages) {
    SCOPED_TRACE("page " + std::to_string(page) + " of type " +
                 std::to_string(sweep.PageType(page)));
    sweep.Damage(page);
    sweep.RepairAndCheck(page);
  }
  vel::testing::RemoveBackups(tmp.path);
}

// A file made before the second copy of the definitions (no copy anywhere).
class RepairOldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sweep.Make(240, true);
    ASSERT_TRUE(sweep.PagesOf(ptTableDefinitionCopy).empty());
  }
  void TearDown() override { vel::testing::RemoveBackups(tmp.path); }

  vel::testing::TempPath tmp;
  RepairSweep sweep{tmp.path, FileSpec{"", 0}};
};

// Each page damaged in turn: a damaged list of tables used to be replaced by an empty
// file, a damaged definitions page to drop its table from a question that named none.
TEST_F(RepairOldFileTest, EveryPageDamagedInTurnLeavesNoTableOutUnannounced) {
  int refused = 0, announced = 0;
  for (int32_t page = 0; page < sweep.PageCount(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page) + " of type " +
                 std::to_string(sweep.PageType(page)));
    sweep.Damage(page);
    if (!sweep.RepairAndCheckAnnounced(page, announced)) ++refused;
  }
  // The list of tables and each table's definitions lie on pages of their own.
  EXPECT_GE(refused + announced, 4);
  RecordProperty("refused", refused);
  RecordProperty("announced", announced);
}

// The first open that may write gives the tables their copies: after it, a damaged list of
// tables or definitions page loses no table at all.
TEST_F(RepairOldFileTest, TheFirstOpenToWriteMakesTheCopies) {
  sweep.OpenToWrite();
  EXPECT_EQ(sweep.PagesOf(ptTableDefinitionCopy).size(), std::size(kTables));
  std::vector<int32_t> pages = sweep.PagesOf(ptTableMetaData);
  pages.push_back(sweep.FirstPageOf(ptTableList));
  for (int32_t page : pages) {
    SCOPED_TRACE("page " + std::to_string(page) + " of type " +
                 std::to_string(sweep.PageType(page)));
    sweep.Damage(page);
    sweep.RepairAndCheck(page);
  }
}

}  // namespace
}  // namespace vel
