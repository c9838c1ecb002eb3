#pragma once
// The one way the program talks to the person at the screen outside its own windows:
// messages, Yes/No questions, input boxes, password prompts, file, folder and print
// dialogs, and pages handed to the desktop to open. Windows never call QMessageBox,
// QFileDialog or QDesktopServices themselves; they ask Ui(), so a test can install a
// ScriptedUiServices, script the answers and read back every text that would have been
// shown and every page that would have been opened.
//
// Ui() is never null: until something is installed it is the Qt implementation.
#include <QString>
#include <QStringList>
#include <optional>

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

namespace toolkit::forms {

enum class MessageKind { Information, Warning, Error };
// The answer a question's Enter key gives: No where Yes would throw something away.
enum class DefaultAnswer { Yes, No };

class UiServices {
 public:
  virtual ~UiServices() = default;

  // A message with an OK button.
  virtual void Message(const QString& text, MessageKind kind = MessageKind::Information,
                       const QString& caption = {}) = 0;
  // A Yes/No question; true for Yes.
  virtual bool Confirm(const QString& text, const QString& caption = {},
                       DefaultAnswer default_answer = DefaultAnswer::Yes) = 0;
  // An input box with a default; nullopt when cancelled.
  virtual std::optional<QString> Input(const QString& caption, const QString& prompt,
                                       const QString& default_value = {}) = 0;
  // A masked input; nullopt when cancelled. The answer is never logged or kept.
  virtual std::optional<QString> Password(const QString& caption, const QString& prompt) = 0;
  // File and folder choices; an empty string when cancelled. The save dialog asks nothing
  // about a name that exists: SaveFileNameWithExtension does.
  virtual QString OpenFileName(const QString& caption, const QString& dir,
                               const QString& filter) = 0;
  virtual QString SaveFileName(const QString& caption, const QString& dir,
                               const QString& filter) = 0;
  virtual QString FolderName(const QString& caption, const QString& dir) = 0;
  // The print dialog for printer; false when cancelled.
  virtual bool ChoosePrinter(QPrinter& printer) = 0;
  // Hands a file (a page) to the desktop, which opens it with its default handler (a web
  // page in the browser); false when the desktop did not take it (no handler for it).
  virtual bool OpenPage(const QString& absolute_path) = 0;
};

// The services in use. Never null.
UiServices& Ui();
// Installs services (borrowed; null puts the Qt implementation back) and returns the
// previous ones, so a test can restore them.
UiServices* SetUi(UiServices* services);

// The save dialog; a name typed without an extension gets default_extension (as the
// dialog's filter names it), so "receipt1" is saved as "receipt1.pdf". When a file of the
// final name exists the person is asked, once, whether to replace it (Enter answers No).
// Empty when cancelled or not to be replaced.
QString SaveFileNameWithExtension(const QString& caption, const QString& filter,
                                  const QString& default_extension);
// The same without the question, for a caller that writes other files beside the one
// chosen and asks about them all at once (ConfirmReplacing) before it writes any.
QString SaveFileNameAddingExtension(const QString& caption, const QString& filter,
                                    const QString& default_extension);
// Asks once, when any of files exists, whether to replace them: one file is named; of
// several, the question says how many and names the first. Enter answers No. True when
// none exists or the person answers Yes.
bool ConfirmReplacing(const QStringList& files);

// Room beside a title in a title bar: the window's icon and its buttons.
inline constexpr int kTitleBarRoom = 160;
// Makes a dialog at least as wide as its title needs, so the title bar never elides it.
void WidenForTitle(QDialog& dialog);
// Qt's file dialog with the program's Thai where Qt has none: the list's headings and the
// tool buttons' tips.
void ThaiFileDialog(QFileDialog& dialog);

// The real dialogs, parented to the active window.
class QtUiServices : public UiServices {
 public:
  void Message(const QString& text, MessageKind kind, const QString& caption) override;
  bool Confirm(const QString& text, const QString& caption, DefaultAnswer default_answer) override;
  std::optional<QString> Input(const QString& caption, const QString& prompt,
                               const QString& default_value) override;
  std::optional<QString> Password(const QString& caption, const QString& prompt) override;
  QString OpenFileName(const QString& caption, const QString& dir, const QString& filter) override;
  QString SaveFileName(const QString& caption, const QString& dir, const QString& filter) override;
  QString FolderName(const QString& caption, const QString& dir) override;
  bool ChoosePrinter(QPrinter& printer) override;
  bool OpenPage(const QString& absolute_path) override;
};

}  // namespace toolkit::forms
