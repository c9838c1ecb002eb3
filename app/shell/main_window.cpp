#include "app/shell/main_window.h"

#include <QApplication>
#include <QDebug>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/shell/data_tools.h"
#include "app/shell/no_settings_row.h"
#include "app/shell/schema_loader.h"
#include "app/shell/shared_state.h"
#include "app/shell/shell_data.h"
#include "toolkit/forms/dialogs.h"
#include "engine/components/engine_error.h"
#include "toolkit/forms/error_boundary.h"

namespace app::shell {

using toolkit::forms::MessageKind;
using toolkit::forms::Ui;

namespace {

// Entries that are part of the menu but never shown.
const char* const kNeverVisible[] = {"mmin_from_order", "mmdatabase", "N39", "mmgraph"};
// Entries the main window serves itself.
const char* const kBuiltIn[] = {"EXIT1", "KORVANE1"};

// The Help entries that hand a page to the desktop's browser. The pages are not part of
// the program: they are looked for in the folder the program was started in.
struct HelpPage {
  const char* item;
  const char* page;
};
const HelpPage kHelpPages[] = {
    {"Serv", "Product/product.html"},
    {"N19", "HB_Quendara20.html"},
    {"CannotReadTHAI1", "Thai_Zedivaz/index.html"},
};

const HelpPage* HelpPageOf(const std::string& item) {
  for (const HelpPage& page : kHelpPages)
    if (item == page.item) return &page;
  return nullptr;
}

}  // namespace

TMAIN::TMAIN(QWidget* parent) : MdiFrame(parent) {
  setObjectName("MAIN");
  setWindowTitle(QString::fromUtf8(" Orvik Quendara 2.0  โปรแกรมบริหารงานขายตรง"));
  BuildMenus();
  SetMenuBeforeLogin();
  // A save that found the session's account demoted, deleted or given another password
  // elsewhere has set the level to 0; the menus follow. Windows stay open (a handler may be
  // running in one), and each of their saves is refused the same way.
  SetRightsWithdrawnHandler([this] { ApplyLevel(0); });
}

TMAIN::~TMAIN() { SetRightsWithdrawnHandler(nullptr); }

QAction* TMAIN::AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  items_.insert(name, action);
  order_ << name;
  for (QWidget* w = menu; w; w = w->parentWidget())
    if (auto* m = qobject_cast<QMenu*>(w); m && items_.contains(m->objectName()))
      top_of_.insert(name, m->objectName());
  QString item = name;
  connect(action, &QAction::triggered, this, [this, item] { OpenItem(item); });
  return action;
}

void TMAIN::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto top = [&](const char* name, const QString& caption) {
    QMenu* menu = bar->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    items_.insert(name, menu->menuAction());
    order_ << name;
    return menu;
  };
  auto sub = [](QMenu* parent, const char* name, const QString& caption) {
    QMenu* menu = parent->addMenu(caption);
    menu->setObjectName(name);
    return menu;
  };
  auto u = [](const char* s) { return QString::fromUtf8(s); };

  // A plain entry on the bar itself: it opens the product page, no menu.
  QAction* serv = bar->addAction(u("บริการ"));
  serv->setObjectName("Serv");
  items_.insert("Serv", serv);
  order_ << "Serv";
  connect(serv, &QAction::triggered, this, [this] { OpenItem("Serv"); });

  QMenu* login = top("mmlogin", u("เริ่ม / เลิก"));
  AddItem(login, "mmlogin1", u("Login / Logout"));
  AddItem(login, "mmdatatools", u("ตรวจสอบ/แก้ไข ฐานข้อมูล"));
  login->addSeparator();
  AddItem(login, "EXIT1", u("เ&ลิกการทำงาน ( EXIT )"));

  QMenu* back = top("mmback", u("รายการประจำวัน"));
  AddItem(back, "mminstock", u("ซื้อ / นำสินค้าเข้า STOCK"));
  AddItem(back, "mmin_from_order", u("รับสินค้าจากใบสั่งซื้อ"));
  AddItem(back, "mmoutstock", u("ขาย / จำหน่ายสินค้าจาก STOCK"));
  back->addSeparator();
  AddItem(back, "mmorder", u("ใบสั่งซื้อ"));
  AddItem(back, "mmquotation", u("ใบเสนอราคา"));
  back->addSeparator();
  AddItem(back, "mmpbill", u("ใบวางบิล  (ลูกหนี้)"));
  AddItem(back, "mmrbill", u("รับวางบิล  (เจ้าหนี้)"));
  back->addSeparator();
  AddItem(back, "mmcash", u("เปิดลิ้นชักเก็บเงิน"));
  AddItem(back, "mmdatabase", u("เลือกฐานข้อมูล"));

  QMenu* ref = top("mmref", u("ข้อมูลอ้างอิง"));
  AddItem(ref, "N44", u("ทะเบียนลูกค้า"));
  AddItem(ref, "N27", u("ทะบียนผู้ขาย"));
  AddItem(ref, "N28", u("ทะเบียนพนักงาน"));
  ref->addSeparator();
  AddItem(ref, "scale", u("ระดับราคาสินค้า"));
  AddItem(ref, "SQL1", u("ทะเบียนสินค้า"));
  AddItem(ref, "N91", u("กำหนดปุ่มขายด่วน"));
  ref->addSeparator();
  AddItem(ref, "moffice", u("สถานประกอบการ"));
  AddItem(ref, "N46", u("การตั้งค่าระบบ"));

  QMenu* tools = top("mmtools", u("พิมพ์ Barcode"));
  AddItem(tools, "mmprint_barcode", u("พิมพ์บาร์โค๊ด บนป้าย Sticker เอนกประสงค์"));

  QMenu* report = top("mmreport", u("ระบบรายงาน"));
  QMenu* buy = sub(report, "mmreport_buy", u("ซื้อ"));
  AddItem(buy, "N29", u("รายการซื้อ"));
  AddItem(buy, "N32", u("รายงานภาษีซื้อ"));
  QMenu* sell = sub(report, "mmreport_sale", u("ขาย"));
  AddItem(sell, "N33", u("รายการขาย"));
  AddItem(sell, "N34", u("รายงานภาษีขาย"));
  AddItem(sell, "N51", u("รายงานสรุปการขายตามวันที่และเวลาขาย"));
  AddItem(sell, "N55", u("รายงานสรุปการขายตามวันที่และพนักงานขาย"));
  QMenu* cust = sub(report, "mmreport_customer", u("ลูกค้า"));
  AddItem(cust, "N24", u("ทะเบียนลูกค้า"));
  QMenu* prod = sub(report, "mmreport_product", u("สินค้า"));
  AddItem(prod, "N52", u("ทะเบียนสินค้า"));
  AddItem(prod, "N39", u("***สินค้าที่มีการซื้อ / ขาย"));
  AddItem(prod, "N9", u("สินค้าที่ซื้อมาก"));
  AddItem(prod, "N10", u("สินค้าที่ขายมาก"));
  AddItem(prod, "N41", u("สินค้าถึงจุดต้องสั่งซื้อ"));
  AddItem(report, "N37", u("สถานะการส่งสินค้า"));
  QMenu* person = sub(report, "mmreport_sale_person", u("พนักงานขาย"));
  AddItem(person, "N20", u("ทะเบียนพนักงาน"));
  AddItem(person, "mmsalecom", u("ผลงานขาย"));
  report->addSeparator();
  AddItem(report, "N5", u("รายรับ - รายจ่าย"));
  AddItem(report, "N38", u("กำไร-ขาดทุนประจำวัน"));
  AddItem(report, "mmgraph", u("กราฟแสดงราบรับ-รายจ่าย (รายปี)"));
  report->addSeparator();
  AddItem(report, "mmStockCard", u("รายงานสินค้าและวัตถุดิบ (Stock Card)"));
  AddItem(report, "mmbalance", u("วิเคราะห์ราคาเฉลี่ยซื้อ - ขาย"));
  AddItem(report, "mmanalysis", u("วิเคราะห์ประวัติการซื้อ - ขาย (โดยชื่อสินค้า)"));
  AddItem(report, "mmhistory", u("วิเคราะห์ประวัติการซื้อ - ขาย (โดยชื่อลูกค้า)"));
  AddItem(report, "mmhistory_group", u("วิเคราะห์ประวัติการซื้อ - ขาย (โดยกลุ่มสินค้า)"));

  QMenu* help = top("mmabout", u("Help"));
  AddItem(help, "N19", u("วิธีใช้งาน"));
  AddItem(help, "CannotReadTHAI1", u("Cannot Read THAI"));
  AddItem(help, "N16", u("อื่น ๆ"));
  help->addSeparator();
  AddItem(help, "KORVANE1", u("เกี่ยวกับเรา"));

  for (const char* name : kNeverVisible) items_.value(name)->setVisible(false);
}

QAction* TMAIN::Item(const QString& name) const { return items_.value(name, nullptr); }

void TMAIN::RegisterWindow(const QString& item, WindowFactory factory) {
  factories_.insert(item, std::move(factory));
  ApplyLevel(-1);
}

void TMAIN::SetMenuBeforeLogin() {
  rights_ = MenuBeforeLogin();
  ApplyLevel(-1);
}

void TMAIN::ApplyLevel(int level) {
  if (level >= 0) {
    MenuState next = MenuForLevel(level);
    // Items the level's table does not name keep their state.
    for (const auto& [name, on] : next.enabled) rights_.enabled[name] = on;
  }
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    const std::string name = it.key().toStdString();
    QAction* action = it.value();
    auto right = rights_.enabled.find(name);
    bool allowed = right == rights_.enabled.end() || right->second;
    bool is_top = action->menu() != nullptr;
    bool built_in = HelpPageOf(name) != nullptr ||
                    std::find_if(std::begin(kBuiltIn), std::end(kBuiltIn), [&](const char* b) {
                      return name == b;
                    }) != std::end(kBuiltIn);
    action->setEnabled(allowed && (is_top || built_in || factories_.contains(it.key())));
  }
}

void TMAIN::CloseChildrenExcept(QWidget* keep) {
  for (QWidget* w : Children())
    if (w != keep) CloseChild(w);
}

void TMAIN::UserLoggedIn(const std::string& user, int level, QWidget* keep) {
  if (!last_user_.empty() && last_user_ != user) CloseChildrenExcept(keep);
  last_user_ = user;
  ApplyLevel(level);
  // The file's slots cannot change while other tills use it; Compact gives it the new
  // number, and only the tools' users can run it.
  DatabaseMaintenance* maintenance = InstalledDatabaseMaintenance();
  if (!slots_told_ && maintenance && MayUseDatabaseTools(level)) {
    slots_told_ = true;
    const int slot_count = maintenance->SessionSlots(Shared().gDatabaseFile);
    if (slot_count > 0 && slot_count < kShopSessionSlots)
      Ui().Message(QString::fromStdString(FewSessionSlotsMessage(slot_count)),
                   MessageKind::Warning);
  }
}

void TMAIN::LoginFailed(QWidget* keep) {
  CloseChildrenExcept(keep);
  last_user_.clear();
  ApplyLevel(0);
}

void TMAIN::Logout(QWidget* keep) {
  CloseChildrenExcept(keep);
  last_user_.clear();
  Shared().gUserLevel = 0;
  SetMenuBeforeLogin();
}

void TMAIN::RegisterDocumentEntryWindow(DocumentFactory factory) {
  document_entry_ = std::move(factory);
  for (const char* item : {"mminstock", "mmorder", "mmquotation"})
    RegisterWindow(item, [] { return nullptr; });
}

void TMAIN::RegisterSalesScreen(DocumentFactory factory) {
  sales_screen_ = std::move(factory);
  RegisterWindow("mmoutstock", [] { return nullptr; });
}

QString TMAIN::DocumentOpenMessage() {
  return QString::fromUtf8("มีข้อมูลรายการขายเปิดอยู่ กรุณาปิดก่อนทำรายการอื่น");
}

void TMAIN::OpenDocumentItem(const QString& item) {
  bool sale = item == "mmoutstock";
  QPointer<QWidget>& open = sale ? open_sales_screen_ : open_document_entry_;
  const DocumentFactory& factory = sale ? sales_screen_ : document_entry_;
  if (open) {
    if (item == "mmorder" || item == "mmquotation") {
      Ui().Message(DocumentOpenMessage());
      return;
    }
    RestoreChild(open);
    return;
  }
  int mode = item == "mmoutstock" ? 1 : item == "mminstock" ? 3 : item == "mmorder" ? 5 : 7;
  if (!factory) return;
  if (QWidget* window = factory(mode)) {
    open = window;
    OpenChild(window);
  }
}

void TMAIN::OpenItem(const QString& item) {
  if (item == "EXIT1") return EXIT1Click();
  if (item == "KORVANE1") return KORVANE1Click();
  QAction* action = Item(item);
  // An entry under a disabled menu cannot be reached either.
  if (!action || !action->isEnabled() || !Item(top_of_.value(item, item))->isEnabled()) return;
  if (const HelpPage* page = HelpPageOf(item.toStdString()))
    return OpenHelpPage(QString::fromUtf8(page->page));
  if (item == "mminstock" || item == "mmoutstock" || item == "mmorder" || item == "mmquotation")
    return OpenDocumentItem(item);
  // One login window at a time: a second one on top of the first would only hide it.
  if (item == "mmlogin1" && open_login_) {
    RestoreChild(open_login_);
    return;
  }
  // A file nobody here may write opens for one user only: after a login every window's
  // own connection would be refused beside it. The start said so; a login says it again
  // rather than open onto windows that cannot open.
  if (item == "mmlogin1") {
    if (const std::string said = ReadOnlyDataMessage(); !said.empty()) {
      Ui().Message(QString::fromStdString(said), MessageKind::Error);
      return;
    }
  }
  auto factory = factories_.find(item);
  if (factory == factories_.end()) return;
  QWidget* window = nullptr;
  // A window that cannot reach its data (file missing, locked, damaged) says why instead
  // of taking the program down. The login window on a damaged file offers the repair: the
  // database tools need a login.
  bool damaged = false;
  if (!GuardedSeeingDamage([&] { window = factory.value()(); }, &damaged)) {
    if (damaged && item == "mmlogin1") OfferRepair(LoginRepairQuestion());
    return;
  }
  if (!window) return;
  if (item == "mmlogin1") open_login_ = window;
  OpenChild(window);
}

void TMAIN::EXIT1Click() { close(); }

void TMAIN::KORVANE1Click() { OpenChild(new TAboutMe); }

void TMAIN::OpenHelpPage(const QString& page) {
  const QString path = QDir::current().absoluteFilePath(page);
  if (!QFileInfo(path).isFile()) {
    Ui().Message(MissingPageMessage(path), MessageKind::Warning);
    return;
  }
  if (!Ui().OpenPage(path)) Ui().Message(PageNotOpenedMessage(path), MessageKind::Warning);
}

QString TMAIN::MissingPageMessage(const QString& path) {
  return QString::fromUtf8("ไม่พบแฟ้ม ") + path +
         QString::fromUtf8("\nหน้านี้ไม่ได้มากับโปรแกรม: วางแฟ้มนี้ไว้ในโฟลเดอร์ที่ใช้เปิดโปรแกรม "
                           "แล้วเลือกเมนูนี้อีกครั้ง");
}

QString TMAIN::PageNotOpenedMessage(const QString& path) {
  return QString::fromUtf8("เปิดแฟ้ม ") + path +
         QString::fromUtf8(" ไม่ได้\nเครื่องนี้ไม่มีโปรแกรมที่เปิดหน้าเว็บนี้ได้ "
                           "กรุณาตั้งเบราว์เซอร์เริ่มต้นของเครื่อง แล้วเลือกเมนูนี้อีกครั้ง");
}

QString TMAIN::BackupReminder() {
  return QString::fromUtf8(
      "วันนี้คุณ.. สำรองข้อมูล หรือยัง...<< ควรสำรองทุกวัน เพื่อความไม่ประมาท >>\n"
      "คัดลอก data.vel เมื่อปิดโปรแกรมทุกเครื่องแล้วเท่านั้น หรือใช้ Compact ในเครื่องมือฐานข้อมูล\n"
      "อ่านวิธีสำรองข้อมูลได้ที่ Help");
}

void TMAIN::closeEvent(QCloseEvent* event) {
  if (!reminded_) {
    reminded_ = true;
    Ui().Message(BackupReminder());
  }
  CloseAllChildren();
  event->accept();
}

void TMAIN::FormCreate(const std::string& command_line_folder, const FolderEnvironment& env) {
  SharedState& shared = Shared();
  DataFolderChoice choice = ChooseDataFolder(command_line_folder, env);
  if (!choice.warning.empty()) {
    qWarning().noquote() << QString::fromStdString(choice.warning);
    Ui().Message(QString::fromUtf8("โฟลเดอร์ข้อมูลที่ตั้งไว้ไม่ใช่ที่อยู่เต็ม (ต้องขึ้นต้นด้วย /) "
                                   "โปรแกรมจึงใช้โฟลเดอร์ข้อมูลเริ่มต้นแทน\n"
                                   "กรุณาแก้การตั้งค่าโฟลเดอร์ข้อมูล (รายละเอียดอยู่ในบันทึกของโปรแกรม)"),
                 MessageKind::Warning);
  }
  shared.SetDataFolder(choice.folder);
  shared.gMaxConnections = kShopSessionSlots;
  shared.gMultiUser = true;
  shared.gPrintCopies = 1;
  PrepareDatabase();
  std::optional<int> port = ReadCashDrawerPortFile(shared.gDataFolder);
  if (port) {
    shared.gCashDrawerPort = *port;
  } else {
    shared.gCashDrawerPort = 0;
    qWarning().noquote() << "cash drawer port file:"
                         << QString::fromStdString(shared.gDataFolder + "app_cash.txt");
    Ui().Message(QString::fromUtf8("แฟ้ม app_cash.txt ในโฟลเดอร์ข้อมูลไม่มีเลขพอร์ตลิ้นชักเก็บเงิน (0 ถึง 8) "
                                   "ลิ้นชักเก็บเงินจึงไม่ทำงาน\n"
                                   "กรุณาเลือกพอร์ตในการตั้งค่าระบบ แล้วบันทึก"),
                 MessageKind::Error);
  }
  SetMenuBeforeLogin();
}

void TMAIN::PrepareDatabase() {
  namespace fs = std::filesystem;
  SharedState& shared = Shared();
  std::error_code ec;
  fs::create_directories(shared.gDataFolder, ec);
  if (ec) {
    // The system's words go to the log; the person reads the folder as it is spelled, and
    // when this user may not make it, the folder it would be made in.
    qWarning().noquote() << "data folder" << QString::fromStdString(shared.gDataFolder) << ":"
                         << QString::fromStdString(ec.message());
    const std::string folder = fs::path(shared.gDatabaseFile).parent_path().string();
    const std::string refused = vel::FolderNotMadeMessage(folder);
    Ui().Message(!refused.empty()
                     ? QString::fromStdString(refused)
                     : QString::fromUtf8("สร้างโฟลเดอร์ข้อมูล ") + QString::fromStdString(folder) +
                           QString::fromUtf8(" ไม่ได้ (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
                                             "กรุณาตรวจสอบว่าผู้ใช้นี้เขียนโฟลเดอร์ข้อมูลได้ "
                                             "แล้วเปิดโปรแกรมใหม่อีกครั้ง"),
                 MessageKind::Error);
    return;
  }
  // Damage that adding the indexes met: the file is offered the repair as an unreadable
  // one is, even when the settings row still reads.
  bool damage_found = false;
  // A file that cannot be used as it is (no right to write it or its folder, no file): no
  // damage, and the person is told what to ask for before anyone logs in.
  const auto say_unusable = [](const std::string& said) {
    Ui().Message(QString::fromStdString(said), MessageKind::Error);
  };
  if (DatabaseBuilder* builder = InstalledDatabaseBuilder()) {
    DatabaseState state = DatabaseState::Existing;
    try {
      state = CreateDatabaseIfMissing(shared.gDatabaseFile, *builder);
    } catch (const std::exception& e) {
      qWarning().noquote() << "create database:" << e.what();
      // A folder this user may not write is said so, with the folder to ask rights for.
      const std::string unwritable = vel::UnwritableFolderMessage(
          fs::path(shared.gDatabaseFile).parent_path().string());
      Ui().Message(!unwritable.empty() ? QString::fromStdString(unwritable)
                   : QString::fromUtf8(
                         ToolFailureOf(e) == ToolFailure::DiskFull
                             ? kStartDiskFullMessage
                             : "สร้างฐานข้อมูลใหม่ไม่ได้ (รายละเอียดอยู่ในบันทึกของโปรแกรม)\n"
                               "กรุณาตรวจสอบว่าโฟลเดอร์ข้อมูลเขียนได้และดิสก์มีที่ว่าง "
                               "แล้วเปิดโปรแกรมใหม่อีกครั้ง"),
                   MessageKind::Error);
      return;
    }
    // A file made by an earlier version gets the indexes this one reads through, while no
    // other workstation has it open; without them every read still answers, more slowly.
    if (state == DatabaseState::Existing) {
      try {
        AddMissingIndexes(shared.gDatabaseFile, *builder);
      } catch (const std::exception& e) {
        qWarning().noquote() << "add indexes:" << e.what();
        if (const StartFailure failure = StartFailureOf(e); !failure.unusable.empty())
          return say_unusable(failure.unusable);
        switch (ToolFailureOf(e)) {
          case ToolFailure::InUse:  // a later start adds them
          case ToolFailure::NoSessionSlot:
          case ToolFailure::NotAllowed:  // said above, with its path
          case ToolFailure::None:
            break;
          case ToolFailure::DiskFull:
            Ui().Message(QString::fromUtf8(kStartDiskFullMessage), MessageKind::Warning);
            break;
          case ToolFailure::Other:
            damage_found = true;
            break;
        }
      }
    }
  } else if (!fs::exists(shared.gDatabaseFile, ec)) {
    Ui().Message(QString::fromUtf8("ยังไม่มีฐานข้อมูล (data.vel) ในโฟลเดอร์ข้อมูล และโปรแกรมรุ่นนี้สร้างฐานข้อมูลเองไม่ได้\n"
                                   "กรุณาติดต่อผู้ดูแลระบบ"),
                 MessageKind::Warning);
  }
  std::optional<StartFailure> failure = ReadStartSettings();
  if (!failure && damage_found) failure = StartFailure{};
  // The settings row reading is not enough: a damaged page of the accounts or of an
  // index the login searches would leave nobody able to log in and reach the tools.
  if (!failure) failure = CheckStartTables();
  if (!failure) return;
  if (!failure->unusable.empty()) return say_unusable(failure->unusable);
  if (failure->kind == ToolFailure::InUse) {
    Ui().Message(QString::fromUtf8(kStartInUseMessage), MessageKind::Warning);
    return;
  }
  if (failure->kind == ToolFailure::DiskFull) {
    Ui().Message(QString::fromUtf8(kStartDiskFullMessage), MessageKind::Error);
    return;
  }
  // Every slot is open at the tills: the file is fine, and a repair could not run anyway.
  if (failure->kind == ToolFailure::NoSessionSlot) {
    Ui().Message(QString::fromUtf8(vel::kNoSessionSlotMessage), MessageKind::Warning);
    return;
  }
  // Nobody can log in to a file that cannot be read, and the database tools need a login:
  // the repair is offered here, before anyone logs in.
  OfferRepair(StartRepairQuestion());
}

void TMAIN::OfferRepair(const std::string& question, QWidget* keep) {
  // It opens the file for exclusive use, so it refuses while another workstation (or a
  // window here) has the file open.
  DatabaseMaintenance* maintenance = InstalledDatabaseMaintenance();
  if (!maintenance) {
    Ui().Message(QString::fromUtf8(kStartStillUnreadableMessage), MessageKind::Error);
    return;
  }
  toolkit::forms::Guarded([&] {
    if (!Ui().Confirm(QString::fromStdString(question))) return;
    CloseChildrenExcept(keep);
    const RepairResult result =
        RepairAskingToKeepWhatReads(*maintenance, Shared().gDatabaseFile);
    // Refused, and the file does not even open beside others: another workstation holds it
    // for itself, a repair or compact that started there after this start looked. The file
    // is left to it, and this till is told to wait for it.
    const auto held_elsewhere = [this] {
      const std::optional<StartFailure> now = ReadStartSettings();
      return now && now->kind == ToolFailure::InUse;
    };
    if (result.failure == ToolFailure::InUse && held_elsewhere()) {
      Ui().Message(QString::fromUtf8(kStartInUseMessage), MessageKind::Warning);
      return;
    }
    const QString outcome = QString::fromStdString(RepairOutcomeMessage(result));
    if (result.failure != ToolFailure::None || (result.lost_rows && !result.kept_partial)) {
      Ui().Message(outcome, MessageKind::Warning);
      return;
    }
    if (ReadStartSettings() || CheckStartTables())
      Ui().Message(QString::fromUtf8(kStartStillUnreadableMessage), MessageKind::Error);
    else
      Ui().Message(outcome);
  });
}

TMAIN::StartFailure TMAIN::StartFailureOf(const std::exception& error) {
  StartFailure failure;
  failure.unusable = vel::DataAccessMessageOf(error);
  failure.kind = ToolFailureOf(error);
  return failure;
}

std::string TMAIN::ReadOnlyDataMessage() {
  const std::string& file = Shared().gDatabaseFile;
  try {
    std::unique_ptr<ShellData> data = OpenShellData(file);
    if (data && data->ReadOnly()) return vel::ReadOnlyFileMessage(file);
  } catch (const std::exception& e) {
    qWarning().noquote() << "read-only check:" << e.what();
  }
  return {};
}

std::optional<TMAIN::StartFailure> TMAIN::CheckStartTables() {
  DatabaseMaintenance* maintenance = InstalledDatabaseMaintenance();
  if (!maintenance) return std::nullopt;
  try {
    maintenance->CheckTables(Shared().gDatabaseFile, StartTables());
    return std::nullopt;
  } catch (const std::exception& e) {
    toolkit::forms::LogError(std::current_exception());
    // A lock held elsewhere is no damage: whoever holds it lets go, and the login reads.
    // Nor is a row another till saved or deleted while the check read it.
    if (!vel::IsDamage(e) && (vel::IsLockConflict(e) || vel::IsChangedElsewhere(e)))
      return std::nullopt;
    return StartFailureOf(e);
  }
}

std::optional<TMAIN::StartFailure> TMAIN::ReadStartSettings() {
  SharedState& shared = Shared();
  try {
    std::unique_ptr<ShellData> data = OpenShellData(shared.gDatabaseFile);
    if (!data) return std::nullopt;
    Row settings = data->SettingsRow();
    int copies = std::atoi(settings["PRINT_COPY"].c_str());
    shared.gPrintCopies = copies >= 1 && copies <= 5 ? copies : 1;
    // Read, but nothing can be saved: every window's connection would be refused beside
    // this one (the engine opens a file nobody may write for one user), and the login
    // would go through to windows that do not open.
    if (data->ReadOnly())
      return StartFailure{ToolFailure::NotAllowed, vel::ReadOnlyFileMessage(shared.gDatabaseFile)};
    return std::nullopt;
  } catch (const NoSettingsRow& e) {
    // The file reads; a repair would not bring the row back.
    Ui().Message(QString::fromStdString(e.what()), MessageKind::Error);
    return std::nullopt;
  } catch (const std::exception& e) {
    toolkit::forms::LogError(std::current_exception());
    return StartFailureOf(e);
  }
}

TAboutMe::TAboutMe(QWidget* parent) : QWidget(parent) {
  setObjectName("AboutMe");
  setWindowTitle(QString::fromUtf8("เกี่ยวกับเรา"));
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setObjectName("Image1");
  picture->setText("KQ");
  picture->setAlignment(Qt::AlignCenter);
  picture->setMinimumSize(96, 96);
  picture->setStyleSheet(
      "QLabel { background: #1d4e89; color: white; font-size: 40px; font-weight: bold; }");
  picture->setToolTip(QString::fromUtf8("เลิก... ครับ"));
  picture->installEventFilter(this);
  auto* title = new QLabel(QString::fromUtf8("Korvane Quendara 2.0\nโปรแกรมบริหารงานขายตรง"), this);
  title->setObjectName("Label1");
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(picture, 0, Qt::AlignCenter);
  layout->addWidget(title);
}

bool TAboutMe::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == "Image1") {
    close();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace app::shell
