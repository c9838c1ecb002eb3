#pragma once
// The overlap check of printed pages: every element of a page is drawn alone, as the
// renderer draws it, and its ink (the dark pixels) compared with its rectangle and with
// every other element's ink. A text whose ink leaves its rectangle, or meets another
// text, a rule, a box, a picture or a barcode, is a fault; rules and boxes may cross
// each other (the forms' frames are drawn so). Tests run it over whole page models.
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/report/page_model.h"
#include "platform/report/page_renderer.h"

namespace vel_testing {

struct InkCheck {
  double dpi = 150;
  int dark = 128;             // a pixel darker than this is ink
  double tolerance_px = 1.0;  // ink this close to the rectangle still counts as inside
};

// What is wrong on one page, one line per fault (empty: nothing).
inline std::vector<std::string> PageInkFaults(const platform::report::PageModel& model, int index,
                                              const InkCheck& check = {}) {
  using platform::report::PageElement;
  const double ppmm = check.dpi / 25.4;
  const int width = std::max(1, qRound(model.paper.width() * ppmm));
  const int height = std::max(1, qRound(model.paper.height() * ppmm));
  const auto& elements = model.pages[static_cast<size_t>(index)].elements;
  std::vector<int> owner(static_cast<size_t>(width) * static_cast<size_t>(height), -1);
  std::vector<std::string> faults;
  std::map<std::pair<int, int>, int> met;  // pairs of elements -> pixels they share
  const auto label = [&](int i) {
    const PageElement& e = elements[static_cast<size_t>(i)];
    return e.name.toStdString() + (e.kind == PageElement::Kind::Text
                                       ? " \"" + e.text.left(40).toStdString() + "\""
                                       : std::string());
  };
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    const PageElement& e = elements[static_cast<size_t>(i)];
    // Drawn alone on a stretch of the page around its rectangle (wide enough for any
    // text that runs off), as the renderer draws it.
    platform::report::PageModel alone;
    alone.paper = model.paper;
    alone.pages.emplace_back();
    alone.pages[0].elements.push_back(e);
    const QRect region =
        QRectF(e.rect.left() * ppmm, e.rect.top() * ppmm, e.rect.width() * ppmm,
               e.rect.height() * ppmm)
            .adjusted(-60 * ppmm, -15 * ppmm, 60 * ppmm, 15 * ppmm)
            .toAlignedRect()
            .intersected(QRect(0, 0, width, height));
    QImage canvas(std::max(region.width(), 1), std::max(region.height(), 1), QImage::Format_RGB32);
    canvas.setDotsPerMeterX(qRound(check.dpi / 0.0254));
    canvas.setDotsPerMeterY(qRound(check.dpi / 0.0254));
    canvas.fill(Qt::white);
    {
      QPainter painter(&canvas);
      painter.translate(-region.left(), -region.top());
      platform::report::RenderPage(alone, 0, painter, ppmm);
    }
    const QImage image = canvas.convertToFormat(QImage::Format_Grayscale8);
    const bool text = e.kind == PageElement::Kind::Text;
    const QRectF box(e.rect.left() * ppmm - check.tolerance_px,
                     e.rect.top() * ppmm - check.tolerance_px,
                     e.rect.width() * ppmm + 2 * check.tolerance_px,
                     e.rect.height() * ppmm + 2 * check.tolerance_px);
    int outside = 0;
    QRect reach;
    for (int iy = 0; iy < image.height() && iy < region.height(); ++iy) {
      const uchar* line = image.constScanLine(iy);
      const int y = iy + region.top();
      for (int ix = 0; ix < image.width() && ix < region.width(); ++ix) {
        const int x = ix + region.left();
        if (line[ix] >= check.dark) continue;
        if (text && !box.contains(QPointF(x + 0.5, y + 0.5))) {
          ++outside;
          reach = reach.united(QRect(x, y, 1, 1));
        }
        int& o = owner[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if (o >= 0 && o != i) {
          const bool other_text = elements[static_cast<size_t>(o)].kind == PageElement::Kind::Text;
          if (text || other_text) ++met[{o, i}];
        }
        if (o < 0 || text) o = i;
      }
    }
    if (outside > 0)
      faults.push_back(label(i) + " inks " + std::to_string(outside) +
                       " pixels outside its box, as far as " +
                       std::to_string(reach.left() / ppmm) + "," +
                       std::to_string(reach.top() / ppmm) + "-" +
                       std::to_string(reach.right() / ppmm) + "," +
                       std::to_string(reach.bottom() / ppmm) + " mm");
  }
  for (const auto& [pair, pixels] : met)
    faults.push_back(label(pair.first) + " meets " + label(pair.second) + " (" +
                     std::to_string(pixels) + " pixels)");
  return faults;
}

// Every page's faults, each prefixed with its page number.
inline std::vector<std::string> InkFaults(const platform::report::PageModel& model,
                                          const InkCheck& check = {}) {
  std::vector<std::string> all;
  for (int p = 0; p < static_cast<int>(model.pages.size()); ++p)
    for (std::string& f : PageInkFaults(model, p, check))
      all.push_back("page " + std::to_string(p + 1) + ": " + std::move(f));
  return all;
}

}  // namespace vel_testing
