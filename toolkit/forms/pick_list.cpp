#include "toolkit/forms/pick_list.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace toolkit::forms {
namespace {

class PickListKeys : public QObject {
 public:
  explicit PickListKeys(QComboBox* box) : QObject(box), box_(box) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_ || event->type() != QEvent::KeyPress) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    if (key != Qt::Key_Down && key != Qt::Key_Up) return false;
    // Alt with an arrow opens or closes the list: that picks nothing.
    if (press->modifiers() & Qt::AltModifier) return false;
    const QString text = box_->currentText();
    const int listed = text.trimmed().isEmpty() ? -1 : box_->findText(text);
    if (listed >= 0) {
      // Qt steps from the current index, which may be an entry picked before the text
      // was typed over.
      if (listed != box_->currentIndex()) box_->setCurrentIndex(listed);
      return false;
    }
    for (int i = 0; i < box_->count(); ++i) {
      if (box_->itemText(i).trimmed().isEmpty()) continue;
      box_->setCurrentIndex(i);
      emit box_->activated(i);
      emit box_->textActivated(box_->itemText(i));
      return true;
    }
    return false;
  }

 private:
  QComboBox* box_;
};

}  // namespace

void PickFromFirstOnArrows(QComboBox* box) {
  if (box) box->installEventFilter(new PickListKeys(box));
}

}  // namespace toolkit::forms
