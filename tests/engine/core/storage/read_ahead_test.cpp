// A walk over a disk table's records reads its record pages ahead, several in one read of
// the file, and every page is still checked on its own: the rows are the same, a damaged
// page raises as itself, and a page another process changed is never read from an image
// taken before that change.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/base/data_types.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/index/navigation_info.h"
#include "engine/core/pages/page.h"
#include "engine/core/schema/field_manager.h"
#include "engine/core/storage/btree_page_directory.h"
#include "engine/core/storage/disk_record_manager.h"
#include "tests/engine/core/storage/storage_test_support.h"
#include "tests/support/bounded_wait.h"

namespace vel {
namespace {

constexpr int32_t kTable = 7;
constexpr int32_t kNameSize = 190;  // about 20 records a page
constexpr int32_t kRows = 1400;     // about 70 record pages
constexpr int32_t kSmallCache = 16;

struct WalkedRow {
  int32_t id;
  char tag;
  friend bool operator==(const WalkedRow&, const WalkedRow&) = default;
};

// One process's view of a table of (ID, NAME) rows.
struct WalkedTable {
  WalkedTable(const std::string& path, const TVelPassword& password, bool multi, int32_t root = -1) {
    bool multi_user = multi, repair = false, read_only = false;
    pm.OpenDatabaseFile(path, password, multi_user, false, repair, read_only);
    // A cache far smaller than the table: a walk goes to the file for its pages.
    pm.SetCacheSize(kSmallCache);
    TVelFieldDef& id = fields.FieldDefs.AddFieldDef();
    id.Name = "ID";
    id.ObjectID = 1;
    id.SetDataType(sqlInteger, 0);
    TVelFieldDef& name = fields.FieldDefs.AddFieldDef();
    name.Name = "NAME";
    name.ObjectID = 2;
    name.SetDataType(sqlChar, kNameSize);
    fields.CalcOffsets();
    auto dir = std::make_unique<BTreeRecordPageDirectory>(&pm);
    directory = dir.get();
    records = std::make_unique<TVelDiskRecordManager>(pm, fields, kTable, std::move(dir));
    records->SetRecordLayout(fields.FieldDefs.GetMemoryRecordSize(),
                             fields.FieldDefs.GetRecordSize(), 2);
    if (root < 0) {
      records->CreatePageIndex();
      pm.CommitSession(kSystemSessionID);
    } else {
      directory->SetRootPage(root);
      records->RecordCount = kRows;  // the counters would come from the table's files
    }
  }
  ~WalkedTable() {
    if (pm.File().Opened()) pm.CloseDatabaseFile();
  }

  std::vector<uint8_t> Buffer(const WalkedRow& row) const {
    std::vector<uint8_t> b(static_cast<size_t>(fields.FieldDefs.GetMemoryRecordSize()), 0);
    std::memcpy(b.data() + fields.FieldDefs.GetItem(0).MemoryOffset, &row.id, 4);
    std::memset(b.data() + fields.FieldDefs.GetItem(1).MemoryOffset, row.tag, kNameSize - 1);
    return b;
  }
  void Fill() {
    for (int32_t k = 0; k < kRows; ++k) {
      TVelRecordID id;
      ASSERT_TRUE(records->InsertRecord(0, Buffer({k, 'a'}).data(), id));
    }
    pm.CommitSession(0);
  }

  // Walks forwards from wherever the last step left off.
  struct Walk {
    explicit Walk(WalkedTable& t)
        : table(t), buffer(static_cast<size_t>(t.fields.FieldDefs.GetMemoryRecordSize())) {
      info.BOF = 1;
      info.Buffer = buffer.data();
    }
    bool Next() {
      info.Mode = grmNext;
      table.records->GetRecord(0, info);
      if (info.Result != nrOK) return false;
      WalkedRow row{};
      std::memcpy(&row.id, buffer.data() + table.fields.FieldDefs.GetItem(0).MemoryOffset, 4);
      row.tag = static_cast<char>(buffer[table.fields.FieldDefs.GetItem(1).MemoryOffset]);
      rows.push_back(row);
      places.push_back(info.RecordID);
      return true;
    }
    void ToEnd() {
      while (Next()) {
      }
    }
    WalkedTable& table;
    std::vector<uint8_t> buffer;
    TVelNavigationInfo info;
    std::vector<WalkedRow> rows;
    std::vector<TVelRecordID> places;
  };

  TVelDiskPageManager pm;
  TVelBaseFieldManager fields{nullptr};
  BTreeRecordPageDirectory* directory = nullptr;
  std::unique_ptr<TVelDiskRecordManager> records;
};

std::vector<WalkedRow> AllRows(char tag) {
  std::vector<WalkedRow> rows;
  for (int32_t k = 0; k < kRows; ++k) rows.push_back({k, tag});
  return rows;
}

std::vector<int32_t> PagesOf(const std::vector<TVelRecordID>& places) {
  std::vector<int32_t> pages;
  for (const TVelRecordID& id : places) {
    if (pages.empty() || pages.back() != id.page) pages.push_back(id.page);
  }
  return pages;
}

struct FileCase {
  const char* name;
  TVelPassword password;
  int32_t damage_code;
};

const FileCase kFiles[] = {
    {"plain", {}, 20284},
    {"encrypted", {"secret", 1}, 30446},
};

void CreateEmpty(const std::string& path, const TVelPassword& password) {
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(path, password, 8, testing::kTestPageSize);
  pm.CloseDatabaseFile();
}

// Makes the file with its rows; the root of the table's record page index.
int32_t MakeFile(const std::string& path, const TVelPassword& password) {
  CreateEmpty(path, password);
  WalkedTable t(path, password, false);
  t.Fill();
  return t.directory->RootPage();
}

TEST(ReadAheadTest, AWalkReadsItsPagesInFewReadsAndSeesTheSameRows) {
  for (const FileCase& file : kFiles) {
    SCOPED_TRACE(file.name);
    testing::TempPath tmp;
    const int32_t root = MakeFile(tmp.path, file.password);
    WalkedTable t(tmp.path, file.password, false, root);
    const int64_t before = t.pm.PageFileReads();
    WalkedTable::Walk walk(t);
    walk.ToEnd();
    const int64_t reads = t.pm.PageFileReads() - before;
    EXPECT_EQ(walk.rows, AllRows('a'));
    const size_t pages = PagesOf(walk.places).size();
    ASSERT_GT(pages, 50u);
    // One read a page would be over 50; a run is up to 32 pages, and the record page
    // index's own pages are read as well.
    EXPECT_LT(reads, static_cast<int64_t>(pages) / 4) << pages << " record pages";
    // The images are no cache: the cache keeps to its size.
    EXPECT_LE(t.pm.SharedCache().Count(), kSmallCache);
    // Read again, the rows are the same, read ahead again where the cache lost them.
    WalkedTable::Walk again(t);
    again.ToEnd();
    EXPECT_EQ(again.rows, walk.rows);
  }
}

// Records read one by one by their IDs, as an index hands them out: in the order they lie in
// the file (an index over rows stored in its order) the pages further on are read ahead.
// In any order every row reads as itself.
TEST(ReadAheadTest, ReadsByIDInTheFilesOrderReadAheadAndSeeTheSameRows) {
  for (const FileCase& file : kFiles) {
    testing::TempPath tmp;
    const int32_t root = MakeFile(tmp.path, file.password);
    std::vector<TVelRecordID> places;
    {
      WalkedTable t(tmp.path, file.password, false, root);
      WalkedTable::Walk walk(t);
      walk.ToEnd();
      places = walk.places;
    }
    const size_t pages = PagesOf(places).size();
    ASSERT_GT(pages, 50u);
    std::vector<size_t> in_order, backwards, strided;
    for (size_t k = 0; k < places.size(); ++k) in_order.push_back(k);
    backwards.assign(in_order.rbegin(), in_order.rend());
    for (size_t start = 0; start < 7; ++start)
      for (size_t k = start; k < places.size(); k += 7) strided.push_back(k);
    const struct {
      const char* name;
      const std::vector<size_t>& order;
      bool ahead;
    } orders[] = {
        {"the file's order", in_order, true},
        {"backwards", backwards, false},
        {"every seventh row", strided, false},
    };
    for (const auto& order : orders) {
      SCOPED_TRACE(std::string(file.name) + ", " + order.name);
      WalkedTable t(tmp.path, file.password, false, root);
      std::vector<uint8_t> buffer(static_cast<size_t>(t.fields.FieldDefs.GetMemoryRecordSize()));
      const int64_t before = t.pm.PageFileReads();
      for (size_t k : order.order) {
        TVelNavigationInfo info;
        info.Mode = grmCurrent;
        info.RecordID = places[k];
        info.Buffer = buffer.data();
        t.records->GetRecord(0, info);
        ASSERT_EQ(info.Result, nrOK) << "row " << k;
        int32_t id = -1;
        std::memcpy(&id, buffer.data() + t.fields.FieldDefs.GetItem(0).MemoryOffset, 4);
        ASSERT_EQ(id, static_cast<int32_t>(k));
        ASSERT_EQ(buffer[t.fields.FieldDefs.GetItem(1).MemoryOffset], 'a');
      }
      const int64_t reads = t.pm.PageFileReads() - before;
      if (order.ahead) {
        EXPECT_LT(reads, static_cast<int64_t>(pages) / 4) << pages << " record pages";
      }
    }
  }
}

// A walk that reads two kinds of pages of one table (an index's leaves and its records)
// names each kind as it needs it: pages the last run already read are named into it, no
// read again, while its images still stand (until this process commits).
TEST(ReadAheadTest, PagesTheLastRunHoldsAreNamedIntoItWithoutAnotherRead) {
  testing::TempPath tmp;
  const int32_t root = MakeFile(tmp.path, {});
  std::vector<int32_t> pages;
  {
    WalkedTable t(tmp.path, {}, false, root);
    WalkedTable::Walk walk(t);
    walk.ToEnd();
    pages = PagesOf(walk.places);
  }
  ASSERT_GT(pages.size(), 8u);
  ASSERT_LT(pages[6] - pages[0], 32) << "record pages of the first run";
  WalkedTable t(tmp.path, {}, false, root);
  const auto read_count_of = [&](std::initializer_list<int32_t> named) {
    const std::vector<int32_t> run(named);
    const int64_t before = t.pm.PageFileReads();
    t.pm.ReadAhead(run.data(), static_cast<int32_t>(run.size()));
    for (int32_t page_no : run) t.pm.GetPage(0, page_no, kAnyPageType);
    return t.pm.PageFileReads() - before;
  };
  EXPECT_EQ(read_count_of({pages[0], pages[6]}), 1);
  // Between the first run's pages: named into it.
  EXPECT_EQ(read_count_of({pages[1], pages[3]}), 0);
  // A commit of this process may have changed any page: the run's images are gone.
  WalkedTable::Walk walk(t);
  ASSERT_TRUE(walk.Next());
  ASSERT_TRUE(t.records->UpdateRecord(0, t.Buffer({0, 'b'}).data(), walk.places[0]));
  t.pm.CommitSession(0);
  EXPECT_EQ(read_count_of({pages[5]}), 1);
}

TEST(ReadAheadTest, ADamagedPageInsideARunRaisesAsItselfAfterTheRowsBeforeIt) {
  for (const FileCase& file : kFiles) {
    SCOPED_TRACE(file.name);
    testing::TempPath tmp;
    const int32_t root = MakeFile(tmp.path, file.password);
    std::vector<int32_t> pages;
    std::vector<TVelRecordID> places;
    int64_t offset = 0;
    {
      WalkedTable t(tmp.path, file.password, false, root);
      WalkedTable::Walk walk(t);
      walk.ToEnd();
      places = walk.places;
      pages = PagesOf(places);
      ASSERT_GT(pages.size(), 10u);
      // Inside the first run, with pages of that run before and after it.
      offset = t.pm.GetPageOffset(pages[5]);
    }
    const uint8_t junk[4] = {0x5A, 0xA5, 0x5A, 0xA5};
    testing::WriteRaw(tmp.path, offset + kPageHeaderSize + 300, junk, sizeof junk);

    WalkedTable t(tmp.path, file.password, false, root);
    WalkedTable::Walk walk(t);
    int32_t code = 0;
    std::string message;
    try {
      walk.ToEnd();
    } catch (const EVelException& e) {
      code = e.NativeError();
      message = e.what();
    }
    EXPECT_EQ(code, file.damage_code);
    EXPECT_NE(message.find(std::to_string(pages[5])), std::string::npos) << message;
    // Every row of the pages before the damaged one was read, none after it.
    const size_t before = static_cast<size_t>(
        std::find_if(places.begin(), places.end(),
                     [&](const TVelRecordID& id) { return id.page == pages[5]; }) -
        places.begin());
    EXPECT_EQ(walk.rows.size(), before);
    EXPECT_TRUE(t.pm.DamageFound());
  }
}

TEST(ReadAheadTest, APageAnotherProcessChangedIsReadAgainAfterItsCommit) {
  testing::TempPath tmp;
  CreateEmpty(tmp.path, {});
  WalkedTable one(tmp.path, {}, true);
  ASSERT_TRUE(one.pm.MultiUser());
  one.Fill();
  std::vector<TVelRecordID> places;
  {
    WalkedTable::Walk all(one);
    all.ToEnd();
    places = all.places;
  }
  const std::vector<int32_t> pages = PagesOf(places);
  ASSERT_GT(pages.size(), 40u);
  // The record the other process changes: the first on a page of the run read ahead at
  // the walk's start, which the walk has not reached when the other process commits.
  const size_t changed = static_cast<size_t>(
      std::find_if(places.begin(), places.end(),
                   [&](const TVelRecordID& id) { return id.page == pages[6]; }) -
      places.begin());

  // As under the table's read lock: pages read now cannot change under the walk.
  one.pm.Revalidate();
  one.pm.BeginTrustedReads();
  WalkedTable::Walk walk(one);
  while (walk.rows.size() < 30 && walk.Next()) {
  }
  one.pm.EndTrustedReads();

  int done[2];
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char status = 'F';
    try {
      WalkedTable two(tmp.path, {}, true, one.directory->RootPage());
      if (two.records->UpdateRecord(0, two.Buffer({static_cast<int32_t>(changed), 'z'}).data(),
                                    places[changed])) {
        two.pm.CommitSession(0);
        status = 'D';
      }
    } catch (...) {
    }
    if (::write(done[1], &status, 1) != 1) _exit(2);
    _exit(0);
  }
  char status = 0;
  ASSERT_TRUE(vel_testing::ReadWithin(done[0], &status));
  vel_testing::WaitChild(child);
  ::close(done[0]);
  ::close(done[1]);
  ASSERT_EQ(status, 'D');

  // The read lock taken again: the walk goes on and finds the other process's change.
  one.pm.Revalidate();
  one.pm.BeginTrustedReads();
  walk.ToEnd();
  one.pm.EndTrustedReads();
  std::vector<WalkedRow> expected = AllRows('a');
  expected[changed].tag = 'z';
  EXPECT_EQ(walk.rows, expected);
}

TEST(ReadAheadTest, NoPageIsReadAheadWhereAnotherProcessMayWriteMeanwhile) {
  // Outside a read lock of a shared file every page is read from the file when it is
  // needed: an image taken earlier could be older than another workstation's commit.
  testing::TempPath tmp;
  CreateEmpty(tmp.path, {});
  WalkedTable one(tmp.path, {}, true);
  one.Fill();
  WalkedTable::Walk walk(one);
  const int64_t before = one.pm.PageFileReads();
  walk.ToEnd();
  EXPECT_EQ(walk.rows, AllRows('a'));
  // The pages the cache kept since the inserts are checked by their change counters.
  EXPECT_GE(one.pm.PageFileReads() - before,
            static_cast<int64_t>(PagesOf(walk.places).size()) - kSmallCache);
}

}  // namespace
}  // namespace vel
