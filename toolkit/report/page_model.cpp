/*
 * Writes a page model as plain text in element order, with fixed formats for numbers so that two
 * dumps can be compared as strings.
 */
#include "toolkit/report/page_model.h"

namespace toolkit::report {
namespace {

// Always one decimal: 12 gives "12.0" and 12.34 gives "12.3", so smaller differences in position
// do not show.
QString Mm(double v) { return QString::number(v, 'f', 1); }

QString RectText(const QRectF& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(Mm(r.x()), Mm(r.y()), Mm(r.width()), Mm(r.height()));
}

const char* PenName(PenStyle pen) {
  switch (pen) {
    case PenStyle::Solid: return "solid";
    case PenStyle::Dotted: return "dotted";
    case PenStyle::Dashed: return "dashed";
  }
  return "";
}

}  // namespace

QString PageModel::Dump() const {
  QString out;
  for (size_t p = 0; p < pages.size(); ++p) {
    out += QStringLiteral("page %1\n").arg(p + 1);
    for (const PageElement& e : pages[p].elements) {
      switch (e.kind) {
        case PageElement::Kind::Text:
          // All three strings go into one arg call, which fills the places in a single pass; a
          // "%1" inside the report's own text is therefore printed, not replaced.
          out += QStringLiteral("  text %1 %2 \"%3\"\n").arg(e.name, RectText(e.rect), e.text);
          break;
        case PageElement::Kind::Line:
          out += QStringLiteral("  line %1 %2,%3-%4,%5 %6\n")
                     .arg(e.name, Mm(e.rect.left()), Mm(e.rect.top()), Mm(e.rect.right()),
                          Mm(e.rect.bottom()), QLatin1String(PenName(e.pen)));
          break;
        case PageElement::Kind::Box:
          out += QStringLiteral("  box %1 %2\n").arg(e.name, RectText(e.rect));
          break;
        case PageElement::Kind::Image:
          out += QStringLiteral("  image %1 %2\n").arg(e.name, RectText(e.rect));
          break;
        case PageElement::Kind::Custom:
          out += QStringLiteral("  custom %1 %2\n").arg(e.name, RectText(e.rect));
          break;
      }
    }
  }
  return out;
}

}  // namespace toolkit::report
