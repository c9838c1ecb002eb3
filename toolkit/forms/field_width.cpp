/*
 * Caps how many characters a text field takes, tells the person when it is full, and keeps Thai
 * marks out of places where they are not written. SetFieldWidth first applies the mark rule
 * through RefuseUnwrittenThai, then the width. Line edits, alone or inside a combo box, lean on
 * Qt's own maximum length and a validator; a plain text memo is corrected after each change. What
 * must be remembered between changes lives in dynamic properties on the widget, so repeated calls
 * don't install the filters and connections twice.
 */
#include "toolkit/forms/field_width.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolTip>
#include <QValidator>
#include <algorithm>

#include "platform/text/thai_marks.h"

namespace toolkit::forms {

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
  // Acts only when the state flips. Running again on a full field would save a tooltip that
  // already holds the note as the field's own.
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
    // Shortcuts with Ctrl or Alt, and keys whose text is not printable, such as Backspace, add no
    // character and bring up no note.
    const bool typing = !key->text().isEmpty() && key->text()[0].isPrint() &&
                        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    const int width = FieldWidth(field);
    auto* edit = qobject_cast<QLineEdit*>(field);
    // A selection in a line edit is replaced by the key, so there is room even in a full field.
    const bool selected = edit ? edit->hasSelectedText() : false;
    if (typing && !selected && field->property(kFull).toBool()) ShowFullNote(field, width);
    // The key always goes on to the field; the filter only watches. It runs before the field
    // handles the key, so kFull still tells of the text before it.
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
    // textEdited comes only from the person's edits, so text set by the program marks the field
    // full without popping up the note.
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
  // The caret stays where it was unless that place is cut off: with width 10, a caret at 12 goes
  // to 10.
  int position = std::min(cursor.position(), width);
  // This emits textChanged again; the nested call finds the text at exactly width and returns,
  // which ends the recursion.
  memo->setPlainText(text.left(width));
  cursor = memo->textCursor();
  cursor.setPosition(position);
  memo->setTextCursor(cursor);
  // Cut back from what was typed or pasted: the memo says how much it takes.
  MarkFull(memo, width, width);
  ShowFullNote(memo, width);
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
  // A validator the field already has is kept, and a combo box that is not editable has no line
  // edit to guard.
  if (!edit || edit->validator()) return;
  edit->setValidator(new WrittenThaiValidator(edit));
}

bool ThaiMark(QChar c) {
  const char16_t u = c.unicode();
  // U+0E32 is left out, so it ends a run of marks as a letter does.
  return u == 0x0E31 || (u >= 0x0E33 && u <= 0x0E3A) || (u >= 0x0E47 && u <= 0x0E4E);
}

// What was typed or pasted loses the marks that stand where Thai does not write them,
// each judged on the consonant it was typed after; text the program puts in the memo (a
// stored record) is shown as it is.
void DropUnwrittenMarks(QPlainTextEdit* memo) {
  const QString text = memo->toPlainText();
  const QString before = memo->property(kLastText).toString();
  // Stored before the focus check, so text the program puts in becomes the baseline for the next
  // edit.
  memo->setProperty(kLastText, text);
  if (!memo->hasFocus()) return;
  const int shorter = static_cast<int>(std::min(text.size(), before.size()));
  int prefix = 0;
  while (prefix < shorter && text[prefix] == before[prefix]) ++prefix;
  int suffix = 0;
  // The suffix may not overlap the prefix. From "aa" to "aaa" the prefix is 2, so the suffix stays
  // 0 and end is 3: one new character, at index 2.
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
      // Judged together with its letter and the marks kept so far; a mark already dropped doesn't
      // count against the next.
      if (!platform::text::IsWrittenThai((kept.mid(cluster) + text[i]).toStdString())) continue;
    }
    kept += text[i];
  }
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
  if (!field || field->property(kRefusesMarks).toBool()) return;
  field->setProperty(kRefusesMarks, true);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) {
    RefuseInLineEdit(edit);
  } else if (auto* combo = qobject_cast<QComboBox*>(field)) {
    RefuseInLineEdit(combo->lineEdit());
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
    // Without this baseline the first edit would treat the whole existing text as just typed.
    memo->setProperty(kLastText, memo->toPlainText());
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] { DropUnwrittenMarks(memo); });
  }
}

void SetFieldWidth(QWidget* field, int width) {
  RefuseUnwrittenThai(field);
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
    // The property doubles as the sign that the handler is connected; a later call only changes
    // the width, which the handler reads anew each time.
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

// A line edit without a set width gives Qt's default maximum, a memo without one gives 0.
int FieldWidth(const QWidget* field) {
  if (auto* edit = qobject_cast<const QLineEdit*>(field)) return edit->maxLength();
  if (auto* combo = qobject_cast<const QComboBox*>(field))
    return combo->lineEdit() ? combo->lineEdit()->maxLength() : 0;
  if (field) return field->property(kMaxLength).toInt();
  return 0;
}

}  // namespace toolkit::forms
