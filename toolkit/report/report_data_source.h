#pragma once
// What a report walks: rows with named fields. A report asks First once, then reads the
// fields of the current row and calls Next until End; field names compare without regard
// to letter case. A dataset adapter implements it for queries; RowsDataSource serves
// rows built in code.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace toolkit::report {

class ReportDataSource {
 public:
  virtual ~ReportDataSource() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool End() const = 0;
  // The current row's value of a field; an invalid QVariant when there is no such field
  // or no current row.
  virtual QVariant Value(const QString& field) const = 0;
};

// Rows held in memory: one QVariantList per row, in the order of the field names.
class RowsDataSource : public ReportDataSource {
 public:
  RowsDataSource(QStringList fields, std::vector<QVariantList> rows)
      : fields_(std::move(fields)), rows_(std::move(rows)) {}

  void First() override { row_ = 0; }
  void Next() override {
    if (row_ < rows_.size()) ++row_;
  }
  bool End() const override { return row_ >= rows_.size(); }
  QVariant Value(const QString& field) const override;

 private:
  QStringList fields_;
  std::vector<QVariantList> rows_;
  size_t row_ = 0;
};

}  // namespace toolkit::report
