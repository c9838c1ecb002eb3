// The Qt-free parts of the reports: date keys, month ends, the fixed-point totals, the
// CSV writer and the shape of the filters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/reports/csv_writer.h"
#include "app/reports/fixed_point.h"
#include "app/reports/report_dates.h"
#include "app/reports/report_sql.h"
#include "tests/app/shell/temp_dir.h"

namespace app::reports {
namespace {

TEST(DateKeyTest, OrdersAcrossTheBuddhistYearEnd) {
  EXPECT_EQ(DateKey("31/12/2551"), "25511231");
  EXPECT_EQ(DateKey("01/01/2552"), "25520101");
  EXPECT_LT(DateKey("31/12/2551"), DateKey("01/01/2552"));
  EXPECT_LT(DateKey("28/02/2552"), DateKey("01/03/2552"));
  // A text too short for a date gives a key no date has.
  EXPECT_EQ(DateKey(""), "");
}

TEST(DateKeyTest, ThaiDateTextAddsTheEra) {
  EXPECT_EQ(ThaiDateText(2008, 12, 31), "31/12/2551");
  EXPECT_EQ(ThaiDateText(2009, 1, 1), "01/01/2552");
}

struct MonthEndCase {
  int month, year;
  const char* end;
};
class MonthEndTest : public ::testing::TestWithParam<MonthEndCase> {};
TEST_P(MonthEndTest, LastDayOfTheMonth) {
  EXPECT_EQ(MonthEndText(GetParam().month, GetParam().year), GetParam().end);
}
INSTANTIATE_TEST_SUITE_P(Months, MonthEndTest,
                         ::testing::Values(MonthEndCase{2, 2551, "29/02/2551"},
                                           MonthEndCase{2, 2552, "28/02/2552"},
                                           MonthEndCase{4, 2552, "30/04/2552"},
                                           MonthEndCase{12, 2551, "31/12/2551"},
                                           // 1900 and 2100 are no leap years, 2000 is.
                                           MonthEndCase{2, 2443, "28/02/2443"},
                                           MonthEndCase{2, 2543, "29/02/2543"},
                                           MonthEndCase{2, 2643, "28/02/2643"}),
                         [](const auto& info) {
                           return "Month" + std::to_string(info.param.month) + "Year" +
                                  std::to_string(info.param.year);
                         });

TEST(Fixed4Test, RoundsEachValueHalfToEven) {
  EXPECT_EQ(Fixed4::FromDouble(0.00005).units(), 0);   // 0.5 unit: to the even 0
  EXPECT_EQ(Fixed4::FromDouble(0.00025).units(), 2);   // 2.5 units: to the even 2
  EXPECT_EQ(Fixed4::FromDouble(0.00035).units(), 4);   // 3.5 units: to the even 4
  EXPECT_EQ(Fixed4::FromDouble(-0.00025).units(), -2);
  EXPECT_EQ(Fixed4::FromDouble(12.3456).units(), 123456);
}

TEST(Fixed4Test, SumsWithoutDrift) {
  // Ten thousand times 0.1 drifts in doubles; the fixed-point sum is exact.
  Fixed4 sum;
  double drift = 0;
  for (int i = 0; i < 10000; ++i) {
    sum += 0.1;
    drift += 0.1;
  }
  EXPECT_EQ(sum.units(), 10000 * 1000);
  EXPECT_NE(drift, 1000.0);
  EXPECT_EQ((Fixed4::FromDouble(5) - Fixed4::FromDouble(7.25)).units(), -22500);
}

TEST(CsvWriterTest, QuotesEveryFieldAndDoublesQuotesInside) {
  CsvWriter csv;
  csv.AddLine("head");
  csv.AddRow({"a", "say \"hi\", then", "", "ก"});
  // TIS-620: ก is 0xA1.
  EXPECT_EQ(csv.Bytes(), std::string("head\r\n\"a\",\"say \"\"hi\"\", then\",\"\",\"\xA1\"\r\n"));
}

TEST(CsvWriterTest, SavesBytesAndReportsAFolderItCannotWrite) {
  app::shell::testing::TempDir dir;
  CsvWriter csv;
  csv.AddRow({"1"});
  const std::string path = (dir.path() / "out.csv").string();
  csv.SaveToFile(path);
  csv.SaveToFile(path);  // a second export overwrites
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "\"1\"\r\n");
  EXPECT_THROW(csv.SaveToFile((dir.path() / "missing" / "out.csv").string()), std::runtime_error);
}

TEST(CsvWriterTest, NumbersInTheGeneralFormat) {
  EXPECT_EQ(CsvNumber(30.75), "30.75");
  EXPECT_EQ(CsvNumber(3), "3");
  EXPECT_EQ(CsvNumber(0.1 + 0.2), "0.3");
}

TEST(ReportSqlTest, AllLeavesThePredicateOut) {
  // A "<>" test against a sentinel would drop rows whose column is NULL.
  for (const ReportStatement& s :
       {SaleByTimeSql(true, "", ""), SaleByPersonSql(2, ""), StatusSendSql(0, 4, 0)}) {
    EXPECT_EQ(s.Text().find("<>"), std::string::npos) << s.Text();
    EXPECT_TRUE(s.params.empty()) << s.Text();
  }
  EXPECT_NE(SaleByPersonSql(0, "S01").Text().find("sale_no =:psale_no"), std::string::npos);
}

TEST(ReportSqlTest, ValuesAreNeverPastedIntoTheText) {
  const std::string hostile = "x' or '1'='1";
  for (const ReportStatement& s : {SaleByTimeSql(false, hostile, hostile), SaleByPersonSql(0, hostile),
                                   SaleByPersonSql(1, hostile), TaxReportSql(false, hostile, hostile)}) {
    EXPECT_EQ(s.Text().find(hostile), std::string::npos) << s.Text();
  }
}

}  // namespace
}  // namespace app::reports
