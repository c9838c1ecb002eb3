/*
 * Shows documents with their delivery status in a grid and prints them as a list. Three radio
 * groups supply the tax kind, the status and the sort order, which RunQuery hands to the store
 * together with the begin and end keys. A map of customer names is shared with the calculated
 * fields set up in the constructor and is refilled at each query.
 */
#include "app/reports/delivery_status.h"

#include <QHBoxLayout>

#include "app/reports/report_runs.h"
#include "toolkit/forms/radio_group.h"

namespace app::reports {

namespace pr = toolkit::report;
using toolkit::forms::RadioGroup;

Tr_status_send::Tr_status_send(const ReportContext& context, QWidget* parent)
    : Tr_status_send(std::make_unique<SqlDeliveryStatusStore>(context), parent) {}

Tr_status_send::Tr_status_send(std::unique_ptr<DeliveryStatusStore> store, QWidget* parent)
    : TReportWindow(std::move(store), Options{true, 1}, parent),
      store_(static_cast<DeliveryStatusStore&>(Store())),
      names_(std::make_shared<std::map<std::string, std::string>>()) {
  setObjectName("r_status_send");
  setWindowTitle(U("  รายงานสถานะการส่งสินค้า  "));
  radio_group1_ = new RadioGroup(QString(), {U("ภาษีเหมาจ่าย"), U("ภาษีมูลค่าเพิ่ม")}, this);
  radio_group1_->setObjectName("RadioGroup1");
  radio_group2_ = new RadioGroup(U("  สถานะการส่ง  "),
                                 {U("ระหว่างสั่ง"), U("ส่งแล้ว"), U("รับแล้ว"), U("คืน"), U("ทั้งหมด")}, this, 3);
  radio_group2_->setObjectName("RadioGroup2");
  radio_group3_ = new RadioGroup(U("  จัดเรียงโดย  "),
                                 {U("เลขใบสำคัญ"), U("วันที่"), U("รหัสลูกค้า"), U("รหัสการส่ง")}, this, 2);
  radio_group3_->setObjectName("RadioGroup3");
  // Each group starts on its first choice, so a query run before the user picks anything has a
  // valid index from all three.
  for (RadioGroup* g : {radio_group1_, radio_group2_, radio_group3_}) {
    g->SetItemIndex(0);
    ChoicesRow()->addWidget(g);
  }
  ReportButton(1)->setText(U("รายงาน"));
  TotalsPanel()->hide();
  // The fields get the shared pointer while the map is still empty; RunQuery later assigns into
  // that same map, so it must not put a new map in names_.
  AddStatusCalcFields(Query1(), names_);
  move(1, 1);
}

void Tr_status_send::OnFirstActivation() {
  setWindowTitle(U("สถานะการส่งสินค้า"));
  SetGridColumns({{"inv_no", U("เลขใบสำคัญ")},
                  {"inv_date", U("วันที่")},
                  {"cust_no", U("ลูกค้า")},
                  {"mcust_name", U("ชื่อลูกค้า")},
                  {"mstatus_send", U("สถานะการส่ง")}});
}

// The names are loaded before the documents open, so rows calculated from then on find the current
// map.
void Tr_status_send::RunQuery() {
  *names_ = store_.CustomerNames();
  // The indexes go to the store as they are, so the order of the captions in the constructor is
  // part of the query: the second status passes 1 and the last, for all of them, passes 4.
  store_.OpenDocuments(radio_group1_->ItemIndex(), radio_group2_->ItemIndex(),
                       radio_group3_->ItemIndex(), BeginKey(), EndKey());
}

std::unique_ptr<pr::Report> Tr_status_send::MakeReport(int button) {
  if (button != 1) return nullptr;
  SetReportKind(QStringLiteral("1"));
  const std::vector<ReportColumn> columns = {{U("เลขใบสำคัญ"), "inv_no", 30, {}, {}},
                                             {U("วันที่"), "inv_date", 25, {}, {}},
                                             {U("รหัสลูกค้า"), "cust_no", 22, {}, {}},
                                             {U("ชื่อลูกค้า"), "mcust_name", 80, {}, {}},
                                             {U("สถานะการส่ง"), "mstatus_send", 30, {}, {}}};
  auto report = ListReport(U("สถานะการส่งสินค้า"), columns, false, "QRLabel11");
  pr::ReportBand& footer = *report->Band(pr::BandKind::PageFooter);
  // The caption ends at 12 and the count starts there, so the two read as one line; the count is
  // the report's own detail number, with no query of its own.
  auto& caption = footer.Add<pr::LabelItem>("TotalCaption", QRectF(0, 1, 12, 6), U("รวม"));
  caption.font = pr::ReportFont{"EucrosiaUPC", 13, true};
  auto& count = footer.Add<pr::SystemDataItem>("DetailCount", QRectF(12, 1, 30, 6),
                                               pr::SystemDataItem::Kind::DetailNumber);
  count.font = pr::ReportFont{"CordiaUPC", 12, true};
  return report;
}

}  // namespace app::reports
