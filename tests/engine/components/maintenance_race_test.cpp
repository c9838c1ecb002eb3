// Repair and compact meeting another run or a till on the same file, each side a process
// of its own: a run keeps the file to itself from its open to its rename, so the other
// side is refused and changes nothing, and data.vel ends with every row whoever answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/table.h"
#include "engine/core/base/error_chain.h"
#include "engine/core/base/error_codes.h"
#include "platform/os/system.h"
#include "tests/engine/components/backup_files.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"

namespace vel {
namespace {

using components_testing::MakeDatabase;
using components_testing::Peer;
using components_testing::ShortSleeper;
using platform::dataset::Value;

// Rows of the three tables of a shop file: two plain ones and one of memos.
constexpr int kRowsA = 900;
constexpr int kRowsB = 600;
constexpr int kRowsM = 60;
// A till's rows go into A above every row the file was made with.
constexpr int kTillFirstId = 100000;

std::string MemoOf(int id) {
  return std::string(static_cast<size_t>(100 + id * 53 % 3000), static_cast<char>('a' + id % 26));
}

void DefineTable(TVelTable& t, const std::string& name, bool memo) {
  namespace pd = platform::dataset;
  t.SetTableName(name);
  t.FieldDefs().Clear();
  t.FieldDefs().Add("ID", pd::ftInteger, 0, true);
  t.FieldDefs().Add("NAME", pd::ftString, 30);
  if (memo) t.FieldDefs().Add("NOTE", pd::ftMemo);
  t.IndexDefs().Clear();
  t.IndexDefs().Add("BY_ID", "ID", pd::ixUnique);
}

void MakeThreeTables(const std::string& path) {
  auto db = MakeDatabase(path, false, "MAKER");
  db->CreateDatabase();
  db->Open();
  const struct {
    const char* name;
    int rows;
    bool memo;
  } tables[] = {{"A", kRowsA, false}, {"B", kRowsB, false}, {"M", kRowsM, true}};
  for (const auto& table : tables) {
    TVelTable t;
    t.SetDatabaseName("MAKER");
    DefineTable(t, table.name, table.memo);
    t.CreateTable();
    t.Open();
    db->StartTransaction();
    for (int id = 0; id < table.rows; ++id) {
      t.Append();
      t.FieldByName("ID").SetAsInteger(id);
      t.FieldByName("NAME").SetAsString(std::string(table.name) + std::to_string(id));
      if (table.memo) t.FieldByName("NOTE").SetAsString(MemoOf(id));
      t.Post();
    }
    db->Commit(true);
  }
}

// The ids of a table, in the order of its index; memos that are not what was written are
// counted in bad_memos.
struct TableRows {
  std::vector<int> ids;
  int bad_memos = 0;
};
TableRows RowsOf(TVelDatabase& db, const std::string& name) {
  TVelTable t;
  t.SetDatabaseName(db.DatabaseName());
  t.SetTableName(name);
  t.SetIndexName("BY_ID");
  t.Open();
  TableRows rows;
  for (t.First(); !t.Eof(); t.Next()) {
    const int id = t.FieldByName("ID").AsInteger();
    rows.ids.push_back(id);
    if (name == "M" && t.FieldByName("NOTE").AsString() != MemoOf(id)) ++rows.bad_memos;
  }
  return rows;
}

std::vector<int> Ids(int from, int count) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) ids.push_back(from + i);
  return ids;
}

// Every row the file was made with, and in A the till rows acknowledged, are in data.vel.
void ExpectEveryRow(const std::string& path, int till_rows = 0) {
  auto db = MakeDatabase(path, false, "CHECK");
  db->SilentMode = true;
  db->Open();
  std::vector<int> a = Ids(0, kRowsA);
  const std::vector<int> till = Ids(kTillFirstId, till_rows);
  a.insert(a.end(), till.begin(), till.end());
  EXPECT_EQ(RowsOf(*db, "A").ids, a);
  EXPECT_EQ(RowsOf(*db, "B").ids, Ids(0, kRowsB));
  const TableRows m = RowsOf(*db, "M");
  EXPECT_EQ(m.ids, Ids(0, kRowsM));
  EXPECT_EQ(m.bad_memos, 0);
}

enum class Tool { Repair, Compact };
const char* NameOf(Tool tool) { return tool == Tool::Repair ? "repair" : "compact"; }

// How a run ended, as a process's exit code tells it.
enum Outcome : int { kOk = 0, kRefused = 1, kFailed = 2, kNotReplaced = 3 };

bool IsRefusal(const std::exception& e) {
  const std::vector<int32_t> codes = NativeErrorsOf(e);
  return std::any_of(codes.begin(), codes.end(), [](int32_t code) {
    return code == kErrCannotOpenFileError || code == kErrDatabaseFileInUse;
  });
}

// One run of the tool on path; step, when given, is told each step of the replace.
int RunTool(const std::string& path, Tool tool, const std::function<void(int32_t)>& step = {}) {
  auto db = MakeDatabase(path, false, "RUN");
  db->SilentMode = true;
  db->OnMaintenanceStep = step;
  try {
    if (tool == Tool::Compact) return db->CompactDatabase() ? kOk : kNotReplaced;
    std::string log;
    if (db->RepairDatabase(log)) return kOk;
    fprintf(stderr, "repair not done: %s\n", log.c_str());
    return kNotReplaced;
  } catch (const std::exception& e) {
    if (IsRefusal(e)) return kRefused;
    fprintf(stderr, "%s failed: %s\n", NameOf(tool), e.what());
    return kFailed;
  }
}

class MaintenanceRaceTest : public ::testing::Test {
 protected:
  void Fresh() {
    std::remove(tmp.path.c_str());
    vel::testing::RemoveBackups(tmp.path);
    MakeThreeTables(tmp.path);
  }
  // Starts a run of tool in a process of its own, held at the first call of step hold_at
  // (1: while it copies, with the file open; 2: its new file synced, before its backup and
  // rename) until the test lets it go on. Answers once it is held.
  void StartHeld(Peer& first, Tool tool, int32_t hold_at) {
    first.Start([&, tool, hold_at] {
      bool held = false;
      return RunTool(tmp.path, tool, [&](int32_t step) {
        if (step != hold_at || held) return;
        held = true;
        first.Signal('h');
        first.Wait();
      });
    });
    ASSERT_EQ(first.Wait(), 'h');
  }
  // A run in a process of its own, to its end.
  int RunElsewhere(Tool tool) {
    Peer second;
    second.Start([&] { return RunTool(tmp.path, tool); });
    return second.Join();
  }

  testing::TempPath tmp;
  ShortSleeper sleeper;
  platform::ScopedSleeper scoped{&sleeper};
};

// A second run while the first copies (the file open) and while the first stands between
// its copy and its rename (the file closed): the second is refused and takes nothing of the
// first's away, the first replaces the file with every row.
TEST_F(MaintenanceRaceTest, ASecondRunIsRefusedAndRemovesNothingOfTheFirst) {
  const struct {
    int32_t hold_at;
    const char* when;
  } moments[] = {{1, "while the first copies"}, {2, "between the first's copy and rename"}};
  for (const Tool first_tool : {Tool::Repair, Tool::Compact}) {
    for (const Tool second_tool : {Tool::Repair, Tool::Compact}) {
      for (const auto& moment : moments) {
        SCOPED_TRACE(std::string(NameOf(first_tool)) + ", then " + NameOf(second_tool) + " " +
                     moment.when);
        Fresh();
        Peer first;
        StartHeld(first, first_tool, moment.hold_at);
        const std::vector<std::string> work = WorkFilesOf(tmp.path);
        EXPECT_FALSE(work.empty()) << "the first run's working file";
        EXPECT_EQ(RunElsewhere(second_tool), kRefused);
        EXPECT_EQ(WorkFilesOf(tmp.path), work) << "the refused run touched the first's files";
        EXPECT_EQ(BackupFilesOf(tmp.path).size(), 0u);
        first.Signal('g');
        EXPECT_EQ(first.Join(), kOk);
        ExpectEveryRow(tmp.path);
        EXPECT_EQ(BackupFilesOf(tmp.path).size(), 1u);
        EXPECT_EQ(WorkFilesOf(tmp.path), std::vector<std::string>{});
        EXPECT_EQ(StagingFilesOf(tmp.path), std::vector<std::string>{});
      }
    }
  }
}

// The working file is no longer the one the run wrote when it comes to put it in place
// (another file renamed over its name, or the name removed): the run fails, never answers
// ok, and data.vel keeps every row.
TEST_F(MaintenanceRaceTest, ARunWhoseWorkingFileIsNotItsOwnNeverAnswersOk) {
  const struct {
    const char* name;
    bool replaced;  // else removed
  } changes[] = {{"another file at its name", true}, {"its name removed", false}};
  for (const Tool tool : {Tool::Repair, Tool::Compact}) {
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(NameOf(tool)) + ", " + change.name);
      Fresh();
      Peer first;
      StartHeld(first, tool, 2);
      std::string work;
      for (const std::string& name : WorkFilesOf(tmp.path))
        if (name.find("-journal") == std::string::npos) work = name;
      ASSERT_FALSE(work.empty());
      if (change.replaced) {
        const std::string other = tmp.path + ".other";
        std::filesystem::copy_file(work, other);
        ASSERT_EQ(std::rename(other.c_str(), work.c_str()), 0);
      } else {
        ASSERT_TRUE(std::filesystem::remove(work));
      }
      first.Signal('g');
      EXPECT_EQ(first.Join(), kFailed);
      ExpectEveryRow(tmp.path);
    }
  }
}

// Two and three processes running the tools again and again on one file for a few seconds:
// every run answers ok or is refused, data.vel ends with every row, each run that answered
// ok kept one backup, and nothing of any run is left beside the file.
TEST_F(MaintenanceRaceTest, RunsStartedAgainAndAgainLoseNoRow) {
  constexpr int64_t kLoopMs = 2500;
  for (const Tool tool : {Tool::Repair, Tool::Compact}) {
    for (const int processes : {2, 3}) {
      SCOPED_TRACE(std::string(NameOf(tool)) + " by " + std::to_string(processes));
      Fresh();
      std::vector<std::unique_ptr<Peer>> runners;
      for (int p = 0; p < processes; ++p) {
        runners.push_back(std::make_unique<Peer>());
        Peer& runner = *runners.back();
        // Each process reports its runs on its pipe: 'o' ok, 'r' refused, 'f' anything else.
        runner.Start([&, tool] {
          const int64_t end = platform::MonotonicMs() + kLoopMs;
          while (platform::MonotonicMs() < end) {
            const int outcome = RunTool(tmp.path, tool);
            runner.Signal(outcome == kOk ? 'o' : outcome == kRefused ? 'r' : 'f');
          }
          runner.Signal('e');
          return 0;
        });
      }
      int ok = 0, refused = 0, failed = 0;
      for (auto& runner : runners) {
        for (char c = runner->Wait(); c != 'e' && c != 0; c = runner->Wait()) {
          ok += c == 'o';
          refused += c == 'r';
          failed += c == 'f';
        }
        EXPECT_EQ(runner->Join(), 0);
      }
      EXPECT_EQ(failed, 0) << ok << " ok, " << refused << " refused";
      EXPECT_GE(ok, 1);
      ExpectEveryRow(tmp.path);
      EXPECT_EQ(BackupFilesOf(tmp.path).size(), static_cast<size_t>(ok));
      EXPECT_EQ(WorkFilesOf(tmp.path), std::vector<std::string>{});
      EXPECT_EQ(StagingFilesOf(tmp.path), std::vector<std::string>{});
    }
  }
}

// A till (a multi-user session of another process) opening the file while a run stands
// before its rename: refused, or every row it was told was saved is in data.vel, also the
// one it saves after the run is done.
TEST_F(MaintenanceRaceTest, ATillOpeningBeforeTheRenameIsRefusedOrKeepsItsRows) {
  for (const Tool tool : {Tool::Repair, Tool::Compact}) {
    SCOPED_TRACE(NameOf(tool));
    Fresh();
    Peer first;
    StartHeld(first, tool, 2);
    Peer till;
    // The till reports 'n' when refused, else 's' after its first commit and 'd' after the
    // one it makes once the run is done.
    till.Start([&] {
      auto db = MakeDatabase(tmp.path, true, "TILL");
      db->SilentMode = true;
      try {
        db->Open();
      } catch (const std::exception& e) {
        fprintf(stderr, "till refused: %s\n", e.what());
        till.Signal('n');
        return IsRefusal(e) ? 0 : 1;
      }
      TVelTable a;
      a.SetDatabaseName("TILL");
      a.SetTableName("A");
      a.Open();
      auto save = [&](int from, int count) {
        db->StartTransaction();
        for (int id = from; id < from + count; ++id)
          a.InsertRecord({Value::Int(id), Value::Text("till")});
        db->Commit(true);
      };
      save(kTillFirstId, 2);
      till.Signal('s');
      till.Wait();
      save(kTillFirstId + 2, 1);
      till.Signal('d');
      return 0;
    });
    const char opened = till.Wait();
    ASSERT_TRUE(opened == 'n' || opened == 's');
    first.Signal('g');
    EXPECT_EQ(first.Join(), kOk);
    int acknowledged = 0;
    if (opened == 's') {
      acknowledged = 2;
      till.Signal('g');
      if (till.Wait() == 'd') acknowledged = 3;
    }
    EXPECT_EQ(till.Join(), 0);
    EXPECT_EQ(opened, 'n') << "a till worked on the file about to be replaced";
    ExpectEveryRow(tmp.path, acknowledged);
  }
}

}  // namespace
}  // namespace vel
