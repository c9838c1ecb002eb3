/*
 * Serialises polygons, polylines and text as the records of a WMF or an EMF file. The base class
 * compares the wanted pen, brush, font, colours and modes with those last written, emits records
 * only for the differences and then calls the format's own Write method for the shape. WmfWriter
 * and EmfWriter append each record to body_ and keep the totals the header needs. Finish therefore
 * has to come last: it closes the body and puts the header, with its sizes and counts, in front.
 */
#include "app/barcode/metafile_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace barcode {

namespace {

// Little-endian parameters of one record.
class Params {
 public:
  // Only the low eight bits are kept, so callers pass a shifted value unmasked. The wider methods
  // build on this one, low byte first: 0x0102 becomes 02 01.
  Params& U8(unsigned v) {
    bytes_.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Params& U16(unsigned v) { return U8(v).U8(v >> 8); }
  Params& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // Clamps before the cast, so 40000 is stored as 32767 and not as a negative number.
  Params& I16(int v) { return U16(static_cast<uint16_t>(ClampShort(v))); }
  Params& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  // Copies the bit pattern of the float; converting the value would store its integer part
  // instead.
  Params& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return U32(bits);
  }
  // Adds bytes without alignment; a caller with an odd length has to call Pad before the next
  // field.
  Params& Raw(const std::string& s) {
    bytes_ += s;
    return *this;
  }
  // Zero bytes up to a multiple of n.
  Params& Pad(size_t n) {
    while (bytes_.size() % n != 0) bytes_.push_back('\0');
    return *this;
  }
  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

  // WMF coordinates are 16-bit; a picture never comes near the limit, but a
  // coordinate beyond it must not wrap round to the other side.
  static int ClampShort(int v) {
    return std::clamp(v, static_cast<int>(std::numeric_limits<int16_t>::min()),
                      static_cast<int>(std::numeric_limits<int16_t>::max()));
  }

 private:
  std::string bytes_;
};

constexpr uint16_t kTaBaseline = 24;  // TA_BASELINE | TA_LEFT | TA_NOUPDATECP
constexpr unsigned kTransparent = 1, kOpaque = 2;
constexpr unsigned kAlternate = 1, kWinding = 2;
constexpr uint8_t kAnsiCharset = 0, kDefaultCharset = 1, kThaiCharset = 222;
constexpr int kFontWeightNormal = 400, kFontWeightBold = 700;

// Thai letters, vowels, tone marks and digits sit in code page 874 at their Unicode
// position less 0x0D60 (U+0E01 is 0xA1).
bool HasGaps(const MetaPen& pen) {
  // A dashed or dotted pen lets the background show between its strokes, so for it the background
  // mode matters; solid and null pens have no such gaps.
  return pen.Style != MetaPenStyle::Solid && pen.Style != MetaPenStyle::Null;
}

// Less 0x0D60 this range ends at 0xFB, so every character in it fits in one byte.
bool IsThai(char16_t c) { return c >= 0x0E01 && c <= 0x0E5B; }

// WMF text is 8-bit: TIS-620 when the text holds Thai, Latin-1 otherwise; each
// character gets one byte and keeps its advance (a surrogate pair becomes one "?"
// carrying both advances).
struct EightBitText {
  // Bytes and Advances have the same length, which the text record relies on when it writes one
  // count for both.
  std::string Bytes;
  std::vector<int> Advances;
  uint8_t Charset = kAnsiCharset;
};

// One Thai character switches the whole text to the Thai charset. ASCII is the same in both sets,
// but a Latin-1 letter such as é then has no place and becomes "?".
EightBitText ToEightBit(const std::u16string& text, const std::vector<int>& advances) {
  EightBitText out;
  const bool thai = std::any_of(text.begin(), text.end(), IsThai);
  out.Charset = thai ? kThaiCharset : kAnsiCharset;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A missing advance counts as 0, so a short list cannot be read past its end.
    int advance = i < advances.size() ? advances[i] : 0;
    char byte = '?';
    if (c < 0x80 || (!thai && c <= 0xFF))
      byte = static_cast<char>(c);
    else if (thai && IsThai(c))
      byte = static_cast<char>(c - 0x0D60);
    // Skips the second half of the pair and adds its advance to the first, so advances of 8 and 0
    // give one "?" of width 8 and the text after it keeps its place.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      ++i;
      if (i < advances.size()) advance += advances[i];
    }
    out.Bytes.push_back(byte);
    out.Advances.push_back(advance);
  }
  return out;
}

// The face field is bytes in WMF, so characters beyond Latin-1 become "?".
std::string Latin1Face(const std::u16string& face) {
  std::string out;
  for (char16_t c : face) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  return out.substr(0, 31);  // 32 bytes with the terminating zero
}

// ---------------------------------------------------------------------------------
class WmfWriter : public MetafileWriter {
 public:
  WmfWriter(int width, int height) : MetafileWriter(width, height, 0) {}

 private:
  // WMF counts record sizes in 16-bit words, including three for the size and function fields:
  // four bytes of parameters make 5 words. The parameters must have an even length, or the next
  // record would start off its word boundary. The longest record is remembered because the header
  // states it.
  void Record(uint16_t function, const Params& p) {
    const size_t words = 3 + p.size() / 2;
    max_record_words_ = std::max(max_record_words_, words);
    Params r;
    r.U32(static_cast<uint32_t>(words)).U16(function).Raw(p.bytes());
    body_ += r.bytes();
  }
  // The second, zero word fills the reserved half of these mode records.
  void Short(uint16_t function, unsigned value) { Record(function, Params().U16(value).U16(0)); }

  // Makes one logical unit one pixel of the picture, and puts the text origin on the baseline, as
  // the canvas passes it. The background mode written here must agree with the value opaque_
  // starts with, or SyncBackground would skip a change that is needed.
  void WriteStart() override {
    Record(0x020B, Params().I16(0).I16(0));             // META_SETWINDOWORG y, x
    Record(0x020C, Params().I16(height_).I16(width_));  // META_SETWINDOWEXT y, x
    Short(0x0102, kTransparent);                        // META_SETBKMODE
    Short(0x012E, kTaBaseline);                         // META_SETTEXTALIGN
  }
  void CreatePen(int handle, const MetaPen& pen) override {
    (void)handle;            // WMF objects take the lowest free slot by themselves
    // The width is stored as a point, of which only x counts; hence the 0 after it.
    Record(0x02FA, Params()  // META_CREATEPENINDIRECT
                       .U16(static_cast<uint16_t>(pen.Style))
                       .I16(pen.Width)
                       .I16(0)
                       .U32(pen.Color));
  }
  void CreateBrush(int, const MetaBrush& brush) override {
    Record(0x02FC, Params()  // META_CREATEBRUSHINDIRECT
                       .U16(static_cast<uint16_t>(brush.Style))
                       .U32(brush.Color)
                       .U16(brush.Hatch));
  }
  void CreateFont(int, const MetaFont& font, uint8_t charset) override {
    Params p;  // META_CREATEFONTINDIRECT
    // A negative height asks for the em height without the internal leading, which is how the
    // canvas measures it. Width 0 keeps the font's own proportions, and the angle is given twice,
    // for the line and for the characters.
    p.I16(-font.Height).I16(0).I16(font.Escapement).I16(font.Escapement);
    p.I16(font.Bold ? kFontWeightBold : kFontWeightNormal);
    p.U8(font.Italic).U8(0).U8(0).U8(charset);
    p.U8(0).U8(0).U8(0).U8(0);  // default precisions, quality, pitch and family
    std::string face = Latin1Face(font.Face);
    // The face name is a field of fixed size, so a short one is filled up with zeros.
    face.resize(32, '\0');
    p.Raw(face);
    Record(0x02FB, p);
  }
  void SelectObject(int handle) override { Record(0x012D, Params().U16(handle)); }
  void DeleteObject(int handle) override { Record(0x01F0, Params().U16(handle)); }
  void WriteTextColor(uint32_t color) override { Record(0x0209, Params().U32(color)); }
  // The colour goes out along with the mode even when the mode is transparent, so both always
  // match what SyncBackground remembers.
  void WriteBackground(bool opaque, uint32_t color) override {
    Record(0x0201, Params().U32(color));  // META_SETBKCOLOR
    Short(0x0102, opaque ? kOpaque : kTransparent);
  }
  void WriteFillMode(bool winding) override {
    Short(0x0106, winding ? kWinding : kAlternate);  // META_SETPOLYFILLMODE
  }
  // Points are stored x first, unlike the single coordinates of other WMF records, where y leads.
  static void Points(Params& p, const std::vector<MetaPoint>& points) {
    for (const MetaPoint& pt : points) p.I16(pt.x).I16(pt.y);
  }
  // Several polygons share one record so that the fill rule works across them and inner contours
  // stay open. A null pen is enough to leave out the outline here, so the second argument is not
  // needed.
  void WritePolygons(const std::vector<std::vector<MetaPoint>>& polygons, bool) override {
    Params p;
    if (polygons.size() == 1) {
      p.I16(static_cast<int>(polygons[0].size()));
      Points(p, polygons[0]);
      Record(0x0324, p);  // META_POLYGON
      return;
    }
    // All the counts come before the first point: two rectangles give 2, 4, 4 and then eight
    // points.
    p.U16(static_cast<unsigned>(polygons.size()));
    for (const auto& polygon : polygons) p.U16(static_cast<unsigned>(polygon.size()));
    for (const auto& polygon : polygons) Points(p, polygon);
    Record(0x0538, p);  // META_POLYPOLYGON
  }
  void WritePolyline(const std::vector<MetaPoint>& points) override {
    Params p;
    p.I16(static_cast<int>(points.size()));
    Points(p, points);
    Record(0x0325, p);  // META_POLYLINE
  }
  void WriteText(MetaPoint origin, const std::u16string& text,
                 const std::vector<int>& advances) override {
    const EightBitText t = ToEightBit(text, advances);
    // The charset is known only once the text is converted, and the font must be selected before
    // the record that uses it.
    UseFont(t.Charset);
    Params p;  // META_EXTTEXTOUT
    p.I16(origin.y).I16(origin.x).I16(static_cast<int>(t.Bytes.size())).U16(0);
    // The advances start on a word boundary. Thirteen digits follow eight bytes of fixed fields,
    // which makes 21, so one zero byte brings it to 22.
    p.Raw(t.Bytes).Pad(2);
    for (int a : t.Advances) p.I16(a);
    Record(0x0A32, p);
  }

  std::string WriteEnd(int handle_slots) override {
    // The end record has to be in body_ before the header is built, as the file size includes it.
    Record(0x0000, Params());  // META_EOF
    Params placeable;
    // This leading block gives the picture's box and 96 units to the inch, from which a reader
    // gets the physical size; the standard header after it holds neither.
    placeable.U32(0x9AC6CDD7).U16(0).I16(0).I16(0).I16(width_).I16(height_).U16(96).U32(0);
    uint16_t checksum = 0;
    const std::string& b = placeable.bytes();
    // The checksum is the exclusive or of the ten words before it, so it has to be computed before
    // it is appended.
    for (size_t i = 0; i < b.size(); i += 2)
      checksum ^=
          static_cast<uint16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8));
    placeable.U16(checksum);
    Params header;
    header.U16(1).U16(9).U16(0x0300);
    // The size is in words and covers the 9-word header and the records, but not the placeable
    // block in front.
    header.U32(static_cast<uint32_t>(9 + body_.size() / 2));
    header.U16(static_cast<unsigned>(handle_slots));
    header.U32(static_cast<uint32_t>(max_record_words_));
    header.U16(0);
    return placeable.bytes() + header.bytes() + body_;
  }

  std::string body_;
  // Three words is the smallest record, one without parameters.
  size_t max_record_words_ = 3;
};

// ---------------------------------------------------------------------------------
class EmfWriter : public MetafileWriter {
 public:
  // Handle 0 of an EMF stands for the metafile itself, so objects are numbered from 1.
  EmfWriter(int width, int height) : MetafileWriter(width, height, 1) {}

 private:
  // EMF sizes are in bytes, include the eight bytes of type and size, and must be multiples of
  // four. The parameters are taken by value, so the padding does not reach the caller's copy.
  void Record(uint32_t type, Params p) {
    p.Pad(4);
    Params r;
    r.U32(type).U32(static_cast<uint32_t>(8 + p.size())).Raw(p.bytes());
    body_ += r.bytes();
    ++records_;
  }
  // Starts from the opposite extremes so that the first point sets all four sides. Needs at least
  // one point; the pen's width is not added.
  static void Bounds(Params& p, const std::vector<std::vector<MetaPoint>>& polygons) {
    int32_t l = std::numeric_limits<int32_t>::max(), t = l;
    int32_t r = std::numeric_limits<int32_t>::min(), b = r;
    for (const auto& polygon : polygons)
      for (const MetaPoint& pt : polygon) {
        l = std::min(l, pt.x), t = std::min(t, pt.y);
        r = std::max(r, pt.x), b = std::max(b, pt.y);
      }
    p.I32(l).I32(t).I32(r).I32(b);
  }
  static void Points(Params& p, const std::vector<MetaPoint>& points) {
    for (const MetaPoint& pt : points) p.I32(pt.x).I32(pt.y);
  }

  void WriteStart() override {
    Record(18, Params().U32(kTransparent));  // EMR_SETBKMODE
    Record(22, Params().U32(kTaBaseline));   // EMR_SETTEXTALIGN
  }
  // Unlike WMF, the record names its handle, so the number has to be the one AllocateHandle gave
  // out.
  void CreatePen(int handle, const MetaPen& pen) override {
    Record(38, Params()  // EMR_CREATEPEN
                   .U32(static_cast<uint32_t>(handle))
                   .U32(static_cast<uint32_t>(pen.Style))
                   .I32(pen.Width)
                   .I32(0)
                   .U32(pen.Color));
  }
  void CreateBrush(int handle, const MetaBrush& brush) override {
    Record(39, Params()  // EMR_CREATEBRUSHINDIRECT
                   .U32(static_cast<uint32_t>(handle))
                   .U32(static_cast<uint32_t>(brush.Style))
                   .U32(brush.Color)
                   .U32(brush.Hatch));
  }
  void CreateFont(int handle, const MetaFont& font, uint8_t charset) override {
    Params p;  // EMR_EXTCREATEFONTINDIRECTW with a plain LOGFONTW
    p.U32(static_cast<uint32_t>(handle));
    p.I32(-font.Height).I32(0).I32(font.Escapement).I32(font.Escapement);
    p.I32(font.Bold ? kFontWeightBold : kFontWeightNormal);
    p.U8(font.Italic).U8(0).U8(0).U8(charset);
    p.U8(0).U8(0).U8(0).U8(0);
    // The name stays in UTF-16 here, cut to 31 units so that a terminating zero is left in the 32.
    std::u16string face = font.Face.substr(0, 31);
    face.resize(32, u'\0');
    for (char16_t c : face) p.U16(c);
    Record(82, p);
  }
  void SelectObject(int handle) override { Record(37, Params().U32(handle)); }
  void DeleteObject(int handle) override { Record(40, Params().U32(handle)); }
  void WriteTextColor(uint32_t color) override { Record(24, Params().U32(color)); }
  void WriteBackground(bool opaque, uint32_t color) override {
    Record(25, Params().U32(color));  // EMR_SETBKCOLOR
    Record(18, Params().U32(opaque ? kOpaque : kTransparent));
  }
  void WriteFillMode(bool winding) override {
    Record(19, Params().U32(winding ? kWinding : kAlternate));  // EMR_SETPOLYFILLMODE
  }
  void WritePolygons(const std::vector<std::vector<MetaPoint>>& polygons, bool outlined) override {
    // GDI fills a polygon drawn with a null pen exactly, but some readers (libemf2svg)
    // outline every polygon in its fill colour, a pixel wider than it is, which closes
    // the narrow spaces of a barcode; a filled path is filled alone by every reader.
    if (!outlined) Record(59, Params());  // EMR_BEGINPATH
    Params p;
    Bounds(p, polygons);
    if (polygons.size() == 1) {
      p.U32(static_cast<uint32_t>(polygons[0].size()));
      Points(p, polygons[0]);
      Record(3, p);  // EMR_POLYGON
    } else {
      size_t total = 0;
      for (const auto& polygon : polygons) total += polygon.size();
      // The total number of points stands before the counts of the single polygons, so it is
      // summed up first.
      p.U32(static_cast<uint32_t>(polygons.size())).U32(static_cast<uint32_t>(total));
      for (const auto& polygon : polygons) p.U32(static_cast<uint32_t>(polygon.size()));
      for (const auto& polygon : polygons) Points(p, polygon);
      Record(8, p);  // EMR_POLYPOLYGON
    }
    // With an outline the polygon record has already filled and stroked the shape, and no path was
    // opened.
    if (outlined) return;
    // The path must be ended before it can be filled; until then the polygon only adds to it and
    // draws nothing.
    Record(60, Params());  // EMR_ENDPATH
    Params bounds;
    Bounds(bounds, polygons);
    Record(62, bounds);  // EMR_FILLPATH
  }
  void WritePolyline(const std::vector<MetaPoint>& points) override {
    Params p;
    Bounds(p, {points});
    p.U32(static_cast<uint32_t>(points.size()));
    Points(p, points);
    Record(4, p);  // EMR_POLYLINE
  }
  void WriteText(MetaPoint origin, const std::u16string& text,
                 const std::vector<int>& advances) override {
    // The text is UTF-16, so the charset need not depend on it, and one font object serves Thai
    // and Latin text alike.
    UseFont(kDefaultCharset);
    // Offsets count from the start of the record: 8 bytes of header, 16 of bounds, 4 of mode, 8 of
    // scales and 40 of text fields make 76.
    constexpr uint32_t kStringOffset = 76;  // header, bounds, mode, scales, EMRTEXT
    // Rounded up to four bytes so that the advances are aligned: 13 characters take 26 bytes,
    // stored as 28, and the advances start at 104. The Pad after the string has to give the same
    // length.
    const uint32_t string_bytes = static_cast<uint32_t>((text.size() * 2 + 3) / 4 * 4);
    Params p;                         // EMR_EXTTEXTOUTW
    p.I32(0).I32(0).I32(-1).I32(-1);  // bounds: not used on playback
    p.U32(1);                         // GM_COMPATIBLE
    // Units of 0.01 mm per unit of a 96-dpi device.
    p.F32(2540.0f / 96).F32(2540.0f / 96);
    p.I32(origin.x).I32(origin.y);
    p.U32(static_cast<uint32_t>(text.size())).U32(kStringOffset);
    p.U32(0).I32(0).I32(0).I32(-1).I32(-1);  // no options, no clipping rectangle
    p.U32(kStringOffset + string_bytes);     // the advances follow the string
    for (char16_t c : text) p.U16(c);
    p.Pad(4);
    // One advance for each UTF-16 unit, surrogate halves included, because the count above is in
    // units too.
    for (size_t i = 0; i < text.size(); ++i) p.I32(i < advances.size() ? advances[i] : 0);
    Record(84, p);
  }

  std::string WriteEnd(int handle_slots) override {
    // The last value repeats the record's own size of 20 bytes, so a reader can find the record
    // from the end of the file.
    Record(14, Params().U32(0).U32(16).U32(20));  // EMR_EOF, no palette
    static const char16_t kDescription[] = u"Korvane Quendara\0Barcode\0";
    // Counts the array with the literal's implied zero. Together with the written one it forms the
    // double zero that ends the description.
    constexpr uint32_t kDescriptionChars = sizeof kDescription / sizeof(char16_t);
    constexpr uint32_t kHeaderBytes = 108;
    Params d;
    for (char16_t c : kDescription) d.U16(c);
    d.Pad(4);
    const uint32_t header_size = kHeaderBytes + static_cast<uint32_t>(d.size());
    // Adding 48, half the divisor, rounds to the nearest: 100 pixels give 2646, not 2645. The
    // callers subtract 1 because the frame, like the bounds, is inclusive.
    const auto hundredths_mm = [](int pixels) { return (pixels * 2540 + 48) / 96; };
    Params h;
    h.U32(1).U32(header_size);                         // EMR_HEADER
    h.I32(0).I32(0).I32(width_ - 1).I32(height_ - 1);  // bounds, inclusive pixels
    h.I32(0).I32(0).I32(hundredths_mm(width_) - 1).I32(hundredths_mm(height_) - 1);
    h.U32(0x464D4520).U32(0x00010000);  // " EMF", version 1.0
    h.U32(static_cast<uint32_t>(header_size + body_.size()));
    // The header is a record as well but does not pass through Record, hence the extra 1.
    h.U32(static_cast<uint32_t>(records_ + 1));
    h.U16(static_cast<unsigned>(handle_slots)).U16(0);
    h.U32(kDescriptionChars).U32(kHeaderBytes);
    h.U32(0);                                // no palette entries
    h.I32(1920).I32(960).I32(508).I32(254);  // reference device, 96 dpi
    h.U32(0).U32(0).U32(0);                  // no pixel format, no OpenGL
    h.I32(508000).I32(254000);               // the device in micrometres
    return h.bytes() + d.bytes() + body_;
  }

  std::string body_;
  size_t records_ = 0;
};

}  // namespace

// Any kind other than Wmf gives an EMF writer.
std::unique_ptr<MetafileWriter> MetafileWriter::Make(MetafileKind kind, int width, int height) {
  if (kind == MetafileKind::Wmf) return std::make_unique<WmfWriter>(width, height);
  return std::make_unique<EmfWriter>(width, height);
}

MetafileWriter::~MetafileWriter() = default;

// Runs once, before the first record of any kind, so the start records lead the body.
void MetafileWriter::Start() {
  if (started_) return;
  started_ = true;
  WriteStart();
}

// Takes the lowest free slot, as WMF playback does by itself; any other choice would make the WMF
// select and delete the wrong objects. The slot count for the header is the highest handle ever
// used plus one.
int MetafileWriter::AllocateHandle() {
  size_t i = 0;
  while (i < handles_in_use_.size() && handles_in_use_[i]) ++i;
  if (i == handles_in_use_.size()) handles_in_use_.push_back(false);
  handles_in_use_[i] = true;
  const int handle = first_handle_ + static_cast<int>(i);
  handle_slots_ = std::max(handle_slots_, handle + 1);
  return handle;
}

// Creates and selects the new object before deleting the old one, because an object that is still
// selected must not be deleted. For a moment both exist, so a WMF with a pen at 0 and a brush at 1
// puts its next pen at 2 and then frees 0 for the object after that. A negative handle means that
// none has been selected yet.
template <typename Create>
void MetafileWriter::Replace(int& selected_handle, Create create) {
  const int handle = AllocateHandle();
  create(handle);
  SelectObject(handle);
  if (selected_handle >= 0) {
    DeleteObject(selected_handle);
    handles_in_use_[static_cast<size_t>(selected_handle - first_handle_)] = false;
  }
  selected_handle = handle;
}

void MetafileWriter::SyncBackground(bool gaps_show) {
  // Playback leaves solid fills and solid or null pens alone whatever the background
  // mode, but libwmf (and so ImageMagick) draws them half transparent under the
  // transparent mode: such drawings go out under the opaque one.
  const bool opaque = gaps_show ? wanted_opaque_ : true;
  // The colour is compared only under the opaque mode, since a transparent background does not
  // show it; a change made meanwhile is written on the next switch to opaque.
  if (opaque != opaque_ || (opaque && wanted_background_ != background_)) {
    WriteBackground(opaque, wanted_background_);
    opaque_ = opaque;
    background_ = wanted_background_;
  }
}

// Called from WriteText, where the format knows its charset. The same font with another charset is
// a new object, so WMF text that changes between Thai and Latin creates one at each change.
void MetafileWriter::UseFont(uint8_t charset) {
  if (font_handle_ >= 0 && font_ == wanted_font_ && font_charset_ == charset) return;
  Replace(font_handle_, [&](int h) { CreateFont(h, wanted_font_, charset); });
  font_ = wanted_font_;
  font_charset_ = charset;
}

// Everything the shape depends on goes out before its own record, because playback draws with the
// state in force at that point.
void MetafileWriter::Polygons(const std::vector<std::vector<MetaPoint>>& polygons, bool winding) {
  if (polygons.empty()) return;
  Start();
  SyncBackground(wanted_brush_.Style == MetaBrushStyle::Hatched || HasGaps(wanted_pen_));
  // A negative handle forces the first creation even when the wanted pen equals the initial value
  // of pen_; otherwise playback would use its default pen.
  if (pen_handle_ < 0 || !(pen_ == wanted_pen_)) {
    Replace(pen_handle_, [&](int h) { CreatePen(h, wanted_pen_); });
    pen_ = wanted_pen_;
  }
  if (brush_handle_ < 0 || !(brush_ == wanted_brush_)) {
    Replace(brush_handle_, [&](int h) { CreateBrush(h, wanted_brush_); });
    brush_ = wanted_brush_;
  }
  if (winding != fill_winding_) {
    WriteFillMode(winding);
    fill_winding_ = winding;
  }
  // A pen that is not null means an outline, which decides how an EMF draws the polygons.
  WritePolygons(polygons, pen_.Style != MetaPenStyle::Null);
}

void MetafileWriter::Polyline(const std::vector<MetaPoint>& points) {
  // A single point makes no line, so nothing is written, not even the state.
  if (points.size() < 2) return;
  Start();
  SyncBackground(HasGaps(wanted_pen_));
  if (pen_handle_ < 0 || !(pen_ == wanted_pen_)) {
    Replace(pen_handle_, [&](int h) { CreatePen(h, wanted_pen_); });
    pen_ = wanted_pen_;
  }
  WritePolyline(points);
}

void MetafileWriter::Text(MetaPoint origin, const std::u16string& text,
                          const std::vector<int>& advances) {
  if (text.empty()) return;
  Start();
  // The background shows around the glyphs, so here the wanted mode counts as it is.
  SyncBackground(true);
  if (wanted_text_color_ != text_color_) {
    WriteTextColor(wanted_text_color_);
    text_color_ = wanted_text_color_;
  }
  WriteText(origin, text, advances);
}

// Start also runs here, so a picture without drawings still has its opening records. Call this
// once: each call would append another end record to the body.
std::string MetafileWriter::Finish() {
  Start();
  return WriteEnd(handle_slots_);
}

}  // namespace barcode
