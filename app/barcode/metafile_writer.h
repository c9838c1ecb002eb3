#pragma once
// Writes Windows metafiles (WMF, with the placeable header that gives them a size) and
// enhanced metafiles (EMF) from a few drawing primitives: polygons filled with a brush
// and outlined with a pen, lines drawn with a pen, and text in a font. These are the
// record layouts Microsoft publishes for both formats; only the records these
// primitives need are written.
//
// Units: one logical unit is one pixel of a 96-dots-per-inch device, so a picture of
// W x H pixels covers (0, 0) to (W, H) and is W/96 by H/96 inches on paper. A filled
// polygon with corners (l, t) and (r, b) covers the pixels l .. r-1 and t .. b-1, as a
// painted rectangle of that size does on a bitmap (a rectangle record would not: drawn
// with a null pen it loses its right and bottom pixel rows on playback).
//
// Pens, brushes and fonts are created when they first differ from the selected one,
// selected, and the one they replace deleted, so a handle table of a few entries
// serves the whole picture. Colours are COLORREF values, 0x00BBGGRR.
//
// WMF (all little-endian; sizes in 16-bit words):
//   placeable header (22 bytes): key 0x9AC6CDD7, handle 0, bounds left, top, right,
//     bottom (int16), units per inch 96, reserved 0, checksum (XOR of the ten words
//     before it);
//   META_HEADER (18 bytes): type 1 (memory), header words 9, version 0x0300, file words
//     (uint32), most objects at once, longest record in words (uint32), 0;
//   records: size in words (uint32), function (uint16), parameters; META_EOF ends it.
//   The window origin and extent give the units; the mapping mode is left to whoever
//   places the picture (libwmf, told MM_ANISOTROPIC with no viewport extent, guesses
//   one and squashes a picture taller than it is wide).
//   Text is 8-bit: Latin-1 in ANSI_CHARSET, or TIS-620 (code page 874) in THAI_CHARSET
//   when the text holds Thai; a character neither holds is written as "?".
// EMF: EMR_HEADER (108 bytes, with the micrometre extension) and a description, then
//   records of type (uint32), size in bytes (uint32, a multiple of 4), parameters, and
//   EMR_EOF. Text is UTF-16. The reference device is 1920 x 960 pixels on 508 x 254 mm,
//   96 pixels per inch. Polygons without an outline are filled as a path
//   (BEGINPATH, polygon, ENDPATH, FILLPATH): libemf2svg outlines a plain polygon in its
//   fill colour and so widens every bar by a pixel.
// Both: solid fills go out under the opaque background mode, which GDI ignores for
//   them but libwmf does not (it fades fills under the transparent mode); hatches,
//   dashes and text keep the painter's mode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace barcode {

enum class MetafileKind { Wmf, Emf };

struct MetaPoint {
  int32_t x = 0, y = 0;
};

// Pen styles as both formats number them.
enum class MetaPenStyle : uint16_t {
  Solid = 0,
  Dash = 1,
  Dot = 2,
  DashDot = 3,
  DashDotDot = 4,
  Null = 5
};

struct MetaPen {
  MetaPenStyle Style = MetaPenStyle::Solid;
  int Width = 1;
  uint32_t Color = 0;
  bool operator==(const MetaPen&) const = default;
};

// Hatch styles: 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward diagonal,
// 4 cross, 5 diagonal cross.
enum class MetaBrushStyle : uint16_t { Solid = 0, Null = 1, Hatched = 2 };

struct MetaBrush {
  MetaBrushStyle Style = MetaBrushStyle::Solid;
  uint32_t Color = 0xFFFFFF;
  uint16_t Hatch = 0;
  bool operator==(const MetaBrush&) const = default;
};

struct MetaFont {
  std::u16string Face;
  int Height = 12;     // the em height in units
  int Escapement = 0;  // the baseline's angle, tenths of a degree counter-clockwise
  bool Bold = false;
  bool Italic = false;
  bool operator==(const MetaFont&) const = default;
};

class MetafileWriter {
 public:
  static std::unique_ptr<MetafileWriter> Make(MetafileKind kind, int width, int height);
  virtual ~MetafileWriter();
  MetafileWriter(const MetafileWriter&) = delete;
  MetafileWriter& operator=(const MetafileWriter&) = delete;

  void SetPen(const MetaPen& pen) { wanted_pen_ = pen; }
  void SetBrush(const MetaBrush& brush) { wanted_brush_ = brush; }
  void SetFont(const MetaFont& font) { wanted_font_ = font; }
  void SetTextColor(uint32_t color) { wanted_text_color_ = color; }
  // Whether the gaps of hatches, dashes and text show the background colour.
  void SetBackground(bool opaque, uint32_t color) {
    wanted_opaque_ = opaque;
    wanted_background_ = color;
  }
  // Filled with the brush, outlined with the pen; winding or alternate (even-odd) fill.
  void Polygons(const std::vector<std::vector<MetaPoint>>& polygons, bool winding);
  void Polyline(const std::vector<MetaPoint>& points);
  // Text whose baseline starts at origin; advances[i] is the distance from character
  // i's origin to the next one's, one per UTF-16 unit, so the text keeps the widths it
  // was laid out with whatever font the reader finds.
  void Text(MetaPoint origin, const std::u16string& text, const std::vector<int>& advances);
  // The whole file. Nothing may be drawn after it.
  std::string Finish();

 protected:
  MetafileWriter(int width, int height, int first_handle)
      : width_(width), height_(height), first_handle_(first_handle) {}

  // One record per call; handles are indexes into the playback's object table.
  virtual void CreatePen(int handle, const MetaPen& pen) = 0;
  virtual void CreateBrush(int handle, const MetaBrush& brush) = 0;
  virtual void CreateFont(int handle, const MetaFont& font, uint8_t charset) = 0;
  virtual void SelectObject(int handle) = 0;
  virtual void DeleteObject(int handle) = 0;
  virtual void WriteTextColor(uint32_t color) = 0;
  virtual void WriteBackground(bool opaque, uint32_t color) = 0;
  virtual void WriteFillMode(bool winding) = 0;
  // outlined: the selected pen draws; otherwise only the brush fills.
  virtual void WritePolygons(const std::vector<std::vector<MetaPoint>>& polygons,
                             bool outlined) = 0;
  virtual void WritePolyline(const std::vector<MetaPoint>& points) = 0;
  // Selects the font the text needs (its character set) and writes the text.
  virtual void WriteText(MetaPoint origin, const std::u16string& text,
                         const std::vector<int>& advances) = 0;
  virtual void WriteStart() = 0;
  virtual std::string WriteEnd(int handle_slots) = 0;

  // Makes the selected font the wanted one in this character set.
  void UseFont(uint8_t charset);

  int width_, height_;

 private:
  void Start();
  // Brings the background mode and colour to what a drawing needs; gaps_show: the
  // drawing has gaps (hatches, dashes, text cells) the background may fill.
  void SyncBackground(bool gaps_show);
  int AllocateHandle();
  // Selects a new object in place of the one at selected_handle, then deletes that.
  template <typename Create>
  void Replace(int& selected_handle, Create create);

  const int first_handle_;
  bool started_ = false;
  std::vector<bool> handles_in_use_;
  int handle_slots_ = 0;

  MetaPen wanted_pen_, pen_;
  MetaBrush wanted_brush_, brush_;
  MetaFont wanted_font_, font_;
  uint8_t font_charset_ = 0;
  int pen_handle_ = -1, brush_handle_ = -1, font_handle_ = -1;
  // The state the playback starts with: black text, a transparent background,
  // alternate fill.
  uint32_t wanted_text_color_ = 0, text_color_ = 0;
  bool wanted_opaque_ = false, opaque_ = false;
  uint32_t wanted_background_ = 0xFFFFFF, background_ = 0xFFFFFF;
  bool fill_winding_ = false;
};

}  // namespace barcode
