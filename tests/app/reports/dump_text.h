#pragma once
// The text of a report item as a page model's dump gives it.
#include <QString>
#include <QStringList>

namespace app::reports::testing {

// The text of the first item named `name` in `dump` (PageModel::Dump), without its quotes;
// empty when there is none.
inline QString DumpText(const QString& dump, const QString& name) {
  for (const QString& line : dump.split('\n')) {
    if (!line.startsWith("  text " + name + " ")) continue;
    const int quote = static_cast<int>(line.indexOf('"'));
    return line.mid(quote + 1, line.size() - quote - 2);
  }
  return {};
}

}  // namespace app::reports::testing
