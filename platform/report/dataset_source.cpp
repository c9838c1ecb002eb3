/*
 * Feeds a report from a data set: the cursor methods pass row movement on to the data set, and
 * Value looks up a field of the current row and hands it to ToReportValue. There a non-null value
 * is converted by its own kind, while the field's type decides only the type of a null and whether
 * a date drops its time.
 */
#include "platform/report/dataset_source.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <cmath>

namespace platform::report {
namespace {

using dataset::TFieldType;

// Days since 30 December 1899 with the time of day as the fraction, to the millisecond.
QDateTime FromDays(double days) {
  static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  // Rounded, since a fraction of a day is rarely exact in binary and truncating could lose a
  // millisecond; 1.5 gives 31 December 1899, 12:00.
  return epoch.addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

QMetaType TypeOf(TFieldType type) {
  switch (type) {
    case dataset::ftBoolean: return QMetaType(QMetaType::Bool);
    case dataset::ftSmallint:
    case dataset::ftInteger:
    case dataset::ftWord:
    case dataset::ftAutoInc:
    case dataset::ftLargeint: return QMetaType(QMetaType::LongLong);
    case dataset::ftFloat:
    case dataset::ftCurrency:
    case dataset::ftBCD:
    case dataset::ftFMTBcd: return QMetaType(QMetaType::Double);
    case dataset::ftDate: return QMetaType(QMetaType::QDate);
    case dataset::ftTime:
    case dataset::ftDateTime:
    case dataset::ftTimeStamp: return QMetaType(QMetaType::QDateTime);
    case dataset::ftBytes:
    case dataset::ftVarBytes:
    case dataset::ftBlob:
    case dataset::ftGraphic:
    case dataset::ftTypedBinary: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
  }
}

}  // namespace

QVariant ToReportValue(const dataset::Value& value, TFieldType type) {
  using Kind = dataset::Value::Kind;
  switch (value.kind()) {
    // A null keeps its column's type, matching what non-null values of that column normally
    // convert to.
    case Kind::Null: return QVariant(TypeOf(type));
    case Kind::Boolean: return QVariant(value.AsBoolean());
    case Kind::Integer: return QVariant(static_cast<qlonglong>(value.AsLargeInt()));
    case Kind::Float:
    case Kind::Currency: return QVariant(value.AsFloat());
    case Kind::DateTime: {
      const QDateTime dt = FromDays(value.AsDateTime());
      // Other types keep both parts, so a time of 0.25 comes out as 30 December 1899, 06:00.
      if (type == dataset::ftDate) return QVariant(dt.date());
      return QVariant(dt);
    }
    case Kind::Text: return QVariant(QString::fromStdString(value.AsString()));
    case Kind::Bytes: {
      const std::string bytes = value.AsString();
      // The explicit size keeps embedded zero bytes, and QByteArray copies them before the local
      // string goes.
      return QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
  }
  return {};
}

void DataSetReportSource::First() {
  if (data_.Active()) data_.First();
}

void DataSetReportSource::Next() {
  if (data_.Active() && !data_.Eof()) data_.Next();
}

// A closed data set counts as ended, so a loop over it runs zero times.
bool DataSetReportSource::End() const { return !data_.Active() || data_.Eof(); }

QVariant DataSetReportSource::Value(const QString& field) const {
  // No current row or an unknown field gives an invalid QVariant, unlike the typed null of an
  // empty field.
  if (End()) return {};
  dataset::TField* f = data_.FindField(field.toStdString());
  if (!f) return {};
  return ToReportValue(f->GetValue(), f->DataType());
}

}  // namespace platform::report
