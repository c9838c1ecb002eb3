#pragma once
// PDF417 (ISO/IEC 15438) encoding: a text becomes data codewords by one compaction mode,
// gets error correction over GF(929) and is laid out in rows of codewords, each row a
// string of "1" (dark) and "0" (light) modules.
//
// Symbols stay inside the standard's limits: 3 to 90 rows, 1 to 30 data columns and at
// most 928 codewords. A symbol with fewer rows is padded to 3; a text or options that
// need more than the limits are refused with EPdf417Error, as is a character the chosen
// mode cannot carry.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace barcode {

class EPdf417Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum psPDF417Mode {
  psPDF417Alphanumeric,  // text compaction
  psPDF417Binary,        // byte compaction
  psPDF417BinaryHex,     // hexadecimal digits standing for bytes, then byte compaction
  psPDF417Numeric,       // numeric compaction
  psPDF417AutoCode,      // byte compaction of the whole text
};

enum psPDF417ErrorCorrection {
  psPDF417AutoEC,
  psPDF417Error0,
  psPDF417Error1,
  psPDF417Error2,
  psPDF417Error3,
  psPDF417Error4,
  psPDF417Error5,
  psPDF417Error6,
  psPDF417Error7,
  psPDF417Error8,
};

inline constexpr int kPdf417MinRows = 3;
inline constexpr int kPdf417MaxRows = 90;
inline constexpr int kPdf417MaxCols = 30;
inline constexpr int kPdf417MaxCodewords = 928;

// The PDF417 options of a barcode control. Every setter stores a changed value, tells
// the owner (which repaints) and then raises OnChange; an unchanged value does nothing.
class TpsPDF417 {
 public:
  explicit TpsPDF417(std::function<void()> owner_changed = {})
      : owner_changed_(std::move(owner_changed)) {}

  psPDF417Mode Mode() const { return mode_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  psPDF417ErrorCorrection SecurityLevel() const { return security_level_; }
  bool Truncated() const { return truncated_; }
  bool PaintIfSmall() const { return paint_if_small_; }

  void SetMode(psPDF417Mode v) { Set(mode_, v); }
  void SetRows(int v) { Set(rows_, v); }
  void SetCols(int v) { Set(cols_, v); }
  void SetSecurityLevel(psPDF417ErrorCorrection v) { Set(security_level_, v); }
  void SetTruncated(bool v) { Set(truncated_, v); }
  void SetPaintIfSmall(bool v) { Set(paint_if_small_, v); }

  std::function<void(TpsPDF417&)> OnChange;

 private:
  template <typename T>
  void Set(T& field, T value) {
    if (field == value) return;
    field = value;
    if (owner_changed_) owner_changed_();
    if (OnChange) OnChange(*this);
  }

  std::function<void()> owner_changed_;
  psPDF417Mode mode_ = psPDF417Alphanumeric;
  int rows_ = 0;
  int cols_ = 10;
  psPDF417ErrorCorrection security_level_ = psPDF417AutoEC;
  bool truncated_ = false;
  bool paint_if_small_ = true;
};

// The codewords of a symbol before error correction and its shape.
struct TPdf417Encoding {
  // Length descriptor, data, padding (900); no error correction.
  std::vector<int> Codewords;
  int Level = 0;
  int ErrorCodewords = 0;  // 2 ^ (Level + 1)
  int Cols = 0;
  int Rows = 0;
};

struct TPdf417Symbol {
  std::vector<std::string> ModuleRows;  // top to bottom
  int Rows = 0;
  int Cols = 0;
  int Level = 0;
};

// Data codewords, level and shape. Cols below 1 with Rows of 1 or more fits the
// columns to the rows; both below 1 give 20 columns. Throws EPdf417Error.
TPdf417Encoding Pdf417Encode(const std::string& text, int cols, int rows, psPDF417Mode mode,
                             psPDF417ErrorCorrection ec);

// The module rows of the symbol. Throws EPdf417Error.
TPdf417Symbol Pdf417Rows(const std::string& text, int cols, int rows, bool truncated,
                         psPDF417Mode mode, psPDF417ErrorCorrection ec);

// Lays out a complete codeword list (data, padding and error correction) in rows of
// cols codewords with their row indicators and start and stop patterns.
TPdf417Symbol Pdf417LayOut(const std::vector<int>& codewords, int rows, int level, bool truncated);

// The symbol's width in modules: 17 per data column plus 69 (start, two row indicators,
// stop), or plus 35 when truncated (start, left indicator, one-module stop).
int Pdf417Width(const std::string& text, int cols, int rows, bool truncated, psPDF417Mode mode,
                psPDF417ErrorCorrection ec);

// The compaction steps, each appending to codewords.
void Pdf417CheckChars(const std::string& text, psPDF417Mode mode);
void Pdf417TextCompaction(const std::string& text, std::vector<int>& codewords);
void Pdf417ByteCompaction(const std::string& bytes, std::vector<int>& codewords);
std::string Pdf417HexToBytes(const std::string& hex);
void Pdf417NumericCompaction(const std::string& digits, std::vector<int>& codewords);

// The error-correction codewords of level over data, in the order they follow the data.
std::vector<int> Pdf417ReedSolomon(const std::vector<int>& data, int level);

// The 17-module pattern of a codeword in a cluster (0, 1 or 2 by row mod 3).
std::string Pdf417CodewordModules(int cluster, int codeword);

extern const uint32_t kPdf417Clusters[3][929];

}  // namespace barcode
