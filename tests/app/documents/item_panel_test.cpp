// The item panel of both document windows driven by focus, keys and clicks, offscreen on a
// real data.vel: the code field made ready for a lookup as the focus enters it, a typed
// item's name emptying its price, and where a pick in the product list or an opened line
// leaves the focus. The lines are checked as stored.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_window.h"
#include "app/documents/memory_document_window_store.h"
#include "app/program/program_services.h"
#include "app/shell/sql_connection.h"
#include "tests/app/documents/shop_database.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::documents {
namespace {

class ItemPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.AddParties("สมศรี");
    shop.AddProduct("P1", 50);
    shop.AddProduct("P2", 50);
    shop.Exec("update product set pro_bprice = 60, pro_unit = 'ชิ้น'");
    app::program::InstallDocumentCalendar();
  }

  // The window a menu item opens (sales screen for modes 1 and 2, else the general window),
  // shown and active, with a document of the mode saved and a new line begun. The even
  // modes are the odd ones' with value-added tax set up.
  TDocumentWindow* OpenWithNewLine(int mode) {
    shop.Exec(std::string("update prismsys set have_vat = '") + (mode % 2 == 0 ? "1'" : "0'"));
    DocumentWindowContext context;
    context.database_file = shop.path();
    context.max_connections = 5;
    context.user_level = 1;
    const int menu_mode = mode % 2 == 0 ? mode - 1 : mode;
    if (mode <= 2)
      window = std::make_unique<Tsale_button>(menu_mode, context);
    else
      window = std::make_unique<Tmobile>(menu_mode, context);
    window->resize(1366, 700);
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    // The first document of a series asks where its numbers start.
    if (window->Editor().DocumentCount() == 0) ui->AnswerInput(QString("000001"));
    window->SpeedButton1Click();
    Type("Edit2", mode >= 3 && mode <= 6 ? "S1" : "C1");
    window->Edit2KeyPress();
    Type("ComboBox1", "สด");
    Type("ComboBox3", "สมศรี");
    window->ComboBox1Click();
    window->Button88Click();
    EXPECT_EQ(window->Editor().HeaderState(), EntryState::Normal) << Messages();
    window->BitBtn1Click();
    QApplication::processEvents();
    return window.get();
  }

  QWidget* Find(const char* name) const {
    QWidget* w = window->findChild<QWidget*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Type(const char* name, const char* text) const {
    if (auto* edit = qobject_cast<QLineEdit*>(Find(name)))
      edit->setText(QString::fromUtf8(text));
    else if (auto* combo = window->findChild<QComboBox*>(QString::fromUtf8(name)))
      combo->setCurrentText(QString::fromUtf8(text));
  }
  std::string Text(const char* name) const {
    QWidget* w = Find(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    return "<none>";
  }
  // The focus moved into a control as a click or Tab moves it.
  void FocusOn(const char* name) const {
    Find(name)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
  }
  // Enter in the control that has the focus.
  static void Enter() {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    vel_testing::SendKey(focus, Qt::Key_Return, "\r");
    QApplication::processEvents();
  }
  static void ClickAt(QWidget* target, QPoint at) {
    vel_testing::SendClick(target, at);
    QApplication::processEvents();
  }
  void Click(const char* button) const {
    QWidget* b = Find(button);
    ClickAt(b, b->rect().center());
  }
  std::string Focused() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : "<none>";
  }
  QColor LampColor(const char* name = "Shape4") const {
    QWidget* lamp = Find(name);
    return lamp ? lamp->palette().color(QPalette::Window) : QColor();
  }
  // The stored lines of the document shown.
  std::vector<app::shell::Row> Lines(const char* table) const {
    return app::shell::SqlConnection(shop.path())
        .Select(std::string("select pro_no, pro_name, pro_qty, unit_price, stk_post from ") +
                    table + " where inv_no = :n",
                {{"n", app::shell::SqlValue::Text(window->Editor().ShownNumber())}});
  }
  std::string Messages() { return ui->Messages().join(" | ").toStdString(); }

  // The sales screen over a store in memory holding P1 and P2 (both at 7 %), shown and
  // active; the store, which a case may make fail, stays the window's.
  MemoryDocumentWindowStore* OpenOnMemoryStore() {
    auto memory = std::make_unique<MemoryDocumentWindowStore>();
    MemoryDocumentWindowStore* store = memory.get();
    store->settings = {{"PREFIX1", "SALE"}, {"HAVE_VAT", "0"}, {"TYPE_VAT", "0"}};
    for (const char* code : {"P1", "P2"})
      store->products.push_back({{"PRO_NO", code}, {"PRO_NAME", code}, {"PRO_SPRICE", "20"},
                                 {"PRO_TOTAL", "10"}, {"CUT_STOCK", "1"}, {"TAX_RATE", "7"}});
    store->headers["invoice"] = {{{"INV_NO", "SALE1000001"}, {"INV_DATE", "15/01/2552"}}};
    DocumentWindowContext context;
    context.user_level = 1;
    window = std::make_unique<Tsale_button>(1, context, nullptr, std::move(memory));
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    return store;
  }

  testing::ShopDatabase shop;
  toolkit::forms::ScopedScriptedUi ui;
  std::unique_ptr<TDocumentWindow> window;
};

// A product looked up, its quantity typed, then the focus back in the code field: modes 1
// to 5 start the lookup again at one piece (mode 5 with stock not yet adjusted), the
// quotation keeps what was typed. A click on ตกลง stores what the panel then shows.
TEST_F(ItemPanelTest, EnteringTheCodeFieldMakesThePanelReadyForALookup) {
  const struct {
    int mode;
    const char* lines;
    const char* quantity;  // after the focus entered the code field, and stored
    const char* caption;   // Label25
    QColor lamp;
  } cases[] = {
      {1, "invoice1", "1", " ปรับ Stock สินค้า", Qt::blue},
      {3, "order1", "1", " ปรับ Stock สินค้า", Qt::blue},
      {5, "tmpord1", "1", " ยังไม่ปรับ Stock สินค้า", Qt::green},
      // The quotation's code field leaves the caption the product gave it.
      {7, "quotation1", "5", "ปรับ Stock สินค้า", Qt::blue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    OpenWithNewLine(c.mode);
    ASSERT_EQ(window->Mode(), c.mode);
    ASSERT_EQ(Focused(), "MaskEdit1");
    Type("MaskEdit1", "P1");
    Enter();
    ASSERT_EQ(Focused(), "DBEdit17") << Messages();
    const std::string price = Text("Edit10"), stock = Text("Edit1");
    ASSERT_FALSE(price.empty() || stock.empty());
    // The name field of a product shown takes no typing: entering it, or Enter in it,
    // leaves the product's price and stock.
    FocusOn("Edit8");
    EXPECT_EQ(Text("Edit10"), price);
    EXPECT_EQ(Text("Edit1"), stock);
    Enter();
    EXPECT_EQ(Text("Edit10"), price);
    EXPECT_EQ(Text("Edit1"), stock);
    ASSERT_EQ(Focused(), "Edit5");
    Type("Edit5", "5");
    FocusOn("MaskEdit1");
    EXPECT_EQ(Text("Edit5"), c.quantity);
    EXPECT_EQ(Text("Label25"), c.caption);
    EXPECT_EQ(Text("Edit8"), "สินค้า P1") << "the name of the product held";
    if (c.mode != 7) {
      EXPECT_EQ(LampColor(), c.lamp);
    }
    // The general window's name field is silver while it shows a product's name.
    const QColor name_base =
        static_cast<QLineEdit*>(Find("Edit8"))->palette().color(QPalette::Base);
    EXPECT_EQ(name_base == QColor(192, 192, 192), c.mode != 1);
    Click("Button2");
    const std::vector<app::shell::Row> lines = Lines(c.lines);
    ASSERT_EQ(lines.size(), 1u) << Messages();
    EXPECT_EQ(lines[0].at("PRO_NO"), "P1");
    EXPECT_EQ(std::stod(lines[0].at("PRO_QTY")), std::stod(c.quantity));
    EXPECT_TRUE(ui->Messages().isEmpty()) << Messages();
    window.reset();
  }
}

// A product looked up by its code: the VAT lamp beside its rate is red for a taxed product
// and white for one at 0 %, on both windows; the general window captions a product that
// adjusts the stock without the sales screen's leading blank. A typed item sets no rate,
// so the general window then goes on showing the rate and lamp of the product before.
TEST_F(ItemPanelTest, TheVatLampTellsTheProductsRate) {
  shop.Exec("update product set tax_rate = 0 where pro_no = 'P2'");
  const struct {
    int mode;
    const char* code;
    const char* rate;     // Label52
    QColor lamp;          // Shape5
    const char* caption;  // Label25
  } cases[] = {
      {1, "P1", "7 %", Qt::red, " ปรับ Stock สินค้า"},
      {1, "P2", "0 %", Qt::white, " ปรับ Stock สินค้า"},
      {3, "P1", "7 %", Qt::red, "ปรับ Stock สินค้า"},
      {3, "P2", "0 %", Qt::white, "ปรับ Stock สินค้า"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.code);
    OpenWithNewLine(c.mode);
    ASSERT_EQ(Focused(), "MaskEdit1");
    Type("MaskEdit1", c.code);
    Enter();
    ASSERT_EQ(Focused(), "DBEdit17") << Messages();
    EXPECT_EQ(Text("Label52"), c.rate);
    EXPECT_EQ(LampColor("Shape5"), c.lamp);
    EXPECT_EQ(Text("Label25"), c.caption);
    if (c.mode == 3) {
      FocusOn("MaskEdit1");
      Type("MaskEdit1", "");
      Enter();
      ASSERT_EQ(Focused(), "Edit8") << "a typed item";
      EXPECT_EQ(Text("Label52"), c.rate);
      EXPECT_EQ(LampColor("Shape5"), c.lamp);
    }
    window.reset();
  }
}

// The general window's item that is no product: Enter on the empty code, the name typed,
// the code given by going back to the code field (which keeps the item), then ตกลง. The
// name field entered empties the price, so only a price typed, or the 1 that Enter in the
// name puts, is stored; none is refused by the number check with nothing written.
TEST_F(ItemPanelTest, ATypedItemIsStoredOnlyAtAPriceGivenForIt) {
  const struct {
    const char* name;
    bool enter_in_name;
    const char* price;  // typed into Edit10 (null: left as it is)
    const char* stored_price;  // null: nothing stored
  } cases[] = {
      {"no_price", false, nullptr, nullptr},
      {"price_typed", false, "30", "30"},
      {"enter_in_the_name", true, nullptr, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(3);
    EXPECT_EQ(Text("TypedItemHint"), "(Enter 'ว่าง' ใส่สินค้าที่ไม่ต้องการตัด Stock)");
    EXPECT_EQ(Text("TypedItemNoStock"), " ( ไม่ปรับ Stock )");
    ASSERT_EQ(Focused(), "MaskEdit1");
    Enter();
    ASSERT_EQ(Focused(), "Edit8");
    EXPECT_EQ(Text("Edit10"), "");
    EXPECT_EQ(Text("Label25"), " ไม่ปรับ Stock สินค้า");
    EXPECT_EQ(LampColor(), QColor(Qt::red));
    EXPECT_NE(static_cast<QLineEdit*>(Find("Edit8"))->palette().color(QPalette::Base),
              QColor(192, 192, 192));
    Type("Edit8", "ค่าขนส่ง");
    if (c.enter_in_name) {
      Enter();
      EXPECT_EQ(Focused(), "Edit5");
    }
    FocusOn("MaskEdit1");
    EXPECT_EQ(Text("Edit8"), "ค่าขนส่ง") << "the typed item stays as its code is typed";
    Type("MaskEdit1", "FREIGHT");
    FocusOn("Edit7");
    Type("Edit7", "เที่ยว");
    if (c.price) {
      FocusOn("Edit10");
      Type("Edit10", c.price);
    }
    Click("Button2");
    const std::vector<app::shell::Row> lines = Lines("order1");
    if (!c.stored_price) {
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(ui->Messages().join("").toStdString(), "ตัวเลข...ไม่ถูกต้อง ");
    } else {
      ASSERT_EQ(lines.size(), 1u) << Messages();
      EXPECT_EQ(lines[0].at("PRO_NO"), "FREIGHT");
      EXPECT_EQ(lines[0].at("PRO_NAME"), "ค่าขนส่ง");
      EXPECT_EQ(std::stod(lines[0].at("UNIT_PRICE")), std::stod(c.stored_price));
      EXPECT_EQ(std::stod(lines[0].at("STK_POST")), 0) << "an item that is no product";
    }
    ui->Clear();
    window.reset();
  }
}

// A purchase order's code field entered says the stock is not yet adjusted; a code that no
// product has, looked up and confirmed, names nothing and stores no line: not even the
// product looked up before it, still in the panel otherwise.
TEST_F(ItemPanelTest, ACodeNoProductHasStoresNoLine) {
  const struct {
    const char* name;
    int mode;
    const char* lines;
    const char* before;  // a product looked up first
  } cases[] = {{"purchase_order", 5, "tmpord1", nullptr},
               {"sale_after_a_product", 1, "invoice1", "P1"},
               {"purchase_order_after_a_product", 5, "tmpord1", "P1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(c.mode);
    ASSERT_EQ(Focused(), "MaskEdit1");
    if (c.mode == 5) {
      EXPECT_EQ(Text("Label25"), " ยังไม่ปรับ Stock สินค้า");
    }
    if (c.before) {
      Type("MaskEdit1", c.before);
      Enter();
      ASSERT_EQ(Text("Edit8"), std::string("สินค้า ") + c.before) << Messages();
      FocusOn("MaskEdit1");
    }
    Type("MaskEdit1", "XX");
    Enter();
    EXPECT_EQ(Focused(), "MaskEdit1") << "nothing found, nothing moves";
    Click("Button2");
    EXPECT_TRUE(Lines(c.lines).empty());
    EXPECT_EQ(Messages(), "ยังไม่ได้กำหนดรายการสินค้า...");
    ui->Clear();
    window.reset();
  }
}

// On the sales screen a click on a row of the product list leaves the focus in the list
// and Enter there moves it on to the serial number; a line opened for editing leaves it
// in the serial number, as a product looked up does.
TEST_F(ItemPanelTest, PicksAndAnOpenedLineLeaveTheFocusWhereTheCashierGoesOn) {
  OpenWithNewLine(1);
  auto* list = static_cast<QTableView*>(Find("DBGrid3"));
  ASSERT_GE(list->model()->rowCount(), 2);
  ClickAt(list->viewport(), list->visualRect(list->model()->index(1, 1)).center());
  EXPECT_EQ(Text("MaskEdit1"), "P2");
  EXPECT_EQ(Focused(), "DBGrid3");
  Enter();
  EXPECT_EQ(Focused(), "DBEdit17");
  Click("Button2");
  Click("Button1");
  ASSERT_EQ(Lines("invoice1").size(), 1u) << Messages();
  static_cast<QTableView*>(Find("DBGrid2"))->selectRow(0);
  Click("BitBtn3");
  ASSERT_TRUE(window->Editor().LinePanelOpen());
  EXPECT_EQ(Focused(), "DBEdit17");
  EXPECT_EQ(Text("MaskEdit1"), "P2");
}

// Keys typed, one by one, into the control that has the focus.
void TypeKeys(const QString& text) {
  for (QChar c : text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    vel_testing::SendKey(focus, c.unicode(), QString(c));
  }
  QApplication::processEvents();
}

// The fields a handler of the panel moves the focus to hold their whole text selected, so
// what the cashier types replaces it: a price of 100 typed over with 3.25 is 3.25 (the old
// text kept gave 1003.25, a line of 100 times that). The line is stored at the price typed,
// its amount less the line's 10 % discount.
TEST_F(ItemPanelTest, AFieldAHandlerFocusesTakesTypingInPlaceOfItsText) {
  const struct {
    const char* name;
    int mode;
    bool typed_item;    // an item that is no product: Enter on the empty code, a name
    const char* field;  // where the handler left the focus
    const char* typed;
    const char* lines;  // stored lines checked (product rows)
  } cases[] = {
      {"sale: the price after the quantity", 1, false, "Edit10", "3.25", "invoice1"},
      {"purchase: the price after the quantity", 3, false, "Edit10", "3.25", "order1"},
      {"a typed item: the quantity after its name", 3, true, "Edit5", "5", nullptr},
      {"a typed item: the unit after its quantity", 3, true, "Edit7", "box", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(c.mode);
    ASSERT_EQ(Focused(), "MaskEdit1");
    if (c.typed_item) {
      Enter();
      ASSERT_EQ(Focused(), "Edit8");
      TypeKeys("freight");
      Type("Edit7", "ea");
      Enter();
      if (std::string(c.field) == "Edit7") {
        ASSERT_EQ(Focused(), "Edit5");
        Enter();
      }
    } else {
      Type("MaskEdit1", "P1");
      Enter();
      ASSERT_EQ(Focused(), "DBEdit17") << Messages();
      FocusOn("Edit5");
      static_cast<QLineEdit*>(Find("Edit5"))->selectAll();
      TypeKeys("10");
      Enter();
    }
    ASSERT_EQ(Focused(), c.field) << Messages();
    auto* field = static_cast<QLineEdit*>(Find(c.field));
    ASSERT_FALSE(field->text().isEmpty());
    EXPECT_EQ(field->selectedText(), field->text());
    TypeKeys(QString::fromUtf8(c.typed));
    EXPECT_EQ(Text(c.field), c.typed);
    if (c.lines) {
      Enter();
      ASSERT_EQ(Focused(), "Edit6");
      TypeKeys("10");
      Enter();
      ASSERT_EQ(Focused(), "Button2");
      Enter();
      const std::vector<app::shell::Row> lines =
          app::shell::SqlConnection(shop.path())
              .Select(std::string("select pro_qty, unit_price, price from ") + c.lines +
                          " where inv_no = :n",
                      {{"n", app::shell::SqlValue::Text(window->Editor().ShownNumber())}});
      ASSERT_EQ(lines.size(), 1u) << Messages();
      EXPECT_EQ(std::stod(lines[0].at("PRO_QTY")), 10);
      EXPECT_EQ(std::stod(lines[0].at("UNIT_PRICE")), 3.25);
      EXPECT_EQ(std::stod(lines[0].at("PRICE")), 29.25);
    }
    ui->Clear();
    window.reset();
  }
}

// Messages shown as a message box shows them: a window of its own takes the focus until it
// is closed, and the window it was shown over is active again with its focus back.
class MessageBoxes : public toolkit::forms::ScriptedUiServices {
 public:
  explicit MessageBoxes(QWidget* over) : over_(over), previous_(toolkit::forms::SetUi(this)) {}
  ~MessageBoxes() override { toolkit::forms::SetUi(previous_); }
  void Message(const QString& text, toolkit::forms::MessageKind kind,
               const QString& caption) override {
    ScriptedUiServices::Message(text, kind, caption);
    QLineEdit box;
    box.show();
    box.activateWindow();
    box.setFocus();
    QApplication::processEvents();
    box.hide();
    over_->activateWindow();
    QApplication::processEvents();
  }

 private:
  QWidget* over_;
  toolkit::forms::UiServices* previous_;
};

// A product looked up whose stock cannot be read: the panel drops the product shown before
// and says why. The code field has the focus back once the message is closed; that is no
// entry into it, so nothing of the dropped product comes back into the panel.
TEST_F(ItemPanelTest, TheFocusBackAfterAMessageIsNoEntryIntoTheCodeField) {
  MemoryDocumentWindowStore* store = OpenOnMemoryStore();
  MessageBoxes boxes(window.get());
  window->BitBtn1Click();
  QApplication::processEvents();
  ASSERT_EQ(Focused(), "MaskEdit1");
  Type("MaskEdit1", "P1");
  Enter();
  ASSERT_EQ(Text("Edit10"), "20") << boxes.Messages().join(" | ").toStdString();
  FocusOn("MaskEdit1");
  Type("MaskEdit1", "P2");
  store->fail_with = "Table is locked";
  store->fail_only_stock_read = true;
  Enter();
  ASSERT_EQ(boxes.Messages().size(), 1);
  EXPECT_EQ(Focused(), "MaskEdit1") << "the focus is back where it was";
  for (const char* dropped : {"Edit8", "Edit1", "Edit10"}) EXPECT_EQ(Text(dropped), "") << dropped;
}

// A product dropped from the panel (a code no product has looked up after it, or a product
// whose stock cannot be read) takes its rate with it, and the VAT lamp beside the rate goes
// white: a red lamp would tell the cashier of a tax no product in the panel bears.
TEST_F(ItemPanelTest, AProductDroppedFromThePanelWhitensItsVatLamp) {
  const struct {
    const char* name;
    const char* code;  // looked up after P1
    bool stock_unreadable;
  } cases[] = {
      {"a_code_no_product_has", "XX", false},
      {"a_product_whose_stock_cannot_be_read", "P2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDocumentWindowStore* store = OpenOnMemoryStore();
    window->BitBtn1Click();
    QApplication::processEvents();
    ASSERT_EQ(Focused(), "MaskEdit1");
    Type("MaskEdit1", "P1");
    Enter();
    ASSERT_EQ(Text("Label52"), "7 %") << Messages();
    ASSERT_EQ(LampColor("Shape5"), QColor(Qt::red));
    FocusOn("MaskEdit1");
    Type("MaskEdit1", c.code);
    if (c.stock_unreadable) {
      store->fail_with = "Table is locked";
      store->fail_only_stock_read = true;
    }
    Enter();
    EXPECT_EQ(Text("Edit8"), "") << "the product is dropped";
    EXPECT_EQ(Text("Label52"), "");
    EXPECT_EQ(LampColor("Shape5"), QColor(Qt::white));
    ui->Clear();
    window.reset();
  }
}

// The product list beside the code field: a row picked there is the product taken, by its
// code, however many products share its name; the list stands on the product found.
class ItemPanelChoiceTest : public ItemPanelTest {
 protected:
  void AddNamed(const char* code, const char* name) const {
    shop.Exec(std::string("insert into product (pro_no, pro_name, pro_total, cut_stock, "
                          "tax_rate, pro_sprice, pro_bprice) values ('") +
              code + "', '" + name + "', 50, '1', 7, 100, 60)");
  }
  QTableView* List() const { return static_cast<QTableView*>(Find("DBGrid3")); }
  // The list's row showing the product coded pro_no (-1: none).
  int ListRow(const char* pro_no) const {
    QAbstractItemModel* m = List()->model();
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 0).data().toString() == QString::fromUtf8(pro_no)) return r;
    return -1;
  }
  // The list's rows as the grid shows them: one column of each (0 code, 1 name), every row
  // read.
  std::vector<std::string> Shown(int column) const {
    QAbstractItemModel* m = List()->model();
    while (m->canFetchMore({})) m->fetchMore({});
    std::vector<std::string> texts;
    for (int r = 0; r < m->rowCount(); ++r)
      texts.push_back(m->index(r, column).data().toString().toStdString());
    return texts;
  }
  // The code of the row the list stands on.
  std::string Highlighted() const {
    const int row = List()->currentIndex().row();
    return row < 0 ? "<none>" : List()->model()->index(row, 0).data().toString().toStdString();
  }
  void SearchBy(int mode) const {
    QWidget* item = Find("RadioGroup1")->findChild<QWidget*>(QString("item%1").arg(mode));
    ClickAt(item, item->rect().center());
  }
  // A product picked in the list by a click on its row, or by the arrows and Enter.
  enum class Pick { Click, Enter };
  void PickInList(const char* pro_no, Pick by) const {
    const int row = ListRow(pro_no);
    ASSERT_GE(row, 0) << pro_no;
    if (by == Pick::Click) {
      ClickAt(List()->viewport(), List()->visualRect(List()->model()->index(row, 1)).center());
      return;
    }
    FocusOn("DBGrid3");
    for (int i = 0; i < 10 && List()->currentIndex().row() != row; ++i)
      vel_testing::SendKey(List(), List()->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    QApplication::processEvents();
    ASSERT_EQ(List()->currentIndex().row(), row);
    Enter();
  }
  // Keys typed into the code field, where its text ends.
  void KeysInCode(std::initializer_list<int> keys) const {
    FocusOn("MaskEdit1");
    QWidget* code = Find("MaskEdit1");
    vel_testing::SendKey(code, Qt::Key_End);
    for (int key : keys)
      vel_testing::SendKey(code, key, key == Qt::Key_X ? QString("x") : QString());
    QApplication::processEvents();
  }
  // A line of the product coded pro_no, looked up and confirmed; the next line begins.
  void StoreLineOf(const char* pro_no) const {
    ASSERT_EQ(Focused(), "MaskEdit1");
    Type("MaskEdit1", pro_no);
    Enter();
    Click("Button2");
  }
  // The line stored first opened for editing.
  void OpenFirstLine() const {
    Click("Button1");
    static_cast<QTableView*>(Find("DBGrid2"))->selectRow(0);
    Click("BitBtn3");
    ASSERT_TRUE(window->Editor().LinePanelOpen());
  }
  // The codes of the shown document's lines as stored, in the order they were added.
  std::vector<std::string> StoredCodes(const char* table) const {
    std::vector<std::string> codes;
    for (const app::shell::Row& r :
         app::shell::SqlConnection(shop.path())
             .Select(std::string("select pro_no from ") + table +
                         " where inv_no = :n order by auto",
                     {{"n", app::shell::SqlValue::Text(window->Editor().ShownNumber())}}))
      codes.push_back(r.at("PRO_NO"));
    return codes;
  }
};

// Two products named "Pen" (P001, P002; a name looks up P001): P002 picked in the list, by a
// click or by the arrows and Enter, then Enter in the code field and ตกลง store P002 on
// both windows, also after a letter typed there and taken back. Text typed instead is looked
// up as ever (a name takes the first product of it); by code a pick's code finds itself.
TEST_F(ItemPanelChoiceTest, EnterInTheCodeFieldTakesTheProductPickedInTheList) {
  AddNamed("P001", "Pen");
  AddNamed("P002", "Pen");
  constexpr const char* kRetyped = "\x01";  // a letter typed and taken back
  const struct {
    const char* name;
    int mode;
    int search;          // 0 by code, 1 by name
    const char* before;  // looked up before the pick (null: none)
    Pick pick;
    const char* typed;  // into the code field after the pick (null: nothing)
    const char* stored;
  } cases[] = {
      {"sale_click", 1, 1, nullptr, Pick::Click, nullptr, "P002"},
      {"sale_enter_in_the_list", 1, 1, nullptr, Pick::Enter, nullptr, "P002"},
      {"sale_letter_typed_and_taken_back", 1, 1, nullptr, Pick::Click, kRetyped, "P002"},
      {"sale_after_a_name_looked_up", 1, 1, "Pen", Pick::Click, nullptr, "P002"},
      {"sale_name_typed", 1, 1, nullptr, Pick::Click, "Pe", "P001"},
      {"sale_by_code", 1, 0, nullptr, Pick::Click, nullptr, "P002"},
      {"sale_code_typed", 1, 0, nullptr, Pick::Click, "P001", "P001"},
      {"general_click", 3, 1, nullptr, Pick::Click, nullptr, "P002"},
      {"general_enter_in_the_list", 3, 1, nullptr, Pick::Enter, nullptr, "P002"},
      {"general_after_a_name_looked_up", 3, 1, "Pen", Pick::Click, nullptr, "P002"},
      {"general_name_typed", 3, 1, "Pen", Pick::Click, "Pe", "P001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(c.mode);
    const char* lines = c.mode == 1 ? "invoice1" : "order1";
    if (c.search == 1) SearchBy(1);
    ASSERT_EQ(window->Editor().ProductSearchModeIndex(), c.search);
    if (c.before) {
      FocusOn("MaskEdit1");
      Type("MaskEdit1", c.before);
      Enter();
      ASSERT_EQ(window->Editor().ProductFound(), true) << Messages();
    }
    PickInList("P002", c.pick);
    const std::string picked_text = Text("MaskEdit1");
    if (c.typed == kRetyped) {
      KeysInCode({Qt::Key_X, Qt::Key_Backspace});
      ASSERT_EQ(Text("MaskEdit1"), picked_text);
    } else if (c.typed) {
      FocusOn("MaskEdit1");
      Type("MaskEdit1", c.typed);
    }
    FocusOn("MaskEdit1");
    Enter();
    Click("Button2");
    EXPECT_EQ(StoredCodes(lines), std::vector<std::string>{c.stored}) << Messages();
    ui->Clear();
    window.reset();
  }
}

// The pick holds only for the field and the list it was made in: after a name typed and
// looked up, the search mode changed (and back), a quick-sale button, a new line or a line
// opened for editing, Enter in the code field looks its text up again. By code no product
// is coded "Pen", so nothing more is stored.
TEST_F(ItemPanelChoiceTest, APickEndsWithTheFieldOrTheListItWasMadeIn) {
  AddNamed("P001", "Pen");
  AddNamed("P002", "Pen");
  shop.Exec("update declare_product set de_pro_no = 'Pen' where de_no = '011'");
  const struct {
    const char* name;
    bool line_first;  // a line of P1 stored before the pick
    std::function<void()> after;
    std::vector<std::string> stored;
  } cases[] = {
      {"a_name_looked_up", false,
       [this] {
         FocusOn("MaskEdit1");
         Type("MaskEdit1", "Pe");
         Enter();
         ASSERT_EQ(Text("MaskEdit1"), "Pen");
       },
       {"P001"}},
      {"the_search_mode_changed", false,
       [this] {
         SearchBy(0);
         SearchBy(1);
       },
       {"P001"}},
      {"a_quick_sale_button", false,
       [this] {
         Click("Image11");
         ASSERT_EQ(Text("MaskEdit1"), "Pen");
       },
       {"P001"}},
      {"a_new_line", false,
       [this] {
         Click("Button2");
         ASSERT_EQ(window->Editor().ProductSearchModeIndex(), 0);
         Type("MaskEdit1", "Pen");
       },
       {"P002"}},
      {"a_line_opened", true,
       [this] {
         OpenFirstLine();
         Type("MaskEdit1", "Pen");
       },
       {"P1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(1);
    if (c.line_first) StoreLineOf("P1");
    SearchBy(1);
    PickInList("P002", Pick::Click);
    ASSERT_EQ(Text("MaskEdit1"), "Pen");
    c.after();
    FocusOn("MaskEdit1");
    Enter();
    Click("Button2");
    EXPECT_EQ(StoredCodes("invoice1"), c.stored) << Messages();
    ui->Clear();
    window.reset();
  }
}

// Two codes that differ only in letter case, "AB12" ("Pen") and "ab12" ("Stapler"): a name
// or a code looked up, a line opened and a quick-sale button leave the list on the row of
// exactly the product found, and Enter in the list then stores that product.
TEST_F(ItemPanelChoiceTest, TheListStandsOnTheRowOfExactlyTheProductFound) {
  AddNamed("AB12", "Pen");
  AddNamed("ab12", "Stapler");
  shop.Exec("update declare_product set de_pro_no = 'AB12' where de_no = '011'");
  shop.Exec("update declare_product set de_pro_no = 'ab12' where de_no = '012'");
  enum class How { NameLookedUp, CodeLookedUp, LineOpened, QuickSale };
  const struct {
    const char* name;
    How how;
    const char* code;
  } cases[] = {
      {"name_Pe_looked_up", How::NameLookedUp, "AB12"},
      {"code_AB12_looked_up", How::CodeLookedUp, "AB12"},
      {"code_ab12_looked_up", How::CodeLookedUp, "ab12"},
      {"line_of_AB12_opened", How::LineOpened, "AB12"},
      {"line_of_ab12_opened", How::LineOpened, "ab12"},
      {"quick_sale_AB12", How::QuickSale, "AB12"},
      {"quick_sale_ab12", How::QuickSale, "ab12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(1);
    switch (c.how) {
      case How::NameLookedUp:
        SearchBy(1);
        FocusOn("MaskEdit1");
        Type("MaskEdit1", "Pe");
        Enter();
        EXPECT_EQ(Focused(), "DBGrid3");
        break;
      case How::CodeLookedUp:
        Type("MaskEdit1", c.code);
        Enter();
        break;
      case How::LineOpened:
        StoreLineOf(c.code);
        OpenFirstLine();
        break;
      case How::QuickSale:
        Click(std::string(c.code) == "AB12" ? "Image11" : "Image12");
        break;
    }
    ASSERT_EQ(Text("MaskEdit1"), c.how == How::NameLookedUp ? "Pen" : c.code) << Messages();
    EXPECT_EQ(Highlighted(), c.code);
    FocusOn("DBGrid3");
    Enter();
    Click("Button2");
    EXPECT_EQ(StoredCodes("invoice1"), std::vector<std::string>{c.code}) << Messages();
    ui->Clear();
    window.reset();
  }
}

// A line whose code no listed product has exactly, only ignoring letter case (the general
// window's typed item "xb12" beside the product "XB12"), opened for editing: the list
// stands on that product, the first of its code ignoring case, as when no product's code
// differs from another's by case alone.
TEST_F(ItemPanelChoiceTest, ALineOfNoListedCodeStandsOnItsCodeIgnoringCase) {
  AddNamed("XB12", "Pen");
  OpenWithNewLine(3);
  ASSERT_EQ(Focused(), "MaskEdit1");
  Enter();
  ASSERT_EQ(Focused(), "Edit8");
  Type("Edit8", "ค่าขนส่ง");
  FocusOn("MaskEdit1");
  Type("MaskEdit1", "xb12");
  FocusOn("Edit10");
  Type("Edit10", "30");
  Click("Button2");
  ASSERT_EQ(StoredCodes("order1"), std::vector<std::string>{"xb12"}) << Messages();
  OpenFirstLine();
  EXPECT_EQ(Text("MaskEdit1"), "xb12");
  EXPECT_EQ(Highlighted(), "XB12");
}

// A pick whose stock cannot be read (another till holds it) drops the product from the
// panel and says so; Enter in the code field, once the stock reads again, takes that
// product (P3, sold at 30), not the one of the same name picked before it (P2, at 20).
TEST_F(ItemPanelChoiceTest, APickWhoseStockCouldNotBeReadIsTheOneTriedAgain) {
  MemoryDocumentWindowStore* store = OpenOnMemoryStore();
  store->products.push_back(store->products.back());
  store->products.back()["PRO_NO"] = "P3";
  store->products.back()["PRO_SPRICE"] = "30";
  for (Values& p : store->products) p["PRO_NAME"] = "Pen";
  window->BitBtn1Click();
  QApplication::processEvents();
  SearchBy(1);
  PickInList("P2", Pick::Click);
  ASSERT_EQ(Text("Edit10"), "20") << Messages();
  store->fail_with = "Table is locked";
  store->fail_only_stock_read = true;
  PickInList("P3", Pick::Click);
  ASSERT_EQ(ui->Messages().size(), 1);
  EXPECT_EQ(Text("Edit8"), "") << "the product is dropped";
  store->fail_with.reset();
  FocusOn("MaskEdit1");
  Enter();
  EXPECT_EQ(Text("Edit8"), "Pen");
  EXPECT_EQ(Text("Edit10"), "30") << "P3's price";
}

// A search mode chosen while the product list cannot be read (another workstation's
// lock): the message says so, and the mode, its radio button and the list stay as they
// were, both ways; the click after the lock is gone reads the list in the new order.
TEST_F(ItemPanelChoiceTest, AFailedListReadLeavesTheSearchModeAndItsRadioButton) {
  MemoryDocumentWindowStore* store = OpenOnMemoryStore();
  // Names in the other order than the codes, so each mode's list reads differently.
  store->products[0]["PRO_NAME"] = "Z pen";
  store->products[1]["PRO_NAME"] = "A book";
  window->BitBtn1Click();
  QApplication::processEvents();
  auto* modes = window->findChild<toolkit::forms::RadioGroup*>("RadioGroup1");
  ASSERT_NE(modes, nullptr);
  for (int from : {0, 1}) {
    SCOPED_TRACE(from == 0 ? "by code, then by name" : "by name, then by code");
    ASSERT_EQ(window->Editor().ProductSearchModeIndex(), from) << Messages();
    ASSERT_EQ(modes->ItemIndex(), from);
    const std::vector<std::string> shown = Shown(0);
    const std::vector<std::string> in_order =
        from == 0 ? std::vector<std::string>{"P1", "P2"} : std::vector<std::string>{"P2", "P1"};
    ASSERT_EQ(shown, in_order);
    store->fail_with = "Table is locked";
    SearchBy(1 - from);
    store->fail_with.reset();
    EXPECT_EQ(ui->Messages().size(), 1);
    EXPECT_EQ(window->Editor().ProductSearchModeIndex(), from);
    EXPECT_EQ(modes->ItemIndex(), from);
    EXPECT_EQ(Shown(0), shown);
    ui->Clear();
    SearchBy(1 - from);
    EXPECT_EQ(modes->ItemIndex(), 1 - from) << Messages();
  }
}

// The list read again in another order of the same length (a line begun after a pick by
// name, the name order chosen, a line opened after it) is shown as it now stands, so the
// row clicked or reached by Tab and Enter is the product stored; the product shown is the
// row highlighted. Three products named "Pen" (PN01 to PN03) stand first by name and last
// by code.
TEST_F(ItemPanelChoiceTest, TheListShowsTheOrderItHoldsAndTakesTheRowSeen) {
  AddNamed("PN01", "Pen");
  AddNamed("PN02", "Pen");
  AddNamed("PN03", "Pen");
  AddNamed("P003", "สินค้า 3");
  enum class Then { Click, TabAndEnter, HighlightedAndEnter };
  const struct {
    const char* name;
    int mode;
    std::function<void()> before;
    int order;  // the list's order by then: 0 by code, 1 by name
    const char* highlighted;  // the row the list stands on ("<none>": none)
    Then then;
    const char* row;  // the code of the row clicked (or reached by Tab)
    std::vector<std::string> stored;
  } cases[] = {
      {"a_line_begun_after_a_pick_by_name", 1,
       [this] {
         SearchBy(1);
         PickInList("PN02", Pick::Click);
         Click("Button2");
       },
       0, "<none>", Then::Click, "PN01", {"PN02", "PN01"}},
      {"the_name_order_chosen", 1, [this] { SearchBy(1); }, 1, "<none>", Then::Click, "P003",
       {"P003"}},
      {"the_name_order_chosen_then_tab_and_enter", 1, [this] { SearchBy(1); }, 1, "<none>",
       Then::TabAndEnter, "PN01", {"PN01"}},
      {"the_name_order_chosen_with_a_product_shown", 1,
       [this] {
         Type("MaskEdit1", "PN03");
         Enter();
         SearchBy(1);
       },
       1, "PN03", Then::HighlightedAndEnter, "PN03", {"PN03"}},
      {"a_line_opened_after_the_name_order", 1,
       [this] {
         StoreLineOf("P1");
         SearchBy(1);
         OpenFirstLine();
       },
       0, "P1", Then::Click, "PN03", {"PN03"}},
      {"general_the_name_order_chosen", 3, [this] { SearchBy(1); }, 0, "<none>", Then::Click,
       "PN02", {"PN02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(c.mode);
    c.before();
    // The grid shows the list the panel holds, in its order.
    std::vector<std::string> codes;
    for (const Values& p : window->Editor().ProductList()) codes.push_back(ValueOf(p, "PRO_NO"));
    EXPECT_EQ(Shown(0), codes);
    std::vector<std::string> keys = Shown(c.order);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "in order by " << c.order;
    EXPECT_EQ(Highlighted(), c.highlighted);
    switch (c.then) {
      case Then::Click:
        PickInList(c.row, Pick::Click);
        break;
      case Then::TabAndEnter:
        ASSERT_EQ(Focused(), "MaskEdit1");
        vel_testing::SendKey(Find("MaskEdit1"), Qt::Key_Tab);
        QApplication::processEvents();
        ASSERT_EQ(Focused(), "DBGrid3");
        EXPECT_EQ(Shown(0).front(), c.row);
        Enter();
        break;
      case Then::HighlightedAndEnter:
        FocusOn("DBGrid3");
        Enter();
        break;
    }
    EXPECT_EQ(window->Editor().ProductFound(), true);
    Click("Button2");
    EXPECT_EQ(StoredCodes(c.mode == 1 ? "invoice1" : "order1"), c.stored) << Messages();
    ui->Clear();
    window.reset();
  }
}

// The list highlights the product the panel shows, and none once the panel shows none (a
// code no product has looked up, the general window's typed item): a row clicked then is
// the product taken.
TEST_F(ItemPanelChoiceTest, TheListHighlightsOnlyTheProductShown) {
  AddNamed("PN01", "Pen");
  const struct {
    const char* name;
    int mode;
    const char* code;  // looked up after P1 ("": Enter on an empty code)
  } cases[] = {{"sale_a_code_no_product_has", 1, "XX"},
               {"general_a_code_no_product_has", 3, "XX"},
               {"general_a_typed_item", 3, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithNewLine(c.mode);
    Type("MaskEdit1", "P1");
    Enter();
    ASSERT_EQ(Highlighted(), "P1");
    FocusOn("MaskEdit1");
    Type("MaskEdit1", c.code);
    Enter();
    EXPECT_EQ(window->Editor().ProductFound(), false);
    EXPECT_EQ(Highlighted(), "<none>");
    FocusOn("MaskEdit1");
    PickInList("PN01", Pick::Click);
    EXPECT_EQ(Highlighted(), "PN01");
    Click("Button2");
    EXPECT_EQ(StoredCodes(c.mode == 1 ? "invoice1" : "order1"), std::vector<std::string>{"PN01"})
        << Messages();
    ui->Clear();
    window.reset();
  }
}

// The item panel's fields as its steps leave them: the serial and second description
// (DBEdit17, DBEdit18), the stock and the warranty (Edit1, DBEdit19), each with its label,
// shown, and whether the product list takes picks.
struct PanelFields {
  bool serial, stock, warranty, list;
  bool operator==(const PanelFields&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PanelFields& f) {
  return out << "{serial " << f.serial << ", stock " << f.stock << ", warranty " << f.warranty
             << ", list " << f.list << "}";
}

class ItemPanelFieldsTest : public ItemPanelTest {
 protected:
  using Fields = PanelFields;
  // What the panel shows; a field and its label are always shown or hidden together.
  Fields Shows() const {
    auto shown = [this](const char* field, const char* label) {
      EXPECT_EQ(Find(field)->isHidden(), Find(label)->isHidden()) << field << " " << label;
      return !Find(field)->isHidden();
    };
    const bool serial = shown("DBEdit17", "Label1");
    EXPECT_EQ(shown("DBEdit18", "Label18"), serial) << "the second description";
    return {serial, shown("Edit1", "Label15"), shown("DBEdit19", "Label12"),
            Find("DBGrid3")->isEnabled()};
  }
  // Enter, then the control the focus moved to.
  std::string EnterThenFocused() {
    Enter();
    return Focused();
  }
  // From the serial field on, Enter leads to the confirmation and presses it.
  void EnterToTheConfirmation() {
    const std::vector<std::string> path = {"DBEdit18", "Edit5", "Edit10", "Edit6", "Button2"};
    for (const std::string& next : path) ASSERT_EQ(EnterThenFocused(), next) << Messages();
    Enter();
  }
  std::vector<app::shell::Row> Attributes(const char* table) const {
    return app::shell::SqlConnection(shop.path())
        .Select(std::string("select pro_no, attrib, attrib2 from ") + table +
                    " where inv_no = :n order by auto",
                {{"n", app::shell::SqlValue::Text(window->Editor().ShownNumber())}});
  }
  static const char* LinesOf(int mode) {
    static const char* const tables[] = {"invoice1", "order1", "tmpord1", "quotation1"};
    return tables[(mode - 1) / 2];
  }
};

// In each mode: a line begun, a code no product has, a typed item (the general window's
// Enter on an empty code; the sales screen does nothing) completed and stored, the next line
// begun, and a product looked up and stored by Enter through its fields. The serial fields
// are a sale's and a quotation's; a purchase into stock hides them until a product is
// shown; a purchase order keeps them as the line before left them. A typed item has no
// serial, stock or warranty, and the list takes no pick until the code field is entered.
TEST_F(ItemPanelFieldsTest, TheFieldsFollowTheModeAndWhatWasFound) {
  constexpr Fields kAll{true, true, true, true};
  constexpr Fields kTyped{false, false, false, false};
  constexpr Fields kNoSerial{false, true, true, true};
  const struct {
    int mode;
    Fields begun;       // a line begun, and after a code no product has
    Fields next_line;   // the line after a typed item
  } cases[] = {
      {1, kAll, kAll},           {2, kAll, kAll},           {3, kNoSerial, kNoSerial},
      {4, kNoSerial, kNoSerial}, {5, kAll, kNoSerial},      {6, kAll, kNoSerial},
      {7, kAll, kAll},           {8, kAll, kAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    OpenWithNewLine(c.mode);
    ASSERT_EQ(window->Mode(), c.mode);
    const bool general = c.mode > 2;
    ASSERT_EQ(Focused(), "MaskEdit1");
    EXPECT_EQ(Shows(), c.begun) << "a line begun";
    Type("MaskEdit1", "XX");
    Enter();
    EXPECT_EQ(Shows(), c.begun) << "a code no product has";
    Type("MaskEdit1", "");
    Enter();
    if (!general) {
      EXPECT_EQ(Focused(), "MaskEdit1");
      EXPECT_EQ(Shows(), c.begun) << "Enter on an empty code does nothing";
    } else {
      ASSERT_EQ(Focused(), "Edit8");
      EXPECT_EQ(Shows(), kTyped) << "a typed item";
      Type("Edit8", "ค่าขนส่ง");
      ASSERT_EQ(EnterThenFocused(), "Edit5");
      ASSERT_EQ(EnterThenFocused(), "Edit7") << "a typed item has its unit typed";
      FocusOn("MaskEdit1");
      EXPECT_EQ(Shows(), (Fields{false, true, true, true})) << "the code field entered";
      Type("MaskEdit1", "FREIGHT");
      FocusOn("Edit10");
      Type("Edit10", "30");
      Click("Button2");
      ASSERT_EQ(Focused(), "MaskEdit1") << Messages();
      EXPECT_EQ(Shows(), c.next_line) << "the next line";
    }
    Type("MaskEdit1", "P1");
    Enter();
    ASSERT_EQ(Focused(), "DBEdit17") << Messages();
    EXPECT_EQ(Shows(), kAll) << "a product found";
    EnterToTheConfirmation();
    std::vector<std::string> stored;
    for (const app::shell::Row& r : Attributes(LinesOf(c.mode))) stored.push_back(r.at("PRO_NO"));
    const std::vector<std::string> expected =
        general ? std::vector<std::string>{"FREIGHT", "P1"} : std::vector<std::string>{"P1"};
    EXPECT_EQ(stored, expected) << Messages();
    EXPECT_EQ(Focused(), "MaskEdit1");
    EXPECT_EQ(Shows(), c.mode == 3 || c.mode == 4 ? kNoSerial : kAll) << "the line after";
    ui->Clear();
    window.reset();
  }
}

// A line opened for editing: its product shown shows every field (also in a purchase into
// stock); a typed item's line shows the serial fields by the mode (a purchase order: as the
// line before left them) and is stored again by Enter through its fields.
TEST_F(ItemPanelFieldsTest, AnOpenedLineShowsItsFieldsByMode) {
  const struct {
    int mode;
    int line;  // 0 the typed item, 1 the product
    bool serial;
  } cases[] = {
      {3, 1, true}, {3, 0, false}, {5, 0, true}, {7, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " line " + std::to_string(c.line));
    OpenWithNewLine(c.mode);
    ASSERT_EQ(Focused(), "MaskEdit1");
    Enter();
    Type("Edit8", "ค่าขนส่ง");
    FocusOn("MaskEdit1");
    Type("MaskEdit1", "FREIGHT");
    FocusOn("Edit10");
    Type("Edit10", "30");
    Click("Button2");
    Type("MaskEdit1", "P1");
    Enter();
    EnterToTheConfirmation();
    Click("Button1");
    ASSERT_EQ(Attributes(LinesOf(c.mode)).size(), 2u) << Messages();
    static_cast<QTableView*>(Find("DBGrid2"))->selectRow(c.line);
    Click("BitBtn3");
    ASSERT_TRUE(window->Editor().LinePanelOpen());
    EXPECT_EQ(Shows(), (Fields{c.serial, true, true, true}));
    if (c.line == 1) {
      ASSERT_EQ(Focused(), "DBEdit17");
      EnterToTheConfirmation();
    } else {
      ASSERT_EQ(Focused(), "Edit5");
      for (const char* next : {"Edit7", "Edit10", "Edit6", "Button2"})
        ASSERT_EQ(EnterThenFocused(), next) << Messages();
      Enter();
    }
    EXPECT_FALSE(window->Editor().LinePanelOpen()) << Messages();
    EXPECT_TRUE(ui->Messages().isEmpty()) << Messages();
    ui->Clear();
    window.reset();
  }
}

// A serial and a second description typed for a product, then the code emptied for a typed
// item: the fields are hidden and emptied, and the typed item is stored without them.
TEST_F(ItemPanelFieldsTest, ATypedItemStoresNoSerialTypedForAProductBefore) {
  for (int mode : {3, 7}) {
    SCOPED_TRACE(mode);
    OpenWithNewLine(mode);
    Type("MaskEdit1", "P1");
    Enter();
    ASSERT_EQ(Focused(), "DBEdit17");
    Type("DBEdit17", "SN-0001");
    Type("DBEdit18", "สีดำ");
    FocusOn("MaskEdit1");
    Type("MaskEdit1", "");
    Enter();
    ASSERT_EQ(Focused(), "Edit8");
    EXPECT_FALSE(Shows().serial);
    Type("Edit8", "ค่าขนส่ง");
    FocusOn("MaskEdit1");
    Type("MaskEdit1", "FREIGHT");
    FocusOn("Edit10");
    Type("Edit10", "30");
    Click("Button2");
    const std::vector<app::shell::Row> lines = Attributes(LinesOf(mode));
    ASSERT_EQ(lines.size(), 1u) << Messages();
    EXPECT_EQ(lines[0].at("PRO_NO"), "FREIGHT");
    EXPECT_EQ(lines[0].at("ATTRIB"), "");
    EXPECT_EQ(lines[0].at("ATTRIB2"), "");
    window.reset();
  }
}

}  // namespace
}  // namespace app::documents
