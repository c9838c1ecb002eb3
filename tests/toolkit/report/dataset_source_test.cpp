// Reports fed by a real query: fields by name in any letter case, Thai text, currency,
// dates and nulls as the report's items print and sum them, the query's own order, and
// empty or closed queries.
#include "toolkit/report/dataset_source.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/components/query/query.h"
#include "toolkit/report/report.h"
#include "tests/engine/components/components_test_support.h"

namespace toolkit::report {
namespace {

class DataSetSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(tmp.path.c_str());
    vel::components_testing::CreateShopFile(tmp.path);
    db = vel::components_testing::MakeDatabase(tmp.path, false);
    db->Open();
    vel::TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    const struct {
      const char* no;
      const char* name;
      double credit;  // < 0: left null
      double since;   // days since 30/12/1899
    } rows[] = {{"C2", "น้ำปลาแท้", 1250.5, 45000},
                {"C1", "Alice", 100, 45001.75},
                {"C3", "สมหญิง", -1, 45002}};
    for (const auto& r : rows) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString(r.no);
      t.FieldByName("NAME").SetAsString(r.name);
      if (r.credit >= 0) t.FieldByName("CREDIT").SetAsCurrency(r.credit);
      t.FieldByName("SINCE").SetAsDateTime(r.since);
      t.Post();
    }
    t.Close();
    query.SetDatabaseName("DB1");
  }

  void OpenQuery(const char* sql) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(sql);
    query.Open();
  }

  // One detail line per row and the summary's sum and count.
  PageModel Print(ReportDataSource* source) {
    Report r;
    r.page().SetCustomSize(100, 200);
    r.page().SetMargins(0, 0, 0, 0);
    r.SetDataSource(source);
    auto& detail = r.AddBand(BandKind::Detail, "detail", 5);
    detail.Add<FieldItem>("no", QRectF(0, 0, 10, 5), "cust_no");  // letter case ignored
    detail.Add<FieldItem>("name", QRectF(10, 0, 40, 5), "NAME");
    detail.Add<FieldItem>("credit", QRectF(50, 0, 25, 5), "CREDIT", "#,##0.00");
    detail.Add<FieldItem>("since", QRectF(75, 0, 25, 5), "SINCE");
    auto& summary = r.AddBand(BandKind::Summary, "summary", 5);
    summary.Add<ExpressionItem>("sum", QRectF(50, 0, 25, 5), ExpressionItem::Kind::Sum,
                                "CREDIT", "#,##0.00")
        .reset_after_print = false;
    summary.Add<ExpressionItem>("count", QRectF(0, 0, 10, 5), ExpressionItem::Kind::Count)
        .reset_after_print = false;
    return r.Build();
  }

  static QStringList Texts(const PageModel& model) {
    QStringList out;
    for (const ModelPage& page : model.pages)
      for (const PageElement& e : page.elements) out << e.name + "=" + e.text;
    return out;
  }

  vel::testing::TempPath tmp;
  std::unique_ptr<vel::TVelDatabase> db;
  vel::TVelQuery query;
};

TEST_F(DataSetSourceTest, PrintsEveryRowOfTheQueryInItsOrder) {
  OpenQuery("SELECT CUST_NO, NAME, CREDIT, SINCE FROM CUSTOMER ORDER BY CUST_NO");
  DataSetReportSource source(query);
  const QStringList texts = Texts(Print(&source));
  // The null credit prints nothing and sums as 0; the dates print as dates whatever
  // time of day the row holds.
  EXPECT_EQ(texts, (QStringList{"no=C1", "name=Alice", "credit=100.00", "since=16/03/2023",
                                "no=C2", "name=น้ำปลาแท้", "credit=1,250.50", "since=15/03/2023",
                                "no=C3", "name=สมหญิง", "credit=", "since=17/03/2023",
                                "sum=1,350.50", "count=3"}));
}

TEST_F(DataSetSourceTest, ValuesKeepTheirKinds) {
  OpenQuery("SELECT CUST_NO, CREDIT, SINCE FROM CUSTOMER WHERE CUST_NO = 'C3'");
  DataSetReportSource source(query);
  source.First();
  ASSERT_FALSE(source.End());
  EXPECT_EQ(source.Value("cust_no"), QVariant(QStringLiteral("C3")));
  const QVariant credit = source.Value("CREDIT");
  EXPECT_TRUE(credit.isNull());
  EXPECT_EQ(credit.metaType().id(), QMetaType::Double);
  EXPECT_EQ(source.Value("SINCE"), QVariant(QDate(2023, 3, 17)));
  EXPECT_FALSE(source.Value("NO_SUCH_FIELD").isValid());
  source.Next();
  EXPECT_TRUE(source.End());
  EXPECT_FALSE(source.Value("CUST_NO").isValid());
  // A second pass starts again at the first row.
  source.First();
  EXPECT_FALSE(source.End());
}

TEST_F(DataSetSourceTest, EmptyAndClosedQueriesHaveNoRows) {
  OpenQuery("SELECT CUST_NO, NAME, CREDIT, SINCE FROM CUSTOMER WHERE CUST_NO = 'none'");
  DataSetReportSource source(query);
  EXPECT_EQ(Texts(Print(&source)), (QStringList{"sum=0.00", "count=0"}));
  query.Close();
  source.First();
  EXPECT_TRUE(source.End());
  EXPECT_EQ(Texts(Print(&source)), (QStringList{"sum=0.00", "count=0"}));
}

}  // namespace
}  // namespace toolkit::report
