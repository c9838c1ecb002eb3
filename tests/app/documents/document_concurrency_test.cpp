// Three workstations saving documents at once on one multi-user data.vel: real processes,
// each with its own connection, as three shop counters would be.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <map>
#include <random>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/documents/billing_store.h"
#include "app/documents/document_database.h"
#include "app/documents/document_service.h"
#include "app/documents/document_totals.h"
#include "tests/app/documents/shop_database.h"
#include "tests/support/bounded_wait.h"

namespace app::documents {
namespace {

constexpr int kWorkers = 3;
constexpr int kDocumentsEach = 200;
constexpr int kProducts = 5;
// A save that keeps meeting another workstation's lock is tried again this often.
constexpr int kTriesPerDocument = 200;

std::string ProductCode(int i) { return "P" + std::to_string(i); }

// What a worker saves as its n-th document: purchases (mode 3) and sales (mode 1) in turn,
// one to three lines over the products.
struct Plan {
  int mode;
  std::vector<std::pair<std::string, double>> lines;
};
Plan PlanFor(int worker, int n) {
  Plan p;
  p.mode = (n % 2 == 0) ? 3 : 1;
  int count = 1 + (worker + n) % 3;
  for (int k = 0; k < count; ++k)
    p.lines.push_back({ProductCode((worker + n + k) % kProducts), 1 + (n + k) % 4});
  return p;
}

// Runs in the child: saves its documents and writes one line per acknowledged document:
// number, mode, then product:quantity pairs.
int RunWorker(const std::string& path, int worker, const std::string& log_path) {
  try {
    DocumentDatabase db(path);
    DocumentService service(db, nullptr);
    std::ofstream log(log_path);
    int refused = 0;
    for (int n = 0; n < kDocumentsEach; ++n) {
      Plan plan = PlanFor(worker, n);
      bool saved = false;
      for (int attempt = 0; attempt < kTriesPerDocument && !saved; ++attempt) {
        DocumentHeader h;
        h.inv_date = "01/08/2551";
        h.due_date = "01/09/2551";
        h.cust_no = "W" + std::to_string(worker);
        h.cust_cre = "สด";
        std::vector<DocumentLine> lines;
        for (const auto& [code, qty] : plan.lines) {
          DocumentLine l;
          l.pro_no = code;
          l.pro_qty = qty;
          l.unit_price = 10;
          l.cut_stock = "1";
          lines.push_back(l);
        }
        SaveOutcome out = service.SaveDocument({plan.mode, "0", DocumentWindow::General}, h,
                                               lines, nullptr, true);
        if (out.ok()) {
          log << out.inv_no << ' ' << plan.mode;
          for (const auto& [code, qty] : plan.lines) log << ' ' << code << ':' << qty;
          log << '\n';
          log.flush();
          saved = true;
        } else {
          ++refused;
          std::this_thread::sleep_for(std::chrono::milliseconds(2 + attempt % 7));
        }
      }
      if (!saved) return 3;
    }
    // How often another workstation's lock sent a save back, for the record.
    log << "# " << refused << '\n';
    return 0;
  } catch (...) {
    return 2;
  }
}

SaveOutcome SaveOne(DocumentService& service, int mode, const std::string& code) {
  DocumentHeader h;
  h.inv_date = "01/08/2551";
  h.due_date = "01/09/2551";
  h.cust_no = "C1";
  h.cust_cre = "สด";
  DocumentLine l;
  l.pro_no = code;
  l.pro_qty = 1;
  l.unit_price = 10;
  l.cut_stock = "1";
  std::vector<DocumentLine> lines{l, l};
  return service.SaveDocument({mode, "0", DocumentWindow::General}, h, lines, nullptr, true);
}

// A till that has saved a document, or had an insert refused by the unique number index
// (two tills taking the same number), and sits idle holds nothing another till's save
// waits for: the second till's save goes through at its first try, in each mode.
TEST(DocumentConcurrency, AnIdleWorkstationHoldsNoLockAfterItsSave) {
  for (auto [mode, duplicate] : {std::pair{1, false}, std::pair{3, false}, std::pair{1, true},
                                 std::pair{3, true}}) {
    SCOPED_TRACE(std::to_string(mode) + (duplicate ? " after a duplicate" : ""));
    testing::ShopDatabase shop;
    shop.AddProduct("P0", 100);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 2;
      try {
        DocumentDatabase db(shop.path());
        DocumentService service(db, nullptr);
        SaveOutcome first = SaveOne(service, mode, "P0");
        code = first.ok() ? 0 : 1;
        if (duplicate) {
          const std::string table = ModeInfo(mode).header_table;
          db.StartTransaction();
          try {
            db.Exec("insert into " + table + " (inv_no) values (:pinv_no)",
                    {{"pinv_no", Value::Text(first.inv_no)}});
            code = 6;
          } catch (const std::exception&) {
          }
          db.Rollback();
        }
        char c = 'a';
        if (write(ready[1], &c, 1) != 1) code = 4;
        if (!vel_testing::ReadWithin(done[0], &c)) code = 5;
      } catch (...) {
      }
      _exit(code);
    }
    char c = 0;
    ASSERT_TRUE(vel_testing::ReadWithin(ready[0], &c));
    {
      DocumentDatabase db(shop.path());
      DocumentService service(db, nullptr);
      SaveOutcome out = SaveOne(service, mode, "P0");
      EXPECT_TRUE(out.ok());
      c = 'b';
      EXPECT_EQ(write(done[1], &c, 1), 1);
    }
    int status = vel_testing::WaitChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  }
}

TEST(DocumentConcurrency, ThreeProcessesSaveWithoutLosingOrMergingDocuments) {
  testing::ShopDatabase shop;
  std::map<std::string, double> start;
  for (int i = 0; i < kProducts; ++i) {
    start[ProductCode(i)] = 100.0 * (i + 1);
    shop.AddProduct(ProductCode(i), start[ProductCode(i)]);
  }
  // No connection is open here: every worker opens its own after the fork.
  std::vector<pid_t> children;
  std::vector<std::string> logs;
  for (int w = 0; w < kWorkers; ++w) {
    logs.push_back(shop.path() + ".worker" + std::to_string(w));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(RunWorker(shop.path(), w, logs.back()));
    children.push_back(pid);
  }

  // Bounded wait: a worker that hangs is killed and the test fails.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(12);
  for (pid_t pid : children) {
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "worker " << pid << " did not finish in time";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "worker " << pid << " status " << status;
  }

  // Every acknowledged document, with the lines it was saved with.
  std::map<std::string, Plan> acknowledged;
  std::map<std::string, double> expected_stock = start;
  for (const std::string& path : logs) {
    std::ifstream in(path);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      if (line.rfind("# ", 0) == 0) {
        std::printf("%s: %s saves sent back by a lock\n", path.c_str(), line.c_str() + 2);
        continue;
      }
      std::istringstream fields(line);
      std::string no, pair;
      Plan plan;
      fields >> no >> plan.mode;
      while (fields >> pair) {
        std::string code = pair.substr(0, pair.find(':'));
        double qty = std::stod(pair.substr(pair.find(':') + 1));
        plan.lines.push_back({code, qty});
        expected_stock[code] += plan.mode == 3 ? qty : -qty;
      }
      EXPECT_TRUE(acknowledged.emplace(no, plan).second) << "number given twice: " << no;
      ++count;
    }
    EXPECT_EQ(count, kDocumentsEach) << path;
  }

  DocumentDatabase db(shop.path());
  DocumentService service(db, nullptr);
  for (const char* table : {"invoice", "order0"}) {
    auto dups = db.Select(std::string("select inv_no, count(*) as n from ") + table +
                          " group by inv_no having count(*) > 1");
    EXPECT_TRUE(dups.empty()) << table << " holds a number twice";
  }
  // No header without its lines: a save that failed left nothing behind.
  for (int mode : {1, 3}) {
    for (const ValueRow& row : db.Select(std::string("select inv_no from ") +
                                         ModeInfo(mode).header_table)) {
      std::string no = TextOf(row, "INV_NO");
      EXPECT_FALSE(service.LoadLines(mode, no).empty()) << no << " has no lines";
    }
  }
  auto headers = db.Select("select count(*) as n from invoice");
  auto orders = db.Select("select count(*) as n from order0");
  EXPECT_EQ(IntegerOf(headers[0], "N") + IntegerOf(orders[0], "N"),
            static_cast<int64_t>(acknowledged.size()));
  for (const auto& [no, plan] : acknowledged) {
    SCOPED_TRACE(no);
    ASSERT_TRUE(service.LoadHeader(plan.mode, no).has_value());
    std::vector<DocumentLine> lines = service.LoadLines(plan.mode, no);
    ASSERT_EQ(lines.size(), plan.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].pro_no, plan.lines[i].first);
      EXPECT_DOUBLE_EQ(lines[i].pro_qty, plan.lines[i].second);
    }
  }
  for (const auto& [code, stock] : expected_stock)
    EXPECT_DOUBLE_EQ(service.StockOnHand(code), stock) << code;
}


// ---- random shop work on four tills ----

constexpr int kRandomTills = 4;
// VEL_DOCUMENT_RANDOM_OPS=n for a longer run.
int RandomOpsEach() {
  const char* n = std::getenv("VEL_DOCUMENT_RANDOM_OPS");
  return n != nullptr && std::atoi(n) > 0 ? std::atoi(n) : 60;
}
constexpr double kRandomOpening = 20;
// The tills also write memos (party remarks and maps, delivery records) and the report
// windows read them: memo pages are freed and taken again by other tables all the time, so a
// till that trusted an old copy of a page another till has since given a new life would write
// that copy back over the other's memo. VEL_DOCUMENT_MEMOS=0 leaves them out.
bool MemoWork() {
  const char* on = std::getenv("VEL_DOCUMENT_MEMOS");
  return on == nullptr || std::string(on) != "0";
}

// A line a till made, as it was last acknowledged.
struct OwnLine {
  int mode = 1;
  std::string inv_no;
  int64_t auto_id = 0;
  std::string pro_no;
  double qty = 0;
  bool deleted = false;
};

// Every number of both header tables, as stored now.
std::vector<std::pair<int, std::string>> StoredDocuments(DocumentDatabase& db) {
  std::vector<std::pair<int, std::string>> docs;
  for (int mode : {1, 3})
    for (const ValueRow& r :
         db.Select(std::string("select inv_no from ") + ModeInfo(mode).header_table))
      docs.push_back({mode, TextOf(r, "INV_NO")});
  return docs;
}

// One till: documents, their lines, header saves, deletes and billing status saves at
// random, every product counted in stock; the lines it made are its own (it alone edits or
// deletes them), the documents are everyone's. Writes its lines as last acknowledged, one
// per row: AUTO mode number product quantity deleted; then "# kind count" of what failed.
int RunRandomTill(const std::string& path, int till, unsigned seed, const std::string& log_path) {
  DocumentDatabase db(path);
  DocumentService service(db, nullptr);
  std::unique_ptr<BillingStore> customers = OpenSqlBillingStore(BillingSide::Customer, path, 0);
  std::unique_ptr<BillingStore> suppliers = OpenSqlBillingStore(BillingSide::Supplier, path, 0);
  std::mt19937 random(seed);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<std::pair<int, std::string>> own_docs;
  std::vector<OwnLine> lines;
  std::map<std::string, int> failures;
  auto failed = [&failures](const SaveOutcome& out) {
    if (out.status == SaveStatus::Failed) ++failures[out.message];
  };
  auto context = [](int mode) {
    // Sales as the sales screen decides them, purchases as the general window does.
    return DocumentContext{mode, "0",
                           mode == 1 ? DocumentWindow::SalesScreen : DocumentWindow::General};
  };
  const int ops = RandomOpsEach();
  const bool memos = MemoWork();
  auto memo_text = [&](int most) {
    std::string t(static_cast<size_t>(below(most + 1)), 'x');
    for (char& c : t) c = static_cast<char>('a' + below(26));
    return t;
  };
  if (memos) {
    try {
      db.Exec("insert into customer (cust_no, cust_name, cust_cre) values (:c, 'm', 'x')",
              {{"c", Value::Text("M" + std::to_string(till))}});
    } catch (const std::exception&) {
      // Another till made it first.
    }
  }
  for (int op = 0; op < ops; ++op) {
    const int kind = below(memos ? 14 : 10);
    if (kind >= 10) {
      // Memo work: a party register's remarks and map, a party replaced whole in a
      // transaction (now and then rolled back), a document's delivery record.
      try {
        const std::string who = "M" + std::to_string(below(kRandomTills));
        if (kind <= 11) {
          db.Exec("update customer set cust_rem=:r, send_map=:m where cust_no=:c",
                  {{"r", Value::Text(memo_text(kind == 10 ? 300 : 9000))},
                   {"m", Value::Text(memo_text(2000))},
                   {"c", Value::Text(who)}});
        } else if (kind == 12) {
          db.StartTransaction();
          try {
            db.Exec("delete from customer where cust_no=:c", {{"c", Value::Text(who)}});
            db.Exec("insert into customer (cust_no, cust_name, cust_cre, cust_rem, send_map) "
                    "values (:c, 'm', 'x', :r, :m)",
                    {{"c", Value::Text(who)},
                     {"r", Value::Text(memo_text(5000))},
                     {"m", Value::Text(memo_text(500))}});
            if (below(4) == 0) {
              db.Rollback();
            } else {
              db.Commit();
            }
          } catch (...) {
            db.Rollback();
            throw;
          }
        } else {
          const std::vector<std::pair<int, std::string>> docs = StoredDocuments(db);
          if (!docs.empty()) {
            const std::string inv =
                docs[static_cast<size_t>(below(static_cast<int>(docs.size())))].second;
            if (below(3) == 0) {
              db.Exec("delete from send where inv_no=:i", {{"i", Value::Text(inv)}});
            } else if (db.Exec("update send set send_rem=:r, send_map=:m where inv_no=:i",
                               {{"r", Value::Text(memo_text(4000))},
                                {"m", Value::Text(memo_text(200))},
                                {"i", Value::Text(inv)}}) == 0) {
              db.Exec("insert into send (inv_no, send_rem, send_map) values (:i, :r, :m)",
                      {{"i", Value::Text(inv)},
                       {"r", Value::Text(memo_text(3000))},
                       {"m", Value::Text(memo_text(100))}});
            }
          }
        }
      } catch (const std::exception& e) {
        ++failures[std::string("memo: ") + e.what()];
      }
      continue;
    }
    if (kind == 0 || own_docs.empty()) {
      const int mode = below(2) == 0 ? 1 : 3;
      DocumentHeader h;
      h.inv_date = "01/08/2551";
      h.due_date = "01/09/2551";
      h.cust_no = "R" + std::to_string(till);
      h.cust_cre = below(2) == 0 ? "สด" : "30 วัน";
      const SaveOutcome out = service.SaveHeader(context(mode), h, nullptr, true);
      failed(out);
      if (out.ok()) own_docs.push_back({mode, out.inv_no});
    } else if (kind <= 3) {
      const auto& [mode, inv_no] = own_docs[static_cast<size_t>(below(static_cast<int>(own_docs.size())))];
      DocumentLine l;
      l.pro_no = ProductCode(below(kProducts));
      l.pro_name = l.pro_no;
      l.pro_qty = 1 + below(8);
      l.unit_price = 10 + below(3);
      l.cut_stock = "1";
      const SaveOutcome out = service.SaveLine(context(mode), inv_no, l);
      failed(out);
      if (out.ok()) lines.push_back({mode, inv_no, out.auto_id, l.pro_no, l.pro_qty, false});
    } else if (kind <= 5) {
      std::vector<OwnLine*> live;
      for (OwnLine& l : lines)
        if (!l.deleted) live.push_back(&l);
      if (live.empty()) continue;
      OwnLine& own = *live[static_cast<size_t>(below(static_cast<int>(live.size())))];
      std::vector<DocumentLine> stored = service.LoadLines(own.mode, own.inv_no);
      auto it = std::find_if(stored.begin(), stored.end(),
                             [&own](const DocumentLine& d) { return d.auto_id == own.auto_id; });
      if (it == stored.end()) return 5;  // a line of this till's gone behind its back
      if (kind == 4) {
        DocumentLine l = *it;
        l.pro_qty = 1 + below(8);
        const SaveOutcome out = service.SaveLine(context(own.mode), own.inv_no, l);
        failed(out);
        if (out.ok()) own.qty = l.pro_qty;
      } else {
        const SaveOutcome out = service.DeleteLine(context(own.mode), own.inv_no, *it);
        failed(out);
        if (out.ok()) own.deleted = true;
      }
    } else {
      const std::vector<std::pair<int, std::string>> docs = StoredDocuments(db);
      if (docs.empty()) continue;
      const auto& [mode, inv_no] = docs[static_cast<size_t>(below(static_cast<int>(docs.size())))];
      if (kind <= 7) {
        // The header as the window showed it a moment ago, saved with another term or name.
        std::optional<DocumentHeader> h = service.LoadHeader(mode, inv_no);
        if (!h) continue;
        if (below(2) == 0) h->cust_cre = h->cust_cre == "สด" ? "30 วัน" : "สด";
        h->sale_name = "till " + std::to_string(till);
        failed(service.SaveHeader(context(mode), *h, nullptr, false));
      } else if (kind == 8) {
        const SaveOutcome out = service.DeleteDocument(context(mode), inv_no);
        failed(out);
      } else {
        try {
          // The document as a billing window listed it a moment ago.
          BillingStore& billing = *(mode == 1 ? customers : suppliers);
          const std::optional<BillingDocument> listed = billing.Stored({inv_no}).front();
          if (listed) (void)billing.SetStatus({*listed}, below(2));
        } catch (const std::exception& e) {
          ++failures[std::string("billing: ") + e.what()];
        }
      }
    }
  }
  std::ofstream log(log_path);
  for (const OwnLine& l : lines)
    log << l.auto_id << ' ' << l.mode << ' ' << l.inv_no << ' ' << l.pro_no << ' ' << l.qty
        << ' ' << l.deleted << '\n';
  for (const auto& [message, count] : failures) log << "# " << count << ' ' << message << '\n';
  return 0;
}


// Report windows beside the tills: VEL_DOCUMENT_READERS=n of them (2 by default).
int ReaderCount() {
  const char* n = std::getenv("VEL_DOCUMENT_READERS");
  return n != nullptr && std::atoi(n) >= 0 ? std::atoi(n) : 2;
}

// One report window until the stop file appears: the joins of lines with their headers
// and the scans a report reads, outside any transaction, each statement on its own read
// locks. Writes "# count message" for every failure and "# 0 reads n" at the end. A
// reader's rows must come from a committed state: a join row's line carries its header's
// number.
int RunReader(const std::string& path, const std::string& stop_path, const std::string& log_path) {
  DocumentDatabase db(path);
  std::map<std::string, int> failures;
  int reads = 0;
  const std::string joins[] = {
      "select invoice.inv_no as h, invoice1.inv_no as l, invoice1.auto from invoice, invoice1 "
      "where invoice.inv_no = invoice1.inv_no order by invoice.inv_no, invoice1.auto",
      "select order0.inv_no as h, order1.inv_no as l, order1.auto from order0, order1 "
      "where order0.inv_no = order1.inv_no",
  };
  std::vector<std::string> scans = {"select count(*) as n from invoice1",
                                    "select inv_no, total from invoice",
                                    "select count(*) as n from order1",
                                    "select inv_no, total from order0"};
  if (MemoWork()) {
    scans.push_back("select cust_no, cust_rem, send_map from customer");
    scans.push_back("select inv_no, send_rem, send_map from send");
  }
  // Bounded: the tills end well before, and the stop file is looked for every few reads.
  for (int k = 0; k < 100000 && !std::ifstream(stop_path).good(); ++k) {
    try {
      if (k % 2 == 0) {
        for (const ValueRow& r : db.Select(joins[(k / 2) % 2]))
          if (TextOf(r, "H") != TextOf(r, "L")) ++failures["a joined line under another header"];
      } else {
        db.Select(scans[static_cast<size_t>(k / 2) % scans.size()]);
      }
      ++reads;
    } catch (const std::exception& e) {
      ++failures[e.what()];
    }
  }
  std::ofstream log(log_path);
  log << "# 0 reads " << reads << '\n';
  for (const auto& [message, count] : failures) log << "# " << count << ' ' << message << '\n';
  return 0;
}

// The file's state byte (header byte 42): 2 consistent, 1 flagged for repair (or a commit
// under way, which no process is making once all have ended).
int StateByte(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char header[43] = {};
  in.read(header, sizeof header);
  return in ? static_cast<unsigned char>(header[42]) : -1;
}

// Four tills at random on shared documents and memos, each a process forked from this one,
// and report windows reading beside them: every acknowledged line is kept as last
// acknowledged and no other is left, every header equals its lines, no line is without its
// header, the counted stock is never below zero, every memo reads whole, nothing hangs, no
// till or report takes another till's commit for damage and the file is not flagged for
// repair. A long run: VEL_DOCUMENT_RANDOM_OPS=200 (or 1000) with several seeds.
TEST(DocumentConcurrency, RandomWorkOnFourTillsKeepsEveryDocumentWhole) {
  testing::ShopDatabase shop;
  for (int i = 0; i < kProducts; ++i) shop.AddProduct(ProductCode(i), kRandomOpening);
  const char* seed_text = std::getenv("VEL_DOCUMENT_RANDOM_SEED");
  const unsigned seed = seed_text != nullptr ? static_cast<unsigned>(std::atol(seed_text)) : 80u;
  std::printf("seed %u (VEL_DOCUMENT_RANDOM_SEED), %d operations a till\n", seed,
              RandomOpsEach());
  std::vector<pid_t> children;
  std::vector<std::string> logs;
  // A process of its own for each till and each report window; what ends one early is told.
  auto start = [&](const std::string& who, const std::function<int()>& body) -> pid_t {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 2;
      try {
        code = body();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
      }
      _exit(code);
    }
    return pid;
  };
  for (int t = 0; t < kRandomTills; ++t) {
    logs.push_back(shop.path() + ".till" + std::to_string(t));
    const std::string log = logs.back();
    const pid_t pid = start("till " + std::to_string(t), [&, t, log] {
      return RunRandomTill(shop.path(), t, seed * 31 + static_cast<unsigned>(t), log);
    });
    ASSERT_GE(pid, 0);
    children.push_back(pid);
  }
  const std::string stop_path = shop.path() + ".stop";
  std::vector<pid_t> readers;
  for (int r = 0; r < ReaderCount(); ++r) {
    logs.push_back(shop.path() + ".reader" + std::to_string(r));
    const std::string log = logs.back();
    const pid_t pid = start("reader " + std::to_string(r),
                            [&, log] { return RunReader(shop.path(), stop_path, log); });
    ASSERT_GE(pid, 0);
    readers.push_back(pid);
  }
  for (pid_t pid : children) {
    const int status = vel_testing::WaitChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "till " << pid << " status " << status << " (killed: it hung)";
  }
  { std::ofstream stop(stop_path); }
  for (pid_t pid : readers) {
    const int status = vel_testing::WaitChild(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "reader status " << status;
  }
  std::remove(stop_path.c_str());
  EXPECT_EQ(StateByte(shop.path()), 2) << "the shared file was flagged for repair";

  std::map<int64_t, OwnLine> acknowledged[2];  // by mode 1 / 3, then AUTO
  for (const std::string& path : logs) {
    std::ifstream in(path);
    std::string row;
    while (std::getline(in, row)) {
      if (row.rfind("# ", 0) == 0) {
        std::printf("%s: %s\n", path.c_str(), row.c_str() + 2);
        // Another till's commit is never damage: no "needs repair" (20320 and its kin)
        // in any till or report window.
        EXPECT_EQ(row.find("repair"), std::string::npos) << row;
        EXPECT_EQ(row.find("เสียหาย"), std::string::npos) << row;
        EXPECT_EQ(row.find("another header"), std::string::npos) << row;
        // Nor is a memo ever lost, half-read or found on another page.
        for (const char* damage : {"BLOB", "blob field", "Invalid page type", "data item"})
          EXPECT_EQ(row.find(damage), std::string::npos) << row;
        // A write that failed at all (not refused by a rule) is a lock that stood in the
        // way or a write that met a document as another till left it, never the engine's
        // "record was modified" or "deleted by other process".
        EXPECT_EQ(row.find("by other process"), std::string::npos) << row;
        continue;
      }
      std::istringstream fields(row);
      OwnLine l;
      fields >> l.auto_id >> l.mode >> l.inv_no >> l.pro_no >> l.qty >> l.deleted;
      acknowledged[l.mode == 1 ? 0 : 1][l.auto_id] = l;
    }
  }

  DocumentDatabase db(shop.path());
  DocumentService service(db, nullptr);
  // Every memo reads whole.
  for (const char* memos : {"select cust_no, cust_rem, send_map from customer",
                            "select inv_no, send_rem, send_map from send"}) {
    EXPECT_NO_THROW(db.Select(memos)) << memos;
  }
  std::map<std::string, double> expected = {};
  for (int i = 0; i < kProducts; ++i) expected[ProductCode(i)] = kRandomOpening;
  for (int mode : {1, 3}) {
    const DocumentMode& info = ModeInfo(mode);
    std::set<int64_t> stored_lines;
    for (const ValueRow& r : db.Select(std::string("select auto, inv_no from ") + info.line_table)) {
      stored_lines.insert(IntegerOf(r, "AUTO"));
      EXPECT_TRUE(service.HeaderExists(mode, TextOf(r, "INV_NO")))
          << "line " << IntegerOf(r, "AUTO") << " without its header " << TextOf(r, "INV_NO");
    }
    for (const auto& [auto_id, own] : acknowledged[mode == 1 ? 0 : 1]) {
      SCOPED_TRACE(own.inv_no + " line " + std::to_string(auto_id));
      EXPECT_EQ(stored_lines.count(auto_id), own.deleted ? 0u : 1u);
      stored_lines.erase(auto_id);
      if (!own.deleted) expected[own.pro_no] += mode == 3 ? own.qty : -own.qty;
    }
    EXPECT_TRUE(stored_lines.empty()) << stored_lines.size() << " lines no till was told of";
    for (const auto& [m, inv_no] : StoredDocuments(db)) {
      if (m != mode) continue;
      SCOPED_TRACE(inv_no);
      const std::optional<DocumentHeader> h = service.LoadHeader(mode, inv_no);
      const std::vector<DocumentLine> lines = service.LoadLines(mode, inv_no);
      const DocumentTotals totals = ComputeDocumentTotals(mode, "0", lines, 0);
      EXPECT_DOUBLE_EQ(h->total, totals.total) << lines.size() << " lines";
      EXPECT_DOUBLE_EQ(h->sum_total, totals.sum_total);
      for (const DocumentLine& l : lines) {
        const auto& own = acknowledged[mode == 1 ? 0 : 1];
        auto it = own.find(l.auto_id);
        if (it != own.end()) {
          EXPECT_DOUBLE_EQ(l.pro_qty, it->second.qty);
        }
      }
    }
  }
  for (const auto& [code, stock] : expected) {
    EXPECT_DOUBLE_EQ(service.StockOnHand(code), stock) << code;
    EXPECT_GE(service.StockOnHand(code), 0) << code;
  }
}

}  // namespace
}  // namespace app::documents
