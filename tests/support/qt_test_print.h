#pragma once
// GoogleTest prints Qt strings as text (UTF-8) in failure messages, not as arrays of
// 16-bit units. QString lives in the global namespace, so the overloads are found there.
// Include it in every test file of a binary that prints Qt strings: files that see it and
// files that do not would instantiate GoogleTest's printer for QString differently.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
  *os << '{';
  for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
  *os << '}';
}
