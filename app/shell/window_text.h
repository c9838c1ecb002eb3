#pragma once
// Thai texts of the windows are UTF-8 literals in the source.
#include <QString>

namespace app::shell {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace app::shell
