/*
 * Builds the grids and the navigator of the register windows and holds the behaviour of their
 * search text and drop-down list. The widgets know nothing of the stores: rows come through a
 * model or a grid the caller fills, and moves go back through callbacks. Widgets made here get a
 * Qt parent, which owns and deletes them.
 */
#include "app/shell/registers/register_support.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

#include "toolkit/forms/navigator.h"

namespace app::shell::registers {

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

QTableView* MakeView(QWidget* parent, const char* name) {
  auto* view = new QTableView(parent);
  view->setObjectName(name);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->verticalHeader()->hide();
  view->horizontalHeader()->setStretchLastSection(true);
  return view;
}

void SetCurrentRow(QTableView* view, int row) {
  QAbstractItemModel* model = view->model();
  if (!model || row < 0) return;
  while (row >= model->rowCount() && model->canFetchMore({})) model->fetchMore({});
  // A row beyond the last one fetched gives an invalid index, and the selection then stays as it
  // was.
  const QModelIndex index = model->index(row, 0);
  if (!index.isValid() || !view->selectionModel()) return;
  // This emits selectionChanged like a person's own move, so a listener that must tell them apart
  // needs a flag around the call.
  view->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  view->scrollTo(index);
}

// In a field limited to 5 characters, ABCDEFG is remembered as ABCDE, so Code still finds the
// choice.
void SearchChoice::Choose(const std::string& value, const std::string& code) {
  text_->setText(QString::fromStdString(value));
  // The text as the field holds it (a field of limited length cuts a longer value): the
  // choice holds while the field reads so.
  chosen_.Choose(code, text_->text().toStdString());
}

std::optional<std::string> SearchChoice::Code() const {
  return chosen_.HeldBy(text_->text().toStdString());
}

void CloseUpComboBox::hidePopup() {
  // Qt closes the list also when the box is turned off, with no list open.
  const bool was_open = view() && view()->isVisible();
  QComboBox::hidePopup();
  // Runs after the base class has closed the list, so the callback may move the focus.
  if (was_open && on_close_up_) on_close_up_();
}

toolkit::forms::Navigator* AddNavigator(QWidget* owner, QBoxLayout* layout,
                                         std::function<int()> current,
                                         std::function<int()> count,
                                         std::function<void(int)> go) {
  using toolkit::forms::Navigator;
  auto* navigator = new Navigator(owner);
  navigator->setObjectName("DBNavigator1");
  layout->addWidget(navigator);
  // The callbacks are captured by copy and outlive this call; the connection ends with owner.
  QObject::connect(navigator, &Navigator::Clicked, owner, [=](Navigator::Button b) {
    // Nothing is clamped here: Prior on row 0 asks for -1, Next on the last of 5 rows asks for 5,
    // and Last on an empty list asks for -1. go has to cope with these.
    go(b == Navigator::Button::First   ? 0
       : b == Navigator::Button::Prior ? current() - 1
       : b == Navigator::Button::Next  ? current() + 1
                                       : count() - 1);
  });
  return navigator;
}

}  // namespace app::shell::registers
