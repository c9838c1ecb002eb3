// Reads beside the row a window stands on, in a shared file, while one workstation deletes
// that row and another inserts a new row that takes its record slot (the same record ID):
// a memo read, the re-read before an edit or a delete that is then refused, a lookup of
// another row and a bookmark check of another row's bookmark. None of them moves the
// window: it keeps showing the row it showed, a memo read never gives the new row's memo,
// an edit or a delete after it is refused as without it, and the window's next steps hand
// out exactly the rows a plain Next would, in index and in natural order, the new row's
// key after every row or before every row. The row saved at another workstation, its key
// kept, is the same row: its memo reads as stored, and walks that read memos beside such
// saves are never refused. Three real processes on one file: this one is the window's, two
// children forked before anything is opened are the other workstations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/engine_error.h"
#include "engine/components/local_session.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "engine/core/pages/disk_database.h"
#include "engine/core/pages/disk_page_manager.h"
#include "tests/engine/components/command_peer.h"
#include "tests/engine/components/components_test_support.h"
#include "tests/engine/components/peer_process.h"
#include "tests/engine/components/small_page_file.h"
#include "tests/engine/core/pages/page_test_support.h"

namespace vel {
namespace {

using components_testing::Peer;
using platform::dataset::Value;

// t (ID, TXT CHAR(180), NOTE MEMO; five rows to a 1 KiB page, so 20 rows fill four pages
// and a new row goes to the slot a delete freed) with rows 1..20 in order, and u, whose rows
// grow the file back.
constexpr int32_t kRowCount = 20;
constexpr int32_t kShownRow = 10;  // the row the window stands on
constexpr int32_t kAsideRow = 3;   // the row a lookup or a bookmark check names
constexpr int32_t kKeyAfterAll = 1000;
constexpr int32_t kKeyBeforeAll = -1000;
const char* const kNewText = "the new row";
const char* const kNewMemo = "memo of the new row";
const char* const kReplacedMemo = "a memo written again";
const char* const kSavedText = "saved at another till";
const char* const kChangedElsewhere = "record was modified by other process";
const char* const kDeletedElsewhere = "record was deleted by other process";

std::string MemoOfRow(int32_t id) { return "memo of row " + std::to_string(id); }

// With a long memo, the shown row's memo is written last, over pages of its own at the
// file's end: the delete of the row frees them and the commit cuts them off. Without the
// unique index on ID nothing but the values tells t's rows apart.
std::vector<uint8_t> MadeBesideFile(bool long_memo, bool unique_id = true) {
  std::vector<std::string> rows;
  for (int32_t id = 1; id <= kRowCount; ++id) {
    rows.push_back("INSERT INTO t (ID, TXT, NOTE) VALUES (" + std::to_string(id) + ", 't" +
                   std::to_string(id) + "', '" + MemoOfRow(id) + "')");
  }
  if (long_memo) {
    std::string text;
    uint32_t x = 12345;
    for (int32_t k = 0; k < 6000; ++k) {
      x = x * 1103515245u + 12345u;
      text += static_cast<char>('a' + (x >> 16) % 26);
    }
    rows.push_back("UPDATE t SET NOTE = '" + text + "' WHERE ID = " + std::to_string(kShownRow));
  }
  testing::TempPath first;
  std::remove(first.path.c_str());
  std::vector<std::string> tables = {"CREATE TABLE t (ID INTEGER, TXT CHAR(180), NOTE MEMO)",
                                     "CREATE TABLE u (ID INTEGER, TXT CHAR(900))"};
  if (unique_id) tables.push_back("CREATE UNIQUE INDEX t_id ON t (ID)");
  components_testing::CreateSmallPageFile(first.path, 1024, tables, rows);
  return testing::ReadRaw(first.path);
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Another workstation: each command byte is one autocommitted piece of work on its own open
// of the file, answered 'k' when done ('f' when the file is not where the command says);
// it ends at 'q' or when the pipe closes.
//   d  deletes the shown row          m  writes the shown row's memo again
//   e  empties the shown row's memo (null)
//   u  saves the shown row's text      w  saves its text and its memo
//   k  gives the shown row another key (ID 30)
//   a  inserts a new row, its key after every row; b  likewise, before every row
//   g  grows the file back with rows of u past the size it had before its delete
int OtherWorkstation(Peer& peer, const std::string& path) {
  int64_t size_before_delete = -1;
  int32_t next_u = 1;
  const auto run = [](const std::string& text) {
    components_testing::RunStatements("OTHER", {text});
  };
  return components_testing::ServeCommands(peer, path, [&](char c, TVelDatabase&) {
    bool ok = true;
    switch (c) {
      case 'd':
        size_before_delete = FileSize(path);
        run("DELETE FROM t WHERE ID = " + std::to_string(kShownRow));
        break;
      case 'm':
        run(std::string("UPDATE t SET NOTE = '") + kReplacedMemo +
            "' WHERE ID = " + std::to_string(kShownRow));
        break;
      case 'e':
        run("UPDATE t SET NOTE = NULL WHERE ID = " + std::to_string(kShownRow));
        break;
      case 'u':
      case 'w':
        run(std::string("UPDATE t SET TXT = '") + kSavedText + "'" +
            (c == 'w' ? std::string(", NOTE = '") + kReplacedMemo + "'" : std::string()) +
            " WHERE ID = " + std::to_string(kShownRow));
        break;
      case 'k':
        run("UPDATE t SET ID = 30 WHERE ID = " + std::to_string(kShownRow));
        break;
      case 'a':
      case 'b':
        run("INSERT INTO t (ID, TXT, NOTE) VALUES (" +
            std::to_string(c == 'a' ? kKeyAfterAll : kKeyBeforeAll) + ", '" + kNewText + "', '" +
            kNewMemo + "')");
        break;
      case 'g':
        while (ok && FileSize(path) < size_before_delete) {
          run("INSERT INTO u (ID, TXT) VALUES (" + std::to_string(next_u++) + ", 'u')");
          ok = next_u < 200;
        }
        break;
      default:
        ok = false;
    }
    return ok;
  });
}

// A copy of the file and the two other workstations, forked before this process opens it:
// one deletes (and writes), the other inserts.
class ThreeWorkstations {
 public:
  explicit ThreeWorkstations(const std::vector<uint8_t>& image) {
    testing::WriteRaw(tmp.path, 0, image.data(), static_cast<int64_t>(image.size()));
    const std::string path = tmp.path;
    deleting.Start([this, path] { return OtherWorkstation(deleting, path); });
    inserting.Start([this, path] { return OtherWorkstation(inserting, path); });
  }
  ~ThreeWorkstations() {
    for (Peer* peer : {&deleting, &inserting}) {
      peer->Signal('q');
      EXPECT_EQ(peer->Join(), 0);
    }
  }
  // Sends the commands one at a time; false when one did not bring the file where it says.
  static bool Tell(Peer& peer, const std::string& commands) {
    for (char c : commands) {
      peer.Signal(c);
      if (peer.Wait() != 'k') {
        ADD_FAILURE() << "the other workstation could not do '" << c << "'";
        return false;
      }
    }
    return true;
  }
  // The shown row deleted; then, with a key side ('a' or 'b'), a new row in its slot.
  bool DeleteAndInsert(char key_side) {
    return Tell(deleting, "d") && (key_side == 0 || Tell(inserting, std::string(1, key_side)));
  }
  testing::TempPath tmp;
  Peer deleting;
  Peer inserting;
};

// What the window over t is: a table component in natural order, by the index on ID, within
// a range of it or filtered, or a live query, with or without a condition. Every one of them
// shows rows 1..20 and none shows a row whose ID is 1000.
enum class WindowKind { kNatural, kIndex, kRange, kFilter, kLiveQuery, kLiveWhere };

struct Window {
  Window(const std::string& path, WindowKind kind)
      : db(components_testing::MakeDatabase(path, true)) {
    db->Open();
    if (kind == WindowKind::kLiveQuery || kind == WindowKind::kLiveWhere) {
      auto query = std::make_unique<TVelQuery>();
      query->SetDatabaseName("DB1");
      query->RequestLive = true;
      query->SQL().Add(kind == WindowKind::kLiveWhere ? "SELECT * FROM t WHERE ID < 100"
                                                      : "SELECT * FROM t");
      query->Open();
      set = std::move(query);
    } else {
      auto table = std::make_unique<TVelTable>();
      table->SetDatabaseName("DB1");
      table->SetTableName("t");
      if (kind != WindowKind::kNatural) table->SetIndexName("t_id");
      table->Open();
      if (kind == WindowKind::kRange) table->SetRange({Value::Int(1)}, {Value::Int(kRowCount)});
      if (kind == WindowKind::kFilter) {
        table->SetFilterText("ID < 100");
        table->SetFiltered(true);
      }
      set = std::move(table);
    }
    EXPECT_TRUE(Go(kAsideRow));
    aside_bookmark = set->GetBookmark();
    EXPECT_TRUE(Go(kShownRow));
    shown_bookmark = set->GetBookmark();
  }
  ~Window() {
    set->Close();
    set.reset();
    db->Close();
  }
  bool Go(int32_t id) { return set->Locate("ID", {Value::Int(id)}, {}); }
  int32_t Shown() { return set->Eof() ? -1 : set->FieldByName("ID").AsInteger(); }
  std::string ShownText() { return set->FieldByName("TXT").AsString(); }
  std::string Memo() { return set->FieldByName("NOTE").AsString(); }
  bool Damaged() const { return db->Session()->DiskDatabase()->DiskPageManager()->DamageFound(); }
  // Row 10 as the window showed it before the other workstations' work.
  void ExpectTheRowShown() {
    EXPECT_EQ(Shown(), kShownRow);
    EXPECT_EQ(ShownText(), "t10");
  }
  // The rows of the window's next two steps.
  std::vector<int32_t> TwoSteps() {
    std::vector<int32_t> steps;
    for (int32_t k = 0; k < 2; ++k) {
      set->Next();
      steps.push_back(Shown());
    }
    return steps;
  }

  std::unique_ptr<TVelDatabase> db;
  std::unique_ptr<TVelDataSet> set;
  platform::dataset::TBookmark aside_bookmark;
  platform::dataset::TBookmark shown_bookmark;
};

// What an action was told: "" when nothing.
std::string ToldBy(const std::function<void()>& action) {
  try {
    action();
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

std::string EditAndPost(Window& window) {
  return ToldBy([&] {
    window.set->Edit();
    window.set->FieldByName("TXT").SetAsString("written by the window");
    try {
      window.set->Post();
    } catch (...) {
      window.set->Cancel();
      throw;
    }
  });
}

// The new row, in this process through a table component of its own: where it is (its
// bookmark) and what is stored in it.
struct NewRowStored {
  bool found = false;
  platform::dataset::TBookmark bookmark;
  std::string text;
  std::string memo;
};

NewRowStored StoredNewRow(int32_t id) {
  NewRowStored out;
  TVelTable probe;
  probe.SetDatabaseName("DB1");
  probe.SetTableName("t");
  probe.Open();
  out.found = probe.Locate("ID", {Value::Int(id)}, {});
  if (out.found) {
    out.bookmark = probe.GetBookmark();
    out.text = probe.FieldByName("TXT").AsString();
    out.memo = probe.FieldByName("NOTE").AsString();
  }
  probe.Close();
  return out;
}

// The new row took the shown row's slot and is stored as its workstation wrote it.
void ExpectNewRowKeptInTheSlot(const Window& window, int32_t id) {
  const NewRowStored stored = StoredNewRow(id);
  ASSERT_TRUE(stored.found);
  EXPECT_EQ(stored.bookmark, window.shown_bookmark) << "the new row is not in the shown row's slot";
  EXPECT_EQ(stored.text, kNewText);
  EXPECT_EQ(stored.memo, kNewMemo);
}

enum class Act { kDelete, kEditPost };

// The window stands on row 10, whose memo it has not read; the row is deleted and a new row
// takes its slot; the window reads the memo (or, as the control, does not), then deletes the
// row or edits and posts it. The memo read is told as the edit would be (the row shown is
// not stored any more), gives no memo of the new row and leaves the window on row 10 as it
// showed it; the delete or the edit is refused as without the read, and the new row stays
// as written.
TEST(ReadsBesideRowTest, AMemoReadNeverTakesTheRowThatNowFillsTheSlot) {
  const std::vector<uint8_t> image = MadeBesideFile(false);
  ASSERT_FALSE(image.empty());
  const struct {
    const char* name;
    WindowKind window;
    Act act;
  } cases[] = {
      {"natural order, then a delete", WindowKind::kNatural, Act::kDelete},
      {"natural order, then an edit", WindowKind::kNatural, Act::kEditPost},
      {"by index, then a delete", WindowKind::kIndex, Act::kDelete},
      {"by index, then an edit", WindowKind::kIndex, Act::kEditPost},
      {"a live query, then a delete", WindowKind::kLiveQuery, Act::kDelete},
      {"a live query, then an edit", WindowKind::kLiveQuery, Act::kEditPost},
  };
  for (const auto& c : cases) {
    std::string refused_without_the_read;
    for (const bool read_memo : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (read_memo ? ", the memo read" : ", no memo read"));
      ThreeWorkstations three(image);
      Window window(three.tmp.path, c.window);
      ASSERT_TRUE(three.DeleteAndInsert('a'));
      if (read_memo) {
        std::string memo;
        const std::string told = ToldBy([&] { memo = window.Memo(); });
        EXPECT_NE(memo, kNewMemo);
        EXPECT_NE(told.find(kChangedElsewhere), std::string::npos) << told;
        window.ExpectTheRowShown();
      }
      const std::string told =
          c.act == Act::kDelete ? ToldBy([&] { window.set->Delete(); }) : EditAndPost(window);
      if (read_memo) {
        EXPECT_EQ(told, refused_without_the_read);
      } else {
        EXPECT_NE(told.find(kChangedElsewhere), std::string::npos) << told;
        refused_without_the_read = told;
      }
      ExpectNewRowKeptInTheSlot(window, kKeyAfterAll);
    }
  }
}

// The memo read of the row shown when that row is still there: its memo written again
// elsewhere, or emptied, is read as stored (a new memo never as empty); deleted alone, it has no
// value and nothing is told; deleted with its memo's pages at the file's end, which the commit cuts
// off and the other workstation's rows of another table grow back over, it has no value either,
// nothing is found damaged and the file is not flagged.
TEST(ReadsBesideRowTest, AMemoReadOfTheRowShownReadsWhatIsStoredThere) {
  const struct {
    const char* name;
    bool long_memo;
    char other;        // the deleting workstation's command
    const char* memo;  // what the read gives
  } cases[] = {
      {"the memo written again", false, 'm', kReplacedMemo},
      {"the memo emptied", false, 'e', ""},
      {"the row deleted alone", false, 'd', ""},
      {"the row deleted, its memo's pages cut off and grown back", true, 'd', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeWorkstations three(MadeBesideFile(c.long_memo));
    const int64_t size = FileSize(three.tmp.path);
    {
      Window window(three.tmp.path, WindowKind::kIndex);
      ASSERT_TRUE(ThreeWorkstations::Tell(three.deleting, std::string(1, c.other)));
      if (c.long_memo) {
        ASSERT_LT(FileSize(three.tmp.path), size) << "the memo's pages were not cut off";
        ASSERT_TRUE(ThreeWorkstations::Tell(three.deleting, "g"));
      }
      std::string memo = "not read";
      EXPECT_EQ(ToldBy([&] { memo = window.Memo(); }), "");
      EXPECT_EQ(memo, c.memo);
      window.ExpectTheRowShown();
      EXPECT_FALSE(window.Damaged());
      components_testing::RunStatements("DB1", {"INSERT INTO u (ID, TXT) VALUES (9999, 'mine')"});
    }
    auto again = components_testing::MakeDatabase(three.tmp.path, true, "AGAIN");
    again->Open();
    EXPECT_FALSE(again->NeedsRepair());
    again->Close();
  }
}

// The row shown saved at another till: while its key stands (the unique index on ID), it is
// the same row, and its memo reads as stored with it now, nothing told, by index, in natural
// order and through a live query. Its key changed, or no unique index to tell it by (only
// the values tell rows apart), the read is told as an edit of it would be. Either way the
// window keeps the row as it showed it and steps on to rows 11 and 12.
TEST(ReadsBesideRowTest, AMemoReadOfTheRowShownSavedElsewhereReadsItsMemoWhileItsKeyStands) {
  const struct {
    const char* name;
    bool unique_id;
    WindowKind window;
    char other;        // the other workstation's command
    const char* memo;  // what the read gives; nullptr: it is refused
  } cases[] = {
      {"its text saved, by index", true, WindowKind::kIndex, 'u', "memo of row 10"},
      {"its text saved, natural order", true, WindowKind::kNatural, 'u', "memo of row 10"},
      {"its text saved, a live query", true, WindowKind::kLiveQuery, 'u', "memo of row 10"},
      {"its text and memo saved", true, WindowKind::kIndex, 'w', kReplacedMemo},
      {"its key changed", true, WindowKind::kIndex, 'k', nullptr},
      {"its text saved, no unique index", false, WindowKind::kNatural, 'u', nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeWorkstations three(MadeBesideFile(false, c.unique_id));
    Window window(three.tmp.path, c.window);
    ASSERT_TRUE(ThreeWorkstations::Tell(three.deleting, std::string(1, c.other)));
    std::string memo = "not read";
    const std::string told = ToldBy([&] { memo = window.Memo(); });
    if (c.memo != nullptr) {
      EXPECT_EQ(told, "");
      EXPECT_EQ(memo, c.memo);
    } else {
      EXPECT_NE(told.find(kChangedElsewhere), std::string::npos) << told;
      EXPECT_EQ(memo, "not read");
    }
    window.ExpectTheRowShown();
    EXPECT_FALSE(window.Damaged());
    EXPECT_EQ(window.TwoSteps(), (std::vector<int32_t>{kShownRow + 1, kShownRow + 2}));
  }
}

enum class ReadBeside { kNone, kRefusedEdit, kRefusedDelete, kLookup, kBookmarkCheck, kMemo };

// What the read beside the row shown does; fails the test when it does not answer as it
// should beside the new row in the slot.
void ReadBesideTheRowShown(Window& window, ReadBeside read) {
  switch (read) {
    case ReadBeside::kNone:
      break;
    case ReadBeside::kRefusedEdit:
      EXPECT_NE(EditAndPost(window).find(kChangedElsewhere), std::string::npos);
      break;
    case ReadBeside::kRefusedDelete: {
      const std::string told = ToldBy([&] { window.set->Delete(); });
      EXPECT_NE(told.find(kChangedElsewhere), std::string::npos) << told;
      break;
    }
    case ReadBeside::kLookup: {
      const std::vector<Value> found = window.set->Lookup("ID", {Value::Int(kAsideRow)}, "TXT");
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].AsString(), "t3");
      break;
    }
    case ReadBeside::kBookmarkCheck:
      EXPECT_TRUE(window.set->BookmarkValid(window.aside_bookmark));
      break;
    case ReadBeside::kMemo: {
      std::string memo;
      const std::string told = ToldBy([&] { memo = window.Memo(); });
      EXPECT_NE(memo, kNewMemo);
      EXPECT_NE(told.find(kChangedElsewhere), std::string::npos) << told;
      break;
    }
  }
}

// The window stands on row 10; the row is deleted and a new row takes its slot, its key
// after every row or before every row; the window reads beside the row it shows (or, as
// the control, does not), then takes two steps: rows 11 and 12, as a plain Next gives
// them, in index order and in natural order alike.
TEST(ReadsBesideRowTest, AReadBesideTheRowShownLeavesItsNextStepsWhereTheyWere) {
  const std::vector<uint8_t> image = MadeBesideFile(false);
  ASSERT_FALSE(image.empty());
  const struct {
    ReadBeside read;
    const char* name;
  } reads[] = {{ReadBeside::kNone, "no read"},
               {ReadBeside::kRefusedEdit, "a refused edit"},
               {ReadBeside::kRefusedDelete, "a refused delete"},
               {ReadBeside::kLookup, "a lookup of another row"},
               {ReadBeside::kBookmarkCheck, "a check of another row's bookmark"},
               {ReadBeside::kMemo, "a memo read"}};
  const struct {
    WindowKind window;
    const char* name;
  } orders[] = {{WindowKind::kIndex, "by index"}, {WindowKind::kNatural, "natural order"}};
  const struct {
    char command;
    const char* name;
  } sides[] = {{'a', "the new key after every row"}, {'b', "the new key before every row"}};
  for (const auto& order : orders) {
    for (const auto& read : reads) {
      for (const auto& side : sides) {
        SCOPED_TRACE(std::string(order.name) + ", " + read.name + ", " + side.name);
        ThreeWorkstations three(image);
        Window window(three.tmp.path, order.window);
        ASSERT_TRUE(three.DeleteAndInsert(side.command));
        ReadBesideTheRowShown(window, read.read);
        window.ExpectTheRowShown();
        EXPECT_EQ(window.TwoSteps(), (std::vector<int32_t>{kShownRow + 1, kShownRow + 2}));
        ExpectNewRowKeptInTheSlot(window, side.command == 'a' ? kKeyAfterAll : kKeyBeforeAll);
      }
    }
  }
}

// A window with a range, a filter or a live query's condition that the new row in the slot
// falls outside: the memo read gives no value and leaves the window on row 10 as it showed
// it; a delete after it is refused as for a row deleted elsewhere; the new row stays, and
// the next steps are rows 11 and 12.
TEST(ReadsBesideRowTest, AMemoReadBesideANewRowOutsideTheWindowMovesNothing) {
  const std::vector<uint8_t> image = MadeBesideFile(false);
  ASSERT_FALSE(image.empty());
  const struct {
    const char* name;
    WindowKind window;
  } cases[] = {{"within a range", WindowKind::kRange},
               {"filtered", WindowKind::kFilter},
               {"a live query with a condition", WindowKind::kLiveWhere}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeWorkstations three(image);
    Window window(three.tmp.path, c.window);
    ASSERT_TRUE(three.DeleteAndInsert('a'));
    std::string memo = "not read";
    EXPECT_EQ(ToldBy([&] { memo = window.Memo(); }), "");
    EXPECT_EQ(memo, "");
    window.ExpectTheRowShown();
    const std::string told = ToldBy([&] { window.set->Delete(); });
    EXPECT_NE(told.find(kDeletedElsewhere), std::string::npos) << told;
    ExpectNewRowKeptInTheSlot(window, kKeyAfterAll);
    EXPECT_EQ(window.TwoSteps(), (std::vector<int32_t>{kShownRow + 1, kShownRow + 2}));
  }
}

// A filter handler that reads its candidate's memo, the candidate read again by its ID (a
// Refresh of the row shown): the read lock the candidate was read under is kept until the
// handler is done, so another till's delete of the row, asked for from inside the handler,
// waits for it. The handler reads the memo the candidate names, whole, though the delete
// frees its pages at the file's end and the commit cuts them off; nothing is found damaged.
TEST(ReadsBesideRowTest, AFilterHandlersMemoReadIsOfTheCandidateAsRead) {
  for (const WindowKind kind : {WindowKind::kIndex, WindowKind::kNatural}) {
    SCOPED_TRACE(kind == WindowKind::kIndex ? "by index" : "natural order");
    ThreeWorkstations three(MadeBesideFile(true));
    Window window(three.tmp.path, kind);
    const std::string memo_as_read = window.Memo();
    ASSERT_GT(memo_as_read.size(), 1000u);
    bool armed = false;
    char answer = 'x';
    std::string memo;
    std::string told = "not read";
    window.set->SetOnFilterRecord([&](platform::dataset::TDataSet& ds, bool& accept) {
      accept = true;
      if (!armed) return;
      armed = false;
      three.deleting.Signal('d');
      answer = three.deleting.Wait(2);
      told = ToldBy([&] { memo = ds.FieldByName("NOTE").AsString(); });
    });
    window.set->SetFiltered(true);
    ASSERT_TRUE(window.Go(kShownRow));
    armed = true;
    window.set->Refresh();
    EXPECT_FALSE(armed) << "the handler did not run";
    EXPECT_EQ(answer, 0) << "the delete did not wait for the handler";
    EXPECT_EQ(told, "");
    EXPECT_EQ(memo, memo_as_read);
    EXPECT_EQ(three.deleting.Wait(), 'k');
    window.ExpectTheRowShown();
    EXPECT_FALSE(window.Damaged());
  }
}

// A walk that reads every row's memo and picture, in natural and in index order, as the
// start's check of the tables does, beside another till that saves a plain column of those
// rows again and again (a real process): no read is refused, and each memo and picture read
// is the row's own. The saves land between a step and its reads now and then; the number
// of walks bounds the run.
TEST(ReadsBesideRowTest, WalksReadingMemosBesideAnotherTillsSavesAreNeverRefused) {
  constexpr int32_t kRows = 6;
  constexpr int32_t kWalks = 300;
  // A picture given as SQL text keeps the text's terminating zero.
  const std::string kTextEnd(1, '\0');
  testing::TempPath tmp;
  std::remove(tmp.path.c_str());
  std::vector<std::string> rows;
  for (int32_t id = 1; id <= kRows; ++id) {
    const std::string n = std::to_string(id);
    rows.push_back("INSERT INTO g (ID, N, NOTE, PIC) VALUES (" + n + ", 0, 'note of " + n +
                   "', 'picture of " + n + "')");
  }
  components_testing::CreateSmallPageFile(
      tmp.path, 4096,
      {"CREATE TABLE g (ID INTEGER, N INTEGER, NOTE MEMO, PIC GRAPHIC)",
       "CREATE UNIQUE INDEX g_id ON g (ID)"},
      rows);
  Peer saving;
  const std::string path = tmp.path;
  saving.Start([&] {
    auto db = components_testing::MakeDatabase(path, true, "OTHER");
    db->Open();
    // Until told to stop (or a bound far past the walks).
    for (int32_t save = 0; save < 1000000 && saving.Wait(0) == 0; ++save) {
      components_testing::RunStatements(
          "OTHER", {"UPDATE g SET N = N + 1 WHERE ID = " + std::to_string(save % kRows + 1)});
      if (save == 0) saving.Signal('s');
    }
    db->Close();
    return 0;
  });
  ASSERT_EQ(saving.Wait(), 's');
  std::vector<std::string> refused;
  std::vector<std::string> wrong;
  int64_t rows_read = 0;
  {
    auto db = components_testing::MakeDatabase(path, true);
    db->Open();
    TVelTable natural;
    TVelTable by_id;
    for (TVelTable* table : {&natural, &by_id}) {
      table->SetDatabaseName("DB1");
      table->SetTableName("g");
      table->SetReadOnly(true);
      table->Open();
    }
    by_id.SetIndexName("g_id");
    for (int32_t walk = 0; walk < kWalks; ++walk) {
      TVelTable& table = walk % 2 == 0 ? natural : by_id;
      try {
        for (table.First(); !table.Eof(); table.Next()) {
          const std::string id = table.FieldByName("ID").AsString();
          if (table.FieldByName("NOTE").AsString() != "note of " + id ||
              table.FieldByName("PIC").AsString() != "picture of " + id + kTextEnd) {
            wrong.push_back(id);
          }
          ++rows_read;
        }
      } catch (const std::exception& e) {
        refused.push_back(e.what());
      }
    }
    natural.Close();
    by_id.Close();
    db->Close();
  }
  saving.Signal('q');
  EXPECT_EQ(saving.Join(), 0);
  EXPECT_EQ(refused.size(), 0u) << (refused.empty() ? "" : refused.front());
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(rows_read, int64_t{kWalks} * kRows);
}

}  // namespace
}  // namespace vel
