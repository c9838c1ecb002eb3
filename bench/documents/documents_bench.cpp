// Saving a sale durably, side by side with SQLite on a database file: a header, ten lines
// and its delivery row. Stock is never stored: a sale's stock change is its posted lines.
// A second run also reads the stock figure of each line's product first, as the sales
// screen does while the lines are entered. Ours goes through the document service
// (number taken inside the transaction, every commit flushed); SQLite runs the same
// statements, prepared, with synchronous=FULL and journal DELETE in one transaction per
// document. Both files are built from the program's own schema. "ratio" is our time over
// SQLite's; run it a few times on a loaded machine and take the median. Wall time is
// mostly the flushes, which a machine busy with other writes stretches for both; the CPU
// ratio (this process's time in user and system mode) shows the work each side does.
//
// VEL_BENCH_DOCUMENTS (default 500) sets the number of documents.
#include <sqlite3.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/documents/document_database.h"
#include "app/documents/document_service.h"
#include "app/shell/schema_loader.h"
#include "app/shell/sql_connection.h"
#include "platform/os/file.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace docs = app::documents;

constexpr int kLines = 10;
constexpr int kProducts = 50;

// Wall and CPU seconds since a start.
struct Timer {
  Clock::time_point wall = Clock::now();
  double cpu = CpuNow();
  static double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
};
struct Took {
  double wall = 0, cpu = 0;
};
Took Since(const Timer& start) {
  return {std::chrono::duration<double>(Clock::now() - start.wall).count(),
          Timer::CpuNow() - start.cpu};
}

long EnvCount(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

std::string Product(int i) {
  std::string code = "P";
  code += std::to_string(i % kProducts);
  return code;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// The engine's schema dialect spelled for SQLite.
std::string ForSqlite(std::string statement) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = statement.find(from); at != std::string::npos;
         at = statement.find(from, at + to.size()))
      statement.replace(at, from.size(), to);
  };
  replace("AUTOINC", "INTEGER PRIMARY KEY AUTOINCREMENT");
  replace(" NOCASE)", " COLLATE NOCASE)");
  return statement;
}

std::vector<std::string> SchemaStatements() {
  std::vector<std::string> all;
  for (const std::string& script :
       {app::shell::ShippedTablesScript(), app::shell::ShippedStarterScript()})
    for (std::string& s : app::shell::SplitSqlScript(script)) all.push_back(std::move(s));
  return all;
}

void MakeOurs(const std::string& path) {
  std::remove(path.c_str());
  app::shell::SqlConnection db(path, app::shell::SqlConnection::Mode::Create);
  for (const std::string& s : SchemaStatements()) db.Exec(s);
  for (int i = 0; i < kProducts; ++i)
    db.Exec("insert into product (pro_no, pro_name, pro_total, cut_stock, tax_rate) "
            "values (:n, :m, 1000, '1', 7)",
            {{"n", app::shell::SqlValue::Text(Product(i))},
             {"m", app::shell::SqlValue::Text("สินค้า " + Product(i))}});
}

class Lite {
 public:
  explicit Lite(const std::string& path) {
    std::remove(path.c_str());
    Check(sqlite3_open(path.c_str(), &db_), db_);
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    for (const std::string& s : SchemaStatements()) Exec(ForSqlite(s));
    for (int i = 0; i < kProducts; ++i)
      Exec("insert into product (pro_no, pro_name, pro_total, cut_stock, tax_rate) values ('" +
           Product(i) + "', 'x', 1000, '1', 7)");
    stock_in_ = Prepare(
        "select sum(pro_qty) from order1 where pro_no = ? and stk_post = 2.00");
    stock_out_ = Prepare(
        "select sum(pro_qty) from invoice1 where pro_no = ? and stk_post = 1.00");
    last_ = Prepare(
        "select max(inv_no) from invoice where inv_no >= ? and inv_no <= ? and "
        "substr(inv_no, 1, 5) = ?");
    header_ = Prepare(
        "insert into invoice (inv_no, of_no, ret_no, ref_bill, p_bill, inv_type, inv_date, "
        "inv_time, warn_date, ret_date, cust_no, cust_name, cust_card, cust_birth, sale_no, "
        "sale_name, ref_order, tax_rate, total, tax, sum_total, due_date, get_bill, fg_bill, "
        "get_money, fg_money, money_ok, fg_ok, cust_cre, cust_disc, earn, discount, fp, "
        "fg_end, fg_bye, cust_tel, after_disc, req, fg_send) values (?, '', '', '', ?, '2', "
        "'01/08/2551', '10:11:12', '', '', 'C0001', 'ร้าน', '', '', '', '', '', 7, ?, ?, ?, "
        "'01/08/2551', '', 0, '', 0, '', 1, 'สด', 0, 0, 0, '', '', '', '', ?, '', '0')");
    line_ = Prepare(
        "insert into invoice1 (inv_no, pro_no, pro_name, attrib, attrib2, pro_qty, pro_unit, "
        "unit_price, earn, warn_date, discount, v_status, price, s_price, fg_bill, p_bill, "
        "tax_rate, tax, total, cut_stock, stk_post) values (?, ?, ?, '', '', ?, '', ?, 1, '', "
        "0, '0', ?, 0, 0, '', 7, ?, ?, '1', 1.00)");
    send_ = Prepare(
        "insert into send (inv_no, send_name, send_add1, send_add2, send_add4, send_zip, "
        "send_tel, send_mobile, send_fax, send_map) values (?, '', '', '', '', '', '', '', "
        "'', '')");
  }
  ~Lite() {
    for (sqlite3_stmt* s : {stock_in_, stock_out_, last_, header_, line_, send_})
      sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void Exec(const std::string& text) {
    Check(sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr), db_);
  }
  double Stock(const std::string& code) {
    double sum = 0;
    for (sqlite3_stmt* s : {stock_in_, stock_out_}) {
      sqlite3_reset(s);
      sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(s), db_);
      sum += sqlite3_column_double(s, 0);
    }
    return sum;
  }
  void SaveSale(int n) {
    Exec("BEGIN");
    sqlite3_reset(last_);
    sqlite3_bind_text(last_, 1, "SALV2", -1, SQLITE_STATIC);
    sqlite3_bind_text(last_, 2, "SALV2999999", -1, SQLITE_STATIC);
    sqlite3_bind_text(last_, 3, "SALV2", -1, SQLITE_STATIC);
    Check(sqlite3_step(last_), db_);
    char no[32];
    std::snprintf(no, sizeof no, "SALV2%06d", n + 1);
    sqlite3_reset(header_);
    sqlite3_bind_text(header_, 1, no, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(header_, 2, "00108C0001", -1, SQLITE_STATIC);
    sqlite3_bind_double(header_, 3, 550);
    sqlite3_bind_double(header_, 4, 38.5);
    sqlite3_bind_double(header_, 5, 588.5);
    sqlite3_bind_double(header_, 6, 550);
    Check(sqlite3_step(header_), db_);
    for (int k = 0; k < kLines; ++k) {
      const std::string code = Product(n + k);
      sqlite3_reset(line_);
      sqlite3_bind_text(line_, 1, no, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(line_, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(line_, 3, "สินค้า", -1, SQLITE_STATIC);
      sqlite3_bind_double(line_, 4, 1 + k);
      sqlite3_bind_double(line_, 5, 10);
      sqlite3_bind_double(line_, 6, 10 * (1 + k));
      sqlite3_bind_double(line_, 7, 0.7 * (1 + k));
      sqlite3_bind_double(line_, 8, 10.7 * (1 + k));
      Check(sqlite3_step(line_), db_);
      (void)sqlite3_last_insert_rowid(db_);
    }
    sqlite3_reset(send_);
    sqlite3_bind_text(send_, 1, no, -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(send_), db_);
    Exec("COMMIT");
  }

 private:
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    Check(sqlite3_prepare_v2(db_, sql, -1, &s, nullptr), db_);
    return s;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt *stock_in_ = nullptr, *stock_out_ = nullptr, *last_ = nullptr,
               *header_ = nullptr, *line_ = nullptr, *send_ = nullptr;
};

Took RunOurs(const std::string& path, long documents, bool read_stock) {
  MakeOurs(path);
  docs::DocumentDatabase db(path);
  docs::DocumentService service(db, nullptr);
  docs::DocumentContext sale{2, "0", docs::DocumentWindow::SalesScreen};
  // The sales screen reads its settings, the number prefixes among them, when it opens.
  sale.prefix = docs::TextOf(db.Select(" select PREFIX2 from prismsys ").at(0), "PREFIX2");
  docs::DeliveryRow delivery;
  Timer start;
  for (long n = 0; n < documents; ++n) {
    docs::DocumentHeader h;
    h.inv_date = "01/08/2551";
    h.due_date = "01/08/2551";
    h.cust_no = "C0001";
    h.cust_name = "ร้าน";
    h.cust_cre = "สด";
    h.tax_rate = 7;
    std::vector<docs::DocumentLine> lines;
    for (int k = 0; k < kLines; ++k) {
      docs::DocumentLine l;
      l.pro_no = Product(static_cast<int>(n) + k);
      l.pro_name = "สินค้า";
      l.pro_qty = 1 + k;
      l.unit_price = 10;
      l.tax_rate = 7;
      l.cut_stock.assign(1, '1');
      if (read_stock) (void)service.StockOnHand(l.pro_no);
      lines.push_back(l);
    }
    docs::SaveOutcome out = service.SaveDocument(sale, h, lines, &delivery, true);
    if (!out.ok()) throw std::runtime_error("save failed: " + out.message);
  }
  return Since(start);
}

Took RunLite(const std::string& path, long documents, bool read_stock) {
  Lite lite(path);
  Timer start;
  for (long n = 0; n < documents; ++n) {
    if (read_stock)
      for (int k = 0; k < kLines; ++k) (void)lite.Stock(Product(static_cast<int>(n) + k));
    lite.SaveSale(static_cast<int>(n));
  }
  return Since(start);
}

}  // namespace

int main() {
  const long documents = EnvCount("VEL_BENCH_DOCUMENTS", 500);
  const std::string dir = platform::TemporaryFolder();
  const std::string tag = std::to_string(getpid());
  const std::string our_path = dir + "/vel_documents_bench_" + tag + ".vel";
  const std::string lite_path = dir + "/vel_documents_bench_" + tag + ".sqlite";
  try {
    // Alternate the two so that a change in the machine's load falls on both.
    for (int round = 0; round < 2; ++round) {
      for (bool read_stock : {false, true}) {
        const Took lite = RunLite(lite_path, documents, read_stock);
        const Took ours = RunOurs(our_path, documents, read_stock);
        std::printf("%ld sales of %d lines saved durably%-22s ours %8.3f s  sqlite %8.3f s  "
                    "ratio %5.2f   cpu: ours %7.3f s  sqlite %7.3f s  ratio %5.2f\n",
                    documents, kLines, read_stock ? ", stock read per line" : "", ours.wall,
                    lite.wall, ours.wall / lite.wall, ours.cpu, lite.cpu, ours.cpu / lite.cpu);
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  std::remove(our_path.c_str());
  std::remove(lite_path.c_str());
  return 0;
}
