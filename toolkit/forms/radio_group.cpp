/*
 * Lays out radio buttons whose group id is their position in the item list, so the checked id
 * serves directly as the value.
 */
#include "toolkit/forms/radio_group.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QRadioButton>

namespace toolkit::forms {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent,
                       int columns)
    : QGroupBox(caption, parent) {
  auto* layout = new QGridLayout(this);
  columns = columns < 1 ? 1 : columns;
  // Rounds up: 5 items in 2 columns give 3 rows, items 0 to 2 in the first column. With no items
  // rows is 0, but the loop that divides by it never runs.
  int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(QString("item%1").arg(i));
    group_.addButton(button, i);
    layout->addWidget(button, i % rows, i / rows);
  }
  group_.setExclusive(true);
  // A change toggles two buttons; only the one turned on is reported, so clearing emits nothing.
  connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) emit ItemIndexChanged(id);
  });
}

int RadioGroup::ItemIndex() const { return group_.checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  if (Count() == 0) return;
  if (index < 0) {
    if (QAbstractButton* checked = group_.checkedButton()) {
      // An exclusive group refuses to uncheck its checked button.
      group_.setExclusive(false);
      checked->setChecked(false);
      group_.setExclusive(true);
    }
    return;
  }
  if (index >= Count()) index = Count() - 1;
  group_.button(index)->setChecked(true);
}

QString RadioGroup::ItemText(int index) const {
  QAbstractButton* button = group_.button(index);
  return button ? button->text() : QString();
}

}  // namespace toolkit::forms
