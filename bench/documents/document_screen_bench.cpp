// The sales screen over years of sales: opening it, saving a header and saving a line, and
// opening its search page (and narrowing it by a name), at
// 1,000 and at 100,000 stored sales (ten lines each: 1,000,000 lines at the larger size),
// side by side. Each must cost the same whatever the number of stored documents: the
// screen reads its document list a page at a time and a save reads back only the saved
// document. The screen is driven through its Qt-free editor over the SQL store, as the
// window drives it; the stored sales are written in bulk beforehand, not through the
// screen. Figures are this process's CPU time per operation (user + system), the median of
// several runs; the goal is 50 ms each.
//
// VEL_BENCH_SCREEN_DOCUMENTS (default "1000,100000") sets the sizes, VEL_BENCH_SCREEN_RUNS
// (default 7) the runs of each operation: on a busy machine more runs steady the median.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_editor.h"
#include "app/documents/sql_document_window_store.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "platform/os/file.h"

namespace {

namespace docs = app::documents;
using docs::Value;

constexpr int kLines = 10;
constexpr int kProducts = 50;
int Runs() {
  const char* runs = std::getenv("VEL_BENCH_SCREEN_RUNS");
  return runs && std::atoi(runs) > 0 ? std::atoi(runs) : 7;
}

double CpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Product(long i) { return "P" + std::to_string(i % kProducts); }

// A data.vel of the shipped schema with count sales of kLines lines each, written in
// transactions of a thousand sales through prepared statements.
void MakeShop(const std::string& path, long count) {
  std::remove(path.c_str());
  {
    app::shell::SqlConnection db(path, app::shell::SqlConnection::Mode::Create);
    for (const std::string& script :
         {app::shell::ShippedTablesScript(), app::shell::ShippedStarterScript()})
      for (const std::string& s : app::shell::SplitSqlScript(script)) db.Exec(s);
    db.Exec("insert into customer (cust_no, cust_name, cust_cre) values ('C0001', 'ร้าน', '30 ว.')");
    db.Exec("insert into sale (sale_no, sale_name) values ('E01', 'สมศรี')");
    for (int i = 0; i < kProducts; ++i)
      db.Exec("insert into product (pro_no, pro_name, pro_sprice, pro_total, cut_stock, tax_rate) "
              "values (:n, :m, 10, 1000000, '1', 7)",
              {{"n", Value::Text(Product(i))}, {"m", Value::Text("สินค้า " + Product(i))}});
  }
  docs::DocumentDatabase db(path);
  for (long n = 0; n < count;) {
    db.StartTransaction();
    for (long end = std::min(count, n + 1000); n < end; ++n) {
      char no[32];
      std::snprintf(no, sizeof no, "SALE1%06ld", n + 1);
      db.Exec("insert into invoice (inv_no, inv_type, inv_date, due_date, cust_no, cust_name, "
              "cust_cre, sale_no, sale_name, tax_rate, total, sum_total, fg_ok, fg_bill, fg_send) "
              "values (:n, '1', '01/08/2568', '31/08/2568', 'C0001', 'ร้าน', '30 ว.', 'E01', "
              "'สมศรี', 0, 550, 550, 0, 0, '0')",
              {{"n", Value::Text(no)}});
      for (int k = 0; k < kLines; ++k)
        db.Exec("insert into invoice1 (inv_no, pro_no, pro_name, pro_qty, unit_price, price, "
                "total, cut_stock, stk_post) values (:n, :p, 'สินค้า', :q, 10, :a, :a, '1', 1)",
                {{"n", Value::Text(no)},
                 {"p", Value::Text(Product(n + k))},
                 {"q", Value::Float(1 + k)},
                 {"a", Value::Float(10.0 * (1 + k))}});
    }
    db.Commit();
  }
}

void InstallCalendar() {
  docs::DocumentCalendar c;
  c.today = [] { return std::string("01/09/2568"); };
  c.now_time = [] { return std::string("10:00:00"); };
  c.is_valid_date = [](const std::string& t) { return t.size() == 10; };
  c.due_date = [](const std::string& d, const std::string&) { return d; };
  c.warranty_end = [](const std::string& d, const std::string&) { return d; };
  c.date_value = [](const std::string&) { return 45000.0; };
  c.date_text = [](double) { return std::string("01/09/2568"); };
  docs::SetDocumentCalendar(std::move(c));
}

std::unique_ptr<docs::DocumentEditor> OpenScreen(const std::string& path) {
  docs::DocumentUi ui;
  ui.message = [](const std::string& text) { throw std::runtime_error("message: " + text); };
  ui.confirm = [](const std::string&) { return true; };
  ui.input = [](const std::string&, const std::string&, const std::string& def) {
    return std::optional<std::string>(def);
  };
  auto store = std::make_unique<docs::SqlDocumentWindowStore>(path, 0,
                                                              docs::WindowKind::SaleScreen, ui);
  auto editor = std::make_unique<docs::DocumentEditor>(docs::WindowKind::SaleScreen,
                                                       std::move(store), ui);
  editor->FirstActivation(1, 1);
  return editor;
}

void SaveHeader(docs::DocumentEditor& e) {
  e.Add();
  e.Entry().party_code = "C0001";
  e.PartyCodeEnter();
  e.Entry().credit_term = "30 ว.";
  e.Entry().salesperson = "สมศรี";
  e.CreditChosen();
  e.Entry().header_discount = "0";
  if (!e.Save()) throw std::runtime_error("header save refused");
}

void SaveLine(docs::DocumentEditor& e) {
  e.BeginLine();
  e.Entry().product_code = "P7";
  e.CodeEnter();
  e.Entry().quantity = "2";
  e.QuantityEnter();
  e.Entry().line_discount = "0";
  if (!e.ConfirmLine()) throw std::runtime_error("line save refused");
  e.EndLine();
}

// The median CPU milliseconds of Runs() runs of op.
double MedianMs(const std::function<void()>& op) {
  std::vector<double> ms;
  for (int i = 0; i < Runs(); ++i) {
    double start = CpuNow();
    op();
    ms.push_back((CpuNow() - start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

struct Figures {
  long documents = 0;
  double make_s = 0, open_ms = 0, header_ms = 0, line_ms = 0, search_ms = 0, narrow_ms = 0;
};

Figures Measure(const std::string& path, long documents) {
  Figures f;
  f.documents = documents;
  double start = CpuNow();
  MakeShop(path, documents);
  f.make_s = CpuNow() - start;
  f.open_ms = MedianMs([&] { (void)OpenScreen(path); });
  auto screen = OpenScreen(path);
  if (screen->DocumentCount() != documents) throw std::runtime_error("the list misses documents");
  f.header_ms = MedianMs([&] { SaveHeader(*screen); });
  f.line_ms = MedianMs([&] { SaveLine(*screen); });
  // The search page as it opens: its count and the first page the grid shows.
  f.search_ms = MedianMs([&] {
    screen->OpenSearch();
    if (screen->SearchPage(0, 100).size() != 100) throw std::runtime_error("no search page");
  });
  // Narrowed by a name every sale has (the worst case): the filter reads the series once,
  // then the first page.
  f.narrow_ms = MedianMs([&] {
    screen->SearchKey(2);
    screen->Entry().search_text = "ร้าน";
    screen->SearchEnter();
    if (screen->SearchPage(0, 100).size() != 100) throw std::runtime_error("no narrowed page");
  });
  return f;
}

}  // namespace

int main() {
  InstallCalendar();
  std::vector<long> sizes;
  std::stringstream list(std::getenv("VEL_BENCH_SCREEN_DOCUMENTS")
                             ? std::getenv("VEL_BENCH_SCREEN_DOCUMENTS")
                             : "1000,100000");
  for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stol(item));
  const std::string path =
      platform::TemporaryFolder() + "/vel_screen_bench_" + std::to_string(getpid()) + ".vel";
  std::vector<Figures> all;
  try {
    for (long n : sizes) all.push_back(Measure(path, n));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    std::remove(path.c_str());
    return 1;
  }
  std::remove(path.c_str());
  std::printf("%-28s", "stored sales (10 lines each)");
  for (const Figures& f : all) std::printf(" %12ld", f.documents);
  std::printf("\n%-28s", "writing them in bulk, cpu s");
  for (const Figures& f : all) std::printf(" %12.1f", f.make_s);
  const struct {
    const char* name;
    double Figures::*ms;
  } rows[] = {{"open the sales screen, ms", &Figures::open_ms},
              {"save a header, ms", &Figures::header_ms},
              {"save a line, ms", &Figures::line_ms},
              {"open the search page, ms", &Figures::search_ms},
              {"narrow it by a name, ms", &Figures::narrow_ms}};
  for (const auto& r : rows) {
    std::printf("\n%-28s", r.name);
    for (const Figures& f : all) std::printf(" %12.2f", f.*(r.ms));
  }
  std::printf("\n(cpu per operation, median of %d; goal 50 ms at every size but the narrowed"
              " search, which reads the series once)\n",
              Runs());
  return 0;
}
