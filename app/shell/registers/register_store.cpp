/*
 * Keeps the register tables, the quick-sale buttons and the price scale behind two interfaces,
 * each with an SQL store and an in-memory one. An SQL save takes the values to write and the row
 * as the window read it, builds its statement with named parameters, and passes the write as a
 * callback to UpdateIfUnchanged, so that it happens only while the stored row still matches the
 * one read. The in-memory stores make the same kind of comparison over plain vectors. A save
 * therefore needs a row read earlier, and its result tells the caller whether anything was
 * written.
 */
#include "app/shell/registers/register_store.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/shell/menu_rights.h"
#include "app/shell/registers/register_support.h"
#include "app/shell/sql_connection.h"
#include "platform/text/number_text.h"

namespace app::shell {
namespace {

using registers::ValueOf;

// Table and column names come from the program's own constants; this keeps a slip from
// ever putting anything else into a statement's text.
const std::string& Identifier(const std::string& name) {
  // ASCII letters, digits and the underscore pass, whatever the locale: PRO_NO comes back as it
  // is, while "PRO NO" and an empty name throw before the statement being built can run.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
      }))
    throw std::logic_error("not a column name: " + name);
  // This is the argument itself, by reference, so the result lives no longer than the name passed
  // in.
  return name;
}

std::string Lower(const char* name) {
  std::string lower = name;
  // std::tolower is undefined for negative values other than EOF, so each char goes through
  // unsigned char first.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Whether a button save gives the button another product than the one it had when read:
// a product picked from the list, which was read when the window opened.
bool TakesAnotherProduct(const Row& button, const Row& read) {
  const std::string code = ValueOf(button, "DE_PRO_NO");
  // An emptied code takes no product and needs no lookup. A code that stays P1 while its name goes
  // from Tea to Milk does count, because the button stores both.
  return !code.empty() && (code != ValueOf(read, "DE_PRO_NO") ||
                           ValueOf(button, "DE_PRO_NAME") != ValueOf(read, "DE_PRO_NAME"));
}

// Whether product holds the button's product under the same code and name.
bool IsButtonProduct(const Row& product, const Row& button) {
  return ValueOf(product, "PRO_NO") == ValueOf(button, "DE_PRO_NO") &&
         ValueOf(product, "PRO_NAME") == ValueOf(button, "DE_PRO_NAME");
}

// One table under one key column, both checked once at construction, so the methods can join
// table_ and key_ into their statements as they stand.
class SqlRegisterStore : public RegisterStore {
 public:
  SqlRegisterStore(const std::string& file, const std::string& table, const std::string& key)
      : sql_(file),
        posted_(sql_.DatabaseName()),
        table_(Identifier(table)),
        key_(Identifier(key)) {}

  std::vector<Row> Rows(const std::string& order_by) override {
    return sql_.Select("SELECT * FROM " + table_ + " ORDER BY " +
                       Identifier(order_by.empty() ? key_ : order_by));
  }

  bool CodeTaken(const std::string& code, const std::optional<std::string>& except) override {
    std::string statement = "SELECT " + key_ + " FROM " + table_ + " WHERE " + key_ + " = :code";
    SqlParams params = {{"code", SqlValue::Text(code)}};
    if (except) {
      // Leaves out the row being edited: asking for A1 with except A1 finds nothing while that row
      // alone has the code.
      statement += " AND " + key_ + " <> :own";
      params.emplace_back("own", SqlValue::Text(*except));
    }
    return !sql_.Select(statement, params).empty();
  }

  std::optional<Row> Read(const std::string& key) override {
    std::vector<Row> rows = sql_.Select("SELECT * FROM " + table_ + " WHERE " + key_ + " = :code",
                                        {{"code", SqlValue::Text(key)}});
    if (rows.empty()) return std::nullopt;
    return rows.front();
  }

  void Insert(const Row& values) override {
    std::string columns, names;
    SqlParams params = Params(values);
    // Both lists grow in the same pass, which keeps each value in the position of its column.
    for (const auto& [column, value] : values) {
      columns += (columns.empty() ? "" : ", ") + Identifier(column);
      // The column has just passed Identifier, so it can go into the parameter name as it is.
      // PRO_NO gives :pPRO_NO, the name Params binds.
      names += (names.empty() ? ":p" : ", :p") + column;
    }
    InTransaction(sql_, [&] {
      sql_.Exec("INSERT INTO " + table_ + " (" + columns + ") VALUES (" + names + ")", params);
      // Once the insert holds the table's lock, for which it may have waited: a refusal
      // rolls the row back.
      CheckStoredRight(sql_, MayChangeRegisters);
    });
  }

  RowUpdate Update(const std::string& key, const Row& values, const Row& read) override {
    std::string sets;
    SqlParams params = Params(values);
    for (const auto& [column, value] : values)
      sets += (sets.empty() ? "" : ", ") + Identifier(column) + " = :p" + column;
    // values may carry a new code, so the WHERE needs the old one under a separate name: renaming
    // A1 to A2 sets the key to A2 where it is A1. Params begins its names with p, so old_key
    // cannot clash with them.
    params.emplace_back("old_key", SqlValue::Text(key));
    return UpdateIfUnchanged(sql_, MayChangeRegisters, table_, key_, SqlValue::Text(key), values, read, [&] {
      sql_.Exec("UPDATE " + table_ + " SET " + sets + " WHERE " + key_ + " = :old_key", params);
    });
  }

  RowUpdate Delete(const std::string& key, const Row& read) override {
    // Called for its throw alone. The DELETE names only table_ and key_, but the columns of read
    // go on to UpdateIfUnchanged for the comparison.
    for (const auto& [column, value] : read) Identifier(column);
    return UpdateIfUnchanged(sql_, MayChangeRegisters, table_, key_, SqlValue::Text(key), read,
                             read, [&] {
                               sql_.Exec("DELETE FROM " + table_ + " WHERE " + key_ + " = :code",
                                         {{"code", SqlValue::Text(key)}});
                             });
  }

  Row BusinessRecord() override { return sql_.SelectOne("SELECT * FROM prismsys"); }
  Row PriceLevels() override { return sql_.SelectOne("SELECT * FROM scale"); }

  Posted PostedQuantities(const std::string& pro_no) override { return posted_.Of(pro_no); }

 private:
  SqlParams Params(const Row& values) {
    // Asked for on the first save and then kept as long as the store, so a column type changed
    // meanwhile is not noticed until the store is opened again.
    if (types_.empty()) types_ = sql_.ColumnTypes(table_);
    SqlParams params;
    for (const auto& [column, text] : values) {
      // A column the table does not list is bound as plain text; a listed one is converted by its
      // type.
      auto type = types_.find(column);
      params.emplace_back("p" + column,
                          type == types_.end() ? SqlValue::Text(text)
                                               : ValueForColumn(type->second, text));
    }
    return params;
  }

  // Must stay declared before posted_, which is built from its DatabaseName(). Members are
  // destroyed in reverse, so the reader also goes before the connection.
  SqlConnection sql_;
  app::stock::PostedStockReader posted_;  // through sql_'s connection
  std::string table_, key_;
  std::map<std::string, platform::dataset::TFieldType> types_;
};

// The table and column names are literals here, so nothing needs Identifier; what the caller
// supplies goes in as parameters.
class SqlQuickSaleStore : public QuickSaleStore {
 public:
  explicit SqlQuickSaleStore(const std::string& file) : sql_(file) {}

  std::vector<Row> Buttons() override {
    return sql_.Select("SELECT * FROM declare_product ORDER BY DE_NO");
  }
  std::vector<Row> Products() override {
    return sql_.Select("SELECT PRO_NO, PRO_NAME FROM product ORDER BY PRO_NO");
  }
  ButtonUpdate UpdateButton(const Row& b, const Row& read) override {
    // The columns compared with read, and the same five that WriteButton sets. Keep the two lists
    // in step: a column added to the statement alone would overwrite another workstation's change
    // unnoticed. DE_NO is the key and is never written.
    const Row written = {{"DE_SHOW", ValueOf(b, "DE_SHOW")},
                         {"DE_ALIASE", ValueOf(b, "DE_ALIASE")},
                         {"DE_PRO_NO", ValueOf(b, "DE_PRO_NO")},
                         {"DE_PICT", ValueOf(b, "DE_PICT")},
                         {"DE_PRO_NAME", ValueOf(b, "DE_PRO_NAME")}};
    // Carries the lookup's outcome out of the callback, which has no result of its own.
    bool product_gone = false;
    const bool another_product = TakesAnotherProduct(b, read);
    // Shared by the lock and the lookup, so both address the same product row.
    const SqlParams product = {{"pPro_No", SqlValue::Text(ValueOf(b, "DE_PRO_NO"))}};
    const RowUpdate updated = UpdateIfUnchanged(
        sql_, MayChangeRegisters, "declare_product", "DE_NO", SqlValue::Text(ValueOf(b, "DE_NO")),
        written, read,
        [&] {
          // Deleted, or its code or name changed, at another workstation since the list
          // was read: the button would sell something else or nothing.
          if (another_product &&
              !IsButtonProduct(sql_.SelectOne("SELECT PRO_NO, PRO_NAME FROM product "
                                              "WHERE PRO_NO = :pPro_No",
                                              product),
                               b)) {
            // Returning without writing still lets UpdateIfUnchanged report Saved, so this flag is
            // what tells the two outcomes apart.
            product_gone = true;
            return;
          }
          WriteButton(b);
        },
        [&] {
          // The product table's lock, held to the commit, keeps the product as checked
          // until the button naming it is written (a change of nothing: the lock alone).
          if (another_product)
            sql_.Exec("UPDATE product SET PRO_TOTAL = PRO_TOTAL WHERE PRO_NO = :pPro_No", product);
        });
    // A button that is gone is reported as Changed too; ButtonUpdate has no value for it.
    if (updated != RowUpdate::Saved) return ButtonUpdate::Changed;
    return product_gone ? ButtonUpdate::ProductGone : ButtonUpdate::Saved;
  }
  // Compares nothing itself, so it belongs inside UpdateButton's callback, where the stored button
  // has already been matched with read.
  void WriteButton(const Row& b) {
    sql_.Exec(
        "UPDATE declare_product SET DE_SHOW = :pDe_Show, DE_ALIASE = :pDe_Aliase, "
        "DE_PRO_NO = :pDe_Pro_No, DE_PICT = :pDe_Pict, DE_PRO_NAME = :pDe_Pro_Name "
        "WHERE DE_NO = :pDe_No",
        {{"pDe_No", SqlValue::Text(ValueOf(b, "DE_NO"))},
         {"pDe_Show", SqlValue::Text(ValueOf(b, "DE_SHOW"))},
         {"pDe_Aliase", SqlValue::Text(ValueOf(b, "DE_ALIASE"))},
         {"pDe_Pro_No", SqlValue::Text(ValueOf(b, "DE_PRO_NO"))},
         {"pDe_Pict", SqlValue::Text(ValueOf(b, "DE_PICT"))},
         {"pDe_Pro_Name", SqlValue::Text(ValueOf(b, "DE_PRO_NAME"))}});
  }
  Row Scale() override { return sql_.SelectOne("SELECT * FROM scale"); }
  bool UpdateScale(const std::string& auto_key, const std::vector<double>& levels,
                   const Row& read) override {
    Row written;
    // The blanks only name the columns to compare; the numbers are bound later in WriteScale.
    for (const char* column : kScaleColumns) written[column] = "";
    // std::stoll throws on a key that does not begin with a number, and does so before the update
    // starts.
    return UpdateIfUnchanged(sql_, MayChangeRegisters, "scale", "AUTO", SqlValue::Int(std::stoll(auto_key)), written, read,
                             [&] { WriteScale(auto_key, levels); }) == RowUpdate::Saved;
  }
  void WriteScale(const std::string& auto_key, const std::vector<double>& levels) {
    SqlParams params = {{"pauto", SqlValue::Int(std::stoll(auto_key))}};
    // The statement has five places, so levels after the fifth are ignored.
    for (size_t i = 0; i < levels.size() && i < 5; ++i) {
      // The result must match the names in the statement below: SCALE1 becomes scale1 and then
      // pscale1.
      std::string name = "p";
      name += Lower(kScaleColumns[i]);
      params.emplace_back(name, SqlValue::Float(levels[i]));
    }
    sql_.Exec(
        "UPDATE scale SET SCALE1 = :pscale1, SCALE2 = :pscale2, SCALE3 = :pscale3, "
        "SCALE4 = :pscale4, SCALE5 = :pscale5 WHERE AUTO = :pauto",
        params);
  }

 private:
  SqlConnection sql_;
};

// Case-insensitive whole-text comparison, as the unique code index compares.
bool SameCode(const std::string& a, const std::string& b) { return FoldCase(a) == FoldCase(b); }

}  // namespace

std::unique_ptr<RegisterStore> OpenSqlRegisterStore(const std::string& database_file,
                                                    const std::string& table,
                                                    const std::string& key) {
  return std::make_unique<SqlRegisterStore>(database_file, table, key);
}

std::unique_ptr<QuickSaleStore> OpenSqlQuickSaleStore(const std::string& database_file) {
  return std::make_unique<SqlQuickSaleStore>(database_file);
}

// Each public call runs this first, so a simulated failure leaves the stored data untouched.
void MemoryRegisterStore::MaybeFail() const {
  if (fail_with) throw std::runtime_error(*fail_with);
}

std::vector<Row> MemoryRegisterStore::Rows(const std::string& order_by) {
  MaybeFail();
  const std::string column = order_by.empty() ? key_ : order_by;
  std::vector<Row> sorted = rows;
  // Sorts a copy, so the test's own order in rows stays. Rows with equal values keep that order
  // between them.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
    // Byte order: the fake does not hold the engine's Thai collation.
    return ValueOf(a, column.c_str()) < ValueOf(b, column.c_str());
  });
  return sorted;
}

bool MemoryRegisterStore::CodeTaken(const std::string& code,
                                    const std::optional<std::string>& except) {
  MaybeFail();
  for (const Row& r : rows) {
    const std::string own = ValueOf(r, key_.c_str());
    // The codes are compared without letter case, but except exactly. With A1 stored, inserting a1
    // is refused, while renaming A1 to a1 passes because except is A1.
    if (SameCode(own, code) && !(except && own == *except)) return true;
  }
  return false;
}

void MemoryRegisterStore::Insert(const Row& values) {
  MaybeFail();
  // Stands in for the table's unique index and throws before the row is added.
  if (CodeTaken(ValueOf(values, key_.c_str()), std::nullopt))
    throw std::runtime_error("Key violation");
  rows.push_back(values);
}

std::optional<Row> MemoryRegisterStore::Read(const std::string& key) {
  MaybeFail();
  for (const Row& r : rows)
    if (ValueOf(r, key_.c_str()) == key) return r;
  return std::nullopt;
}

RowUpdate MemoryRegisterStore::Update(const std::string& key, const Row& values,
                                      const Row& read) {
  MaybeFail();
  for (Row& r : rows) {
    if (ValueOf(r, key_.c_str()) != key) continue;
    // Checked before the code, so a row changed meanwhile gives Changed even when the new code is
    // also taken.
    if (!UnchangedSince(read, r, values)) return RowUpdate::Changed;
    // The old key is the exception, so a save that keeps its own code does not clash with itself.
    if (CodeTaken(ValueOf(values, key_.c_str()), key)) throw std::runtime_error("Key violation");
    // Columns not named in values keep what they hold.
    for (const auto& [column, value] : values) r[column] = value;
    return RowUpdate::Saved;
  }
  return RowUpdate::Gone;
}

RowUpdate MemoryRegisterStore::Delete(const std::string& key, const Row& read) {
  MaybeFail();
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (ValueOf(*it, key_.c_str()) != key) continue;
    if (!UnchangedSince(read, *it, read)) return RowUpdate::Changed;
    // erase invalidates the iterator, so the loop must end here.
    rows.erase(it);
    return RowUpdate::Saved;
  }
  return RowUpdate::Gone;
}

Row MemoryRegisterStore::BusinessRecord() {
  MaybeFail();
  return business;
}

Row MemoryRegisterStore::PriceLevels() {
  MaybeFail();
  return levels;
}

RegisterStore::Posted MemoryRegisterStore::PostedQuantities(const std::string& pro_no) {
  MaybeFail();
  auto it = posted.find(pro_no);
  // A product the test gave no quantities gets a default Posted, not an error.
  return it == posted.end() ? Posted{} : it->second;
}

void MemoryQuickSaleStore::MaybeFail() const {
  if (fail_with) throw std::runtime_error(*fail_with);
}

std::vector<Row> MemoryQuickSaleStore::Buttons() {
  MaybeFail();
  return buttons;
}

std::vector<Row> MemoryQuickSaleStore::Products() {
  MaybeFail();
  return products;
}

// Checks in the order of the SQL store: first the button against read, then the product, and only
// then the write. Either refusal leaves the button as it was.
ButtonUpdate MemoryQuickSaleStore::UpdateButton(const Row& button, const Row& read) {
  MaybeFail();
  constexpr const char* kWritten[] = {"DE_SHOW", "DE_ALIASE", "DE_PRO_NO", "DE_PICT",
                                      "DE_PRO_NAME"};
  for (Row& b : buttons) {
    if (ValueOf(b, "DE_NO") != ValueOf(button, "DE_NO")) continue;
    for (const char* column : kWritten)
      if (ValueOf(b, column) != ValueOf(read, column)) return ButtonUpdate::Changed;
    // Code and name must match in one product: P1 Tea is refused if the list now holds P1 Milk.
    if (TakesAnotherProduct(button, read) &&
        std::none_of(products.begin(), products.end(),
                     [&](const Row& p) { return IsButtonProduct(p, button); }))
      return ButtonUpdate::ProductGone;
    for (const char* column : kWritten) b[column] = ValueOf(button, column);
    return ButtonUpdate::Saved;
  }
  // No button has this DE_NO, which the SQL store reports as Changed as well.
  return ButtonUpdate::Changed;
}

Row MemoryQuickSaleStore::Scale() {
  MaybeFail();
  return scale;
}

bool MemoryQuickSaleStore::UpdateScale(const std::string& auto_key,
                                       const std::vector<double>& levels, const Row& read) {
  MaybeFail();
  // There is a single scale row, so another AUTO means the row asked for does not exist.
  if (ValueOf(scale, "AUTO") != auto_key) return false;
  for (const char* column : kScaleColumns)
    if (ValueOf(scale, column) != ValueOf(read, column)) return false;
  // With three levels given, the fourth and fifth columns keep their values.
  for (size_t i = 0; i < levels.size() && i < 5; ++i)
    scale[kScaleColumns[i]] = platform::text::FloatToStr(levels[i]);
  return true;
}

}  // namespace app::shell
