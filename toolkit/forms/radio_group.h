#pragma once
// A captioned group of exclusive choices whose value is the position of the chosen item
// (from 0, -1 when none), the way the program stores its settings.
#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace toolkit::forms {

class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // Items laid out top to bottom in columns columns.
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr,
             int columns = 1);

  int ItemIndex() const;
  // Selects an item; -1 clears; an index beyond the last item selects the last one.
  void SetItemIndex(int index);
  int Count() const { return static_cast<int>(group_.buttons().size()); }
  QString ItemText(int index) const;

 signals:
  void ItemIndexChanged(int index);

 private:
  QButtonGroup group_;
};

}  // namespace toolkit::forms
