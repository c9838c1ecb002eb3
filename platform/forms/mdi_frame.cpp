#include "platform/forms/mdi_frame.h"

namespace platform::forms {

MdiFrame::MdiFrame(QWidget* parent) : QMainWindow(parent), area_(new QMdiArea(this)) {
  area_->setObjectName("MdiArea");
  setCentralWidget(area_);
}

QMdiSubWindow* MdiFrame::OpenChild(QWidget* window) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* sub = area_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // A window that closes itself takes its frame along (queued: the frame may be the one
  // being destroyed, and then the call is dropped).
  connect(window, &QObject::destroyed, sub, &QMdiSubWindow::close, Qt::QueuedConnection);
  window->show();
  area_->setActiveSubWindow(sub);
  return sub;
}

QList<QWidget*> MdiFrame::Children() const {
  QList<QWidget*> windows;
  for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder))
    if (sub->widget()) windows.append(sub->widget());
  return windows;
}

void MdiFrame::RestoreChild(QWidget* window) {
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    if (sub->widget() == window) {
      sub->showNormal();
      area_->setActiveSubWindow(sub);
      return;
    }
  }
}

void MdiFrame::CloseChild(QWidget* window) {
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    if (sub->widget() != window) continue;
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

void MdiFrame::CloseAllChildren() {
  for (QWidget* window : Children()) CloseChild(window);
}

}  // namespace platform::forms
