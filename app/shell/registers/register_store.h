#pragma once
// The stores the register windows read and write through: one interface per kind of
// table, an SQL implementation over the window's own connection and an in-memory one for
// tests. Rows are column (upper case) -> value as text, as ShellData gives them; the SQL
// stores turn each text into its column's type and pass every value as a parameter.
//
// Every call may throw the engine's errors (a lock held by another workstation, a refused
// key); the editors let them through and the windows' error boundary shows them.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"
#include "app/shell/sql_connection.h"
#include "app/stock/stock_on_hand.h"

namespace app::shell {

// The rows of one register table (customer, supply, sale, product) by their unique code.
class RegisterStore {
 public:
  virtual ~RegisterStore() = default;

  // Every row, in the order of column (the code when empty).
  virtual std::vector<Row> Rows(const std::string& order_by = {}) = 0;
  // True when a row other than the one whose code is except has this code.
  virtual bool CodeTaken(const std::string& code, const std::optional<std::string>& except) = 0;
  // The row whose code is key as it is stored now; nullopt when none has it.
  virtual std::optional<Row> Read(const std::string& key) = 0;
  virtual void Insert(const Row& values) = 0;
  // Writes values over the row whose code is key, only while the row still holds in the
  // columns of values what read (the row as the window read it) holds: compared inside the
  // save's transaction (UpdateIfUnchanged). Gone or Changed: nothing written.
  virtual RowUpdate Update(const std::string& key, const Row& values, const Row& read) = 0;
  // Deletes the row whose code is key, only while it still holds in every column of read
  // (the columns a save writes, as the window showed them) what read holds: compared
  // inside the delete's transaction under the table's lock, as Update compares. Gone or
  // Changed: nothing deleted (another workstation deleted the row, made a new one under
  // the code or renamed another row to it).
  virtual RowUpdate Delete(const std::string& key, const Row& read) = 0;

  // The business record (prismsys), for the envelope's sender; empty when there is none.
  virtual Row BusinessRecord() = 0;
  // The price levels' row (scale); empty when there is none.
  virtual Row PriceLevels() = 0;
  // The posted quantities of a product, by the one stock rule (app/stock).
  using Posted = app::stock::PostedStock;
  virtual Posted PostedQuantities(const std::string& pro_no) = 0;
};

// What a quick-sale button save found.
enum class ButtonUpdate {
  Saved,
  Changed,      // the button was saved elsewhere since it was read: nothing written
  ProductGone,  // the product chosen is no longer stored under its code and name: nothing written
};

// The twenty quick-sale buttons (declare_product) and the price levels' row (scale).
class QuickSaleStore {
 public:
  virtual ~QuickSaleStore() = default;
  // The buttons in the order of their keys.
  virtual std::vector<Row> Buttons() = 0;
  // Products' code and name, in code order.
  virtual std::vector<Row> Products() = 0;
  // Writes the shown caption, product and picture of the button whose DE_NO is given,
  // only while the stored button still is as read, and, when the button takes another
  // product than read's (one picked from a list read earlier), only while a product is
  // stored under that code and name: looked up inside the save's transaction under the
  // product table's lock, taken before the buttons' (UpdateIfUnchanged's lock_first).
  virtual ButtonUpdate UpdateButton(const Row& button, const Row& read) = 0;
  virtual Row Scale() = 0;
  // Writes SCALE1..SCALE5 of the row whose AUTO is given (the values are numbers), only
  // while the stored row still is as read; false (nothing written) otherwise.
  virtual bool UpdateScale(const std::string& auto_key, const std::vector<double>& levels,
                           const Row& read) = 0;
};

// The SQL stores over a connection of their own to database_file.
std::unique_ptr<RegisterStore> OpenSqlRegisterStore(const std::string& database_file,
                                                    const std::string& table,
                                                    const std::string& key);
std::unique_ptr<QuickSaleStore> OpenSqlQuickSaleStore(const std::string& database_file);

// The in-memory stores. A test fills the tables and may make any call fail.
class MemoryRegisterStore : public RegisterStore {
 public:
  explicit MemoryRegisterStore(std::string key) : key_(std::move(key)) {}

  std::vector<Row> rows;
  Row business, levels;
  std::map<std::string, Posted> posted;
  // When set, every call throws it (as a lock held elsewhere would).
  std::optional<std::string> fail_with;

  std::vector<Row> Rows(const std::string& order_by) override;
  bool CodeTaken(const std::string& code, const std::optional<std::string>& except) override;
  std::optional<Row> Read(const std::string& key) override;
  void Insert(const Row& values) override;
  RowUpdate Update(const std::string& key, const Row& values, const Row& read) override;
  RowUpdate Delete(const std::string& key, const Row& read) override;
  Row BusinessRecord() override;
  Row PriceLevels() override;
  Posted PostedQuantities(const std::string& pro_no) override;

 private:
  void MaybeFail() const;
  std::string key_;
};

class MemoryQuickSaleStore : public QuickSaleStore {
 public:
  std::vector<Row> buttons, products;
  Row scale;
  std::optional<std::string> fail_with;

  std::vector<Row> Buttons() override;
  std::vector<Row> Products() override;
  ButtonUpdate UpdateButton(const Row& button, const Row& read) override;
  Row Scale() override;
  bool UpdateScale(const std::string& auto_key, const std::vector<double>& levels,
                   const Row& read) override;

 private:
  void MaybeFail() const;
};

}  // namespace app::shell
