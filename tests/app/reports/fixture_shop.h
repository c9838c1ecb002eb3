#pragma once
// The shop every report test reads: a data.vel made from the shipped schema in a fresh
// folder, whose documents are saved through the document service (numbers, line amounts,
// totals and STK_POST by its rules), holding a small list of sales and purchases around the ends of a period that
// crosses a Buddhist-era year end (01/12/2551 .. 31/01/2552): documents of both tax kinds
// on the period's first and last days and just outside it, lines posted with STK_POST 1,
// 2 and neither, a sale without a salesperson, delivered and undelivered sales, a sale
// with a header discount and no lines, codes holding a single quote, a product name
// holding a double quote and a comma, and a line of a product the register no longer has.
//
// The list (Documents()) is what the tests compute their expected figures from,
// independently of the reports' SQL: the builder checks each document got the number the
// list expects and copies in the amounts and totals the service stored. A few values the
// service sets by its own rules are then set as the list says (delivery status, a header
// without salesperson, a line posted as neither sale nor stock-in).
#include <optional>
#include <string>
#include <vector>

#include "tests/app/shell/temp_dir.h"

namespace app::reports::testing {

struct FixtureLine {
  std::string pro_no, pro_name, pro_unit;
  double qty, unit_price, discount;
  std::optional<double> stk_post_as;  // set after the save when the service's is not wanted
  // As stored.
  double price = 0, tax = 0, total = 0, stk_post = 0;
};

struct FixtureDocument {
  bool sale;             // invoice/invoice1, else order0/order1
  std::string inv_no;    // character 5 is the type digit
  int day, month, year;  // Buddhist era
  std::optional<std::string> inv_time, sale_no, sale_name;
  std::string cust_no, cust_name, fg_send;
  double discount;  // typed in baht; lump-sum documents keep it
  std::vector<FixtureLine> lines;
  // As stored. The discount above becomes the one taken (none for a document without
  // lines); cust_disc keeps the one typed.
  double total = 0, tax = 0, sum_total = 0, cust_disc = 0;

  std::string Date() const;     // dd/mm/yyyy
  std::string DateKey() const;  // yyyymmdd
  char TypeDigit() const { return inv_no[4]; }
};

struct FixtureProduct {
  std::string pro_no, pro_name;
  double rprice;
  double total = 0;   // PRO_TOTAL, the opening stock
  double rorder = 0;  // PRO_RORDER
  std::string group = "G1";
  std::string unit = "u";  // PRO_UNIT
};
struct FixtureCustomer {
  std::string cust_no, cust_name;
  // The own address and the default delivery address as stored (empty: NULL).
  std::string add1, add2, add4, add5, zip, group;
  std::string send_name, send_add1, send_add2, send_add4, send_zip;
};
struct FixtureSalesperson {
  std::string sale_no, sale_name, sale_tel;
  double sale_com;
};

// As stored by the last FixtureShop built (every build gives the same).
const std::vector<FixtureDocument>& Documents();
const std::vector<FixtureProduct>& Products();
const std::vector<FixtureCustomer>& Customers();
// The sale register: S02, named on documents, has no row (a salesperson since removed).
const std::vector<FixtureSalesperson>& Salespersons();

// The period the tests mostly use, as date texts.
inline constexpr const char* kPeriodStart = "01/12/2551";
inline constexpr const char* kPeriodEnd = "31/01/2552";

// What the shop's registers and documents hold: the ordinary list above, or the same
// documents (kinds, dates, discounts, delivery states) with the longest values their
// columns allow: every code, name and address as long as its column (Thai with stacked
// marks), quantities in the millions and amounts in the billions, and the longest
// document numbers a series makes.
enum class ShopValues { Ordinary, Longest };

// The code a longest-values shop gives an ordinary code: the ordinary code first (so a
// test can pick it by its start), filled with digits to width characters.
std::string LongestCode(const std::string& code, int width);

class FixtureShop {
 public:
  explicit FixtureShop(ShopValues values = ShopValues::Ordinary);
  const std::string& file() const { return file_; }
  std::string folder() const { return dir_.path().string() + "/"; }

 private:
  app::shell::testing::TempDir dir_;
  std::string file_;
};

}  // namespace app::reports::testing
