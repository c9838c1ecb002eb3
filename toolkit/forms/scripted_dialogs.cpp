/*
 * Stands in for the dialogs by recording each call and then answering it from a queue. Questions
 * record themselves before they take an answer, and that order matters: the error for an empty
 * queue quotes the newest record, which must be the question that failed. Messages and pages need
 * no queued answer.
 */
#include "toolkit/forms/scripted_dialogs.h"

namespace toolkit::forms {

// Defined here rather than in the header because only the members below instantiate it.
template <typename T>
T ScriptedUiServices::Take(std::deque<T>& queue, const char* what) {
  if (queue.empty()) {
    QString last = shown_.empty() ? QString() : shown_.back().text;
    throw std::logic_error(std::string("no scripted answer for ") + what + ": " +
                           last.toStdString());
  }
  // The answer is moved out first, since pop_front destroys the element.
  T answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

QStringList ScriptedUiServices::TextsOf(const char* kind) const {
  QStringList texts;
  for (const Shown& s : shown_)
    if (s.kind == kind) texts << s.text;
  return texts;
}

// Looks at the queues alone, so clearing the records does not change the result.
bool ScriptedUiServices::AllAnswered() const {
  return confirms_.empty() && inputs_.empty() && passwords_.empty() && files_.empty() &&
         printers_.empty();
}

void ScriptedUiServices::Message(const QString& text, MessageKind, const QString& caption) {
  shown_.push_back({"message", caption, text});
}

bool ScriptedUiServices::Confirm(const QString& text, const QString& caption,
                                 DefaultAnswer default_answer) {
  shown_.push_back({"confirm", caption, text, default_answer == DefaultAnswer::No});
  return Take(confirms_, "confirm");
}

// An empty optional in the queue is itself an answer, distinct from an empty queue, which throws.
std::optional<QString> ScriptedUiServices::Input(const QString& caption, const QString& prompt,
                                                 const QString&) {
  shown_.push_back({"input", caption, prompt});
  return Take(inputs_, "input");
}

std::optional<QString> ScriptedUiServices::Password(const QString& caption,
                                                    const QString& prompt) {
  shown_.push_back({"password", caption, prompt});
  return Take(passwords_, "password");
}

QString ScriptedUiServices::OpenFileName(const QString& caption, const QString&,
                                         const QString&) {
  shown_.push_back({"open", caption, {}});
  // Open, save and folder questions share one queue, so paths must be queued in the order the
  // questions come, whatever their kind.
  return Take(files_, "open file");
}

QString ScriptedUiServices::SaveFileName(const QString& caption, const QString&,
                                         const QString&) {
  shown_.push_back({"save", caption, {}});
  return Take(files_, "save file");
}

QString ScriptedUiServices::FolderName(const QString& caption, const QString&) {
  shown_.push_back({"folder", caption, {}});
  return Take(files_, "folder");
}

bool ScriptedUiServices::ChoosePrinter(QPrinter&) {
  shown_.push_back({"print", {}, {}});
  return Take(printers_, "printer");
}

// Answers from a lasting flag, so one setting holds for every later page.
bool ScriptedUiServices::OpenPage(const QString& absolute_path) {
  shown_.push_back({"page", {}, absolute_path});
  return desktop_opens_pages_;
}

}  // namespace toolkit::forms
