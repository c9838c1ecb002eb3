#pragma once
// The overlap check of printed pages: every element of a page is drawn alone, as the
// renderer draws it, on the stretch of paper around its rectangle, and its ink (the dark
// pixels) compared with its rectangle and with every other element's ink. A text whose
// ink leaves its rectangle, or meets another text, a rule, a box, a picture or a barcode,
// is a fault; rules and boxes may cross each other (the forms' frames are drawn so).
// The page is then drawn whole, once: ink there that no element made near its own
// rectangle (a text or barcode drawn far from where the layout put it) is a fault too.
// Tests run it over whole page models.
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/report/page_model.h"
#include "toolkit/report/page_renderer.h"

namespace vel_testing {

struct InkCheck {
  double dpi = 150;
  int dark = 128;             // a pixel darker than this is ink
  double tolerance_px = 1.0;  // ink this close to the rectangle still counts as inside
  // How far around its rectangle an element drawn alone is looked at. Ink beyond it is
  // not lost: the whole page's drawing finds it as ink no element accounts for.
  double reach_mm = 4.0;
};

namespace ink_detail {

// Millimetres of a pixel rectangle, for fault lines.
inline std::string Millimetres(const QRect& r, double ppmm) {
  return std::to_string(r.left() / ppmm) + "," + std::to_string(r.top() / ppmm) + "-" +
         std::to_string(r.right() / ppmm) + "," + std::to_string(r.bottom() / ppmm) + " mm";
}

// The page's pixels: which element's ink each holds (-1: none) and whether any element
// drawn alone put any colour on it at all (the whole page blends the faint edges of
// neighbours into ink neither makes alone).
struct PagePixels {
  int width = 0, height = 0;
  std::vector<int> owner;
  std::vector<unsigned char> touched;
  void Reset(int w, int h) {
    width = w;
    height = h;
    owner.assign(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
    touched.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  }
};

inline std::vector<std::string> Faults(const toolkit::report::PageModel& model, int index,
                                       const InkCheck& check, PagePixels& pixels) {
  using toolkit::report::PageElement;
  const double ppmm = check.dpi / 25.4;
  const int width = std::max(1, qRound(model.paper.width() * ppmm));
  const int height = std::max(1, qRound(model.paper.height() * ppmm));
  pixels.Reset(width, height);
  const auto& elements = model.pages[static_cast<size_t>(index)].elements;
  std::vector<std::string> faults;
  std::map<std::pair<int, int>, int> met;  // pairs of elements -> pixels they share
  const auto label = [&](int i) {
    const PageElement& e = elements[static_cast<size_t>(i)];
    return e.name.toStdString() + (e.kind == PageElement::Kind::Text
                                       ? " \"" + e.text.left(40).toStdString() + "\""
                                       : std::string());
  };
  toolkit::report::PageModel alone;
  alone.paper = model.paper;
  alone.pages.emplace_back();
  const double reach = check.reach_mm * ppmm;
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    const PageElement& e = elements[static_cast<size_t>(i)];
    alone.pages[0].elements.assign(1, e);
    // A line's rectangle runs from one end to the other and may be given either way round.
    const QRectF device = QRectF(e.rect.left() * ppmm, e.rect.top() * ppmm,
                                 e.rect.width() * ppmm, e.rect.height() * ppmm)
                              .normalized();
    const QRect region = device.adjusted(-reach, -reach, reach, reach)
                             .toAlignedRect()
                             .intersected(QRect(0, 0, width, height));
    if (region.isEmpty()) continue;  // off the paper: the whole page shows nothing of it
    QImage canvas(region.width(), region.height(), QImage::Format_RGB32);
    canvas.setDotsPerMeterX(qRound(check.dpi / 0.0254));
    canvas.setDotsPerMeterY(qRound(check.dpi / 0.0254));
    canvas.fill(Qt::white);
    {
      QPainter painter(&canvas);
      painter.translate(-region.left(), -region.top());
      toolkit::report::RenderPage(alone, 0, painter, ppmm);
    }
    const QImage image = canvas.convertToFormat(QImage::Format_Grayscale8);
    const bool text = e.kind == PageElement::Kind::Text;
    const QRectF box(e.rect.left() * ppmm - check.tolerance_px,
                     e.rect.top() * ppmm - check.tolerance_px,
                     e.rect.width() * ppmm + 2 * check.tolerance_px,
                     e.rect.height() * ppmm + 2 * check.tolerance_px);
    int outside = 0;
    QRect reached;
    for (int iy = 0; iy < region.height(); ++iy) {
      const uchar* line = image.constScanLine(iy);
      const int y = iy + region.top();
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
      for (int ix = 0; ix < region.width(); ++ix) {
        if (line[ix] == 255) continue;
        const int x = ix + region.left();
        pixels.touched[row + static_cast<size_t>(x)] = 1;
        if (line[ix] >= check.dark) continue;
        if (text && !box.contains(QPointF(x + 0.5, y + 0.5))) {
          ++outside;
          reached = reached.united(QRect(x, y, 1, 1));
        }
        int& o = pixels.owner[row + static_cast<size_t>(x)];
        if (o >= 0 && o != i) {
          const bool other_text = elements[static_cast<size_t>(o)].kind == PageElement::Kind::Text;
          if (text || other_text) ++met[{o, i}];
        }
        if (o < 0 || text) o = i;
      }
    }
    if (outside > 0)
      faults.push_back(label(i) + " inks " + std::to_string(outside) +
                       " pixels outside its box, as far as " + Millimetres(reached, ppmm));
  }
  for (const auto& [pair, pixel_count] : met)
    faults.push_back(label(pair.first) + " meets " + label(pair.second) + " (" +
                     std::to_string(pixel_count) + " pixels)");
  // The page drawn whole: ink where no element drawn alone put any, within the
  // tolerance (a glyph drawn on a shifted canvas may round to the next pixel).
  const int near = std::max(0, qRound(check.tolerance_px));
  const auto touched_near = [&](int x, int y) {
    for (int ny = std::max(0, y - near); ny <= std::min(height - 1, y + near); ++ny)
      for (int nx = std::max(0, x - near); nx <= std::min(width - 1, x + near); ++nx)
        if (pixels.touched[static_cast<size_t>(ny) * static_cast<size_t>(width) +
                           static_cast<size_t>(nx)])
          return true;
    return false;
  };
  const QImage page = toolkit::report::RenderPageImage(model, index, check.dpi)
                          .convertToFormat(QImage::Format_Grayscale8);
  int stray = 0;
  QRect strayed;
  for (int y = 0; y < height && y < page.height(); ++y) {
    const uchar* line = page.constScanLine(y);
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width && x < page.width(); ++x)
      if (line[x] < check.dark && !pixels.touched[row + static_cast<size_t>(x)] &&
          !touched_near(x, y)) {
        ++stray;
        strayed = strayed.united(QRect(x, y, 1, 1));
      }
  }
  if (stray > 0)
    faults.push_back(std::to_string(stray) + " pixels of ink far from every element's box, at " +
                     Millimetres(strayed, ppmm));
  return faults;
}

}  // namespace ink_detail

// What is wrong on one page, one line per fault (empty: nothing).
inline std::vector<std::string> PageInkFaults(const toolkit::report::PageModel& model, int index,
                                              const InkCheck& check = {}) {
  ink_detail::PagePixels pixels;
  return ink_detail::Faults(model, index, check, pixels);
}

// Every page's faults, each prefixed with its page number.
inline std::vector<std::string> InkFaults(const toolkit::report::PageModel& model,
                                          const InkCheck& check = {}) {
  std::vector<std::string> all;
  ink_detail::PagePixels pixels;  // one set of page buffers for every page
  for (int p = 0; p < static_cast<int>(model.pages.size()); ++p)
    for (std::string& f : ink_detail::Faults(model, p, check, pixels))
      all.push_back("page " + std::to_string(p + 1) + ": " + std::move(f));
  return all;
}

}  // namespace vel_testing
