/*
 * Checks the SQL expression parser from text to evaluated result. Trees are compared through the
 * prefix text that Dump writes, and errors by their native code and their message with its
 * position. Parse() joins a lexer and an expression for texts that need no column values, and two
 * case tables run through it. The single tests after the tables cover parameters, nesting limits
 * and the filter, locate and field-condition entry points, which bind names to a FakeCursor and
 * evaluate the result.
 */
#include "engine/sql/expr/expression.h"

#include <gtest/gtest.h>

#include "engine/core/base/vel_exception.h"
#include "engine/sql/parse/sql_params.h"
#include "tests/engine/sql/expr/expr_test_support.h"
#include "tests/support/vel_test_util.h"

namespace vel {
namespace {

using testing_support::Dump;
using testing_support::FakeCursor;

// Selects the parser entry point that Parse() calls, because the same text can be accepted by one
// and refused by the other: "(a + 1)" is a value but no condition.
enum class Kind { kCondition, kValue };

// Parses text as a search condition or a value expression (no cursor).
std::unique_ptr<TVelExpression> Parse(Kind kind, const std::string& text,
                                      bool partial_compare = false,
                                      const TVelSQLParams* params = nullptr) {
  auto expression = std::make_unique<TVelExpression>();
  // The lexer is destroyed when Parse returns while the expression lives on, so a tree that is
  // dumped or evaluated later must not refer to the lexer's tokens.
  TVelLexer lexer(text, params);
  // No token is current until NextCommand has moved to the first statement. It returns false when
  // the text holds no statement, for instance when it is only a comment.
  if (!lexer.NextCommand()) {
    // With no statement there is nothing for the lexer-based entry points to read, so blank text
    // goes to ParseForFilter whichever kind was asked for. The BlankFilter case gets its 30119 on
    // this path.
    expression->ParseForFilter(nullptr, text, partial_compare, false);
    return expression;
  }
  // Must come before parsing, since the flag changes the tree that is built and not just its
  // evaluation: 'Sm*' becomes a =~ node with the text 'Sm'.
  expression->SetPartialCompare(partial_compare);
  if (kind == Kind::kCondition) {
    expression->ParseSearchCondition(nullptr, &lexer);
  } else {
    expression->ParseValueExpression(nullptr, &lexer);
  }
  return expression;
}

// One text and the exact Dump output expected for it: the operator first, then the operands in the
// order the node holds them.
struct TreeCase {
  const char* name;
  Kind kind;
  std::string text;
  std::string tree;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

class ExpressionTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ExpressionTrees, ParsesToTree) {
  auto expression = Parse(GetParam().kind, GetParam().text);
  // Stops the test here if parsing left no root, because the next line dereferences it.
  ASSERT_NE(expression->GetRoot(), nullptr);
  EXPECT_EQ(Dump(*expression->GetRoot()), GetParam().tree);
}

// Short names that keep the tables readable; the error table and the single tests below use them
// too.
constexpr Kind C = Kind::kCondition, V = Kind::kValue;

// Subtraction has no node of its own: "a - b - c" is one sum of a and two negations. Division
// keeps its left grouping, so 8 / 4 / 2 is (8 / 4) / 2, which is 1. A plus sign next to a text
// literal turns into concatenation. TOSTRING and TODATE hold the picture before the value, the
// reverse of the SQL text, and CAST holds the length 20 as its last operand. Nested ANDs collapse
// into one node, but the AND inside BETWEEN belongs to the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionTrees,
    ::testing::Values(
        TreeCase{"SubtractionIsSumOfNegations", V, "a - b - c", "(+ a (- b) (- c))"},
        TreeCase{"ProductBindsTighter", V, "2 + 3 * 4", "(+ 2 (* 3 4))"},
        TreeCase{"LeadingSign", V, "-2 * 3", "(* (- 2) 3)"},
        TreeCase{"DivisionNestsLeft", V, "8 / 4 / 2", "(/ (/ 8 4) 2)"},
        TreeCase{"SignedTermAfterPlus", V, "a + -b", "(+ a (- b))"},
        TreeCase{"PlusWithTextIsConcatenation", V, "x + 'abc'", "(|| x 'abc')"},
        TreeCase{"BarsMakeConcatenation", V, "1 || 2", "(|| 1 2)"},
        TreeCase{"BarsAfterSumReadAsConcatenation", V, "1 + 2 || 'a'", "(|| 1 2 'a')"},
        TreeCase{"NullInConcatenationIsPassedOver", V, "'ab' || NULL || 'c'", "(|| 'ab' 'c')"},
        TreeCase{"QualifiedAndBracketedNames", V, "t.a + [my col]", "(+ t.a my col)"},
        TreeCase{"Functions", V, "POWER(2, ABS(-3)) + SQRT(x)",
                 "(+ (POWER 2 (ABS (- 3))) (SQRT x))"},
        TreeCase{"StringFunctions", V, "UPPER(TRIM(name)) || SUBSTRING(s FROM 2 FOR 3)",
                 "(|| (UPPER (TRIM name)) (SUBSTRING s 2 3))"},
        TreeCase{"PositionWithIn", V, "POS('b' IN name)", "(POS 'b' name)"},
        TreeCase{"Dates", V, "TOSTRING(TODATE(d, 'DD/MM/YYYY'), 'YYYY')",
                 "(TOSTRING 'YYYY' (TODATE 'DD/MM/YYYY' d))"},
        TreeCase{"Cast", V, "CAST(x AS varchar(20))", "(CAST:STRING x 20)"},
        TreeCase{"SimpleCase", V, "CASE x WHEN 1 THEN 'a' WHEN 2 THEN 'b' ELSE 'c' END",
                 "(CASE x 1 'a' 2 'b' 'c')"},
        TreeCase{"SearchedCase", V, "CASE WHEN x > 1 THEN 2 END", "(CASE (> x 1) 2)"},
        TreeCase{"AggregatesAcceptDistinctBeforeParenthesis", V, "SUM DISTINCT (x) + COUNT(*)",
                 "(+ (SUM x) (COUNT(*)))"},
        TreeCase{"EmptyLiteralIsNull", C, "x = ''", "(= x NULL)"},
        TreeCase{"NestedAndsFlatten", C, "a = 1 AND (b = 2 AND (c = 3 AND d = 4))",
                 "(AND (= a 1) (= b 2) (= c 3) (= d 4))"},
        TreeCase{"OrSeriesIsOneNode", C, "a = 1 OR b = 2 AND c = 3 OR d = 4",
                 "(OR (= a 1) (AND (= b 2) (= c 3)) (= d 4))"},
        TreeCase{"NotWrapsTest", C, "NOT a <> 1", "(NOT (<> a 1))"},
        TreeCase{"BetweenTakesItsAnd", C, "x BETWEEN 1 AND 5 AND y >= 2",
                 "(AND (BETWEEN x 1 5) (>= y 2))"},
        TreeCase{"InListWithoutCommas", C, "x NOT IN (1 2)", "(NOT IN x 1 2)"},
        TreeCase{"LikeAndNull", C, "n NOT LIKE 'a%' OR n IS NOT NULL",
                 "(OR (NOT LIKE n 'a%') (IS NOT NULL n))"},
        TreeCase{"IsNotFalseIsTheTestItself", C, "(a = 1) IS NOT FALSE", "(= a 1)"},
        TreeCase{"IsFalseNegates", C, "(a = 1) IS FALSE", "(NOT (= a 1))"},
        TreeCase{"IsUnknownTestsNull", C, "(a = 1) IS UNKNOWN", "(IS NULL (= a 1))"},
        TreeCase{"BooleanConstant", C, "TRUE", "TRUE"},
        TreeCase{"NullComparison", C, "x = NULL", "(= x NULL)"}),
    [](const auto& info) { return info.param.name; });

// The largest 32-bit value, 2147483647, is already typed sqlLargeInt, so 2147483646 is the last
// literal typed sqlInteger. Changing the limit by one would change the type of that literal.
TEST(ExpressionParser, IntegerLiteralTypes) {
  EXPECT_EQ(Parse(V, "2147483646")->GetDataType(), sqlInteger);
  EXPECT_EQ(Parse(V, "2147483647")->GetDataType(), sqlLargeInt);
  EXPECT_EQ(Parse(V, "1.5")->GetDataType(), sqlFloat);
}

// The star has a meaning only when partial comparison is on; otherwise it stays in the text and
// the operator stays "=". A lone '*' leaves empty text once stripped, and empty text is held as
// NULL, just as for the literal ''.
TEST(ExpressionParser, PartialCompareStripsTrailingStar) {
  auto with = Parse(C, "Name = 'Sm*'", true);
  EXPECT_EQ(Dump(*with->GetRoot()), "(=~ Name 'Sm')");
  auto without = Parse(C, "Name = 'Sm*'", false);
  EXPECT_EQ(Dump(*without->GetRoot()), "(= Name 'Sm*')");
  auto lone = Parse(C, "Name = '*'", true);
  EXPECT_EQ(Dump(*lone->GetRoot()), "(=~ Name NULL)");
}

// The condition parser stops at the first token that cannot continue the condition and leaves it
// current. A caller parsing a whole statement must therefore read it with GetCurrentToken;
// NextToken would skip ORDER and give BY.
TEST(ExpressionParser, LeavesTokensAfterTheCondition) {
  TVelLexer lexer("a = 1 ORDER BY a", nullptr);
  lexer.NextCommand();
  TVelExpression expression;
  expression.ParseSearchCondition(nullptr, &lexer);
  TToken token;
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.text, "ORDER");
}

// The SQL text writes the names in lower case and the list in upper case, so the match ignores
// case. The values enter the tree as plain constants, which makes ":n + 1" dump as (+ 5 1), and a
// boolean parameter can stand alone as a condition.
TEST(ExpressionParser, ParametersBecomeConstants) {
  TVelSQLParams params;
  TVelSQLParam& number = params.AddParam();
  number.name = "N";
  number.SetAsInteger(5);
  TVelSQLParam& text = params.AddParam();
  text.name = "T";
  text.SetAsString("abc");
  TVelSQLParam& flag = params.AddParam();
  flag.name = "B";
  flag.SetAsBoolean(true);
  TVelSQLParam& nothing = params.AddParam();
  nothing.name = "Z";
  // Makes the parameter null with a string type; the tree shows it as NULL, like a null written in
  // the SQL text.
  nothing.Clear(stString);
  auto expression = Parse(C, "x = :n + 1 AND y = :t AND :b AND z = :z", false, &params);
  EXPECT_EQ(Dump(*expression->GetRoot()), "(AND (= x (+ 5 1)) (= y 'abc') TRUE (= z NULL))");
}

// A text that must be refused, with the native error code and the message. The line and column in
// the message are part of the comparison.
struct ErrorCase {
  const char* name;
  Kind kind;
  std::string text;
  int32_t code;
  std::string message;  // up to " - Native error"
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class ExpressionErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ExpressionErrors, RaisesWithPosition) {
  try {
    Parse(GetParam().kind, GetParam().text);
    FAIL() << "no error";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), GetParam().code) << e.Message();
    // If the marker is absent, find returns npos and substr keeps the whole message, so the
    // comparison still works on a message without that suffix.
    EXPECT_EQ(e.Message().substr(0, e.Message().find(" - Native error")), GetParam().message);
  }
}

// Columns count from 1: in "(a + 1) > 2" the closing parenthesis is the seventh character, where a
// condition opened by "(" still lacks its comparison. An empty IN item is reported at the word IN,
// not at the second comma. The two CASE forms have separate codes for the same mistake: a missing
// END is 30478 in a searched CASE and 30472 in a simple one. DISTINCT is accepted before the
// parenthesis of an aggregate, so inside it SUM finds no argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionErrors,
    ::testing::Values(
        ErrorCase{"ParenthesisStartsACondition", C, "(a + 1) > 2", 30066,
                  "Boolean expression expected, but ')' found at line 1, column 7"},
        ErrorCase{"EmptyInItem", C, "x IN (1,,2)", 30066,
                  "Boolean expression expected, but 'IN' found at line 1, column 3"},
        ErrorCase{"IsNeedsTruthValue", C, "(a = 1) IS b", 30067,
                  "Token 'TRUE, FALSE or UNKNOWN' expected, but 'b' found at line 1, column 12"},
        ErrorCase{"DistinctInsideParentheses", V, "SUM(DISTINCT x)", 30102,
                  "Argument expected for function 'SUM' at line 1, column 5"},
        ErrorCase{"CountStarUnclosed", V, "COUNT(* x)", 30073,
                  "Token ')' expected, but 'x' found at line 1, column 9"},
        ErrorCase{"CastToBlob", V, "CAST(x AS BLOB)", 30077,
                  "Cannot convert an expression to specified type: 'BLOB'"},
        ErrorCase{"CastToUnknownType", V, "CAST(x AS FOO)", 30077,
                  "Cannot convert an expression to specified type: 'Unknown'"},
        ErrorCase{"SubstringWithoutStart", V, "SUBSTRING('abc' FROM)", 30101,
                  "Argument expected for function 'unknown' at line 1, column 21"},
        ErrorCase{"PowerWithoutComma", V, "POWER(2 3)", 20267,
                  "comma (\",\") expected but not found at line 1, column 9"},
        ErrorCase{"UpperWithoutArgument", V, "UPPER()", 30092,
                  "String argument expected for function 'UPPER', but ')' found at line 1, "
                  "column 7"},
        ErrorCase{"MathWithoutParenthesis", V, "SQRT 4", 20261,
                  "Token '(' expected, but '4' found at line 1, column 6"},
        ErrorCase{"CaseWithoutEnd", V, "CASE WHEN a = 1 THEN 2 ELSE 3 x", 30478,
                  "Token 'END' expected, but 'x' found at line 1, column 31"},
        ErrorCase{"SimpleCaseWithoutWhen", V, "CASE x THEN 1 END", 30468,
                  "Token 'WHEN' expected, but 'THEN' found at line 1, column 8"},
        ErrorCase{"SearchedCaseEndsAfterWhen", V, "CASE WHEN", 30474,
                  "Search Condition for CASE function expected, but 'WHEN' found at line 1, "
                  "column 6"},
        ErrorCase{"SearchedCaseThenWithoutResult", V, "CASE WHEN a = 1 THEN END", 30476,
                  "When Expression for CASE function expected, but 'END' found at line 1, "
                  "column 22"},
        ErrorCase{"SearchedCaseElseWithoutResult", V, "CASE WHEN a = 1 THEN 2 ELSE END", 30477,
                  "'Else Result Expression' for CASE function expected, but 'END' found at "
                  "line 1, column 29"},
        ErrorCase{"CaseWithoutInputOrWhen", V, "CASE END", 30467,
                  "Input expression for CASE function expected, but 'END' found at line 1, "
                  "column 6"},
        ErrorCase{"SimpleCaseWhenWithoutValue", V, "CASE x WHEN THEN 1 END", 30469,
                  "When Expression for CASE function expected, but 'THEN' found at line 1, "
                  "column 13"},
        ErrorCase{"SimpleCaseThenWithoutResult", V, "CASE x WHEN 1 THEN END", 30469,
                  "When Expression for CASE function expected, but 'END' found at line 1, "
                  "column 20"},
        ErrorCase{"SimpleCaseElseWithoutResult", V, "CASE x WHEN 1 THEN 2 ELSE END", 30471,
                  "'Else Result Expression' for CASE function expected, but 'END' found at "
                  "line 1, column 27"},
        ErrorCase{"SimpleCaseWithoutEnd", V, "CASE x WHEN 1 THEN 2 x", 30472,
                  "Token 'END' expected, but 'x' found at line 1, column 22"},
        ErrorCase{"MimeToBinNeedsLiteral", V, "MIMETOBIN(x)", 30480,
                  "String argument expected for function 'MimeToBin()', but 'x' found at line "
                  "1, column 11"},
        ErrorCase{"ToDateNeedsLiteralPicture", V, "TODATE('1', 2)", 30109,
                  "Const DateFormat string expected, but '2' found at line 1, column 13"},
        ErrorCase{"UnclosedParenthesis", V, "(1 + 2 3)", 30071,
                  "Token ')' expected, but '3' found at line 1, column 8"},
        ErrorCase{"BlankFilter", C, " -- nothing", 30119, "Blank SQL command"}),
    [](const auto& info) { return info.param.name; });

TEST(ExpressionParser, NoTokenLeftRaises30118And30136) {
  TVelLexer lexer("a", nullptr);
  lexer.NextCommand();
  TToken token;
  // Steps past the only token, so both parses below start with no current token although the
  // statement itself is not empty.
  lexer.NextToken(token);
  TVelExpression condition;
  try {
    condition.ParseSearchCondition(nullptr, &lexer);
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30118);
    EXPECT_NE(e.Message().find("Unexpected end of SQL command found at line 0, column 0"),
              std::string::npos);
  }
  TVelExpression value;
  // The value parser has its own code for the same situation, 30136 instead of 30118.
  EXPECT_VEL_ERROR(30136, value.ParseValueExpression(nullptr, &lexer));
}

TEST(ExpressionParser, DeepNestingIsRefusedNotOverflowed) {
  // The parentheses balance, so the lexer's own check passes and it is the parser that meets the
  // depth of 5000 and refuses it with 30135.
  const std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
  EXPECT_VEL_ERROR(30135, Parse(V, deep));
}

// An OR series is a single node with many operands, so its length adds no depth. A product does
// add depth with each factor, and 1000 multiplications end in the same 30135 as too many
// parentheses.
TEST(ExpressionParser, LongSeriesStayShallow) {
  std::string ors = "i = 0";
  for (int i = 1; i < 20000; ++i) ors += " OR i = " + std::to_string(i);
  FakeCursor cursor;
  // Only the last of the 20000 terms, "i = 19999", is true for this value, so evaluation has to
  // get through the whole series to return true.
  cursor.Set<int32_t>(FakeCursor::kI, 19999);
  TVelExpression filter;
  filter.ParseForFilter(&cursor, ors, false, false);
  EXPECT_EQ(filter.GetRoot()->GetOperandCount(), 20000);
  EXPECT_TRUE(filter.GetBooleanValue());

  std::string product = "1";
  for (int i = 0; i < 1000; ++i) product += " * 1";
  EXPECT_VEL_ERROR(30135, Parse(V, product));
}

TEST(ExpressionParser, NestingThatBacktracksStaysLinear) {
  // Each level is first tried as a number and then, because "||" follows, as text; each
  // CASE operand is tried by several predicate forms. Without reusing sub-parses these take
  // 2^40 and 7^12 steps.
  std::string text = "'a'";
  // Each round wraps the text once more: after two rounds it is (('a' || 'b') || 'b'). Forty
  // rounds therefore evaluate to one a followed by 40 b's.
  for (int i = 0; i < 40; ++i) text = "(" + text + " || 'b')";
  auto concatenation = Parse(V, text);
  EXPECT_EQ(concatenation->GetValue(true).GetAsString(), "a" + std::string(40, 'b'));

  std::string condition = "1 = 1";
  // The first round gives "CASE WHEN 1 = 1 THEN 1 END = 1". A true inner condition yields 1, and 1
  // = 1 is true again, so the result stays true through all twelve levels.
  for (int i = 0; i < 12; ++i) condition = "CASE WHEN " + condition + " THEN 1 END = 1";
  auto cases = Parse(C, condition);
  EXPECT_TRUE(cases->GetBooleanValue());
}

TEST(ExpressionEntryPoints, LocateBuildsOneComparisonPerField) {
  FakeCursor cursor;
  cursor.Set<int32_t>(FakeCursor::kI, 7);
  cursor.SetText(FakeCursor::kName, "Smith");
  TVelExpression expression;
  expression.ParseForLocate(
      &cursor, "i; name;", false, true,
      {PlatformVariant::Int(PlatformVariant::varInteger, 7), PlatformVariant::Str("SMITH")});
  EXPECT_EQ(Dump(*expression.GetRoot()), "(AND (= I 7) (= NAME 'SMITH'))");
  EXPECT_TRUE(expression.GetBooleanValue());
  try {
    TVelExpression mismatch;
    // Fields and key values are paired by place, so their counts must agree; here two names meet
    // one value and the parse is refused with 30112.
    mismatch.ParseForLocate(&cursor, "i;name", false, true,
                            {PlatformVariant::Int(PlatformVariant::varInteger, 7)});
    FAIL();
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30112);
    EXPECT_NE(e.Message().find("Count of FieldNames (2) not equal counts of KeyValues (1)"),
              std::string::npos);
  }
}

// In SQL a comparison with null is unknown, but these two entry points give a definite answer: a
// null key finds the null column, and a null column counts as less than the text "a".
TEST(ExpressionEntryPoints, LocateAndFieldConditionTreatNullsAsValues) {
  FakeCursor cursor;  // N is null
  TVelExpression locate;
  locate.ParseForLocate(&cursor, "n", false, false, {PlatformVariant::Null()});
  EXPECT_TRUE(locate.GetBooleanValue());
  TVelVariant text;
  text.SetAsString("a");
  TVelExpression less;
  less.ParseForFieldCondition(&cursor, "n", text, ecLess);
  EXPECT_TRUE(less.GetBooleanValue());
}

TEST(ExpressionEntryPoints, FilterIgnoresCaseOnRequestAndBindsColumns) {
  FakeCursor cursor;
  cursor.SetText(FakeCursor::kName, "abc");
  TVelExpression sensitive;
  sensitive.ParseForFilter(&cursor, "name = 'ABC'", false, false);
  EXPECT_FALSE(sensitive.GetBooleanValue());
  TVelExpression insensitive;
  insensitive.ParseForFilter(&cursor, "name = 'ABC'", false, true);
  EXPECT_TRUE(insensitive.GetBooleanValue());
  TVelExpression missing;
  // The unknown column is reported while parsing, before any evaluation. Without a cursor, as in
  // Parse(), names such as x are accepted unchecked.
  EXPECT_VEL_ERROR(30115, missing.ParseForFilter(&cursor, "nosuch = 1", false, false));
}

TEST(ExpressionEntryPoints, WideKeyComparedWithTextColumn) {
  FakeCursor cursor;
  cursor.SetText(FakeCursor::kName, "abc");
  TVelExpression locate;
  locate.ParseForLocate(&cursor, "name", false, false, {PlatformVariant::OleStr(u"abc")});
  // The casts rely on the shape of the tree: a single locate field has its comparison as the root,
  // with the column as operand 0 and the key as operand 1. With two fields the root would be an
  // AND node and this cast would be wrong.
  auto* comparison = static_cast<TVelExprNodeComparison*>(locate.GetRoot());
  // Prepared: the wide key was brought to the column's 8-bit text.
  EXPECT_EQ(static_cast<TVelExprNodeConst*>(comparison->GetOperand(1))->Value().DataType(),
            stString);
  EXPECT_TRUE(locate.GetBooleanValue());
}

// Type names are looked up without regard to case, and an unknown name returns sqlNone instead of
// raising an error, so callers have to test for it.
TEST(ExpressionEntryPoints, FindSQLTypeByName) {
  EXPECT_EQ(FindSQLTypeByName("integer"), sqlInteger);
  EXPECT_EQ(FindSQLTypeByName("VarChar"), FindSQLTypeByName("VARCHAR"));
  EXPECT_EQ(FindSQLTypeByName("nosuch"), sqlNone);
}

}  // namespace
}  // namespace vel
