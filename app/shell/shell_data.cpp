#include "app/shell/shell_data.h"

namespace app::shell {
namespace {

ShellDataFactory& Factory() {
  static ShellDataFactory factory;
  return factory;
}

}  // namespace

void SetShellDataFactory(ShellDataFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<ShellData> OpenShellData(const std::string& database_file) {
  if (!Factory()) return nullptr;
  return Factory()(database_file);
}

std::string FoldCase(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace app::shell
