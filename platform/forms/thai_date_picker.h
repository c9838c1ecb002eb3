#pragma once
// A date picker that shows and takes dates as "dd/mm/yyyy" with the Buddhist-era year,
// the way the program stores and prints dates.
#include <QDate>
#include <QDateEdit>
#include <string>

namespace platform::forms {

class ThaiDatePicker : public QDateEdit {
  Q_OBJECT
 public:
  explicit ThaiDatePicker(QDate start, QWidget* parent = nullptr);
  // The picked date as the documents store dates.
  std::string ThaiText() const;

 protected:
  QString textFromDateTime(const QDateTime& dt) const override;
  QDateTime dateTimeFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;
  // Digits overwrite the text where the cursor stands, stepping over the slashes, as on a
  // masked date field: the Buddhist year the picker shows is not the year Qt's own
  // section editing parses, so typing into a section would never take.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace platform::forms
