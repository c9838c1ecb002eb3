#pragma once
// String formats: conversions between raw bytes and text, registered in a process-wide
// list under numeric identifiers. Every format is one immutable object (the format's
// "class"); its operations need no state.
//
//   id     class                  title
//   1      TStringFormat          "copy Input to Output"  (bytes unchanged)
//   16     TStringFormat_HEX      "Hexadecimal"
//   1016   TStringFormat_HEXL     "Hexadecimal lowercase"
//   4196   TStringFormat_MIME64   "MIME Base 64"          (DefaultFormatId)
//   21845  TStringFormat_UU       "UU Coding"
//   22616  TStringFormat_XX       "XX Coding"
//
// Decoding with ToBytes is lenient (characters foreign to the format are skipped and
// never raise, except a bad UU/XX line length); FormatToBytes first checks Accepts and
// refuses text with characters outside the format's alphabet.
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vel {

class EStringFormat : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStringFormat {
 public:
  virtual ~TStringFormat() = default;
  // Text in this format to raw bytes.
  virtual std::string ToBytes(const char* text, int32_t length) const;
  // Raw bytes to text in this format.
  virtual std::string FromBytes(const void* data, int32_t length) const;
  virtual std::string Title() const;
  virtual int32_t FormatId() const { return 1; }
  virtual bool Accepts(const char* text, int32_t length, bool for_decoding) const;
  virtual const char* ClassName() const { return "TStringFormat"; }

  std::string ToBytes(std::string_view text) const {
    return ToBytes(text.data(), static_cast<int32_t>(text.size()));
  }
  std::string FromBytes(std::string_view data) const {
    return FromBytes(data.data(), static_cast<int32_t>(data.size()));
  }

  static const TStringFormat& Instance();
};

class TStringFormat_HEX : public TStringFormat {
 public:
  std::string ToBytes(const char* text, int32_t length) const override;
  std::string FromBytes(const void* data, int32_t length) const override;
  std::string Title() const override;
  int32_t FormatId() const override { return 16; }
  bool Accepts(const char* text, int32_t length, bool for_decoding) const override;
  const char* ClassName() const override { return "TStringFormat_HEX"; }
  // The format's character table: the digits first, then the characters it tolerates.
  virtual std::string_view Alphabet() const;
  using TStringFormat::FromBytes;
  using TStringFormat::ToBytes;

  static const TStringFormat_HEX& Instance();
};

class TStringFormat_HEXL : public TStringFormat_HEX {
 public:
  std::string Title() const override;
  int32_t FormatId() const override { return 1016; }
  const char* ClassName() const override { return "TStringFormat_HEXL"; }
  std::string_view Alphabet() const override;

  static const TStringFormat_HEXL& Instance();
};

class TStringFormat_MIME64 : public TStringFormat_HEX {
 public:
  std::string ToBytes(const char* text, int32_t length) const override;
  std::string FromBytes(const void* data, int32_t length) const override;
  std::string Title() const override;
  int32_t FormatId() const override { return 4196; }
  const char* ClassName() const override { return "TStringFormat_MIME64"; }
  std::string_view Alphabet() const override;
  using TStringFormat::FromBytes;
  using TStringFormat::ToBytes;

  static const TStringFormat_MIME64& Instance();
};

class TStringFormat_UU : public TStringFormat {
 public:
  std::string ToBytes(const char* text, int32_t length) const override;
  std::string FromBytes(const void* data, int32_t length) const override;
  std::string Title() const override;
  int32_t FormatId() const override { return 21845; }
  bool Accepts(const char* text, int32_t length, bool for_decoding) const override;
  const char* ClassName() const override { return "TStringFormat_UU"; }
  // 64 data characters (value = position), then the characters tolerated between them.
  virtual std::string_view Alphabet() const;
  using TStringFormat::FromBytes;
  using TStringFormat::ToBytes;

  static const TStringFormat_UU& Instance();
};

class TStringFormat_XX : public TStringFormat_UU {
 public:
  std::string Title() const override;
  int32_t FormatId() const override { return 22616; }
  const char* ClassName() const override { return "TStringFormat_XX"; }
  std::string_view Alphabet() const override;

  static const TStringFormat_XX& Instance();
};

inline constexpr int32_t kDefaultFormatId = 4196;

// The registered format with that identifier (-1: DefaultFormatId), or null.
const TStringFormat* FindStringFormat(int32_t format_id);
// Registers formats: one with the identifier of a registered format replaces it in its
// place, others are appended; null entries and identifier -1 are skipped. The six
// built-in formats are registered before the first use of the list.
void AddStringFormats(std::initializer_list<const TStringFormat*> formats);
// The registered formats in order.
std::vector<const TStringFormat*> StringFormatList();
int32_t DefaultStringFormat();

// Text (length bytes; a negative length counts up to a zero byte) to bytes through the
// format format_id. Identifier 0, no input or length 0 give an empty result. Raises
// EStringFormat for an unknown identifier or text the format does not accept.
std::string FormatToBytes(const char* text, int32_t length, int32_t format_id);
// Bytes to text through the format format_id, with the same rules.
std::string BytesToFormat(const void* data, int32_t length, int32_t format_id);

// The class name without everything up to and including its first "_".
std::string ShortClassName(const char* class_name);
// Position of c among the first length characters of table, or -1.
int TableIndex(char c, std::string_view table, int length);

}  // namespace vel
