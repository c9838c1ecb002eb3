#pragma once
// The one writer of every CSV export: lines collected in order, then saved as TIS-620
// bytes with CR LF after every line. A data line is a row of fields, each in double
// quotes and joined by single commas; a double quote inside a value is doubled, so a
// value holding quotes or commas reads back as one field. Header and trailer lines are
// written as they stand.
#include <string>
#include <string_view>
#include <vector>

namespace app::reports {

class CsvWriter {
 public:
  void Clear() { lines_.clear(); }
  // A line as it stands (UTF-8).
  void AddLine(std::string_view text);
  // A row of fields (UTF-8).
  void AddRow(const std::vector<std::string>& fields);

  const std::vector<std::string>& lines() const { return lines_; }
  // The file's bytes; std::invalid_argument when a character has no TIS-620 byte.
  std::string Bytes() const;
  // Writes the file, replacing one that exists; std::runtime_error naming the file when it
  // cannot be written.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<std::string> lines_;
};

// A number as an export writes it: the general format (up to 15 significant digits, no
// thousands separators, no trailing zeros).
std::string CsvNumber(double value);

}  // namespace app::reports
