/*
 * Collects lines in memory, then encodes them as CP874 with CRLF endings and writes them to a file
 * in one go.
 */
#include "app/reports/csv_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/text/cp874.h"
#include "platform/text/number_text.h"

namespace app::reports {

void CsvWriter::AddLine(std::string_view text) { lines_.emplace_back(text); }

void CsvWriter::AddRow(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    for (char c : fields[i]) {
      // A quote inside a field is doubled: a"b is written as "a""b". Commas need no such care, as
      // every field is quoted.
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  lines_.push_back(std::move(line));
}

std::string CsvWriter::Bytes() const {
  std::string bytes;
  for (const std::string& line : lines_) {
    bytes += platform::text::Utf8ToCp874OrThrow(line);
    bytes += "\r\n";
  }
  return bytes;
}

void CsvWriter::SaveToFile(const std::string& path) const {
  // Encoding comes before opening, so text that cannot be encoded throws while an existing file is
  // still intact.
  const std::string bytes = Bytes();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  // The flush brings out errors on buffered data here, because the result of fclose is dropped by
  // the smart pointer.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0) {
    throw std::runtime_error("Cannot write file \"" + path + "\". " + std::strerror(errno));
  }
}

std::string CsvNumber(double value) { return platform::text::FloatToStr(value); }

}  // namespace app::reports
