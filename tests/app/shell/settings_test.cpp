/*
 * Checks the settings window and the business record window, together with the load and save
 * functions beneath them. A form is filled from the stored row and the cash drawer port, changed,
 * then saved along with what was read, so that a save can be refused when the stored data has
 * moved on meanwhile. Results are read back through a new connection and from app_cash.txt, not
 * from the form that was saved. The fixture's tests run on rows in memory and on a database file;
 * the two tests between workstations use the file only, and one of them saves from a second
 * process.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <fstream>

#include "app/shell/data_folder.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/ref_office_sql.h"
#include "app/shell/ref_sys_sql.h"
#include "app/shell/settings_form.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_shell_data.h"
#include "app/shell/thai_text.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "tests/app/shell/shell_backends.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/engine/components/peer_process.h"

namespace app::shell {
namespace {

using toolkit::forms::RadioGroup;

// Returns the first line without its newline. A missing file gives an empty string, so a
// comparison with a port fails instead of throwing.
std::string CashFile(const testing::TempDir& dir) {
  std::ifstream in(dir.path() / "app_cash.txt");
  std::string line;
  std::getline(in, line);
  return line;
}

// The folder in dir is not the one the backing keeps its data.vel in: app_cash.txt and the logo go
// to dir, which SetUp makes the shared data folder, while the rows come from the backing.
class SettingsTest : public ::testing::TestWithParam<testing::Backend> {
 protected:
  void SetUp() override {
    Shared().SetDataFolder(dir.path().string());
    // From here on a window built in the test gets its connection from backing. The factory holds
    // a pointer to it, and backing's destructor removes the factory again.
    backing.Install();
  }
  // The settings row as stored now.
  Row Stored() { return backing.Open()->SettingsRow(); }
  // Writes through a connection of its own and compares against the row as it is now, so it
  // succeeds whatever the test has read before. That lets it play the other workstation.
  void Store(const Row& values) {
    std::unique_ptr<ShellData> data = backing.Open();
    ASSERT_TRUE(data->UpdateSettingsRow("01", values, data->SettingsRow()));
  }

  testing::TempDir dir;
  testing::ShellBacking backing{GetParam()};
  // Must stay below backing: members are built in the order declared, and this initializer already
  // calls Open(). On the way out the connection is closed before the backing goes.
  std::unique_ptr<ShellData> connection = backing.Open();
  ShellData& data = *connection;
  toolkit::forms::ScopedScriptedUi ui;
};

TEST_P(SettingsTest, FormRoundTripThroughTheRowAndTheCashFile) {
  // No app_cash.txt exists yet in the fresh folder, so the port is passed as 0, here and in the
  // read handed to the save.
  SettingsForm form = LoadSettingsForm(Stored(), 0);
  EXPECT_EQ(form.prefix[0], "SALE");
  EXPECT_EQ(form.choice["PRINT_COPY"], 0);
  form.choice["LINE5"] = 12;  // "13 ลูกค้าสั่งทำพิเศษ"
  // PRINT_COPY is stored as a number of copies, one more than the item's index: index 2 is stored
  // as "3". LINE5 and COM_PORT are stored as the index itself, 12 as "12" and 4 as "4".
  form.choice["PRINT_COPY"] = 2;
  form.choice["COM_PORT"] = 4;
  form.choice["HAVE_VAT"] = 1;
  form.prn_top = "12.5";
  std::string message;
  // The last argument is the row and port as they were read; the save is checked against them.
  // Reading the row at this moment means nothing can differ.
  ASSERT_TRUE(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {Stored(), 0})) << message;
  EXPECT_EQ(Stored()["LINE5"], "12");
  EXPECT_EQ(Stored()["PRINT_COPY"], "3");
  EXPECT_EQ(Stored()["COM_PORT"], "4");
  EXPECT_EQ(Stored()["HAVE_VAT"], "1");
  EXPECT_EQ(Stored()["PRN_TOP"], "12.5");
  EXPECT_EQ(CashFile(dir), "4");

  // Dereferencing the result relies on the save above having written a valid port; the form takes
  // the port from this argument.
  SettingsForm again = LoadSettingsForm(Stored(), *ReadCashDrawerPortFile(Shared().gDataFolder));
  EXPECT_EQ(again.choice["PRINT_COPY"], 2) << "three copies show the third item";
  EXPECT_EQ(again.choice["LINE5"], 12);
  EXPECT_EQ(again.choice["COM_PORT"], 4);
}

TEST_P(SettingsTest, ABadPrefixOrOffsetWritesNothingNotEvenTheCashFile) {
  SettingsForm form = LoadSettingsForm(Stored(), 0);
  // A changed port gives the save something to write to the cash file, so the check at the end
  // that the file does not exist would catch a save that wrote it before checking the other
  // fields.
  form.choice["COM_PORT"] = 2;
  form.prefix[2] = "BUY";
  Row before = Stored();
  std::string message;
  EXPECT_FALSE(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {Stored(), 0}));
  EXPECT_EQ(message, kPrefixLengthMessage);
  // Now valid, so the next refusal has to come from prefix[3]. The word is four code points but
  // twelve bytes in UTF-8, so a check on the byte length would wrongly refuse it.
  form.prefix[2] = "ซื้อ";  // four characters as the database counts them (marks count)
  EXPECT_EQ(Utf8Length(form.prefix[2]), 4);
  form.prefix[3] = "ซื้อส";  // five
  EXPECT_FALSE(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {Stored(), 0}));
  form.prefix[3] = "BUYV";
  // With both prefixes at four characters only the offset is wrong: a comma is not accepted as the
  // decimal sign.
  form.prn_left = "1,5";
  EXPECT_FALSE(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {Stored(), 0}));
  EXPECT_EQ(Stored(), before);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "app_cash.txt"));
}

// Each numeric setting takes only what its caption allows; nothing is written otherwise.
TEST_P(SettingsTest, OffsetsOutsideTheirCaptionsRangesAreRefused) {
  struct Case {
    const char* top;
    const char* left;
    const char* message;  // "" saved
  };
  // Both ends of each range are accepted: 50 for the top and 30 for the left are saved, while
  // 50.01 and 30.5 are refused, as are negative numbers, an empty field and text.
  const Case cases[] = {
      {"-5", "0", kPrintTopRangeMessage},       {"99999999", "0", kPrintTopRangeMessage},
      {"50.01", "0", kPrintTopRangeMessage},    {"", "0", kPrintTopRangeMessage},
      {"0", "-0.5", kPrintLeftRangeMessage},    {"0", "30.5", kPrintLeftRangeMessage},
      {"0", "abc", kPrintLeftRangeMessage},     {"50", "30", ""},
      {"0", "0", ""},                           {"12.5", "7.25", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.top) + " / " + c.left);
    SettingsForm form = LoadSettingsForm(Stored(), 0);
    form.prn_top = c.top;
    form.prn_left = c.left;
    // Read anew for each case, because the cases that save change the row and a stale copy would
    // be refused as changed elsewhere.
    const Row before = Stored();
    std::string message;
    // An empty expected message has the terminating zero as its first character, so the right side
    // is true exactly for the cases that must be saved.
    EXPECT_EQ(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {before, 0}),
              *c.message == 0);
    EXPECT_EQ(message, c.message);
    if (*c.message) {
      EXPECT_EQ(Stored(), before);
    }
  }
}

// A settings save over a row another workstation saved since the window read it is
// refused; so is the business record's.
TEST_P(SettingsTest, ASaveNeverUndoesAnotherWorkstationsSave) {
  const Row read = Stored();
  Store({{"PREFIX1", "XXXX"}});  // the other workstation
  // The form is built from the row read before the other save, so it still carries the old
  // PREFIX1. Writing it would put that value back although the person only changed the copies.
  SettingsForm form = LoadSettingsForm(read, 0);
  form.choice["PRINT_COPY"] = 2;
  std::string message;
  EXPECT_FALSE(SaveSettingsForm(data, "01", form, Shared().gDataFolder, &message, {read, 0}));
  EXPECT_EQ(message, kChangedElsewhereMessage);
  EXPECT_EQ(Stored()["PREFIX1"], "XXXX");
  EXPECT_NE(Stored()["PRINT_COPY"], "3");

  const Row office = Stored();
  Store({{"OF_TEL", "02-111"}});
  BusinessForm f = LoadBusinessForm(office);
  f.name = "ร้านใหม่";
  EXPECT_FALSE(SaveBusinessForm(data, "01", f, &message, office));
  EXPECT_EQ(message, kChangedElsewhereMessage);
  EXPECT_EQ(Stored()["OF_TEL"], "02-111");
  // Loading the row again picks up the other workstation's telephone number, so the same edit now
  // passes the check and writes that number back unchanged.
  f = LoadBusinessForm(Stored());
  f.name = "ร้านใหม่";
  EXPECT_TRUE(SaveBusinessForm(data, "01", f, &message, Stored())) << message;
  EXPECT_EQ(Stored()["OF_TEL"], "02-111");
}

TEST_P(SettingsTest, LoadTakesTheLastItemForTooLargeNumbersAndRefusesText) {
  // Both numbers lie past the last item. 40 becomes index 12 for LINE5; 9 copies would be index 8
  // and becomes 4, the last item of PRINT_COPY.
  Store({{"LINE5", "40"}, {"PRINT_COPY", "9"}});
  SettingsForm form = LoadSettingsForm(Stored(), 3);
  EXPECT_EQ(form.choice["LINE5"], 12);
  EXPECT_EQ(form.choice["PRINT_COPY"], 4);
  EXPECT_EQ(form.choice["COM_PORT"], 3) << "the port comes from the file, not the row";
  Store({{"VIEW1", "x"}});
  EXPECT_ANY_THROW(LoadSettingsForm(Stored(), 0));
}

TEST_P(SettingsTest, WindowEditsAndCarriesTheHiddenChoices) {
  Store({{"LINE6", "5"}, {"POS_PRINT", "2"}});
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the window is built. The spaces around the digit must not keep the port from being read.
  std::ofstream(dir.path() / "app_cash.txt") << " 3 \n";
  TRef_Sys_Sql window;
  EXPECT_EQ(Shared().gCashDrawerPort, 3);
  auto* port = window.findChild<RadioGroup*>("RadioGroup_COM_PORT");
  auto* copies = window.findChild<RadioGroup*>("RadioGroup_PRINT_COPY");
  EXPECT_EQ(port->ItemIndex(), 3);
  EXPECT_TRUE(window.findChild<QLineEdit*>("DBEdit1")->isReadOnly());
  // The window is never shown here, so isVisible() would be false for every child. isVisibleTo()
  // tells whether this group would appear if the window did.
  EXPECT_FALSE(window.findChild<RadioGroup*>("RadioGroup_LINE6")->isVisibleTo(&window));

  window.SpeedButton3Click();
  EXPECT_EQ(window.State(), EditState::Editing);
  EXPECT_FALSE(window.findChild<QLineEdit*>("DBEdit1")->isReadOnly());
  copies->SetItemIndex(1);
  // Port 0 is a real choice and has to reach both the row and the file as "0", not be taken for no
  // port.
  port->SetItemIndex(0);
  window.SpeedButton8Click();
  EXPECT_EQ(window.State(), EditState::Browsing);
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(Stored()["PRINT_COPY"], "2");
  EXPECT_EQ(Stored()["COM_PORT"], "0");
  // LINE6 and POS_PRINT were not touched in the window; the save must write back the values loaded
  // from the row, not a default.
  EXPECT_EQ(Stored()["LINE6"], "5");
  EXPECT_EQ(Stored()["POS_PRINT"], "2");
  EXPECT_EQ(CashFile(dir), "0");
  EXPECT_EQ(Shared().gCashDrawerPort, 3) << "read again at the next start";

  window.SpeedButton3Click();
  // Two characters instead of four: the save is refused, the window stays in editing so the text
  // can be corrected, and the stored prefix is unchanged.
  window.findChild<QLineEdit*>("DBEdit2")->setText("AB");
  window.SpeedButton8Click();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kPrefixLengthMessage)});
  EXPECT_EQ(window.State(), EditState::Editing);
  EXPECT_EQ(Stored()["PREFIX2"], "SALV");
}

// app_cash.txt holding no port 0 to 8 (a damaged or hand-typed file), COM_PORT 2: the
// window says so and shows port 2. Saved with the port as shown, the file is written with
// it, since every start takes the drawer's port from the file; a port saved to the file
// elsewhere after the edit refuses the save and is kept.
TEST_P(SettingsTest, ASaveOverAPortFileWithoutAPortLeavesTheDrawerOnThePortShown) {
  const struct {
    const char* name;
    const char* file;
    bool saved_elsewhere;  // port 3 saved to the row and the file after the edit
    int port;              // in COM_PORT, the file and the window afterwards
  } cases[] = {
      {"text", "x\n", false, 2},
      {"empty", "", false, 2},
      {"out of range", "9\n", false, 2},
      {"two digits", "12\n", false, 2},
      {"text, a port saved elsewhere after the edit", "x\n", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one database, so the port and the copies are set back before each; the file
    // is overwritten with the case's content.
    Store({{"COM_PORT", "2"}, {"PRINT_COPY", "1"}});
    std::ofstream(dir.path() / "app_cash.txt", std::ios::trunc) << c.file;
    ui->Clear();
    TRef_Sys_Sql window;
    EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8("แฟ้ม app_cash.txt ต้องมีเลข 0 ถึง 8")});
    auto* port = window.findChild<RadioGroup*>("RadioGroup_COM_PORT");
    EXPECT_EQ(port->ItemIndex(), 2);
    window.SpeedButton3Click();
    if (c.saved_elsewhere) {
      // Row and file both get port 3, as a complete save elsewhere would leave them, after the
      // window has read port 2 for its edit.
      Store({{"COM_PORT", "3"}});
      WriteCashDrawerPortFile(dir.path().string(), 3);
    }
    window.findChild<RadioGroup*>("RadioGroup_PRINT_COPY")->SetItemIndex(1);
    ui->Clear();
    window.SpeedButton8Click();
    EXPECT_EQ(ui->Messages(), c.saved_elsewhere
                                  ? QStringList{QString::fromUtf8(kChangedElsewhereMessage)}
                                  : QStringList());
    EXPECT_EQ(Stored()["COM_PORT"], std::to_string(c.port));
    EXPECT_EQ(CashFile(dir), std::to_string(c.port)) << "the drawer is left on another port";
    // Item 1 means two copies. A refused save writes none of the form, so the copies stay at "1"
    // even though only the port was in conflict.
    EXPECT_EQ(Stored()["PRINT_COPY"], c.saved_elsewhere ? "1" : "2");
    // Unlike a wrong prefix, a conflict ends the edit: the window goes back to browsing and shows
    // the port now stored.
    EXPECT_EQ(window.State(), EditState::Browsing);
    EXPECT_EQ(port->ItemIndex(), c.port);
  }
}

TEST_P(SettingsTest, BusinessRecordSavesTheTrimmedNameAndTheRestAsTyped) {
  TRef_Office_Sql window;
  auto field = [&](const char* name) { return window.findChild<QLineEdit*>(name); };
  EXPECT_EQ(field("DBEdit_TaxId")->maxLength(), 13);
  EXPECT_TRUE(field("DBEdit_Name")->isReadOnly());
  window.SpeedButton3Click();
  // Only the name loses its outer spaces; the address typed below with spaces around it is stored
  // with them.
  field("DBEdit_Name")->setText("  ร้านตัวอย่าง  ");
  field("DBEdit_Add1")->setText(" 1 ถนนสุขุมวิท ");
  field("DBEdit_Email")->setText("");
  window.SpeedButton8Click();
  EXPECT_EQ(Stored()["OF_NAME"], "ร้านตัวอย่าง");
  EXPECT_EQ(Stored()["OF_ADD1"], " 1 ถนนสุขุมวิท ");
  EXPECT_EQ(Stored()["OF_NO"], "01");
  EXPECT_EQ(Stored()["PREFIX1"], "SALE") << "settings columns untouched";
  EXPECT_EQ(window.State(), EditState::Browsing);

  window.SpeedButton3Click();
  // Spaces alone are trimmed to nothing, which counts as no name, so the save is refused and the
  // edit stays open.
  field("DBEdit_Name")->setText("   ");
  window.SpeedButton8Click();
  EXPECT_EQ(ui->Messages(), QStringList{QString::fromUtf8(kNoBusinessNameMessage)});
  EXPECT_EQ(window.State(), EditState::Editing);

  field("DBEdit_Name")->setText("ชื่อใหม่");
  window.SpeedButton6Click();  // cancel: typed text stays, row unchanged
  EXPECT_EQ(field("DBEdit_Name")->text(), QString::fromUtf8("ชื่อใหม่"));
  EXPECT_EQ(Stored()["OF_NAME"], "ร้านตัวอย่าง");
  // Reads the record into the fields again, replacing the text that was left standing after the
  // cancel.
  window.SpeedButton11Click();
  EXPECT_EQ(field("DBEdit_Name")->text(), QString::fromUtf8("ร้านตัวอย่าง"));
}

TEST_P(SettingsTest, BusinessRecordShowsTheLogoOfTheDataFolder) {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(Qt::red);
  // The picture has to be in the data folder before the window is built, as the window is checked
  // straight after its construction.
  ASSERT_TRUE(image.save(QString::fromStdString((dir.path() / "logo.bmp").string()), "BMP"));
  TRef_Office_Sql window;
  EXPECT_FALSE(window.findChild<QLabel*>("Image1")->pixmap().isNull());
  EXPECT_TRUE(ui->Messages().isEmpty());
}

// The settings window between two workstations sharing the data folder. The port it shows
// is read with the row at each edit; a save writes the port only when the person chose
// another, and then only over the port it read (COM_PORT and app_cash.txt alike). The other
// workstation, a process of its own, saves port 3 before or after A presses edit; A then
// changes the copies, and perhaps the port.
TEST(SettingsBetweenWorkstations, TheCashDrawerPortSavedElsewhereIsNeverUndone) {
  const struct {
    const char* name;
    bool elsewhere_before_edit;
    int a_port;           // the port A chooses; -1 leaves the one shown
    const char* message;  // "" saved
    int port;             // stored in COM_PORT and app_cash.txt, and shown, afterwards
  } cases[] = {
      {"before the edit, the port left", true, -1, "", 3},
      {"before the edit, another port chosen", true, 2, "", 2},
      {"after the edit, the port left", false, -1, "", 3},
      {"after the edit, another port chosen", false, 2, kChangedElsewhereMessage, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file for every case, since rows held in memory could not be shared with the second
    // process. Each case starts from a fresh one.
    testing::ShellBacking backing(testing::Backend::Sql);
    const std::string folder = backing.folder().string();
    Shared().SetDataFolder(folder);
    backing.Install();
    {
      std::unique_ptr<ShellData> data = backing.Open();
      ASSERT_TRUE(data->UpdateSettingsRow("01", {{"COM_PORT", "1"}}, data->SettingsRow()));
    }
    WriteCashDrawerPortFile(folder, 1);
    toolkit::forms::ScopedScriptedUi ui;
    TRef_Sys_Sql window;
    auto* port = window.findChild<RadioGroup*>("RadioGroup_COM_PORT");
    // Runs a whole load and save in the other process and waits for it to end, so its port is
    // stored before A goes on. The outcome comes back as the exit code, 3 for a refused save,
    // because a failed expectation in that process would not be counted here.
    auto elsewhere = [&] {
      vel::components_testing::Peer other;
      other.Start([&] {
        SqlShellData theirs(backing.file());
        const SettingsRead read{theirs.SettingsRow(), ReadCashDrawerPortFile(folder)};
        SettingsForm form = LoadSettingsForm(read.row, read.ShownPort());
        form.choice["COM_PORT"] = 3;
        std::string message;
        return SaveSettingsForm(theirs, "01", form, folder, &message, read) ? 0 : 3;
      });
      EXPECT_EQ(other.Join(), 0);
    };
    if (c.elsewhere_before_edit) elsewhere();
    window.SpeedButton3Click();
    if (!c.elsewhere_before_edit) elsewhere();
    window.findChild<RadioGroup*>("RadioGroup_PRINT_COPY")->SetItemIndex(1);
    if (c.a_port >= 0) port->SetItemIndex(c.a_port);
    window.SpeedButton8Click();
    EXPECT_EQ(ui->Messages(), *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    const Row stored = backing.Open()->SettingsRow();
    EXPECT_EQ(stored.at("COM_PORT"), std::to_string(c.port));
    EXPECT_EQ(ReadCashDrawerPortFile(folder), c.port);
    // With the port left alone, A's copies are saved even when the other save came after the edit
    // began: a row that differs only in the port does not refuse a save that leaves it. Choosing
    // port 2 then does conflict, and the copies stay at "1".
    EXPECT_EQ(stored.at("PRINT_COPY"), *c.message ? "1" : "2");
    EXPECT_EQ(window.State(), EditState::Browsing);
    EXPECT_EQ(port->ItemIndex(), c.port) << "the window shows the port as stored";
  }
}

// In one workstation: after a save of another port the open window shows it, and its next
// save of another setting keeps it.
TEST(SettingsBetweenWorkstations, TheWindowShowsThePortItSavedAndKeepsIt) {
  testing::ShellBacking backing(testing::Backend::Sql);
  const std::string folder = backing.folder().string();
  Shared().SetDataFolder(folder);
  backing.Install();
  WriteCashDrawerPortFile(folder, 1);
  toolkit::forms::ScopedScriptedUi ui;
  TRef_Sys_Sql window;
  auto* port = window.findChild<RadioGroup*>("RadioGroup_COM_PORT");
  window.SpeedButton3Click();
  port->SetItemIndex(2);
  window.SpeedButton8Click();
  EXPECT_EQ(port->ItemIndex(), 2);
  // This edit starts from the window's own earlier save. If the window still held port 1 as read,
  // the save of the copies could be refused or put the old port back.
  window.SpeedButton3Click();
  window.findChild<RadioGroup*>("RadioGroup_PRINT_COPY")->SetItemIndex(3);
  window.SpeedButton8Click();
  EXPECT_TRUE(ui->Messages().isEmpty()) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(backing.Open()->SettingsRow().at("COM_PORT"), "2");
  EXPECT_EQ(ReadCashDrawerPortFile(folder), 2);
  EXPECT_EQ(backing.Open()->SettingsRow().at("PRINT_COPY"), "4");
}

// Runs every TEST_P above once per backend, with Memory or DataFile at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Data, SettingsTest,
                         ::testing::Values(testing::Backend::Memory, testing::Backend::Sql),
                         testing::BackendName);

}  // namespace
}  // namespace app::shell
