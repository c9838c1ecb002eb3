// The dataset's error events, field validation, the key state's index check and the adding of
// a whole record, through the table component:
// - Edit, Post and Delete meeting an engine refusal ask OnEditError, OnPostError or
//   OnDeleteError, whose answer lets the error go on, stops silently with the dataset as
//   before the call, or runs the operation again;
// - a field's OnValidate judges a value before it is written and may refuse it;
// - in the key state only the current index's fields take a value;
// - InsertRecord and AppendRecord add the record with checks of their own and Post's
//   required fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine_error.h"
#include "engine/components/table.h"
#include "engine/core/base/vel_exception.h"
#include "engine/core/table/base_record_manager.h"
#include "engine/core/table/table_data.h"
#include "tests/engine/components/components_test_support.h"

namespace vel {
namespace {

namespace pd = platform::dataset;
using components_testing::EngineCodeOf;
using components_testing::Value;
using pd::TDataAction;
using pd::TDataSet;
using pd::TDataSetState;

// One multi-user database component over a file holding C1 "first" and C2 "second", and two
// table components on CUSTOMER: `a`, the one under test, and `b`, another window of the same
// program changing rows behind it.
struct TwoWindows {
  TwoWindows() {
    db = components_testing::OpenFreshShopFile(tmp.path, true);
    for (TVelTable* t : {&a, &b}) {
      t->SetDatabaseName("DB1");
      t->SetTableName("CUSTOMER");
      t->SetIndexName("BY_NO");
      t->Open();
    }
    a.InsertRecord({Value::Text("C1"), Value::Text("first")});
    a.InsertRecord({Value::Text("C2"), Value::Text("second")});
    b.Refresh();
  }
  // b renames C1 while a shows it as it was.
  void ChangeC1Behind() {
    EXPECT_TRUE(a.Locate("CUST_NO", {Value::Text("C1")}, {}));
    EXPECT_TRUE(b.Locate("CUST_NO", {Value::Text("C1")}, {}));
    b.Edit();
    b.FieldByName("NAME").SetAsString("changed");
    b.Post();
  }
  bool Has(const char* no) { return a.Locate("CUST_NO", {Value::Text(no)}, {}); }

  testing::TempPath tmp;
  std::unique_ptr<TVelDatabase> db;
  TVelTable a, b;
};

struct Refusal {
  const char* operation;
  TDataSet::DataSetErrorEvent TDataSet::*event;
  int32_t code;  // the engine's code of the refusal
  std::function<void(TwoWindows&)> provoke;
  std::function<void(TVelTable&)> run;
  // What the handler does before it asks for the operation again.
  std::function<void(TVelTable&)> remove_cause;
  // The dataset as it was before the call, and as the operation leaves it.
  std::function<void(TwoWindows&)> expect_as_before;
  std::function<void(TwoWindows&)> expect_done;
};

std::vector<Refusal> Refusals() {
  return {
      {"Edit of a row changed behind it", &TDataSet::OnEditError, -4,
       [](TwoWindows& w) { w.ChangeC1Behind(); }, [](TVelTable& t) { t.Edit(); },
       [](TVelTable& t) { t.Refresh(); },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.State(), TDataSetState::dsBrowse);
         EXPECT_EQ(w.a.FieldByName("NAME").AsString(), "first");
       },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.State(), TDataSetState::dsEdit);
         EXPECT_EQ(w.a.FieldByName("NAME").AsString(), "changed");
         w.a.FieldByName("NAME").SetAsString("edited");
         w.a.Post();
         EXPECT_TRUE(w.Has("C1"));
         EXPECT_EQ(w.a.FieldByName("NAME").AsString(), "edited");
       }},
      {"Post of a duplicate key", &TDataSet::OnPostError, -8,
       [](TwoWindows& w) {
         w.a.Insert();
         w.a.FieldByName("CUST_NO").SetAsString("C1");
         w.a.FieldByName("NAME").SetAsString("third");
       },
       [](TVelTable& t) { t.Post(); },
       [](TVelTable& t) { t.FieldByName("CUST_NO").SetAsString("C3"); },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.State(), TDataSetState::dsInsert);
         EXPECT_EQ(w.a.FieldByName("CUST_NO").AsString(), "C1");
         EXPECT_EQ(w.a.FieldByName("NAME").AsString(), "third");
         w.a.Cancel();
         EXPECT_EQ(w.a.RecordCount(), 2);
       },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.State(), TDataSetState::dsBrowse);
         EXPECT_EQ(w.a.FieldByName("CUST_NO").AsString(), "C3");
         EXPECT_EQ(w.a.RecordCount(), 3);
       }},
      {"Delete of a row changed behind it", &TDataSet::OnDeleteError, -5,
       [](TwoWindows& w) { w.ChangeC1Behind(); }, [](TVelTable& t) { t.Delete(); },
       [](TVelTable& t) { t.Refresh(); },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.State(), TDataSetState::dsBrowse);
         EXPECT_EQ(w.a.FieldByName("CUST_NO").AsString(), "C1");
         EXPECT_EQ(w.a.RecordCount(), 2);
         EXPECT_TRUE(w.Has("C1"));
       },
       [](TwoWindows& w) {
         EXPECT_EQ(w.a.RecordCount(), 1);
         EXPECT_FALSE(w.Has("C1"));
       }},
  };
}


TEST(DataSetErrorEventsTest, EachAnswerOfEachEvent) {
  for (const Refusal& refusal : Refusals()) {
    for (const TDataAction answer :
         {TDataAction::daFail, TDataAction::daAbort, TDataAction::daRetry}) {
      SCOPED_TRACE(std::string(refusal.operation) + ", answer " +
                   std::to_string(static_cast<int>(answer)));
      TwoWindows w;
      int32_t calls = 0;
      int32_t code_seen = 0;
      (w.a.*refusal.event) = [&](TDataSet& dataset, const std::exception& error,
                                 TDataAction& action) {
        ++calls;
        EXPECT_EQ(&dataset, &w.a);
        EXPECT_EQ(action, TDataAction::daFail);  // the default answer
        const auto* engine_error = dynamic_cast<const EVelEngineError*>(&error);
        code_seen = engine_error ? engine_error->ErrorCode : 0;
        if (answer == TDataAction::daRetry) refusal.remove_cause(w.a);
        action = answer;
      };
      refusal.provoke(w);
      switch (answer) {
        case TDataAction::daFail:
          EXPECT_EQ(EngineCodeOf([&] { refusal.run(w.a); }), refusal.code);
          refusal.expect_as_before(w);
          break;
        case TDataAction::daAbort:
          EXPECT_THROW(refusal.run(w.a), pd::EAbort);
          refusal.expect_as_before(w);
          break;
        case TDataAction::daRetry:
          refusal.run(w.a);
          refusal.expect_done(w);
          break;
      }
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(code_seen, refusal.code);
    }
  }
}

// Without a handler the error goes on, and the events of the other operations are not asked.
TEST(DataSetErrorEventsTest, OnlyTheOperationsOwnEventIsAsked) {
  for (const Refusal& refusal : Refusals()) {
    SCOPED_TRACE(refusal.operation);
    TwoWindows w;
    int32_t others = 0;
    for (auto event : {&TDataSet::OnEditError, &TDataSet::OnPostError, &TDataSet::OnDeleteError})
      if (event != refusal.event)
        (w.a.*event) = [&](TDataSet&, const std::exception&, TDataAction& action) {
          ++others;
          action = TDataAction::daRetry;
        };
    refusal.provoke(w);
    EXPECT_EQ(EngineCodeOf([&] { refusal.run(w.a); }), refusal.code);
    refusal.expect_as_before(w);
    EXPECT_EQ(others, 0);
  }
}

// A required field left empty is met by the post too: the handler may fill it and retry.
TEST(DataSetErrorEventsTest, PostErrorHandlerMayFillARequiredField) {
  TwoWindows w;
  w.a.OnPostError = [](TDataSet& dataset, const std::exception&, TDataAction& action) {
    dataset.FieldByName("CUST_NO").SetAsString("C9");
    action = TDataAction::daRetry;
  };
  w.a.Insert();
  w.a.FieldByName("NAME").SetAsString("no number yet");
  w.a.Post();
  EXPECT_TRUE(w.Has("C9"));
  EXPECT_EQ(w.a.FieldByName("NAME").AsString(), "no number yet");
}

class DataSetFieldChecksTest : public components_testing::ShopTest {
 protected:
  void OpenWithRows(const std::string& index_name) {
    table.SetIndexName(index_name);
    table.Open();
    table.InsertRecord({Value::Text("C1"), Value::Text("Ann")});
    table.InsertRecord({Value::Text("C2"), Value::Text("Ben")});
    table.InsertRecord({Value::Text("C3"), Value::Text("Cid")});
  }
};

// OnValidate reads the value offered; raising refuses it and the record keeps its value.
TEST_F(DataSetFieldChecksTest, OnValidateRefusesOrAcceptsTheValueOffered) {
  OpenWithRows("BY_NO");
  std::vector<std::string> offered;
  pd::TField& name = table.FieldByName("NAME");
  name.OnValidate = [&](pd::TField& field) {
    offered.push_back(field.AsString());
    if (field.AsString() == "BAD") throw pd::EDatabaseError("NAME may not be BAD");
  };
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C2")}, {}));
  table.Edit();
  EXPECT_THROW(name.SetAsString("BAD"), pd::EDatabaseError);
  EXPECT_EQ(name.AsString(), "Ben");
  EXPECT_FALSE(table.Modified());
  table.Post();
  table.Refresh();
  EXPECT_EQ(name.AsString(), "Ben");

  table.Edit();
  name.SetAsString("Bob");
  EXPECT_EQ(name.AsString(), "Bob");
  table.Post();
  table.Close();
  table.Open();
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C2")}, {}));
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Bob");
  EXPECT_EQ(offered, (std::vector<std::string>{"BAD", "Bob"}));
}

// A new record's refused value leaves the field empty; the insert goes on.
TEST_F(DataSetFieldChecksTest, OnValidateRefusalInAnInsertLeavesTheFieldEmpty) {
  OpenWithRows("BY_NO");
  table.FieldByName("CREDIT").OnValidate = [](pd::TField& field) {
    if (field.AsFloat() < 0) throw pd::EDatabaseError("CREDIT may not be negative");
  };
  table.Insert();
  table.FieldByName("CUST_NO").SetAsString("C4");
  EXPECT_THROW(table.FieldByName("CREDIT").SetAsCurrency(-5), pd::EDatabaseError);
  EXPECT_TRUE(table.FieldByName("CREDIT").IsNull());
  table.FieldByName("CREDIT").SetAsCurrency(5);
  table.Post();
  ASSERT_TRUE(table.Locate("CUST_NO", {Value::Text("C4")}, {}));
  EXPECT_EQ(table.FieldByName("CREDIT").AsCurrency(), 5);
}

// In the key state a field outside the current index is refused with 20019, naming it, and the
// key keeps what was written to it.
TEST_F(DataSetFieldChecksTest, KeyStateTakesOnlyTheCurrentIndexsFields) {
  OpenWithRows("BY_NO");
  struct KeyEdit {
    const char* name;
    void (TVelTable::*begin)();
  };
  for (const KeyEdit& key : {KeyEdit{"SetRangeStart", &TVelTable::SetRangeStart},
                             KeyEdit{"SetRangeEnd", &TVelTable::SetRangeEnd}}) {
    SCOPED_TRACE(key.name);
    (table.*key.begin)();
    table.FieldByName("CUST_NO").SetAsString("C2");
    try {
      table.FieldByName("NAME").SetAsString("Ben");
      ADD_FAILURE() << "NAME was written into a BY_NO key";
    } catch (const EVelException& e) {
      EXPECT_EQ(e.NativeError(), 20019);
      EXPECT_NE(e.Message().find("Field NAME is not in the current index"), std::string::npos)
          << e.Message();
    }
    EXPECT_EQ(table.State(), TDataSetState::dsSetKey);
    EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C2");
    EXPECT_TRUE(table.FieldByName("NAME").IsNull());
    table.Post();
  }
  table.ApplyRange();
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C2");
  table.Next();
  EXPECT_TRUE(table.Eof());
}

// With no index current every field may be given.
TEST_F(DataSetFieldChecksTest, KeyStateWithoutAnIndexTakesAnyField) {
  OpenWithRows("");
  table.SetRangeStart();
  table.FieldByName("NAME").SetAsString("Ben");
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "Ben");
  table.Post();
}

TEST_F(DataSetFieldChecksTest, InsertRecordAndAppendRecordAddTheRecordAndShowIt) {
  OpenWithRows("BY_NO");
  int32_t posts = 0;
  table.AfterPost = [&](TDataSet&) { ++posts; };
  table.AppendRecord({Value::Text("C0"), Value::Text("appended")});
  EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(table.FieldByName("NAME").AsString(), "appended");
  table.InsertRecord({Value::Text("C9"), Value(), Value::Currency(7)});
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C9");
  EXPECT_TRUE(table.FieldByName("NAME").IsNull());
  EXPECT_EQ(table.FieldByName("CREDIT").AsCurrency(), 7);
  EXPECT_EQ(table.RecordCount(), 5);
  EXPECT_EQ(posts, 2);
  table.First();
  EXPECT_EQ(table.FieldByName("CUST_NO").AsString(), "C0");  // placed by the index
}

// What a handler did to the dataset before the record was added: closed it, ended the insert,
// made it read-only.
TEST_F(DataSetFieldChecksTest, AddingARecordChecksTheDatasetFirst) {
  OpenWithRows("BY_NO");
  struct Case {
    const char* what;
    std::function<void(TVelTable&)> before_post;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"closed", [](TVelTable& t) { t.Close(); }, 10075},
      {"no longer inserting", [](TVelTable& t) { t.Cancel(); }, 10076},
      {"read-only", [](TVelTable& t) { t.SetReadOnly(true); }, 10077},
  };
  for (const Case& c : cases) {
    for (const bool append : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (append ? ", append" : ", insert"));
      table.BeforePost = [&](TDataSet&) { c.before_post(table); };
      const std::vector<Value> values = {Value::Text("C7"), Value::Text("refused")};
      try {
        components_testing::AddRecord(table, append, values);
        ADD_FAILURE() << "the record was added";
      } catch (const EVelException& e) {
        EXPECT_EQ(e.NativeError(), c.code) << e.Message();
      }
      table.BeforePost = nullptr;
      table.SetReadOnly(false);
      if (!table.Active()) table.Open();
      EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
      EXPECT_EQ(table.RecordCount(), 3);
      EXPECT_FALSE(table.Locate("CUST_NO", {Value::Text("C7")}, {}));
    }
  }
}

// A required field left empty is refused as Post refuses it, before anything is written: the
// insert is cancelled and the rows are as before, inserted or appended.
TEST_F(DataSetFieldChecksTest, AddingARecordRefusesARequiredFieldLeftEmpty) {
  OpenWithRows("BY_NO");
  for (const bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "insert");
    const std::vector<Value> values = {Value(), Value::Text("no number")};
    try {
      components_testing::AddRecord(table, append, values);
      ADD_FAILURE() << "the record was added";
    } catch (const pd::EDatabaseError& e) {
      EXPECT_STREQ(e.what(), "Field 'CUST_NO' must have a value");
    }
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_FALSE(table.Locate("NAME", {Value::Text("no number")}, {}));
  }
}

// An insert the table answers with a plain failure (-1) is "Error adding record": here a memory
// table whose change counter can move no more.
TEST_F(DataSetFieldChecksTest, AnInsertTheTableCouldNotMakeIsAnErrorAddingTheRecord) {
  TVelTable t;
  t.SetDatabaseName("MEMORY");
  components_testing::DefineCustomer(t);
  t.SetTableName("ADD_REFUSED");
  t.CreateTable();
  t.Open();
  t.Cursor()->Table()->RecordManager->ChangeCounter = INT32_MAX;
  try {
    t.InsertRecord({Value::Text("M1")});
    ADD_FAILURE() << "the record was added";
  } catch (const EVelEngineError& e) {
    ADD_FAILURE() << "raised as the engine's refusal: " << e.what();
  } catch (const pd::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Error adding record");
  }
  EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(t.RecordCount(), 0);
  t.Close();
  t.DeleteTable();
}

}  // namespace
}  // namespace vel
