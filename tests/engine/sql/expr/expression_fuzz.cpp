// libFuzzer target over the lexer and the expression parser: any text must end in a tree
// or in an error, never in a crash, a sanitizer report or a hang. Trees that parse are also
// bound to a record and evaluated, which runs the nodes over whatever the parser built.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/sql/parse/sql_params.h"
#include "tests/engine/sql/expr/expr_test_support.h"

namespace {

void Evaluate(vel::TVelExpression& expression, vel::testing_support::FakeCursor& cursor) {
  try {
    expression.AssignCursor(&cursor, nullptr, nullptr);
    expression.ResetAggregate();
    expression.Accumulate();
    expression.GetValue(true);
    expression.GetDataType();
    expression.GetDataSize();
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  vel::TVelSQLParams params;
  params.AddParam().name = "A";
  params.GetItem(0).SetAsInteger(5);
  vel::TVelSQLParam& b = params.AddParam();
  b.name = "B";
  b.SetAsString("text");
  vel::TVelSQLParam& c = params.AddParam();
  c.name = "C";
  c.SetAsBoolean(true);

  vel::testing_support::FakeCursor cursor;
  cursor.Set<int16_t>(vel::testing_support::FakeCursor::kS, 3);
  cursor.Set<int32_t>(vel::testing_support::FakeCursor::kI, -7);
  cursor.Set<double>(vel::testing_support::FakeCursor::kF, 0.5);
  cursor.SetText(vel::testing_support::FakeCursor::kName, "abc");
  try {
    vel::TVelLexer lexer(text, &params);
    while (lexer.NextCommand()) {
      for (int kind = 0; kind < 2; ++kind) {
        lexer.SetPosition(0);
        vel::TVelExpression expression;
        try {
          if (kind == 0) {
            expression.ParseSearchCondition(nullptr, &lexer);
          } else {
            expression.ParseValueExpression(nullptr, &lexer);
          }
        } catch (const std::exception&) {
          continue;
        }
        Evaluate(expression, cursor);
      }
    }
  } catch (const std::exception&) {
  }
  try {
    vel::TVelExpression filter;
    filter.ParseForFilter(&cursor, text, true, true);
    Evaluate(filter, cursor);
  } catch (const std::exception&) {
  }
  return 0;
}
