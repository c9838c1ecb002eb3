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
//
// Tills at once: VEL_BENCH_SCREEN_TILLS (default "1,2,4") times a header save and a line
// save at the last size while that many tills work on the file, each a process of its
// own: the others save headers and lines in a loop (on products of their own, the same
// tables and table locks) until the one measured is done. These figures are wall
// milliseconds per operation beside the CPU: a save that waits for another till's commit
// waits without using CPU. VEL_BENCH_SCREEN_FILE=<path> keeps the shop of the last size
// there and uses it as it is when it exists, so two builds can be timed on one file.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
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

double WallNow() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SaveLine(docs::DocumentEditor& e, const std::string& product = "P7") {
  e.BeginLine();
  e.Entry().product_code = product;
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

// The median CPU and wall milliseconds of Runs() runs of op, and the wall time nine runs in
// ten stay under (the waits for another till's commit show there first).
struct Timed {
  double cpu = 0, wall = 0, wall_p90 = 0;
};
Timed TimeRuns(const std::function<void()>& op) {
  std::vector<double> cpu, wall;
  for (int i = 0; i < Runs(); ++i) {
    const double c = CpuNow(), w = WallNow();
    op();
    cpu.push_back((CpuNow() - c) * 1000);
    wall.push_back((WallNow() - w) * 1000);
  }
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], wall[wall.size() / 2], wall[wall.size() * 9 / 10]};
}

// Another till: headers and lines of its own product saved in a loop until told to stop
// (SIGTERM); a save the lock sent back is simply tried again with the next.
[[noreturn]] void OtherTill(const std::string& path, int till) {
  signal(SIGTERM, SIG_DFL);
  try {
    auto screen = OpenScreen(path);
    for (long n = 0;; ++n) {
      try {
        if (n % 4 == 0) SaveHeader(*screen);
        SaveLine(*screen, Product(11 + till));
      } catch (const std::exception&) {
        screen->EndLine();
      }
    }
  } catch (...) {
  }
  _exit(1);
}

struct TillFigures {
  int tills = 0;
  Timed header, line;
  long others_headers = 0;  // headers the other tills saved meanwhile
};

TillFigures MeasureTills(const std::string& path, int tills) {
  std::vector<pid_t> others;
  for (int t = 1; t < tills; ++t) {
    // A fresh program, not a fork: this process has had the file open, and a forked child
    // would share its open file and the byte-range locks taken through it.
    const std::string number = std::to_string(t);
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/proc/self/exe", "bench_document_screen", "--other-till", path.c_str(),
            number.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    others.push_back(pid);
  }
  TillFigures f;
  f.tills = tills;
  std::string failure;
  try {
    auto screen = OpenScreen(path);
    // Let them get going.
    usleep(500 * 1000);
    const long before = screen->DocumentCount();
    f.header = TimeRuns([&] { SaveHeader(*screen); });
    f.line = TimeRuns([&] { SaveLine(*screen); });
    f.others_headers = screen->DocumentCount() - before - Runs();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  for (pid_t pid : others) kill(pid, SIGTERM);
  for (pid_t pid : others) waitpid(pid, nullptr, 0);
  if (!failure.empty()) throw std::runtime_error(failure);
  return f;
}

struct Figures {
  long documents = 0;
  double make_s = 0, open_ms = 0, header_ms = 0, line_ms = 0, search_ms = 0, narrow_ms = 0;
};

Figures Measure(const std::string& path, long documents, bool made) {
  Figures f;
  f.documents = documents;
  double start = CpuNow();
  if (!made) MakeShop(path, documents);
  f.make_s = CpuNow() - start;
  f.open_ms = MedianMs([&] { (void)OpenScreen(path); });
  auto screen = OpenScreen(path);
  if (!made && screen->DocumentCount() != documents)
    throw std::runtime_error("the list misses documents");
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

int main(int argc, char** argv) {
  InstallCalendar();
  if (argc == 4 && std::string(argv[1]) == "--other-till") OtherTill(argv[2], std::atoi(argv[3]));
  std::vector<long> sizes;
  std::stringstream list(std::getenv("VEL_BENCH_SCREEN_DOCUMENTS")
                             ? std::getenv("VEL_BENCH_SCREEN_DOCUMENTS")
                             : "1000,100000");
  for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stol(item));
  std::vector<int> till_counts;
  std::stringstream till_list(std::getenv("VEL_BENCH_SCREEN_TILLS")
                                  ? std::getenv("VEL_BENCH_SCREEN_TILLS")
                                  : "1,2,4");
  for (std::string item; std::getline(till_list, item, ',');)
    if (std::stoi(item) > 0) till_counts.push_back(std::stoi(item));
  const std::string temporary =
      platform::TemporaryFolder() + "/vel_screen_bench_" + std::to_string(getpid()) + ".vel";
  const char* kept = std::getenv("VEL_BENCH_SCREEN_FILE");
  std::vector<Figures> all;
  std::vector<TillFigures> at_once;
  std::string path = temporary;
  try {
    for (size_t i = 0; i < sizes.size(); ++i) {
      const bool last = i + 1 == sizes.size();
      path = last && kept ? std::string(kept) : temporary;
      const bool made = last && kept && std::filesystem::exists(path);
      all.push_back(Measure(path, sizes[i], made));
    }
    for (int tills : till_counts) at_once.push_back(MeasureTills(path, tills));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    std::remove(temporary.c_str());
    return 1;
  }
  std::remove(temporary.c_str());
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
  if (at_once.empty()) return 0;
  std::printf("\n%-28s", "tills at once");
  for (const TillFigures& f : at_once) std::printf(" %12d", f.tills);
  const struct {
    const char* name;
    Timed TillFigures::*op;
    double Timed::*ms;
  } till_rows[] = {{"save a header, wall ms", &TillFigures::header, &Timed::wall},
                   {"  nine in ten under, ms", &TillFigures::header, &Timed::wall_p90},
                   {"save a header, cpu ms", &TillFigures::header, &Timed::cpu},
                   {"save a line, wall ms", &TillFigures::line, &Timed::wall},
                   {"  nine in ten under, ms", &TillFigures::line, &Timed::wall_p90},
                   {"save a line, cpu ms", &TillFigures::line, &Timed::cpu}};
  for (const auto& r : till_rows) {
    std::printf("\n%-28s", r.name);
    for (const TillFigures& f : at_once) std::printf(" %12.2f", (f.*(r.op)).*(r.ms));
  }
  std::printf("\n%-28s", "headers by the others");
  for (const TillFigures& f : at_once) std::printf(" %12ld", f.others_headers);
  std::printf("\n(at %ld stored sales; the measured till's median of %d, the others saving"
              " headers and lines meanwhile)\n",
              all.back().documents, Runs());
  return 0;
}
