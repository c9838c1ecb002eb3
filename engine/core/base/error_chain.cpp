/*
 * Builds an error that remembers what it was raised over, and collects the native codes of any
 * exception for classification. Codes come from two places, the exception's own fields and the
 * text of its message, and both are merged into one list without zeros or repeats. Constructing a
 * chained error runs that collection on the cause, so each new wrapper takes in the codes gathered
 * below it and no pointer to the cause is kept.
 */
#include "engine/core/base/error_chain.h"

#include <algorithm>
#include <iterator>

namespace vel {

namespace {

constexpr const char kSuffix[] = " - Native error: ";

// Zero stands for no code and is dropped here, so callers can pass a missing or unparsed number
// without testing it.
void AddOnce(std::vector<int32_t>& codes, int32_t code) {
  if (code != 0 && std::find(codes.begin(), codes.end(), code) == codes.end())
    codes.push_back(code);
}

}  // namespace

EVelChainedException::EVelChainedException(EVelException wrapper, const std::exception& cause)
    : EVelException(std::move(wrapper)), causes_(NativeErrorsOf(cause)), cause_text_(cause.what()) {
  // The path the person must act on stays with the error it was raised over.
  if (const auto* engine = dynamic_cast<const EVelException*>(&cause);
      engine != nullptr && Path().empty())
    SetPath(engine->Path());
  // The cause's own chain text is appended, nearest first: A raised over B, itself raised over C,
  // holds "B <- C".
  const std::string deeper = CauseTextOf(cause);
  if (!deeper.empty()) cause_text_ += " <- " + deeper;
}

// The chained type itself is thrown, because the dynamic_casts below recognise a chain only by
// that type.
void RaiseFmtOver(const std::exception& cause, TVelErrorCode code,
                  const std::vector<FormatArg>& args) {
  throw EVelChainedException(EVelException::CreateFmt(code, ErrorCodeText(code), args), cause);
}

std::vector<int32_t> NativeErrorsOfMessage(const std::string& message) {
  std::vector<int32_t> codes;
  for (std::string::size_type at = message.find(kSuffix); at != std::string::npos;
       at = message.find(kSuffix, at + 1)) {
    // sizeof counts the terminating zero, so one is taken off to land just past the suffix.
    std::string::size_type i = at + sizeof kSuffix - 1;
    while (i < message.size() && message[i] == ' ') ++i;  // the formatted form pads with spaces
    int32_t code = 0;
    // The bound is tested before each multiplication, so at most nine digits are taken: 99999999
    // may still become 999999999, which fits an int32. Further digits are ignored, and a suffix
    // without digits leaves 0.
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && code < 100000000; ++i)
      code = code * 10 + (message[i] - '0');
    AddOnce(codes, code);
  }
  return codes;
}

// The error's own code comes first, then its causes, then codes found only in its text. With own
// code 30450 and a message quoting 20321 before 30450, the result is 30450, 20321.
std::vector<int32_t> NativeErrorsOf(const std::exception& error) {
  std::vector<int32_t> codes;
  if (const auto* engine = dynamic_cast<const EVelException*>(&error)) {
    AddOnce(codes, engine->NativeError());
    if (const auto* chained = dynamic_cast<const EVelChainedException*>(&error))
      for (int32_t code : chained->Causes()) AddOnce(codes, code);
  }
  for (int32_t code : NativeErrorsOfMessage(error.what())) AddOnce(codes, code);
  return codes;
}

std::string CauseTextOf(const std::exception& error) {
  const auto* chained = dynamic_cast<const EVelChainedException*>(&error);
  return chained == nullptr ? std::string() : chained->CauseText();
}

// Only the one code given is tested; to find damage under a wrapper, pass each code from
// NativeErrorsOf.
bool IsDamageError(int32_t code) {
  static constexpr TVelErrorCode kDamageErrors[] = {
      // A page that does not check: its checksum, its type, its owner.
      kErrPageChecksum, kErrDecryptPageError, kErrInvalidPageTypePossibly,
      kErrInvalidInternalPageType,
      kErrUnknownPageType, kErrWrongPageType, kErrWrongPfsPageType,
      kErrWrongPageTypeUpdateExtentState, kErrWrongPageTypeFindLastUsedPage,
      kErrRecordPageNotTheTables, kErrRecordPagesWalked, kErrIndexPageIsDamaged,
      kErrIndexPageChainLoops, kErrStoredSizeDoesNot,
      kErrTableFileDecompressionError, kErrDecompressBufferFailedCheckSum,
      // Page numbers and chains that lead nowhere.
      kErrInvalidPageNo, kErrBadPageOffsetReadPagePart, kErrIndexErrorInvalidPageNext,
      kErrIndexErrorInvalidPagePrior, kErrInvalidIndexPageOnNext, kErrInvalidIndexPageOnPrior,
      kErrInvalidPageNumberGetNextPage, kErrInvalidPageNumberGetPriorPage,
      kErrIndexErrorPageIndex, kErrInvalidPageNumberSubtractFromValue,
      kErrInvalidIndexPageNumber, kErrInvalidPageNumberGetRecordsBeforePage,
      kErrIndexErrorInvalidPageAddToValue, kErrInvalidPageNumberGetRecord,
      kErrInvalidPageNumberGetRecordCountInRange, kErrRecordIndexRootMissingDrop,
      kErrRecordIndexRootMissingEmpty, kErrRecordIndexRootMissingFirst,
      kErrRecordIndexRootMissingLast, kErrRecordIndexRootMissingFind,
      kErrRecordIndexRootMissingUnique, kErrRecordIndexRootMissingChange,
      kErrPageIndexRootMissing, kErrPageIndexRootMissingLast, kErrPageIndexRootMissingFind,
      kErrInternalFileChainLoops, kErrInvalidInternalFileSize, kErrInternalFileChainShort,
      // A read the file cannot give (past its end, or the disk's own read error).
      kErrCannotReadFromFile, kErrCannotReadFromFileReadPagePart, kErrNextObjectIDRead,
      kErrCannotReadFromFileReadEncryptionBlock,
      // A record that does not read back.
      kErrRecordUnreadableNavigate,
      // A journal that does not check.
      kErrJournalDamaged};
  return std::find(std::begin(kDamageErrors), std::end(kDamageErrors), code) !=
         std::end(kDamageErrors);
}

}  // namespace vel
