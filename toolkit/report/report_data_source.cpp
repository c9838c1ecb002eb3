/*
 * Finds a field by name in the current in-memory row; the first match wins, and short rows give an
 * invalid value.
 */
#include "toolkit/report/report_data_source.h"

namespace toolkit::report {

QVariant RowsDataSource::Value(const QString& field) const {
  if (End()) return {};
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
      return i < rows_[row_].size() ? rows_[row_][i] : QVariant();
  return {};
}

}  // namespace toolkit::report
