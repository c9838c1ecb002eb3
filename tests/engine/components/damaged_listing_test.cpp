// A table's record page listing damaged by hand (its checksum made right again): every
// read of the table ends with a damage error and flags the file for repair, never reads
// the damage as the table's end, never loops over it and never returns another table's
// rows, in single- and multi-user files alike. Each read runs in a child process under a
// bound of time, so a read that never ends fails its case.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/page.h"
#include "engine/core/storage/disk_records.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/small_page_file.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/bounded_wait.h"

namespace vel {
namespace {

constexpr int32_t kListingPageSize = 1024;
constexpr size_t kListingPageZeroAt = 380;  // where page 0 starts (disk_page_manager.h)
constexpr int32_t kListedRows = 600;
// A node's entries start after the 40-byte page header and the 18-byte node header; the
// record page listing's entry is a page number (int32) and a count (uint16).
constexpr size_t kListingEntriesAt = 40 + 18;
constexpr size_t kListingEntrySize = 6;
constexpr size_t kListingCountAt = 40 + 14;

std::string RowText(char table, int32_t id) { return std::string(1, table) + std::to_string(id); }

// Table a of 600 rows (five to a page) and, after it, table b of 100.
void CreateListingFile(const std::string& path) {
  std::vector<std::string> rows;
  for (int32_t id = 1; id <= kListedRows; ++id) {
    rows.push_back("INSERT INTO a (ID, TXT) VALUES (" + std::to_string(id) + ", '" +
                   RowText('a', id) + "')");
  }
  for (int32_t id = 1; id <= 100; ++id) {
    rows.push_back("INSERT INTO b (ID, TXT) VALUES (" + std::to_string(id) + ", '" +
                   RowText('b', id) + "')");
  }
  components_testing::CreateSmallPageFile(
      path, kListingPageSize,
      {"CREATE TABLE a (ID INTEGER, TXT CHAR(180))", "CREATE TABLE b (ID INTEGER, TXT CHAR(180))"},
      rows);
}

// The pages the listing of a table names, in the order a scan reads them.
std::vector<int32_t> ListedPagesOfTable(const std::string& path, const char* table) {
  std::vector<int32_t> pages;
  auto db = components_testing::MakeDatabase(path, false);
  db->PageSize = kListingPageSize;
  db->Open();
  TVelDiskRecords::BeforeListedPageRead = [&](int32_t, int32_t, int32_t& page_no) {
    if (std::find(pages.begin(), pages.end(), page_no) == pages.end()) pages.push_back(page_no);
  };
  TVelQuery query;
  query.SetDatabaseName("DB1");
  query.SQL().SetText(std::string("SELECT ID FROM ") + table);
  query.Open();
  for (query.First(); !query.Eof(); query.Next()) {
  }
  query.Close();
  TVelDiskRecords::BeforeListedPageRead = nullptr;
  return pages;
}

enum class ListingDamage { kAnotherTablesPage, kTwiceInARow, kTwiceApart, kPastTheEnd, kMapPage };
enum class ListingRead { kScan, kCount, kForward, kBackward };

struct ListingOutcome {
  int32_t rows = 0;
  int32_t foreign_rows = 0;
  bool damage = false;
  bool flagged = false;
  char error[400] = {};
};

// Runs work in a child process and waits for it at most seconds: its wait status (exit 0
// when work returned, 3 when it threw; -1 when no child could be made). A read that never
// ends is ended with the wait, not left to hang the test.
int InListingChild(int seconds, const std::function<void()>& work) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      work();
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  return pid > 0 ? vel_testing::WaitChild(pid, seconds) : -1;
}

// Reads table a of the file once, as the case says, in this (child) process.
void ReadListedTable(const std::string& path, bool multi_user, ListingRead read,
                     ListingOutcome& out) {
  auto db = components_testing::MakeDatabase(path, multi_user);
  db->PageSize = kListingPageSize;
  db->Open();
  const auto count_row = [&](int32_t id, const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    if (trimmed == RowText('a', id)) {
      ++out.rows;
    } else {
      ++out.foreign_rows;
    }
  };
  try {
    if (read == ListingRead::kScan || read == ListingRead::kCount) {
      TVelQuery query;
      query.SetDatabaseName("DB1");
      query.SQL().SetText(read == ListingRead::kScan ? "SELECT ID, TXT FROM a"
                                                     : "SELECT COUNT(*) AS N FROM a");
      query.Open();
      for (query.First(); !query.Eof(); query.Next()) {
        if (read == ListingRead::kScan) {
          count_row(query.FieldByName("ID").AsInteger(), query.FieldByName("TXT").AsString());
        } else {
          out.rows = static_cast<int32_t>(query.FieldByName("N").AsInteger());
        }
      }
      query.Close();
    } else {
      TVelTable table;
      table.SetDatabaseName("DB1");
      table.SetTableName("a");
      table.Open();
      const bool forward = read == ListingRead::kForward;
      if (forward) {
        table.First();
      } else {
        table.Last();
      }
      while (!(forward ? table.Eof() : table.Bof())) {
        count_row(table.FieldByName("ID").AsInteger(), table.FieldByName("TXT").AsString());
        if (forward) {
          table.Next();
        } else {
          table.Prior();
        }
      }
      table.Close();
    }
  } catch (const std::exception& e) {
    std::snprintf(out.error, sizeof out.error, "%s", e.what());
    out.damage = IsDamage(e);
  }
  out.flagged = db->Session()->DiskDatabase()->DiskPageManager()->DamageFound();
}

// Repairs the file and reads table a of the result whole (in this child process).
void RepairAndCount(const std::string& path, ListingOutcome& out) {
  auto db = components_testing::MakeDatabase(path, false);
  std::string log;
  try {
    if (!db->RepairDatabase(log)) std::snprintf(out.error, sizeof out.error, "%s", log.c_str());
    db->Open();
    TVelQuery query;
    query.SetDatabaseName("DB1");
    query.SQL().SetText("SELECT ID, TXT FROM a");
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
      std::string text = query.FieldByName("TXT").AsString();
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (text == RowText('a', query.FieldByName("ID").AsInteger())) {
        ++out.rows;
      } else {
        ++out.foreign_rows;
      }
    }
  } catch (const std::exception& e) {
    std::snprintf(out.error, sizeof out.error, "%s", e.what());
  }
}

TEST(DamagedListingTest, EveryReadOfADamagedListingIsDamageAndFlagsTheFile) {
  testing::TempPath made;
  std::remove(made.path.c_str());
  CreateListingFile(made.path);
  const std::vector<int32_t> a_pages = ListedPagesOfTable(made.path, "a");
  const std::vector<int32_t> b_pages = ListedPagesOfTable(made.path, "b");
  ASSERT_GE(a_pages.size(), 100u);
  ASSERT_FALSE(b_pages.empty());
  ASSERT_GT(b_pages.front(), a_pages.back()) << "b's pages must follow a's";
  const std::vector<uint8_t> sound = testing::ReadRaw(made.path);
  const int64_t file_pages =
      static_cast<int64_t>(sound.size() - kListingPageZeroAt) / kListingPageSize;

  // The listing's leaf: the node page whose entries begin with a's first three pages.
  size_t leaf_at = 0;
  for (size_t at = kListingPageZeroAt; at + kListingPageSize <= sound.size();
       at += kListingPageSize) {
    bool match = true;
    for (size_t k = 0; k < 3 && match; ++k) {
      int32_t key;
      std::memcpy(&key, sound.data() + at + kListingEntriesAt + k * kListingEntrySize, 4);
      match = key == a_pages[k];
    }
    if (match) leaf_at = at;
  }
  ASSERT_NE(leaf_at, 0u) << "the listing's leaf was not found";
  uint16_t entries;
  std::memcpy(&entries, sound.data() + leaf_at + kListingCountAt, 2);
  ASSERT_EQ(entries, a_pages.size()) << "the listing must be one leaf";
  const int32_t leaf_page =
      static_cast<int32_t>((leaf_at - kListingPageZeroAt) / kListingPageSize);

  const struct {
    ListingDamage damage;
    const char* name;
  } damages[] = {{ListingDamage::kAnotherTablesPage, "another table's page out of key order"},
                 {ListingDamage::kTwiceInARow, "a page listed twice in a row"},
                 {ListingDamage::kTwiceApart, "a page listed twice apart"},
                 {ListingDamage::kPastTheEnd, "an entry past the file's end"},
                 {ListingDamage::kMapPage, "an entry naming map page 0"}};
  const struct {
    ListingRead read;
    const char* name;
  } reads[] = {{ListingRead::kScan, "SQL scan"},
               {ListingRead::kCount, "COUNT(*)"},
               {ListingRead::kForward, "table forward"},
               {ListingRead::kBackward, "table backward"}};

  void* memory = mmap(nullptr, sizeof(ListingOutcome), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  for (const auto& d : damages) {
    std::vector<uint8_t> raw = sound;
    uint8_t* leaf = raw.data() + leaf_at;
    const auto set_entry = [&](size_t k, int32_t page_no) {
      std::memcpy(leaf + kListingEntriesAt + k * kListingEntrySize, &page_no, 4);
    };
    const size_t middle = a_pages.size() / 2;
    switch (d.damage) {
      case ListingDamage::kAnotherTablesPage:
        set_entry(middle, b_pages.front());
        break;
      case ListingDamage::kTwiceInARow:
        set_entry(middle + 1, a_pages[middle]);
        break;
      case ListingDamage::kTwiceApart:
        set_entry(middle + 6, a_pages[middle]);
        break;
      case ListingDamage::kPastTheEnd:
        set_entry(a_pages.size() - 1, static_cast<int32_t>(file_pages + 100));
        break;
      case ListingDamage::kMapPage:
        set_entry(0, 0);
        break;
    }
    const uint32_t checksum = PlacedPageChecksum(leaf_page, leaf, kListingPageSize);
    std::memcpy(leaf + kPageChecksumOffset, &checksum, 4);
    {
      // The repair reads the table's own pages past the damaged listing: every row stays.
      SCOPED_TRACE(std::string(d.name) + ", repair");
      testing::TempPath tmp;
      testing::WriteRaw(tmp.path, 0, raw.data(), static_cast<int64_t>(raw.size()));
      auto* out = new (memory) ListingOutcome;
      const int status = InListingChild(60, [&] { RepairAndCount(tmp.path, *out); });
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      EXPECT_STREQ(out->error, "");
      EXPECT_EQ(out->rows, kListedRows);
      EXPECT_EQ(out->foreign_rows, 0);
    }
    for (const auto& r : reads) {
      for (const bool multi_user : {false, true}) {
        SCOPED_TRACE(std::string(d.name) + ", " + r.name +
                     (multi_user ? ", multi-user" : ", single-user"));
        testing::TempPath tmp;
        testing::WriteRaw(tmp.path, 0, raw.data(), static_cast<int64_t>(raw.size()));
        auto* out = new (memory) ListingOutcome;
        // A sound read of these 600 rows takes well under a second, also under the sanitizers.
        const int status =
            InListingChild(30, [&] { ReadListedTable(tmp.path, multi_user, r.read, *out); });
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the read did not end (status " << status << ", " << out->rows << " rows)";
        if (!WIFEXITED(status)) continue;
        EXPECT_TRUE(out->damage) << "error: \"" << out->error << "\", rows " << out->rows;
        EXPECT_TRUE(out->flagged);
        EXPECT_EQ(out->foreign_rows, 0);
        EXPECT_LE(out->rows, kListedRows);
      }
    }
  }
  munmap(memory, sizeof(ListingOutcome));
}

}  // namespace
}  // namespace vel
