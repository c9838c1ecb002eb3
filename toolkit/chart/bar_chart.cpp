/*
 * Draws one series of bars with plain QPainter calls. The widget's paintEvent and the off-screen
 * Render both go through Draw, so the screen and the image share one layout. Draw first reserves
 * strips for title, marks and labels, then scales the bars into the height that is left. Nothing
 * is cached: each call works the geometry out again from the series and the public flags.
 */
#include "toolkit/chart/bar_chart.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "toolkit/report/picture_format.h"

namespace toolkit::chart {

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

QString BarChart::MarkText(double value) const {
  return QString::fromStdString(
      toolkit::report::FormatNumberPicture(series_.mark_format.toStdString(), value));
}

QImage BarChart::Render(const QSize& size) const {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  Draw(painter, QRect(QPoint(0, 0), size));
  return image;
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Draw(painter, rect());
}

void BarChart::Draw(QPainter& painter, const QRect& area) const {
  const auto& bars = series_.bars();
  if (bars.empty()) return;
  painter.setRenderHint(QPainter::Antialiasing, false);
  const QFontMetrics fm(painter.font());
  // Thai marks stand above and below the font's box: give labels room for them.
  const int label_h = fm.height() * 2;
  // Hidden marks take no height, so the bars grow into their strip.
  const int mark_h = series_.marks_visible ? fm.height() + 6 : 0;
  int top = area.top() + 4;
  if (!title.isEmpty()) {
    painter.drawText(QRect(area.left(), top, area.width(), fm.height()), Qt::AlignCenter, title);
    top += fm.height() + 4;
  }
  // Bars rise from one base line; negative values hang below it.
  double max_v = 0, min_v = 0;
  // Both limits start at 0, so the base line stays inside the plot even when the values are all
  // positive or all negative.
  for (const Bar& b : bars) {
    max_v = std::max(max_v, b.value);
    min_v = std::min(min_v, b.value);
  }
  const int plot_top = top + mark_h;
  // Marks of negative bars hang below them, so a second mark strip is kept free above the labels.
  const int plot_bottom = area.bottom() - label_h - (min_v < 0 ? mark_h : 0);
  const int plot_h = std::max(1, plot_bottom - plot_top);
  // When every value is 0 the span would be 0 too; 1.0 keeps the divisions below valid and the
  // bars flat.
  const double span = max_v - min_v > 0 ? max_v - min_v : 1.0;
  // With values 30 and -10 and a plot 200 high, the span is 40 and the base lies 150 below the
  // plot's top; the bars are then 150 and 50 high.
  const int base = plot_top + static_cast<int>(plot_h * (max_v / span));
  // Four pixels stay free on either side. An area 408 wide with four bars gives slots of 100 and
  // bars of 70, each with 15 on both sides.
  const double slot = static_cast<double>(area.width() - 8) / static_cast<double>(bars.size());
  const int bar_w = std::max(1, static_cast<int>(slot * 0.7));

  if (axes_visible) {
    painter.setPen(Qt::black);
    painter.drawLine(area.left() + 4, base, area.right() - 4, base);
  }
  for (size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    const int x = area.left() + 4 + static_cast<int>(slot * static_cast<double>(i) + (slot - bar_w) / 2);
    const int h = static_cast<int>(plot_h * (std::abs(b.value) / span));
    const QRect bar = b.value >= 0 ? QRect(x, base - h, bar_w, h) : QRect(x, base, bar_w, h);
    painter.fillRect(bar, b.color);
    painter.setPen(QColor(Qt::black));
    painter.drawRect(bar);
    if (series_.marks_visible) {
      const QString mark = MarkText(b.value);
      const int mw = fm.horizontalAdvance(mark) + 6;
      const int mx = x + bar_w / 2 - mw / 2;
      const QRect mark_rect = b.value >= 0 ? QRect(mx, bar.top() - mark_h + 2, mw, mark_h - 4)
                                           : QRect(mx, bar.bottom() + 2, mw, mark_h - 4);
      painter.fillRect(mark_rect, QColor(255, 255, 225));
      painter.drawRect(mark_rect);
      painter.drawText(mark_rect, Qt::AlignCenter, mark);
    }
    if (!b.label.isEmpty()) {
      // The label box reaches half a slot past the bar on both sides, which keeps the text centred
      // under the bar while letting it be wider than the bar.
      painter.drawText(QRect(x - static_cast<int>(slot / 2), plot_bottom + (min_v < 0 ? mark_h : 0) + 2,
                             bar_w + static_cast<int>(slot), label_h),
                       Qt::AlignHCenter | Qt::AlignTop, b.label);
    }
  }
}

}  // namespace toolkit::chart
