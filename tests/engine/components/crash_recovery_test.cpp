// A sale saved as one transaction (rows with notes and pictures, a row deleted) while the
// process dies, or the power goes, at each write, size change and sync in turn: the file
// then opens without a question, holds exactly the saves that were acknowledged (each
// whole: no row without its picture) and its indexes agree with its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/components/local_session.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/page.h"
#include "engine/core/pages/rollback_journal.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/core/pages/crash_file_layer.h"
#include "tests/engine/components/backup_files.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using testing::CrashDisk;
using testing::CrashFileLayer;

std::string PictureOf(const std::string& no) {
  return std::string(1500 + no.size() * 211, static_cast<char>('A' + no.size() % 26));
}

void AddRow(TVelTable& t, const std::string& no) {
  t.Append();
  t.FieldByName("CUST_NO").SetAsString(no);
  t.FieldByName("NAME").SetAsString("name " + no);
  t.FieldByName("NOTE").SetAsString(std::string(2000, 'n'));
  auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmWrite);
  const std::string picture = PictureOf(no);
  s->Write(picture.data(), static_cast<int32_t>(picture.size()));
  s.reset();
  t.Post();
}

// A database component on the file that asks nothing, and its CUSTOMER table opened through
// table.
std::unique_ptr<TVelDatabase> OpenCustomers(const std::string& path, const std::string& name,
                                            TVelTable& table) {
  auto db = MakeDatabase(path, false, name);
  db->SilentMode = true;
  db->Open();
  table.SetDatabaseName(name);
  table.SetTableName("CUSTOMER");
  table.Open();
  return db;
}

// A fresh shop file at path holding these customers, saved in one commit.
void MakeShop(const std::string& path, const std::vector<std::string>& numbers) {
  std::remove(path.c_str());
  components_testing::CreateShopFile(path);
  auto db = MakeDatabase(path, false, "BASE");
  db->Open();
  TVelTable t;
  t.SetDatabaseName("BASE");
  t.SetTableName("CUSTOMER");
  t.Open();
  db->StartTransaction();
  for (const std::string& no : numbers) AddRow(t, no);
  db->Commit(true);
  t.Close();
  db->Close();
}

struct Crash {
  const char* name;
  bool power_cut;
};

void PrintTo(const Crash& c, std::ostream* os) { *os << c.name; }

class CrashRecoveryTest : public ::testing::TestWithParam<Crash> {
 protected:
  void SetUp() override {
    MakeShop(tmp.path, {"B1", "B2", "B3"});
    base_ = testing::ReadRaw(tmp.path);
  }
  void RestoreBase() {
    platform::RemoveFile(tmp.path + "-journal");
    platform::File f;
    ASSERT_TRUE(f.Create(tmp.path));
    f.WriteAt(0, base_.data(), static_cast<int64_t>(base_.size()));
  }
  // The saves on a disk that dies at crash_at; how many were acknowledged.
  int Save(const std::shared_ptr<CrashDisk>& disk) {
    int acknowledged = 0;
    auto db = MakeDatabase(tmp.path, false, "CRASH");
    db->FileLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
    try {
      db->Open();
      TVelTable t;
      t.SetDatabaseName("CRASH");
      t.SetTableName("CUSTOMER");
      t.Open();
      AddRow(t, "S1");
      ++acknowledged;
      db->StartTransaction();
      AddRow(t, "T1");
      AddRow(t, "T2");
      if (t.Locate("CUST_NO", {platform::dataset::Value::Text("B2")}, {})) t.Delete();
      db->Commit(false);
      ++acknowledged;
    } catch (const std::exception&) {
      // The process died here.
    }
    return acknowledged;
  }
  vel::testing::TempPath tmp;
  std::vector<uint8_t> base_;
};

TEST_P(CrashRecoveryTest, EveryCrashPointOpensAtTheAcknowledgedSaves) {
  int64_t crash_at = 1;
  for (;; ++crash_at) {
    SCOPED_TRACE(::testing::Message() << "dies at operation " << crash_at);
    RestoreBase();
    auto disk = std::make_shared<CrashDisk>();
    disk->crash_at = crash_at;
    disk->power_cut = GetParam().power_cut;
    const int acknowledged = Save(disk);

    TVelTable t;
    auto db = OpenCustomers(tmp.path, "AFTER", t);
    EXPECT_FALSE(db->NeedsRepair());
    std::set<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string no = t.FieldByName("CUST_NO").AsString();
      rows.insert(no);
      auto s = t.CreateBlobStream(t.FieldByName("PICTURE"), platform::dataset::bmRead);
      std::string picture(static_cast<size_t>(s->GetSize()), '\0');
      s->Read(picture.data(), static_cast<int32_t>(picture.size()));
      EXPECT_EQ(picture, PictureOf(no)) << no;
    }
    const std::set<std::string> before{"B1", "B2", "B3"};
    const std::set<std::string> first{"B1", "B2", "B3", "S1"};
    const std::set<std::string> second{"B1", "B3", "S1", "T1", "T2"};
    if (acknowledged == 2) {
      EXPECT_EQ(rows, second);
    } else if (acknowledged == 1) {
      EXPECT_TRUE(rows == first || rows == second);
    } else {
      EXPECT_TRUE(rows == before || rows == first || rows == second);
    }
    // The indexes hold the same rows.
    for (const char* index : {"BY_NO", "BY_NAME"}) {
      t.SetIndexName(index);
      int64_t count = 0;
      for (t.First(); !t.Eof(); t.Next()) ++count;
      EXPECT_EQ(count, static_cast<int64_t>(rows.size())) << index;
    }
    // And the file takes the next sale.
    AddRow(t, "N1");
    EXPECT_EQ(t.RecordCount(), static_cast<int64_t>(rows.size()) + 1);
    t.Close();
    db->Close();
    if (!disk->crashed) break;
  }
  EXPECT_GT(crash_at, 20);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashRecoveryTest,
                         ::testing::Values(Crash{"ProcessDies", false}, Crash{"PowerCut", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pages a journal's records guard, in their order, and where each record's image
// starts; none when the journal is not whole.
struct JournalRecord {
  int32_t page_no;
  size_t image_at;
};

std::vector<JournalRecord> RecordsOf(const std::vector<uint8_t>& journal, int32_t page_size) {
  std::vector<JournalRecord> records;
  const size_t header = TVelRollbackJournal::kHeaderSize;
  if (journal.size() < header) return records;
  const int32_t count = testing::At<int32_t>(journal, 116);
  const size_t record = static_cast<size_t>(page_size) + 8;
  if (count < 1 || header + static_cast<size_t>(count) * record > journal.size()) return records;
  for (int32_t k = 0; k < count; ++k) {
    const size_t at = header + static_cast<size_t>(k) * record;
    records.push_back({testing::At<int32_t>(journal, at), at + 4});
  }
  return records;
}

// A commit cut short after it wrote some of its pages, whose journal then lost a record it
// had not needed yet (a bad sector): the file is flagged, every page whose record checks
// gets its original back, and the repair (at once, or after an open that said so) copies
// the rows as they were before the cut commit, none of them lost.
TEST(DamagedJournalTest, TheRepairCopiesTheRowsAsTheyWereBeforeTheCutCommit) {
  constexpr int kRows = 60;
  constexpr int32_t kPageSize = 4096;
  std::vector<std::string> numbers;
  for (int i = 0; i < kRows; ++i) numbers.push_back("C" + std::to_string(i));
  for (bool open_first : {true, false}) {
    SCOPED_TRACE(open_first ? "opened, then repaired" : "repaired at once");
    vel::testing::TempPath tmp;
    MakeShop(tmp.path, numbers);
    const std::vector<uint8_t> base = testing::ReadRaw(tmp.path);
    const std::string journal_path = tmp.path + "-journal";
    // The first crash point at which the commit has overwritten pages that hold rows (not
    // only the maps, which allocation writes at once, the indexes, which a repair builds
    // anew, or pages new to it), but not yet the one its journal's last record guards.
    JournalRecord last{-1, 0};
    for (int64_t k = 1; k < 400 && last.page_no < 0; ++k) {
      platform::RemoveFile(journal_path);
      testing::WriteRaw(tmp.path, 0, base.data(), static_cast<int64_t>(base.size()));
      auto disk = std::make_shared<CrashDisk>();
      {
        auto db = MakeDatabase(tmp.path, false, "CUT");
        db->FileLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
        try {
          db->Open();
          TVelTable t;
          t.SetDatabaseName("CUT");
          t.SetTableName("CUSTOMER");
          t.Open();
          db->StartTransaction();
          for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.FieldByName("NOTE").SetAsString(std::string(2100, 'c'));
            t.FieldByName("NAME").SetAsString("cut");
            t.Post();
          }
          disk->crash_at = disk->ops + k;
          db->Commit(false);
        } catch (const std::exception&) {
          // The process died here.
        }
      }
      const std::vector<uint8_t> file = testing::ReadRaw(tmp.path);
      const std::vector<JournalRecord> records =
          RecordsOf(testing::ReadRaw(journal_path), kPageSize);
      if (file[42] != 1 || records.empty()) continue;
      const auto overwritten = [&](int32_t page_no) {
        const size_t page = 380 + static_cast<size_t>(page_no) * kPageSize;
        return page + kPageSize > file.size() || page + kPageSize > base.size() ||
               !std::equal(base.begin() + static_cast<ptrdiff_t>(page),
                           base.begin() + static_cast<ptrdiff_t>(page + kPageSize),
                           file.begin() + static_cast<ptrdiff_t>(page));
      };
      const auto holds_rows = [&](int32_t page_no) {
        const uint16_t type =
            testing::At<uint16_t>(base, 380 + static_cast<size_t>(page_no) * kPageSize + 8);
        return type == ptTableRecord || type == ptTableBlob;
      };
      const bool rows_overwritten = std::any_of(
          records.begin(), records.end() - 1,
          [&](const JournalRecord& r) { return holds_rows(r.page_no) && overwritten(r.page_no); });
      if (rows_overwritten && !overwritten(records.back().page_no)) last = records.back();
    }
    ASSERT_GE(last.page_no, 0) << "no crash point between the commit's first and last page";
    std::vector<uint8_t> journal = testing::ReadRaw(journal_path);
    journal[last.image_at + 1000] ^= 0x10;
    testing::WriteRaw(journal_path, 0, journal.data(), static_cast<int64_t>(journal.size()));

    if (open_first) {
      auto db = MakeDatabase(tmp.path, false, "AFTER");
      db->SilentMode = true;
      db->Open();
      EXPECT_TRUE(db->NeedsRepair());
      db->Close();
    }
    {
      auto db = MakeDatabase(tmp.path, false, "REPAIR");
      db->SilentMode = true;
      std::string log;
      EXPECT_TRUE(db->RepairDatabase(log)) << log;
      EXPECT_EQ(log, "");
    }
    TVelTable t;
    auto db = OpenCustomers(tmp.path, "READ", t);
    EXPECT_FALSE(db->NeedsRepair());
    std::set<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      const std::string no = t.FieldByName("CUST_NO").AsString();
      rows.insert(no);
      EXPECT_EQ(t.FieldByName("NAME").AsString(), "name " + no);
      EXPECT_EQ(t.FieldByName("NOTE").AsString(), std::string(2000, 'n')) << no;
    }
    EXPECT_EQ(rows.size(), static_cast<size_t>(kRows));
    t.Close();
    db->Close();
    vel::testing::RemoveBackups(tmp.path);
  }
}

// A copy of the file taken by hand while a till saved: its header from before the save,
// the rest from after it. The open says that it needs the repair.
TEST(TornCopyTest, ACopyTakenWhileATillSavedAsksForTheRepair) {
  vel::testing::TempPath tmp;
  MakeShop(tmp.path, {"B1", "B2", "B3"});
  const std::vector<uint8_t> before = testing::ReadRaw(tmp.path);
  {
    TVelTable t;
    auto db = OpenCustomers(tmp.path, "TILL", t);
    for (int i = 0; i < 5; ++i) AddRow(t, "S" + std::to_string(i));
    t.Close();
    db->Close();
  }
  for (bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "torn copy" : "whole file");
    if (torn) testing::WriteRaw(tmp.path, 0, before.data(), 380);
    auto db = MakeDatabase(tmp.path, false, "COPY");
    db->SilentMode = true;
    db->Open();
    EXPECT_EQ(db->NeedsRepair(), torn);
    db->Close();
  }
}

}  // namespace
}  // namespace vel
