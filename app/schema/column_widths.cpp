/*
 * Finds how many characters a text column can hold by reading the schema script itself. The first
 * call of ColumnWidth blanks the comments, upper-cases the text and collects the CHAR and VARCHAR
 * sizes into a map, which later calls only search. Keys and lookups both go through Upper, which
 * is what makes the letter case of a name irrelevant.
 */
#include "app/schema/column_widths.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

namespace app::schema {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for a negative char, so each byte goes through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The script's text with its "--" comments blanked, so a word in a comment is never taken
// for a statement's.
std::string WithoutComments(std::string_view script) {
  std::string out(script);
  // Line breaks stay, as ReadWidths takes one column from each line.
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '-' && out[i + 1] == '-')
      while (i < out.size() && out[i] != '\n') out[i++] = ' ';
  return out;
}

// "TABLE.COLUMN" -> width, for every CHAR(n) and VARCHAR(n) column of every CREATE TABLE.
// The schema's statements are one column a line: name, type, optional size in brackets.
std::map<std::string, int> ReadWidths(std::string_view script) {
  std::map<std::string, int> widths;
  std::string text = Upper(WithoutComments(script));
  size_t at = 0;
  while ((at = text.find("CREATE TABLE", at)) != std::string::npos) {
    size_t open = text.find('(', at);
    if (open == std::string::npos) break;
    // 12 is the length of "CREATE TABLE".
    size_t name_begin = at + 12;
    while (name_begin < open && !IsNameCharacter(text[name_begin])) ++name_begin;
    size_t name_end = name_begin;
    while (name_end < open && IsNameCharacter(text[name_end])) ++name_end;
    std::string table = text.substr(name_begin, name_end - name_begin);
    size_t end = text.find(';', open);
    if (end == std::string::npos) end = text.size();
    size_t line_begin = open + 1;
    while (line_begin < end) {
      size_t line_end = text.find('\n', line_begin);
      // The last column may share its line with the closing semicolon.
      if (line_end == std::string::npos || line_end > end) line_end = end;
      std::string line = text.substr(line_begin, line_end - line_begin);
      // Moved on before the checks below, whose continue would otherwise repeat this line forever.
      line_begin = line_end + 1;
      size_t p = 0;
      while (p < line.size() && !IsNameCharacter(line[p])) ++p;
      size_t q = p;
      while (q < line.size() && IsNameCharacter(line[q])) ++q;
      std::string column = line.substr(p, q - p);
      while (q < line.size() && line[q] == ' ') ++q;
      size_t r = q;
      while (r < line.size() && IsNameCharacter(line[r])) ++r;
      std::string type = line.substr(q, r - q);
      // A line "INV_NO CHAR(12)," gives INV_NO, CHAR and 12, while "PRIMARY KEY (INV_NO)" gives
      // the type KEY and is passed over.
      if (column.empty() || (type != "CHAR" && type != "VARCHAR")) continue;
      size_t bracket = line.find('(', r);
      if (bracket == std::string::npos) continue;
      int width = std::atoi(line.c_str() + bracket + 1);
      if (width > 0) widths[table + "." + column] = width;
    }
    at = end;
  }
  return widths;
}

}  // namespace

int ColumnWidth(std::string_view table, std::string_view column) {
  static const std::map<std::string, int> widths = ReadWidths(ShippedTablesText());
  auto it = widths.find(Upper(table) + "." + Upper(column));
  return it == widths.end() ? 0 : it->second;
}

}  // namespace app::schema
