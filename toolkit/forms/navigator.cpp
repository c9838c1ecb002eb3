/*
 * Builds a row of buttons from one table and reports every click through a single signal that
 * carries which button it was. The enum value doubles as the index into the button array, so
 * creation, lookup and enabling must agree on it.
 */
#include "toolkit/forms/navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace toolkit::forms {

Navigator::Navigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  struct Face {
    Button button;
    const char* name;
    Qt::ArrowType arrow;
    const char* text;
  };
  const Face faces[] = {{Button::First, "First", Qt::NoArrow, "|<"},
                        {Button::Prior, "Prior", Qt::LeftArrow, "<"},
                        {Button::Next, "Next", Qt::RightArrow, ">"},
                        {Button::Last, "Last", Qt::NoArrow, ">|"}};
  for (const Face& face : faces) {
    auto* b = new QToolButton(this);
    b->setObjectName(face.name);
    b->setToolTip(face.name);
    // Qt has no arrow type for a jump to either end, so those two buttons show text.
    if (face.arrow != Qt::NoArrow)
      b->setArrowType(face.arrow);
    else
      b->setText(face.text);
    Button which = face.button;
    connect(b, &QToolButton::clicked, this, [this, which] { emit Clicked(which); });
    buttons_[static_cast<int>(which)] = b;
    layout->addWidget(b);
  }
}

// Each flag governs a pair, so a list of one record, at both ends, disables all four.
void Navigator::SetPosition(bool at_first, bool at_last) {
  ButtonOf(Button::First)->setEnabled(!at_first);
  ButtonOf(Button::Prior)->setEnabled(!at_first);
  ButtonOf(Button::Next)->setEnabled(!at_last);
  ButtonOf(Button::Last)->setEnabled(!at_last);
}

QToolButton* Navigator::ButtonOf(Button button) const { return buttons_[static_cast<int>(button)]; }

}  // namespace toolkit::forms
