#pragma once
// TVelLexer: turns the text of an SQL script into statements and each statement into
// tokens, once, before any statement is parsed. Every parser of the dialect reads these
// tokens through the cursor-like interface below; none of them looks at the text again.
//
// Parameters are resolved while tokenizing: a parameter token carries its own copy of the
// parameter's value, taken from the parameter list given to the constructor. ":name"
// finds a parameter by name (case ignored); each "?" takes the next parameter by position,
// counted across the whole script, and is named "Param1", "Param2", ...
//
// Invariants: every statement holds at least one token; parentheses balance within each
// statement; every parameter token holds a value; line and column are 1-based and name
// the token's first character (a quoted token's opening quote).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/base/vel_variant.h"

namespace vel {

class TVelSQLParams;

enum TTokenType : uint8_t {
  tktNone = 0,             // no token: a read ran past the end of the statement
  tktString = 1,           // an unquoted word, an operator symbol or a backquoted name
  tktQuotedString = 2,     // text between single or double quotes
  tktBracketedString = 3,  // a name between square brackets
  tktInt = 4,              // a number without decimal point or exponent
  tktFloat = 5,            // a number with a decimal point or an exponent
  tktReservedWord = 6,     // a word of SQLReservedWords
  tktParameter = 7,        // ":name" or "?"
  tktLeftParenthesis = 8,
  tktRightParenthesis = 9,
  tktComma = 10,
  tktDot = 11,
};

// The number of reserved words; as a keyword index it means "no reserved word" (and, given
// to IsKeyword, "any reserved word").
constexpr uint16_t kSQLReservedWordCount = 282;

// The dialect's vocabulary: parsers recognise keywords only by their index here.
extern const std::array<std::string_view, kSQLReservedWordCount> SQLReservedWords;

// Keyword indexes the parsers of the dialect use.
enum TSQLKeyword : uint16_t {
  kwALL = 3,
  kwAND = 6,
  kwANY = 7,
  kwAS = 9,
  kwAVG = 14,
  kwBETWEEN = 16,
  kwCASE = 23,
  kwCAST = 24,
  kwCOUNT = 44,
  kwCURRENT_DATE = 48,
  kwCURRENT_TIME = 49,
  kwCURRENT_TIMESTAMP = 50,
  kwDISTINCT = 68,
  kwELSE = 72,
  kwEND = 73,
  kwEXISTS = 80,
  kwFALSE = 83,
  kwFOR = 87,
  kwFROM = 90,
  kwIN = 102,
  kwIS = 114,
  kwLIKE = 123,
  kwLOWER = 125,
  kwMAX = 127,
  kwMEMORY = 128,
  kwMIN = 129,
  kwNOT = 140,
  kwNULL = 141,
  kwOR = 150,
  kwPOSITION = 157,
  kwSELECT = 179,
  kwSOME = 185,
  kwSUBSTRING = 191,
  kwSUM = 192,
  kwTHEN = 196,
  kwTRIM = 207,
  kwTRUE = 208,
  kwUNKNOWN = 211,
  kwUPPER = 213,
  kwWHEN = 222,
  kwLASTAUTOINC = 234,
  kwLTRIM = 239,
  kwRTRIM = 240,
  kwPOS = 241,
  kwLENGTH = 242,
  kwSYSDATE = 243,
  kwNOW = 244,
  kwTODATE = 245,
  kwTOSTRING = 246,
  kwMIMETOBIN = 262,
  kwROWNUM = 263,
  kwABS = 266,
  kwPOWER = 275,
  kwSQRT = 281,
};

// A parameter token's value. A new run of the parsed script with new parameter values puts
// them here and counts the change, so that what was parsed from the token follows it.
struct TVelParameterValue : TVelVariant {
  uint64_t version = 0;
};

// One token, copied by value between the lexer and the parsers; the parameter value is
// shared by the copies.
struct TToken {
  TTokenType kind = tktNone;
  uint16_t keyword = kSQLReservedWordCount;
  std::string text;
  std::shared_ptr<TVelParameterValue> value;  // parameter tokens only
  int32_t line = 0;
  int32_t column = 0;
};

// One statement: its tokens and the index of the current one.
struct TSQLCommand {
  std::vector<TToken> tokens;
  int32_t current = 0;
};

// True when the token is the reserved word of that index, or any reserved word when the
// index is kSQLReservedWordCount.
bool IsKeyword(const TToken& token, uint16_t keyword);

class TVelLexer {
 public:
  // Tokenizes the whole text; errors of tokenizing (30059 to 30062, 30358) are raised
  // from here. params may be null (no parameters).
  TVelLexer(std::string_view text, const TVelSQLParams* params);
  ~TVelLexer();
  TVelLexer(const TVelLexer&) = delete;
  TVelLexer& operator=(const TVelLexer&) = delete;

  // Moves to the next statement; true while there is one.
  bool NextCommand();
  int32_t GetCommandCount() const { return static_cast<int32_t>(commands_.size()); }
  int32_t GetCurrentCommand() const { return current_command_; }
  const TSQLCommand& GetCommand(int32_t index) const { return commands_.at(index); }

  // Copies the current token; past the end only token.kind becomes tktNone (the other
  // fields keep what they held) and the answer is false.
  bool GetCurrentToken(TToken& token) const;
  // As GetCurrentToken for the token after the current one, without moving.
  bool PeekNextToken(TToken& token) const;
  // PeekNextToken, then moves one token on in every case.
  bool NextToken(TToken& token);

  int32_t GetPosition() const;
  bool SetPosition(int32_t index);
  bool GotoToken(int32_t index, TToken& token);

  // Let a statement build a statement of its own.
  void AddCommand();
  void AddToken(const TToken& token);

  // Takes the values of params into the parameter tokens, found as when the text was
  // tokenized (by name, or "?" by position). Only when every new value has the type and
  // the nullness of the value it replaces, because those decide how a statement was
  // parsed; otherwise nothing changes and the answer is false.
  bool Rebind(const TVelSQLParams* params);

  // Where a parameter token's value came from.
  struct TParameterUse {
    std::shared_ptr<TVelParameterValue> value;
    std::string name;      // ":name"; empty for "?"
    int32_t position = 0;  // "?": the parameter's place in the list
  };

 private:
  bool TokenAt(int32_t index, TToken& token) const;

  std::string text_;
  const TVelSQLParams* params_;
  std::vector<TSQLCommand> commands_;
  std::vector<TParameterUse> parameter_uses_;
  int32_t current_command_ = -1;
};

}  // namespace vel
