#pragma once
// Small pieces the register windows share: texts, row values, the number format of
// their fields and the navigator over a list of rows.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/shell_data.h"

class QBoxLayout;
class QTableWidget;
class QWidget;

namespace platform::forms {
class Navigator;
}

namespace app::shell::registers {

inline QString U(const char* s) { return QString::fromUtf8(s); }
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The column's value of a row ("" when the row lacks it).
std::string ValueOf(const Row& row, const char* column);
// A number column's text in the shortest general format; other texts as they are.
std::string Shortest(const std::string& text);

// The read-only list a register window shows, with the row in view.
struct RowList {
  std::vector<Row> rows;
  int current = -1;  // -1 when the list is empty

  int Count() const { return static_cast<int>(rows.size()); }
  // Takes the rows read again; the position stays, within the new list.
  void Set(std::vector<Row> fresh);
  Row Current() const;
  // Moves to a row, clamped to the list.
  void MoveTo(int index);
  // The first row whose column equals text ignoring letter case (whole value), or begins
  // with it (partial; letter case counts); -1 when none.
  int Find(const char* column, const std::string& text, bool partial) const;
};

// A read-only grid of whole rows, one selected at a time, with the headings given.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& headings);

// A navigator named "DBNavigator1" added to layout; its buttons move the list through go
// (first, previous, next, last of a list of count() rows standing at current()).
platform::forms::Navigator* AddNavigator(QWidget* owner, QBoxLayout* layout,
                                         std::function<int()> current,
                                         std::function<int()> count,
                                         std::function<void(int)> go);

}  // namespace app::shell::registers
