/*
 * Builds a text-only tool bar of five buttons and switches which of them can be clicked. It
 * connects no clicks itself: the owning window does that through the accessors and calls
 * SetEditing whenever its own state changes.
 */
#include "app/shell/record_toolbar.h"

#include <QToolButton>

namespace app::shell {
namespace {

QToolButton* AddButton(QToolBar* bar, const char* name, const QString& caption) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  bar->addWidget(b);
  return b;
}

}  // namespace

RecordToolbar::RecordToolbar(const QString& save_caption, const QString& close_caption,
                             QWidget* parent)
    : QToolBar(parent) {
  setObjectName("ToolBar1");
  edit_ = AddButton(this, "SpeedButton3", QString::fromUtf8("แ&ก้ไข"));
  refresh_ = AddButton(this, "SpeedButton11", "Refresh");
  cancel_ = AddButton(this, "SpeedButton6", QString::fromUtf8("&ยกเลิก"));
  save_ = AddButton(this, "SpeedButton8", save_caption);
  addSeparator();
  close_ = AddButton(this, "SpeedButton2", close_caption);
  SetEditing(false);
}

void RecordToolbar::SetEditing(bool editing) {
  edit_->setEnabled(!editing);
  close_->setEnabled(!editing);
  // Refresh works in both states, so the owner's handler must expect a click in the middle of an
  // edit.
  refresh_->setEnabled(true);
  cancel_->setEnabled(editing);
  save_->setEnabled(editing);
}

}  // namespace app::shell
