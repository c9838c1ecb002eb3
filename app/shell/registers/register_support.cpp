#include "app/shell/registers/register_support.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

#include "platform/forms/navigator.h"
#include "platform/text/number_text.h"

namespace app::shell::registers {

std::string ValueOf(const Row& row, const char* column) {
  auto it = row.find(column);
  return it == row.end() ? std::string() : it->second;
}

std::string Shortest(const std::string& text) {
  double number = 0;
  if (text.empty() || !platform::text::TryStrToFloat(text, &number)) return text;
  return platform::text::FloatToStr(number);
}

void RowList::Set(std::vector<Row> fresh) {
  rows = std::move(fresh);
  if (current >= Count()) current = Count() - 1;
}

Row RowList::Current() const {
  if (current < 0 || current >= Count()) return {};
  return rows[current];
}

void RowList::MoveTo(int index) { current = rows.empty() ? -1 : std::clamp(index, 0, Count() - 1); }

int RowList::Find(const char* column, const std::string& text, bool partial) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string value = ValueOf(rows[i], column);
    if (partial ? value.compare(0, text.size(), text) == 0 : FoldCase(value) == FoldCase(text))
      return i;
  }
  return -1;
}

QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headings) {
  auto* grid = new QTableWidget(parent);
  grid->setObjectName(name);
  grid->setColumnCount(static_cast<int>(headings.size()));
  grid->setHorizontalHeaderLabels(headings);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  return grid;
}

platform::forms::Navigator* AddNavigator(QWidget* owner, QBoxLayout* layout,
                                         std::function<int()> current,
                                         std::function<int()> count,
                                         std::function<void(int)> go) {
  using platform::forms::Navigator;
  auto* navigator = new Navigator(owner);
  navigator->setObjectName("DBNavigator1");
  layout->addWidget(navigator);
  QObject::connect(navigator, &Navigator::Clicked, owner, [=](Navigator::Button b) {
    go(b == Navigator::Button::First   ? 0
       : b == Navigator::Button::Prior ? current() - 1
       : b == Navigator::Button::Next  ? current() + 1
                                       : count() - 1);
  });
  return navigator;
}

}  // namespace app::shell::registers
