#pragma once
// Draws a page model on any QPainter: the preview widget, a printer, a PDF writer or an
// image. Positions scale from millimetres by the device's pixels per millimetre; fonts
// are sized from their points so text keeps its size on paper at every resolution, and
// custom elements paint at the device's own resolution.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <vector>

#include "toolkit/report/page_model.h"

class QFont;
class QPainter;
class QPaintDevice;
class QPrinter;

namespace toolkit::report {

// A QFont for a report font on a device with the given logical DPI, drawn at
// device_dpi pixels per inch of paper. Text is drawn shaped everywhere: Thai vowels and
// tone marks stack and sit where the font places them. Unshaped text (shaped = false)
// is only for measuring or comparing; it draws every mark at its character's own
// default place, so stacked marks collide or go missing.
QFont DeviceFont(const ReportFont& font, double device_dpi, double logical_dpi,
                 bool shaped = true);

// The height in millimetres a growing text needs in a rectangle designed designed.width()
// wide and designed.height() high: its first line stands where one line stands in the
// designed rectangle (on the baseline the row's other texts share), the lines it wraps
// into stand one face extent apart below it. Never less than the designed height. With
// most_mm (> 0), never more: a text whose lines need more prints smaller within that room
// (FitText), and the height is where its lines then end.
double GrownHeightMm(const ReportFont& font, const QString& text, const QSizeF& designed,
                     int alignment, double most_mm = 0);
// The height GrownHeightMm gives a text of that many lines at full size: the room a row
// may grow to for them.
double GrownLinesHeightMm(const ReportFont& font, const QSizeF& designed, int alignment,
                          int lines);

// The least room kept between two texts, and between a text and a rule, on every page.
inline constexpr double kTextGapMm = 1.0;
// The height of a row in which a line of this font stands at its full size with the
// tallest stacks Thai writes inside the row's inset: the face's extent at the font's size
// and the hair of room at its top and foot. Rows at least this high put every text of
// one size on one baseline at full size, whatever marks it holds.
double RowHeightMm(const ReportFont& font);
// How far apart such rows start so that the texts of one keep kTextGapMm from the texts
// of the next, whatever marks either holds.
double RowPitchMm(const ReportFont& font);

// What a text element becomes when drawn: how much its font was scaled down to fit (1:
// not at all) and whether the text lies wholly inside the rectangle.
struct TextFit {
  double scale = 1;
  bool inside = true;
};
// Text never leaves its rectangle and is never cut: it is laid out (wrapped within the
// width when the element wraps), its ink measured, and the font scaled down until the
// ink fits, with a hair's room from the edges, where a box's rule runs. Only a text that
// does not fit even at a fifth of its size is clipped to the rectangle. A text is laid
// out once, in millimetres, whatever device draws it: the preview, the printer and the
// PDF break its lines where the layout measured them. One line stands on the baseline its
// font and rectangle give it, whatever marks it holds, and keeps it when printed smaller.
// Lines never break inside a code or a number (a run without blanks holding a Latin letter
// or a digit); such a run wider than its box makes the text print smaller.
TextFit FitText(const PageElement& element);

// Where a text element's lines stand on paper, in millimetres from the paper's top-left
// corner: what the overlap check reads without drawing.
struct TextLines {
  double scale = 1;
  bool inside = true;
  std::vector<double> baselines;  // one per line drawn, top to bottom
  std::vector<int> starts;        // where each line starts in the element's text
  QRectF ink;                     // where the glyphs' ink lies (null: no ink)
  double lines_bottom = 0;        // the foot of the last line, with the rectangle's inset
};
TextLines LayOutText(const PageElement& element);

// Draws page `index` with its top-left corner at the painter's origin; shaped as above.
void RenderPage(const PageModel& model, int index, QPainter& painter, double pixels_per_mm,
                bool shaped = true);

// The page as an image at dpi (white paper).
QImage RenderPageImage(const PageModel& model, int index, double dpi, bool shaped = true);

// Every page, printer.copyCount() times (callers start it at the model's copies before
// the print dialog), on a printer set up by the print dialog. The paper
// size is taken from the model and the whole sheet is used (positions are measured
// from the paper's edge). False when the printer could not start.
bool PrintModel(const PageModel& model, QPrinter& printer, const QString& title = {});

// A PDF of one copy of every page, at dpi (barcodes paint at that resolution), drawn
// shaped as on the screen and the printer. A shaping font places Thai tone marks and
// upper vowels with substituted glyphs that the PDF writer cannot map back to a
// character, so a text with marks is drawn as the outlines of its shaped glyphs, with
// the same text written unshaped and invisible on top of it: searching and copying then
// give the text as typed. False when the file cannot be written.
bool WritePdf(const PageModel& model, const QString& path, const QString& title = {},
              int dpi = 1200);

}  // namespace toolkit::report
