#pragma once
// A fresh shop database for the document tests: the shipped tables and starter rows in a
// temporary folder, plus a few products.
#include <filesystem>
#include <string>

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

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace app::documents::testing
