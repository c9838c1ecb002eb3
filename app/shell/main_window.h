#pragma once
// TMAIN: the program's main window and the MDI parent of every other window. It chooses
// the data folder and the database file at start, fills the shared connection and
// printing values, keeps its menu in the state the logged-in user's level allows, and
// opens each window from its menu as a fresh MDI child.
//
// A menu entry opens a window only once a window is registered for it; entries whose
// windows are not part of the program yet stay disabled whatever the level allows. The
// Help pages (the bar's "บริการ", "วิธีใช้งาน", "Cannot Read THAI") are handed to the
// desktop's browser from the folder the program was started in, at any level.
// Logging out, and a login that changes the user, close every open window, so nothing
// the previous user opened stays usable.
#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "app/shell/data_folder.h"
#include "app/shell/data_tools.h"
#include "app/shell/menu_rights.h"
#include "toolkit/forms/mdi_frame.h"

namespace app::shell {

class TMAIN : public toolkit::forms::MdiFrame {
  Q_OBJECT

 public:
  using WindowFactory = std::function<QWidget*()>;

  explicit TMAIN(QWidget* parent = nullptr);
  ~TMAIN() override;

  // Start-up: data folder (command line, setting or default), database file, connection
  // values, printing copies and the cash-drawer port; the menu before login. Problems are
  // shown through the UI services; the menu ends in the before-login state either way.
  void FormCreate(const std::string& command_line_folder, const FolderEnvironment& env);

  // The menu entry of a component name ("mmlogin1", "N44", "mmback" ...), or nullptr.
  QAction* Item(const QString& name) const;
  // Names of every entry, in menu order.
  QStringList ItemNames() const { return order_; }

  // Makes item open the window factory creates.
  void RegisterWindow(const QString& item, WindowFactory factory);

  // The two document windows, made for a document mode (1 sale, 3 purchase into stock,
  // 5 purchase order, 7 quotation). The general document-entry window serves the
  // purchase, purchase-order and quotation entries, the sales screen the sale entry; an
  // open one is brought back as it is (in the mode it has) instead of a second one.
  using DocumentFactory = std::function<QWidget*(int doc_mode)>;
  void RegisterDocumentEntryWindow(DocumentFactory factory);  // Tmobile
  void RegisterSalesScreen(DocumentFactory factory);          // Tsale_button
  static QString DocumentOpenMessage();
  bool HasWindow(const QString& item) const { return factories_.contains(item); }

  // Puts the menu into the state before login.
  void SetMenuBeforeLogin();
  // The menu of a level (0 after a failed login).
  void ApplyLevel(int level);
  // A successful login of user at level: a different user than before closes every
  // window but keep (the login window). A user who may run the database tools is told
  // once per run when the file has fewer session slots than the program makes.
  void UserLoggedIn(const std::string& user, int level, QWidget* keep);
  // A failed login: every window but keep closes and the menu of level 0 applies.
  void LoginFailed(QWidget* keep);
  // Logout: every window but keep closes, the menu returns to the state before login and
  // the level to 0.
  void Logout(QWidget* keep);

  // Damage met where nobody could log in (the start, the login, the login window's
  // opening): asks question and, on yes, repairs with the repair's second question and
  // says how it ended. The database tools need a login, so this is the way to the repair
  // there. Every window but keep is closed first: the repair needs the file to itself.
  void OfferRepair(const std::string& question, QWidget* keep = nullptr);

  // Menu handlers.
  void OpenItem(const QString& item);  // creates the item's window
  void EXIT1Click();
  void KORVANE1Click();  // the about box

  static QString BackupReminder();
  // What a Help entry says when its page (path as looked for) is not there, or when the
  // desktop did not open it.
  static QString MissingPageMessage(const QString& path);
  static QString PageNotOpenedMessage(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  // The document entries: restore the open window of their kind, refuse, or open one.
  void OpenDocumentItem(const QString& item);
  // A Help page, relative to the current folder: handed to the desktop, or said missing.
  void OpenHelpPage(const QString& page);
  // Creates the data folder and, when the SQL layer is there, data.vel from the shipped
  // schema; reads the copies to print from the settings row. A file that cannot be opened
  // or read is offered the repair at once, with the repair's two questions.
  void PrepareDatabase();
  // What the start met in the file.
  struct StartFailure {
    ToolFailure kind = ToolFailure::Other;
    // The file cannot be used as it is for want of rights or of the file itself: what the
    // person reads (vel::DataAccessMessageOf, the path whole). No damage, so no repair.
    std::string unusable;
  };
  // Opens the file and reads the copies to print; the failure (its text goes to the log),
  // nullopt when it read (or when it read but holds no settings row, which is said at
  // once: a repair cannot help). A file that opened for reading only fails as unusable.
  std::optional<StartFailure> ReadStartSettings();
  // Reads the tables the login and this window need, records and indexes
  // (StartTables()); the failure, nullopt when they read or nothing can check.
  std::optional<StartFailure> CheckStartTables();
  // The failure an error met at the start is.
  static StartFailure StartFailureOf(const std::exception& error);
  // The read-only message when the file opens for reading only, else empty (an open that
  // fails is left to the login, which says why).
  static std::string ReadOnlyDataMessage();
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption);
  void CloseChildrenExcept(QWidget* keep);

  QHash<QString, QAction*> items_;
  QStringList order_;
  QHash<QString, QString> top_of_;  // entry -> its top menu
  QHash<QString, WindowFactory> factories_;
  DocumentFactory document_entry_, sales_screen_;
  QPointer<QWidget> open_document_entry_, open_sales_screen_;
  // The login window while it is open: another click of its entry brings it back.
  QPointer<QWidget> open_login_;
  MenuState rights_;
  std::string last_user_;
  bool reminded_ = false;
  bool slots_told_ = false;
};

// The about box: an MDI child that frees itself when closed; clicking its picture closes it.
class TAboutMe : public QWidget {
  Q_OBJECT

 public:
  explicit TAboutMe(QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace app::shell
