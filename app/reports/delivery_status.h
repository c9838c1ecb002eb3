#pragma once
// Tr_status_send: the sales documents of a period with their customer and delivery
// status, by tax type and status, in the order chosen, and one report of the list.
// Customer names come from one read of the customer register per run.
#include <map>
#include <memory>
#include <string>

#include "app/reports/delivery_status_store.h"
#include "app/reports/report_frame.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class Tr_status_send : public TReportWindow {
  Q_OBJECT

 public:
  explicit Tr_status_send(const ReportContext& context, QWidget* parent = nullptr);
  explicit Tr_status_send(std::unique_ptr<DeliveryStatusStore> store, QWidget* parent = nullptr);

  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }  // tax type
  toolkit::forms::RadioGroup* RadioGroup2() const { return radio_group2_; }  // status
  toolkit::forms::RadioGroup* RadioGroup3() const { return radio_group3_; }  // order

 protected:
  void OnFirstActivation() override;
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  DeliveryStatusStore& store_;  // owned by the frame
  toolkit::forms::RadioGroup *radio_group1_, *radio_group2_, *radio_group3_;
  std::shared_ptr<std::map<std::string, std::string>> names_;
};

}  // namespace app::reports
