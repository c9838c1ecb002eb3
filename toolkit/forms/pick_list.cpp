#include "toolkit/forms/pick_list.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QTimer>
#include <utility>

#include "platform/dataset/chosen_row.h"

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
    // The entry chosen is where the step starts while the text is still its own (two
    // salespeople of one name); a text typed names the first entry of it.
    const int listed =
        text.trimmed().isEmpty() ? -1 : HeldEntry(box_).value_or(box_->findText(text));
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

// The box activates an entry both when its list closes on a choice and when an arrow key
// steps through it closed. A choice from the list hides the list first, in the same turn
// of the event loop: an activation that follows the list's hiding before the loop turns
// again is a choice from it.
class DropDownChoice : public QObject {
 public:
  DropDownChoice(QComboBox* box, std::function<void()> chosen)
      : QObject(box), chosen_(std::move(chosen)) {
    box->view()->window()->installEventFilter(this);
    connect(box, &QComboBox::activated, this, [this] {
      if (std::exchange(list_closed_, false)) chosen_();
    });
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      list_closed_ = true;
      QTimer::singleShot(0, this, [this] { list_closed_ = false; });
    }
    return false;
  }

 private:
  std::function<void()> chosen_;
  bool list_closed_ = false;
};

}  // namespace

std::optional<int> HeldEntry(const QComboBox* box, int index, const QString& text) {
  if (!box || index < 0 || index >= box->count()) return std::nullopt;
  return platform::dataset::HeldChoice<int>(index, box->itemText(index).toStdString(),
                                            text.toStdString());
}

std::optional<int> HeldEntry(const QComboBox* box) {
  return box ? HeldEntry(box, box->currentIndex(), box->currentText()) : std::nullopt;
}

void PickFromFirstOnArrows(QComboBox* box) {
  if (box) box->installEventFilter(new PickListKeys(box));
}

void OnChosenFromDropDown(QComboBox* box, std::function<void()> chosen) {
  if (box) new DropDownChoice(box, std::move(chosen));
}

}  // namespace toolkit::forms
