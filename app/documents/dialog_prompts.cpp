/*
 * Forwards the document service's questions and messages to the toolkit's shared dialogs,
 * converting UTF-8 strings to QString and an answer back to UTF-8.
 */
#include "app/documents/dialog_prompts.h"

#include <QString>

#include "toolkit/forms/dialogs.h"

namespace app::documents {

std::optional<std::string> UiDocumentPrompts::Input(const std::string& caption,
                                                     const std::string& prompt,
                                                     const std::string& default_value) {
  std::optional<QString> answer = toolkit::forms::Ui().Input(
      QString::fromStdString(caption), QString::fromStdString(prompt),
      QString::fromStdString(default_value));
  // No answer is kept apart from an empty one, which comes back as an empty text.
  if (!answer) return std::nullopt;
  return answer->toStdString();
}

void UiDocumentPrompts::Message(const std::string& text) {
  toolkit::forms::Ui().Message(QString::fromStdString(text));
}

}  // namespace app::documents
