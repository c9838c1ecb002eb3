// Windows opened by the frame at a size that holds the panels they show later.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "toolkit/forms/later_panels.h"
#include "toolkit/forms/mdi_frame.h"
#include "toolkit/forms/radio_group.h"

namespace toolkit::forms {
namespace {

// A window as the program's are made: fields in view, a search panel (a choice, a text, a
// list and a button) that stands in their place later, and a list of names that shows
// later in a box in a row of choices, a layout further down.
struct PanelWindow {
  PanelWindow() {
    auto* layout = new QVBoxLayout(window);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* row = new QHBoxLayout;
    top->addLayout(row);
    top->addStretch();
    top->addWidget(new QPushButton("run", window));
    auto* box = new QGroupBox("salesperson", window);
    (new QHBoxLayout(box))->addWidget(names);
    names->setMinimumWidth(900);
    names->hide();
    row->addWidget(box);
    fields->setMinimumHeight(60);
    layout->addWidget(fields);
    auto* v = new QVBoxLayout(panel);
    v->addWidget(choice);
    v->addWidget(text);
    auto* model = new QStandardItemModel(0, 2, list);
    model->setHorizontalHeaderLabels({QString::fromUtf8("รหัส"), QString::fromUtf8("ชื่อ")});
    list->setModel(model);
    KeepRowsInView(*list);
    v->addWidget(list);
    v->addWidget(back);
    panel->hide();
    layout->addWidget(panel, 1);
    ShownLater(*panel, fields);
    ShownLater(*names);
    // Measured once already, as a window that sizes itself is: its layouts hold their hints.
    window->resize(window->sizeHint());
  }
  QWidget* window = new QWidget;
  QWidget* names = new QLineEdit;
  QWidget* fields = new QLabel("fields", window);
  QWidget* panel = new QWidget(window);
  RadioGroup* choice = new RadioGroup("by", {"code", "name"}, panel, 2);
  QLineEdit* text = new QLineEdit(panel);
  QTableView* list = new QTableView(panel);
  QPushButton* back = new QPushButton("back", panel);
};

TEST(LaterPanels, TheFrameOpensAWindowAtASizeThatHoldsEachPanel) {
  MdiFrame frame;
  frame.resize(1366, 768);
  frame.show();
  PanelWindow w;
  QMdiSubWindow* sub = frame.OpenChild(w.window);
  QApplication::processEvents();
  // Measuring showed nothing: the window opens as it was made.
  EXPECT_TRUE(w.panel->isHidden());
  EXPECT_TRUE(w.names->isHidden());
  EXPECT_TRUE(w.fields->isVisible());

  const QSize opened = sub->size();
  w.fields->hide();
  w.panel->show();
  QApplication::processEvents();
  EXPECT_EQ(sub->size(), opened);
  for (QWidget* c : std::initializer_list<QWidget*>{w.choice, w.text, w.back})
    EXPECT_GE(c->height(), c->sizeHint().height()) << c->metaObject()->className();
  EXPECT_GE(w.list->viewport()->height(), kRowsInView * w.list->verticalHeader()->defaultSectionSize());
  EXPECT_GE(w.list->horizontalHeader()->height(), w.list->horizontalHeader()->sizeHint().height());

  w.panel->hide();
  w.fields->show();
  w.names->show();
  QApplication::processEvents();
  EXPECT_GE(w.names->width(), 900) << "the nested part has its width";
  frame.CloseAllChildren();
}

// A panel that stands in place of fields takes their room, not room beside them: shorter
// than the fields it adds nothing to the opening height, taller it adds only what it
// needs beyond them. Measured beside them, a register opened taller than the screen.
TEST(LaterPanels, APanelInPlaceOfFieldsIsMeasuredInTheirRoom) {
  const int kFields = 400;
  for (int panel_height : {300, 600}) {
    SCOPED_TRACE(panel_height);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* fields = new QLabel("fields", &window);
    fields->setMinimumHeight(kFields);
    layout->addWidget(fields);
    auto* panel = new QWidget(&window);
    panel->setMinimumHeight(panel_height);
    layout->addWidget(panel);
    panel->hide();
    const QSize alone = OpeningSize(window);
    ShownLater(*panel, fields);
    const QSize opening = OpeningSize(window);
    EXPECT_EQ(opening.width(), alone.width());
    EXPECT_EQ(opening.height(), alone.height() + std::max(0, panel_height - kFields));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(fields->isHidden());
  }
}

TEST(LaterPanels, AVisibleWindowIsNotMeasuredWithItsPanels) {
  PanelWindow w;
  w.window->show();
  QApplication::processEvents();
  const QSize hint = w.window->sizeHint().expandedTo(w.window->minimumSizeHint());
  EXPECT_EQ(OpeningSize(*w.window), hint);
  EXPECT_TRUE(w.panel->isHidden());
  delete w.window;
}

}  // namespace
}  // namespace toolkit::forms
