// A small shop's data.vel damaged one page at a time (every 97th byte of the page flipped),
// met as the shop meets it: the program starts (going through, or asking to repair), a
// level-1 user logs in, and the registers, both document windows and three reports open.
// Nothing may leave the shop without a login and a repair, show an English engine sentence
// or a folder, or call damage a lock; after a repair every table is there.
//
// Every page goes through the start, the login and the windows (about a minute under the
// sanitizers). VEL_DAMAGE_SWEEP_PAGE=n runs page n alone, to look at what it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/documents/document_service.h"
#include "app/program/program_services.h"
#include "app/reports/report_frame.h"
#include "app/shell/data_tools.h"
#include "app/shell/main_window.h"
#include "app/shell/passwd_full.h"
#include "app/shell/password_hash.h"
#include "app/shell/shared_state.h"
#include "app/shell/sql_connection.h"
#include "app/shell/sql_shell_data.h"
#include "engine/components/engine_error.h"
#include "engine/core/pages/page.h"
#include "tests/app/reports/fixture_shop.h"
#include "tests/app/shell/temp_dir.h"
#include "toolkit/forms/error_boundary.h"
#include "toolkit/forms/scripted_dialogs.h"
#include "toolkit/report/report_preview.h"
#include "tests/engine/components/backup_files.h"

namespace app::program {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSweepFileHeader = 380;
constexpr size_t kSweepPageSize = 4096;
constexpr const char* kUser = "boss";
constexpr const char* kPassword = "pw-1";

const char* const kTables[] = {"prismsys", "customer", "supply",    "sale",     "product",
                               "market",   "scale",    "declare_product", "invoice", "invoice1",
                               "order0",   "order1",   "tmpord",    "tmpord1",  "quotation",
                               "quotation1", "send",   "pbill"};
const char* const kRegisters[] = {"N44", "N27", "N28", "SQL1", "N91", "scale", "moffice", "N46"};
struct SweepReport {
  const char* item;
  const char* run;
  const char* preview;
};
const SweepReport kReports[] = {{"N33", "SpeedButton3", "SpeedButton4"},
                                {"N37", "SpeedButton3", "SpeedButton4"},
                                {"N34", "SpeedButton2", "BitBtn4"}};

std::string ReadWhole(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

uint16_t TypeOfPage(const std::string& bytes, size_t offset) {
  uint16_t type = 0;
  std::memcpy(&type, bytes.data() + offset + vel::kPageTypeOffset, sizeof type);
  return type;
}

// The shop: the report tests' registers and documents, a supplier or two, and a user of
// each level (a cheap hash: the login's cost is not what is swept).
std::string MakeShopBytes() {
  reports::testing::FixtureShop shop;
  {
    app::shell::SqlConnection sql(shop.file());
    for (const char* no : {"V01", "V02", "V03"})
      sql.Exec("INSERT INTO supply (CUST_NO, CUST_NAME) VALUES (:n, :m)",
               {{"n", app::shell::SqlValue::Text(no)},
                {"m", app::shell::SqlValue::Text(std::string("ผู้ขาย ") + no)}});
  }
  app::shell::SqlShellData data(shop.file());
  for (int level = 1; level <= 5; ++level) {
    app::shell::UserRecord user;
    user.usrname = level == 1 ? kUser : "user" + std::to_string(level);
    user.name = "ผู้ใช้ระดับ " + std::to_string(level);
    user.level = level;
    user.per_no = "S01";
    user.passwd = app::shell::HashPassword(kPassword, 1000);
    data.InsertUser(user);
  }
  return ReadWhole(shop.file());
}

// What one damaged page showed.
struct PageOutcome {
  bool offered_at_start = false;
  bool offered_at_login = false;
  bool logged_in = false;
  bool damage_told = false;  // the Thai damage message, somewhere after the start
  QStringList shown;
};

class DamageSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::shell::InstallSqlDataLayer();
    folder = (dir.path() / "shop").string() + "/";
    file = folder + "data.vel";
    fs::create_directories(folder);
    std::ofstream(folder + "app_cash.txt") << "0\n";
    env.home = (dir.path() / "home").string();
    env.working_directory = dir.path();
  }
  void TearDown() override { app::shell::Shared().ClearUser(); }

  void Place(const std::string& bytes) {
    vel::testing::RemoveBackups(file);
    for (const char* extra : {".tmp", "-journal"}) fs::remove(file + extra);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  }

  void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Every table of the shop answers a count.
  void ExpectEveryTable() {
    app::shell::SqlConnection sql(file);
    for (const char* table : kTables)
      EXPECT_NO_THROW(sql.Select(std::string("SELECT COUNT(*) AS N FROM ") + table)) << table;
  }

  bool Login(app::shell::TMAIN& main, toolkit::forms::ScriptedUiServices& ui) {
    main.OpenItem("mmlogin1");
    Settle();
    auto* login = main.FindChildWindow<app::shell::Tpasswd_full>();
    if (!login) return false;
    auto log_in = [login](const char* name, const char* password) {
      login->findChild<QLineEdit*>("Edit1")->setText(name);
      login->findChild<QLineEdit*>("Edit2")->setText(password);
      login->LoginClick();
      return app::shell::Shared().gUserLevel == 1;
    };
    // A second time when the login offered the repair and it ran: the accounts read again.
    if (log_in(kUser, kPassword) || log_in(kUser, kPassword)) return true;
    // A repair that kept no level-1 account put the shipped first one back: it logs in
    // with the preset password and chooses its own.
    if (!ui.Messages().join("\n").contains(
            QString::fromUtf8(app::shell::kFirstUserRestoredMessage)))
      return false;
    ui.AnswerPassword(QStringLiteral("n3w-pw"));
    ui.AnswerPassword(QStringLiteral("n3w-pw"));
    return log_in("admin", "1234");
  }

  void OpenWindows(app::shell::TMAIN& main) {
    for (const char* item : kRegisters) {
      main.OpenItem(item);
      Settle();
      main.CloseAllChildren();
      Settle();
    }
    for (const char* item : {"mminstock", "mmoutstock"}) {
      main.OpenItem(item);
      Settle();
      main.CloseAllChildren();
      Settle();
    }
    for (const SweepReport& r : kReports) {
      main.OpenItem(r.item);
      Settle();
      auto* w = main.Children().isEmpty()
                    ? nullptr
                    : qobject_cast<reports::TReportWindow*>(main.Children().back());
      if (w) {
        if (w->Picker1()) {
          w->Picker1()->setDate(QDate(2008, 12, 1));
          w->Picker2()->setDate(QDate(2009, 1, 31));
        }
        if (auto* run = w->findChild<QPushButton*>(r.run)) run->click();
        if (auto* preview = w->findChild<QPushButton*>(r.preview);
            preview && preview->isEnabled())
          preview->click();
      }
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<toolkit::report::ReportPreview*>(top)) top->close();
      main.CloseAllChildren();
      Settle();
    }
  }

  PageOutcome Run(const std::string& bytes) {
    Place(bytes);
    PageOutcome out;
    app::shell::Shared().ClearUser();
    toolkit::forms::ScopedScriptedUi ui;
    // Yes to every question: repair, keep what reads.
    for (int i = 0; i < 8; ++i) ui->AnswerConfirm(true);
    app::shell::TMAIN main;
    RegisterWindows(main);
    main.resize(1366, 768);
    main.FormCreate(folder, env);
    const QString start_question = QString::fromStdString(app::shell::StartRepairQuestion());
    const QString login_question = QString::fromStdString(app::shell::LoginRepairQuestion());
    for (const auto& s : ui->shown()) out.offered_at_start |= s.text == start_question;
    const size_t after_start = ui->shown().size();
    out.logged_in = Login(main, *ui);
    main.CloseAllChildren();
    Settle();
    if (out.logged_in) OpenWindows(main);
    for (size_t i = 0; i < ui->shown().size(); ++i) {
      const auto& s = ui->shown()[i];
      out.shown << s.text;
      out.offered_at_login |= s.text == login_question;
      if (i >= after_start)
        out.damage_told |= s.text.contains(QString::fromUtf8(vel::kDamageMessage));
    }
    main.CloseAllChildren();
    Settle();
    app::shell::Shared().ClearUser();
    return out;
  }

  app::shell::testing::TempDir dir;
  std::string folder, file;
  app::shell::FolderEnvironment env;
};

void ExpectShownAsTheShopShouldSee(const QStringList& shown, const std::string& folder) {
  static const QRegularExpression kEngineWords(
      QStringLiteral("Native error|Cannot|Error|Invalid|InMemory|damaged|[Pp]age|[Tt]able"));
  for (const QString& text : shown) {
    EXPECT_FALSE(text.contains(kEngineWords)) << "English engine words: " << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromStdString(folder))) << text.toStdString();
    EXPECT_FALSE(text.contains("/tmp")) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8(vel::kOtherWorkstationMessage)))
        << "damage shown as a lock: " << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromUtf8(app::documents::kLockConflict)))
        << "damage shown as a lock: " << text.toStdString();
  }
}

TEST_F(DamageSweepTest, EveryDamagedPageLeavesALoginAndARepairAndIsToldInThai) {
  const std::string clean = MakeShopBytes();
  {
    SCOPED_TRACE("the undamaged shop");
    const PageOutcome out = Run(clean);
    EXPECT_TRUE(out.logged_in);
    EXPECT_FALSE(out.offered_at_start);
    EXPECT_FALSE(out.damage_told);
    ExpectShownAsTheShopShouldSee(out.shown, folder);
  }
  int pages = 0, at_start = 0, later = 0, quiet = 0;
  std::map<uint16_t, std::array<int, 3>> by_kind;  // page type: at start, later, unnoticed
  for (size_t offset = kSweepFileHeader; offset + kSweepPageSize <= clean.size();
       offset += kSweepPageSize) {
    ++pages;
    if (const char* only = std::getenv("VEL_DAMAGE_SWEEP_PAGE");
        only && std::atoi(only) != pages - 1)
      continue;
    const uint16_t type = TypeOfPage(clean, offset);
    std::string bytes = clean;
    for (size_t i = 0; i < kSweepPageSize; i += 97)
      bytes[offset + i] = static_cast<char>(bytes[offset + i] ^ 0xff);
    SCOPED_TRACE("page " + std::to_string((offset - kSweepFileHeader) / kSweepPageSize) +
                 " of type " + std::to_string(type));
    const PageOutcome out = Run(bytes);
    // The start goes through or asks to repair; either way a level-1 user logs in after
    // it (the repair, when asked, was answered yes).
    EXPECT_TRUE(out.logged_in) << "nobody can log in; the repair "
                               << (out.offered_at_start || out.offered_at_login ? "was" : "was not")
                               << " offered";
    // The login's own offer is for a repair declined at start: with every repair accepted,
    // damage that keeps the login from reading was the start's to find.
    EXPECT_FALSE(out.offered_at_login) << "the start let damage through to the login";
    ExpectShownAsTheShopShouldSee(out.shown, folder);
    if (out.offered_at_start) {
      ++at_start;
      ++by_kind[type][0];
      ExpectEveryTable();
    } else if (out.damage_told) {
      ++later;
      ++by_kind[type][1];
    } else {
      ++quiet;
      ++by_kind[type][2];
    }
  }
  for (const auto& [type, counts] : by_kind)
    std::printf("page type %u: %d offered the repair at start, %d met later, %d unnoticed\n",
                static_cast<unsigned>(type), counts[0], counts[1], counts[2]);
  std::printf("damage sweep: %d pages, %d offered the repair at start, %d met later, %d "
              "unnoticed\n",
              pages, at_start, later, quiet);
  if (!std::getenv("VEL_DAMAGE_SWEEP_PAGE")) {
    EXPECT_GT(at_start, 0);
  }
}

}  // namespace
}  // namespace app::program
