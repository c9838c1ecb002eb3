#pragma once
// A date picker that shows and takes dates as "dd/mm/yyyy" with the Buddhist-era year,
// the way the program stores and prints dates.
//
// Typing works as people expect of a date field: digits typed into a section (day, month,
// year: wherever the cursor was put by a click, an arrow or Tab) replace that section, and
// a section that is full moves on to the next; a slash (or '.', '-') ends a section early.
// A whole date can be typed from the day on ("01122568" or "1/12/2568") or pasted. A date
// that cannot be (31/02, 29/02/2443, month 13, a year outside 2400-2699: the program's one
// rule for a typed date, platform/text/thai_date.h) is refused with a message and the
// picker keeps the date it had: it is never changed into another date.
//
// The drop-down calendar (ThaiCalendar) names months and days in Thai and shows and takes
// the Buddhist year, whatever the machine's language. Neither it nor the arrow keys in the
// field go past those years.
//
// Windows react to the drop-down calendar closing (CloseUp) and to clicks in the field; a
// date typed, or the field left, only sets the picker's own date.
#include <QDate>
#include <QDateEdit>
#include <QPointer>
#include <QString>
#include <string>

namespace toolkit::forms {

class ThaiDatePicker : public QDateEdit {
  Q_OBJECT
 public:
  explicit ThaiDatePicker(QDate start, QWidget* parent = nullptr);
  // The picked date as the documents store dates.
  std::string ThaiText() const;
  // A date as people type or paste it: d/m/yyyy with '/', '.' or '-' between (leading
  // zeros optional) or eight digits ddmmyyyy, the year Buddhist era; invalid when it is no
  // date.
  static QDate ParseTyped(const QString& text);

 signals:
  // The drop-down calendar closed on a date (a day clicked, Enter on a day, or the calendar
  // left by a click elsewhere); the picker already holds the chosen date. Escape is no
  // choice: it closes the calendar with the date it opened on put back and says nothing.
  void CloseUp();
  // A click, or a double click, in the date field itself.
  void Clicked();
  void DoubleClicked();

 protected:
  QString textFromDateTime(const QDateTime& dt) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  // Digits, separators, Backspace and paste are the picker's own (Qt's section editing
  // cannot parse a Buddhist year), and so are Alt+Down and F4, which open the calendar;
  // every other key is Qt's.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the drop-down calendar on the date shown (Alt+Down, F4).
  void OpenCalendar();
  // The section (0 day, 1 month, 2 year) the cursor stands in.
  int SectionAtCursor() const;
  void TypeDigit(QChar digit);
  void EndSection();
  void Backspace();
  void Paste(const QString& text);
  // The text as it stands becomes the date, or is refused and the date kept.
  void Finish();
  void Refuse(const QString& text);
  // Shows the three sections with the cursor at the end of `cursor_section` (or the start
  // of it when at_start); the date is taken by Finish.
  void ShowSections(const QStringList& parts, int cursor_section, bool at_start);
  QStringList Sections() const;

  QPointer<QWidget> popup_;  // the drop-down calendar's window
  bool cancelled_ = false;   // Escape is closing the calendar: no date was chosen
  QDate opened_on_;          // the date the calendar opened on, given back by Escape
  int typing_ = -1;  // the section being typed into; -1: the next digit starts a section
  QString typed_;    // what was typed into it
};

}  // namespace toolkit::forms
