#include "platform/forms/field_width.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>
#include <algorithm>

namespace platform::forms {

namespace {

constexpr char kMaxLength[] = "maxLength";
constexpr char kFull[] = "fieldFull";
constexpr char kOwnToolTip[] = "fieldOwnToolTip";
constexpr char kWatched[] = "fieldWatched";

QString FullNote(int width) {
  return QString::fromUtf8("ช่องนี้เต็มแล้ว รับได้ไม่เกิน %1 ตัวอักษร").arg(width);
}

void ShowFullNote(QWidget* field, int width) {
  QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), FullNote(width), field);
}

// A field that holds as many characters as its column takes says so in its tooltip, so a
// character typed or pasted past the width is not dropped without a sign.
void MarkFull(QWidget* field, int length, int width) {
  const bool full = width > 0 && length >= width;
  if (field->property(kFull).toBool() == full) return;
  field->setProperty(kFull, full);
  if (full) {
    const QString own = field->toolTip();
    field->setProperty(kOwnToolTip, own);
    field->setToolTip(own.isEmpty() ? FullNote(width) : own + "\n" + FullNote(width));
  } else {
    field->setToolTip(field->property(kOwnToolTip).toString());
  }
}

// Shows the note where the person meets the width: when their typing or pasting fills the
// field, and at every character typed into a full one.
class FullFieldNotes : public QObject {
 public:
  explicit FullFieldNotes(QWidget* field) : QObject(field) { field->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* field = static_cast<QWidget*>(watched);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool typing = !key->text().isEmpty() && key->text()[0].isPrint() &&
                        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int width = FieldWidth(field);
    auto* edit = qobject_cast<QLineEdit*>(field);
    const bool selected = edit ? edit->hasSelectedText() : false;
    if (typing && !selected && field->property(kFull).toBool()) ShowFullNote(field, width);
    return false;
  }
};

void WatchFullness(QWidget* field) {
  if (field->property(kWatched).toBool()) return;
  field->setProperty(kWatched, true);
  new FullFieldNotes(field);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
      MarkFull(edit, static_cast<int>(text.size()), edit->maxLength());
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
      if (text.size() >= edit->maxLength()) ShowFullNote(edit, edit->maxLength());
    });
  }
}

void CutBack(QPlainTextEdit* memo) {
  int width = memo->property(kMaxLength).toInt();
  QString text = memo->toPlainText();
  if (width <= 0 || text.size() <= width) return;
  QTextCursor cursor = memo->textCursor();
  int position = std::min(cursor.position(), width);
  memo->setPlainText(text.left(width));
  cursor = memo->textCursor();
  cursor.setPosition(position);
  memo->setTextCursor(cursor);
  // Cut back from what was typed or pasted: the memo says how much it takes.
  MarkFull(memo, width, width);
  ShowFullNote(memo, width);
}

}  // namespace

void SetFieldWidth(QWidget* field, int width) {
  if (!field || width <= 0) return;
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setMaxLength(width);
    WatchFullness(edit);
    MarkFull(edit, static_cast<int>(edit->text().size()), width);
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    if (combo->lineEdit()) {
      combo->lineEdit()->setMaxLength(width);
      WatchFullness(combo->lineEdit());
    }
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    bool connected = memo->property(kMaxLength).isValid();
    memo->setProperty(kMaxLength, width);
    if (!connected) {
      QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
        CutBack(memo);
        const int width = memo->property(kMaxLength).toInt();
        MarkFull(memo, static_cast<int>(memo->toPlainText().size()), width);
      });
      new FullFieldNotes(memo);
    }
    CutBack(memo);
  }
}

bool FieldIsFull(const QWidget* field) { return field && field->property(kFull).toBool(); }

int FieldWidth(const QWidget* field) {
  if (auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->maxLength();
  if (auto* combo = qobject_cast<const QComboBox*>(field))
    return combo->lineEdit() ? combo->lineEdit()->maxLength() : 0;
  if (field) return field->property(kMaxLength).toInt();
  return 0;
}

}  // namespace platform::forms
