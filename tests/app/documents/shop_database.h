#pragma once
// A fresh shop database for the document tests: the shipped tables and starter rows in a
// temporary folder, plus a few products.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/document_editor.h"

namespace app::documents::testing {

class ShopDatabase {
 public:
  ShopDatabase();
  ~ShopDatabase();
  ShopDatabase(const ShopDatabase&) = delete;
  ShopDatabase& operator=(const ShopDatabase&) = delete;

  const std::string& path() const { return path_; }
  // Runs statements on a connection of its own (closed again before returning).
  void Exec(const std::string& sql) const;
  void AddProduct(const std::string& pro_no, double pro_total,
                  const std::string& cut_stock = "1") const;
  // Customer C1, supplier S1 (both cash) and salesperson E1 named `salesperson`.
  void AddParties(const std::string& salesperson) const;
  // A window's editor on a connection of its own, as a window opens it: every message is
  // appended to `messages`, every question answered yes.
  std::unique_ptr<DocumentEditor> OpenEditor(WindowKind kind, int mode,
                                             std::vector<std::string>* messages) const;

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace app::documents::testing
