// The provider interface of the query component, the query's detail link fields, and the
// dataset's PSExecuteStatement, which runs its statement through a query.
//
// The table name and the order a provider asks for are read from the tokens of the
// statement that gives the result (the last of the text), as the engine's own lexer makes
// them: a quoted text or a comment never passes for a clause. Where the reading is not sure
// the answer is none, never a guess: a provider writes its changes to the table named here.
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/components/database.h"
#include "engine/components/query/query.h"
#include "engine/core/base/scope_guard.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/parse/lexer.h"
#include "engine/sql/parse/sql_params.h"
#include "engine/sql/statement/sql_command.h"
#include "platform/text/cp874.h"

namespace vel {

namespace pd = platform::dataset;

namespace {

// The tokens of the statement whose result the query opens; empty when the text does not
// read as SQL.
std::vector<TToken> ResultStatementTokens(const std::string& text, const pd::TParams& params) {
  std::string engine_text;
  if (!platform::text::Utf8ToCp874(text, &engine_text)) return {};
  // Only the parameters' places matter here, not their values.
  TVelSQLParams places;
  for (int32_t i = 0; i < params.Count(); ++i) places.AddParam().name = params[i].Name;
  try {
    TVelLexer lexer(engine_text, &places);
    if (lexer.GetCommandCount() == 0) return {};
    return lexer.GetCommand(lexer.GetCommandCount() - 1).tokens;
  } catch (const EVelException&) {
    // A text the lexer refuses names no table and no order: that is the answer.
    return {};
  }
}

bool IsSymbolToken(const TToken& token) {
  return token.kind == tktString && !token.text.empty() &&
         token.text.find_first_not_of("+-*/=<>|") == std::string::npos;
}

// A token that can name a table after FROM (as the SELECT parser takes one).
bool IsTableNameToken(const TToken& token) {
  if (token.kind == tktReservedWord)
    return !IsWordToken(token, "SELECT") && !IsWordToken(token, "MEMORY");
  return (token.kind == tktString && !IsSymbolToken(token)) || token.kind == tktQuotedString ||
         token.kind == tktBracketedString;
}

bool IsAliasToken(const TToken& token) {
  return (token.kind == tktString && !IsSymbolToken(token)) || token.kind == tktBracketedString;
}

void AppendFieldName(std::string& list, const std::string& name) {
  if (!list.empty()) list += ';';
  list += name;
}

// The place of each token at parenthesis depth 0.
std::vector<size_t> TopLevel(const std::vector<TToken>& tokens) {
  std::vector<size_t> places;
  int32_t depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == tktLeftParenthesis) {
      ++depth;
    } else if (tokens[i].kind == tktRightParenthesis) {
      --depth;
    } else if (depth == 0) {
      places.push_back(i);
    }
  }
  return places;
}

// The table of a SELECT whose rows are the rows of one table of the query's database:
// one name after FROM, no join, no other file, no in-memory table, no set operation.
std::string SingleTableOf(const std::vector<TToken>& t) {
  if (t.empty() || !IsWordToken(t[0], "SELECT")) return std::string();
  size_t from = t.size();
  for (size_t i : TopLevel(t)) {
    if (IsWordToken(t[i], "UNION") || IsWordToken(t[i], "EXCEPT") ||
        IsWordToken(t[i], "INTERSECT")) {
      return std::string();
    }
    if (from == t.size() && IsWordToken(t[i], "FROM")) from = i;
  }
  size_t i = from + 1;
  if (i >= t.size() || !IsTableNameToken(t[i])) return std::string();
  const std::string name = t[i++].text;
  if (i < t.size() && t[i].kind == tktDot) return std::string();  // another file's table
  if (i < t.size() && IsWordToken(t[i], "AS")) {
    i += 2;
  } else if (i < t.size() && IsAliasToken(t[i])) {
    ++i;
  }
  if (i < t.size() && !IsWordToken(t[i], "WHERE") && !IsWordToken(t[i], "GROUP") &&
      !IsWordToken(t[i], "HAVING") && !IsWordToken(t[i], "ORDER")) {
    return std::string();  // a second table, a join, or another file's PASSWORD
  }
  const std::string table = platform::text::Cp874ToUtf8(name);
  return TVelDataSet::PSQuotableName(table) ? table : std::string();
}

}  // namespace

// ---- TVelDataSet::PSExecuteStatement

int64_t TVelDataSet::PSExecuteStatement(const std::string& sql, const pd::TParams& params) {
  // The database stays attached while the statement runs, as a transaction of the provider
  // keeps it; the flag is left as it was found.
  const bool held = HoldsFlag(kProviderTransactionFlag);
  SetDBFlag(kProviderTransactionFlag, true);
  int64_t rows = 0;
  {
    CleanupOnFailure release([&] {
      if (!held) SetDBFlag(kProviderTransactionFlag, false);
    });
    TVelQuery query;
    query.SetDatabaseName(DatabaseName());
    query.SessionName = SessionName;
    query.InMemory = InMemory;
    // The same window's database component as this dataset's, found as this dataset found
    // it: an ownerless query takes the first component of the name, which may be another
    // window's, and the statement would then run outside the transaction begun here (its
    // rollback undoing nothing of it).
    query.Owner = Owner;
    query.SQL().SetText(sql);
    // A copy, names and all: "?" places take their values by position.
    query.Params().Assign(params);
    query.ExecSQL();
    rows = query.RowsAffected();
  }
  if (!held) SetDBFlag(kProviderTransactionFlag, false);
  return rows;
}

// ---- TVelQuery

std::string TVelQuery::PSGetTableName() {
  return SingleTableOf(ResultStatementTokens(sql_.Text(), params_));
}

std::unique_ptr<pd::TIndexDef> TVelQuery::PSGetDefaultOrder() {
  if (std::unique_ptr<pd::TIndexDef> order = TVelDataSet::PSGetDefaultOrder()) return order;
  const std::vector<TToken> t = ResultStatementTokens(sql_.Text(), params_);
  const std::vector<size_t> top = TopLevel(t);
  size_t start = t.size();
  for (size_t k = 0; k + 1 < top.size(); ++k) {
    if (IsWordToken(t[top[k]], "ORDER") && IsWordToken(t[top[k + 1]], "BY") &&
        top[k + 1] == top[k] + 1) {
      start = top[k + 1] + 1;
    }
  }
  if (start >= t.size()) return nullptr;
  auto order = std::make_unique<pd::TIndexDef>();
  // Each item: a column number, or a name with its table before a dot; then ASC or DESC.
  // Anything else (an expression) is an order no field list gives: none is answered.
  size_t i = start;
  while (i < t.size()) {
    std::string field;
    if (t[i].kind == tktInt) {
      // A column number beyond any field list is no column: it matches no FieldNo.
      const int32_t n = t[i].text.size() <= 4 ? std::atoi(t[i].text.c_str()) : 0;
      for (int32_t f = 0; f < FieldCount() && field.empty(); ++f)
        if (Fields(f).FieldNo == n) field = Fields(f).FieldName();
      if (field.empty()) return nullptr;
      ++i;
    } else if (t[i].kind == tktString || t[i].kind == tktBracketedString ||
               t[i].kind == tktQuotedString) {
      std::string name = t[i++].text;
      if (i + 1 < t.size() && t[i].kind == tktDot) {
        name = t[i + 1].text;
        i += 2;
      }
      field = platform::text::Cp874ToUtf8(name);
      if (FieldCount() > 0) {
        const pd::TField* found = FindField(field);
        if (found == nullptr) return nullptr;
        field = found->FieldName();
      }
    } else {
      return nullptr;
    }
    bool descending = false;
    if (i < t.size() && (IsWordToken(t[i], "ASC") || IsWordToken(t[i], "DESC"))) {
      descending = IsWordToken(t[i], "DESC");
      ++i;
    }
    AppendFieldName(order->Fields, field);
    if (descending) AppendFieldName(order->DescFields, field);
    if (i == t.size()) break;
    if (t[i].kind != tktComma) return nullptr;
    ++i;
  }
  if (order->Fields.empty()) return nullptr;
  return order;
}

void TVelQuery::PSSetParams(const pd::TParams& params) {
  if (params.Count() > 0) {
    params_.Assign(params);
    // The provider gave these values: none of them is the master's to replace.
    master_params_.clear();
  }
  Close();
}

void TVelQuery::PSSetCommandText(const std::string& text) {
  if (!text.empty()) sql_.SetText(text);
}

void TVelQuery::GetDetailLinkFields(std::vector<pd::TField*>& master_fields,
                                    std::vector<pd::TField*>& detail_fields) {
  master_fields.clear();
  detail_fields.clear();
  pd::TDataSet* master = link_.DataSet();
  if (master == nullptr) return;
  for (int32_t i = 0; i < params_.Count(); ++i) {
    pd::TField* master_field = master->FindField(params_[i].Name);
    if (master_field == nullptr) continue;
    // The lists are read in pairs, the master's field beside the detail's: a master field
    // whose parameter the query shows no field for would pair with the next parameter's.
    pd::TField* detail_field = FindField(params_[i].Name);
    if (detail_field == nullptr) continue;
    master_fields.push_back(master_field);
    detail_fields.push_back(detail_field);
  }
}

}  // namespace vel
