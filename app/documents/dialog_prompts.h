#pragma once
// The document service's questions and messages through the program's UI services, so a
// window's first-number question and the save's messages look like every other dialog and
// a test scripts them the same way.
#include "app/documents/document_service.h"

namespace app::documents {

class UiDocumentPrompts : public DocumentPrompts {
 public:
  std::optional<std::string> Input(const std::string& caption, const std::string& prompt,
                                    const std::string& default_value) override;
  void Message(const std::string& text) override;
};

}  // namespace app::documents
