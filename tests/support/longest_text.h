#pragma once
// The longest values a text column holds, for tests that print or show them.
#include <QString>
#include <string>

namespace vel_testing {

// Thai with stacked marks (tone over upper vowel, lower vowels, tails) cut to n
// characters, the longest a CHAR(n) column holds.
inline std::string ThaiOfLength(int n, const char* seed = "น้ำปลาแท้ ญี่ปุ่น ปั๊ม ซีอิ๊ว ถ.เพชรบุรีตัดใหม่ ฎีกา ") {
  const QString pattern = QString::fromUtf8(seed);
  QString s;
  while (s.size() < n) s += pattern;
  s.truncate(n);
  // A blank at the end would be trimmed by the layouts; end on a letter.
  if (s.endsWith(QLatin1Char(' '))) s[n - 1] = QChar(0x0E01);
  return s.toStdString();
}

// Latin capitals in words, so that names and addresses can wrap, cut to n characters.
inline std::string LatinOfLength(int n, const char* seed = "SIAM FISH SAUCE TRADING COMPANY LIMITED HEAD OFFICE ") {
  std::string s;
  while (static_cast<int>(s.size()) < n) s += seed;
  s.resize(static_cast<size_t>(n));
  if (s.back() == ' ') s.back() = 'W';
  return s;
}

}  // namespace vel_testing
