// The program's windows opened from the main menu, as a user on a 1366 x 768 screen meets
// them, over a real data.vel made from the shipped schema.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/barcode/ean_setup_dialog.h"
#include "app/barcode/ean_widget.h"
#include "app/barcode/print_barcode.h"
#include "app/documents/document_window.h"
#include "app/program/program_services.h"
#include "app/shell/main_window.h"
#include "app/shell/registers/party_registers.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "tests/app/barcode/barcode_reader.h"
#include "tests/app/barcode/paint_support.h"
#include "tests/app/barcode/zbar_reader.h"
#include "tests/app/shell/temp_dir.h"
#include "tests/support/child_comes_back.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/font_substitutes.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/forms/thai_date_picker.h"
#include "toolkit/report/page_renderer.h"
#include "toolkit/report/report_preview.h"

namespace app::program {
namespace {

class ProgramWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The font the program's start sets: the windows are measured as a shop sees them.
    ASSERT_TRUE(toolkit::forms::UseProgramFont()) << "fonts-thai-tlwg is not installed";
    InstallProductBarcodeServices();
    file = (dir.path() / "data.vel").string();
    app::shell::SqlDatabaseBuilder builder;
    app::shell::CreateDatabaseIfMissing(file, builder);
    app::shell::Shared().SetDataFolder(dir.path().string());
    app::shell::Shared().gUserLevel = 1;
    RegisterWindows(main);
    main.resize(1366, 768);
    main.show();
    main.ApplyLevel(1);
    QApplication::processEvents();
  }
  void TearDown() override {
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QMdiSubWindow* Newest() {
    QList<QMdiSubWindow*> subs = main.Area()->subWindowList(QMdiArea::CreationOrder);
    return subs.isEmpty() ? nullptr : subs.back();
  }

  // Opens a menu item as a click on it does and answers the window it opened (the newest).
  QMdiSubWindow* Open(const QString& item) {
    main.OpenItem(item);
    QApplication::processEvents();
    return Newest();
  }

  app::shell::testing::TempDir dir;
  std::string file;
  toolkit::forms::ScopedScriptedUi ui;
  app::shell::TMAIN main;
};

// Every menu item that has a window; a new window joins this list.
const char* const kWindowItems[] = {
    "mmcash", "N46", "moffice", "mmlogin1", "mmdatatools", "mmdatabase", "N44", "N27", "N28",
    "SQL1", "N91", "scale", "mmprint_barcode",
    // the document windows
    "mminstock", "mmoutstock", "mmorder", "mmquotation",
    // billing
    "mmpbill", "mmrbill",
    // the reports
    "N29", "N32", "N33", "N34", "N51", "N55", "N52", "N9", "N10", "N41", "N37", "N5", "N38",
    "mmgraph", "mmStockCard", "mmanalysis", "mmhistory", "mmhistory_group", "mmbalance",
    "mmsalecom", "N24", "N20"};

TEST_F(ProgramWindowsTest, EveryWindowOfTheMenuIsInTheGeometryTable) {
  for (const QString& item : main.ItemNames()) {
    if (!main.HasWindow(item)) continue;
    const bool listed = std::any_of(std::begin(kWindowItems), std::end(kWindowItems),
                                    [&](const char* name) { return item == name; });
    EXPECT_TRUE(listed) << item.toStdString() << " opens a window the table does not check";
  }
}

// Every route into a register or the settings, for every level: the menu opens them only
// for the levels of the registers' right (1 to 3), and the customer register opened from
// the sales screen's customer button lets counter staff pick a customer but not add,
// change or delete one.
TEST_F(ProgramWindowsTest, EveryRouteIntoARegisterAppliesTheUsersLevel) {
  app::shell::SqlConnection(file).Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C001', 'ร้านสมใจ', 'สด')");
  const char* const kRegisterItems[] = {"N44", "N27",   "N28",     "SQL1",
                                        "N91", "scale", "moffice", "N46"};
  const char* const kChangeButtons[] = {"SpeedButton1", "SpeedButton5", "SpeedButton3",
                                        "SpeedButton4", "SpeedButton6", "Button8",
                                        "Button1"};
  struct Level {
    int level;
    bool registers;    // may open and change the registers and settings
    bool sale_screen;  // reaches the sales screen, and from it the customer register
  };
  const Level levels[] = {{0, false, false}, {1, true, true},   {2, true, true},
                          {3, true, true},   {4, false, false}, {5, false, true}};
  auto visible = [](QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(name);
    return b && b->isVisibleTo(w);
  };
  auto usable = [&](QWidget* w, const char* name) {
    return visible(w, name) && w->findChild<QPushButton*>(name)->isEnabled();
  };
  for (const Level& l : levels) {
    SCOPED_TRACE("level " + std::to_string(l.level));
    app::shell::Shared().gUserLevel = l.level;
    main.ApplyLevel(l.level);
    for (const char* item : kRegisterItems) {
      main.OpenItem(item);
      EXPECT_EQ(main.Children().size(), l.registers ? 1 : 0) << item;
      if (QWidget* w = main.Children().isEmpty() ? nullptr : main.Children().front()) {
        if (auto* reg = qobject_cast<app::shell::TRegisterWindow*>(w)) {
          EXPECT_TRUE(reg->MayChange()) << item;
          EXPECT_TRUE(usable(w, "SpeedButton1")) << item << ": add";
        }
      }
      main.CloseAllChildren();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    main.OpenItem("mmoutstock");
    auto* sale = main.FindChildWindow<app::documents::Tsale_button>();
    EXPECT_EQ(sale != nullptr, l.sale_screen);
    if (sale) {
      sale->SpeedButton1Click();
      sale->Button10Click();
      auto* reg = main.FindChildWindow<app::shell::TRef_Cust_Sql>();
      ASSERT_NE(reg, nullptr) << "the customer button opens the register to pick from";
      EXPECT_EQ(reg->MayChange(), l.registers);
      for (const char* button : kChangeButtons)
        EXPECT_EQ(visible(reg, button), l.registers) << button;
      EXPECT_EQ(usable(reg, "SpeedButton3"), l.registers) << "edit";
      // Handlers refuse too, whatever reaches them.
      ui->Clear();
      reg->AddClick();
      EXPECT_EQ(reg->State(),
                l.registers ? app::shell::EditState::Adding : app::shell::EditState::Browsing);
      if (l.registers) reg->CancelClick();
      reg->EditClick();
      EXPECT_EQ(reg->State(),
                l.registers ? app::shell::EditState::Editing : app::shell::EditState::Browsing);
      if (l.registers) reg->CancelClick();
      if (!l.registers) {
        reg->DeleteClick();
        EXPECT_TRUE(ui->shown().empty()) << "not even asked";
        EXPECT_EQ(app::shell::SqlConnection(file).Select("SELECT * FROM customer").size(), 1u);
      }
      // Every level that reaches it picks.
      EXPECT_TRUE(usable(reg, "SpeedButton2"));
      reg->UseClick();
      EXPECT_EQ(sale->findChild<QLineEdit*>("Edit2")->text(), "C001");
    }
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui->Clear();
  }
}

// Every pick list of the document windows, billing and the registers, with an entry
// being added: Down in a list whose text was emptied after a later entry was picked picks
// the first entry, never the next one (cash, not a 3-day credit, for a cashier choosing by
// keyboard).
TEST_F(ProgramWindowsTest, DownInAnEmptyPickListPicksTheFirstEntry) {
  {
    app::shell::SqlConnection sql(file);
    sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E1', 'พนักงานหนึ่ง')");
    sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E2', 'พนักงานสอง')");
  }
  const char* const kItems[] = {"mmoutstock", "mminstock", "mmorder", "mmquotation", "mmpbill",
                                "mmrbill",    "N44",       "N27",     "N28",         "SQL1",
                                "N91",        "scale",     "moffice", "N46"};
  int checked = 0;
  for (const char* item : kItems) {
    SCOPED_TRACE(item);
    QMdiSubWindow* sub = Open(item);
    ASSERT_NE(sub, nullptr);
    if (auto* add = sub->widget()->findChild<QPushButton*>("SpeedButton1"); add && add->isEnabled())
      add->click();
    QApplication::processEvents();
    for (QComboBox* box : sub->widget()->findChildren<QComboBox*>()) {
      int first = -1, last = -1;
      for (int i = 0; i < box->count(); ++i)
        if (!box->itemText(i).trimmed().isEmpty()) (first < 0 ? first : last) = i;
      if (!box->isEnabled() || first < 0 || last < 0) continue;
      SCOPED_TRACE(box->objectName().toStdString());
      box->setCurrentIndex(last);
      if (box->isEditable())
        box->setEditText("");
      else
        box->setCurrentIndex(-1);
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
      QApplication::sendEvent(box, &down);
      EXPECT_EQ(box->currentText(), box->itemText(first));
      ++checked;
    }
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_GE(checked, 8) << "credit terms and salespeople of both document windows, at least";
}

// A register's window comes back to the field it was left in, with its text and cursor,
// however it was left or changed state: the address typed, another window, back (or
// maximised, restored, Ctrl+Tab between maximised windows), "Y" goes after it (it replaced
// the whole address, or the code: Qt gave the focus to the register's first field as by
// Tab, or to the next field as the window was restored), and the record saves the address
// with it.
TEST_F(ProgramWindowsTest, ARegistersFieldKeepsItsTextWhenItsWindowComesBack) {
  QApplication::setActiveWindow(&main);
  int n = 0;
  for (const auto& c : vel_testing::kComeBackWays) {
    SCOPED_TRACE(c.name);
    const std::string code = "C" + std::to_string(++n);
    QWidget* window = Open("N44")->widget();
    window->findChild<QPushButton*>("SpeedButton1")->click();
    window->findChild<QLineEdit*>("DBEdit1")->setText(QString::fromStdString(code));
    auto* address = window->findChild<QLineEdit*>("DBEdit3");
    address->setFocus(Qt::MouseFocusReason);
    vel_testing::TypeInFocus(QString::fromUtf8("ร้านทดสอบ สาขา"));
    vel_testing::LeaveAndComeBack(main, window, c.way, [this] {
      Open("N28");
      return main.Children().back();
    });
    ASSERT_TRUE(address->hasFocus());
    vel_testing::TypeInFocus("Y");
    EXPECT_EQ(address->text().toStdString(), "ร้านทดสอบ สาขาY");
    window->findChild<QPushButton*>("Button8")->click();
    const std::vector<app::shell::Row> rows = app::shell::SqlConnection(file).Select(
        "SELECT CUST_ADD1 FROM customer WHERE CUST_NO = '" + code + "'");
    ASSERT_EQ(rows.size(), 1u) << ui->Messages().join(" | ").toStdString();
    EXPECT_EQ(rows[0].at("CUST_ADD1"), "ร้านทดสอบ สาขาY");
    ui->Clear();
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The settings window in less room than it needs (a frame lower than 1366 x 768, whatever
// the fonts): its fields scroll under its tool bar, which stays in view however far they
// are scrolled.
TEST_F(ProgramWindowsTest, TheSettingsToolbarStaysInViewWhileTheFieldsScroll) {
  main.resize(1366, 420);
  QApplication::processEvents();
  QMdiSubWindow* sub = Open("N46");
  ASSERT_NE(sub, nullptr);
  QWidget* toolbar = sub->findChild<QWidget*>("ToolBar1");
  ASSERT_NE(toolbar, nullptr);
  const QRect room = main.Area()->viewport()->rect();
  auto place = [&] {
    return QRect(toolbar->mapTo(main.Area()->viewport(), QPoint(0, 0)), toolbar->size());
  };
  const QRect before = place();
  EXPECT_TRUE(room.contains(before));
  int scrolled = 0;
  for (QScrollArea* scroll : sub->findChildren<QScrollArea*>()) {
    scrolled += scroll->verticalScrollBar()->maximum() > 0;
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  }
  QApplication::processEvents();
  EXPECT_GT(scrolled, 0) << "the fields are taller than the room";
  EXPECT_EQ(place(), before);
}

// Enter on a focused button presses it once in the windows the menu opens: a report
// window (no Enter chain), a register's search panel and billing (with chains), with the
// main keyboard's Enter and the keypad's.
TEST_F(ProgramWindowsTest, EnterOnAFocusedButtonPressesItOnce) {
  const struct {
    const char* item;
    const char* panel;  // the button that shows the panel first ("": none)
    const char* button;
    int key;
  } cases[] = {
      {"mmanalysis", "", "SpeedButton3", Qt::Key_Return},  // "ประมวลผล"
      {"N29", "", "SpeedButton3", Qt::Key_Enter},
      {"N27", "BitBtn1", "BitBtn4", Qt::Key_Return},   // the search panel's "ตกลง"
      {"mmpbill", "", "SpeedButton2", Qt::Key_Enter},  // "ประมวลผล"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QMdiSubWindow* sub = Open(c.item);
    ASSERT_NE(sub, nullptr);
    if (*c.panel) {
      auto* open = sub->widget()->findChild<QAbstractButton*>(c.panel);
      ASSERT_NE(open, nullptr);
      open->click();
      QApplication::processEvents();
    }
    auto* button = sub->widget()->findChild<QAbstractButton*>(c.button);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    button->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    QKeyEvent press(QEvent::KeyPress, c.key,
                    c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, "\r");
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    ui->Clear();
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Enter walks each order that runs through two panels as far as it goes, and Enter
// where it ends stays there: no order wraps from its last panel into its first (billing's
// type choice never sends the next Enters into the collection fields). Keys go to the
// focus widget as a person presses them.
TEST_F(ProgramWindowsTest, EnterAlongAnOrderOfTwoPanelsNeverWrapsIntoTheFirst) {
  const struct {
    const char* item;
    const char* start;
    std::vector<const char*> walk;  // where each Enter leaves the focus; the last repeats
  } cases[] = {
      // the collection panel, then the type choice above it
      {"mmpbill",
       "M_PRICE",
       {"C_PRICE", "BANK", "BRANCH", "CHE_NO", "C_DATE", "RadioGroup1", "RadioGroup1"}},
      {"mmrbill",
       "M_PRICE",
       {"C_PRICE", "BANK", "BRANCH", "CHE_NO", "C_DATE", "RadioGroup1", "RadioGroup1"}},
      // the sale screen's delivery place ends in its landmark
      {"mmoutstock",
       "Edit17",
       {"Edit18", "Edit19", "Edit20", "Edit21", "Edit22", "Edit23", "Memo1"}},
  };
  QApplication::setActiveWindow(&main);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    QMdiSubWindow* sub = Open(c.item);
    ASSERT_NE(sub, nullptr);
    QWidget* window = sub->widget();
    auto* start = window->findChild<QWidget*>(c.start);
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(start->hasFocus());
    for (const char* next : c.walk) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
      QApplication::sendEvent(focus, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
      QApplication::sendEvent(focus, &release);
      QApplication::processEvents();
      auto* expected = window->findChild<QWidget*>(next);
      ASSERT_NE(expected, nullptr) << next;
      focus = QApplication::focusWidget();
      EXPECT_TRUE(focus && (focus == expected || expected->isAncestorOf(focus)))
          << "after Enter: " << next << ", not "
          << (focus ? focus->objectName().toStdString() : std::string("nothing"));
    }
    ui->Clear();
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

class WindowGeometryTest : public ProgramWindowsTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowGeometryTest, OpensAtTheTopLeftWithinTheScreen) {
  if (!main.Item(GetParam())->isEnabled()) GTEST_SKIP() << "no level reaches it from the menu";
  const int before = static_cast<int>(main.Children().size());
  main.OpenItem(GetParam());
  QApplication::processEvents();
  ASSERT_EQ(static_cast<int>(main.Children().size()), before + 1)
      << "the window opened; messages: " << ui->Messages().join("|").toStdString();
  QMdiSubWindow* sub = Newest();
  ASSERT_NE(sub, nullptr);
  const QRect room = main.Area()->viewport()->rect();
  EXPECT_EQ(sub->pos(), QPoint(0, 0));
  EXPECT_TRUE(room.contains(sub->geometry()))
      << "window " << sub->geometry().width() << "x" << sub->geometry().height() << " at "
      << sub->x() << "," << sub->y() << " in " << room.width() << "x" << room.height();
  // The frame holds the window whole (or its scroll area, which scrolls it): nothing is cut
  // off at the frame's edge.
  const QWidget* content = sub->widget();
  ASSERT_NE(content, nullptr);
  EXPECT_TRUE(sub->contentsRect().contains(content->geometry()))
      << "content " << content->width() << "x" << content->height() << " at " << content->x() << ","
      << content->y() << " in a frame showing " << sub->contentsRect().width() << "x"
      << sub->contentsRect().height();
}

// "กำหนดสินค้าให้ ปุ่ม" opens the quick-sale set-up's entry panel under its button list: the
// window opens at a size that shows the panel's fields, product list and save button whole
// inside its frame, none squeezed below the room it needs.
TEST_F(ProgramWindowsTest, TheQuickSaleSetUpShowsItsEntryPanelWhole) {
  QMdiSubWindow* sub = Open("N91");
  ASSERT_NE(sub, nullptr);
  QWidget* window = main.Children().back();
  ASSERT_EQ(window->objectName(), "Ref_declare");
  auto* give = window->findChild<QPushButton*>("SpeedButton3");
  ASSERT_NE(give, nullptr);
  give->click();
  QApplication::processEvents();
  const QRect shown = sub->contentsRect();
  for (const char* name : {"DBGrid1", "Panel1", "Edit1", "Edit2", "DBGrid2", "SpeedButton8"}) {
    SCOPED_TRACE(name);
    const QWidget* w = window->findChild<QWidget*>(name);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    const QRect at(w->mapTo(sub, QPoint(0, 0)), w->size());
    EXPECT_TRUE(shown.contains(at)) << w->width() << "x" << w->height() << " at " << at.x() << ","
                                    << at.y() << " in a frame showing " << shown.width() << "x"
                                    << shown.height() << " at " << shown.x() << "," << shown.y();
    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << "squeezed";
  }
}

// What a window shows later (a search panel, a list to pick from, an entry panel, a page),
// and the lists a window shows from the start.
struct ShownPart {
  const char* item;                    // the menu item that opens the window
  std::function<void(QWidget&)> show;  // what the person does to show the part
  const char* part;                    // its objectName (the window's own: the whole window)
  const char* list;                    // a list in it, or null
};

void Click(QWidget& window, const char* button) {
  auto* b = window.findChild<QPushButton*>(button);
  ASSERT_NE(b, nullptr) << button;
  ASSERT_TRUE(b->isEnabled()) << button;
  b->click();
}

void Choose(QWidget& window, const char* choice, int item) {
  auto* group = window.findChild<toolkit::forms::RadioGroup*>(choice);
  ASSERT_NE(group, nullptr) << choice;
  group->SetItemIndex(item);
}

// Every part a window shows later has its room at the size the frame opened the window at
// on a 1366 x 768 screen (the frame does not grow when a part shows): the part inside the
// window, every control of it at its own height (buttons, fields and choices whole) and
// width, and its list at least five rows under a whole header.
TEST_F(ProgramWindowsTest, PartsShownLaterHaveTheirRoomAtTheOpeningSize) {
  {
    app::shell::SqlConnection sql(file);
    sql.Exec(
        "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('C001', 'ร้านสมใจ', 'สด')");
    sql.Exec("INSERT INTO supply (CUST_NO, CUST_NAME, CUST_CRE) VALUES ('S001', 'ร้านค้าส่ง', 'สด')");
    sql.Exec("INSERT INTO sale (SALE_NO, SALE_NAME) VALUES ('E1', 'พนักงานหนึ่ง')");
    sql.Exec("INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('P001', 'น้ำปลาแท้')");
    sql.Exec(
        "INSERT INTO invoice (INV_NO, INV_DATE, DUE_DATE, CUST_NO, CUST_NAME, SALE_NO, "
        "SALE_NAME, TOTAL) VALUES ('SALE1000900', '05/03/2568', '05/03/2568', 'C001', "
        "'ร้านสมใจ', 'E1', 'พนักงานหนึ่ง', 100)");
  }
  auto click = [](const char* button) { return [button](QWidget& w) { Click(w, button); }; };
  auto choose = [](const char* group, int item) {
    return [group, item](QWidget& w) { Choose(w, group, item); };
  };
  auto as_opened = [](QWidget&) {};
  // "เฉพาะราย", then "ค้นหา".
  auto history_search = [](QWidget& w) {
    Choose(w, "RadioGroup2", 1);
    Click(w, "Button2");
  };
  // A run over the month of the sale, then "เฉพาะราย": the salespeople's names.
  auto one_salesperson = [](QWidget& w) {
    w.findChild<toolkit::forms::ThaiDatePicker*>("Picker1")->setDate(QDate(2025, 3, 1));
    w.findChild<toolkit::forms::ThaiDatePicker*>("Picker2")->setDate(QDate(2025, 3, 31));
    Click(w, "SpeedButton3");
    Choose(w, "RadioGroup1", 1);
  };
  using Doc = app::documents::TDocumentWindow;
  // A document of the party saved, then the next step.
  auto saved_then = [this](const char* party, void (Doc::*next)()) {
    return [this, party, next](QWidget& w) {
      auto* d = qobject_cast<Doc*>(&w);
      ASSERT_NE(d, nullptr);
      ui->AnswerInput(QString("000001"));
      d->SpeedButton1Click();
      w.findChild<QLineEdit*>("Edit2")->setText(QString::fromUtf8(party));
      d->Edit2KeyPress();
      w.findChild<QComboBox*>("ComboBox1")->setCurrentText(QString::fromUtf8("สด"));
      w.findChild<QComboBox*>("ComboBox3")->setCurrentText(QString::fromUtf8("พนักงานหนึ่ง"));
      d->ComboBox1Click();
      d->Button88Click();
      (d->*next)();
    };
  };
  // A new document, Enter in the empty party code: the page to find a party on.
  auto find_party = [](QWidget& w) {
    auto* d = qobject_cast<Doc*>(&w);
    ASSERT_NE(d, nullptr);
    d->SpeedButton1Click();
    w.findChild<QLineEdit*>("Edit2")->clear();
    d->Edit2KeyPress();
  };
  const ShownPart parts[] = {
      {"mmanalysis", history_search, "Panel1", "DBGrid1"},
      {"mmhistory", history_search, "Panel1", "DBGrid1"},
      {"N44", click("BitBtn1"), "Panel3", "DBGrid1"},
      {"N27", click("BitBtn1"), "Panel3", "DBGrid1"},
      {"N28", click("BitBtn1"), "Panel3", "DBGrid1"},
      {"SQL1", click("SpeedButton5"), "Panel3", "DBGrid4"},
      {"N91", click("SpeedButton3"), "Panel1", "DBGrid2"},
      {"mminstock", saved_then("S001", &Doc::BitBtn1Click), "Panel8", "DBGrid3"},
      {"mmoutstock", saved_then("C001", &Doc::BitBtn1Click), "Panel8", "DBGrid3"},
      {"mmoutstock", saved_then("C001", &Doc::Button15Click), "Panel1", nullptr},
      {"mmoutstock", saved_then("C001", &Doc::Button11Click), "faverite", "DBGrid5"},
      {"mminstock", click("SpeedButton5"), "Inv_Seek", "DBGrid4"},
      {"mmoutstock", click("SpeedButton5"), "Inv_Seek", "DBGrid4"},
      {"mminstock", find_party, "fine_cust_mobile", "DBGrid1"},
      {"mmoutstock", find_party, "fine_cust_mobile", "DBGrid1"},
      {"mmpbill", as_opened, "P_Bill2", "DBGrid1"},
      {"mmpbill", as_opened, "P_Bill2", "DBGrid2"},
      {"mmrbill", as_opened, "R_Bill", "DBGrid1"},
      {"mmrbill", as_opened, "R_Bill", "DBGrid2"},
      {"N51", choose("RadioGroup1", 0), "rbuy_sale_time", "DBGrid1"},
      {"N55", choose("RadioGroup1", 0), "rbuy_sale_name", "DBGrid1"},
      {"mmsalecom", one_salesperson, "ComboBox1", nullptr},
  };
  for (const ShownPart& row : parts) {
    SCOPED_TRACE(std::string(row.item) + " " + row.part);
    QMdiSubWindow* sub = Open(row.item);
    ASSERT_NE(sub, nullptr);
    QWidget* window = main.Children().back();
    const QSize opened = sub->size();
    row.show(*window);
    QApplication::processEvents();
    EXPECT_EQ(sub->size(), opened);
    QWidget* part =
        window->objectName() == row.part ? window : window->findChild<QWidget*>(row.part);
    ASSERT_NE(part, nullptr) << window->objectName().toStdString();
    ASSERT_TRUE(part->isVisible()) << ui->Messages().join("|").toStdString();
    EXPECT_TRUE(window->rect().contains(QRect(part->mapTo(window, QPoint(0, 0)), part->size())))
        << part->width() << "x" << part->height() << " in a window of " << window->width() << "x"
        << window->height();
    // The part, what holds it and what it holds.
    QList<QWidget*> controls = part->findChildren<QWidget*>();
    for (QWidget* w = part; w && w != window; w = w->parentWidget()) controls.prepend(w);
    for (QWidget* w : controls) {
      // A list's own header and scroll bars go with the list, a box's own edit with the box.
      QWidget* owner = w->parentWidget();
      if (!w->isVisible() || qobject_cast<QAbstractItemView*>(owner) ||
          qobject_cast<QAbstractItemView*>(owner->parentWidget()) ||
          qobject_cast<QAbstractSpinBox*>(owner) || qobject_cast<QComboBox*>(owner))
        continue;
      const bool whole = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w);
      if (!whole && !qobject_cast<QGroupBox*>(w) && !qobject_cast<QAbstractItemView*>(w)) continue;
      const std::string name =
          std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
      EXPECT_GE(w->height(), whole ? w->sizeHint().height() : w->minimumSizeHint().height())
          << name << " squeezed";
      EXPECT_GE(w->width(), w->minimumSizeHint().expandedTo(w->minimumSize()).width())
          << name << " narrowed";
    }
    if (row.list) {
      auto* list = part->findChild<QTableView*>(row.list);
      ASSERT_NE(list, nullptr);
      EXPECT_GE(list->viewport()->height(), 5 * list->verticalHeader()->defaultSectionSize())
          << "five rows in view";
      EXPECT_GE(list->horizontalHeader()->height(), list->horizontalHeader()->sizeHint().height());
    }
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Whether a list shows every column whole beside the vertical scroll bar its rows may
// bring (a last column that stretches over the room left takes what it is given).
bool ColumnsShowWhole(const QTableView& list) {
  const QHeaderView& header = *list.horizontalHeader();
  int columns = header.length();
  if (header.stretchLastSection() && header.count() > 0)
    columns -= header.sectionSize(header.logicalIndex(header.count() - 1));
  const int scroll_bar =
      list.verticalScrollBar()->isVisible() ? 0 : list.verticalScrollBar()->sizeHint().width();
  return list.horizontalScrollBar()->maximum() == 0 &&
         columns + scroll_bar <= list.viewport()->width();
}

// Every window the menu opens, walked as the menu lists its items, fits the frame's room
// on a 1366 x 768 screen at the program's font as it opens: no scroll bar in the frame and
// none carrying the window, the window's frame inside the room and the window at least its
// minimum; while the frame has room beside it, every list shows all its columns (none
// behind a horizontal scroll bar) and every page control all its tabs; every note is whole
// and every caption at its own size. A window measured larger than it needs (a panel shown
// later counted beside the part it stands in place of) opens in a scroll area or leaves
// the person scrolling for fields.
TEST_F(ProgramWindowsTest, EveryWindowOfTheMenuFitsTheFrameWithoutScrolling) {
  QMdiArea* area = main.Area();
  const QRect room = area->viewport()->rect();
  std::set<QString> opened;
  for (const QString& item : main.ItemNames()) {
    if (item == "EXIT1") continue;  // closes the program
    SCOPED_TRACE(item.toStdString());
    main.OpenItem(item);
    QApplication::processEvents();
    if (main.Children().isEmpty()) continue;  // a help page, the cash drawer: no window
    opened.insert(item);
    QMdiSubWindow* sub = Newest();
    ASSERT_NE(sub, nullptr);
    QWidget* window = main.Children().back();
    const std::string name = window->metaObject()->className();
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << name;
    EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << name;
    EXPECT_TRUE(room.contains(sub->frameGeometry()))
        << name << ": " << sub->frameGeometry().width() << "x" << sub->frameGeometry().height()
        << " in " << room.width() << "x" << room.height();
    for (QWidget* w = window->parentWidget(); w && w != sub; w = w->parentWidget())
      EXPECT_EQ(qobject_cast<QScrollArea*>(w), nullptr)
          << name << " opens in a scroll area, " << window->width() << "x" << window->height()
          << " in a room of " << room.width() << "x" << room.height();
    // A report's preview shows a page, larger than a screen: it scrolls it.
    if (qobject_cast<toolkit::report::ReportPreview*>(window)) continue;
    // Its own scroll areas (the settings' fields) show every field at this size.
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
      if (!scroll->isVisible()) continue;
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0)
          << name << " " << scroll->objectName().toStdString();
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0)
          << name << " " << scroll->objectName().toStdString();
    }
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_GE(window->width(), least.width()) << name;
    EXPECT_GE(window->height(), least.height()) << name;
    // Wider would not fit: the frame's room is the window's.
    const bool frame_full = sub->frameGeometry().width() >= room.width();
    // The widest lists, the sale lists by time and by salesperson (thirteen columns), fit
    // whole all the same.
    const bool widest_list = item == "N51" || item == "N55";
    for (QTableView* list : window->findChildren<QTableView*>()) {
      if (!list->isVisible() || (frame_full && !widest_list)) continue;
      EXPECT_TRUE(ColumnsShowWhole(*list))
          << name << " " << list->objectName().toStdString() << ": columns of "
          << list->horizontalHeader()->length() << " px behind a horizontal scroll bar in "
          << list->viewport()->width() << " px, the window " << sub->width() << " px wide in "
          << room.width();
    }
    for (QTabWidget* pages : window->findChildren<QTabWidget*>()) {
      if (!pages->isVisible() || frame_full) continue;
      EXPECT_GE(pages->tabBar()->width(), pages->tabBar()->sizeHint().width())
          << name << " " << pages->objectName().toStdString() << ": tabs cut";
    }
    // A note (read-only text) shows whole, no scroll bar to find the rest behind.
    for (QPlainTextEdit* note : window->findChildren<QPlainTextEdit*>()) {
      if (!note->isVisible() || !note->isReadOnly()) continue;
      EXPECT_EQ(note->verticalScrollBar()->maximum(), 0)
          << name << " " << note->objectName().toStdString() << " cut at the bottom";
      EXPECT_EQ(note->horizontalScrollBar()->maximum(), 0)
          << name << " " << note->objectName().toStdString() << " cut at the side";
    }
    // Captions whole: a label at least its own size (a wrapped one as tall as its lines).
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty() ||
          qobject_cast<QAbstractItemView*>(label->parentWidget()))
        continue;
      const int tall =
          label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      EXPECT_GE(label->height(), tall) << name << " " << label->objectName().toStdString() << " \""
                                       << label->text().toStdString() << "\" cut at the bottom";
      if (!label->wordWrap()) {
        EXPECT_GE(label->width(), label->minimumSizeHint().width())
            << name << " " << label->objectName().toStdString() << " \""
            << label->text().toStdString() << "\" cut at the side";
      }
    }
    ui->Clear();
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  for (const char* item : kWindowItems)
    EXPECT_TRUE(!main.Item(item)->isEnabled() || opened.count(item)) << item << " opened no window";
  EXPECT_TRUE(opened.count("KORVANE1")) << "the about box";
}

// The rankings of what sells and what is bought most, run as they open over lines whose
// sums are the widest figures the grid's money picture shows, either sign: every figure
// column shows its values whole (not cut to "999,999,99…"), and every column is in view
// beside the vertical scroll bar while the frame has room.
TEST_F(ProgramWindowsTest, MoneyColumnsShowTheirWidestValuesWhole) {
  {
    app::shell::SqlConnection sql(file);
    for (const char* table : {"invoice1", "order1"}) {
      for (const auto& [code, value] :
           {std::pair<const char*, double>{"P1", 999999999.99}, {"P2", -999999999.99}})
        sql.Exec(
            std::string("INSERT INTO ") + table +
                " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, TOTAL) VALUES ('SALE1000001', :c, "
                "'น้ำปลาแท้', :v, :v)",
            {{"c", app::shell::SqlValue::Text(code)}, {"v", app::shell::SqlValue::Float(value)}});
    }
  }
  const QRect room = main.Area()->viewport()->rect();
  for (const char* item : {"N10", "N9"}) {
    SCOPED_TRACE(item);
    QMdiSubWindow* sub = Open(item);
    ASSERT_NE(sub, nullptr);
    auto* grid = main.Children().back()->findChild<QTableView*>("DBGrid1");
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 2);
    int figures = 0;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
      const QModelIndex first = grid->model()->index(0, c);
      if (!(grid->model()->data(first, Qt::TextAlignmentRole).toInt() & Qt::AlignRight)) continue;
      ++figures;
      EXPECT_EQ(grid->model()->data(grid->model()->index(1, c)).toString().size(), 15)
          << "-999,999,999.99";
      // The width the list's own delegate asks for the rows in view.
      const int needed = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c);
      EXPECT_GE(grid->columnWidth(c), needed)
          << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString() << ": "
          << grid->model()->data(first).toString().toStdString() << " cut";
    }
    EXPECT_EQ(figures, 2) << "quantity and value";
    if (sub->frameGeometry().width() < room.width()) {
      EXPECT_TRUE(ColumnsShowWhole(*grid));
    }
    main.CloseAllChildren();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

INSTANTIATE_TEST_SUITE_P(Menu, WindowGeometryTest, ::testing::ValuesIn(kWindowItems),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ProgramWindowsTest, TheLabelDialogOpensFromTheMenuAndPrintsLabelsThatDecode) {
  app::shell::SqlConnection(file).Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME) VALUES ('8850999320014', 'น้ำปลาแท้')");
  ASSERT_TRUE(main.Item("mmprint_barcode")->isEnabled());
  main.OpenItem("mmprint_barcode");
  auto* dialog = main.FindChildWindow<barcode::Tprint_barcode>();
  ASSERT_NE(dialog, nullptr) << ui->Messages().join("|").toStdString();
  EXPECT_EQ(dialog->findChild<QLineEdit*>("Edit1")->text(), "8850999320014");
  for (const char* name : {"Ean1", "Ean2"}) {
    auto* preview = dialog->findChild<barcode::TEanWidget*>(name);
    ASSERT_NE(preview, nullptr) << name;
    EXPECT_GT(preview->height(), 40) << name << " keeps its bars";
  }

  dialog->Button2Click();  // A9 EAN-13
  toolkit::report::ReportPreview* preview = dialog->last_preview();
  ASSERT_NE(preview, nullptr) << ui->Messages().join("|").toStdString();
  QTemporaryDir out;
  const QString pdf = out.filePath("labels.pdf");
  ASSERT_TRUE(toolkit::report::WritePdf(preview->model(), pdf, "labels"));
  // The first label only (the sheet's top left), so each reader sees one symbol.
  const QImage sheet = barcode::testing::PdfPage(pdf, 300);
  const double ppmm = 300 / 25.4;
  const barcode::testing::GreyBitmap page =
      barcode::testing::ToGrey(sheet.copy(QRectF(0, 0, 50 * ppmm, 24 * ppmm).toAlignedRect()));
  const barcode::testing::Decoded zxing = barcode::testing::ReadBarcode(page);
  EXPECT_TRUE(zxing.Found);
  EXPECT_EQ(zxing.Text, "8850999320014");
  const std::vector<std::string> zbar = barcode::testing::ZbarRead(page);
  EXPECT_FALSE(zbar.empty());
  for (const std::string& text : zbar) EXPECT_EQ(text, "8850999320014");
  preview->close();
}

TEST_F(ProgramWindowsTest, TheLabelDialogsPreviewBarcodeOpensTheEditor) {
  main.OpenItem("mmprint_barcode");
  auto* dialog = main.FindChildWindow<barcode::Tprint_barcode>();
  ASSERT_NE(dialog, nullptr);
  auto* preview = dialog->findChild<barcode::TEanWidget*>("Ean1");
  ASSERT_NE(preview, nullptr);
  bool opened = false;
  // The editor is modal: look for it once it is up, then cancel it.
  QMetaObject::invokeMethod(
      dialog,
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* editor = qobject_cast<barcode::TEANSetupFmt*>(w);
              editor && editor->isVisible()) {
            opened = true;
            editor->reject();
          }
      },
      Qt::QueuedConnection);
  preview->DblClick();
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace app::program
