// Commits are atomic across a crash at any point: the process dies (or the power goes)
// at every write, size change and sync of a commit in turn, and the file then opens by
// itself at exactly the commits that were acknowledged, never flagged for repair.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/base/compression.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/memory_manager.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/pages/disk_page_manager.h"
#include "engine/core/pages/free_space_manager.h"
#include "engine/core/pages/rollback_journal.h"
#include "platform/os/file.h"
#include "tests/engine/core/pages/crash_file_layer.h"
#include "tests/engine/core/pages/page_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing::CrashDisk;
using testing::CrashFileLayer;
using testing::ReadRaw;
using testing::TempPath;

constexpr int32_t kPageSize = 4096;

struct DatabasePath {
  TempPath tmp;
  std::string journal = RollbackJournalPath(tmp.path);
};

struct Opened {
  bool needs_repair = false;
};

Opened Open(TVelDiskPageManager& pm, const std::string& path, const TVelPassword& password = {},
            bool multi_user = false) {
  bool needs_repair = false, read_only = false;
  pm.OpenDatabaseFile(path, password, multi_user, false, needs_repair, read_only);
  return {needs_repair};
}

std::string PageText(TVelDiskPageManager& pm, int32_t page_no) {
  TVelPagePin p = pm.GetPage(0, page_no, kAnyPageType);
  std::string text(reinterpret_cast<const char*>(p->PageData()));
  p.Release();
  return text;
}

void SetPageText(TVelDiskPageManager& pm, int32_t page_no, const std::string& text) {
  TVelPagePin p = pm.GetPage(0, page_no, kAnyPageType);
  std::memset(p->PageData(), 0, static_cast<size_t>(pm.DataSize()));
  std::memcpy(p->PageData(), text.c_str(), text.size() + 1);
  p->dirty = true;
  p.Release();
}

int32_t AddPageWithText(TVelDiskPageManager& pm, const std::string& text) {
  TVelPagePin p = pm.AddNewPage(0, ptTableRecord);
  std::memcpy(p->PageData(), text.c_str(), text.size() + 1);
  const int32_t page_no = p->page_no;
  p.Release();
  return page_no;
}

bool PageMarkedUsed(const std::vector<uint8_t>& raw, int32_t page_no) {
  return (raw[380 + 40 + static_cast<size_t>(page_no / 8)] >> (page_no % 8)) & 1;
}

// The pages of the scenario: kept[] live in every state; the second commit frees the last
// two of them.
struct Scenario {
  std::vector<int32_t> kept;
};

// A file whose pages hold "base-N", committed and closed without any crash layer.
Scenario MakeBase(const std::string& path, const TVelPassword& password, int pages) {
  Scenario s;
  TVelDiskPageManager pm;
  pm.CreateDatabaseFile(path, password, 8, kPageSize);
  for (int i = 0; i < pages; ++i)
    s.kept.push_back(AddPageWithText(pm, "base-" + std::to_string(i)));
  pm.CommitSession(0);
  pm.CloseDatabaseFile();
  return s;
}

struct CrashCase {
  const char* name;
  bool power_cut;
  bool encrypted;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CommitCrashTest : public ::testing::TestWithParam<CrashCase> {
 protected:
  TVelPassword Password() const {
    return GetParam().encrypted ? TVelPassword{"secret", 1} : TVelPassword{};
  }
};

struct CommitRun {
  int acknowledged = 0;
  // The second commit's new pages, and the disk's operations when it began (-1: never).
  std::vector<int32_t> new_pages;
  int64_t second_commit_from = -1;
};

// Two commits run on a crash disk that dies at operation crash_at: the first changes page
// 0 of the scenario; the second changes pages 1 and 2, adds three new pages and frees the
// last two pages (the file's tail).
CommitRun RunCommits(const std::string& path, const Scenario& s, const TVelPassword& password,
                     const std::shared_ptr<CrashDisk>& disk) {
  CommitRun run;
  int& acknowledged = run.acknowledged;
  TVelDiskPageManager pm(std::make_unique<CrashFileLayer>(disk));
  pm.JournalLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
  try {
    Open(pm, path, password);
    SetPageText(pm, s.kept[0], "first-commit");
    pm.CommitSession(0);
    ++acknowledged;
    SetPageText(pm, s.kept[1], "second-commit");
    SetPageText(pm, s.kept[2], "second-commit");
    for (int i = 0; i < 3; ++i) run.new_pages.push_back(AddPageWithText(pm, "second-new"));
    pm.MarkPageFreed(0, s.kept[s.kept.size() - 1]);
    pm.MarkPageFreed(0, s.kept[s.kept.size() - 2]);
    if (!disk->crashed) run.second_commit_from = disk->ops;
    pm.CommitSession(0);
    ++acknowledged;
  } catch (const EVelException&) {
    // The process died here; what it left on the disk is what the reopen sees.
  }
  return run;
}

TEST_P(CommitCrashTest, EveryCrashPointOpensAtTheAcknowledgedCommits) {
  const CrashCase& param = GetParam();
  int64_t crash_at = 1;
  for (;; ++crash_at) {
    SCOPED_TRACE(::testing::Message() << "dies at operation " << crash_at);
    DatabasePath db;
    const Scenario s = MakeBase(db.tmp.path, Password(), 12);
    auto disk = std::make_shared<CrashDisk>();
    disk->crash_at = crash_at;
    disk->power_cut = param.power_cut;
    const CommitRun run = RunCommits(db.tmp.path, s, Password(), disk);
    const int acknowledged = run.acknowledged;
    if (param.encrypted) {
      // The journal holds the pages as stored: none of their text in the clear.
      const std::vector<uint8_t> journal = ReadRaw(db.journal);
      const std::string bytes(journal.begin(), journal.end());
      EXPECT_EQ(bytes.find("base-"), std::string::npos);
    }

    TVelDiskPageManager pm;
    EXPECT_FALSE(Open(pm, db.tmp.path, Password()).needs_repair);
    const std::string first = PageText(pm, s.kept[0]);
    const std::string second = PageText(pm, s.kept[1]);
    // Each commit is there whole or not at all, and there whenever it was acknowledged.
    if (acknowledged >= 1) {
      EXPECT_EQ(first, "first-commit");
    } else {
      EXPECT_TRUE(first == "base-0" || first == "first-commit") << first;
    }
    if (second == "second-commit") {
      EXPECT_EQ(first, "first-commit");
    } else {
      EXPECT_LT(acknowledged, 2);
      EXPECT_EQ(second, "base-1");
    }
    const bool second_done = second == "second-commit";
    EXPECT_EQ(PageText(pm, s.kept[2]), second_done ? "second-commit" : "base-2");
    const std::vector<uint8_t> raw = ReadRaw(db.tmp.path);
    EXPECT_EQ(raw[42], 2);
    for (size_t i = s.kept.size() - 2; i < s.kept.size(); ++i) {
      EXPECT_EQ(PageMarkedUsed(raw, s.kept[i]), !second_done) << "page " << s.kept[i];
      if (!second_done) {
        EXPECT_EQ(PageText(pm, s.kept[i]), "base-" + std::to_string(i));
      }
    }
    // A second commit rolled back once its journal was on the disk (the journal's write and
    // sync) gives its new pages back: nothing holds them.
    if (!second_done && run.second_commit_from >= 0 && crash_at > run.second_commit_from + 2) {
      for (int32_t page_no : run.new_pages) {
        EXPECT_FALSE(PageMarkedUsed(raw, page_no)) << "new page " << page_no << " leaked";
      }
    }
    // The maps agree with the pages: later allocations get pages nobody holds.
    for (int i = 0; i < 20; ++i) {
      const int32_t page_no = AddPageWithText(pm, "later");
      for (size_t k = 0; k < s.kept.size(); ++k) {
        const bool live = k < s.kept.size() - 2 || !second_done;
        if (live) {
          EXPECT_NE(page_no, s.kept[k]);
        }
      }
    }
    pm.CommitSession(0);
    EXPECT_EQ(PageText(pm, s.kept[3]), "base-3");
    if (!disk->crashed) break;  // the whole run got through: every point was tried
  }
  EXPECT_GT(crash_at, 10);
}

INSTANTIATE_TEST_SUITE_P(Crashes, CommitCrashTest,
                         ::testing::Values(CrashCase{"ProcessDies", false, false},
                                           CrashCase{"PowerCut", true, false},
                                           CrashCase{"EncryptedProcessDies", false, true},
                                           CrashCase{"EncryptedPowerCut", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The state after a commit whose process died right after its journal reached the disk
// and before any page was written: a complete journal, an untouched file.
void LeaveCompleteJournal(const std::string& path, const Scenario& s) {
  auto disk = std::make_shared<CrashDisk>();
  TVelDiskPageManager pm(std::make_unique<CrashFileLayer>(disk));
  pm.JournalLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
  Open(pm, path);
  SetPageText(pm, s.kept[0], "never-acknowledged");
  // Operations of the commit: journal write, journal sync, then the header's state 1.
  disk->crash_at = disk->ops + 3;
  EXPECT_ANY_THROW(pm.CommitSession(0));
}

TEST(TornJournalTest, AJournalCutAnywhereInItsHeaderIsDiscarded) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  LeaveCompleteJournal(db.tmp.path, s);
  const std::vector<uint8_t> file = ReadRaw(db.tmp.path);
  const std::vector<uint8_t> journal = ReadRaw(db.journal);
  ASSERT_GT(journal.size(), static_cast<size_t>(TVelRollbackJournal::kHeaderSize));
  for (int cut = 0; cut < TVelRollbackJournal::kHeaderSize; ++cut) {
    SCOPED_TRACE(::testing::Message() << "journal cut at byte " << cut);
    {
      platform::File f;
      ASSERT_TRUE(f.Create(db.tmp.path));
      f.WriteAt(0, file.data(), static_cast<int64_t>(file.size()));
      ASSERT_TRUE(f.Create(db.journal));
      f.WriteAt(0, journal.data(), cut);
    }
    TVelDiskPageManager pm;
    EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
    EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
    EXPECT_EQ(pm.RecoveredCommits(), 0);
    pm.CloseDatabaseFile();
    EXPECT_EQ(ReadRaw(db.tmp.path), file) << "a torn journal wrote to the file";
  }
}

// A journal whose records stop part-way (the crash came while they were written) holds
// only images of pages not yet overwritten; writing back the ones that did arrive changes
// nothing.
TEST(TornJournalTest, AJournalCutInItsRecordsLeavesTheFileAsItWas) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  LeaveCompleteJournal(db.tmp.path, s);
  const std::vector<uint8_t> file = ReadRaw(db.tmp.path);
  const std::vector<uint8_t> journal = ReadRaw(db.journal);
  const size_t record = kPageSize + 8;
  for (size_t cut : {size_t{TVelRollbackJournal::kHeaderSize} + 3,
                     TVelRollbackJournal::kHeaderSize + record - 1, journal.size() - 1}) {
    SCOPED_TRACE(::testing::Message() << "journal cut at byte " << cut);
    {
      platform::File f;
      ASSERT_TRUE(f.Create(db.tmp.path));
      f.WriteAt(0, file.data(), static_cast<int64_t>(file.size()));
      ASSERT_TRUE(f.Create(db.journal));
      f.WriteAt(0, journal.data(), static_cast<int64_t>(cut));
    }
    TVelDiskPageManager pm;
    EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
    EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
    pm.CloseDatabaseFile();
    std::vector<uint8_t> after = ReadRaw(db.tmp.path);
    EXPECT_EQ(after, file);
  }
}

TEST(HotJournalTest, OpenRollsBackAndOnlyUnexplainedStateOneAsksForRepair) {
  struct Row {
    const char* name;
    bool flag_file;     // state byte 1 written into the file as a crash without journal leaves it
    bool keep_journal;  // the complete journal of a crashed commit stays beside it
    bool needs_repair;
    int64_t recovered;
  };
  for (const Row& row : {Row{"hot journal", false, true, false, 1},
                         Row{"flagged file, no journal", true, false, true, 0},
                         Row{"flagged file, journal of another commit", true, true, true, 0}}) {
    SCOPED_TRACE(row.name);
    DatabasePath db;
    const Scenario s = MakeBase(db.tmp.path, {}, 4);
    LeaveCompleteJournal(db.tmp.path, s);
    if (!row.keep_journal) platform::RemoveFile(db.journal);
    if (row.flag_file) {
      const uint8_t state = 1;
      testing::WriteRaw(db.tmp.path, 42, &state, 1);
      // The journal no longer matches: the file counts a commit it does not name.
      int32_t counter = 77;
      testing::WriteRaw(db.tmp.path, 38, &counter, 4);
    }
    TVelDiskPageManager pm;
    EXPECT_EQ(Open(pm, db.tmp.path).needs_repair, row.needs_repair);
    EXPECT_EQ(pm.RecoveredCommits(), row.recovered);
    EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
  }
}

TEST(HotJournalTest, ReadOnlyOpenRefusesAHotJournalAndAWriterThenRecovers) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  LeaveCompleteJournal(db.tmp.path, s);
  {
    TVelDiskPageManager pm;
    bool multi_user = false, needs_repair = false, read_only = true;
    EXPECT_VEL_ERROR(
        20287, pm.OpenDatabaseFile(db.tmp.path, {}, multi_user, false, needs_repair, read_only));
  }
  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
  EXPECT_EQ(pm.RecoveredCommits(), 1);
  EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
}

// A commit that fails in this process (the disk refuses a write) is rolled back at once:
// the file stays at its last commit, and this process reads that, not its failed pages.
TEST(HotJournalTest, FailedCommitIsRolledBackInProcess) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<testing::FaultyFileLayer>(faults));
  Open(pm, db.tmp.path);
  // Pages apart, so that each is a write of its own (neighbours go in one).
  SetPageText(pm, s.kept[0], "failed");
  SetPageText(pm, s.kept[2], "failed");
  faults->writes = 0;
  faults->fail_write_at = 3;  // header (state 1), the first page, then the second fails
  EXPECT_VEL_ERROR(10469, pm.CommitSession(0));
  faults->fail_write_at = -1;
  pm.RollbackSession(0);
  EXPECT_EQ(pm.RecoveredCommits(), 1);
  EXPECT_EQ(ReadRaw(db.tmp.path)[42], 2);
  EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
  EXPECT_EQ(PageText(pm, s.kept[2]), "base-2");
  SetPageText(pm, s.kept[1], "later");
  pm.CommitSession(0);
  pm.CloseDatabaseFile();
  TVelDiskPageManager other;
  EXPECT_FALSE(Open(other, db.tmp.path).needs_repair);
  EXPECT_EQ(PageText(other, s.kept[0]), "base-0");
  EXPECT_EQ(PageText(other, s.kept[1]), "later");
}

// A file layer for a writer that must be killed in the middle of its commit: at the
// chosen write to the database file it tells the test over a pipe and waits to be killed.
class StallingFileLayer : public WrappingFileLayer {
 public:
  StallingFileLayer(int64_t stall_at, int signal_fd)
      : WrappingFileLayer(MakePosixFileLayer()), stall_at_(stall_at), signal_fd_(signal_fd) {}
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (armed && ++writes == stall_at_) {
      const char c = 'S';
      if (::write(signal_fd_, &c, 1) != 1) _exit(5);
      for (;;) ::pause();
    }
    return Inner().WriteAt(offset, buffer, count);
  }
  bool armed = false;
  int64_t writes = 0;

 private:
  int64_t stall_at_;
  int signal_fd_;
};

// Reads one byte from fd within the bound; 0 when nothing came.
char ReadWithin(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, milliseconds) != 1) return 0;
  char c = 0;
  return ::read(fd, &c, 1) == 1 ? c : 0;
}

// Waits for a child within the bound; kills it when it does not end. Its exit code, or -1.
int JoinWithin(pid_t child, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return -1;
}

// A writer killed half-way through a large commit while another workstation reads: the
// reader, already holding the pages in its cache, never sees a half-written commit (it
// waits for the database lock, then rolls the journal back itself), and the next open
// finds a consistent file with nothing left to recover.
TEST(HotJournalTest, ReaderNeverSeesTheCommitOfAKilledWriter) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 200);
  int to_reader[2], from_reader[2], from_writer[2];
  ASSERT_EQ(::pipe(to_reader), 0);
  ASSERT_EQ(::pipe(from_reader), 0);
  ASSERT_EQ(::pipe(from_writer), 0);
  // The reader: caches every page, says so, and reads them all again when told.
  const pid_t reader = ::fork();
  if (reader == 0) {
    int code = 10;
    try {
      TVelDiskPageManager pm;
      Open(pm, db.tmp.path, {}, true);
      for (size_t i = 0; i < s.kept.size(); ++i) {
        if (PageText(pm, s.kept[i]) != "base-" + std::to_string(i)) _exit(11);
      }
      const char ready = 'R';
      if (::write(from_reader[1], &ready, 1) != 1) _exit(12);
      char go = 0;
      if (::read(to_reader[0], &go, 1) != 1) _exit(13);
      pm.Revalidate();
      code = 0;
      for (size_t i = 0; i < s.kept.size(); ++i) {
        if (PageText(pm, s.kept[i]) != "base-" + std::to_string(i)) code = 20;
      }
      if (code == 0 && pm.RecoveredCommits() != 1) code = 21;
    } catch (const std::exception& e) {
      fprintf(stderr, "reader: %s\n", e.what());
      code = 30;
    }
    _exit(code);
  }
  ASSERT_EQ(ReadWithin(from_reader[0], 60000), 'R');
  // The writer: rewrites every page and stalls half-way through writing them.
  const pid_t writer = ::fork();
  if (writer == 0) {
    try {
      // Neighbouring pages go to the file in runs of 16: the header (state 1) and 13 runs;
      // the 8th write is half-way through them.
      auto layer = std::make_unique<StallingFileLayer>(8, from_writer[1]);
      StallingFileLayer* stalling = layer.get();
      TVelDiskPageManager pm(std::move(layer));
      Open(pm, db.tmp.path, {}, true);
      for (int32_t page_no : s.kept) SetPageText(pm, page_no, "killed-commit");
      stalling->armed = true;
      pm.CommitSession(0);
    } catch (const std::exception& e) {
      fprintf(stderr, "writer: %s\n", e.what());
    }
    _exit(40);  // never reached when the stall works
  }
  ASSERT_EQ(ReadWithin(from_writer[0], 60000), 'S');
  // The reader starts while the writer still holds the database lock, mid-commit.
  const char go = 'G';
  ASSERT_EQ(::write(to_reader[1], &go, 1), 1);
  ::usleep(50000);
  ::kill(writer, SIGKILL);
  EXPECT_EQ(JoinWithin(writer, 60000), -1);
  EXPECT_EQ(JoinWithin(reader, 120000), 0);
  for (int fd :
       {to_reader[0], to_reader[1], from_reader[0], from_reader[1], from_writer[0], from_writer[1]})
    ::close(fd);

  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
  EXPECT_EQ(pm.RecoveredCommits(), 0);
  for (size_t i = 0; i < s.kept.size(); ++i)
    EXPECT_EQ(PageText(pm, s.kept[i]), "base-" + std::to_string(i));
}

// The state a commit leaves when its process dies after writing two of its four pages: the
// file says state 1 and its journal is complete.
void LeaveTouchedFile(const std::string& path, const Scenario& s) {
  auto disk = std::make_shared<CrashDisk>();
  TVelDiskPageManager pm(std::make_unique<CrashFileLayer>(disk));
  pm.JournalLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
  Open(pm, path);
  for (int32_t page_no : s.kept) SetPageText(pm, page_no, "never-acknowledged");
  // Journal write, journal sync, state 1, two pages; the third page never comes.
  disk->crash_at = disk->ops + 6;
  EXPECT_ANY_THROW(pm.CommitSession(0));
}

constexpr size_t kRecordSize = kPageSize + 8;
constexpr size_t kFirstRecord = TVelRollbackJournal::kHeaderSize;

void ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File f;
  ASSERT_TRUE(f.Create(path));
  f.WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
}

// A record that names another page and still checks in its slot: what only a forger writes.
void ForgeRecord(std::vector<uint8_t>& journal, size_t record, int32_t page_no) {
  uint8_t* at = journal.data() + kFirstRecord + record * kRecordSize;
  std::memcpy(at, &page_no, 4);
  uint32_t salt = 0;
  std::memcpy(&salt, journal.data() + 12, 4);
  uint8_t seed[8];
  const auto index = static_cast<uint32_t>(record);
  std::memcpy(seed, &index, 4);
  std::memcpy(seed + 4, &page_no, 4);
  const uint32_t crc = ~CRC32(CRC32(~salt, seed, 8), at + 4, kPageSize);
  std::memcpy(at + 4 + kPageSize, &crc, 4);
}

// The journal as a build that wrote format 1 or 2 would have: a 128-byte header (format 2:
// the record count at 116, its checksum at 124; format 1: its checksum at 116), no commit
// stamp, record checksums seeded with the salt and the page alone.
std::vector<uint8_t> AsOlderJournal(const std::vector<uint8_t>& journal, int32_t format) {
  constexpr size_t kOldHeader = 128;
  std::vector<uint8_t> old(journal.begin(), journal.begin() + kOldHeader);
  old.insert(old.end(), journal.begin() + kFirstRecord, journal.end());
  std::memcpy(old.data() + 8, &format, 4);
  uint32_t salt = 0;
  std::memcpy(&salt, old.data() + 12, 4);
  for (size_t at = kOldHeader; at + kRecordSize <= old.size(); at += kRecordSize) {
    const uint32_t crc = ~CRC32(CRC32(~salt, old.data() + at, 4), old.data() + at + 4, kPageSize);
    std::memcpy(old.data() + at + 4 + kPageSize, &crc, 4);
  }
  const size_t crc_at = format == 1 ? 116 : 124;
  std::memset(old.data() + crc_at, 0, kOldHeader - crc_at);
  const uint32_t crc = ~CRC32(~0u, old.data(), crc_at);
  std::memcpy(old.data() + crc_at, &crc, 4);
  return old;
}

struct ForeignJournalCase {
  const char* name;
  // Turns the journal of a touched file (and the file beside it) into the case's pair.
  std::function<void(const std::string& file, std::vector<uint8_t>& journal)> make;
  // The file beside the journal is the touched one, flagged by its state byte.
  bool touched;
  // Of a damaged journal, the records (by their place) that still check: their pages are
  // given back their originals, and the others keep what the cut commit wrote.
  std::vector<int> good_records = {};
};

void PrintTo(const ForeignJournalCase& c, std::ostream* os) { *os << c.name; }

class ForeignJournalTest : public ::testing::TestWithParam<ForeignJournalCase> {};

// A journal that a crash cannot make (damaged, cut where a crash cannot cut it, forged, a
// record in another record's slot, or made for another file or commit) is never applied as a
// whole: the file ends either consistent and as it was, or flagged for repair (it was
// touched) with the originals of the records that still check put back, never saying
// consistent and reading half-rolled back.
TEST_P(ForeignJournalTest, NeverAppliedAsAWholeNorToTheWrongFile) {
  const ForeignJournalCase& c = GetParam();
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  LeaveTouchedFile(db.tmp.path, s);
  ASSERT_EQ(ReadRaw(db.tmp.path)[42], 1);
  std::vector<uint8_t> journal = ReadRaw(db.journal);
  ASSERT_EQ(journal.size(), kFirstRecord + 4 * kRecordSize);
  c.make(db.tmp.path, journal);
  ReplaceFile(db.journal, journal);
  const std::vector<uint8_t> before = ReadRaw(db.tmp.path);

  TVelDiskPageManager pm;
  EXPECT_EQ(Open(pm, db.tmp.path).needs_repair, c.touched);
  EXPECT_EQ(pm.RecoveredCommits(), 0);
  if (c.good_records.empty()) {
    pm.CloseDatabaseFile();
    EXPECT_EQ(ReadRaw(db.tmp.path), before) << "the journal wrote to the file";
  } else {
    for (size_t i = 0; i < s.kept.size(); ++i) {
      const bool good = std::count(c.good_records.begin(), c.good_records.end(), i) != 0;
      EXPECT_EQ(PageText(pm, s.kept[i]), good ? "base-" + std::to_string(i) : "never-acknowledged")
          << "page " << s.kept[i];
    }
    pm.CloseDatabaseFile();
    EXPECT_EQ(ReadRaw(db.tmp.path)[42], 1);
  }
  const std::vector<uint8_t> after = ReadRaw(db.tmp.path);
  // Looked at once: the next open finds no journal to judge again.
  TVelDiskPageManager again;
  EXPECT_EQ(Open(again, db.tmp.path).needs_repair, c.touched);
  EXPECT_EQ(again.RecoveredCommits(), 0);
  again.CloseDatabaseFile();
  EXPECT_EQ(ReadRaw(db.tmp.path), after);
}

INSTANTIATE_TEST_SUITE_P(
    Journals, ForeignJournalTest,
    ::testing::Values(
        ForeignJournalCase{"CutInTheHeader",
                           [](const std::string&, std::vector<uint8_t>& j) { j.resize(100); },
                           true},
        ForeignJournalCase{"CutInTheRecords",
                           [](const std::string&, std::vector<uint8_t>& j) {
                             j.resize(kFirstRecord + 2 * kRecordSize + 100);
                           },
                           true,
                           {0, 1}},
        ForeignJournalCase{"FlippedBitInARecord",
                           [](const std::string&, std::vector<uint8_t>& j) {
                             j[kFirstRecord + kRecordSize + 200] ^= 0x10;
                           },
                           true,
                           {0, 2, 3}},
        ForeignJournalCase{"RecordPastTheFileEnd",
                           [](const std::string&, std::vector<uint8_t>& j) {
                             // 1 TiB into the file, were it written back.
                             ForgeRecord(j, 1, 1 << 28);
                           },
                           true,
                           {0, 2, 3}},
        ForeignJournalCase{"FirstRecordCopiedIntoEverySlot",
                           [](const std::string&, std::vector<uint8_t>& j) {
                             for (size_t k = 1; k < 4; ++k) {
                               std::copy_n(j.begin() + kFirstRecord, kRecordSize,
                                           j.begin() + kFirstRecord + k * kRecordSize);
                             }
                           },
                           true,
                           {0}},
        ForeignJournalCase{"APageNamedTwice",
                           [](const std::string&, std::vector<uint8_t>& j) {
                             // Checks in its slot, but its page has a record.
                             int32_t first_page = 0;
                             std::memcpy(&first_page, j.data() + kFirstRecord, 4);
                             ForgeRecord(j, 2, first_page);
                           },
                           true,
                           {0, 1, 3}},
        ForeignJournalCase{"AnotherFileWithTheSameCounter",
                           [](const std::string& file, std::vector<uint8_t>&) {
                             // A copy of another database put back by hand: same
                             // pages, same commit counter, its own identity.
                             TempPath other;
                             MakeBase(other.path, {}, 4);
                             ReplaceFile(file, ReadRaw(other.path));
                           },
                           false},
        ForeignJournalCase{"AnOlderCommit",
                           [](const std::string& file, std::vector<uint8_t>&) {
                             // The journal's commit was rolled back; two more went by
                             // since.
                             TVelDiskPageManager pm;
                             Open(pm, file);
                             SetPageText(pm, 2,
                                         "later");  // the first page of the scenario
                             pm.CommitSession(0);
                             SetPageText(pm, 2, "later still");
                             pm.CommitSession(0);
                           },
                           false}),
    [](const auto& info) { return std::string(info.param.name); });

// Found at a lock after the open, a damaged journal stops the work with its own error, and
// the file stays flagged.
TEST(ForeignJournalTest, DamagedJournalFoundLaterIsReported) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  TVelDiskPageManager pm;
  Open(pm, db.tmp.path);
  const std::vector<uint8_t> clean = ReadRaw(db.tmp.path);
  {
    DatabasePath touched;
    ReplaceFile(touched.tmp.path, clean);
    LeaveTouchedFile(touched.tmp.path, s);
    std::vector<uint8_t> journal = ReadRaw(touched.journal);
    journal[kFirstRecord + 2 * kRecordSize + 300] ^= 1;
    // Written over the open files in place, as another workstation's dying commit would.
    const std::vector<uint8_t> file = ReadRaw(touched.tmp.path);
    testing::WriteRaw(db.tmp.path, 0, file.data(), static_cast<int64_t>(file.size()));
    testing::WriteRaw(db.journal, 0, journal.data(), static_cast<int64_t>(journal.size()));
  }
  EXPECT_VEL_ERROR(20312, pm.GetPageCount());
  EXPECT_EQ(ReadRaw(db.tmp.path)[42], 1);
  EXPECT_EQ(pm.RecoveredCommits(), 0);
}

// A file of an earlier build has no identity, and its journal none either: the journal is
// still rolled back (by the counter and the file's layout alone), and the file gets its
// identity at this write-open.
TEST(FileIdentityTest, FileWithoutIdentityKeepsItsJournalAndGetsOne) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  LeaveTouchedFile(db.tmp.path, s);
  // Both as the earlier build wrote them: no identity, no commit stamp, journal format 1
  // (no record count, its checksum at 116).
  const uint64_t none = 0;
  testing::WriteRaw(db.tmp.path, TVelDatabaseHeader::kIdentityOffset, &none, 8);
  testing::WriteRaw(db.tmp.path, TVelDatabaseHeader::kCommitStampOffset, &none, 8);
  std::vector<uint8_t> journal = ReadRaw(db.journal);
  std::memset(journal.data() + 40 + TVelDatabaseHeader::kIdentityOffset, 0, 8);
  std::memset(journal.data() + 40 + TVelDatabaseHeader::kCommitStampOffset, 0, 8);
  ReplaceFile(db.journal, AsOlderJournal(journal, 1));

  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
  EXPECT_EQ(pm.RecoveredCommits(), 1);
  for (size_t i = 0; i < s.kept.size(); ++i)
    EXPECT_EQ(PageText(pm, s.kept[i]), "base-" + std::to_string(i));
  EXPECT_NE(testing::At<uint64_t>(ReadRaw(db.tmp.path), TVelDatabaseHeader::kIdentityOffset), 0u);
  // And its journals from now on are of this file only.
  SetPageText(pm, s.kept[0], "after");
  pm.CommitSession(0);
  EXPECT_EQ(PageText(pm, s.kept[0]), "after");
}

TEST(FileIdentityTest, EveryFileGetsItsOwn) {
  TempPath a, b;
  MakeBase(a.path, {}, 1);
  MakeBase(b.path, {}, 1);
  const uint64_t ia = testing::At<uint64_t>(ReadRaw(a.path), TVelDatabaseHeader::kIdentityOffset);
  const uint64_t ib = testing::At<uint64_t>(ReadRaw(b.path), TVelDatabaseHeader::kIdentityOffset);
  EXPECT_NE(ia, 0u);
  EXPECT_NE(ia, ib);
}

// Journals of earlier builds (formats 1 and 2, no commit stamp) beside a file that carries a
// stamp still roll their commit back, by the counter and the identity as before.
TEST(CommitStampTest, JournalsOfEarlierFormatsStillRollBack) {
  for (int32_t format : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "format " << format);
    DatabasePath db;
    const Scenario s = MakeBase(db.tmp.path, {}, 4);
    LeaveTouchedFile(db.tmp.path, s);
    ReplaceFile(db.journal, AsOlderJournal(ReadRaw(db.journal), format));
    TVelDiskPageManager pm;
    EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
    EXPECT_EQ(pm.RecoveredCommits(), 1);
    for (size_t i = 0; i < s.kept.size(); ++i)
      EXPECT_EQ(PageText(pm, s.kept[i]), "base-" + std::to_string(i));
  }
}

// Every journalled commit gives the header a stamp of its own, and its journal carries it.
TEST(CommitStampTest, EveryCommitStampsTheHeaderAnew) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 2);
  TVelDiskPageManager pm;
  Open(pm, db.tmp.path);
  std::vector<uint64_t> stamps;
  for (int i = 0; i < 3; ++i) {
    SetPageText(pm, s.kept[0], "commit " + std::to_string(i));
    pm.CommitSession(0);
    stamps.push_back(
        testing::At<uint64_t>(ReadRaw(db.tmp.path), TVelDatabaseHeader::kCommitStampOffset));
  }
  EXPECT_NE(stamps[0], 0u);
  EXPECT_NE(stamps[0], stamps[1]);
  EXPECT_NE(stamps[1], stamps[2]);
}

// A copy of this very file (the same identity), put back by hand after it made a commit of
// its own, may well stand at the commit counter of the original's cut commit: the
// original's journal beside it is not its own and must leave it as it is.
TEST(CommitStampTest, ACopyWithACommitOfItsOwnNeverTakesTheOriginalsJournal) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  DatabasePath copy;
  ReplaceFile(copy.tmp.path, ReadRaw(db.tmp.path));
  {
    TVelDiskPageManager pm;
    Open(pm, copy.tmp.path);
    SetPageText(pm, s.kept[1], "the copy's own");
    pm.CommitSession(0);
  }
  {
    TVelDiskPageManager pm;
    Open(pm, db.tmp.path);
    SetPageText(pm, s.kept[0], "the original's");
    pm.CommitSession(0);
  }
  LeaveTouchedFile(db.tmp.path, s);
  const std::vector<uint8_t> copied = ReadRaw(copy.tmp.path);
  ASSERT_EQ(testing::At<int32_t>(copied, 38), testing::At<int32_t>(ReadRaw(db.tmp.path), 38));
  ASSERT_EQ(testing::At<uint64_t>(copied, TVelDatabaseHeader::kIdentityOffset),
            testing::At<uint64_t>(ReadRaw(db.tmp.path), TVelDatabaseHeader::kIdentityOffset));
  ReplaceFile(db.tmp.path, copied);

  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, db.tmp.path).needs_repair);
  EXPECT_EQ(pm.RecoveredCommits(), 0);
  EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
  EXPECT_EQ(PageText(pm, s.kept[1]), "the copy's own");
  EXPECT_EQ(PageText(pm, s.kept[2]), "base-2");
  EXPECT_FALSE(pm.DamageFound());
}

// A copy of the file taken by hand while a workstation committed: its header (copied first)
// from before a commit, a page copied later from after it. The open says so when the page
// is among the last used ones (where new rows go); any other such page, when it is read.
// The whole file of either state is never flagged.
TEST(TornCopyTest, APageOfACommitTheHeaderDoesNotCountFlagsTheFile) {
  struct Row {
    const char* name;
    int changed;  // the scenario's page the later commit changed, copied after it
    bool open_says;
  };
  for (const Row& row : {Row{"last used page", 39, true}, Row{"page in the middle", 10, false}}) {
    for (bool encrypted : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.name << (encrypted ? ", encrypted" : ""));
      const TVelPassword password = encrypted ? TVelPassword{"secret", 1} : TVelPassword{};
      DatabasePath db;
      const Scenario s = MakeBase(db.tmp.path, password, 40);
      const std::vector<uint8_t> before = ReadRaw(db.tmp.path);
      {
        TVelDiskPageManager pm;
        Open(pm, db.tmp.path, password);
        SetPageText(pm, s.kept[static_cast<size_t>(row.changed)], "later");
        pm.CommitSession(0);
      }
      const std::vector<uint8_t> after = ReadRaw(db.tmp.path);
      ASSERT_EQ(before.size(), after.size());
      const size_t page =
          380 + static_cast<size_t>(s.kept[static_cast<size_t>(row.changed)]) * kPageSize;
      std::vector<uint8_t> torn = before;
      std::copy_n(after.begin() + static_cast<ptrdiff_t>(page), kPageSize,
                  torn.begin() + static_cast<ptrdiff_t>(page));

      for (const auto* whole : {&before, &after}) {
        ReplaceFile(db.tmp.path, *whole);
        TVelDiskPageManager pm;
        EXPECT_FALSE(Open(pm, db.tmp.path, password).needs_repair);
        for (int32_t page_no : s.kept) PageText(pm, page_no);
        EXPECT_FALSE(pm.DamageFound());
      }
      ReplaceFile(db.tmp.path, torn);
      {
        TVelDiskPageManager pm;
        EXPECT_EQ(Open(pm, db.tmp.path, password).needs_repair, row.open_says);
        // The page itself is sound and is read (the repair copies what it holds).
        EXPECT_EQ(PageText(pm, s.kept[static_cast<size_t>(row.changed)]), "later");
        EXPECT_TRUE(pm.DamageFound());
        // Its next commit leaves the flag in the file.
        SetPageText(pm, s.kept[0], "next");
        pm.CommitSession(0);
      }
      EXPECT_EQ(ReadRaw(db.tmp.path)[42], 1);
    }
  }
}

// A commit that fails in this process gives back the pages its session allocated, and the
// session's rollback after it does not free them twice.
TEST(RolledBackCommitTest, FailedCommitGivesItsNewPagesBack) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
  TVelDiskPageManager pm(std::make_unique<testing::FaultyFileLayer>(faults));
  Open(pm, db.tmp.path);
  std::vector<int32_t> added;
  for (int i = 0; i < 10; ++i) added.push_back(AddPageWithText(pm, "new"));
  SetPageText(pm, s.kept[0], "failed");
  faults->writes = 0;
  faults->fail_write_at = 3;  // the header (state 1), the changed page, then the new ones fail
  EXPECT_VEL_ERROR(10469, pm.CommitSession(0));
  faults->fail_write_at = -1;
  pm.RollbackSession(0);
  EXPECT_EQ(pm.RecoveredCommits(), 1);
  const std::vector<uint8_t> raw = ReadRaw(db.tmp.path);
  for (int32_t page_no : added) EXPECT_FALSE(PageMarkedUsed(raw, page_no)) << page_no;
  // They are handed out again, not past them.
  std::vector<int32_t> again;
  for (size_t i = 0; i < added.size(); ++i) again.push_back(AddPageWithText(pm, "again"));
  pm.CommitSession(0);
  std::sort(added.begin(), added.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, added);
}

// A refused large commit gives the file back the room its new pages took: whether it is
// refused before it touches the file (the journal cannot be written) or after it wrote some
// pages (the journal then rolls it back), the file ends as long as before the session.
TEST(RolledBackCommitTest, ARefusedLargeCommitGivesTheFileItsSizeBack) {
  struct Row {
    const char* name;
    bool journal_fails;  // else the database's own writes fail
    int64_t fail_write_at;
  };
  for (const Row& row : {Row{"the journal cannot be written", true, 1},
                         Row{"a page write fails after the journal", false, 3}}) {
    SCOPED_TRACE(row.name);
    DatabasePath db;
    const Scenario s = MakeBase(db.tmp.path, {}, 4);
    const int64_t size_before = static_cast<int64_t>(ReadRaw(db.tmp.path).size());
    auto faults = std::make_shared<testing::FaultyFileLayer::Faults>();
    auto journal_faults = std::make_shared<testing::FaultyFileLayer::Faults>();
    TVelDiskPageManager pm(std::make_unique<testing::FaultyFileLayer>(faults));
    pm.JournalLayerFactory = [journal_faults] {
      return std::make_unique<testing::FaultyFileLayer>(journal_faults);
    };
    Open(pm, db.tmp.path);
    for (int i = 0; i < 400; ++i) AddPageWithText(pm, "new");
    SetPageText(pm, s.kept[0], "refused");
    ASSERT_GT(static_cast<int64_t>(ReadRaw(db.tmp.path).size()), size_before + 256 * kPageSize);
    auto& failing = row.journal_fails ? journal_faults : faults;
    failing->writes = 0;
    failing->fail_write_at = row.fail_write_at;
    EXPECT_THROW(pm.CommitSession(0), EVelException);
    failing->fail_write_at = -1;
    EXPECT_EQ(static_cast<int64_t>(ReadRaw(db.tmp.path).size()), size_before);
    EXPECT_FALSE(pm.SessionHasChanges(0));
    EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
    pm.CloseDatabaseFile();
    TVelDiskPageManager again;
    EXPECT_FALSE(Open(again, db.tmp.path).needs_repair);
    EXPECT_EQ(PageText(again, s.kept[0]), "base-0");
  }
}

// Extents whose map entry says full while one of their pages is free (group 0).
std::vector<int32_t> FullExtentsWithAFreePage(const std::vector<uint8_t>& raw) {
  const int32_t total = testing::At<int32_t>(raw, 30);
  const size_t eam = 380 + kPageSize + 40;
  std::vector<int32_t> found;
  for (int32_t extent = 0; extent * 8 < total; ++extent) {
    const int entry = (raw[eam + static_cast<size_t>(extent) / 4] >> (2 * (extent % 4))) & 3;
    if (entry < 2) continue;
    for (int32_t p = extent * 8; p < extent * 8 + 8 && p < total; ++p) {
      if (!PageMarkedUsed(raw, p)) {
        found.push_back(extent);
        break;
      }
    }
  }
  return found;
}

// A transaction rolled back gives its pages back one by one; a process that dies at any
// write of that leaves no extent marked full over a free page (which no allocation would
// look into again).
TEST(RolledBackCommitTest, DyingWhileGivingPagesBackNeverLeavesAFullExtentWithRoom) {
  int64_t crash_after = 1;
  for (;; ++crash_after) {
    SCOPED_TRACE(::testing::Message() << "dies at write " << crash_after << " of the rollback");
    DatabasePath db;
    MakeBase(db.tmp.path, {}, 4);
    auto disk = std::make_shared<CrashDisk>();
    {
      TVelDiskPageManager pm(std::make_unique<CrashFileLayer>(disk));
      pm.JournalLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
      Open(pm, db.tmp.path);
      for (int i = 0; i < 24; ++i) AddPageWithText(pm, "rolled back");
      disk->crash_at = disk->ops + crash_after;
      try {
        pm.RollbackSession(0);
      } catch (const EVelException&) {
        // The process died here.
      }
    }
    EXPECT_EQ(FullExtentsWithAFreePage(ReadRaw(db.tmp.path)), std::vector<int32_t>{});
    if (!disk->crashed) break;
  }
  EXPECT_GT(crash_after, 10);
}

// A meter on the journal's file: the largest single write and the engine's allocated bytes
// at each write.
struct JournalMeter {
  int64_t largest_write = 0;
  int64_t writes = 0;
  int64_t peak_allocated = 0;
};

class MeteredFileLayer : public testing::FaultyFileLayer {
 public:
  explicit MeteredFileLayer(std::shared_ptr<JournalMeter> meter)
      : FaultyFileLayer(std::make_shared<Faults>()), meter_(std::move(meter)) {}
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    meter_->largest_write = std::max(meter_->largest_write, count);
    ++meter_->writes;
    meter_->peak_allocated = std::max(meter_->peak_allocated, MemoryManager().Allocated());
    return FaultyFileLayer::WriteAt(offset, buffer, count);
  }

 private:
  std::shared_ptr<JournalMeter> meter_;
};

// The original images of a large commit go to the journal as they are read, through one
// small buffer of the engine's own memory: what the commit holds does not grow with it.
TEST(JournalMemoryTest, ALargeCommitJournalsThroughASmallCountedBuffer) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 1500);
  auto meter = std::make_shared<JournalMeter>();
  TVelDiskPageManager pm;
  pm.JournalLayerFactory = [meter] { return std::make_unique<MeteredFileLayer>(meter); };
  Open(pm, db.tmp.path);
  for (int32_t page_no : s.kept) SetPageText(pm, page_no, "rewritten");
  const int64_t before = MemoryManager().Allocated();
  meter->peak_allocated = before;
  pm.CommitSession(0);
  const int64_t journal_bytes = static_cast<int64_t>(s.kept.size() * kRecordSize);
  EXPECT_LE(meter->largest_write, TVelRollbackJournal::kBufferSize);
  EXPECT_GE(meter->writes, journal_bytes / TVelRollbackJournal::kBufferSize);
  // The buffer is counted (the transaction memory limit sees it), and is all there is.
  EXPECT_GE(meter->peak_allocated - before, TVelRollbackJournal::kBufferSize);
  EXPECT_LE(meter->peak_allocated - before, 2 * TVelRollbackJournal::kBufferSize);
  EXPECT_EQ(PageText(pm, s.kept[1499]), "rewritten");
}

// A folder of its own, shared by the users of a test; removed with what it holds.
struct SharedFolder {
  SharedFolder() {
    char name[] = "/tmp/VelSharedXXXXXX";
    if (::mkdtemp(name)) path = name;
  }
  ~SharedFolder() {
    platform::RemoveFile(Database() + "-journal");
    platform::RemoveFile(Database());
    ::rmdir(path.c_str());
  }
  std::string Database() const { return path + "/data.vel"; }
  std::string path;
};

// Runs work in a child process as the user nobody; work's result, or 100 + what went wrong.
int AsOtherUser(const passwd& other, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(other.pw_gid) != 0 ||
        ::setuid(other.pw_uid) != 0) {
      _exit(101);
    }
    int code = 102;
    try {
      code = work();
    } catch (const EVelException& e) {
      fprintf(stderr, "other user: %d %s\n", e.NativeError(), e.what());
      code = 103;
    } catch (...) {
      code = 104;
    }
    _exit(code);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The other user opens the file shared, changes a page and commits; AsOtherUser's result.
int CommitAsOtherUser(const passwd& other, const std::string& file, int32_t page_no,
                      const std::string& text) {
  return AsOtherUser(other, [&] {
    TVelDiskPageManager pm;
    Open(pm, file, {}, true);
    SetPageText(pm, page_no, text);
    pm.CommitSession(0);
    return 0;
  });
}

// The tests below need a second user; only root can become one.
const passwd* OtherUser() {
  if (::getuid() != 0) return nullptr;
  return ::getpwnam("nobody");
}

// Every user who may write the database may write its journal: the journal takes the
// database's rights and group, whoever made it and under whatever umask.
TEST(SharedFolderJournalTest, AnotherUserWritesAFileTheFirstCreated) {
  const passwd* other = OtherUser();
  if (!other) GTEST_SKIP() << "needs root, to act as the second user 'nobody'";
  SharedFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
  const std::string file = folder.Database();
  const Scenario s = MakeBase(file, {}, 4);
  // The shop's rights: the users of the group write the data, nobody else.
  ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), other->pw_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  {
    TVelDiskPageManager pm;
    Open(pm, file);
  }
  struct stat journal {};
  ASSERT_EQ(::stat(RollbackJournalPath(file).c_str(), &journal), 0);
  EXPECT_EQ(journal.st_mode & 0777, 0660u);
  EXPECT_EQ(journal.st_gid, other->pw_gid);
  EXPECT_EQ(CommitAsOtherUser(*other, file, s.kept[0], "by another user"), 0);
  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, file).needs_repair);
  EXPECT_EQ(PageText(pm, s.kept[0]), "by another user");
}

// A database the user may write, in a folder where the user may not create the journal,
// was writable before there was a journal; now it cannot be written safely, and the
// message says what is needed.
TEST(SharedFolderJournalTest, FolderWithoutRightsToCreateTheJournalIsRefusedSayingSo) {
  const passwd* other = OtherUser();
  if (!other) GTEST_SKIP() << "needs root, to act as the second user 'nobody'";
  SharedFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ASSERT_EQ(::chmod(folder.path.c_str(), 0755), 0);
  const std::string file = folder.Database();
  MakeBase(file, {}, 4);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  platform::RemoveFile(RollbackJournalPath(file));
  EXPECT_EQ(AsOtherUser(*other,
                        [&] {
                          TVelDiskPageManager pm;
                          try {
                            Open(pm, file, {}, true);
                          } catch (const EVelException& e) {
                            if (e.NativeError() != 20311) return 1;
                            return std::string(e.what()).find(folder.path) == std::string::npos ? 2
                                                                                                : 0;
                          }
                          return 3;
                        }),
            0);
}

// A journal made while the database was the first user's alone stays so when the
// database's rights are widened later: a user of the group who may now write the database
// puts a journal of the database's rights in its place (its maker's process, still open,
// then journals into that one), instead of being refused until the maker opens the file.
TEST(SharedFolderJournalTest, AJournalMadeBeforeTheDatabaseWasWidenedIsTakenOver) {
  const passwd* other = OtherUser();
  if (!other) GTEST_SKIP() << "needs root, to act as the second user 'nobody'";
  SharedFolder folder;
  ASSERT_FALSE(folder.path.empty());
  ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
  const std::string file = folder.Database();
  const std::string journal_path = RollbackJournalPath(file);
  const Scenario s = MakeBase(file, {}, 4);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(journal_path.c_str(), 0644), 0);
  // The maker's workstation stays open while the rights change.
  TVelDiskPageManager maker;
  Open(maker, file, {}, true);
  ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), other->pw_gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  EXPECT_EQ(CommitAsOtherUser(*other, file, s.kept[0], "by another user"), 0);
  struct stat journal {};
  ASSERT_EQ(::stat(journal_path.c_str(), &journal), 0);
  EXPECT_EQ(journal.st_mode & 0777, 0660u);
  EXPECT_EQ(journal.st_gid, other->pw_gid);
  // The maker's next commit journals into the file at the journal's name: its records are
  // there (the commit clears only the magic), not in the file that lost the name.
  ASSERT_EQ(::truncate(journal_path.c_str(), 0), 0);
  EXPECT_EQ(PageText(maker, s.kept[0]), "by another user");
  SetPageText(maker, s.kept[1], "by the maker");
  maker.CommitSession(0);
  ASSERT_EQ(::stat(journal_path.c_str(), &journal), 0);
  EXPECT_GT(journal.st_size, static_cast<off_t>(kPageSize));
  maker.CloseDatabaseFile();
  TVelDiskPageManager pm;
  EXPECT_FALSE(Open(pm, file).needs_repair);
  EXPECT_EQ(PageText(pm, s.kept[0]), "by another user");
  EXPECT_EQ(PageText(pm, s.kept[1]), "by the maker");
}

// A database this user may only read opens read-only; a change then says so instead of
// the write's "Bad file descriptor".
TEST(ReadOnlyDatabaseTest, AChangeSaysTheFileIsReadOnlyForThisUser) {
  DatabasePath db;
  const Scenario s = MakeBase(db.tmp.path, {}, 4);
  ASSERT_EQ(::chmod(db.tmp.path.c_str(), 0444), 0);
  TVelDiskPageManager pm;
  bool multi_user = true, needs_repair = false, read_only = false;
  pm.OpenDatabaseFile(db.tmp.path, {}, multi_user, false, needs_repair, read_only);
  ASSERT_TRUE(read_only);
  SetPageText(pm, s.kept[0], "refused");
  EXPECT_VEL_ERROR(kErrDatabaseReadOnly, pm.CommitSession(0));
  EXPECT_FALSE(pm.SessionHasChanges(0));
  EXPECT_VEL_ERROR(kErrDatabaseReadOnly, AddPageWithText(pm, "refused"));
  EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
}

}  // namespace
}  // namespace vel
