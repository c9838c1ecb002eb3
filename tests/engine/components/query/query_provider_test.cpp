// The query's provider interface as a provider asks it: the table and order read from the
// text, parameters and command text handed in, and the fields that link a detail query to
// its master.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/components/table.h"
#include "platform/dataset/dataset.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::Value;

// Each test starts with the three customers C1, C2 and C3 in a new table and a query that is bound
// to the database but has no text and is closed.
class QueryProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = components_testing::OpenFreshShopFile(tmp.path, false);
    TVelTable t;
    t.SetDatabaseName("DB1");
    t.SetTableName("CUSTOMER");
    t.Open();
    // The names come out as "Name C1" to "Name C3" and every credit is 10. Later tests count on
    // exactly three rows: two are affected when one is excluded, and four are read after one
    // insert.
    for (const char* no : {"C1", "C2", "C3"}) {
      t.Append();
      t.FieldByName("CUST_NO").SetAsString(no);
      t.FieldByName("NAME").SetAsString(std::string("Name ") + no);
      t.FieldByName("CREDIT").SetAsCurrency(10);
      t.Post();
    }
    query.SetDatabaseName("DB1");
  }

  // Closes first because the case loops leave the query open from the case before. The text goes
  // in as a single line, so reading it back gives the text plus one line end.
  void SetText(const std::string& text) {
    query.Close();
    query.SQL().Clear();
    query.SQL().Add(text);
  }

  // The order of these members matters: they are destroyed from the last to the first, so the
  // query goes before its database, and the database before the path of its file.
  vel::testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  TVelQuery query;
};

// An empty name is the answer whenever the text does not come down to one plain table of the
// query's own database. The query is never opened here, so the name has to come from the text
// alone. A script is judged by its last statement: the UPDATE of invoice is passed over and the
// SELECT gives CUSTOMER.
TEST_F(QueryProviderTest, TheTableNameIsReadFromTheResultsStatement) {
  const struct {
    const char* name;
    const char* sql;
    const char* table;
  } cases[] = {
      {"plain", "SELECT * FROM CUSTOMER", "CUSTOMER"},
      {"alias and condition", "select c.NAME from customer c where c.CUST_NO = :no", "customer"},
      {"alias with AS, order", "SELECT NAME FROM CUSTOMER AS c ORDER BY NAME", "CUSTOMER"},
      {"grouped", "SELECT NAME, COUNT(*) FROM CUSTOMER GROUP BY NAME", "CUSTOMER"},
      {"back-quoted", "SELECT * FROM `CUSTOMER` WHERE CREDIT > 0", "CUSTOMER"},
      {"FROM in a text", "SELECT 'x FROM y' AS A FROM CUSTOMER", "CUSTOMER"},
      {"FROM in a comment", "SELECT NAME /* FROM other */ FROM CUSTOMER", "CUSTOMER"},
      {"subquery in the condition",
       "SELECT * FROM CUSTOMER WHERE CUST_NO IN (SELECT CUST_NO FROM invoice)", "CUSTOMER"},
      {"the last statement", "UPDATE invoice SET X = 1; SELECT * FROM CUSTOMER", "CUSTOMER"},
      {"Thai name", "SELECT * FROM ลูกค้า", "ลูกค้า"},
      {"two tables", "SELECT * FROM CUSTOMER, invoice", ""},
      {"a join", "SELECT * FROM CUSTOMER c JOIN invoice i ON i.CUST_NO = c.CUST_NO", ""},
      {"a left join", "SELECT * FROM CUSTOMER LEFT JOIN invoice USING (CUST_NO)", ""},
      {"a union", "SELECT CUST_NO FROM CUSTOMER UNION SELECT CUST_NO FROM invoice", ""},
      {"in memory", "SELECT * FROM MEMORY CUSTOMER", ""},
      {"another file", "SELECT * FROM other.CUSTOMER", ""},
      {"another file's password", "SELECT * FROM CUSTOMER PASSWORD \"x\"", ""},
      {"derived table", "SELECT * FROM (SELECT * FROM CUSTOMER) d", ""},
      {"not a query", "DELETE FROM CUSTOMER", ""},
      {"no table", "SELECT 1 + 1", ""},
      {"unclosed text", "SELECT * FROM CUSTOMER WHERE NAME = 'x", ""},
      {"a parameter the text has no value for", "SELECT * FROM CUSTOMER WHERE CUST_NO = ?", ""},
      // Quoted by a provider, the name would end early and the rest run as statements.
      {"a name holding the quote", "SELECT * FROM `x``; DELETE FROM CUSTOMER; --`", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.sql);
    // The name is compared as written in the text, so "from customer c" gives "customer" and not
    // the table's own upper-case spelling.
    EXPECT_EQ(query.PSGetTableName(), c.table);
  }
}

// Plain names can be answered while the query is closed, but a column number needs the fields of
// an open query: ORDER BY 2 gives NAME when open and no order at all when closed. An open query
// also turns down a name it has no field for.
TEST_F(QueryProviderTest, TheDefaultOrderIsTheOrderByAsTheQuerysFields) {
  const struct {
    const char* name;
    const char* sql;
    bool open;
    const char* fields;  // nullptr: no order
    // The descending fields are a subset of the list above: NAME DESC, CUST_NO ASC gives
    // "NAME;CUST_NO" in one and "NAME" in the other.
    const char* desc_fields;
  } cases[] = {
      {"names and directions", "SELECT * FROM CUSTOMER ORDER BY NAME DESC, CUST_NO ASC", false,
       "NAME;CUST_NO", "NAME"},
      {"table before the name", "SELECT c.NAME FROM CUSTOMER c ORDER BY c.NAME", true, "NAME", ""},
      {"letter case of the field", "SELECT NAME, CUST_NO FROM CUSTOMER ORDER BY name", true, "NAME",
       ""},
      {"column number", "SELECT CUST_NO, NAME FROM CUSTOMER ORDER BY 2 DESC", true, "NAME", "NAME"},
      {"column number, closed", "SELECT CUST_NO, NAME FROM CUSTOMER ORDER BY 2", false, nullptr,
       ""},
      {"an expression", "SELECT * FROM CUSTOMER ORDER BY UPPER(NAME)", false, nullptr, ""},
      {"not a field of the query", "SELECT CUST_NO FROM CUSTOMER ORDER BY NAME", true, nullptr, ""},
      {"no order", "SELECT * FROM CUSTOMER", false, nullptr, ""},
      {"order of a subquery only",
       "SELECT * FROM CUSTOMER WHERE CUST_NO IN (SELECT CUST_NO FROM CUSTOMER ORDER BY NAME)",
       false, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.sql);
    if (c.open) query.Open();
    std::unique_ptr<pd::TIndexDef> order = query.PSGetDefaultOrder();
    // Cases without an order must stop here, since the checks below dereference the result.
    if (c.fields == nullptr) {
      EXPECT_EQ(order, nullptr);
      continue;
    }
    ASSERT_NE(order, nullptr);
    // Unlike the table name, a field takes the query's spelling: "ORDER BY name" is expected as
    // NAME.
    EXPECT_EQ(order->Fields, c.fields);
    EXPECT_EQ(order->DescFields, c.desc_fields);
  }
}

TEST_F(QueryProviderTest, ParametersAndCommandTextAreTakenAsGiven) {
  SetText("SELECT NAME FROM CUSTOMER WHERE CUST_NO = :no");
  query.ParamByName("no").SetAsString("C1");
  query.Open();
  // The addresses are compared: the provider gets the query's own parameter list, not a copy of
  // it.
  ASSERT_EQ(query.PSGetParams(), &query.Params());
  pd::TParams given;
  given.Add("no").SetAsString("C3");
  query.PSSetParams(given);
  EXPECT_FALSE(query.Active()) << "new parameters close the query";
  query.Open();
  EXPECT_EQ(query.FieldByName("NAME").AsString(), "Name C3");
  // An empty list keeps the parameters and still closes.
  query.PSSetParams(pd::TParams());
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(query.ParamByName("no").AsString(), "C3");

  // An empty command text leaves the present one in place.
  query.PSSetCommandText("");
  EXPECT_EQ(query.SQL().Text(), "SELECT NAME FROM CUSTOMER WHERE CUST_NO = :no\r\n");
  query.PSSetCommandText("UPDATE CUSTOMER SET CREDIT = 0 WHERE CUST_NO <> :no");
  query.ParamByName("no").SetAsString("C2");
  query.PSExecute();
  // Three customers less C2, which the condition leaves out.
  EXPECT_EQ(query.RowsAffected(), 2);
}

TEST_F(QueryProviderTest, ResetRunsTheQueryAgain) {
  SetText("SELECT CUST_NO FROM CUSTOMER ORDER BY CUST_NO");
  query.PSReset();
  EXPECT_FALSE(query.Active()) << "a closed query stays closed";
  query.Open();
  // C0 sorts before C1, so a run made after this insert must begin with another record than the
  // open result does.
  query.PSExecuteStatement("INSERT INTO CUSTOMER (CUST_NO) VALUES ('C0')", pd::TParams());
  EXPECT_EQ(query.FieldByName("CUST_NO").AsString(), "C1") << "the result read before";
  query.PSReset();
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(query.RecordCount(), 4);
  EXPECT_EQ(query.FieldByName("CUST_NO").AsString(), "C0");
}

TEST_F(QueryProviderTest, DetailLinkFieldsPairTheMastersFieldsWithTheQuerys) {
  TVelTable master;
  master.SetDatabaseName("DB1");
  master.SetTableName("CUSTOMER");
  master.Open();
  pd::TDataSource source;
  source.SetDataSet(&master);

  // Both lists start with an entry so that the check below proves the call empties them, not
  // merely that it adds nothing.
  std::vector<pd::TField*> masters{&master.Fields(0)};
  std::vector<pd::TField*> details{&master.Fields(0)};
  SetText("SELECT CUST_NO, NAME FROM CUSTOMER WHERE CUST_NO = :CUST_NO");
  query.GetDetailLinkFields(masters, details);
  EXPECT_TRUE(masters.empty() && details.empty()) << "no data source: both lists empty";

  const struct {
    const char* name;
    const char* sql;
    std::vector<std::string> linked;  // the parameter names paired, in order
  } cases[] = {
      {"one parameter", "SELECT CUST_NO, NAME FROM CUSTOMER WHERE CUST_NO = :CUST_NO", {"CUST_NO"}},
      {"two, letter case of the master",
       "SELECT CUST_NO, CREDIT FROM CUSTOMER WHERE CUST_NO = :cust_no AND CREDIT >= :CREDIT",
       {"CUST_NO", "CREDIT"}},
      {"a parameter the query shows no field for",
       "SELECT NAME, CREDIT FROM CUSTOMER WHERE CUST_NO = :CUST_NO AND CREDIT >= :CREDIT",
       {"CREDIT"}},
      {"a parameter the master has no field for",
       "SELECT CUST_NO, NAME FROM CUSTOMER WHERE CUST_NO = :CUST_NO AND NAME <> :AREA",
       {"CUST_NO"}},
  };
  // With the source set, opening fills a parameter that has no value from the master's field of
  // that name.
  query.SetDataSource(&source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(c.sql);
    // A parameter the master cannot give is set by hand, or the query would not open.
    if (pd::TParam* area = query.Params().FindParam("AREA")) area->SetAsString("x");
    query.Open();
    // The same two lists serve every case. Going from two pairs to one, entries left from the case
    // before would show in the sizes.
    query.GetDetailLinkFields(masters, details);
    ASSERT_EQ(masters.size(), c.linked.size());
    ASSERT_EQ(details.size(), c.linked.size());
    for (size_t i = 0; i < c.linked.size(); ++i) {
      EXPECT_EQ(masters[i], master.FindField(c.linked[i]));
      EXPECT_EQ(details[i], query.FindField(c.linked[i]));
      // Master and query both have a CUST_NO field, so the owner is checked too and not just the
      // name.
      EXPECT_EQ(details[i]->DataSet(), &query);
    }
  }
  // The source and the master are local to this test while the query belongs to the fixture and
  // outlives them, so the link is cut before they go.
  query.SetDataSource(nullptr);
}

}  // namespace
}  // namespace vel
