#pragma once
// The program's main-window frame: a QMdiArea that holds every other window. A window
// opened here is an MDI child deleted when it is closed, so each menu click makes a fresh
// one; the frame can find an open window by its class and close them all (logging out or
// changing user must leave no window of the previous user usable). Closing the window in
// front makes the one active before it active again (the activation history decides, not
// the order the windows were opened in).
#include <QList>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace toolkit::forms {

class MdiFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit MdiFrame(QWidget* parent = nullptr);

  QMdiArea* Area() const { return area_; }

  // Makes window an MDI child (the frame takes ownership), shows it and activates it.
  QMdiSubWindow* OpenChild(QWidget* window);
  // The windows open now, oldest first.
  QList<QWidget*> Children() const;
  // The first open window of class T, or nullptr.
  template <typename T>
  T* FindChildWindow() const {
    for (QWidget* w : Children())
      if (auto* t = qobject_cast<T*>(w)) return t;
    return nullptr;
  }
  // Brings an open window back to its normal state and activates it.
  void RestoreChild(QWidget* window);
  // Closes a window; one that refuses to close is destroyed all the same.
  void CloseChild(QWidget* window);
  // Closes every window the same way.
  void CloseAllChildren();

 protected:
  // A child closing while it is the active one hands its turn to the child active before it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMdiArea* area_;
  // The close event being delivered to its child by eventFilter.
  const QEvent* closing_ = nullptr;
};

}  // namespace toolkit::forms
