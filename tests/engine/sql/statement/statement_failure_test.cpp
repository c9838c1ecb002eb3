// A statement that fails while it runs (a value that does not convert, an integer that
// overflows, memory running out) ends with the error the value layer names, saying what
// was wrong with which value, and gives back every table lock it took.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <typeinfo>

#include "engine/core/base/data_types.h"
#include "engine/core/base/error_codes.h"
#include "engine/core/base/vel_exception.h"
#include "platform/text/number_text.h"
#include "tests/engine/sql/statement/sql_test_support.h"

namespace vel::sql_testing {
namespace {

// Runs queries that fail during execution and checks the error's type and text, that no table lock
// stays held, and that a later query still works. In the first half Fail turns the exception that
// leaves Run into an Outcome, which the test compares with its table entry. In the second half a
// wrapping table opener makes row reads throw std::bad_alloc after a set number of steps, and the
// processor must report that as an engine error.
enum class Kind { kConvert, kOverflow, kEngine };

struct FailureCase {
  const char* name;
  const char* sql;
  Kind kind;
  const char* message;  // a part the message must hold
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Runs text; the kind of the failure and its message.
struct Outcome {
  Kind kind;
  std::string message;
  // Filled from NativeError only for an EVelException; the other kinds leave it at 0.
  int32_t code = 0;
};

// WithParamInterface is not itself a test class, so SqlFixture has to bring in testing::Test.
class StatementFailureTest : public SqlFixture,
                             public ::testing::WithParamInterface<FailureCase> {
 protected:
  void SetUp() override {
    tables.Create("t", {{"ID", sqlInteger}, {"BIG", sqlLargeInt}, {"D", sqlChar, 12}});
    // The two rows hold the ends of the 64-bit range. BIG + 1 fits here, giving
    // -9223372036854775807, and overflows on row 2, while ABS(BIG) overflows here. The date is
    // valid in this row and not in the next, as 2023 has no 29 February.
    tables.Insert("t", {"1", "-9223372036854775808", "01/03/2024"});
    tables.Insert("t", {"2", "9223372036854775807", "29/02/2023"});
    tables.Create("u", {{"ID", sqlInteger}});
    // The IDs match those in t, so the join case has pairs to work on.
    tables.Insert("u", {"1"});
    tables.Insert("u", {"2"});
  }
  // Sorts a failure by its C++ type. An exception of another type passes through and fails the
  // test in GoogleTest.
  Outcome Fail(const std::string& sql) {
    try {
      Run(sql);
    } catch (const EVelException& e) {
      return {Kind::kEngine, e.Message(), e.NativeError()};
    } catch (const EIntOverflow& e) {
      return {Kind::kOverflow, e.what()};
    } catch (const platform::text::ConvertError& e) {
      return {Kind::kConvert, e.what()};
    }
    // Reached only when the statement succeeded. The test is already marked failed here, and the
    // value below just gives the caller something to compare.
    ADD_FAILURE() << "ran: " << sql;
    return {Kind::kEngine, ""};
  }
};

TEST_P(StatementFailureTest, NamesTheValueAndReleasesTheLocks) {
  const FailureCase& c = GetParam();
  const Outcome outcome = Fail(c.sql);
  EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
  // Only a part is compared, so an entry may give the whole text or just the piece that matters,
  // such as month 13.
  EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
  EXPECT_EQ(context.opener.locks_held, 0);
  // The tables are usable at once afterwards.
  EXPECT_EQ(Run("SELECT COUNT(*) FROM t"), (Rows{{"2"}}));
}

// The overflow entries expect the operands in the message: 9223372036854775807, 1 for the sum. ABS
// fails because 9223372036854775808 is one above the largest 64-bit integer.
const FailureCase kFailures[] = {
    {"LeapDayOfACommonYear", "SELECT TODATE('29/02/2023', 'DD/MM/YYYY') FROM t",
     Kind::kEngine, "'29/02/2023' is no date by the picture 'DD/MM/YYYY': it gives day 29, "
     "month 2, year 2023 - Native error: 30492"},
    {"Day32", "SELECT ID FROM t WHERE TODATE('32/01/2024', 'DD/MM/YYYY') IS NULL",
     Kind::kEngine, "'32/01/2024' is no date by the picture 'DD/MM/YYYY': it gives day 32"},
    {"Month13InAJoin",
     "SELECT t.ID FROM t JOIN u ON t.ID = u.ID WHERE TODATE('01/13/2024', 'DD/MM/YYYY') IS NULL",
     Kind::kEngine, "month 13"},
    {"ColumnValueThatIsNoDate", "SELECT TODATE(D, 'DD/MM/YYYY') FROM t ORDER BY ID",
     Kind::kEngine, "'29/02/2023'"},
    {"LargestIntegerPlusOne", "SELECT 9223372036854775807 + 1 FROM u", Kind::kOverflow,
     "9223372036854775807, 1"},
    {"ColumnPlusOne", "SELECT BIG + 1 FROM t", Kind::kOverflow, "9223372036854775807, 1"},
    {"AbsOfTheSmallestInteger", "SELECT ABS(BIG) FROM t", Kind::kOverflow,
     "'ABS' of -9223372036854775808"},
};

INSTANTIATE_TEST_SUITE_P(Values, StatementFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A source whose rows run out of memory after a few reads, as a large join does.
class ExhaustingOpener : public TVelAOTableOpener {
 public:
  // Keeps only a reference, so inner must outlive this opener.
  explicit ExhaustingOpener(TVelAOTableOpener& inner) : inner_(inner) {}
  // Passes each call on to the wrapped source; only Next also draws on the read budget.
  class Source : public TVelAOSource {
   public:
    // The budget is held by reference: sources from one opener share it, a later change to it
    // reaches them, and none may outlive the opener.
    Source(std::unique_ptr<TVelAOSource> inner, int& reads_left)
        : inner_(std::move(inner)), reads_left_(reads_left) {}
    const std::vector<TVelAOColumnInfo>& Columns() const override { return inner_->Columns(); }
    void First() override { inner_->First(); }
    void Next() override {
      // With a budget of 3, three calls pass and leave 0; the fourth makes it -1 and throws before
      // the inner source moves. Later calls throw too until the budget is set again.
      if (--reads_left_ < 0) throw std::bad_alloc();
      inner_->Next();
    }
    bool Eof() const override { return inner_->Eof(); }
    void GetValue(int32_t c, TVelVariant& v) override { inner_->GetValue(c, v); }
    int64_t RecordCount() override { return inner_->RecordCount(); }
    // Lock calls go through unchanged, so the wrapped source still does the locking that the test
    // counts.
    bool LockRead() override { return inner_->LockRead(); }
    bool UnlockRead() override { return inner_->UnlockRead(); }

   private:
    std::unique_ptr<TVelAOSource> inner_;
    int& reads_left_;
  };
  std::unique_ptr<TVelAOSource> OpenTable(const TVelAOTableSpec& spec) override {
    return std::make_unique<Source>(inner_.OpenTable(spec), reads_left);
  }
  int reads_left = 3;

 private:
  TVelAOTableOpener& inner_;
};

class ExhaustingContext : public TestContext {
 public:
  // The base class is built first, so its opener already exists when exhausting takes a reference
  // to it.
  explicit ExhaustingContext(TVelDatabaseData& db) : TestContext(db), exhausting(opener) {}
  TVelAOTableOpener& GetTableOpener() override { return exhausting; }
  ExhaustingOpener exhausting;
};

TEST(StatementMemoryTest, RunningOutOfMemoryIsTheEnginesErrorAndReleasesTheLocks) {
  MemoryTables tables;
  tables.Create("t", {{"ID", sqlInteger}});
  tables.Create("u", {{"ID", sqlInteger}});
  // Five rows a table need more steps than the budget of 3 allows, so the join cannot finish.
  for (int i = 1; i <= 5; ++i) {
    tables.Insert("t", {std::to_string(i)});
    tables.Insert("u", {std::to_string(i)});
  }
  ExhaustingContext context(tables.Database());
  TVelSQLProcessor processor(context, nullptr);
  processor.SetSQL("SELECT * FROM t, u WHERE t.ID <= u.ID");
  try {
    processor.Execute();
    FAIL() << "ran";
  } catch (const EVelException& e) {
    // The bad_alloc must arrive as an EVelException; in its raw form it would miss this handler
    // and fail the test.
    EXPECT_EQ(e.NativeError(), kErrGetMem);
    EXPECT_NE(e.Message().find("GetMem error: "), std::string::npos) << e.Message();
  }
  EXPECT_EQ(context.opener.locks_held, 0);
  // Shows that the zero above means locks were given back, not that none was ever taken.
  EXPECT_GT(context.opener.locks_taken, 0);
  // The processor runs the next statement as usual.
  context.exhausting.reads_left = 1000;
  // The same processor is used again on purpose. The budget, below zero after the failure, has
  // been refilled, and 5 times 5 rows give 25.
  processor.SetSQL("SELECT COUNT(*) FROM t, u");
  TVelSQLResultSet* result = processor.Execute();
  // Stops the test here on null, before the result is dereferenced.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(ReadAll(*result), (Rows{{"25"}}));
}

}  // namespace
}  // namespace vel::sql_testing
