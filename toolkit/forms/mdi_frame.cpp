#include "toolkit/forms/mdi_frame.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>

#include "toolkit/forms/later_panels.h"

namespace toolkit::forms {

MdiFrame::MdiFrame(QWidget* parent) : QMainWindow(parent), area_(new QMdiArea(this)) {
  area_->setObjectName("MdiArea");
  // Closing the window in front brings back the one the person was in before it, and one
  // Ctrl+Tab goes back to it too; in Qt's own order (the order the windows were opened)
  // closing one brought the first window opened forward, the login window, and the next
  // key went there.
  area_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
  setCentralWidget(area_);
}

namespace {

// Marks the scroll area that carries a window taller or wider than the frame's room.
constexpr const char* kCarrier = "vel_scroll_carrier";

// The scroll area that carries a window: closing it asks the window first, so a window's
// own close handling runs however its frame is closed.
class CarrierScrollArea : public QScrollArea {
 protected:
  void closeEvent(QCloseEvent* event) override {
    if (widget() && !widget()->close()) {
      event->ignore();
      return;
    }
    event->accept();
  }
};

QWidget* WindowOf(QMdiSubWindow* sub) {
  QWidget* content = sub->widget();
  if (auto* scroll = qobject_cast<QScrollArea*>(content);
      scroll && scroll->property(kCarrier).toBool())
    return scroll->widget();
  return content;
}

}  // namespace

QMdiSubWindow* MdiFrame::OpenChild(QWidget* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Every window opens at the top left of the frame and within it: one that needs more
  // room than the frame has scrolls inside its own frame instead of running off screen.
  const QSize room = area_->viewport()->size();
  const int title = area_->style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const int border = 2 * area_->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  // A minimum the window sets itself counts too: a frame smaller than it cuts the window
  // off at the frame's edge. So does the room of the panels it shows later.
  const QSize wanted = OpeningSize(*window) + QSize(border, title + border);
  QWidget* content = window;
  if (!room.isEmpty() && (wanted.width() > room.width() || wanted.height() > room.height())) {
    auto* scroll = new CarrierScrollArea;
    scroll->setProperty(kCarrier, true);
    scroll->setObjectName(window->objectName() + "Scroll");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(window);
    scroll->setWindowTitle(window->windowTitle());
    scroll->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QWidget::windowTitleChanged, scroll, &QWidget::setWindowTitle);
    content = scroll;
  }
  QMdiSubWindow* sub = area_->addSubWindow(content);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->installEventFilter(this);
  sub->move(0, 0);
  if (!room.isEmpty()) sub->resize(wanted.boundedTo(room));
  // A window that closes itself takes its frame along (queued: the frame may be the one
  // being destroyed, and then the call is dropped).
  connect(window, &QObject::destroyed, sub, &QMdiSubWindow::close, Qt::QueuedConnection);
  content->show();
  window->show();
  // Shown, it has its columns: as wide as they and its tabs need, where the frame has room.
  if (const int missing = MissingWidth(*window); missing > 0 && !room.isEmpty())
    sub->resize(std::min(sub->width() + missing, room.width()), sub->height());
  area_->setActiveSubWindow(sub);
  return sub;
}

QList<QWidget*> MdiFrame::Children() const {
  QList<QWidget*> windows;
  for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder))
    if (QWidget* window = WindowOf(sub)) windows.append(window);
  return windows;
}

void MdiFrame::RestoreChild(QWidget* window) {
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    if (WindowOf(sub) == window) {
      sub->showNormal();
      area_->setActiveSubWindow(sub);
      return;
    }
  }
}

void MdiFrame::CloseChild(QWidget* window) {
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    if (WindowOf(sub) != window) continue;
    if (!sub->close()) {
      area_->removeSubWindow(sub);
      delete sub;
    } else if (area_->subWindowList().contains(sub)) {
      // Its deletion is deferred; it must leave the list now.
      area_->removeSubWindow(sub);
      sub->deleteLater();
    }
    return;
  }
}

bool MdiFrame::eventFilter(QObject* watched, QEvent* event) {
  auto* sub = qobject_cast<QMdiSubWindow*>(watched);
  if (!sub || event->type() != QEvent::Close || event == closing_ ||
      area_->currentSubWindow() != sub)
    return QMainWindow::eventFilter(watched, event);
  // Qt hides a closing child with its focus in it and passes the focus along the frame's tab
  // order, into the window opened after it, which that makes active (whatever the
  // activation order says). Once the child has agreed to close, the window active before it
  // takes its turn first, and the focus with it.
  QPointer<QMdiSubWindow> guard(sub);
  closing_ = event;
  QCoreApplication::sendEvent(sub, event);
  closing_ = nullptr;
  if (guard && event->isAccepted()) {
    QList<QMdiSubWindow*> history = area_->subWindowList(QMdiArea::ActivationHistoryOrder);
    history.removeAll(sub);
    while (!history.isEmpty() && history.back()->isHidden()) history.removeLast();
    if (!history.isEmpty()) area_->setActiveSubWindow(history.back());
  }
  return true;
}

void MdiFrame::CloseAllChildren() {
  for (QWidget* window : Children()) CloseChild(window);
}

}  // namespace toolkit::forms
