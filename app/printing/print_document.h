#pragma once
// What a printed layout prints, as values: the request a document window hands over
// (number, kind, sub-kind, delivery data, special request) and the rows read for it
// (header, lines, party, delivery row, settings). A layout never reads process-wide
// state; whatever it prints comes from these.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/value.h"

namespace app::printing {

enum class LayoutId;

// The receiver of the document shown on the sales-document screen (its send row as the
// screen holds it; the slips print these).
struct DeliveryData {
  std::string name;
  std::string address1;
  std::string address2;
  std::string address4;
  std::string tel;
  std::string landmark;
};

struct PrintRequest {
  std::string doc_no;  // INV_NO
  int kind = 0;        // document mode 1 to 8
  int sub_kind = 0;    // 0 document set, 1 delivery note, 2 receipt
  DeliveryData delivery;
  std::string sale_request;  // the document's special request (REQ)
};

// One row by column name (letter case ignored). A missing column reads as null.
class Row {
 public:
  void Set(std::string_view column, platform::dataset::Value value);
  const platform::dataset::Value& Get(std::string_view column) const;
  std::string Text(std::string_view column) const;  // as stored, "" when null
  double Number(std::string_view column) const;     // 0 when null or not a number
  bool empty() const { return values_.empty(); }
  const std::map<std::string, platform::dataset::Value>& values() const { return values_; }

 private:
  std::map<std::string, platform::dataset::Value> values_;  // upper-case names
};

struct PrintDocument {
  Row header;
  std::vector<Row> lines;  // in the order of entry (AUTO)
  Row party;               // empty when the party code is not in the register
  Row send;                // empty when the layout reads none or the document has none
  Row settings;            // the prismsys row
};

// The tables a layout reads.
struct LayoutTables {
  const char* header;
  const char* lines;
  const char* party;
  bool send;
};
LayoutTables TablesOf(LayoutId id);

// Reads a document for a layout. Each call reads afresh (a report generated again,
// as when printing from the preview, prints what the tables hold then).
class PrintDataReader {
 public:
  virtual ~PrintDataReader() = default;
  virtual PrintDocument Read(LayoutId layout, const std::string& doc_no) = 0;
};

// Reads through a database component of its own on the program's database file, with
// read-only queries and named parameters; connected on the first query, closed when the
// reader goes.
struct DatabaseSettings {
  std::string database_file;
  // Slots of a file this connection would make; an existing file keeps its own (0: the
  // engine's default).
  int max_connections = 0;
  bool multi_user = true;
};
std::unique_ptr<PrintDataReader> MakeSqlPrintDataReader(const DatabaseSettings& settings);
// The business record and settings row (prismsys), read on a connection of its own.
Row ReadBusinessRecord(const DatabaseSettings& settings);

// Trim of blanks at both ends.
std::string Trim(std::string_view text);

}  // namespace app::printing
