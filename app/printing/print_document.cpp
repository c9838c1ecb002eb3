/*
 * Reads the rows a printed layout shows, using read-only queries on a database component that each
 * reader owns. Read reconnects, asks TablesOf which tables the layout uses, then selects the
 * header, the lines and the party in that order, because the party code comes out of the header
 * row. Every query goes through Select, which copies its result into Row values. Row folds column
 * names to upper case both when storing and when looking up, so callers may write them in either
 * case.
 */
#include "app/printing/print_document.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

#include "app/printing/layout_variants.h"
#include "app/printing/print_dispatch.h"
#include "engine/components/database.h"
#include "engine/components/query/query.h"

namespace app::printing {

namespace pd = platform::dataset;

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters for text outside ASCII: toupper is undefined for a negative
  // char other than EOF.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Each layout reads through a database component of its own, which needs a name of its
// own in the session.
std::string NextDatabaseName() {
  // The counter is shared by all readers and atomic, so two of them never draw the same name: the
  // first connection is d_rep1, the next d_rep2, also when one reader reconnects.
  static std::atomic<int> next{0};
  return "d_rep" + std::to_string(++next);
}

class SqlPrintDataReader : public PrintDataReader {
 public:
  explicit SqlPrintDataReader(const DatabaseSettings& settings) : settings_(settings) {}
  ~SqlPrintDataReader() override { Close(); }

  PrintDocument Read(LayoutId layout, const std::string& doc_no) override {
    Connect();
    const LayoutTables tables = TablesOf(layout);
    PrintDocument doc;
    // Table names are joined into the text because a parameter can only stand for a value; the
    // document number is bound instead.
    const std::string header = std::string("select * from ") + tables.header +
                               " where Inv_No = :mInv_No ";
    const std::string lines = std::string("select * from ") + tables.lines +
                              " where Inv_No =:mInv_No order by auto ";
    const std::string party = std::string("select * from ") + tables.party +
                              " where Cust_No =:mCust_No ";
    const pd::Value no = pd::Value::Text(doc_no);
    auto header_rows = Select(header, "mInv_No", no);
    // With no matching row the header stays empty and the read goes on; the party is then looked
    // up with an empty code.
    if (!header_rows.empty()) doc.header = std::move(header_rows.front());
    doc.lines = Select(lines, "mInv_No", no);
    auto party_rows = Select(party, "mCust_No", pd::Value::Text(doc.header.Text("CUST_NO")));
    if (!party_rows.empty()) doc.party = std::move(party_rows.front());
    if (tables.send) {
      auto send_rows = Select("select * from send where Inv_No =:mInv_No ", "mInv_No", no);
      if (!send_rows.empty()) doc.send = std::move(send_rows.front());
    }
    doc.settings = Settings();
    return doc;
  }

  // The business record and settings row.
  Row Settings() {
    // Called from Read, this reuses the connection just made; called on a fresh reader, as
    // ReadBusinessRecord does, it connects first.
    if (!db_) Connect();
    auto rows = Select("select * from prismsys ", {}, {});
    return rows.empty() ? Row() : std::move(rows.front());
  }

 private:
  std::vector<Row> Select(const std::string& sql, const std::string& param,
                          const pd::Value& value) {
    vel::TVelQuery query;
    // The query finds its connection by this name, so it must equal the one Connect gave the
    // database.
    query.SetDatabaseName(name_);
    query.SQL().Add(sql);
    query.SetReadOnly(true);
    if (!param.empty()) {
      query.Prepare();
      query.ParamByName(param).SetValue(value);
    }
    query.Open();
    std::vector<Row> rows;
    for (query.First(); !query.Eof(); query.Next()) {
      Row row;
      for (int32_t i = 0; i < query.FieldCount(); ++i) {
        const pd::TField& f = query.Fields(i);
        // Columns whose names differ only in case share one entry, and the later one wins.
        row.Set(f.FieldName(), f.GetValue());
      }
      rows.push_back(std::move(row));
    }
    query.Close();
    return rows;
  }

  // Reconnects on every read, so the settings in force now are the ones used.
  void Connect() {
    Close();
    db_ = std::make_unique<vel::TVelDatabase>();
    name_ = NextDatabaseName();
    db_->SetDatabaseName(name_);
    db_->SetDatabaseFileName(settings_.database_file);
    if (settings_.max_connections > 0) db_->MaxConnections = settings_.max_connections;
    db_->MultiUser = settings_.multi_user;
  }

  void Close() {
    if (!db_) return;
    try {
      db_->Close();
    } catch (...) {
      // A read-only connection has nothing to keep; closing goes on regardless.
    }
    // Outside the try, so the component goes even when closing threw; the null pointer tells
    // Settings to connect again.
    db_.reset();
  }

  DatabaseSettings settings_;
  std::string name_;
  std::unique_ptr<vel::TVelDatabase> db_;
};

}  // namespace

void Row::Set(std::string_view column, pd::Value value) {
  values_[Upper(column)] = std::move(value);
}

const pd::Value& Row::Get(std::string_view column) const {
  // One shared null serves all missing columns, which lets Get return a reference without adding
  // an entry.
  static const pd::Value null;
  auto it = values_.find(Upper(column));
  return it == values_.end() ? null : it->second;
}

std::string Row::Text(std::string_view column) const {
  const pd::Value& v = Get(column);
  return v.IsNull() ? std::string() : v.AsString();
}

double Row::Number(std::string_view column) const {
  const pd::Value& v = Get(column);
  if (v.IsNull()) return 0;
  try {
    // Only EDatabaseError turns into 0; other exceptions pass to the caller.
    return v.AsFloat();
  } catch (const pd::EDatabaseError&) {
    return 0;
  }
}

LayoutTables TablesOf(LayoutId id) {
  // Slips read no send row: their receiver comes from the request's delivery data.
  if (IsSlip(id)) return {"Invoice", "Invoice1", "customer", false};
  return VariantOf(id).tables;
}

Row ReadBusinessRecord(const DatabaseSettings& settings) {
  return SqlPrintDataReader(settings).Settings();
}

std::unique_ptr<PrintDataReader> MakeSqlPrintDataReader(const DatabaseSettings& settings) {
  return std::make_unique<SqlPrintDataReader>(settings);
}

std::string Trim(std::string_view text) {
  // For " A " b stops at 1 and e at 2, leaving "A"; for blanks alone b reaches e and the result is
  // empty. Line breaks are kept.
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace app::printing
