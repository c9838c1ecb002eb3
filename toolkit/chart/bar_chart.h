#pragma once
// A bar chart of one series: bars side by side, each with its own colour, its label under
// it and its value as a mark above it. Axes, legend and title are off unless asked for;
// the chart draws flat. The series is the model (what tests read); the widget and
// Render only draw it.
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <vector>

namespace toolkit::chart {

struct Bar {
  QString label;
  QColor color;
  double value = 0;
};

class BarSeries {
 public:
  void Clear() { bars_.clear(); }
  void Add(double value, const QString& label, const QColor& color) {
    bars_.push_back({label, color, value});
  }
  const std::vector<Bar>& bars() const { return bars_; }
  // Number picture of the value marks (toolkit/report/picture_format.h).
  QString mark_format = QStringLiteral("#,##0.##");
  bool marks_visible = true;

 private:
  std::vector<Bar> bars_;
};

class BarChart : public QWidget {
  Q_OBJECT

 public:
  explicit BarChart(QWidget* parent = nullptr);

  BarSeries& series() { return series_; }
  const BarSeries& series() const { return series_; }
  bool axes_visible = false;
  bool legend_visible = false;
  bool three_dimensional = false;
  QString title;

  // The mark text of a value.
  QString MarkText(double value) const;
  // Draws the chart into an image of the given size (white background).
  QImage Render(const QSize& size) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Draw(QPainter& painter, const QRect& area) const;
  BarSeries series_;
};

}  // namespace toolkit::chart
