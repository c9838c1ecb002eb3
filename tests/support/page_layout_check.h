#pragma once
// The layout check of printed pages, read from the page model and the renderer's own
// layout of each text (nothing is drawn): the texts of one row stand on one baseline, a
// row that grew is no taller than the lines its texts draw, a code or number is never
// split across lines, and texts keep a gap from each other and from the rules.
// Complements the ink check (page_ink.h), which draws the page.
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/report/page_model.h"
#include "toolkit/report/page_renderer.h"

namespace vel_testing {

struct LayoutCheck {
  double baseline_mm = 0.2;  // texts of one row may stand this far apart (0: not checked)
  double row_top_mm = 0.05;  // texts whose rectangles start this close share a row
  double slack_mm = 0.3;     // a grown text may be this much taller than its lines
  double gap_mm = 1.0;       // the least room between two texts, or a text and a rule (0: not checked)
};

namespace layout_detail {

inline std::string Label(const toolkit::report::PageElement& e) {
  return e.name.toStdString() + " \"" + e.text.left(40).toStdString() + "\"";
}

inline std::string Mm(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f mm", v);
  return buffer;
}

// A code or a number: a run without blanks that holds a Latin letter or a digit.
inline bool SplitsACode(const QString& text, int at) {
  if (at <= 0 || at >= text.size()) return false;
  const auto blank = [&](int i) { return text[i].isSpace(); };
  if (blank(at - 1) || blank(at)) return false;
  int begin = at, end = at;
  while (begin > 0 && !blank(begin - 1)) --begin;
  while (end < text.size() && !blank(end)) ++end;
  static const QRegularExpression latin_or_digit(QStringLiteral("[0-9A-Za-z]"));
  return text.mid(begin, end - begin).contains(latin_or_digit);
}

// The least distance between two rectangles (0 when they meet).
inline double Gap(const QRectF& a, const QRectF& b) {
  const double dx = std::max({a.left() - b.right(), b.left() - a.right(), 0.0});
  const double dy = std::max({a.top() - b.bottom(), b.top() - a.bottom(), 0.0});
  return std::hypot(dx, dy);
}

}  // namespace layout_detail

// How a text is laid out: the renderer's own layout, unless a test plants another.
using TextLayouter = std::function<toolkit::report::TextLines(const toolkit::report::PageElement&)>;

// What is wrong on one page, one line per fault (empty: nothing).
inline std::vector<std::string> PageLayoutFaults(const toolkit::report::PageModel& model,
                                                 int index, const LayoutCheck& check = {},
                                                 const TextLayouter& layouter = {}) {
  using toolkit::report::PageElement;
  using namespace layout_detail;
  const auto& elements = model.pages[static_cast<size_t>(index)].elements;
  struct Laid {
    const PageElement* e;
    toolkit::report::TextLines lines;
  };
  std::vector<Laid> texts;
  std::vector<const PageElement*> rules;
  for (const PageElement& e : elements) {
    if (e.kind == PageElement::Kind::Line || e.kind == PageElement::Kind::Box) rules.push_back(&e);
    if (e.kind != PageElement::Kind::Text || e.text.trimmed().isEmpty()) continue;
    texts.push_back({&e, layouter ? layouter(e) : toolkit::report::LayOutText(e)});
  }
  std::vector<std::string> faults;
  for (const Laid& t : texts) {
    const PageElement& e = *t.e;
    for (size_t i = 1; i < t.lines.starts.size(); ++i)
      if (SplitsACode(e.text, t.lines.starts[i]))
        faults.push_back(Label(e) + " splits a code or number at \"" +
                         e.text.mid(t.lines.starts[i], 12).toStdString() + "\"");
    if (e.designed_height > 0 && e.rect.height() > e.designed_height + 1e-6 &&
        e.rect.bottom() > t.lines.lines_bottom + check.slack_mm)
      faults.push_back(Label(e) + " grew to " + Mm(e.rect.height()) + " for " +
                       std::to_string(t.lines.baselines.size()) + " line(s) that end " +
                       Mm(e.rect.bottom() - t.lines.lines_bottom) + " above its foot");
  }
  // Rows: texts whose rectangles start at one height, side by side.
  std::vector<const Laid*> by_top;
  for (const Laid& t : texts)
    if (!t.lines.baselines.empty()) by_top.push_back(&t);
  std::stable_sort(by_top.begin(), by_top.end(),
                   [](const Laid* a, const Laid* b) { return a->e->rect.top() < b->e->rect.top(); });
  for (size_t i = 0; i < by_top.size() && check.baseline_mm > 0; ++i)
    for (size_t j = i + 1; j < by_top.size(); ++j) {
      const Laid& a = *by_top[i];
      const Laid& b = *by_top[j];
      if (b.e->rect.top() - a.e->rect.top() > check.row_top_mm) break;
      const double apart = std::abs(a.lines.baselines.front() - b.lines.baselines.front());
      if (apart > check.baseline_mm)
        faults.push_back(Label(*a.e) + " and " + Label(*b.e) + " stand on baselines " +
                         Mm(apart) + " apart");
    }
  // Room between texts, and between a text and a rule or a box's edge.
  for (size_t i = 0; i < texts.size() && check.gap_mm > 0; ++i) {
    const QRectF& a = texts[i].lines.ink;
    if (a.isNull()) continue;
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const QRectF& b = texts[j].lines.ink;
      if (b.isNull()) continue;
      const double gap = Gap(a, b);
      if (gap < check.gap_mm)
        faults.push_back(Label(*texts[i].e) + " is " + Mm(gap) + " from " +
                         Label(*texts[j].e));
    }
    for (const PageElement* r : rules) {
      std::vector<QRectF> strokes;
      const QRectF box = r->rect.normalized();
      const double pen = r->pen_width / 2;
      if (r->kind == PageElement::Kind::Line) {
        strokes.push_back(box.adjusted(-pen, -pen, pen, pen));
      } else {
        strokes.push_back(QRectF(box.left() - pen, box.top() - pen, box.width() + 2 * pen, 2 * pen));
        strokes.push_back(QRectF(box.left() - pen, box.bottom() - pen, box.width() + 2 * pen, 2 * pen));
        strokes.push_back(QRectF(box.left() - pen, box.top() - pen, 2 * pen, box.height() + 2 * pen));
        strokes.push_back(QRectF(box.right() - pen, box.top() - pen, 2 * pen, box.height() + 2 * pen));
      }
      double gap = 1e9;
      for (const QRectF& s : strokes) gap = std::min(gap, Gap(a, s));
      if (gap < check.gap_mm)
        faults.push_back(Label(*texts[i].e) + " is " + Mm(gap) + " from the rule " +
                         r->name.toStdString());
    }
  }
  return faults;
}

// Every page's faults, each prefixed with its page number.
inline std::vector<std::string> LayoutFaults(const toolkit::report::PageModel& model,
                                             const LayoutCheck& check = {},
                                             const TextLayouter& layouter = {}) {
  std::vector<std::string> all;
  for (int p = 0; p < static_cast<int>(model.pages.size()); ++p)
    for (std::string& f : PageLayoutFaults(model, p, check, layouter))
      all.push_back("page " + std::to_string(p + 1) + ": " + std::move(f));
  return all;
}

}  // namespace vel_testing
