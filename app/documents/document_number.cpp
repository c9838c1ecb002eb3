#include "app/documents/document_number.h"

#include <cctype>

#include "app/documents/document_model.h"
#include "platform/text/text_width.h"

namespace app::documents {

namespace {

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string ZeroPad(long long value, int width) {
  std::string digits = std::to_string(value);
  if (digits.size() < static_cast<size_t>(width))
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

}  // namespace

std::string Characters(std::string_view utf8, size_t first, size_t count) {
  if (first == 0) return {};
  return platform::text::CharacterSlice(utf8, first - 1, count);
}

size_t CharacterCount(std::string_view utf8) { return platform::text::CharacterCount(utf8); }

std::string SeriesHead(int mode, std::string_view setting_prefix) {
  const DocumentMode& info = ModeInfo(mode);
  // The prefix is four characters whatever the setting holds: a shorter one (or one the
  // settings store without its trailing blanks) is padded, a longer one cut, by characters.
  std::string_view prefix = info.fixed_prefix ? std::string_view(info.fixed_prefix) : setting_prefix;
  return platform::text::FitToWidth(prefix, kPrefixCharacters) + ModeDigit(mode);
}

std::string RunningPart(std::string_view inv_no) { return Characters(inv_no, 6, 6); }

std::optional<long long> ParseWholeNumber(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // Eighteen digits always fit; a running number never needs more.
  if (!AllDigits(digits) || digits.size() > 18) return std::nullopt;
  long long value = std::stoll(std::string(digits));
  return negative ? -value : value;
}

std::vector<std::string> CheckFirstNumber(std::string_view first) {
  std::vector<std::string> messages;
  if (!ParseWholeNumber(first)) messages.emplace_back(kFirstNumberNotNumeric);
  if (CharacterCount(first) != static_cast<size_t>(kRunningDigits))
    messages.emplace_back(kFirstNumberWrongLength);
  return messages;
}

bool RunningTextValid(std::string_view running) {
  std::optional<long long> value = ParseWholeNumber(running);
  return value && *value >= 0 && CharacterCount(running) == static_cast<size_t>(kRunningDigits);
}

NextNumber NumberAfter(std::string_view head, std::string_view last_stored) {
  std::string running = RunningPart(last_stored);
  // A running part that is no number at all fails the conversion (the allocation message);
  // one of the wrong length or sign is simply not valid (the save's refusal alone).
  if (!ParseWholeNumber(running)) return {std::nullopt, kAllocationFailed};
  if (!RunningTextValid(running)) return {std::nullopt, {}};
  long long last = *ParseWholeNumber(running);
  // Seven digits would make a twelve-character number that the column cannot hold and
  // that would sort before its predecessors: the series is full.
  if (last >= kLastRunningNumber) return {std::nullopt, kSeriesFull};
  return {std::string(head) + ZeroPad(last + 1, kRunningDigits), {}};
}

NextNumber FirstNumberOfSeries(std::string_view head, std::string_view first_typed) {
  if (!ParseWholeNumber(first_typed)) return {std::nullopt, kAllocationFailed};
  if (!RunningTextValid(first_typed)) return {std::nullopt, {}};
  return {std::string(head) + std::string(first_typed), {}};
}

std::string BillingKey(std::string_view due_date, std::string_view inv_no,
                       std::string_view cust_no) {
  std::string key = "0";
  key += Characters(due_date, 9, 2);
  key += Characters(due_date, 4, 2);
  key += Characters(inv_no, 5, 1);
  key += cust_no;
  return key;
}

std::string PrintedDocumentNumber(std::string_view inv_no) {
  return Characters(inv_no, 1, 4) + "-" + Characters(inv_no, 5, 1) + "-" +
         Characters(inv_no, 6, 6);
}

}  // namespace app::documents
