/*
 * Builds a throwaway shop database on disk and fills it for the document tests. The constructor
 * makes the folder, the file and its starting contents; after that the object keeps just the
 * paths, and each helper opens its own connection by path. Editors therefore share data through
 * the file alone, as separate tills would. The destructor deletes the folder, so editors should be
 * gone before it runs.
 */
#include "tests/app/documents/shop_database.h"

#include <unistd.h>

#include <atomic>

#include "app/documents/sql_document_window_store.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"

namespace app::documents::testing {

namespace fs = std::filesystem;

ShopDatabase::ShopDatabase() {
  static std::atomic<int> counter{0};
  // The process id separates test processes running at once, the counter the databases within one:
  // the second in process 4321 gets kq_documents_4321_2.
  folder_ = fs::temp_directory_path() /
            ("kq_documents_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
  // Process ids get reused, so a folder left by an earlier run may already have this name.
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  path_ = (folder_ / "data.vel").string();
  shell::SqlConnection db(path_, shell::SqlConnection::Mode::Create);
  for (const std::string& script :
       {shell::ShippedTablesScript(), shell::ShippedStarterScript()})
    for (const std::string& statement : shell::SplitSqlScript(script)) db.Exec(statement);
}

ShopDatabase::~ShopDatabase() {
  // With an error code, remove_all reports a failed deletion here instead of throwing out of the
  // destructor, which would end the test process.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void ShopDatabase::Exec(const std::string& sql) const {
  shell::SqlConnection db(path_);
  db.Exec(sql);
}

void ShopDatabase::AddProduct(const std::string& pro_no, double pro_total,
                              const std::string& cut_stock) const {
  shell::SqlConnection db(path_);
  db.Exec("insert into product (pro_no, pro_name, pro_total, cut_stock, tax_rate, pro_sprice) "
          "values (:no, :name, :total, :cut, 7, 100)",
          {{"no", shell::SqlValue::Text(pro_no)},
           {"name", shell::SqlValue::Text("สินค้า " + pro_no)},
           {"total", shell::SqlValue::Float(pro_total)},
           {"cut", shell::SqlValue::Text(cut_stock)}});
}

void ShopDatabase::AddParties(const std::string& salesperson) const {
  Exec("insert into customer (cust_no, cust_name, cust_cre) values ('C1', 'ลูกค้า', 'สด')");
  Exec("insert into supply (cust_no, cust_name, cust_cre) values ('S1', 'ผู้ขาย', 'สด')");
  shell::SqlConnection db(path_);
  // Binding the name lets it contain quotes without breaking the statement.
  db.Exec("insert into sale (sale_no, sale_name) values ('E1', :name)",
          {{"name", shell::SqlValue::Text(salesperson)}});
}

std::unique_ptr<DocumentEditor> ShopDatabase::OpenEditor(
    WindowKind kind, int mode, std::vector<std::string>* messages) const {
  DocumentUi ui;
  // Keeps the caller's pointer, so the vector must stay at the same address for as long as the
  // editor can report.
  ui.message = [messages](const std::string& m) { messages->push_back(m); };
  ui.confirm = [](const std::string&) { return true; };
  // Store and editor get the same callbacks, so messages from either land in one list in the order
  // raised.
  auto editor = std::make_unique<DocumentEditor>(
      kind, std::make_unique<SqlDocumentWindowStore>(path_, 5, kind, ui), ui);
  editor->FirstActivation(mode, 1);
  return editor;
}

}  // namespace app::documents::testing
