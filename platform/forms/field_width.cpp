#include "platform/forms/field_width.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

namespace platform::forms {

namespace {

constexpr char kMaxLength[] = "maxLength";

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
}

}  // namespace

void SetFieldWidth(QWidget* field, int width) {
  if (!field || width <= 0) return;
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setMaxLength(width);
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    if (combo->lineEdit()) combo->lineEdit()->setMaxLength(width);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    bool connected = memo->property(kMaxLength).isValid();
    memo->setProperty(kMaxLength, width);
    if (!connected)
      QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] { CutBack(memo); });
    CutBack(memo);
  }
}

int FieldWidth(const QWidget* field) {
  if (auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->maxLength();
  if (auto* combo = qobject_cast<const QComboBox*>(field))
    return combo->lineEdit() ? combo->lineEdit()->maxLength() : 0;
  if (field) return field->property(kMaxLength).toInt();
  return 0;
}

}  // namespace platform::forms
