#include "toolkit/forms/later_panels.h"

#include <QHeaderView>
#include <QLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace toolkit::forms {

namespace {

constexpr const char* kShownLater = "vel_shown_later";
constexpr const char* kReplaces = "vel_shown_later_replaces";

// The height of a header row, whether or not the list has its columns yet (a list often
// gets them when it is first filled): a section with a Thai caption, as the style draws it.
int HeaderHeight(const QHeaderView& header) {
  if (header.isHidden()) return 0;
  QStyleOptionHeader option;
  option.initFrom(&header);
  option.text = QString::fromUtf8("รหัสชื่อ");
  option.orientation = Qt::Horizontal;
  const QSize section =
      header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header);
  return std::max(section.height(), header.sizeHint().height());
}

// A layout caches its size hints, and so does each layout nested in it; a widget shown or
// hidden clears only its parent's outermost layout.
void Invalidate(QLayoutItem& item) {
  item.invalidate();
  if (QLayout* layout = item.layout())
    for (int i = 0; QLayoutItem* child = layout->itemAt(i); ++i) Invalidate(*child);
}

// Every layout between a panel shown or hidden and its window measures anew.
void Remeasure(QWidget& panel, QWidget& window) {
  for (QWidget* w = panel.parentWidget(); w; w = w->parentWidget()) {
    if (w->layout()) Invalidate(*w->layout());
    if (w == &window) break;
    w->updateGeometry();
  }
}

}  // namespace

void ShownLater(QWidget& panel, QWidget* replaced) {
  panel.setProperty(kShownLater, true);
  panel.setProperty(kReplaces, QVariant::fromValue(static_cast<QObject*>(replaced)));
}

void KeepRowsInView(QTableView& list, int rows) {
  const int scroll_bar = list.horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                             ? 0
                             : list.horizontalScrollBar()->sizeHint().height();
  list.setMinimumHeight(2 * list.frameWidth() + HeaderHeight(*list.horizontalHeader()) +
                        rows * list.verticalHeader()->defaultSectionSize() + scroll_bar);
}

void KeepTextWhole(QPlainTextEdit& note) {
  // Each line laid out as the note lays it out (shaped, with the faces that fill in for
  // its characters): the font's line spacing alone came out a line short.
  double widest = 0, tall = 0;
  for (QTextBlock b = note.document()->begin(); b.isValid(); b = b.next()) {
    QTextLayout layout(b.text(), note.font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    widest = std::max(widest, line.naturalTextWidth());
    tall += line.height();
  }
  // The document's margin on both sides, the frame, and the cursor's width at a line's end.
  const int margins = 2 * static_cast<int>(std::ceil(note.document()->documentMargin())) +
                      2 * note.frameWidth() + note.cursorWidth() + 1;
  // Room for a vertical scroll bar too: a note laid out once narrower (as its window is
  // built) wraps a line, shows the bar for it, and the bar keeps it wrapped.
  const int scroll_bar = note.verticalScrollBar()->sizeHint().width();
  note.setMinimumSize(static_cast<int>(std::ceil(widest)) + margins + scroll_bar,
                      static_cast<int>(std::ceil(tall)) + margins);
}

QSize OpeningSize(QWidget& window) {
  QSize size =
      window.sizeHint().expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
  if (window.isVisible()) return size;
  for (QWidget* panel : window.findChildren<QWidget*>()) {
    if (!panel->property(kShownLater).toBool() || !panel->isHidden()) continue;
    auto* replaced = qobject_cast<QWidget*>(panel->property(kReplaces).value<QObject*>());
    const bool swap = replaced && !replaced->isHidden();
    panel->setVisible(true);
    if (swap) replaced->setVisible(false);
    Remeasure(*panel, window);
    size = size.expandedTo(window.minimumSizeHint());
    if (swap) replaced->setVisible(true);
    panel->setVisible(false);
    Remeasure(*panel, window);
  }
  return size;
}

namespace {

// The width a list needs to show every column whole, beside its row numbers and the
// vertical scroll bar its rows may bring.
int ColumnsWidth(QTableView& list) {
  // A last column that stretches over the room left takes what it is given: its default
  // width counts.
  const QHeaderView& header = *list.horizontalHeader();
  int columns = 0;
  for (int i = 0, last = header.count() - 1; i <= last; ++i) {
    if (header.isSectionHidden(header.logicalIndex(i))) continue;
    const int size = header.sectionSize(header.logicalIndex(i));
    columns += i == last && header.stretchLastSection()
                   ? std::min(size, header.defaultSectionSize())
                   : size;
  }
  int width = 2 * list.frameWidth() + columns;
  if (!list.verticalHeader()->isHidden())
    width +=
        list.verticalHeader()->sizeHint().expandedTo(list.verticalHeader()->minimumSize()).width();
  if (list.verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
    width += list.verticalScrollBar()->sizeHint().width();
  return width;
}

// The width a page control needs to show every tab whole, without the tab bar's arrows.
int TabsWidth(QTabWidget& pages) {
  int width = pages.tabBar()->sizeHint().width();
  for (const Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner})
    if (QWidget* w = pages.cornerWidget(corner); w && !w->isHidden())
      width += w->sizeHint().width();
  // The pane's frame beside the tabs.
  return width + 2 * pages.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &pages);
}

}  // namespace

int MissingWidth(QWidget& window) {
  int missing = 0;
  for (QTableView* list : window.findChildren<QTableView*>())
    if (list->isVisibleTo(&window))
      missing = std::max(missing, ColumnsWidth(*list) - list->width());
  for (QTabWidget* pages : window.findChildren<QTabWidget*>())
    if (pages->isVisibleTo(&window))
      missing = std::max(missing, TabsWidth(*pages) - pages->width());
  return missing;
}

}  // namespace toolkit::forms
