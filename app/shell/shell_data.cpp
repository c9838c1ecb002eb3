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

bool UnchangedSince(const Row& read, const Row& stored, const Row& values) {
  auto value = [](const Row& row, const std::string& column) {
    auto it = row.find(column);
    return it == row.end() ? std::string() : it->second;
  };
  for (const auto& [column, written] : values)
    if (value(read, column) != value(stored, column)) return false;
  return true;
}

std::string FoldCase(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace app::shell
