#include "platform/forms/thai_date_picker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>

namespace platform::forms {

namespace {

QString ThaiDate(const QDate& d) {
  return QString::asprintf("%02d/%02d/%04d", d.day(), d.month(), d.year() + 543);
}

// "dd/mm/yyyy" with a four-digit Buddhist year; an invalid date when the text is not one.
QDate ParseThaiDate(const QString& text) {
  const QStringList parts = text.trimmed().split('/');
  if (parts.size() != 3 || parts[2].size() != 4) return {};
  return QDate(parts[2].toInt() - 543, parts[1].toInt(), parts[0].toInt());
}

}  // namespace

ThaiDatePicker::ThaiDatePicker(QDate start, QWidget* parent) : QDateEdit(parent) {
  setDisplayFormat("dd/MM/yyyy");
  setCalendarPopup(true);
  setDate(start);
}

std::string ThaiDatePicker::ThaiText() const { return ThaiDate(date()).toStdString(); }

QString ThaiDatePicker::textFromDateTime(const QDateTime& dt) const { return ThaiDate(dt.date()); }

QDateTime ThaiDatePicker::dateTimeFromText(const QString& text) const {
  const QDate d = ParseThaiDate(text);
  return QDateTime(d.isValid() ? d : date(), QTime(0, 0));
}

void ThaiDatePicker::keyPressEvent(QKeyEvent* event) {
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!plain || typed.size() != 1 || !typed[0].isDigit()) {
    QDateEdit::keyPressEvent(event);
    return;
  }
  event->accept();
  QLineEdit* edit = lineEdit();
  QString text = edit->text();
  int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  while (at < text.size() && !text[at].isDigit()) ++at;
  if (at >= text.size()) return;
  text[at] = typed[0];
  int next = at + 1;
  while (next < text.size() && !text[next].isDigit()) ++next;
  edit->setText(text);
  // A whole date takes at once; a text on its way to one (day 31 typed before the month)
  // waits, and one left unfinished goes back to the date when the field is left.
  const QDate d = ParseThaiDate(text);
  if (d.isValid()) setDate(d);
  edit->setText(text);
  edit->setCursorPosition(next);
}

QValidator::State ThaiDatePicker::validate(QString& input, int&) const {
  return ParseThaiDate(input).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
}

}  // namespace platform::forms
