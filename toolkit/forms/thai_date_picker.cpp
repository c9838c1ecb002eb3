#include "toolkit/forms/thai_date_picker.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <utility>

#include "platform/text/thai_date.h"
#include "toolkit/forms/dialogs.h"
#include "toolkit/forms/thai_calendar.h"

namespace toolkit::forms {

namespace {

// The Buddhist years a date may have are the program's one rule for a typed date
// (platform/text/thai_date.h): a typing slip (25 for 2568, 0568, 1568) is refused rather
// than taken as a date of another age, and every date in range is one Qt's picker holds.
constexpr int kFirstYear = platform::text::kFirstThaiYear;
constexpr int kLastYear = platform::text::kLastThaiYear;

QString ThaiDate(const QDate& d) {
  return QString::asprintf("%02d/%02d/%04d", d.day(), d.month(), d.year() + 543);
}

bool AllDigits(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!c.isDigit()) return false;
  return true;
}

QDate FromParts(const QString& day, const QString& month, const QString& year) {
  if (!AllDigits(day) || !AllDigits(month) || !AllDigits(year) || day.size() > 2 ||
      month.size() > 2 || year.size() != 4)
    return {};
  const int y = year.toInt();
  if (y < kFirstYear || y > kLastYear) return {};
  return QDate(y - 543, month.toInt(), day.toInt());
}

// "dd/mm/yyyy" as the picker shows it; an invalid date when the text is not one.
QDate ParseShown(const QString& text) {
  const QStringList parts = text.trimmed().split('/');
  if (parts.size() != 3) return {};
  return FromParts(parts[0], parts[1], parts[2]);
}

bool IsSeparator(QChar c) { return c == '/' || c == '.' || c == '-'; }

constexpr int kSectionWidth[] = {2, 2, 4};

}  // namespace

QDate ThaiDatePicker::ParseTyped(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() == 8 && AllDigits(t)) return FromParts(t.left(2), t.mid(2, 2), t.mid(4));
  QString normal = t;
  for (QChar& c : normal)
    if (IsSeparator(c)) c = '/';
  const QStringList parts = normal.split('/');
  if (parts.size() != 3) return {};
  return FromParts(parts[0].trimmed(), parts[1].trimmed(), parts[2].trimmed());
}

ThaiDatePicker::ThaiDatePicker(QDate start, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat("dd/MM/yyyy");
  setCalendarPopup(true);
  // Thai names and the Buddhist year in the calendar, as in the field; set before the popup
  // is taken below, since the popup holds whichever calendar the picker has.
  setCalendarWidget(new ThaiCalendar);
  // The date edit gives its range to the calendar each time it opens: the program's years,
  // so the calendar shows and takes none past them, nor do the field's arrow keys.
  setDateRange(ThaiCalendar::FirstDay(), ThaiCalendar::LastDay());
  setDate(start);
  lineEdit()->installEventFilter(this);
  // The calendar lives in a popup of its own, made once here; the popup hides after the
  // chosen date is set, so its hiding is the close-up with the date already in place.
  popup_ = calendarWidget()->window();
  popup_->installEventFilter(this);
}

std::string ThaiDatePicker::ThaiText() const { return ThaiDate(date()).toStdString(); }

QString ThaiDatePicker::textFromDateTime(const QDateTime& dt) const { return ThaiDate(dt.date()); }

QDateTime ThaiDatePicker::dateTimeFromText(const QString& text) const {
  const QDate d = ParseShown(text);
  return QDateTime(d.isValid() ? d : date(), QTime(0, 0));
}

QValidator::State ThaiDatePicker::validate(QString& input, int&) const {
  return ParseShown(input).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
}

void ThaiDatePicker::fixup(QString& input) const {
  // Qt's own fixup would make a date of whatever is there; a text that is no date goes
  // back to the date (Finish has said why before the field is left).
  if (!ParseShown(input).isValid()) input = ThaiDate(date());
}

QStringList ThaiDatePicker::Sections() const {
  QStringList parts = lineEdit()->text().split('/');
  if (parts.size() != 3) parts = ThaiDate(date()).split('/');
  return parts;
}

int ThaiDatePicker::SectionAtCursor() const {
  const QLineEdit* edit = lineEdit();
  const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  return std::min(2, static_cast<int>(edit->text().left(at).count('/')));
}

void ThaiDatePicker::ShowSections(const QStringList& parts, int cursor_section, bool at_start) {
  const QString text = parts.join('/');
  int cursor = 0;
  for (int s = 0; s < cursor_section; ++s) cursor += static_cast<int>(parts[s].size()) + 1;
  if (!at_start) cursor += static_cast<int>(parts[cursor_section].size());
  // The date changes only when the typing is finished (Finish): a text on its way to a
  // date (31/1 on the way to 31/12) is no date of its own. Unheard by Qt's date edit, which
  // would make its own date of it (a day 31 in November put back).
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->setText(text);
  lineEdit()->setCursorPosition(cursor);
}

void ThaiDatePicker::TypeDigit(QChar digit) {
  const int section = SectionAtCursor();
  if (section != typing_) {
    typing_ = section;
    typed_.clear();
  }
  typed_ += digit;
  QStringList parts = Sections();
  const bool full = typed_.size() >= kSectionWidth[section] ||
                    (section == 0 && typed_[0] > '3') || (section == 1 && typed_[0] > '1');
  parts[section] = section < 2 ? typed_.rightJustified(2, '0') : typed_;
  if (!full) {
    ShowSections(parts, section, false);
    // A day typed as "1" shows as "01": the cursor stays in the section for its second digit.
    return;
  }
  if (section < 2) {
    typing_ = section + 1;
    typed_.clear();
    ShowSections(parts, section + 1, true);
    return;
  }
  typing_ = -1;
  typed_.clear();
  ShowSections(parts, 2, false);
  Finish();
}

void ThaiDatePicker::EndSection() {
  const int section = SectionAtCursor();
  QStringList parts = Sections();
  if (section == typing_ && !typed_.isEmpty() && section < 2)
    parts[section] = typed_.rightJustified(2, '0');
  typed_.clear();
  if (section < 2) {
    typing_ = section + 1;
    ShowSections(parts, section + 1, true);
  } else {
    typing_ = -1;
    Finish();
  }
}

void ThaiDatePicker::Backspace() {
  const int section = SectionAtCursor();
  if (section != typing_) {
    typing_ = section;
    typed_.clear();
  } else if (!typed_.isEmpty()) {
    typed_.chop(1);
  }
  QStringList parts = Sections();
  parts[section] = typed_;
  ShowSections(parts, section, false);
}

void ThaiDatePicker::Paste(const QString& text) {
  typing_ = -1;
  typed_.clear();
  const QDate d = ParseTyped(text);
  if (!d.isValid()) {
    Refuse(text.trimmed());
    return;
  }
  setDate(d);
  lineEdit()->setText(ThaiDate(d));
}

void ThaiDatePicker::Finish() {
  const QString text = lineEdit()->text();
  if (text == ThaiDate(date())) return;
  const QDate d = ParseShown(text);
  if (d.isValid()) {
    setDate(d);
    return;
  }
  Refuse(text);
}

void ThaiDatePicker::Refuse(const QString& text) {
  typing_ = -1;
  typed_.clear();
  // The date stays as it was before the message: a second look at the field (the message
  // box takes the focus) finds nothing left to refuse.
  lineEdit()->setText(ThaiDate(date()));
  Ui().Message(QString::fromUtf8("วันที่ ") + text +
                   QString::fromUtf8(" ไม่ถูกต้อง ต้องเป็น วว/ดด/ปปปป (พ.ศ.) เช่น ") +
                   ThaiDate(date()),
               MessageKind::Warning);
}

void ThaiDatePicker::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    event->accept();
    Paste(QApplication::clipboard()->text());
    return;
  }
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && typed.size() == 1 && typed[0].isDigit()) {
    event->accept();
    TypeDigit(typed[0]);
    return;
  }
  if (plain && typed.size() == 1 && IsSeparator(typed[0])) {
    event->accept();
    EndSection();
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    event->accept();
    Backspace();
    return;
  }
  typing_ = -1;
  typed_.clear();
  const bool alt_down = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
  if (alt_down || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
    event->accept();
    Finish();
    OpenCalendar();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) Finish();
  QDateEdit::keyPressEvent(event);
}

void ThaiDatePicker::OpenCalendar() {
  // Qt opens the calendar only for a press on the drop-down arrow: the keys that open a
  // drop-down everywhere else (Alt+Down, F4) press it, so the calendar opens on the date
  // shown exactly as a click opens it.
  QStyleOptionComboBox option;
  option.initFrom(this);
  option.editable = true;
  option.subControls = QStyle::SC_All;
  const QPoint at =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QDateEdit::mousePressEvent(&press);
  if (popup_ && popup_->isVisible()) calendarWidget()->setFocus();
}

void ThaiDatePicker::focusInEvent(QFocusEvent* event) {
  typing_ = -1;
  typed_.clear();
  QDateEdit::focusInEvent(event);
}

void ThaiDatePicker::focusOutEvent(QFocusEvent* event) {
  typing_ = -1;
  typed_.clear();
  Finish();
  QDateEdit::focusOutEvent(event);
}

bool ThaiDatePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit()) {
    // A click puts the cursor into a section: the next digit starts that section afresh.
    if (event->type() == QEvent::MouseButtonPress) {
      typing_ = -1;
      typed_.clear();
    } else if (event->type() == QEvent::MouseButtonRelease) {
      emit Clicked();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      emit DoubleClicked();
    }
  } else if (watched == popup_) {
    // Escape reaches the calendar's window once the days (or the month and year boxes)
    // have passed it on, and the window closes on it. Nothing was chosen: the date the
    // calendar opened on comes back (the days' arrows set the picker's date as they move,
    // and Qt does not always put it back) and nothing is said, so a report window runs
    // nothing and its list still matches the dates shown.
    if (event->type() == QEvent::Show) {
      cancelled_ = false;
      opened_on_ = date();
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
      cancelled_ = true;
    } else if (event->type() == QEvent::Hide) {
      if (std::exchange(cancelled_, false))
        setDate(opened_on_);
      else
        emit CloseUp();
    }
  }
  return QDateEdit::eventFilter(watched, event);
}

}  // namespace toolkit::forms
