/*
 * Holds form fields to a column width and refuses Thai marks where the script does not write them.
 * Line edits and editable combo boxes use Qt's own length limit and a validator; a memo has
 * neither, so slots on its textChanged signal repair the text after the edit. What those slots
 * must remember is kept in dynamic properties on the memo. Setting a width installs the Thai check
 * first, so marks are dropped before the text is cut.
 */
#include "platform/forms/field_width.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QValidator>
#include <algorithm>

#include "platform/text/thai_marks.h"

namespace platform::forms {

namespace {

constexpr char kMaxLength[] = "maxLength";

void CutBack(QPlainTextEdit* memo) {
  int width = memo->property(kMaxLength).toInt();
  QString text = memo->toPlainText();
  // setPlainText below emits textChanged and enters this slot again; the text then fits, so the
  // nested call stops here.
  if (width <= 0 || text.size() <= width) return;
  QTextCursor cursor = memo->textCursor();
  // Replacing the text sends the cursor to the start, so its place is saved, clamped to the new
  // end: width 5 and cursor 6 give 5.
  int position = std::min(cursor.position(), width);
  memo->setPlainText(text.left(width));
  cursor = memo->textCursor();
  cursor.setPosition(position);
  memo->setTextCursor(cursor);
}

constexpr char kRefusesMarks[] = "refusesUnwrittenThai";
constexpr char kLastText[] = "writtenThaiText";

class WrittenThaiValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return platform::text::IsWrittenThai(input.toStdString()) ? Acceptable : Invalid;
  }
};

void RefuseInLineEdit(QLineEdit* edit) {
  // A combo box that is not editable has no line edit, and a validator set earlier is kept.
  if (!edit || edit->validator()) return;
  edit->setValidator(new WrittenThaiValidator(edit));
}

bool ThaiMark(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x0E31 || (u >= 0x0E33 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E);
}

// What was typed or pasted loses the marks that stand where Thai does not write them,
// each judged on the consonant it was typed after; text the program puts in the memo (a
// stored record) is shown as it is.
void DropUnwrittenMarks(QPlainTextEdit* memo) {
  const QString text = memo->toPlainText();
  const QString before = memo->property(kLastText).toString();
  // Stored before the focus test, so text set by the program becomes the baseline for the next
  // typed change.
  memo->setProperty(kLastText, text);
  if (!memo->hasFocus()) return;
  const int shorter = static_cast<int>(std::min(text.size(), before.size()));
  int prefix = 0;
  while (prefix < shorter && text[prefix] == before[prefix]) ++prefix;
  int suffix = 0;
  // Bounding by the prefix keeps the two matches from overlapping: "aa" becoming "aaa" gives
  // prefix 2, suffix 0 and end 3, so just the last letter is judged.
  while (suffix < shorter - prefix &&
         text[text.size() - 1 - suffix] == before[before.size() - 1 - suffix])
    ++suffix;
  const int end = static_cast<int>(text.size()) - suffix;
  QString kept = text.left(prefix);
  for (int i = prefix; i < end; ++i) {
    if (ThaiMark(text[i])) {
      int cluster = static_cast<int>(kept.size());
      while (cluster > 0 && ThaiMark(kept[cluster - 1])) --cluster;
      if (cluster > 0) --cluster;  // the letter the marks stand on
      if (!platform::text::IsWrittenThai((kept.mid(cluster) + text[i]).toStdString())) continue;
    }
    kept += text[i];
  }
  // Equal lengths mean that no mark was dropped, which also ends the nested call made by
  // insertText.
  if (kept.size() == end) return;
  QTextCursor cursor(memo->document());
  cursor.setPosition(prefix);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.insertText(kept.mid(prefix));
  memo->setTextCursor([&] {
    QTextCursor at(memo->document());
    at.setPosition(static_cast<int>(kept.size()));
    return at;
  }());
}

}  // namespace

void RefuseUnwrittenThai(QWidget* field) {
  // The property marks a field already set up, so a repeated call does not connect the memo's slot
  // twice.
  if (!field || field->property(kRefusesMarks).toBool()) return;
  field->setProperty(kRefusesMarks, true);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    RefuseInLineEdit(edit);
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    RefuseInLineEdit(combo->lineEdit());
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    // Without this baseline the first edit would be compared with nothing, and the stored text
    // judged as if typed.
    memo->setProperty(kLastText, memo->toPlainText());
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] { DropUnwrittenMarks(memo); });
  }
}

void SetFieldWidth(QWidget* field, int width) {
  RefuseUnwrittenThai(field);
  if (!field || width <= 0) return;
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    edit->setMaxLength(width);
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    if (combo->lineEdit()) combo->lineEdit()->setMaxLength(width);
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    // Read before the property is written: a valid value means an earlier call made the
    // connection.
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
  // A memo that was never given a width has no such property, which reads as 0.
  if (field) return field->property(kMaxLength).toInt();
  return 0;
}

}  // namespace platform::forms
