/*
 * Draws the program's windows into PNG files by driving a real main window over a scratch data
 * folder, with nobody at the screen. RenderScreens prepares the data, either a starter database
 * that AddSampleRows fills or tables kept in memory, then opens windows one after another, clicks
 * buttons found by object name and hands each window to Save. Each step closes its windows before
 * the next one opens its own, because the last child is taken to be the window just opened. A
 * window or button that is not found skips its picture, while a failed save makes the result
 * false.
 */
#include "app/shell/screens.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include "app/shell/main_window.h"
#include "app/shell/memory_shell_data.h"
#include "app/shell/passwd_full.h"
#include "app/shell/ref_database.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_windows.h"
#include "app/shell/sql_connection.h"
#include "toolkit/forms/radio_group.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/forms/thai_calendar.h"
#include "toolkit/forms/thai_date_picker.h"

namespace app::shell {
namespace {

bool Save(QWidget& window, const QString& file) {
  // Handles pending layout and paint events first, so the picture shows the window after the
  // latest click or resize.
  QApplication::processEvents();
  bool ok = window.grab().save(file);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", file.toUtf8().constData());
  return ok;
}

}  // namespace

namespace {

// The billing key of a sample document, all due on 04/04/2568.
std::string BillingKeyOf(const char* type, const char* party) {
  // The parts are simply joined: type "1" and party "C0001" give "068041C0001". The prefix is
  // fixed, so the key fits only documents with the due date used below.
  std::string key = "06804";
  key += type;
  key += party;
  return key;
}

// A few rows of a small shop, so the registers have something to show.
void AddSampleRows(const std::string& database_file) {
  SqlConnection sql(database_file);
  auto text = [](const char* s) { return SqlValue::Text(s); };
  // An UPDATE adds no row, so these values show only if the starter script has already put one
  // into prismsys.
  sql.Exec("UPDATE prismsys SET OF_NAME = :n, OF_ADD1 = :a1, OF_ADD4 = :a4, OF_ZIP = :z",
           {{"n", text("ร้านสมใจพาณิชย์")}, {"a1", text("99/1 ถนนพหลโยธิน")},
            {"a4", text("กรุงเทพฯ")}, {"z", text("10400")}});
  sql.Exec(
      "INSERT INTO customer (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_ZIP, CUST_TEL, "
      "CUST_CRE, CUST_DISC, CUST_GROUP, SEND_NAME, SEND_ADD1, SEND_ADD4, SEND_ZIP) VALUES "
      "(:no, :name, :a1, :a4, :zip, :tel, :cre, 0, :g, :sn, :s1, :s4, :sz)",
      {{"no", text("C0001")}, {"name", text("บริษัท ไทยรุ่งเรือง จำกัด")},
       {"a1", text("12 ซอยสุขุมวิท 21")}, {"a4", text("กรุงเทพฯ")}, {"zip", text("10110")},
       {"tel", text("02-123-4567")}, {"cre", text("30 ว.")}, {"g", text("A")},
       {"sn", text("คุณสมชาย ใจดี")}, {"s1", text("12 ซอยสุขุมวิท 21")},
       {"s4", text("กรุงเทพฯ")}, {"sz", text("10110")}});
  sql.Exec(
      "INSERT INTO supply (CUST_NO, CUST_NAME, CUST_ADD1, CUST_ADD4, CUST_ZIP, CUST_TEL, "
      "CUST_CRE, CUST_DISC) VALUES (:no, :name, :a1, :a4, :zip, :tel, :cre, 0)",
      {{"no", text("S0001")}, {"name", text("ห้างหุ้นส่วน เจริญค้าส่ง")},
       {"a1", text("5 ถนนเยาวราช")}, {"a4", text("กรุงเทพฯ")}, {"zip", text("10100")},
       {"tel", text("02-222-3333")}, {"cre", text("60 ว.")}});
  sql.Exec(
      "INSERT INTO sale (SALE_NO, SALE_NAME, SALE_TEL, SALARY, SALE_COM) VALUES "
      "(:no, :name, :tel, 12000, 3)",
      {{"no", text("01")}, {"name", text("สมศรี ขยันขาย")}, {"tel", text("081-234-5678")}});
  // The sample documents below repeat this product's code, name, unit and two of its prices, 35
  // and 45, as literals. A change here has to be made there too.
  sql.Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, PRO_GROUP, TAX_RATE, CUT_STOCK, "
      "PRO_BPRICE, PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_RORDER, PRO_TOTAL, "
      "WARN_TERM) VALUES (:no, :name, :unit, :g, 7, '1', 35, 45, 44, 43, 42, 40, 10, 120, :w)",
      {{"no", text("8850999320014")}, {"name", text("น้ำดื่มตราช้าง 600 มล. แพ็ค 12")},
       {"unit", text("แพ็ค")}, {"g", text("BEV")}, {"w", text("")}});
  sql.Exec(
      "INSERT INTO product (PRO_NO, PRO_NAME, PRO_UNIT, TAX_RATE, CUT_STOCK, PRO_BPRICE, "
      "PRO_SPRICE, PRO_SP2, PRO_SP3, PRO_SP4, PRO_SP5, PRO_TOTAL, WARN_TERM) VALUES "
      "('P0002', :name, :unit, 7, '1', 120, 150, 150, 150, 150, 150, 40, '')",
      {{"name", text("น้ำปลาแท้ตราปลาหมึก 700 มล.")}, {"unit", text("ลัง")}});
  // One document of each kind, so the document windows open on something.
  struct Doc {
    // header and lines are table names. They are joined into the SQL text because a parameter can
    // stand for a value but not for a table.
    const char* header;
    const char* lines;
    const char* no;
    const char* type;
    const char* party;
    const char* name;
    // Stored as STK_POST in the document's lines; the value 4 also picks the quotation's prices
    // below.
    double post;
  };
  const Doc docs[] = {{"invoice", "invoice1", "SALE1000001", "1", "C0001", "บริษัท ไทยรุ่งเรือง จำกัด", 1},
                      {"order0", "order1", "BUYS3000001", "3", "S0001", "ห้างหุ้นส่วน เจริญค้าส่ง", 2},
                      {"tmpord", "tmpord1", "TORD5000001", "5", "S0001", "ห้างหุ้นส่วน เจริญค้าส่ง", 3},
                      {"quotation", "quotation1", "TQUO7000001", "7", "C0001",
                       "บริษัท ไทยรุ่งเรือง จำกัด", 4}};
  for (const Doc& d : docs) {
    bool sale = std::string(d.header) == "invoice";
    // The invoice and the quotation use 45 and 150, the products' PRO_SPRICE; the other two
    // documents use 35 and 120, their PRO_BPRICE.
    double price1 = sale || d.post == 4 ? 45 : 35, price2 = sale || d.post == 4 ? 150 : 120;
    // Must equal the sum of the two lines inserted below: 2 * 45 + 3 * 150 * 0.9 = 495 for the
    // invoice and the quotation, 2 * 35 + 3 * 120 * 0.9 = 394 for the others.
    double total = 2 * price1 + 3 * price2 * 0.9;
    // The invoice table takes four more columns, added to the column list and to the values under
    // the same condition. The two additions must keep the same number and order. :tot is used
    // several times but bound once.
    sql.Exec(std::string("INSERT INTO ") + d.header +
                 " (INV_NO, INV_TYPE, INV_DATE, INV_TIME, DUE_DATE, CUST_NO, CUST_NAME, SALE_NO, "
                 "SALE_NAME, REF_ORDER, CUST_CRE, CUST_DISC, TAX_RATE, TOTAL, DISCOUNT, TAX, "
                 "SUM_TOTAL, FG_OK, FG_BILL, P_BILL" +
                 (sale ? ", CUST_TEL, AFTER_DISC, FG_SEND, REQ" : "") +
                 ") VALUES (:no, :t, '05/03/2568', '10:15:00', '04/04/2568', :p, :n, '01', :s, "
                 "'PO-2568/014', '30 ว.', 0, 0, :tot, 0, 0, :tot, 0, 0, :key" +
                 (sale ? ", '02-123-4567', :tot, '1', ''" : "") + ")",
             {{"no", text(d.no)}, {"t", text(d.type)}, {"p", text(d.party)}, {"n", text(d.name)},
              {"s", text("สมศรี ขยันขาย")}, {"tot", SqlValue::Float(total)},
              {"key", SqlValue::Text(BillingKeyOf(d.type, d.party))}});
    const char* codes[] = {"8850999320014", "P0002"};
    const char* names[] = {"น้ำดื่มตราช้าง 600 มล. แพ็ค 12", "น้ำปลาแท้ตราปลาหมึก 700 มล."};
    const char* units[] = {"แพ็ค", "ลัง"};
    // These arrays run parallel to codes, names and units, one entry per document line. disc is a
    // percentage: the invoice's second line comes to 3 * 150 * (1 - 10 / 100) = 405.
    double qty[] = {2, 3}, price[] = {price1, price2}, disc[] = {0, 10};
    for (int i = 0; i < 2; ++i)
      sql.Exec(std::string("INSERT INTO ") + d.lines +
                   " (INV_NO, PRO_NO, PRO_NAME, PRO_QTY, PRO_UNIT, UNIT_PRICE, EARN, DISCOUNT, "
                   "PRICE, TAX_RATE, TAX, TOTAL, CUT_STOCK, STK_POST) VALUES (:no, :c, :n, :q, "
                   ":u, :pr, 1, :d, :net, 7, 0, :net, '1', :post)",
               {{"no", text(d.no)}, {"c", text(codes[i])}, {"n", text(names[i])},
                {"q", SqlValue::Float(qty[i])}, {"u", text(units[i])},
                {"pr", SqlValue::Float(price[i])}, {"d", SqlValue::Float(disc[i])},
                {"net", SqlValue::Float(qty[i] * price[i] * (1 - disc[i] / 100))},
                {"post", SqlValue::Float(d.post)}});
    // Only the invoice gets a delivery address row, tied to it by INV_NO.
    if (sale)
      sql.Exec("INSERT INTO send (INV_NO, SEND_NAME, SEND_ADD1, SEND_ADD4, SEND_ZIP, SEND_TEL) "
               "VALUES (:no, :n, :a, :p, '10110', '02-123-4567')",
               {{"no", text(d.no)}, {"n", text("คุณสมชาย ใจดี")}, {"a", text("12 ซอยสุขุมวิท 21")},
                {"p", text("กรุงเทพฯ")}});
  }
}

}  // namespace

// Leaves the pictures in folder, creating it if needed, and returns true when every save that was
// tried succeeded. It changes process-wide state on the way: the shared user name and level and,
// without a database builder, the shell data factory.
bool RenderScreens(const std::string& folder,
                   const std::function<void(TMAIN&)>& register_windows) {
  QDir().mkpath(QString::fromStdString(folder));
  std::filesystem::path scratch = std::filesystem::temp_directory_path() / "korvane-screens";
  std::error_code ignored;
  // Clears what an earlier run left behind, since an existing data.vel would be kept and the
  // sample rows inserted into it a second time.
  std::filesystem::remove_all(scratch, ignored);  // a fresh starter database each time
  std::filesystem::create_directories(scratch);
  // With the database layer installed the main window makes a real starter data.vel in
  // the scratch folder; without it the starter rows are kept in memory.
  const bool in_memory = InstalledDatabaseBuilder() == nullptr;
  if (in_memory) {
    auto tables = MemoryTables::FromStarterScript();
    SetShellDataFactory(
        [tables](const std::string&) { return std::make_unique<MemoryShellData>(tables); });
  }
  // Messages go nowhere: there is nobody to press OK.
  toolkit::forms::ScopedScriptedUi ui;

  // Declared after ui and therefore destroyed before it, so a message raised while the main window
  // is torn down still finds the scripted answers.
  TMAIN main;
  register_windows(main);
  FolderEnvironment env = FolderEnvironment::FromProcess();
  main.FormCreate(scratch.string(), env);
  // Has to follow FormCreate, which makes the database and with it the tables filled here. With
  // the data in memory there is no file to fill.
  if (!in_memory) AddSampleRows(Shared().gDatabaseFile);
  main.resize(1366, 768);  // the smallest screen the program is laid out for
  main.show();
  QString out = QString::fromStdString(folder) + "/";
  bool ok = Save(main, out + "main_before_login.png");

  // Puts the user in place directly instead of going through the login window, which gets its own
  // pictures at the end.
  Shared().gUserName = "admin";
  Shared().gUserLevel = 1;
  main.ApplyLevel(1);
  // &= calls Save even after an earlier failure, so one bad file does not keep the remaining
  // pictures from being written.
  ok &= Save(main, out + "main_level1.png");

  // File names already used, so that a second window with the same object name does not overwrite
  // the first one's picture.
  QStringList written;
  for (const QString& item : main.ItemNames()) {
    if (item == "EXIT1" || !main.Item(item)->isEnabled()) continue;
    // KORVANE1 is tried even without a registered window; if it opens no child, the check below
    // moves on.
    if (item != "KORVANE1" && !main.HasWindow(item)) continue;
    main.OpenItem(item);
    QWidget* child = main.Children().isEmpty() ? nullptr : main.Children().back();
    if (!child) continue;
    // A window without an object name is saved under its entry's name. When a name is already
    // taken, the entry is appended: a second window called "X", opened by mmoutstock, becomes
    // "X_mmoutstock".
    QString name = child->objectName().isEmpty() ? item : child->objectName();
    // One window class may serve several entries (the document windows, one per mode).
    if (written.contains(name)) name += "_" + item;
    written << name;
    ok &= Save(main, out + name + ".png");
    main.CloseAllChildren();
    // Qt keeps objects passed to deleteLater until control returns to an event loop, and none is
    // running here. Sending the deferred deletes by hand frees such windows now, so they do not
    // pile up over the run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The search panels, as "?" opens them.
  for (const auto& [item, button] : {std::pair<const char*, const char*>{"N44", "BitBtn1"},
                                     {"N27", "BitBtn1"},
                                     {"SQL1", "SpeedButton5"}}) {
    main.OpenItem(item);
    QWidget* child = main.Children().isEmpty() ? nullptr : main.Children().back();
    // The button is looked up by object name, so renaming it in the window drops this picture
    // without an error.
    if (auto* open = child ? child->findChild<QPushButton*>(button) : nullptr) {
      open->click();
      ok &= Save(main, out + child->objectName() + "_search.png");
    }
    main.CloseAllChildren();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The history windows' search panel, as "เฉพาะราย" and "ค้นหา" open it.
  for (const char* item : {"mmanalysis", "mmhistory"}) {
    main.OpenItem(item);
    QWidget* child = main.Children().isEmpty() ? nullptr : main.Children().back();
    auto* one = child ? child->findChild<toolkit::forms::RadioGroup*>("RadioGroup2") : nullptr;
    auto* search = child ? child->findChild<QPushButton*>("Button2") : nullptr;
    if (one && search) {
      // Index 1 is the second choice, as items count from 0. It is set before the click because
      // the panel opens under that choice.
      one->SetItemIndex(1);
      search->click();
      ok &= Save(main, out + child->objectName() + "_search.png");
    }
    main.CloseAllChildren();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The billing windows with the month the sample documents fall due in.
  if (!in_memory) {
    // Limited to the real database because AddSampleRows ran only there; in memory there would be
    // no documents to list.
    main.OpenItem("mmpbill");
    if (QWidget* w = main.Children().isEmpty() ? nullptr : main.Children().back()) {
      auto* from = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker1");
      auto* to = w->findChild<toolkit::forms::ThaiDatePicker*>("Picker2");
      auto* status = w->findChild<toolkit::forms::RadioGroup*>("RadioGroup2");
      if (from && to && status) {
        // QDate takes the common year: 2568 - 543 = 2025, so these two dates enclose the sample
        // due date 04/04/2568.
        from->setDate(QDate(2025, 4, 1));
        to->setDate(QDate(2025, 4, 30));
        status->SetItemIndex(0);
        // No button is pressed for this window, unlike the next one; the picture is taken as soon
        // as the fields are set.
        ok &= Save(main, out + w->objectName() + "_loaded.png");
      }
    }
    main.CloseAllChildren();
    main.OpenItem("mmrbill");
    if (QWidget* w = main.Children().isEmpty() ? nullptr : main.Children().back()) {
      auto* month = w->findChild<QComboBox*>("ComboBox1");
      auto* year = w->findChild<QComboBox*>("ComboBox2");
      auto* load = w->findChild<QPushButton*>("SpeedButton2");
      if (month && year && load) {
        // These boxes take text, so the year is given in its Buddhist form here, not as 2025.
        month->setEditText("04");
        year->setEditText("2568");
        load->click();
        ok &= Save(main, out + w->objectName() + "_loaded.png");
      }
    }
    main.CloseAllChildren();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The calendar every date picker drops down: Thai names, the Buddhist year.
  {
    toolkit::forms::ThaiCalendar calendar;
    calendar.setSelectedDate(QDate(2025, 4, 15));
    // The calendar stands alone, with no parent layout to size it, so it is given its preferred
    // size before being drawn.
    calendar.resize(calendar.sizeHint());
    ok &= Save(calendar, out + "date_picker_calendar.png");
  }

  // Windows while an entry is open, their fields standing where they stood in browse: the
  // product register while a product is edited, the sale screen while a sale is added
  // (browse is sale_button.png), the quick-sale set-up while a button is given a product.
  for (const auto& [item, button, suffix] : {std::tuple{"SQL1", "SpeedButton3", "_edit"},
                                             std::tuple{"mmoutstock", "SpeedButton1", "_add"},
                                             std::tuple{"N91", "SpeedButton3", "_entry"}}) {
    main.OpenItem(item);
    if (QWidget* w = main.Children().isEmpty() ? nullptr : main.Children().back()) {
      if (auto* open = w->findChild<QPushButton*>(button)) {
        // The click starts the entry and the picture is taken while it is still open; nothing is
        // saved before the window is closed.
        open->click();
        ok &= Save(main, out + w->objectName() + suffix + ".png");
      }
    }
    main.CloseAllChildren();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The window no menu entry shows.
  main.OpenChild(new TRef_Database(env));
  ok &= Save(main, out + "Ref_Database.png");
  main.CloseAllChildren();

  // The login window of an administrator, with the user accounts (the preset password is
  // changed on the way, as at a real first login).
  auto* login = new Tpasswd_full(&main);
  // login is used again for the failed attempt below, so the window has to stay open until
  // CloseAllChildren.
  main.OpenChild(login);
  login->findChild<QLineEdit*>("Edit1")->setText("admin");
  login->findChild<QLineEdit*>("Edit2")->setText("1234");
  // Both answers are lined up before LoginClick, because the password change asks for them while
  // that call is still running.
  ui->AnswerPassword(QString("screens"));
  ui->AnswerPassword(QString("screens"));
  login->LoginClick();
  ok &= Save(main, out + "passwd_full_admin.png");
  // A failed login after it: the login part alone again, at its own size.
  login->findChild<QLineEdit*>("Edit2")->setText("wrong");
  login->LoginClick();
  ok &= Save(main, out + "passwd_full_failed.png");
  main.CloseAllChildren();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // Takes back the factory set at the start; with a builder installed none was set, so there is
  // nothing to undo.
  if (in_memory) SetShellDataFactory(nullptr);
  // A folder that cannot be removed does not change the result; the next run tries again before it
  // starts.
  std::filesystem::remove_all(scratch, ignored);
  return ok;
}

}  // namespace app::shell
