#include "toolkit/forms/later_panels.h"

#include <QHeaderView>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVariant>
#include <algorithm>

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

}  // namespace toolkit::forms
