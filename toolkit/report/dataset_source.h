#pragma once
// A report's rows read from a dataset (a query, a table): the report walks the dataset
// itself, so it prints the dataset's current order and filter. The dataset is borrowed;
// it must stay open for the report's Build. A closed dataset reads as no rows.
//
// Values come back as the report's items format them: numbers as double or qlonglong,
// dates as QDate, date-times as QDateTime, texts as QString (UTF-8 from the dataset), a
// null field as a null QVariant of its type, so a sum counts it as 0 and a field item
// prints nothing.
#include "platform/dataset/dataset.h"
#include "toolkit/report/report_data_source.h"

namespace toolkit::report {

class DataSetReportSource : public ReportDataSource {
 public:
  explicit DataSetReportSource(platform::dataset::TDataSet& data) : data_(data) {}

  void First() override;
  void Next() override;
  bool End() const override;
  QVariant Value(const QString& field) const override;

 private:
  platform::dataset::TDataSet& data_;
};

// A dataset value as the report reads it; type is the field's type (dates are kept
// apart from date-times that way).
QVariant ToReportValue(const platform::dataset::Value& value, platform::dataset::TFieldType type);

}  // namespace toolkit::report
