// Commits are atomic across a crash at any point: the process dies (or the power goes)
// at every write, size change and sync of a commit in turn, and the file then opens by
// itself at exactly the commits that were acknowledged, never flagged for repair.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Two commits run on a crash disk that dies at operation crash_at: the first changes page
// 0 of the scenario; the second changes pages 1 and 2, adds three new pages and frees the
// last two pages (the file's tail). Returns how many of the two were acknowledged.
int RunCommits(const std::string& path, const Scenario& s, const TVelPassword& password,
               const std::shared_ptr<CrashDisk>& disk) {
  int acknowledged = 0;
  TVelDiskPageManager pm(std::make_unique<CrashFileLayer>(disk));
  pm.JournalLayerFactory = [disk] { return std::make_unique<CrashFileLayer>(disk); };
  try {
    Open(pm, path, password);
    SetPageText(pm, s.kept[0], "first-commit");
    pm.CommitSession(0);
    ++acknowledged;
    SetPageText(pm, s.kept[1], "second-commit");
    SetPageText(pm, s.kept[2], "second-commit");
    for (int i = 0; i < 3; ++i) AddPageWithText(pm, "second-new");
    pm.MarkPageFreed(0, s.kept[s.kept.size() - 1]);
    pm.MarkPageFreed(0, s.kept[s.kept.size() - 2]);
    pm.CommitSession(0);
    ++acknowledged;
  } catch (const EVelException&) {
    // The process died here; what it left on the disk is what the reopen sees.
  }
  return acknowledged;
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
    const int acknowledged = RunCommits(db.tmp.path, s, Password(), disk);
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
  SetPageText(pm, s.kept[0], "failed");
  SetPageText(pm, s.kept[1], "failed");
  faults->writes = 0;
  faults->fail_write_at = 3;  // header (state 1), the first page, then the second fails
  EXPECT_VEL_ERROR(10469, pm.CommitSession(0));
  faults->fail_write_at = -1;
  pm.RollbackSession(0);
  EXPECT_EQ(pm.RecoveredCommits(), 1);
  EXPECT_EQ(ReadRaw(db.tmp.path)[42], 2);
  EXPECT_EQ(PageText(pm, s.kept[0]), "base-0");
  EXPECT_EQ(PageText(pm, s.kept[1]), "base-1");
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
class StallingFileLayer : public FileLayer {
 public:
  StallingFileLayer(int64_t stall_at, int signal_fd)
      : real_(MakePosixFileLayer()), stall_at_(stall_at), signal_fd_(signal_fd) {}
  bool Create(const std::string& path) override { return real_->Create(path); }
  bool Open(const std::string& path, bool write) override { return real_->Open(path, write); }
  bool OpenOrCreate(const std::string& path, bool* created) override {
    return real_->OpenOrCreate(path, created);
  }
  bool Close() override { return real_->Close(); }
  bool IsOpen() const override { return real_->IsOpen(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override {
    return real_->ReadAt(offset, buffer, count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override {
    if (armed && ++writes == stall_at_) {
      const char c = 'S';
      if (::write(signal_fd_, &c, 1) != 1) _exit(5);
      for (;;) ::pause();
    }
    return real_->WriteAt(offset, buffer, count);
  }
  int64_t Size() override { return real_->Size(); }
  bool Truncate(int64_t size) override { return real_->Truncate(size); }
  bool SyncData() override { return real_->SyncData(); }
  platform::LockStatus Lock(int64_t offset, int64_t count) override {
    return real_->Lock(offset, count);
  }
  platform::LockStatus LockShared(int64_t offset, int64_t count) override {
    return real_->LockShared(offset, count);
  }
  platform::LockStatus Unlock(int64_t offset, int64_t count) override {
    return real_->Unlock(offset, count);
  }
  platform::ProbeStatus Probe(int64_t offset, int64_t count) override {
    return real_->Probe(offset, count);
  }
  bool armed = false;
  int64_t writes = 0;

 private:
  std::unique_ptr<FileLayer> real_;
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
      auto layer = std::make_unique<StallingFileLayer>(100, from_writer[1]);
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

}  // namespace
}  // namespace vel
