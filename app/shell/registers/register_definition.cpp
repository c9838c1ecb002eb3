/*
 * Helpers for rows, texts and list positions that the register editors share. ValueOf reads a
 * missing column as empty text, and the address and lookup code rely on that. In RowList,
 * SetKeeping notes the code in view, and SetOn swaps the rows and finds that code again, so the
 * position follows the record rather than its index.
 */
#include "app/shell/registers/register_definition.h"

#include <algorithm>

#include "platform/text/number_text.h"

namespace app::shell {

const std::vector<std::string>& CreditTerms() {
  static const std::vector<std::string> terms = {
      "สด",     "3 ว.", "7 ว.", "15 ว.", "30 ว.", "45 ว.", "60 ว.", "90 ว.",
      "120 ว.", "0 ด.", "1 ด.", "2 ด.",  "3 ด.",  "4 ด.",  "5 ด.",  "6 ด."};
  return terms;
}

std::string Trimmed(const std::string& s) {
  // The bytes are compared as unsigned: where char is signed, the bytes of UTF-8 Thai letters
  // would be negative and get trimmed as blanks.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string EnvelopeSenderAddress(const Row& business) {
  std::string address;
  bool first = true;
  for (const char* column : {"OF_ADD1", "OF_ADD2", "OF_ADD4", "OF_ZIP"}) {
    std::string value = registers::ValueOf(business, column);
    if (Trimmed(value).empty()) {
      first = false;
      continue;
    }
    // The first part stands alone; every later one follows a blank.
    address += (first ? "" : " ") + value;
    first = false;
  }
  return address;
}

namespace registers {

std::string ValueOf(const Row& row, const char* column) {
  auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

std::string Shortest(const std::string& text) {
  double number = 0;
  if (text.empty() || !platform::text::TryStrToFloat(text, &number)) return text;
  return platform::text::FloatToStr(number);
}

void RowList::Set(std::vector<Row> fresh) {
  rows = std::move(fresh);
  // With current 5 and three fresh rows this gives 2; with no rows it gives -1.
  if (current >= Count()) current = Count() - 1;
}

bool RowList::SetOn(std::vector<Row> fresh, const char* column, const std::string& code) {
  Set(std::move(fresh));
  const int row = FindExact(column, code);
  if (row < 0) return false;
  current = row;
  return true;
}

bool RowList::SetKeeping(std::vector<Row> fresh, const char* column) {
  if (current < 0) {
    Set(std::move(fresh));
    return true;
  }
  // The code is copied out before SetOn replaces the rows it comes from.
  const std::string code = ValueOf(Current(), column);
  return SetOn(std::move(fresh), column, code);
}

Row RowList::Current() const {
  if (current < 0 || current >= Count()) return {};
  return rows[current];
}

// The empty case is split off because clamp needs its upper bound, here Count() - 1, not to fall
// below 0.
void RowList::MoveTo(int index) { current = rows.empty() ? -1 : std::clamp(index, 0, Count() - 1); }

int RowList::Find(const char* column, const std::string& text, bool partial) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string value = ValueOf(rows[i], column);
    // A partial search for empty text matches the first row; a value shorter than the text never
    // matches.
    if (partial ? value.compare(0, text.size(), text) == 0 : FoldCase(value) == FoldCase(text))
      return i;
  }
  return -1;
}

int RowList::FindExact(const char* column, const std::string& code) const {
  for (int i = 0; i < Count(); ++i)
    if (ValueOf(rows[i], column) == code) return i;
  return -1;
}

}  // namespace registers
}  // namespace app::shell
