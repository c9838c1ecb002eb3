#include "engine/sql/statement/sql_processor.h"

#include <new>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/program_name.h"
#include "engine/core/base/vel_exception.h"
#include "engine/sql/algebra/algebra.h"
#include "engine/sql/algebra/query_memory.h"
#include "engine/sql/statement/sql_change_command.h"
#include "engine/sql/statement/sql_select.h"

namespace vel {

namespace {

std::map<std::string, TVelSQLProcessor::TCommandFactory>& Factories() {
  static std::map<std::string, TVelSQLProcessor::TCommandFactory> factories;
  return factories;
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

void TVelSQLProcessor::RegisterCommand(const std::string& first_word, TCommandFactory factory) {
  Factories()[UpperAscii(first_word)] = std::move(factory);
}

TVelSQLProcessor::TVelSQLProcessor(TVelSQLQueryContext& context, TVelQuery* query)
    : context_(context), query_(query) {
  static const bool registered = (RegisterChangeCommands(), true);
  (void)registered;
}

TVelSQLProcessor::~TVelSQLProcessor() {
  commands_.clear();
  lexer_.reset();
}

std::unique_ptr<TVelSQLCommand> TVelSQLProcessor::MakeCommand() {
  TToken token;
  if (!lexer_->GetCurrentToken(token)) Raise(kErrBlankSQLCommandMakeCommand);
  if (token.kind == tktLeftParenthesis || IsWordToken(token, "SELECT")) {
    auto command = std::make_unique<TVelSQLUnion>(*lexer_, context_, query_);
    command->Parse();
    TToken rest;
    if (lexer_->GetCurrentToken(rest)) {
      RaiseFmt(kErrEndOfCommandExpected, {ProgramName(rest.text), rest.line, rest.column});
    }
    return command;
  }
  if (token.kind == tktReservedWord) {
    const std::string word = UpperAscii(token.text);
    auto found = Factories().find(word);
    if (found != Factories().end()) return found->second(*lexer_, context_, query_);
    // Words that need a second word name it in their own message.
    static const struct {
      const char* word;
      int32_t end_code;
    } kTwoWords[] = {{"CREATE", kErrUnexpectedEndRegisterChangeCommands},
                     {"DROP", kErrUnexpectedEndAfterDrop},
                     {"ALTER", kErrUnexpectedEndAfterAlter},
                     {"RENAME", kErrUnexpectedEndAfterRename}};
    for (const auto& two : kTwoWords) {
      if (word != two.word) continue;
      TToken next;
      if (!lexer_->PeekNextToken(next)) {
        RaiseFmt(two.end_code, "Unexpected end of SQL command found at line %d, column %d",
                 {token.line, token.column});
      }
    }
    RaiseFmt(kErrSQLTokenExpected, {ProgramName(token.text), token.line, token.column});
  }
  RaiseFmt(kErrSQLTokenExpectedMakeCommand, {ProgramName(token.text), token.line, token.column});
}

TVelSQLResultSet* TVelSQLProcessor::Execute() {
  try {
    return Run();
  } catch (const std::bad_alloc& e) {
    // Running out of memory (a large join's rows, say) is the engine's own error; the
    // statement has already given back its locks and tables on the way out.
    RaiseFmt(kErrGetMem, {std::string(e.what())});
  }
}

std::unique_ptr<TVelSQLResultSet> TVelSQLProcessor::TakeResult() {
  if (commands_.empty() || has_live_) return nullptr;
  auto* last = dynamic_cast<TVelSQLCursorCommand*>(commands_.back().get());
  return last != nullptr ? last->TakeResult() : nullptr;
}

std::atomic<int64_t> TVelSQLProcessor::ParseCount{0};

bool TVelSQLProcessor::RunAgain() {
  if (!reusable_ || !lexer_ || parsed_text_ != text_ || commands_.size() != 1 || !commands_[0]) {
    return false;
  }
  return lexer_->Rebind(&params_);
}

TVelSQLResultSet* TVelSQLProcessor::Run() {
  TVelQueryMemory::RefreshAutomaticLimit();
  RowsAffected = 0;
  if (!RunAgain()) {
    reusable_ = false;
    commands_.clear();
    lexer_.reset();
    parsed_text_ = text_;
    lexer_ = std::make_unique<TVelLexer>(text_, &params_);
    ++ParseCount;
    if (lexer_->GetCommandCount() == 0) Raise(kErrBlankSQLCommandRun);
    while (lexer_->NextCommand()) commands_.push_back(MakeCommand());
    // One data statement without subqueries: its parsed form holds nothing of a run but
    // the parameter values, which follow their tokens. A statement with subqueries is
    // parsed again at every run, and more than speed hangs on it: each subquery keeps
    // whether it binds against the enclosing source (TVelExprNodeSubquery::BindsAgainst,
    // binds_), an answer that holds only for the tables as they were at this parse. Reusing
    // such a statement needs those answers dropped first
    // (SelectListNamesTest.EveryRunOfAStatementWithSubqueriesBindsItsNamesAgain).
    if (commands_.size() == 1 && commands_.front()->CanRunAgain()) {
      int selects = 0;
      for (const TToken& token : lexer_->GetCommand(0).tokens) {
        if (IsWordToken(token, "SELECT")) ++selects;
      }
      const TToken& first = lexer_->GetCommand(0).tokens.front();
      reusable_ = selects == (IsWordToken(first, "SELECT") ? 1 : 0);
    }
  }
  has_live_ = false;
  if (commands_.empty()) return nullptr;
  size_t run = commands_.size();
  if (RequestLive) {
    if (!live_) live_ = std::make_unique<TVelLiveSelect>();
    auto* last = dynamic_cast<TVelSQLUnion*>(commands_.back().get());
    if (last != nullptr && last->DescribeLive(*live_)) {
      has_live_ = true;
      --run;
    }
  }
  for (size_t i = 0; i < run; ++i) {
    bool read_only = ReadOnly;
    commands_[i]->Execute(true, nullptr, nullptr, read_only, RequestLive);
    ReadOnly = read_only;
    RowsAffected += commands_[i]->RowsAffected;
    // Only the last statement's result is handed back.
    if (i + 1 < commands_.size()) commands_[i].reset();
  }
  if (has_live_) {
    ReadOnly = false;
    return nullptr;
  }
  TVelSQLResultSet* result = commands_.back()->GetResultCursor();
  if (result != nullptr) result->First();
  return result;
}

}  // namespace vel
