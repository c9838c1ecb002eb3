/*
 * Parses SQL expression text into node trees, binds the columns to a fake record or fake
 * operators, and checks the values, types, sizes and errors that come out. Most value tests run
 * lexer, parse, AssignCursor, then GetValue. The index tests use ParseForFilter instead, ask a
 * node whether an index can serve it, and then build scan keys from it. Bound nodes read the
 * cursor's record buffer in place, so a cursor has to outlive the expressions bound to it, and
 * changing its fields is how a test moves to the next row.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "engine/core/base/vel_exception.h"
#include "tests/engine/sql/expr/expr_test_support.h"
#include "tests/engine/sql/statement/fresh_process.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::Dump;
using testing_support::FakeCursor;
using testing_support::ValueText;

// The record every value case reads: S 100, I 7, F 2.5, NAME 'Smith', N null, W 'Wide',
// M a memo.
class RecordFixture {
 public:
  // N is never set here, so the cases that use n as a null rely on an untouched field of the
  // cursor reading as null.
  RecordFixture() {
    cursor.Set<int16_t>(FakeCursor::kS, 100);
    cursor.Set<int32_t>(FakeCursor::kI, 7);
    cursor.Set<double>(FakeCursor::kF, 2.5);
    cursor.SetText(FakeCursor::kName, "Smith");
    cursor.SetWide(FakeCursor::kW, u"Wide");
    cursor.SetMemo("memo text");
  }
  FakeCursor cursor;
};

// The lexer dies when this returns, whereas the cursor is only referenced by the result and must
// stay alive in the caller. Parsing with condition set goes through the search-condition grammar,
// otherwise through the value grammar.
std::unique_ptr<TVelExpression> ParseBound(bool condition, const std::string& text,
                                           FakeCursor& cursor) {
  auto expression = std::make_unique<TVelExpression>();
  TVelLexer lexer(text, nullptr);
  // The lexer has to be moved to its first command before a parse; each parse from a hand-made
  // lexer in these tests does this first.
  lexer.NextCommand();
  if (condition) {
    expression->ParseSearchCondition(nullptr, &lexer);
  } else {
    expression->ParseValueExpression(nullptr, &lexer);
  }
  TToken rest;
  // A parser that stops early would otherwise pass: "5 + n garbage" could give the value of its
  // first part. Reaching the end of the text makes GetCurrentToken return false.
  EXPECT_FALSE(lexer.GetCurrentToken(rest)) << "left over: " << rest.text;
  expression->AssignCursor(&cursor, nullptr, nullptr);
  return expression;
}

// The trailing fields may be left out. A case with an error code gives an empty value, and a case
// without one leaves error at 0, which means that a value must come back.
struct ValueCase {
  const char* name;
  std::string text;
  std::string value;  // ValueText of the result, or empty when an error is expected
  int storage = 0;    // expected storage type (0: not checked)
  int32_t error = 0;  // EVelException code, -1 for another std::exception
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class ExpressionValues : public ::testing::TestWithParam<ValueCase> {};

// Parsing, binding and evaluation all sit inside the try, so an expected error counts wherever it
// is raised. The EVelException handler comes first and compares the native code; an exception that
// reaches the second handler matches only a case whose error is -1.
TEST_P(ExpressionValues, Evaluates) {
  const ValueCase& c = GetParam();
  RecordFixture record;
  // A fixed seed keeps the random generator from carrying state from one case into the next.
  TVelExprNodeArithmetic::SeedRandom(1);
  try {
    auto expression = ParseBound(false, c.text, record.cursor);
    ASSERT_NE(expression->GetRoot(), nullptr);
    TVelVariant& value = expression->GetValue(true);
    // When an expected error does not come, evaluation reaches this line and the failure shows the
    // value that was produced instead.
    EXPECT_EQ(c.error, 0) << "no error, value " << ValueText(value);
    EXPECT_EQ(ValueText(value), c.value);
    if (c.storage != 0) {
      EXPECT_EQ(value.DataType(), c.storage);
    }
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), c.error) << e.Message();
  } catch (const std::exception& e) {
    EXPECT_EQ(c.error, -1) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, ExpressionValues,
    ::testing::Values(ValueCase{"NullPlusNumberIsNumber", "n + 5", "5", stInteger},
                      ValueCase{"NumberPlusNullIsNull", "5 + n", "NULL"},
                      ValueCase{"NullMinusNumber", "n - 5", "-5"},
                      ValueCase{"NumberMinusNull", "5 - n", "NULL"},
                      ValueCase{"IntegerDivisionTruncates", "7 / 2", "3", stInteger},
                      ValueCase{"FloatDivision", "7 / 2.0", "3.5", stDouble},
                      ValueCase{"DivisionByZero", "7 / 0", "", 0, 30128},
                      ValueCase{"ColumnsAdd", "s + i * 2", "114"},
                      ValueCase{"NullTimesNumber", "n * 2", "NULL"},
                      ValueCase{"RoundHalfToEven", "ROUND(2.5)", "2", stInteger},
                      ValueCase{"RoundHalfToEvenUp", "ROUND(3.5)", "4", stInteger},
                      ValueCase{"RoundNegativeHalf", "ROUND(-2.5)", "-2", stInteger},
                      ValueCase{"CeilNegative", "CEIL(-1.5)", "-1", stInteger},
                      ValueCase{"FloorNegative", "FLOOR(-1.5)", "-2", stInteger},
                      ValueCase{"RoundOverflowRaises", "ROUND(3000000000.0)", "", 0, 30125},
                      ValueCase{"CeilOverflowRaises", "CEIL(-1e10)", "", 0, 30125},
                      ValueCase{"FloorOverflowRaises", "FLOOR(2147483648.0)", "", 0, 30125},
                      ValueCase{"AbsKeepsInteger", "ABS(-3)", "3", stInteger},
                      ValueCase{"AbsKeepsFloat", "ABS(-2.5)", "2.5", stDouble},
                      ValueCase{"AbsOfNull", "ABS(n)", "NULL"},
                      ValueCase{"SqrKeepsInteger", "SQR(3)", "9", stInteger},
                      ValueCase{"PowerIsFloat", "POWER(2, 10)", "1024", stDouble},
                      ValueCase{"SignOfNegative", "SIGN(-0.1)", "-1", stInteger},
                      ValueCase{"RandOfOneIsZero", "RAND(1)", "0", stInteger},
                      ValueCase{"LogOfExp", "LOG(EXP(1))", "1", stDouble},
                      ValueCase{"SqrtOfNullRaises", "SQRT(n)", "", 0, 30016},
                      ValueCase{"SqrtOfNegativeRaises", "SQRT(-1)", "", 0, 30122},
                      ValueCase{"LogOfZeroRaises", "LOG(0)", "", 0, 30122},
                      ValueCase{"AcosOutsideDomainRaises", "ACOS(2)", "", 0, 30122},
                      ValueCase{"PowerOfNegativeBaseRaises", "POWER(-8, 0.5)", "", 0, 30122},
                      ValueCase{"ExpOverflowRaises", "EXP(1000)", "", 0, 30122}),
    [](const auto& info) { return info.param.name; });

// Joining skips nulls instead of returning null, so 'ab' || NULL || 'c' is 'abc'. Text functions
// turn an empty result into NULL, as with TRIM('   ') or a SUBSTRING that starts past the end. A
// start below one is raised to one without shortening the length: SUBSTRING('abc', 0, 2) gives
// 'ab'. In PartsJoinedByPlus, 'Smith' yields 'mit' and then 'S', joined as 'mitS'. TODATE picks
// its storage type from the parts the format holds: date, or time.
INSTANTIATE_TEST_SUITE_P(
    Text, ExpressionValues,
    ::testing::Values(
        ValueCase{"ConcatenationSkipsNull", "'ab' || NULL || 'c'", "'abc'", stString},
        ValueCase{"PartsJoinedByPlus", "SUBSTRING(name, 2, 3) + SUBSTRING(name, 1, 1)", "'mitS'",
                  stString},
        ValueCase{"TextPlusNullKeepsText", "name + NULL", "'Smith'", stString},
        ValueCase{"NullThenText", "n || 'c'", "'c'"},
        ValueCase{"ColumnConcatenation", "name || '!'", "'Smith!'"},
        ValueCase{"NumberAndTextJoin", "i + 'x'", "'7x'"},
        ValueCase{"UpperOfNull", "UPPER(n)", "NULL"},
        ValueCase{"UpperOfColumn", "UPPER(name)", "'SMITH'"},
        ValueCase{"LowerKeepsWide", "LOWER(w)", "'wide'", stWideString},
        ValueCase{"LengthOfNull", "LENGTH(n)", "0", stInteger},
        ValueCase{"LengthOfMemoReadsWhole", "LENGTH(m)", "9"},
        ValueCase{"TrimTabsAndSpaces", "TRIM('\t\tab  ')", "'ab'"},
        ValueCase{"TrimOfBlanksIsNull", "TRIM('   ')", "NULL"},
        ValueCase{"RTrimOnly", "RTRIM(' a ') || '|'", "' a|'"},
        ValueCase{"PosFound", "POS('b', 'abc')", "2"},
        ValueCase{"PosMissing", "POS('x', 'abc')", "0"},
        ValueCase{"PosWithIn", "POS('b' IN 'abc')", "2"},
        ValueCase{"PosOfNullRaises", "POS(n, 'abc')", "", 0, 30016},
        ValueCase{"Substring", "SUBSTRING('abcdef', 2, 3)", "'bcd'"},
        ValueCase{"SubstringFrom", "SUBSTRING('abcdef' FROM 4)", "'def'"},
        ValueCase{"SubstringStartBelowOne", "SUBSTRING('abc', 0, 2)", "'ab'"},
        ValueCase{"SubstringPastEndIsNull", "SUBSTRING('abc', 5)", "NULL"},
        ValueCase{"CastCutsText", "CAST(98765 AS VARCHAR(3))", "'987'"},
        ValueCase{"CastTextToInteger", "CAST('42' AS INTEGER) + 1", "43", stInteger},
        ValueCase{"CastBadTextRaises", "CAST('abc' AS INTEGER)", "", 0, 30051},
        ValueCase{"MimeToBin", "MIMETOBIN('YWJj')", "'abc'", stString},
        ValueCase{"DateRoundTrip", "TOSTRING(TODATE('05/03/2024', 'DD/MM/YYYY'), 'YYYY-MM-DD')",
                  "'2024-03-05'"},
        ValueCase{"ToDateOfDateIsDate", "TODATE('05/03/2024', 'DD/MM/YYYY')", "05/03/2024", stDate},
        ValueCase{"ToDateOfTimeIsTime", "TODATE('13:05', 'HH24:NN')", "13:05:00", stTime},
        ValueCase{"ToStringOfNull", "TOSTRING(NULL, 'YYYY')", "NULL"},
        ValueCase{"ToDateBadAmPm", "TODATE('01 XM', 'HH AMPM')", "", 0, 30129}),
    [](const auto& info) { return info.param.name; });

// CASE has its own matching rules. A null selector matches WHEN NULL, although n = NULL is false
// as a condition, and text is matched without regard to case, although = keeps it. A chosen branch
// whose result is null still falls through to ELSE, so the second case gives 5. A WHEN condition
// that is unknown raises 30016 rather than counting as false.
INSTANTIATE_TEST_SUITE_P(
    Case, ExpressionValues,
    ::testing::Values(
        ValueCase{"SimpleCaseNullMatchesNull", "CASE n WHEN NULL THEN 1 ELSE 2 END", "1"},
        ValueCase{"NullResultFallsToElse", "CASE WHEN 1 = 1 THEN NULL ELSE 5 END", "5"},
        ValueCase{"SimpleCaseIgnoresCase", "CASE 'a' WHEN 'A' THEN 1 END", "1"},
        ValueCase{"NoMatchWithoutElseIsNull", "CASE i WHEN 1 THEN 'x' END", "NULL"},
        ValueCase{"FirstTrueConditionWins", "CASE WHEN i > 5 THEN 'big' WHEN i > 1 THEN 'mid' END",
                  "'big'"},
        ValueCase{"NullConditionRaises", "CASE WHEN n IN (1) THEN 1 END", "", 0, 30016}),
    [](const auto& info) { return info.param.name; });

struct ConditionCase {
  const char* name;
  std::string text;
  const char* value;  // "TRUE", "FALSE" or "NULL"
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.name; }

class ConditionValues : public ::testing::TestWithParam<ConditionCase> {};

// The same expression is read twice: GetValue keeps the unknown result as null, and
// GetBooleanValue folds it into false.
TEST_P(ConditionValues, ThreeValuedLogic) {
  RecordFixture record;
  auto expression = ParseBound(true, GetParam().text, record.cursor);
  EXPECT_EQ(ValueText(expression->GetValue(true)), GetParam().value);
  // A condition's null rejects the row.
  EXPECT_EQ(expression->GetBooleanValue(), std::string(GetParam().value) == "TRUE");
}

// Comparisons with null are decided, not unknown: n = 5 is false, n <> 5 is true, and so NOT (n =
// 5) is true. Unknown arises when the tested value of IN, BETWEEN or LIKE is null, and then
// travels through NOT, AND and OR unless the other side decides. A null inside the IN list merely
// fails to match. IN and BETWEEN ignore case; = and LIKE keep it. An integer is compared with a
// fraction unrounded: 7 < 7.5 holds and 7 = 7.5 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionValues,
    ::testing::Values(ConditionCase{"EqualsNullIsFalse", "n = NULL", "FALSE"},
                      ConditionCase{"NotEqualWithNullIsTrue", "n <> 5", "TRUE"},
                      ConditionCase{"NotOfFalseComparison", "NOT (n = 5)", "TRUE"},
                      ConditionCase{"LessWithNullIsFalse", "n < 5", "FALSE"},
                      ConditionCase{"AndWithUnknown", "i = 7 AND n IN (1, 2)", "NULL"},
                      ConditionCase{"AndFalseDecides", "i = 8 AND n IN (1, 2)", "FALSE"},
                      ConditionCase{"OrWithUnknown", "i = 8 OR n IN (1, 2)", "NULL"},
                      ConditionCase{"OrTrueDecides", "n IN (1, 2) OR i = 7", "TRUE"},
                      ConditionCase{"NotOfUnknown", "NOT n IN (1)", "NULL"},
                      ConditionCase{"InWithNullItemIsFalse", "2 IN (1, NULL)", "FALSE"},
                      ConditionCase{"NullInListIsUnknown", "NULL IN (1, 2)", "NULL"},
                      ConditionCase{"NotInWithNullItem", "2 NOT IN (1, NULL)", "TRUE"},
                      ConditionCase{"InIgnoresCase", "'abc' IN ('ABC')", "TRUE"},
                      ConditionCase{"BetweenIgnoresCase", "'abc' BETWEEN 'ABC' AND 'ABD'", "TRUE"},
                      ConditionCase{"EqualsKeepsCase", "'abc' = 'ABC'", "FALSE"},
                      ConditionCase{"BetweenReversedBounds", "i BETWEEN 9 AND 1", "FALSE"},
                      ConditionCase{"BetweenWithNull", "n BETWEEN 1 AND 9", "NULL"},
                      ConditionCase{"NotBetween", "i NOT BETWEEN 1 AND 5", "TRUE"},
                      ConditionCase{"LikeIsCaseSensitive", "'Abc' LIKE 'a%'", "FALSE"},
                      ConditionCase{"LikeMatches", "name LIKE 'S%h'", "TRUE"},
                      ConditionCase{"NotLike", "name NOT LIKE '_m%'", "FALSE"},
                      ConditionCase{"LikeWithNull", "n LIKE 'a%'", "NULL"},
                      ConditionCase{"EmptyLiteralNeverEqual", "name = ''", "FALSE"},
                      ConditionCase{"EmptyLiteralAlwaysDiffers", "name <> ''", "TRUE"},
                      ConditionCase{"IsNull", "n IS NULL AND i IS NOT NULL", "TRUE"},
                      ConditionCase{"IsUnknown", "(n IN (1)) IS UNKNOWN", "TRUE"},
                      ConditionCase{"IntegerNeverEqualsFraction", "i = 7.5", "FALSE"},
                      ConditionCase{"IntegerAgainstFractionBound", "i >= 6.5 AND i < 7.5", "TRUE"},
                      ConditionCase{"WideColumnAgainstText", "w = 'Wide'", "TRUE"}),
    [](const auto& info) { return info.param.name; });

TEST(ConditionValues, LikeNeedsText) {
  RecordFixture record;
  // Parsing and binding stand outside the error check, so the type mismatch has to surface when
  // the condition is evaluated, not before.
  auto expression = ParseBound(true, "i LIKE 5", record.cursor);
  EXPECT_VEL_ERROR(30120, expression->GetValue(true));
}

// Aggregates over a group of rows with a SMALLINT column.
class AggregateFixture : public ::testing::Test {
 protected:
  // Plays one group: reset, then for each row first write the record and then Accumulate, since
  // accumulating reads the record as it is at that moment. The caller fetches the result with
  // GetValue. Expressions returned by several calls share this cursor.
  std::unique_ptr<TVelExpression> Run(const std::string& text,
                                      const std::vector<std::optional<int16_t>>& rows) {
    auto expression = ParseBound(false, text, cursor_);
    expression->ResetAggregate();
    for (const auto& row : rows) {
      if (row) {
        cursor_.Set<int16_t>(FakeCursor::kS, *row);
        // NAME follows from the number: rows 2, 0, 1 become "c", "a", "b". After that group the
        // record still holds "b", so a minimum that merely pointed into the record would come out
        // wrong.
        cursor_.SetText(FakeCursor::kName, std::string(1, static_cast<char>('a' + *row % 3)));
      } else {
        cursor_.SetNull(FakeCursor::kS);
        cursor_.SetNull(FakeCursor::kName);
      }
      expression->Accumulate();
    }
    return expression;
  }
  FakeCursor cursor_;
};

// 30000 + 30000 + 32767 = 92767, with the null row skipped, needs more than 16 bits. Both the
// declared type and the storage of the result are the large integer. The average is 90001 / 3 and
// keeps its fraction.
TEST_F(AggregateFixture, SumOfSmallIntGoesPast32767InLargeInt) {
  auto sum = Run("SUM(s)", {30000, 30000, std::nullopt, 32767});
  EXPECT_EQ(sum->GetDataType(), sqlLargeInt);
  TVelVariant& value = sum->GetValue(true);
  EXPECT_EQ(value.DataType(), stLargeInt);
  EXPECT_EQ(value.GetAsLargeInt(), 92767);
  auto avg = Run("AVG(s)", {30000, 30000, 30001});
  EXPECT_DOUBLE_EQ(avg->GetValue(true).GetAsDouble(), 30000.0 + 1.0 / 3);
}

// A group without rows and a group of nothing but nulls give the same answer for these four
// functions: null, not zero. COUNT(s) counts the rows where s has a value, here 1 of 3, and
// COUNT(*) counts the null rows as well.
TEST_F(AggregateFixture, EmptyAndNullGroups) {
  for (const char* text : {"SUM(s)", "AVG(s)", "MIN(s)", "MAX(s)"}) {
    EXPECT_TRUE(Run(text, {})->GetValue(true).IsNull()) << text;
    EXPECT_TRUE(Run(text, {std::nullopt, std::nullopt})->GetValue(true).IsNull()) << text;
  }
  EXPECT_EQ(Run("COUNT(s)", {std::nullopt, 1, std::nullopt})->GetValue(true).GetAsInteger(), 1);
  EXPECT_EQ(Run("COUNT(*)", {std::nullopt, 1, std::nullopt})->GetValue(true).GetAsInteger(), 3);
  EXPECT_EQ(Run("COUNT DISTINCT (s)", {1, 1, 2})->GetValue(true).GetAsInteger(), 3);
}

TEST_F(AggregateFixture, AverageMinimumMaximum) {
  auto avg = Run("AVG(s)", {1, 2});
  EXPECT_EQ(avg->GetDataType(), sqlFloat);
  EXPECT_DOUBLE_EQ(avg->GetValue(true).GetAsDouble(), 1.5);
  EXPECT_EQ(Run("MIN(s)", {5, -3, std::nullopt, 9})->GetValue(true).GetAsInteger(), -3);
  EXPECT_EQ(Run("MAX(s)", {5, -3, std::nullopt, 9})->GetValue(true).GetAsInteger(), 9);
  // The running minimum is a copy, not a view of the record buffer that changes per row.
  EXPECT_EQ(Run("MIN(name)", {2, 0, 1})->GetValue(true).GetAsString(), "a");
  // The aggregate is an operand here: Accumulate reaches the SUM inside the addition, and the 1 is
  // added when the value is fetched, (1 + 2) + 1 = 4.
  auto sum = Run("SUM(s) + 1", {1, 2});
  EXPECT_TRUE(sum->IsAggregated());
  EXPECT_EQ(sum->GetValue(true).GetAsLargeInt(), 4);
}

// The error comes from within Run, while the expression is prepared or fed its row, so no GetValue
// is needed to see it.
TEST_F(AggregateFixture, SumOfTextRaises) { EXPECT_VEL_ERROR(30132, Run("SUM(name)", {1})); }

// The first Accumulate brings the total to the largest 64-bit value, the second would pass it. The
// sum must raise std::overflow_error at that point instead of wrapping to a negative number.
TEST(AggregateNodes, LargeIntSumOverflowRaises) {
  TVelExprNodeAggregated sum(ecSum, std::make_unique<TVelExprNodeConst>(), false);
  auto* constant = static_cast<TVelExprNodeConst*>(sum.GetOperand(0));
  // Clear sets the storage type of the constant; the value is then written in that type. The node
  // belongs to the sum, which is why it is reached through GetOperand.
  constant->Value().Clear(stLargeInt);
  constant->Value().SetAsLargeInt(INT64_MAX);
  sum.ResetAggregate();
  sum.Accumulate();
  EXPECT_THROW(sum.Accumulate(), std::overflow_error);
}

// Builds an ascending one-column index with no object id; tests that look at the id or the
// direction set them afterwards. Column names match without regard to case: "name" and "NAME" both
// find the same column.
std::unique_ptr<TVelIndexDef> MakeIndex(const std::string& column, bool case_insensitive = false) {
  auto index = std::make_unique<TVelIndexDef>();
  index->SetColumnCount(1);
  index->GetColumn(0).FieldName = column;
  index->GetColumn(0).CaseInsensitive = case_insensitive;
  return index;
}

struct IndexCase {
  const char* name;
  std::string condition;
  bool index_condition;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class IndexConditions : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexConditions, OnlyExactKeysServeAnIndex) {
  RecordFixture record;
  TVelExpression expression;
  expression.ParseForFilter(&record.cursor, GetParam().condition, false, false);
  const auto index = MakeIndex("I");
  const auto name_index = MakeIndex("name");
  TVelExprNode* root = expression.GetRoot();
  const bool answer =
      root->IsIndexCondition(0, 0, 0, *index) || root->IsIndexCondition(0, 0, 0, *name_index);
  EXPECT_EQ(answer, GetParam().index_condition);
}

// A condition qualifies when its constant can be stored exactly in the key field. 4.0 becomes 4,
// but 5.5 and 4.5 have no integer key, 3000000000 does not fit 32 bits, and the 26 letters exceed
// the 20 characters of NAME. <>, LIKE, IN and BETWEEN are refused whatever their constants. Which
// side the column stands on does not matter.
INSTANTIATE_TEST_SUITE_P(Cases, IndexConditions,
                         ::testing::Values(IndexCase{"IntegerEquality", "i = 5", true},
                                           IndexCase{"ValueOnTheLeft", "5 < i", true},
                                           IndexCase{"FractionEquality", "i = 5.5", false},
                                           IndexCase{"FractionBound", "i >= 4.5", false},
                                           IndexCase{"WholeFloatBound", "i >= 4.0", true},
                                           IndexCase{"OutOfRangeKey", "i = 3000000000", false},
                                           IndexCase{"NotEqualNever", "i <> 5", false},
                                           IndexCase{"OtherColumn", "s = 5", false},
                                           IndexCase{"TextKey", "name = 'Smith'", true},
                                           IndexCase{"TextKeyLongerThanColumn",
                                                     "name = 'abcdefghijklmnopqrstuvwxyz'", false},
                                           IndexCase{"IsNull", "i IS NULL", true},
                                           IndexCase{"LikeNever", "name LIKE 'a%'", false},
                                           IndexCase{"InNever", "i IN (1, 2)", false},
                                           IndexCase{"BetweenNever", "i BETWEEN 1 AND 2", false}),
                         [](const auto& info) { return info.param.name; });

TEST(IndexConditions, FlagsSessionsAndLaterColumns) {
  RecordFixture record;
  TVelExpression sensitive;
  sensitive.ParseForFilter(&record.cursor, "name = 'Smith'", false, false);
  // The comparison and the index column must agree on case. A case-sensitive filter cannot use a
  // case-insensitive index, and the same text parsed with the last argument on can.
  EXPECT_FALSE(sensitive.GetRoot()->IsIndexCondition(0, 0, 0, *MakeIndex("NAME", true)));
  TVelExpression insensitive;
  insensitive.ParseForFilter(&record.cursor, "name = 'Smith'", false, true);
  EXPECT_TRUE(insensitive.GetRoot()->IsIndexCondition(0, 0, 0, *MakeIndex("NAME", true)));
  TVelExpression partial;
  partial.ParseForFilter(&record.cursor, "name = 'Sm*'", true, false);
  // With the third argument of ParseForFilter on, 'Sm*' is not accepted as a key for the index.
  EXPECT_FALSE(partial.GetRoot()->IsIndexCondition(0, 0, 0, *MakeIndex("NAME")));

  auto temporary_index = MakeIndex("I");
  TVelIndexDef& temporary = *temporary_index;
  temporary.Temporary = true;
  // A temporary index serves its owner alone: session 3 is accepted below and session 4 refused,
  // for the same condition and column.
  temporary.OwnerSessionID = 3;
  TVelExpression equal;
  equal.ParseForFilter(&record.cursor, "i = 1", false, false);
  EXPECT_TRUE(equal.GetRoot()->IsIndexCondition(0, 0, 3, temporary));
  EXPECT_FALSE(equal.GetRoot()->IsIndexCondition(0, 0, 4, temporary));

  // A second key column extends only an equality on the first, and only with = or IS NULL.
  auto two_index = MakeIndex("S");
  TVelIndexDef& two = *two_index;
  two.SetColumnCount(2);
  two.GetColumn(1).FieldName = "I";
  // The first argument is now 1, the second index column, and the second argument is the kind of
  // the condition already built on the first column. Kind 1 can be extended by the equality, kind
  // 5 cannot.
  EXPECT_TRUE(equal.GetRoot()->IsIndexCondition(1, 1, 0, two));
  EXPECT_FALSE(equal.GetRoot()->IsIndexCondition(1, 5, 0, two));
  TVelExpression greater;
  greater.ParseForFilter(&record.cursor, "i > 1", false, false);
  EXPECT_FALSE(greater.GetRoot()->IsIndexCondition(1, 1, 0, two));
  TVelExpression is_null;
  is_null.ParseForFilter(&record.cursor, "i IS NULL", false, false);
  EXPECT_TRUE(is_null.GetRoot()->IsIndexCondition(1, 1, 0, two));
  TVelExpression is_not_null;
  is_not_null.ParseForFilter(&record.cursor, "i IS NOT NULL", false, false);
  EXPECT_FALSE(is_not_null.GetRoot()->IsIndexCondition(1, 1, 0, two));
}

// Reads field I of a key buffer.
int32_t KeyInteger(const TVelScanSearchCondition& condition) {
  // The integer starts at byte 3, after the null flags in byte 0 and the two-byte S. That address
  // is not aligned for an int32_t, so the bytes are copied out instead of being read through a
  // cast pointer.
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(condition.key) + 3, sizeof value);
  return value;
}

// Byte 0 carries one null bit for each field, with the field number as the bit position. Reading
// one byte limits this helper to fields 0 to 7.
bool KeyFieldNull(const TVelScanSearchCondition& condition, int field) {
  return (static_cast<const uint8_t*>(condition.key)[0] >> field) & 1;
}

struct ScanCase {
  const char* name;
  std::string condition;
  bool descending;
  uint8_t kind;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanConditions : public ::testing::TestWithParam<ScanCase> {};

// Takes one comparison through the steps a search uses: IsIndexCondition must agree before
// AddScanCondition is called, and then a single derived condition must carry the index id, one key
// field and the node it came from.
TEST_P(ScanConditions, KindFollowsIndexOrder) {
  RecordFixture record;
  TVelExpression expression;
  expression.ParseForFilter(&record.cursor, GetParam().condition, false, false);
  auto index = MakeIndex("I");
  index->ObjectID = 12;
  index->GetColumn(0).Descending = GetParam().descending;
  ASSERT_TRUE(expression.GetRoot()->IsIndexCondition(0, 0, 0, *index));
  TVelScanSearchConditionArray conditions;
  expression.GetRoot()->AddScanCondition(conditions, *index, nullptr);
  ASSERT_EQ(conditions.Count(), 1);
  const TVelScanSearchCondition& condition = conditions[0];
  EXPECT_EQ(condition.kind, GetParam().kind);
  EXPECT_EQ(condition.index_id, 12);
  EXPECT_EQ(condition.derived, 1);
  EXPECT_EQ(condition.key_field_count, 1);
  ASSERT_EQ(condition.nodes.size(), 1u);
  // The condition points at the node in the expression's own tree, not at a copy. That link is
  // what lets the chosen nodes be taken out of the tree later.
  EXPECT_EQ(condition.nodes[0], expression.GetRoot());
  // The two null tests have no constant, so their key field is flagged null. In the remaining
  // cases the flag is clear and the key holds 10, also when it was written as 10.0 or stood on the
  // left.
  if (GetParam().condition.find("NULL") != std::string::npos) {
    EXPECT_TRUE(KeyFieldNull(condition, FakeCursor::kI));
  } else {
    EXPECT_FALSE(KeyFieldNull(condition, FakeCursor::kI));
    EXPECT_EQ(KeyInteger(condition), 10);
  }
}

// The kind is given in index order, not in value order. For "10 <= i" on a descending index, the
// comparison is first turned around to i >= 10 and then mirrored by the direction, which gives
// sckLessOrEqual. Equality is unaffected by direction. IS NOT NULL becomes "greater than the null
// key", since nulls sort first in an ascending index, and "less" in a descending one.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanConditions,
    ::testing::Values(ScanCase{"Equal", "i = 10", false, sckEqual},
                      ScanCase{"EqualDescending", "i = 10", true, sckEqual},
                      ScanCase{"Less", "i < 10", false, sckLess},
                      ScanCase{"LessDescendingIsGreater", "i < 10", true, sckGreater},
                      ScanCase{"ValueFirstIsTurnedAround", "10 > i", false, sckLess},
                      ScanCase{"ValueFirstDescending", "10 <= i", true, sckLessOrEqual},
                      ScanCase{"GreaterOrEqualDescending", "i >= 10", true, sckLessOrEqual},
                      ScanCase{"WholeFloatKeyIsExact", "i <= 10.0", false, sckLessOrEqual},
                      ScanCase{"IsNull", "i IS NULL", false, sckEqual},
                      ScanCase{"IsNotNull", "i IS NOT NULL", false, sckGreater},
                      ScanCase{"IsNotNullDescending", "i IS NOT NULL", true, sckLess}),
    [](const auto& info) { return info.param.name; });

TEST(ScanConditions, ExtendedWithTheNextColumn) {
  RecordFixture record;
  TVelExpression expression;
  expression.ParseForFilter(&record.cursor, "s = 4 AND i IS NULL", false, false);
  auto index = MakeIndex("S");
  index->SetColumnCount(2);
  index->GetColumn(1).FieldName = "I";
  TVelExprNode* first = expression.GetRoot()->GetOperand(0);
  TVelExprNode* second = expression.GetRoot()->GetOperand(1);
  TVelScanSearchConditionArray conditions;
  first->AddScanCondition(conditions, *index, nullptr);
  ASSERT_TRUE(second->IsIndexCondition(1, conditions[0].kind, -1, *index));
  second->ExtendScanCondition(conditions[0], *index, nullptr);
  EXPECT_EQ(conditions[0].key_field_count, 2);
  EXPECT_EQ(conditions[0].kind, sckEqual);
  EXPECT_TRUE(KeyFieldNull(conditions[0], FakeCursor::kI));
  EXPECT_FALSE(KeyFieldNull(conditions[0], FakeCursor::kS));
}

TEST(ScanConditions, RefusedWithoutColumnOrIndexColumns) {
  RecordFixture record;
  TVelScanSearchConditionArray conditions;
  TVelExpression constant;
  constant.ParseForFilter(&record.cursor, "1 = 1", false, false);
  // A comparison without a column has no key to give and raises 20055; an index without columns
  // raises 20057. Neither call may leave a half-built condition behind, which the count of 0 at
  // the end checks.
  EXPECT_VEL_ERROR(20055,
                   constant.GetRoot()->AddScanCondition(conditions, *MakeIndex("I"), nullptr));
  TVelExpression equal;
  equal.ParseForFilter(&record.cursor, "i = 1", false, false);
  TVelIndexDef empty;
  EXPECT_VEL_ERROR(20057, equal.GetRoot()->AddScanCondition(conditions, empty, nullptr));
  EXPECT_EQ(conditions.Count(), 0);
}

TEST(ExpressionNodes, ColumnReadsRecordBufferInPlace) {
  RecordFixture record;
  TVelExprNodeField field(&record.cursor, "", "name");
  TVelVariant& value = field.GetValue();
  EXPECT_EQ(value.GetAsString(), "Smith");
  // The variant is a view into the record buffer. No copy is made, so new text in the record shows
  // up at the next GetValue, and a caller who wants to keep a value across rows must copy it.
  EXPECT_FALSE(value.OwnsData());
  record.cursor.SetText(FakeCursor::kName, "Jones");
  EXPECT_EQ(field.GetValue().GetAsString(), "Jones");
  record.cursor.SetNull(FakeCursor::kName);
  EXPECT_TRUE(field.GetValue().IsNull());
  EXPECT_EQ(field.GetDataType(), sqlString);
  EXPECT_EQ(field.GetDataSize(), 20);
}

// Text results keep their blocks and buffers from row to row; whatever the last row left
// there, each row's value must be the one a freshly parsed expression gives.
TEST(ExpressionNodes, TextResultsDependOnlyOnTheirRow) {
  struct Row {
    const char* name;  // nullptr: NULL
    bool n_null;
  };
  // The order mixes the transitions: shorter text after longer, text after a null row, a
  // ten-letter name between short ones, and "Smith" with n both null and 42. Leftovers from an
  // earlier row would show as a difference.
  const Row rows[] = {{"Smith", true}, {"Jones", false}, {"Al", true},      {nullptr, false},
                      {"Smith", false}, {"Abcdefghij", true}, {"Bo", false}, {"Smith", true}};
  const char* const texts[] = {
      "SUBSTRING(name FROM 3 FOR 2) + SUBSTRING(name, 2, 1) + SUBSTRING(name, 1, 1)",
      "SUBSTRING(name, 2)",
      "SUBSTRING(name, 4, 2) || '-'",
      "name || '/' || name",
      "'[' || name || ']'",
      "name + NULL",
      "name + CAST(n AS CHAR(5)) + name",
      "CAST(n AS CHAR(5)) + name",
      "name + i",
      "UPPER(SUBSTRING(name, 1, 3)) || LOWER(name)",
  };
  for (const char* text : texts) {
    RecordFixture carried;
    // This expression is parsed once and carried through all the rows, unlike the one parsed anew
    // for each row further down. Only its buffers have a past, so a mismatch points to state kept
    // between rows.
    auto kept = ParseBound(false, text, carried.cursor);
    for (const Row& row : rows) {
      RecordFixture fresh;
      // Both records get the same row before either expression is evaluated; the carried one is
      // overwritten in place, as a real cursor would be when it moves.
      for (FakeCursor* cursor : {&carried.cursor, &fresh.cursor}) {
        if (row.name == nullptr) {
          cursor->SetNull(FakeCursor::kName);
        } else {
          cursor->SetText(FakeCursor::kName, row.name);
        }
        if (row.n_null) {
          cursor->SetNull(FakeCursor::kN);
        } else {
          cursor->Set<int32_t>(FakeCursor::kN, 42);
        }
      }
      auto once = ParseBound(false, text, fresh.cursor);
      std::string expected, got;
      // Type 0 stands for a null result, because the storage type of a null value is not part of
      // the comparison. Two nulls agree even if their variants last held different types.
      int expected_type = 0, got_type = 0;
      try {
        const TVelVariant& value = once->GetValue(true);
        expected = ValueText(value);
        expected_type = value.IsNull() ? 0 : value.DataType();
      } catch (const EVelException& e) {
        // An error is turned into text, so a row on which the fresh expression raises must make
        // the kept one raise the same code, not return a value.
        expected = "error " + std::to_string(e.NativeError());
      }
      try {
        const TVelVariant& value = kept->GetValue(true);
        got = ValueText(value);
        got_type = value.IsNull() ? 0 : value.DataType();
      } catch (const EVelException& e) {
        got = "error " + std::to_string(e.NativeError());
      }
      EXPECT_EQ(got, expected) << text << " on " << (row.name ? row.name : "NULL");
      EXPECT_EQ(got_type, expected_type) << text << " on " << (row.name ? row.name : "NULL");
    }
  }
}

// A column bound to neither a cursor nor an operator can be created, but asking for its value
// raises 30196 and asking for its type 30284.
TEST(ExpressionNodes, UnboundColumnReferences) {
  TVelExprNodeField field(nullptr, "t", "x");
  EXPECT_VEL_ERROR(30196, field.GetValue());
  EXPECT_VEL_ERROR(30284, field.GetDataType());
}

// The count lives in the node and grows with each GetValue, whatever row is current. Evaluating
// the node once more than needed therefore changes its result, which the next test uses.
TEST(ExpressionNodes, RowNumCountsEveryEvaluation) {
  TVelExprNodeSystem rownum;
  EXPECT_EQ(rownum.GetValue().GetAsInteger(), 1);
  EXPECT_EQ(rownum.GetValue().GetAsInteger(), 2);
  EXPECT_EQ(rownum.GetDataType(), sqlInteger);
}

// A function evaluates each of its operands once per row: ROWNUM, which counts its
// evaluations, shows the count each row saw (SUBSTRING without FOR read its text twice, for
// its length and for its value, so nested calls took time doubling per level).
TEST(ExpressionNodes, FunctionsEvaluateEachOperandOncePerRow) {
  // Each second value follows from a count of 2. SQR(ROWNUM) + ABS(-ROWNUM) is 1 + 1 and then 4 +
  // 2, as each ROWNUM node counts for itself. With three of them in the SUBSTRING, row one takes
  // '1' from 1 for 1, while row two starts at position 2 of the one-letter '2' and gets NULL. A
  // CASE that read its selector again for the second WHEN would see 3 there and miss 'two'.
  const struct {
    const char* text;
    const char* first;
    const char* second;
  } kCases[] = {
      {"SUBSTRING((ROWNUM) FROM 1)", "'1'", "'2'"},
      {"SUBSTRING((ROWNUM) FROM 1 FOR 3)", "'1'", "'2'"},
      {"SUBSTRING(CAST((ROWNUM) AS CHAR(5)) FROM 1)", "'1'", "'2'"},
      {"SUBSTRING(CAST((ROWNUM) AS CHAR(5)) FROM 1 FOR 3)", "'1'", "'2'"},
      {"SUBSTRING(CAST((ROWNUM) AS CHAR(5)) FROM ROWNUM FOR ROWNUM)", "'1'", "NULL"},
      {"UPPER((ROWNUM)) || LOWER((ROWNUM)) || TRIM((ROWNUM))", "'111'", "'222'"},
      {"POS('2', (ROWNUM))", "0", "1"},
      {"CAST((ROWNUM) AS CHAR(3))", "'1'", "'2'"},
      {"CASE ROWNUM WHEN 1 THEN 'one' WHEN 2 THEN 'two' END", "'one'", "'two'"},
      {"SQR(ROWNUM) + ABS(-ROWNUM)", "2", "6"},
      {"(ROWNUM) || 'x'", "'1x'", "'2x'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    RecordFixture record;
    auto expression = ParseBound(false, c.text, record.cursor);
    // The two calls play two rows on the same expression, so their order matters: the first must
    // see 1 and the second 2.
    EXPECT_EQ(ValueText(expression->GetValue(true)), c.first);
    EXPECT_EQ(ValueText(expression->GetValue(true)), c.second);
  }
  // Here a second reading would change the answer. On row two, ROWNUM IN (1, 3) compares 2 with
  // both items and is false; counting again for the second item would compare 3 with 3 and accept
  // the row.
  const struct {
    const char* text;
    bool first;
    bool second;
  } kConditions[] = {
      {"ROWNUM BETWEEN 1 AND 1", true, false},
      {"ROWNUM IN (1, 3)", true, false},
      {"NOT (ROWNUM = 2)", true, false},
      {"ROWNUM * 1 < 2", true, false},
  };
  for (const auto& c : kConditions) {
    SCOPED_TRACE(c.text);
    RecordFixture record;
    auto expression = ParseBound(true, c.text, record.cursor);
    EXPECT_EQ(expression->GetBooleanValue(), c.first);
    EXPECT_EQ(expression->GetBooleanValue(), c.second);
  }
}

// Every node that evaluates its operands checks the stack left as it is evaluated (its
// GetValue, which every evaluation passes through): a tree far deeper than a 256 KB thread
// holds, made here without the parse's bound, is refused with 30135 as it is evaluated or
// accumulated, whatever the kind of its nodes, never run past the stack.
TEST(ExpressionNodes, EveryKindOfNodeChecksTheStackAsItEvaluates) {
  using Node = std::unique_ptr<TVelExprNode>;
  // Constants are made by hand, with no parser involved, so that the trees below can be deeper
  // than a parse would allow. Clear sets the type before the value is stored.
  const auto text = [](const char* value) {
    auto constant = std::make_unique<TVelExprNodeConst>();
    constant->Value().Clear(stString);
    constant->Value().SetAsString(value);
    return constant;
  };
  const auto number = [](int32_t value) {
    auto constant = std::make_unique<TVelExprNodeConst>();
    constant->Value().Clear(stInteger);
    constant->Value().SetAsInteger(value);
    return constant;
  };
  // One entry for each kind of node: leaf makes the bottom of the tree, and over wraps one more
  // level around it, taking ownership of what is below. Some of the lambdas refer to text and
  // number above, which therefore have to outlive this table.
  const struct {
    const char* kind;
    std::function<Node()> leaf;
    std::function<Node(Node)> over;  // a node of the kind over the one below
  } kKinds[] = {
      {"UPPER", [&] { return text("a"); },
       [](Node below) {
         auto node = std::make_unique<TVelExprNodeStringFunction>(ecUpper);
         node->AddOperand(std::move(below));
         return Node(std::move(node));
       }},
      {"SUBSTRING with FOR", [&] { return text("a"); },
       [&](Node below) {
         auto node = std::make_unique<TVelExprNodeStringFunction>(ecSubstring);
         node->AddOperand(std::move(below));
         node->AddOperand(number(1));
         node->AddOperand(number(5));
         return Node(std::move(node));
       }},
      {"NOT", [&] { return text("a"); },
       [](Node below) {
         auto node = std::make_unique<TVelExprNodeBoolean>(ecNot);
         node->AddOperand(std::move(below));
         return Node(std::move(node));
       }},
      {"a comparison", [&] { return number(1); },
       [&](Node below) {
         return Node(std::make_unique<TVelExprNodeComparison>(ecEqual, std::move(below),
                                                              number(1), true, false, true));
       }},
      {"CAST", [&] { return number(1); },
       [](Node below) {
         return Node(std::make_unique<TVelExprNodeCast>(std::move(below), nullptr, sqlInteger));
       }},
      {"CASE", [&] { return number(1); },
       [&](Node below) {
         auto node = std::make_unique<TVelExprNodeCase>(std::move(below));
         node->AddWhen(number(1));
         node->AddThen(number(1));
         return Node(std::move(node));
       }},
      {"TOSTRING", [&] { return number(1); },
       [](Node below) {
         return Node(std::make_unique<TVelExprNodeDateFunction>(ecToString, "dd/mm/yyyy",
                                                                std::move(below)));
       }},
      {"a negation", [&] { return number(1); },
       [](Node below) {
         auto node = std::make_unique<TVelExprNodeArithmetic>(ecNegate);
         node->AddOperand(std::move(below));
         return Node(std::move(node));
       }},
  };
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.kind);
    Node tree = kind.leaf();
    // Each step moves the whole tree into a new root, so the building itself is a loop and uses no
    // deep stack.
    for (int32_t i = 0; i < 20000; ++i) tree = kind.over(std::move(tree));
    // The aggregate starts over a shallow tree that is then deepened in place.
    TVelExprNodeAggregated count(ecCount, kind.over(kind.leaf()), false);
    for (int32_t i = 0; i < 20000; ++i) {
      // The inner call takes the operand out and leaves null in its place; it is wrapped one level
      // deeper and handed back by the outer call. The argument is evaluated first, so the slot is
      // filled again before the next round.
      count.ReplaceOperand(0, kind.over(count.ReplaceOperand(0, nullptr)));
    }
    int32_t evaluated = 0, accumulated = 0;
    // The small stack applies to evaluation alone: both trees are built and destroyed outside this
    // thread. The errors are caught inside the function that runs on it, and the codes leave
    // through the captured integers, where 0 means that nothing was raised and fails the check.
    sql_testing::OnThreadWithStack(size_t{256} << 10, [&] {
      try {
        tree->GetValue();
      } catch (const EVelException& e) {
        evaluated = e.NativeError();
      }
      try {
        count.Accumulate();
      } catch (const EVelException& e) {
        accumulated = e.NativeError();
      }
    });
    EXPECT_EQ(evaluated, 30135);
    EXPECT_EQ(accumulated, 30135);
  }
}

// Sizes are in bytes, not characters: three characters take 3 bytes as plain text and 6 as wide
// text with two-byte units.
TEST(ExpressionNodes, ConstantSizes) {
  TVelExprNodeConst text;
  text.Value().SetAsString("abc");
  EXPECT_EQ(text.GetDataSize(), 3);
  TVelExprNodeConst wide;
  wide.Value().SetAsWideString(u"abc");
  EXPECT_EQ(wide.GetDataSize(), 6);
}

TEST(ExpressionNodes, CaseSizeWrapsOtherTypesInCast) {
  RecordFixture record;
  auto expression = ParseBound(false, "CASE WHEN i > 1 THEN 1 ELSE 2.5 END", record.cursor);
  EXPECT_EQ(expression->GetDataType(), sqlFloat);
  // Called for its effect on the tree: working out the size wraps the integer branch in a cast to
  // the common type, FLOAT, and leaves 2.5 alone because it already has it. The dump below sees
  // the changed tree, and the value must still read 1.
  expression->GetDataSize();
  EXPECT_EQ(testing_support::Dump(*expression->GetRoot()), "(CASE (> i 1) (CAST:FLOAT 1) 2.5)");
  EXPECT_EQ(ValueText(expression->GetValue(true)), "1");
}

// Sizes are the longest text possible: NAME's 20 plus 3 for the literal, and 11 for an integer
// cast to VARCHAR, the length of -2147483648. SUM widens its column's type: SMALLINT to a large
// integer, while a floating-point column stays FLOAT.
TEST(ExpressionNodes, ResultSizes) {
  RecordFixture record;
  EXPECT_EQ(ParseBound(false, "name || 'abc'", record.cursor)->GetDataSize(), 23);
  EXPECT_EQ(ParseBound(false, "UPPER(name)", record.cursor)->GetDataSize(), 20);
  EXPECT_EQ(ParseBound(false, "CAST(i AS VARCHAR)", record.cursor)->GetDataSize(), 11);
  EXPECT_EQ(ParseBound(false, "TOSTRING(i, 'DD MONTH YYYY')", record.cursor)->GetDataSize(), 18);
  EXPECT_EQ(ParseBound(false, "SUM(s)", record.cursor)->GetDataType(), sqlLargeInt);
  EXPECT_EQ(ParseBound(false, "SUM(f)", record.cursor)->GetDataType(), sqlFloat);
}

// A relational operator with named columns of one table; every column is an INTEGER whose
// value is 10 times its position plus one.
class FakeOperator : public TVelExprOperator {
 public:
  FakeOperator(std::string table, std::vector<std::string> columns, bool group_by = false)
      : table_(std::move(table)), columns_(std::move(columns)), group_by_(group_by) {}
  // Returns the positions of all matching columns; an empty result means that there is no such
  // column, and more than one would mean an ambiguous name. An empty table name matches this
  // operator's table. Names are compared exactly, so the tests must write them in the operator's
  // case, and the two flags have no influence.
  std::vector<int32_t> FindFields(std::string_view column, std::string_view table, bool,
                                  bool) override {
    std::vector<int32_t> found;
    if (!table.empty() && table != table_) return found;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == column) found.push_back(static_cast<int32_t>(i));
    }
    return found;
  }
  TVelSQLType GetFieldDataType(int32_t) const override { return sqlInteger; }
  int32_t GetFieldSize(int32_t) const override { return 0; }
  int32_t GetFieldPrecision(int32_t) const override { return 0; }
  void GetFieldValue(TVelVariant& value, int32_t field_no) override {
    value.Clear(stInteger);
    value.SetAsInteger(field_no * 10 + 1);
  }
  bool IsGroupBy() const override { return group_by_; }

 private:
  std::string table_;
  std::vector<std::string> columns_;
  bool group_by_;
};

// Parses a search condition and leaves its columns unbound, so that a test can assign them to
// operators or just ask where they could go. The lexer ends with this call; the tree must not need
// it afterwards.
std::unique_ptr<TVelExpression> ParseUnbound(const std::string& text) {
  auto expression = std::make_unique<TVelExpression>();
  TVelLexer lexer(text, nullptr);
  lexer.NextCommand();
  expression->ParseSearchCondition(nullptr, &lexer);
  return expression;
}

TEST(OperatorBinding, ColumnsReadFromTheOperator) {
  FakeOperator op("t1", {"id", "x"});
  // Column x is at position 1 and so has the value 11, which makes 11 + 1 = 12 true. Bound to id
  // by mistake, it would give 1 + 1 and fail.
  auto expression = ParseUnbound("x + 1 = 12");
  expression->AssignAO(&op, nullptr, nullptr);
  EXPECT_TRUE(expression->GetBooleanValue());
  auto missing = ParseUnbound("t2.x = 1");
  try {
    missing->AssignAO(&op, nullptr, nullptr);
    // FAIL records the failure and returns from the test; it does not throw, so the handler below
    // cannot swallow it.
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30197);
    EXPECT_NE(e.Message().find("'t2.x'"), std::string::npos);
  }
}

// CanAssign answers whether an operator could evaluate the condition, without binding it. The
// column has to be found there, and a condition with an aggregate also needs an operator that
// groups: SUM(x) is refused by the plain table although x exists in it.
TEST(OperatorBinding, AggregatesMoveOnlyIntoGrouping) {
  FakeOperator table("t1", {"id", "x"});
  FakeOperator grouping("t1", {"id", "x"}, true);
  auto expression = ParseUnbound("SUM(x) > 1");
  EXPECT_FALSE(expression->GetRoot()->CanAssign(&table, nullptr, nullptr));
  EXPECT_TRUE(expression->GetRoot()->CanAssign(&grouping, nullptr, nullptr));
  EXPECT_TRUE(ParseUnbound("x > 1")->GetRoot()->CanAssign(&table, nullptr, nullptr));
  EXPECT_FALSE(ParseUnbound("y > 1")->GetRoot()->CanAssign(&table, nullptr, nullptr));
}

// A join condition is an equality with one column from each input, in either order: y = x
// qualifies although y belongs to the right side. A constant or a < does not. An unqualified id is
// found in both inputs, and that raises 10404 instead of answering false.
TEST(OperatorBinding, JoinConditions) {
  FakeOperator left("t1", {"id", "x"});
  FakeOperator right("t2", {"id", "y"});
  EXPECT_TRUE(ParseUnbound("t1.id = t2.id")->GetRoot()->IsJoinCondition(&left, &right));
  EXPECT_TRUE(ParseUnbound("y = x")->GetRoot()->IsJoinCondition(&left, &right));
  EXPECT_FALSE(ParseUnbound("x = 5")->GetRoot()->IsJoinCondition(&left, &right));
  EXPECT_FALSE(ParseUnbound("t1.id < t2.id")->GetRoot()->IsJoinCondition(&left, &right));
  EXPECT_VEL_ERROR(10404, ParseUnbound("id = t2.id")->GetRoot()->IsJoinCondition(&left, &right));
}

// An operator over one table or joining two, holding the condition pushed to it.
class FakeTreeOperator : public FakeOperator {
 public:
  FakeTreeOperator(std::string table, std::vector<std::string> columns)
      : FakeOperator(std::move(table), std::move(columns)) {}
  // The inputs are only pointed to, not owned, and must outlive the join. A null left_ marks an
  // operator over a single table.
  FakeTreeOperator(FakeTreeOperator* left, FakeTreeOperator* right, bool outer)
      : FakeOperator("", {}), left_(left), right_(right), outer_(outer) {}
  std::vector<int32_t> FindFields(std::string_view column, std::string_view table, bool keep,
                                  bool unhide) override {
    if (!left_) return FakeOperator::FindFields(column, table, keep, unhide);
    std::vector<int32_t> found = left_->FindFields(column, table, keep, unhide);
    // Columns of the right input are numbered from 100, which keeps them apart from the left ones
    // as long as the left input has fewer than 100 columns.
    for (int32_t f : right_->FindFields(column, table, keep, unhide)) found.push_back(100 + f);
    return found;
  }
  TVelExprOperator* GetInput(int which) override { return which == 0 ? left_ : right_; }
  bool IsOuterJoin() const override { return outer_; }
  // Takes ownership and replaces what was held before, so several conjuncts for one operator have
  // to arrive together in one condition.
  void SetCondition(std::unique_ptr<TVelExpression> condition) override {
    condition_ = std::move(condition);
  }
  // The condition's conjuncts as written, "" for none.
  std::string Condition() const {
    if (!condition_ || !condition_->GetRoot()) return "";
    return Dump(*condition_->GetRoot());
  }

 private:
  FakeTreeOperator* left_ = nullptr;
  FakeTreeOperator* right_ = nullptr;
  bool outer_ = false;
  std::unique_ptr<TVelExpression> condition_;
};

TEST(OperatorBinding, ConditionsMoveDownToTheDeepestOperatorThatCanTestThem) {
  // For an inner join, each conjunct goes to the input that has its columns, in written order, and
  // t1.y = t2.y stays at the join because it needs both. For an outer join all four stay at the
  // join: filtering an input beforehand would change which rows find no partner. In both rounds
  // the original expression ends up empty. The expected trees are parsed and dumped rather than
  // spelled out.
  for (bool outer : {false, true}) {
    FakeTreeOperator t1("t1", {"x", "y"});
    FakeTreeOperator t2("t2", {"y", "z"});
    FakeTreeOperator join(&t1, &t2, outer);
    auto where = ParseUnbound("t1.x = 5 AND t1.y = t2.y AND t2.z > 1 AND t1.x < 9");
    where->PushDownConditions(&join, nullptr, nullptr);
    EXPECT_TRUE(where->IsEmpty()) << outer;
    if (outer) {
      EXPECT_EQ(t1.Condition(), "") << "nothing moves into an outer join's inputs";
      EXPECT_EQ(t2.Condition(), "");
      EXPECT_EQ(
          join.Condition(),
          Dump(*ParseUnbound("t1.x = 5 AND t1.y = t2.y AND t2.z > 1 AND t1.x < 9")->GetRoot()));
    } else {
      EXPECT_EQ(t1.Condition(), Dump(*ParseUnbound("t1.x = 5 AND t1.x < 9")->GetRoot()));
      EXPECT_EQ(t2.Condition(), Dump(*ParseUnbound("t2.z > 1")->GetRoot()));
      EXPECT_EQ(join.Condition(), Dump(*ParseUnbound("t1.y = t2.y")->GetRoot()));
    }
  }
  // A condition no operator can test stays where it was.
  FakeTreeOperator t1("t1", {"x"});
  auto where = ParseUnbound("w = 1");
  where->PushDownConditions(&t1, nullptr, nullptr);
  EXPECT_FALSE(where->IsEmpty());
  EXPECT_EQ(t1.Condition(), "");
}

// The equalities between the two inputs leave the tree and become key pairs, and the result is
// their number. What is not a join equality remains: x > 3 stays under its AND, even as the sole
// operand. The key lists follow the sides of the written equality, not the operators, so the left
// list may hold a column of the right input.
TEST(OperatorBinding, JoinKeysComeOutInWrittenOrder) {
  FakeOperator left("t1", {"id", "x"});
  FakeOperator right("t2", {"id", "y"});
  std::vector<TVelExprColumnName> left_keys, right_keys;
  auto where = ParseUnbound("t1.id = t2.id AND x > 3 AND y = x");
  EXPECT_EQ(where->ExtractJoinConditions(&left, &right, left_keys, right_keys), 2);
  ASSERT_EQ(left_keys.size(), 2u);
  EXPECT_EQ(left_keys[0].column_name, "id");
  EXPECT_EQ(left_keys[0].table_name, "t1");
  EXPECT_EQ(right_keys[0].table_name, "t2");
  EXPECT_EQ(left_keys[1].column_name, "y");  // written first, so on the left
  EXPECT_EQ(right_keys[1].column_name, "x");
  EXPECT_EQ(Dump(*where->GetRoot()), "(AND (> x 3))");
  auto single = ParseUnbound("t1.x = t2.y");
  // The lists still hold the keys of the first call; only the count is checked here. Taking out a
  // condition that is itself the root leaves the expression empty.
  EXPECT_EQ(single->ExtractJoinConditions(&left, &right, left_keys, right_keys), 1);
  EXPECT_TRUE(single->IsEmpty());
}

TEST(OperatorBinding, AliasesOfTheSelectListResolveToTheirColumns) {
  // Each item gives the alias, the table and column behind it, and whether it is a plain column.
  // An item that is not, like n, has no column to put in place of the alias, so n = 1 remains as
  // written. Both total and t1.total become t1.amount.
  const std::vector<TVelExprSelectItem> items = {
      {"total", "t1", "amount", true}, {"n", "", "", false}, {"total", "t2", "sum_amount", true}};
  auto where = ParseUnbound("total > 5 AND n = 1 AND t1.total < 9");
  where->ResolveSelectListAliases(items, 0);
  EXPECT_EQ(Dump(*where->GetRoot()),
            Dump(*ParseUnbound("t1.amount > 5 AND n = 1 AND t1.amount < 9")->GetRoot()));
  // An alias two items share is the first item's; a qualified name is only the alias of the
  // item of that qualifier; an expression item first keeps the alias to the computed rows.
  auto shared = ParseUnbound("total > 5 AND t2.total < 9");
  shared->ResolveSelectListAliases(items, 2);
  EXPECT_EQ(Dump(*shared->GetRoot()),
            Dump(*ParseUnbound("t1.amount > 5 AND t2.sum_amount < 9")->GetRoot()));
  const std::vector<TVelExprSelectItem> expression_first = {{"z", "", "", false},
                                                            {"z", "t1", "k", true}};
  // The first z is an expression, so the bare z keeps its name even though a later item has a
  // column for it. The qualified t1.z can only mean the second item and becomes t1.k.
  auto computed = ParseUnbound("z > 5 AND t1.z < 9");
  computed->ResolveSelectListAliases(expression_first, 1);
  EXPECT_EQ(Dump(*computed->GetRoot()), Dump(*ParseUnbound("z > 5 AND t1.k < 9")->GetRoot()));
}

class FakeAutoincTable : public TVelExprAutoincTable {
 public:
  TVelSQLType GetFieldDataType(std::string_view name) override {
    // ID is the one column this table knows. sqlNone for other names is how it reports a missing
    // column, which the test with NOSUCH depends on.
    return name == "ID" ? sqlAutoInc : sqlNone;
  }
  int64_t GetLastAutoincValue(std::string_view) override { return 42; }
};

class FakeAutoincOpener : public TVelExprAutoincOpener {
 public:
  std::unique_ptr<TVelExprAutoincTable> Open(const std::string& database, const std::string&,
                                             bool in_memory) override {
    // The arguments are recorded so that the test can check which database and mode the expression
    // asked for. The table returned belongs to the caller, while the opener keeps no link to it.
    last_database = database;
    last_in_memory = in_memory;
    return std::make_unique<FakeAutoincTable>();
  }
  std::string last_database;
  bool last_in_memory = false;
};

TEST(SystemValues, LastAutoincReadsTheTable) {
  FakeAutoincOpener opener;
  TVelExpression expression;
  // The opener and the database name are set before parsing, because the table is already
  // consulted during the parse, as the failing example below shows. The word MEMORY after the
  // table name arrives as the in_memory flag.
  expression.SetAutoincOpener(&opener);
  expression.SetDatabaseName("shop");
  TVelLexer lexer("LASTAUTOINC(orders MEMORY, ID)", nullptr);
  lexer.NextCommand();
  expression.ParseValueExpression(nullptr, &lexer);
  EXPECT_EQ(expression.GetValue(true).GetAsLargeInt(), 42);
  EXPECT_EQ(expression.GetDataType(), sqlAutoInc);
  EXPECT_EQ(opener.last_database, "shop");
  EXPECT_TRUE(opener.last_in_memory);

  TVelLexer missing("LASTAUTOINC(orders, NOSUCH)", nullptr);
  missing.NextCommand();
  TVelExpression failing;
  failing.SetAutoincOpener(&opener);
  // The unknown column is refused while parsing: the table answers sqlNone for it, and 30337 is
  // raised before there is a value to ask for.
  EXPECT_VEL_ERROR(30337, failing.ParseValueExpression(nullptr, &missing));
}

// The storage type tells the forms apart: date and time together, date alone, time alone.
// CURRENT_DATE compares as the midnight that began the day, so it cannot be later than NOW.
TEST(DateFunctions, CurrentDateAndTimeTypes) {
  RecordFixture record;
  EXPECT_EQ(ParseBound(false, "SYSDATE", record.cursor)->GetValue(true).DataType(), stDateTime);
  EXPECT_EQ(ParseBound(false, "CURRENT_DATE", record.cursor)->GetValue(true).DataType(), stDate);
  EXPECT_EQ(ParseBound(false, "CURRENT_TIME", record.cursor)->GetValue(true).DataType(), stTime);
  EXPECT_EQ(ParseBound(false, "NOW", record.cursor)->GetDataType(), sqlDateTime);
  EXPECT_TRUE(ParseBound(true, "CURRENT_DATE <= NOW", record.cursor)->GetBooleanValue());
  const double now =
      ParseBound(false, "CURRENT_TIMESTAMP", record.cursor)->GetValue(true).GetAsDateTime();
  EXPECT_GT(now, 45000);  // after 2023
}

// The expression's own walks for the table search: extraction looks at the root and under
// root ANDs only, extension takes equalities on the next index column, and the nodes a scan
// applies leave the tree and come back.
// Index 5 over the columns, in the definitions.
void AddIndex(TVelIndexDefs& defs, const std::vector<std::string>& columns) {
  TVelIndexDef& def = defs.AddIndexDef();
  // The id is fixed at 5, so a second index added to the same definitions would share it. The
  // tests here add one index to each set.
  def.ObjectID = 5;
  def.SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    def.GetColumn(static_cast<int32_t>(i)).FieldName = columns[i];
  }
}

TEST(ExpressionScanWalks, ExtractLooksUnderAndButNotUnderOr) {
  RecordFixture record;
  TVelIndexDefs defs;
  AddIndex(defs, {"I", "S"});
  struct Case {
    const char* filter;
    int32_t conditions;  // derived key conditions
    int32_t key_fields;  // of the first, after extension
  };
  for (const Case& c :
       {Case{"i = 1 AND (s = 2 OR n = 3)", 1, 1}, Case{"i = 1 AND (s = 2 AND n = 3)", 1, 2},
        Case{"s = 2 AND i = 1", 1, 2}, Case{"i > 1 AND s = 2", 1, 1}, Case{"NOT (i = 1)", 0, 0},
        Case{"i = NULL", 0, 0},  // strict nulls: accepts no row
        Case{"i IS NULL AND s IS NULL", 1, 2}}) {
    TVelExpression expression;
    expression.ParseForFilter(&record.cursor, c.filter, false, false);
    TVelScanSearchConditionArray conditions;
    // The expression itself takes position 0 of the array, which is why the count expected below
    // is one more than the derived conditions and the first of those is at position 1.
    conditions.AddExprCondition(&expression);
    conditions.ExtractConditions(defs, 0);
    ASSERT_EQ(conditions.Count(), 1 + c.conditions) << c.filter;
    if (c.conditions > 0) {
      EXPECT_EQ(conditions[1].index_id, 5) << c.filter;
      EXPECT_EQ(conditions[1].key_field_count, c.key_fields) << c.filter;
      // Owners run parallel to the key fields, one entry for each, so every node can be returned
      // to the expression it came from.
      EXPECT_EQ(conditions[1].owners.size(), static_cast<size_t>(c.key_fields)) << c.filter;
    }
  }
}

// The expression's condition followed by the key conditions it derives for the indexes.
std::unique_ptr<TVelScanSearchConditionArray> Derive(TVelExpression& expression,
                                                     const TVelIndexDefs& defs) {
  auto conditions = std::make_unique<TVelScanSearchConditionArray>();
  conditions->AddExprCondition(&expression);
  conditions->ExtractConditions(defs, 0);
  return conditions;
}

TEST(ExpressionScanWalks, ChosenNodesLeaveTheTreeAndComeBack) {
  RecordFixture record;
  TVelIndexDefs defs;
  AddIndex(defs, {"I"});
  TVelExpression expression;
  expression.ParseForFilter(&record.cursor, "i > 1 AND i < 9 AND name = 'Smith'", false, false);
  auto derived_first = Derive(expression, defs);
  TVelScanSearchConditionArray& conditions = *derived_first;
  ASSERT_EQ(conditions.Count(), 3);
  // The scan will guarantee both bounds, so their nodes leave the tree and are not tested again
  // for each row. Only the name comparison remains. A single reattach puts both back, even after
  // the repeated detach, with neither lost nor doubled.
  conditions.DetachChosenNodes(1, 2);
  ASSERT_FALSE(expression.IsEmpty());
  EXPECT_EQ(expression.GetRoot()->GetOperandCount(), 1);
  conditions.DetachChosenNodes(1, 2);  // twice: nothing more leaves
  conditions.ReattachChosenNodes(1, 2);
  EXPECT_EQ(expression.GetRoot()->GetOperandCount(), 3);
  // The restored tree must also work, not just have the right shape. The record buffer is handed
  // over before the evaluation, since the column nodes read from it.
  expression.SetRecordBuffer(record.cursor.GetRecordBuffer());
  EXPECT_TRUE(expression.GetBooleanValue());  // i = 7, name = 'Smith'

  // A lone comparison is the root: it leaves the tree empty.
  TVelExpression single;
  single.ParseForFilter(&record.cursor, "i = 7", false, false);
  auto derived = Derive(single, defs);
  TVelScanSearchConditionArray& one = *derived;
  ASSERT_EQ(one.Count(), 2);
  // The -1 says that there is no second condition to detach.
  one.DetachChosenNodes(1, -1);
  EXPECT_TRUE(single.IsEmpty());
  one.ReattachChosenNodes(1, -1);
  ASSERT_FALSE(single.IsEmpty());
  single.SetRecordBuffer(record.cursor.GetRecordBuffer());
  EXPECT_TRUE(single.GetBooleanValue());

  // A node that is not in the tree cannot be taken out.
  TVelScanSearchCondition stranger;
  stranger.index_id = 5;
  stranger.key_field_count = 1;
  TVelExprNodeConst node;
  stranger.owners = {&single};
  // The condition names the expression as its owner, but its node was never part of that tree.
  // Removal has to raise 20059 instead of ignoring the mismatch.
  stranger.nodes = {&node};
  TVelScanSearchConditionArray other;
  // The expression goes in first so that the hand-made condition lands at position 1, the position
  // passed to RemoveScanConditions.
  other.AddExprCondition(&single);
  other.AddCondition(stranger);
  EXPECT_VEL_ERROR(20059, single.RemoveScanConditions(other, 1, -1));
}

}  // namespace
}  // namespace vel
