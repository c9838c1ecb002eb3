/*
 * Evaluates the text and date functions, CAST, CASE and the decoding of MIME text, each as a node
 * whose operands are nodes too. Evaluate pulls the operand values and leaves the answer in
 * result_, while GetDataType and GetDataSize describe that answer for the one who has to make room
 * for it. Asking a concatenation or a CASE for its size also changes the tree: operands of another
 * type are wrapped in casts to the common type. Text is handled in two forms, 8-bit and wide, and
 * the branches on IsWideString keep a wide text wide.
 */
#include "engine/sql/expr/expr_functions.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <cwctype>
#include <limits>
#include <string_view>

#include "engine/core/base/error_codes.h"
#include "engine/core/base/value_conversion.h"
#include "engine/core/base/vel_exception.h"
#include "engine/crypto/string_format.h"
#include "platform/text/date_text.h"

namespace vel {

namespace {

constexpr int32_t kDefaultTextLimit = 4096;

bool IsTextBlank(char16_t c) { return c <= 32; }

// Strips bytes up to 32, so tabs, line ends and zero bytes go along with the spaces. The bytes are
// compared as unsigned, because where char is signed a byte of 128 or more would be negative and
// pass for a blank.
std::string TrimText(const std::string& text, bool left, bool right) {
  size_t begin = 0, end = text.size();
  if (left) {
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  }
  if (right) {
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  }
  return text.substr(begin, end - begin);
}

// The same rule for wide text; char16_t is unsigned, so no cast is needed.
std::u16string TrimWide(const std::u16string& text, bool left, bool right) {
  size_t begin = 0, end = text.size();
  if (left) {
    while (begin < end && IsTextBlank(text[begin])) ++begin;
  }
  if (right) {
    while (end > begin && IsTextBlank(text[end - 1])) --end;
  }
  return text.substr(begin, end - begin);
}

// The platform's Copy: a start below 1 counts as 1; past the end, or a count of 0 or
// less, gives the empty text.
template <typename Text>
Text CopyText(const Text& text, int64_t start, int64_t count) {
  // The count runs from the corrected start: start -2 with count 3 on "abcdef" gives "abc", not a
  // shorter part. After the two checks the start lies inside the text, so substr cannot throw, and
  // it shortens a count that reaches past the end.
  if (start < 1) start = 1;
  if (count <= 0 || start > static_cast<int64_t>(text.size())) return Text();
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

// The text must be a string of its own and not share the value's bytes, because Clear runs before
// the text is read.
void SetText(TVelVariant& value, const std::string& text) {
  value.Clear(stString);
  value.SetAsString(text);
}

void SetWideText(TVelVariant& value, const std::u16string& text) {
  value.Clear(stWideString);
  value.SetAsWideString(text);
}

// The current local date and time as a platform date-time.
double NowLocal() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  const time_t seconds = tv.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  double time = 0;
  // A leap second is reported as 60 and is counted here as 59. Microseconds are cut to
  // milliseconds, not rounded, so 999999 becomes 999 and cannot run over into the next second.
  platform::text::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59),
                                static_cast<int>(tv.tv_usec / 1000), &time);
  return platform::text::ComposeDateTime(
      platform::text::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), time);
}

// Size of a CAST to text by the value's SQL type.
int32_t CastTextSize(TVelExprNode& value) {
  const TVelSQLType type = value.GetDataType();
  switch (type) {
    case sqlChar:
    case sqlString:
    case sqlWideChar:
    case sqlWideString:
    case sqlBytes:
    case sqlVarBytes:
    case sqlBlob:
    case sqlGraphic:
      return value.GetDataSize();
    case sqlShortInt:
    case sqlAutoIncShortInt:
      return 4;
    case sqlSmallInt:
    case sqlAutoIncSmallInt:
      return 6;
    case sqlInteger:
    case sqlAutoInc:
    case sqlAutoIncInteger:
      return 11;
    case sqlLargeInt:
    case sqlAutoIncLargeInt:
      return 20;
    case sqlByte:
    case sqlAutoIncByte:
      return 3;
    case sqlWord:
    case sqlAutoIncWord:
      return 5;
    case sqlCardinal:
    case sqlAutoIncCardinal:
      return 10;
    case sqlSingle:
    case sqlFloat:
    case sqlExtended:
      return 26;
    case sqlLogical:
      return 5;
    case sqlCurrency:
      return 21;
    case sqlDate:
    case sqlTime:
    case sqlDateTime:
    case sqlTimeStamp:
      return 26;
    case sqlMemo:
    case sqlFormattedMemo:
    case sqlWideMemo:
      return kDefaultTextLimit;
    case sqlGuid:
      return 38;
    default:
      RaiseFmt(kErrUnsupportedDataTypeCastTextSize, {SQLTypeToName(type)});
  }
}

// Wraps an operand whose type differs from `type` in a CAST to it.
void CastOperandTo(std::vector<std::unique_ptr<TVelExprNode>>& operands, size_t index,
                   TVelSQLType type) {
  // An operand that is already a cast is left alone, whatever its type. The new node takes over
  // the old one and stands at the same index, so positions noted elsewhere, such as those of a
  // CASE, still point to the right operand.
  TVelExprNode* node = operands[index].get();
  if (node->GetDataType() == type || dynamic_cast<TVelExprNodeCast*>(node) != nullptr) return;
  operands[index] = std::make_unique<TVelExprNodeCast>(std::move(operands[index]), nullptr, type);
}

// The type of a text function's result from its argument's type.
TVelSQLType TextResultType(TVelSQLType argument) {
  // String types keep their type. Memo types become the matching string type, since the functions
  // build their result as a string value and not as a memo.
  if (IsStringSQLType(argument)) return argument;
  const TVelStorageType storage = SQLTypeToStorageType(argument);
  if (storage == stMemo) return sqlString;
  if (storage == stWideMemo) return sqlWideString;
  return argument;
}

}  // namespace

// ---- TVelExprNodeStringFunction

void TVelExprNodeStringFunction::TextValue(int32_t index, TVelVariant& text) {
  // The caller gets a copy that it may change without touching the operand's value. A wide text
  // stays wide, which is why callers ask IsWideString afterwards; a value that is not a string
  // becomes 8-bit text.
  text.Assign(operands_.at(index)->GetValue(), true);
  if (!IsStringDataType(text.DataType())) text.ConvertTo(stString);
}

TVelVariant& TVelExprNodeStringFunction::Evaluate() {
  switch (code_) {
    case ecConcat: {
      const TVelVariant& first = operands_.at(0)->GetValue();
      // 8-bit text takes the short way through JoinTexts and the reused buffer. Other first
      // operands are copied, turned into text if need be and extended one operand at a time.
      if (first.DataType() == stString && !first.IsNull()) return JoinTexts(first, joined_);
      result_.Assign(first, true);
      if (!IsStringDataType(result_.DataType())) result_.ConvertTo(stString);
      for (int32_t i = 1; i < GetOperandCount(); ++i) result_.Add(operands_[i]->GetValue());
      return result_;
    }
    case ecUpper:
    case ecLower: {
      TextValue(0, result_);
      if (result_.IsNull()) return result_;
      const bool upper = code_ == ecUpper;
      if (result_.IsWideString()) {
        std::u16string text = result_.GetAsWideString();
        // Each 16-bit unit is mapped by itself, so the text keeps its length. What counts as a
        // letter with case follows the C locale in force.
        for (char16_t& c : text) {
          c = static_cast<char16_t>(upper ? std::towupper(c) : std::towlower(c));
        }
        SetWideText(result_, text);
      } else {
        // CP874: only the ASCII letters have case.
        std::string text = result_.GetAsString();
        for (char& c : text) {
          if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
          if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        SetText(result_, text);
      }
      return result_;
    }
    case ecTrim:
    case ecLTrim:
    case ecRTrim: {
      TextValue(0, result_);
      if (result_.IsNull()) return result_;
      // TRIM has both sides set; LTRIM drops the right one and RTRIM the left one.
      const bool left = code_ != ecRTrim, right = code_ != ecLTrim;
      if (result_.IsWideString()) {
        SetWideText(result_, TrimWide(result_.GetAsWideString(), left, right));
      } else {
        SetText(result_, TrimText(result_.GetAsString(), left, right));
      }
      return result_;
    }
    case ecLength: {
      TVelVariant text;
      TextValue(0, text);
      result_.Clear(stInteger);
      // The text's own characters: a column's value fills its declared size with zeros.
      result_.SetAsInteger(text.IsNull() ? 0 : text.GetTextLength());
      return result_;
    }
    case ecPos: {
      TVelVariant needle, haystack;
      TextValue(0, needle);
      TextValue(1, haystack);
      needle.CheckNotNull();
      haystack.CheckNotNull();
      size_t found;
      // The haystack alone decides the form of the search, and the needle is read in that same
      // form, so a mixed pair is still compared unit by unit.
      if (haystack.IsWideString()) {
        found = haystack.GetAsWideString().find(needle.GetAsWideString());
      } else {
        found = haystack.GetAsString().find(needle.GetAsString());
      }
      result_.Clear(stInteger);
      // Positions count from 1, so that 0 can mean not found: "b" in "abc" is found at index 1 and
      // gives 2. An empty needle is found at index 0 and gives 1.
      result_.SetAsInteger(found == std::string::npos ? 0 : static_cast<int32_t>(found) + 1);
      return result_;
    }
    case ecSubstring: {
      const int32_t start = operands_.at(1)->GetValue().GetAsInteger();
      // Without FOR the part runs to the text's end: no count is read from the text, so
      // the text is evaluated once (reading it for its length as well doubled the work at
      // each level of nested calls).
      const int32_t count = GetOperandCount() > 2 ? operands_[2]->GetValue().GetAsInteger()
                                                  : std::numeric_limits<int32_t>::max();
      const TVelVariant& source = operands_.at(0)->GetValue();
      if (source.DataType() == stString || source.DataType() == stChar) {
        // 8-bit text is cut where it lies: no copy of the whole text, and the result keeps
        // its block when the part is as long as the last row's.
        if (source.IsNull()) {
          result_.Clear(stString);
          return result_;
        }
        // strnlen ends the text at its first zero byte, so a column's padding does not count as
        // text, and the bound covers a value that fills its whole size without one. For "ab"
        // padded to five bytes, a start of 3 is already past the end and gives an empty text.
        const char* text = static_cast<const char*>(source.Data());
        const std::string_view part = CopyText(
            std::string_view(text, strnlen(text, static_cast<size_t>(source.Size()))), start,
            count);
        // Cleared only when the type has to change; a Clear on each row would defeat the reuse of
        // the block.
        if (result_.DataType() != stString) result_.Clear(stString);
        result_.SetAsString(part);
        return result_;
      }
      result_.Assign(source, true);
      if (!IsStringDataType(result_.DataType())) result_.ConvertTo(stString);
      if (result_.IsNull()) return result_;
      if (result_.IsWideString()) {
        SetWideText(result_, CopyText(result_.GetAsWideString(), start, count));
      } else {
        SetText(result_, CopyText(result_.GetAsString(), start, count));
      }
      return result_;
    }
    default:
      RaiseFmt(kErrUnknownStringOperator, {GetOperatorName(code_)});
  }
}

TVelSQLType TVelExprNodeStringFunction::GetDataType() {
  switch (code_) {
    case ecLength:
    case ecPos:
      return sqlInteger;
    case ecConcat:
      return TVelExprNode::GetDataType();
    default:
      return TextResultType(operands_.at(0)->GetDataType());
  }
}

int32_t TVelExprNodeStringFunction::GetDataSize() {
  switch (code_) {
    case ecConcat: {
      const TVelSQLType type = GetDataType();
      // The operands are brought to the common type before their sizes are read, because a cast
      // may need a different room than the value it converts. The size of an INTEGER joined to a
      // text is that of its decimal text, 11, and not that of a number.
      for (size_t i = 0; i < operands_.size(); ++i) CastOperandTo(operands_, i, type);
      int64_t size = 0;
      for (auto& operand : operands_) size += operand->GetDataSize();
      // The sum is kept in 64 bits and capped: two operands of 2000000000 make 4000000000,
      // answered as 2147483647 instead of a negative number.
      return static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
    }
    case ecLength:
    case ecPos:
      return 0;
    case ecSubstring: {
      // A part is no longer than its source, so the source's size is room enough. When a string
      // source reports no size, the FOR count is evaluated here, before any row is asked for, with
      // a negative one taken as 0; without FOR the default limit stands in.
      const int32_t size = operands_.at(0)->GetDataSize();
      if (size != 0 || !IsStringSQLType(GetDataType())) return size;
      if (GetOperandCount() > 2) return std::max(0, operands_[2]->GetValue().GetAsInteger());
      return kDefaultTextLimit;
    }
    default:
      return operands_.at(0)->GetDataSize();
  }
}

std::unique_ptr<TVelExprNode> TVelExprNodeStringFunction::Clone() const {
  auto copy = std::make_unique<TVelExprNodeStringFunction>(code_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

// ---- TVelExprNodeDateFunction

TVelExprNodeDateFunction::TVelExprNodeDateFunction(uint8_t code, std::string picture,
                                                   std::unique_ptr<TVelExprNode> operand)
    : TVelExprNode(code, true, false),
      picture_(std::move(picture)),
      formater_(std::make_unique<TDateFormater>(picture_)) {
  if (operand) AddOperand(std::move(operand));
}

TVelVariant& TVelExprNodeDateFunction::Evaluate() {
  switch (code_) {
    case ecSysDate:
      result_.Clear(stDateTime);
      result_.SetAsDateTime(NowLocal());
      return result_;
    case ecCurrentDate:
      result_.Clear(stDate);
      // In a platform date-time the whole part is the day and the fraction the time of day, so
      // floor drops the time.
      result_.SetAsDate(std::floor(NowLocal()));
      return result_;
    case ecCurrentTime: {
      const double now = NowLocal();
      result_.Clear(stTime);
      // The fraction alone is kept: 45000.75 leaves 0.75, which is 18:00.
      result_.SetAsTime(now - std::floor(now));
      return result_;
    }
    case ecToDate: {
      result_.Clear(stNone);
      TVelVariant text;
      text.Assign(operands_.at(0)->GetValue(), true);
      if (text.IsNull()) return result_;
      const double value = formater_->StrToDate(text.GetAsString());
      result_.Clear(stDateTime);
      result_.SetAsDateTime(value);
      // Each value's type follows from the value alone.
      if (std::trunc(value) == 0) result_.ConvertTo(stTime);
      // The value is first stored as a date-time and then narrowed. 0.5 has no day and becomes a
      // time, 45000 has no time of day and becomes a date, and 45000.25 has both and stays a
      // date-time.
      if (value == std::trunc(value)) result_.ConvertTo(stDate);
      return result_;
    }
    case ecToString: {
      TVelVariant value;
      value.Assign(operands_.at(0)->GetValue(), true);
      result_.Clear(stString);
      if (value.IsNull()) return result_;
      std::string text;
      formater_->DateToStr(value.GetAsDateTime(), text);
      // Never more than the room the result was given.
      text.resize(std::min<size_t>(text.size(), formater_->GetMaxLength()));
      result_.SetAsString(text);
      return result_;
    }
    default:
      RaiseFmt(kErrUnknownDateOperator, {GetOperatorName(code_)});
  }
}

TVelSQLType TVelExprNodeDateFunction::GetDataType() {
  switch (code_) {
    case ecSysDate:
      return sqlDateTime;
    case ecCurrentDate:
      return sqlDate;
    case ecCurrentTime:
      return sqlTime;
    case ecToDate:
      return static_cast<TVelSQLType>(formater_->GetResultSQLType());
    case ecToString:
      return sqlString;
    default:
      RaiseFmt(kErrUnknownOperatorGetDataType, {GetOperatorName(code_)});
  }
}

int32_t TVelExprNodeDateFunction::GetDataSize() {
  return code_ == ecToString ? formater_->GetMaxLength() : 0;
}

std::unique_ptr<TVelExprNode> TVelExprNodeDateFunction::Clone() const {
  std::unique_ptr<TVelExprNodeDateFunction> copy;
  // A node without a picture has no formatter and goes through the constructor that takes the code
  // alone. Otherwise the copy builds its own formatter from picture_, so that the two nodes share
  // none.
  if (formater_) {
    copy = std::make_unique<TVelExprNodeDateFunction>(code_, picture_, nullptr);
  } else {
    copy = std::make_unique<TVelExprNodeDateFunction>(code_);
  }
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

// ---- TVelExprNodeCast

TVelExprNodeCast::TVelExprNodeCast(std::unique_ptr<TVelExprNode> value,
                                   std::unique_ptr<TVelExprNode> size, TVelSQLType target)
    : TVelExprNode(ecCast, true, false), target_(target) {
  // The order is fixed: the value has to be operand 0, where Evaluate and GetDataSize look for it,
  // and the optional size follows it.
  if (value) AddOperand(std::move(value));
  if (size) AddOperand(std::move(size));
}

TVelVariant& TVelExprNodeCast::Evaluate() {
  result_.Assign(operands_.at(0)->GetValue(), true);
  const TVelStorageType storage = SQLTypeToStorageType(target_);
  if (!IsStringSQLType(target_)) {
    result_.ConvertTo(storage);
    return result_;
  }
  result_.ConvertTo(storage);
  int32_t limit = kDefaultTextLimit;
  // A negative size counts as 0 and so gives an empty text. Without a size expression the text is
  // held to the default limit of 4096 characters.
  if (TVelExprNode* size = SizeExpression()) limit = std::max(0, size->GetValue().GetAsInteger());
  if (result_.IsNull() || result_.GetStringLength() <= limit) return result_;
  if (result_.IsWideString()) {
    SetWideText(result_, result_.GetAsWideString().substr(0, limit));
  } else {
    SetText(result_, result_.GetAsString().substr(0, limit));
  }
  // SetText and SetWideText leave a plain string type behind, so a shortened value has to be
  // converted again. Casting "abcdef" to CHAR(3) first makes "abc" as stString, and this line
  // gives it the storage type of the target.
  result_.ConvertTo(storage);
  return result_;
}

int32_t TVelExprNodeCast::GetDataSize() {
  if (TVelExprNode* size = SizeExpression()) return size->GetValue().GetAsInteger();
  if (!IsStringSQLType(target_)) return 0;
  return CastTextSize(*operands_.at(0));
}

std::unique_ptr<TVelExprNode> TVelExprNodeCast::Clone() const {
  auto copy = std::make_unique<TVelExprNodeCast>(nullptr, nullptr, target_);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

// ---- TVelExprNodeCase

TVelExprNodeCase::TVelExprNodeCase(std::unique_ptr<TVelExprNode> input)
    : TVelExprNode(ecNone, true, false) {
  // The input, when there is one, is taken in before the branches and so is operand 0. input_ is
  // set only here, and it tells CASE x WHEN apart from CASE WHEN.
  if (input) {
    input_ = 0;
    AddOperand(std::move(input));
  }
}

void TVelExprNodeCase::AddWhen(std::unique_ptr<TVelExprNode> node) {
  // The position is noted before the node is added, while the operand count still equals the index
  // the node is about to get. With an input at 0, the first WHEN is operand 1 and its THEN operand
  // 2.
  whens_.push_back(GetOperandCount());
  AddOperand(std::move(node));
}

void TVelExprNodeCase::AddThen(std::unique_ptr<TVelExprNode> node) {
  thens_.push_back(GetOperandCount());
  AddOperand(std::move(node));
}

void TVelExprNodeCase::SetElse(std::unique_ptr<TVelExprNode> node) {
  else_ = GetOperandCount();
  AddOperand(std::move(node));
}

TVelVariant& TVelExprNodeCase::Evaluate() {
  result_.Clear();
  // WHEN and THEN are matched by their place in the two lists, so the shorter list sets the limit
  // and neither is read past its end.
  const size_t pairs = std::min(whens_.size(), thens_.size());
  if (IsSimple()) {
    // The input is evaluated once and held by reference while the WHEN values are compared with it
    // in turn. The first equal one ends the loop, so later WHEN and THEN operands are not
    // evaluated.
    TVelVariant& input = operands_[input_]->GetValue();
    for (size_t i = 0; i < pairs; ++i) {
      // Not raw: two nulls are equal, so CASE x WHEN NULL matches a null x.
      if (input.Compare(operands_[whens_[i]]->GetValue(), false, false, true) == crEqual) {
        result_.Assign(operands_[thens_[i]]->GetValue(), false);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < pairs; ++i) {
      if (operands_[whens_[i]]->GetValue().GetAsBoolean()) {
        result_.Assign(operands_[thens_[i]]->GetValue(), false);
        break;
      }
    }
  }
  if (result_.IsNull() && else_ >= 0) result_.Assign(operands_[else_]->GetValue(), false);
  return result_;
}

TVelSQLType TVelExprNodeCase::GetDataType() {
  std::vector<int32_t> results = thens_;
  if (else_ >= 0) results.push_back(else_);
  if (results.empty()) Raise(kErrCannotDetermineExpressionType);
  int type = operands_[results[0]]->GetDataType();
  // The types of the THEN and ELSE results are folded from left to right into one common type. A
  // type of 0 means that there is none: the loop stops at once and the error below is raised. The
  // WHEN operands have no say in it.
  for (size_t i = 1; i < results.size() && type != 0; ++i) {
    type = GetResultSQLType(type, operands_[results[i]]->GetDataType(), false);
  }
  if (type == 0) Raise(kErrCannotDetermineExpressionType);
  return static_cast<TVelSQLType>(type);
}

int32_t TVelExprNodeCase::GetDataSize() {
  const TVelSQLType type = GetDataType();
  std::vector<int32_t> results = thens_;
  if (else_ >= 0) results.push_back(else_);
  int32_t size = 0;
  for (int32_t index : results) {
    // Each result is cast to the common type, so that the branches hand on the same type whichever
    // is taken. The largest size wins: results of 2 and 5 characters need 5.
    CastOperandTo(operands_, index, type);
    size = std::max(size, operands_[index]->GetDataSize());
  }
  return size;
}

std::unique_ptr<TVelExprNode> TVelExprNodeCase::Clone() const {
  auto copy = std::make_unique<TVelExprNodeCase>(nullptr);
  if (!CloneBaseInto(*copy)) return nullptr;
  // These are positions in the operand list, so they hold for the copy only as long as
  // CloneBaseInto keeps the operands in order. The constructor above is given no input for the
  // same reason: an operand added there would shift the others.
  copy->input_ = input_;
  copy->whens_ = whens_;
  copy->thens_ = thens_;
  copy->else_ = else_;
  return copy;
}

// ---- TVelExprNodeBlob

TVelExprNodeBlob::TVelExprNodeBlob(std::unique_ptr<TVelExprNode> text)
    : TVelExprNode(ecMimeToBin, true, false) {
  if (text) AddOperand(std::move(text));
}

TVelVariant& TVelExprNodeBlob::Evaluate() {
  const std::string text = operands_.at(0)->GetValue().GetAsString();
  // The length is passed along with the bytes, and the decoded bytes travel in a std::string,
  // which also holds zero bytes. The result is stored as 8-bit text, not as a blob type.
  const std::string decoded =
      TStringFormat_MIME64::Instance().ToBytes(text.data(), static_cast<int32_t>(text.size()));
  SetText(result_, decoded);
  return result_;
}

std::unique_ptr<TVelExprNode> TVelExprNodeBlob::Clone() const {
  auto copy = std::make_unique<TVelExprNodeBlob>(nullptr);
  if (!CloneBaseInto(*copy)) return nullptr;
  return copy;
}

}  // namespace vel
