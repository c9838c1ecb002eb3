// A paper's totals are those of its rows: when a read of the history or the commission
// list fails (the read of the rows, which may keep the rows shown or let them go; the walk
// that totals rows just read; the salesperson names read after them), the totals on screen
// and on paper still belong to the rows shown, and the paper states those rows' period.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/reports/commission_list.h"
#include "app/reports/commission_store.h"
#include "app/reports/history_report.h"
#include "app/reports/history_store.h"
#include "platform/dataset/fields.h"
#include "tests/app/reports/dump_text.h"
#include "tests/support/input_events.h"
#include "toolkit/forms/scripted_dialogs.h"

namespace app::reports {
// Named apart: the test binary compiles its files together.
namespace paper_totals {
namespace {

namespace pd = platform::dataset;
using Lines = std::vector<std::string>;

enum class Failure {
  None,
  RowsKept,  // the read of the rows fails before it touches them
  RowsGone,  // the read of the rows fails after the store let the rows go
  Walk,      // the rows are read; walking them fails once (a result read back from disk)
  Names,     // the commission list's salesperson names, read after the rows
};

// Rows whose next read of a record fails once, when told to.
class WalkFailingRows : public pd::RowsDataSet {
 public:
  using RowsDataSet::RowsDataSet;
  bool fail_next_read = false;

 protected:
  pd::TGetResult GetRecord(uint8_t* buffer, pd::TGetMode mode) override {
    if (fail_next_read) {
      fail_next_read = false;
      throw MemoryStoreError("a row could not be read back");
    }
    return RowsDataSet::GetRecord(buffer, mode);
  }
};

// The rows a window shows, answered by a memory store and failing as told.
class FailingReads {
 public:
  explicit FailingReads(pd::TDataSet& answers)
      : rows(static_cast<pd::RowsDataSet&>(answers).columns()) {}

  void BeforeRowsRead() {
    if (fail == Failure::RowsKept) throw MemoryStoreError("the rows could not be read");
    if (fail == Failure::RowsGone) {
      rows.Close();
      throw MemoryStoreError("the rows could not be read");
    }
  }
  void AfterRowsRead(pd::TDataSet& answers) {
    std::vector<pd::RowsDataSet::Row> read;
    for (answers.First(); !answers.Eof(); answers.Next()) {
      pd::RowsDataSet::Row row;
      for (const pd::RowsDataSet::Column& c : rows.columns())
        row.push_back(answers.FieldByName(c.name).GetValue());
      read.push_back(std::move(row));
    }
    rows.Close();
    rows.SetRows(std::move(read));
    rows.Open();
    rows.fail_next_read = fail == Failure::Walk;
  }

  WalkFailingRows rows;
  Failure fail = Failure::None;
};

class FailingHistoryStore final : public HistoryStore {
 public:
  FailingHistoryStore() {
    memory.products = {{"P1", "ปากกา", "G1"}};
    using L = MemoryHistoryStore::Line;
    memory.documents = {{true, "PURC3000001", "10/12/2551", "V1", "ผู้ขายส่ง", {L{"P1", 1, 100, 100, 2}}},
                         {true, "PURC3000002", "20/11/2551", "V1", "ผู้ขายส่ง", {L{"P1", 2, 100, 200, 2}}}};
  }
  pd::TDataSet& Rows() override { return reads.rows; }
  void Close() override {
    reads.rows.Close();
    memory.Close();
  }
  void OpenHistory(HistoryBy by, bool purchases, bool one, int sort, const std::string& chosen,
                   const std::string& begin_key, const std::string& end_key) override {
    reads.BeforeRowsRead();
    memory.OpenHistory(by, purchases, one, sort, chosen, begin_key, end_key);
    reads.AfterRowsRead(memory.Rows());
  }
  void OpenList(HistoryBy by, bool purchases) override { memory.OpenList(by, purchases); }
  pd::TDataSet& List() override { return memory.List(); }

  MemoryHistoryStore memory{HistoryBy::Product};  // first: reads takes its columns
  FailingReads reads{memory.Rows()};
};

class FailingCommissionStore final : public CommissionStore {
 public:
  FailingCommissionStore() {
    memory.documents = {{"SALE2000101", "10/12/2551", "10/01/2552", "ร้านหนึ่ง", 100, "S1", "สมชาย"},
                         {"SALE2000102", "20/11/2551", "20/12/2551", "ร้านสอง", 200, "S1", "สมชาย"}};
    memory.salespersons = {{"S1", 2.5}};
  }
  pd::TDataSet& Rows() override { return reads.rows; }
  void Close() override {
    reads.rows.Close();
    memory.Close();
  }
  void OpenDocuments(bool due_date, bool one, const std::string& sale_name,
                     const std::string& begin_key, const std::string& end_key) override {
    reads.BeforeRowsRead();
    memory.OpenDocuments(due_date, one, sale_name, begin_key, end_key);
    reads.AfterRowsRead(memory.Rows());
  }
  std::vector<std::string> SalespersonNames(bool due_date, const std::string& begin_key,
                                            const std::string& end_key) override {
    if (reads.fail == Failure::Names) throw MemoryStoreError("the names could not be read");
    return memory.SalespersonNames(due_date, begin_key, end_key);
  }

  MemoryCommissionStore memory;  // first: reads takes its columns
  FailingReads reads{memory.Rows()};
};

struct TotalsCase {
  const char* name;
  bool commission;  // else the history by product (purchases)
  Failure fail;     // in the run for November, after one for December
  Lines listed;     // the documents shown after it
  // The totals on screen (history: quantity and amount; commission: sales and commission),
  // and the paper's period line; none when no rows are shown, and so no paper.
  const char *first, *second, *period;
};

class PaperTotalsTest : public ::testing::TestWithParam<TotalsCase> {
 protected:
  void SetUp() override {
    SetReportToday([] { return QDate(2008, 12, 15); });
  }
  void TearDown() override { SetReportToday(nullptr); }

  toolkit::forms::ScopedScriptedUi ui_;
};

Lines Listed(TReportWindow& w) {
  Lines out;
  if (!w.Query1().Active()) return out;
  for (w.Query1().First(); !w.Query1().Eof(); w.Query1().Next())
    out.push_back(w.Query1().FieldByName("inv_no").AsString());
  return out;
}

QString LabelText(QWidget& w, const char* name) {
  auto* label = w.findChild<QLabel*>(name);
  return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

TEST_P(PaperTotalsTest, TheTotalsStayThoseOfTheRowsShown) {
  const TotalsCase& c = GetParam();
  FailingReads* reads = nullptr;
  std::unique_ptr<TReportWindow> w;
  if (c.commission) {
    auto store = std::make_unique<FailingCommissionStore>();
    reads = &store->reads;
    w = std::make_unique<TfSaleR>(std::move(store));
  } else {
    auto store = std::make_unique<FailingHistoryStore>();
    reads = &store->reads;
    w = std::make_unique<Trep_history_pro>(std::move(store));
  }
  // The names of the screen totals, the paper's totals and the grid.
  const char* const first = c.commission ? "Label3" : "Label13";
  const char* const second = c.commission ? "Label4" : "Label15";
  const char* const paper_first = c.commission ? "QRLabel9" : "QRLabel18";
  const char* const grid_name = c.commission ? "DBGrid1" : "DBGrid4";
  const auto run = [&w](QDate from, QDate to) {
    w->Picker1()->setDate(from);
    w->Picker2()->setDate(to);
    vel_testing::SendClick(w->RunButton(), w->RunButton()->rect().center());
    QApplication::processEvents();
  };
  w->setAttribute(Qt::WA_DeleteOnClose, false);
  w->show();
  QApplication::setActiveWindow(w.get());
  QApplication::processEvents();
  run(QDate(2008, 12, 1), QDate(2008, 12, 31));
  ASSERT_EQ(Listed(*w), Lines{c.commission ? "SALE2000101" : "PURC3000001"});
  ASSERT_EQ(LabelText(*w, second), c.commission ? "2.50" : "100.00");

  reads->fail = c.fail;
  run(QDate(2008, 11, 1), QDate(2008, 11, 30));
  ASSERT_EQ(ui_->Messages().size(), 1);
  EXPECT_EQ(Listed(*w), c.listed);
  EXPECT_EQ(LabelText(*w, first), c.first);
  EXPECT_EQ(LabelText(*w, second), c.second);
  if (c.commission) {
    // One salesperson may be chosen while rows are shown.
    EXPECT_EQ(static_cast<TfSaleR&>(*w).HasRows(), !c.listed.empty());
  }
  const QString paper = w->BuildReport(1).Dump();
  if (c.period) {
    EXPECT_EQ(testing::DumpText(paper, paper_first), c.commission ? c.first : c.second);
    if (c.commission) {
      EXPECT_EQ(testing::DumpText(paper, "QRLabel14"), c.second);
    }
    EXPECT_EQ(testing::DumpText(paper, "QRLabel7"), QString::fromUtf8(c.period));
    for (const std::string& inv_no : c.listed) EXPECT_TRUE(paper.contains(inv_no.c_str())) << inv_no;
  } else {
    EXPECT_TRUE(w->BuildReport(1).pages.empty()) << paper.toStdString();
  }

  // Read again for both months, the window shows their rows and totals in full.
  reads->fail = Failure::None;
  run(QDate(2008, 11, 1), QDate(2008, 12, 31));
  EXPECT_EQ(ui_->Messages().size(), 1);
  const Lines both = c.commission ? Lines{"SALE2000101", "SALE2000102"}
                                  : Lines{"PURC3000002", "PURC3000001"};
  EXPECT_EQ(Listed(*w), both);
  EXPECT_EQ(LabelText(*w, second), c.commission ? "7.50" : "300.00");
  auto* grid = w->findChild<QTableView*>(grid_name);
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->model()->rowCount(), 2) << "the grid follows the rows again";
  QStringList shown;
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < grid->model()->columnCount(); ++column)
      shown << grid->model()->index(row, column).data().toString();
  for (const std::string& inv_no : both) EXPECT_TRUE(shown.contains(inv_no.c_str())) << inv_no;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PaperTotalsTest,
    ::testing::Values(
        TotalsCase{"HistoryRowsReadFailsBeforeTheRows", false, Failure::RowsKept, {"PURC3000001"},
                   "1.00", "100.00", " ประวัติการซื้อ ระหว่างวันที่ 01/12/2551 ถึงวันที่ 31/12/2551"},
        TotalsCase{"HistoryRowsReadLetsTheRowsGo", false, Failure::RowsGone, {}, "0.00", "0.00",
                   nullptr},
        TotalsCase{"HistoryWalkOfTheRowsFails", false, Failure::Walk, {}, "0.00", "0.00", nullptr},
        TotalsCase{"CommissionRowsReadFailsBeforeTheRows", true, Failure::RowsKept, {"SALE2000101"},
                   "100.00", "2.50", "วันที่ส่งของ ตั้งแต่วันที่ 01/12/2551 ถึงวันที่  31/12/2551"},
        TotalsCase{"CommissionRowsReadLetsTheRowsGo", true, Failure::RowsGone, {}, "0.00", "0.00",
                   nullptr},
        TotalsCase{"CommissionWalkOfTheRowsFails", true, Failure::Walk, {}, "0.00", "0.00", nullptr},
        TotalsCase{"CommissionNamesReadAfterTheRowsFail", true, Failure::Names, {"SALE2000102"},
                   "200.00", "5.00", "วันที่ส่งของ ตั้งแต่วันที่ 01/11/2551 ถึงวันที่  30/11/2551"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paper_totals
}  // namespace app::reports
