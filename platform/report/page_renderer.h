#pragma once
// Draws a page model on any QPainter: the preview widget, a printer, a PDF writer or an
// image. Positions scale from millimetres by the device's pixels per millimetre; fonts
// are sized from their points so text keeps its size on paper at every resolution, and
// custom elements paint at the device's own resolution.
#include <QImage>
#include <QString>

#include "platform/report/page_model.h"

class QFont;
class QPainter;
class QPaintDevice;
class QPrinter;

namespace platform::report {

// A QFont for a report font on a device with the given logical DPI, drawn at
// device_dpi pixels per inch of paper. Text is drawn shaped everywhere: Thai vowels and
// tone marks stack and sit where the font places them. Unshaped text (shaped = false)
// is only for measuring or comparing; it draws every mark at its character's own
// default place, so stacked marks collide or go missing.
QFont DeviceFont(const ReportFont& font, double device_dpi, double logical_dpi,
                 bool shaped = true);

// Word-wrapped text in a rectangle of device pixels: lines broken where the text allows
// (Thai words included), one line every LinePitch, aligned in the rectangle as asked.
// Thai fonts declare tall line boxes for stacked marks; a fixed pitch of 1.25 em keeps
// memo lines as close as printed forms set them. Lays out for device and draws with
// painter (null: only measures). Returns the height the lines take.
double DrawWrappedText(QPainter* painter, QPaintDevice* device, const QRectF& rect,
                       int alignment, const QFont& font, const QString& text);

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
// shaped as on the screen and the printer. The text layer is secondary: a shaping font
// places Thai tone marks and upper vowels with positional glyphs that carry no
// character, so text copied from the file may lack them. False when the file cannot
// be written.
bool WritePdf(const PageModel& model, const QString& path, const QString& title = {},
              int dpi = 1200);

}  // namespace platform::report
