/*
 * Checks the lexer that cuts SQL text into statements and tokens, each with a kind, a text and a
 * position counted from 1. The constructor does all the splitting, checks the parentheses and
 * fills in parameter values, so malformed text raises there. Statements can then be read by index
 * at once, while the current-token calls need NextCommand first. Case tables cover tokens and
 * errors, and single tests cover keyword indexes, parameters and navigation.
 */
#include "engine/sql/parse/lexer.h"

#include <gtest/gtest.h>

#include "engine/core/base/vel_exception.h"
#include "engine/core/base/vel_variant.h"
#include "engine/sql/parse/sql_params.h"

namespace vel {
namespace {

// The part of a token that the table compares. The keyword index and the parameter value are left
// out and have tests of their own.
struct Tok {
  TTokenType kind;
  std::string text;
  int32_t line;
  int32_t column;
  bool operator==(const Tok&) const = default;
};

// Lets a failed comparison print readable tokens; the kind appears as its number.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << int(t.kind) << ", \"" << t.text << "\", " << t.line << ", " << t.column
            << "}";
}

// Collects the tokens of every statement, one inner vector per statement, by walking the lexer as
// a parser would.
std::vector<std::vector<Tok>> Tokenize(std::string_view text,
                                       const TVelSQLParams* params = nullptr) {
  TVelLexer lexer(text, params);
  std::vector<std::vector<Tok>> statements;
  while (lexer.NextCommand()) {
    statements.emplace_back();
    TToken token;
    // NextCommand already stands on the first token, so the loop starts with GetCurrentToken.
    // Starting with NextToken would lose the first token of each statement.
    for (bool more = lexer.GetCurrentToken(token); more; more = lexer.NextToken(token)) {
      statements.back().push_back({token.kind, token.text, token.line, token.column});
    }
  }
  return statements;
}

// S covers names and also operators such as "=" and "||", so only the text tells them apart. Q is
// a text literal, whether written in single or double quotes.
constexpr TTokenType S = tktString, Q = tktQuotedString, B = tktBracketedString, I = tktInt,
                     F = tktFloat, R = tktReservedWord, L = tktLeftParenthesis,
                     P = tktRightParenthesis, C = tktComma, D = tktDot;

struct TokenCase {
  const char* name;
  std::string text;
  std::vector<std::vector<Tok>> statements;
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.name; }

class LexerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, SplitsIntoTokens) {
  EXPECT_EQ(Tokenize(GetParam().text), GetParam().statements);
}

// Columns count source characters, not the unescaped text: "[a]]b]" yields the three characters
// a]b but takes six, so x after the blank is at column 8. A line feed inside a literal or comment
// still advances the line. "!" is an ordinary word character, which makes "a!=b" read as "a!", "="
// and "b". A minus is part of a number only in an exponent: "1e-5" is one token, "1-5" is three.
// An unclosed block comment runs silently to the end of the text, and statements without tokens
// are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerTokens,
    testing::Values(
        TokenCase{"TwoStatements",
                  "select a from t where b = 1; select 2",
                  {{{R, "select", 1, 1},
                    {S, "a", 1, 8},
                    {R, "from", 1, 10},
                    {S, "t", 1, 15},
                    {R, "where", 1, 17},
                    {S, "b", 1, 23},
                    {S, "=", 1, 25},
                    {I, "1", 1, 27}},
                   {{R, "select", 1, 30}, {I, "2", 1, 37}}}},
        TokenCase{"SemicolonInsideString",
                  "select 'a;b' from t",
                  {{{R, "select", 1, 1}, {Q, "a;b", 1, 8}, {R, "from", 1, 14}, {S, "t", 1, 19}}}},
        TokenCase{"DoubledQuote", "'It''s'", {{{Q, "It's", 1, 1}}}},
        TokenCase{"DoubleQuotedIsStringLiteral", "\"a\"\"b\"", {{{Q, "a\"b", 1, 1}}}},
        TokenCase{"BracketedName", "[a]]b] x", {{{B, "a]b", 1, 1}, {S, "x", 1, 8}}}},
        TokenCase{"BackquotedBackslash", "`a\\\\b`", {{{S, "a\\b", 1, 1}}}},
        TokenCase{"BackquotedReservedWordIsName", "`select`", {{{S, "select", 1, 1}}}},
        TokenCase{"NotEqual", "a<>b", {{{S, "a", 1, 1}, {S, "<>", 1, 2}, {S, "b", 1, 4}}}},
        TokenCase{"BangJoinsWord", "a!=b", {{{S, "a!", 1, 1}, {S, "=", 1, 3}, {S, "b", 1, 4}}}},
        TokenCase{"Operators",
                  "a||b<=c>=d<e>f|g",
                  {{{S, "a", 1, 1},
                    {S, "||", 1, 2},
                    {S, "b", 1, 4},
                    {S, "<=", 1, 5},
                    {S, "c", 1, 7},
                    {S, ">=", 1, 8},
                    {S, "d", 1, 10},
                    {S, "<", 1, 11},
                    {S, "e", 1, 12},
                    {S, ">", 1, 13},
                    {S, "f", 1, 14},
                    {S, "|", 1, 15},
                    {S, "g", 1, 16}}}},
        TokenCase{"WordWithDigits", "x1", {{{S, "x1", 1, 1}}}},
        TokenCase{"Exponent", "1e-5 1.5E+3", {{{F, "1e-5", 1, 1}, {F, "1.5E+3", 1, 6}}}},
        TokenCase{"MinusBetweenNumbers", "1-5", {{{I, "1", 1, 1}, {S, "-", 1, 2}, {I, "5", 1, 3}}}},
        TokenCase{"LeadingDot", ".5", {{{F, ".5", 1, 1}}}},
        TokenCase{"QualifiedName", "t.a", {{{S, "t", 1, 1}, {D, ".", 1, 2}, {S, "a", 1, 3}}}},
        TokenCase{"WordMinus", "a-b", {{{S, "a", 1, 1}, {S, "-", 1, 2}, {S, "b", 1, 3}}}},
        TokenCase{"Parentheses",
                  "f(a,b)",
                  {{{S, "f", 1, 1},
                    {L, "(", 1, 2},
                    {S, "a", 1, 3},
                    {C, ",", 1, 4},
                    {S, "b", 1, 5},
                    {P, ")", 1, 6}}}},
        TokenCase{"LineComment",
                  "select a-- note\nfrom t",
                  {{{R, "select", 1, 1}, {S, "a", 1, 8}, {R, "from", 2, 1}, {S, "t", 2, 6}}}},
        TokenCase{
            "BlockCommentCountsLines", "a /* x\n yz */ b", {{{S, "a", 1, 1}, {S, "b", 2, 8}}}},
        TokenCase{"UnclosedBlockComment", "a /* b", {{{S, "a", 1, 1}}}},
        TokenCase{"CarriageReturnTakesNoColumn", "a\r\nb", {{{S, "a", 1, 1}, {S, "b", 2, 1}}}},
        TokenCase{"LineFeedInsideString", "'a\nb' c", {{{Q, "a\nb", 1, 1}, {S, "c", 2, 4}}}},
        TokenCase{"FunctionWordsAnyCase",
                  "abs ABS absolute",
                  {{{R, "abs", 1, 1}, {R, "ABS", 1, 5}, {R, "absolute", 1, 9}}}},
        TokenCase{"EmptyStatementsVanish", ";; -- only a comment\n;", {}},
        TokenCase{"EmptyText", "", {}}),
    [](const auto& info) { return info.param.name; });

// kSQLReservedWordCount has two roles. As a token's index it means the word is not reserved, as
// for the abs in backquotes or brackets. As the argument of IsKeyword it asks for a reserved word
// of whatever index, so it matches "absolute" and not the backquoted abs, whose own index equals
// it.
TEST(Lexer, KeywordIndexes) {
  TVelLexer lexer("abs absolute `abs` [abs] sqrt", nullptr);
  ASSERT_TRUE(lexer.NextCommand());
  const auto& tokens = lexer.GetCommand(0).tokens;
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[0].keyword, kwABS);
  EXPECT_EQ(tokens[1].keyword, 0);
  EXPECT_EQ(tokens[2].keyword, kSQLReservedWordCount);
  EXPECT_EQ(tokens[3].keyword, kSQLReservedWordCount);
  EXPECT_EQ(tokens[4].keyword, kwSQRT);
  EXPECT_TRUE(IsKeyword(tokens[0], kwABS));
  EXPECT_TRUE(IsKeyword(tokens[1], kSQLReservedWordCount));
  EXPECT_FALSE(IsKeyword(tokens[2], kSQLReservedWordCount));
  // Pins two places in the word table, so a word added or removed before them is noticed. One
  // between the two places shifts only the second.
  EXPECT_EQ(SQLReservedWords[230], "PASSWORD");
  EXPECT_EQ(SQLReservedWords[281], "SQRT");
}

struct ErrorCase {
  const char* name;
  std::string text;
  int32_t code;
  std::string message;  // the message up to " - Native error"
};

// The case's name, so a failure and the test list name it readably.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class LexerErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LexerErrors, RaisesWithPosition) {
  try {
    // Construction alone must raise; no statement or token is requested first.
    TVelLexer lexer(GetParam().text, nullptr);
    FAIL() << "no error";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), GetParam().code);
    // Cuts the message at the native error suffix; if that is absent, npos makes substr keep the
    // whole text.
    EXPECT_EQ(e.Message().substr(0, e.Message().find(" - Native error")), GetParam().message);
  }
}

// An unclosed string, bracket or parenthesis is reported where it opens, not where the text ends.
// Parentheses are matched in order and within one statement: "select a) from (t" has one of each
// and still fails, and "select (a; select b)" fails at the "(" of its first statement. A question
// mark without a value is reported under a name made from its place, Param1 for the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, LexerErrors,
    testing::Values(ErrorCase{"LetterInNumber", "1x", 30062,
                              "Invalid numeric symbol 'x' at line 1, column 2"},
                    ErrorCase{"QuoteAfterNumber", "a =\n 12'", 30062,
                              "Invalid numeric symbol ''' at line 2, column 4"},
                    ErrorCase{"MissingParenthesis", "select (a from t", 30059,
                              "Missing symbol ')' at line 1, column 8"},
                    ErrorCase{"UnexpectedParenthesis", "select a) from t", 30060,
                              "Unexpected symbol ')' found at line 1, column 9"},
                    ErrorCase{"StrayParenthesisLaterBalanced", "select a) from (t", 30060,
                              "Unexpected symbol ')' found at line 1, column 9"},
                    ErrorCase{"ParenthesesCheckedPerStatement", "select (a; select b)", 30059,
                              "Missing symbol ')' at line 1, column 8"},
                    ErrorCase{"UnterminatedString", "select a from t where b = 'abc", 30061,
                              "Unterminated string at line 1, column 27"},
                    ErrorCase{"UnterminatedBracket", "select [abc", 30061,
                              "Unterminated string at line 1, column 8"},
                    ErrorCase{"NamedParameterWithoutList", "a = :x", 30358,
                              "Value for parameter 'x' not found"},
                    ErrorCase{"PositionalParameterWithoutList", "a = ?", 30358,
                              "Value for parameter 'Param1' not found"}),
    [](const auto& info) { return info.param.name; });

TEST(LexerParameters, NamedParameterFoundIgnoringCase) {
  TVelSQLParams params;
  TVelSQLParam& param = params.AddParam();
  param.name = "CUST_NO";
  param.SetAsInteger(42);
  TVelLexer lexer("select * from c where no = :Cust_No", &params);
  ASSERT_TRUE(lexer.NextCommand());
  // The token keeps the name as the SQL text spells it, not as the parameter list does.
  const TToken& token = lexer.GetCommand(0).tokens.back();
  EXPECT_EQ(token.kind, tktParameter);
  EXPECT_EQ(token.text, "Cust_No");
  ASSERT_NE(token.value, nullptr);
  // The token holds its own copy: changing the list afterwards does not reach it.
  param.SetAsInteger(7);
  EXPECT_EQ(token.value->GetAsInteger(), 42);
}

// The numbering runs on over the semicolon: the only question mark of the second statement is
// Param2 and takes the second value. Restarting the count for each statement would give it
// "first".
TEST(LexerParameters, PositionalParametersNumberedAcrossStatements) {
  TVelSQLParams params;
  params.AddParam().SetAsString("first");
  params.AddParam().SetAsString("second");
  TVelLexer lexer("select ? from t; select a from t where b = ?", &params);
  ASSERT_EQ(lexer.GetCommandCount(), 2);
  const TToken& first = lexer.GetCommand(0).tokens[1];
  const TToken& second = lexer.GetCommand(1).tokens.back();
  EXPECT_EQ(first.text, "Param1");
  EXPECT_EQ(first.value->GetAsString(), "first");
  EXPECT_EQ(second.text, "Param2");
  EXPECT_EQ(second.value->GetAsString(), "second");
}

// The first question mark is served, so the error must name the second. The list is too short even
// though it is not empty.
TEST(LexerParameters, TooFewPositionalValues) {
  TVelSQLParams params;
  params.AddParam().SetAsInteger(1);
  try {
    TVelLexer lexer("a = ? and b = ?", &params);
    FAIL() << "no error";
  } catch (const EVelException& e) {
    EXPECT_EQ(e.NativeError(), 30358);
    EXPECT_NE(e.Message().find("'Param2'"), std::string::npos);
  }
}

// Backquotes allow a reserved word as a parameter name, with the colon written inside them. The
// same text in brackets stays a name and takes no value.
TEST(LexerParameters, BackquotedNameCanBeAParameter) {
  TVelSQLParams params;
  TVelSQLParam& param = params.AddParam();
  param.name = "from";
  param.SetAsInteger(3);
  TVelLexer lexer("`:from` + [:from]", &params);
  const auto& tokens = lexer.GetCommand(0).tokens;
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, tktParameter);
  EXPECT_EQ(tokens[0].text, "from");
  EXPECT_EQ(tokens[0].value->GetAsInteger(), 3);
  EXPECT_EQ(tokens[2].kind, tktBracketedString);  // a bracketed name never is
}

TEST(LexerNavigation, ReadsPeeksAndRewinds) {
  TVelLexer lexer("a b c", nullptr);
  TToken token;
  EXPECT_FALSE(lexer.GetCurrentToken(token));  // before the first statement
  ASSERT_TRUE(lexer.NextCommand());
  ASSERT_TRUE(lexer.GetCurrentToken(token));
  EXPECT_EQ(token.text, "a");
  // Peeking fills the token with b but leaves the position at 0, so the next NextToken returns b
  // again.
  ASSERT_TRUE(lexer.PeekNextToken(token));
  EXPECT_EQ(token.text, "b");
  EXPECT_EQ(lexer.GetPosition(), 0);
  // These two calls read b and then c, the last token, so the following call runs past the end.
  ASSERT_TRUE(lexer.NextToken(token));
  ASSERT_TRUE(lexer.NextToken(token));
  EXPECT_EQ(token.text, "c");
  // Past the end only the kind changes.
  EXPECT_FALSE(lexer.NextToken(token));
  // The text still holds the last token after the end, so a caller must test the return value or
  // the kind and not the text.
  EXPECT_EQ(token.kind, tktNone);
  EXPECT_EQ(token.text, "c");
  EXPECT_FALSE(lexer.NextToken(token));
  // Token indexes start at 0, and jumping back works even after the end was passed.
  ASSERT_TRUE(lexer.GotoToken(1, token));
  EXPECT_EQ(token.text, "b");
  // Three tokens occupy positions 0 to 2, so position 3 is refused.
  EXPECT_FALSE(lexer.SetPosition(3));
  // The text has a single statement; asking again after the last one keeps returning false.
  EXPECT_FALSE(lexer.NextCommand());
  EXPECT_FALSE(lexer.NextCommand());
}

// AddCommand appends an empty statement and makes it the current one, so AddToken fills that and
// not the parsed "a". The token can then be read without a call to NextCommand, and the count of 2
// shows that the parsed statement is still there.
TEST(LexerNavigation, AddCommandAndToken) {
  TVelLexer lexer("a", nullptr);
  lexer.AddCommand();
  TToken token;
  token.kind = tktInt;
  token.text = "5";
  lexer.AddToken(token);
  EXPECT_EQ(lexer.GetCommandCount(), 2);
  TToken read;
  ASSERT_TRUE(lexer.GetCurrentToken(read));
  EXPECT_EQ(read.text, "5");
}

}  // namespace
}  // namespace vel
