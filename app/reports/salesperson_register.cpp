/*
 * Lays out a salesperson list as a banded report and ties its query to the print run. The
 * constructor places each band and item and points the report at a data source wrapping the query,
 * but the statement is opened only in before_print. Closing the preview closes the query and then
 * the database, and the destructor closes the query again in case no preview did.
 */
#include "app/reports/salesperson_register.h"

#include "engine/components/query/query.h"

namespace app::reports {

namespace pr = toolkit::report;

namespace {

QString U8(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Member order matters: r_sale_ is made from db_, and source_ refers to the query, so they are
// destroyed in reverse, source_ first and db_ last.
TrepSale::TrepSale(const ReportContext& context) : db_(context), r_sale_(db_.NewQuery()) {
  r_sale_->Name = "R_Sale";
  title = U8("รายงานพนักงานขาย");
  page().SetPaper(pr::Paper::Letter);
  page().SetMargins(10, 10, 10, 10);
  source_ = std::make_unique<pr::DataSetReportSource>(*r_sale_);
  SetDataSource(source_.get());
  const pr::ReportFont font{"EucrosiaUPC", 14};
  auto& header = AddBand(pr::BandKind::PageHeader, "PageHeaderBand1", 14.0);
  auto& heading = header.Add<pr::LabelItem>("QRLabel1", QRectF(78.3, 2, 80, 9), U8("รายงานพนักงานขาย"));
  heading.font = pr::ReportFont{"EucrosiaUPC", 18, true};

  auto& columns = AddBand(pr::BandKind::ColumnHeader, "ColumnHeaderBand1", 10.6);
  const struct {
    const char* caption;
    double left;
  } captions[] = {{"ที่", 11.4}, {"รหัส", 27.3}, {"ชื่อพนักงานขาย", 41.3}, {"โทรศัพท์", 114.3}, {"คอมมิสขั่น", 174.6}};
  // Numbering starts at 2 because the heading is QRLabel1; the five captions become QRLabel2 to
  // QRLabel6, and the footer's caption follows as QRLabel7.
  int n = 2;
  for (const auto& c : captions) {
    auto& label = columns.Add<pr::LabelItem>(QString("QRLabel%1").arg(n++), QRectF(c.left, 1, 30, 7), U8(c.caption));
    label.font = font;
  }
  columns.Add<pr::ShapeItem>("QRShape1", QRectF(6.6, 9, 192.1 - 6.6, 0.5), pr::ShapeItem::Kind::HorizontalLine);

  auto& detail = AddBand(pr::BandKind::Detail, "DetailBand1", 7.4);
  auto& number = detail.Add<pr::SystemDataItem>("QRSysData1", QRectF(4.5, 0.5, 20.9 - 4.5, 6.4),
                                                pr::SystemDataItem::Kind::DetailNumber);
  number.font = font;
  number.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  const struct {
    const char* field;
    double left, right;
    bool centred;
  } fields[] = {{"SALE_NO", 23.3, 38.4, true},
                {"SALE_NAME", 41.3, 112.4, false},
                {"SALE_TEL", 114.3, 171.7, false},
                {"SALE_COM", 173.6, 191.8, true}};
  // Each name serves as both item name and dataset field, so it must match a column of the
  // statement. Widths come from the edges: SALE_NO runs from 23.3 to 38.4, 15.1 wide.
  for (const auto& f : fields) {
    auto& item = detail.Add<pr::FieldItem>(f.field, QRectF(f.left, 0.5, f.right - f.left, 6.4), f.field);
    item.font = font;
    if (f.centred) item.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  }

  auto& footer = AddBand(pr::BandKind::PageFooter, "PageFooterBand1", 10.6);
  footer.Add<pr::ShapeItem>("QRShape2", QRectF(6.3, 1, 167.5 - 6.3, 0.5), pr::ShapeItem::Kind::HorizontalLine);
  auto& page_caption = footer.Add<pr::LabelItem>("QRLabel7", QRectF(170.4, 2, 8, 6), U8("หน้า"));
  page_caption.font = font;
  auto& page_number = footer.Add<pr::SystemDataItem>("QRSysData2", QRectF(179.1, 2, 191.3 - 179.1, 6),
                                                     pr::SystemDataItem::Kind::PageNumber);
  page_number.font = font;
  page_number.alignment = Qt::AlignRight | Qt::AlignVCenter;
  AddBand(pr::BandKind::Summary, "SummaryBand1", 10.6);

  // Both handlers capture this, so the report must stay at its address while they can be called.
  before_print = [this](pr::Report&) {
    OpenStatement(*r_sale_, ReportStatement{{kSalespersonRegisterSql}, {}});
  };
  after_preview = [this](pr::Report&) {
    r_sale_->Close();
    db_.Close();
  };
}

TrepSale::~TrepSale() {
  // An exception leaving a destructor would end the program. db_ is still alive here, since
  // members go only after this body.
  try {
    r_sale_->Close();
  } catch (...) {
    // Nothing was changed through a read-only query; a failed close loses nothing.
  }
}

}  // namespace app::reports
