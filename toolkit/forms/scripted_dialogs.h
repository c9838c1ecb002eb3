#pragma once
// UiServices for tests: every question is answered from a queue the test fills, and
// every text shown and every page handed to the desktop is recorded. A question with no
// scripted answer fails loudly (it throws), so a test never hangs on a dialog nobody
// expected.
#include <deque>
#include <stdexcept>
#include <vector>

#include "toolkit/forms/dialogs.h"

namespace toolkit::forms {

class ScriptedUiServices : public UiServices {
 public:
  struct Shown {
    QString kind;  // "message", "confirm", "input", "password", "open", "save", "folder",
                   // "print", "page"
    QString caption;
    QString text;  // a page's: its path
    bool default_no = false;  // a question whose Enter key answers No
  };

  // Answers, taken in order by the questions that ask for them.
  void AnswerConfirm(bool yes) { confirms_.push_back(yes); }
  void AnswerInput(std::optional<QString> answer) { inputs_.push_back(std::move(answer)); }
  void AnswerPassword(std::optional<QString> answer) {
    passwords_.push_back(std::move(answer));
  }
  void AnswerFile(QString path) { files_.push_back(std::move(path)); }
  void AnswerPrinter(bool ok) { printers_.push_back(ok); }
  // Whether the desktop takes the pages handed to it (it does until told otherwise).
  void DesktopOpensPages(bool opens) { desktop_opens_pages_ = opens; }

  const std::vector<Shown>& shown() const { return shown_; }
  // The texts of the messages shown, in order.
  QStringList Messages() const { return TextsOf("message"); }
  // The texts of the Yes/No questions asked, in order.
  QStringList Questions() const { return TextsOf("confirm"); }
  // The paths of the pages handed to the desktop, in order.
  QStringList Pages() const { return TextsOf("page"); }
  void Clear() { shown_.clear(); }
  // True when every scripted answer was used.
  bool AllAnswered() const;

  void Message(const QString& text, MessageKind kind, const QString& caption) override;
  bool Confirm(const QString& text, const QString& caption,
               DefaultAnswer default_answer) override;
  std::optional<QString> Input(const QString& caption, const QString& prompt,
                               const QString& default_value) override;
  std::optional<QString> Password(const QString& caption, const QString& prompt) override;
  QString OpenFileName(const QString& caption, const QString& dir,
                       const QString& filter) override;
  QString SaveFileName(const QString& caption, const QString& dir,
                       const QString& filter) override;
  QString FolderName(const QString& caption, const QString& dir) override;
  bool ChoosePrinter(QPrinter& printer) override;
  bool OpenPage(const QString& absolute_path) override;

 private:
  QStringList TextsOf(const char* kind) const;
  template <typename T>
  T Take(std::deque<T>& queue, const char* what);

  std::vector<Shown> shown_;
  std::deque<bool> confirms_;
  std::deque<std::optional<QString>> inputs_;
  std::deque<std::optional<QString>> passwords_;
  std::deque<QString> files_;
  std::deque<bool> printers_;
  bool desktop_opens_pages_ = true;
};

// Installs scripted services for one scope and puts the previous ones back.
class ScopedScriptedUi {
 public:
  ScopedScriptedUi() : previous_(SetUi(&ui_)) {}
  ~ScopedScriptedUi() { SetUi(previous_); }
  ScopedScriptedUi(const ScopedScriptedUi&) = delete;
  ScopedScriptedUi& operator=(const ScopedScriptedUi&) = delete;
  ScriptedUiServices* operator->() { return &ui_; }
  ScriptedUiServices& operator*() { return ui_; }

 private:
  ScriptedUiServices ui_;
  UiServices* previous_;
};

}  // namespace toolkit::forms
