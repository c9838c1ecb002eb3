#pragma once
// The record navigator of the register windows: first, prior, next and last buttons.
// It knows no data; the window connects Clicked to its list and tells it, through
// SetPosition, whether the list is at its first or last record so the buttons that cannot
// move are disabled.
#include <QWidget>

class QToolButton;

namespace toolkit::forms {

class Navigator : public QWidget {
  Q_OBJECT

 public:
  enum class Button { First, Prior, Next, Last };

  explicit Navigator(QWidget* parent = nullptr);

  // at_first / at_last: the list's position; both true for an empty list.
  void SetPosition(bool at_first, bool at_last);
  QToolButton* ButtonOf(Button button) const;

 signals:
  void Clicked(toolkit::forms::Navigator::Button button);

 private:
  QToolButton* buttons_[4] = {};
};

}  // namespace toolkit::forms
