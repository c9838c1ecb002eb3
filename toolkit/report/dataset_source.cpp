/*
 * Lets a report walk a dataset row by row and converts each field to the QVariant the report
 * formats. First, Next and End check that the dataset is open before touching its cursor, and
 * Value relies on End for the same check. The cursor is the dataset's own, so walking the report
 * moves it for other users of that dataset too.
 */
#include "toolkit/report/dataset_source.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <cmath>

namespace toolkit::report {
namespace {

using platform::dataset::TFieldType;

// Days since 30 December 1899 with the time of day as the fraction, to the millisecond.
QDateTime FromDays(double days) {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  // Rounded to the nearest millisecond: 1.5 days is 129,600,000 ms, noon on 31 December 1899.
  return epoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

// Gives the type of a null variant only; values that are present are converted by their own kind.
QMetaType TypeOf(TFieldType type) {
  switch (type) {
    case platform::dataset::ftBoolean: return QMetaType(QMetaType::Bool);
    case platform::dataset::ftSmallint:
    case platform::dataset::ftInteger:
    case platform::dataset::ftWord:
    case platform::dataset::ftAutoInc:
    case platform::dataset::ftLargeint: return QMetaType(QMetaType::LongLong);
    case platform::dataset::ftFloat:
    case platform::dataset::ftCurrency:
    case platform::dataset::ftBCD:
    case platform::dataset::ftFMTBcd: return QMetaType(QMetaType::Double);
    case platform::dataset::ftDate: return QMetaType(QMetaType::QDate);
    case platform::dataset::ftTime:
    case platform::dataset::ftDateTime:
    case platform::dataset::ftTimeStamp: return QMetaType(QMetaType::QDateTime);
    case platform::dataset::ftBytes:
    case platform::dataset::ftVarBytes:
    case platform::dataset::ftBlob:
    case platform::dataset::ftGraphic:
    case platform::dataset::ftTypedBinary: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
  }
}

}  // namespace

// The value's kind picks the conversion; the field type matters only for nulls and for telling a
// date from a date-time.
QVariant ToReportValue(const platform::dataset::Value& value, TFieldType type) {
  using Kind = platform::dataset::Value::Kind;
  switch (value.kind()) {
    case Kind::Null: return QVariant(TypeOf(type));
    case Kind::Boolean: return QVariant(value.AsBoolean());
    case Kind::Integer: return QVariant(static_cast<qlonglong>(value.AsLargeInt()));
    case Kind::Float:
    case Kind::Currency: return QVariant(value.AsFloat());
    case Kind::DateTime: {
      const QDateTime dt = FromDays(value.AsDateTime());
      if (type == platform::dataset::ftDate) return QVariant(dt.date());
      return QVariant(dt);
    }
    case Kind::Text: return QVariant(QString::fromStdString(value.AsString()));
    case Kind::Bytes: {
      const std::string bytes = value.AsString();
      // Copied with its size, so zero bytes inside a blob survive.
      return QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
  }
  return {};
}

void DataSetReportSource::First() {
  if (data_.Active()) data_.First();
}

void DataSetReportSource::Next() {
  // Stops at the end, so an extra call is harmless.
  if (data_.Active() && !data_.Eof()) data_.Next();
}

bool DataSetReportSource::End() const { return !data_.Active() || data_.Eof(); }

QVariant DataSetReportSource::Value(const QString& field) const {
  if (End()) return {};
  platform::dataset::TField* f = data_.FindField(field.toStdString());
  // An unknown field gives an invalid QVariant, unlike a null field, whose variant still carries a
  // type.
  if (!f) return {};
  return ToReportValue(f->GetValue(), f->DataType());
}

}  // namespace toolkit::report
