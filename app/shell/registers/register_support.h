#pragma once
// Small pieces the register windows share: texts, the grid and the navigator over a list
// of rows.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/registers/register_definition.h"
#include "app/shell/shell_data.h"
#include "platform/dataset/chosen_row.h"

class QBoxLayout;
class QLineEdit;
class QTableView;
class QTableWidget;
class QWidget;

namespace toolkit::forms {
class Navigator;
}

namespace app::shell::registers {

inline QString U(const char* s) { return QString::fromUtf8(s); }
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// A read-only grid of whole rows, one selected at a time, with the headings given.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headings);

// The same for a view over a model (the model is set by the caller).
QTableView* MakeView(QWidget* parent, const char* name);

// Makes row the view's current row, selected, fetching the model's rows up to it first; an
// empty view keeps no current row.
void SetCurrentRow(QTableView* view, int row);

// The row a search panel's text was taken from. A row chosen in the list (clicked, reached
// by the arrows, found by Enter) writes its value into the text and is remembered by its
// code: the panel's OK takes that row, never the first whose name or telephone begins with
// the text, which may be a twin's or a longer one's. The choice holds while the text reads
// as the choice left it (a letter typed and taken back keeps it); other text is the
// person's, to be looked for. The panel forgets the choice whenever its list is read again
// or rebuilt.
class SearchChoice {
 public:
  explicit SearchChoice(QLineEdit* text) : text_(text) {}
  SearchChoice(const SearchChoice&) = delete;
  SearchChoice& operator=(const SearchChoice&) = delete;
  void Choose(const std::string& value, const std::string& code);
  void Forget() { chosen_.Forget(); }
  // The code of the row whose value the text holds; none once the text reads otherwise.
  std::optional<std::string> Code() const;

 private:
  QLineEdit* text_;
  platform::dataset::ChosenRow<std::string> chosen_;
};

// A drop-down list that says when its open list closes, however it closes (an entry
// chosen by Enter or a click, Escape, Alt+Up, a click outside): the entry windows move on
// from it then, as from a field left by Enter. A list closed because the box was turned
// off or went away, never opened, says nothing.
class CloseUpComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  void SetOnCloseUp(std::function<void()> on_close_up) { on_close_up_ = std::move(on_close_up); }
  void hidePopup() override;

 private:
  std::function<void()> on_close_up_;
};

// A navigator named "DBNavigator1" added to layout; its buttons move the list through go
// (first, previous, next, last of a list of count() rows standing at current()).
toolkit::forms::Navigator* AddNavigator(QWidget* owner, QBoxLayout* layout,
                                         std::function<int()> current,
                                         std::function<int()> count,
                                         std::function<void(int)> go);

}  // namespace app::shell::registers
