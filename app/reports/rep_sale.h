#pragma once
// TrepSale, the salesperson register: every row of sale in name order, previewed at once.
// The report connects its own database component when it is generated and closes it when
// its preview closes.
#include <memory>

#include "app/reports/report_database.h"
#include "platform/report/dataset_source.h"
#include "platform/report/report.h"

namespace app::reports {

class TrepSale : public platform::report::Report {
 public:
  explicit TrepSale(const ReportContext& context);
  ~TrepSale() override;

  vel::TVelQuery& R_Sale() const { return *r_sale_; }

 private:
  ReportDatabase db_;
  std::unique_ptr<vel::TVelQuery> r_sale_;
  std::unique_ptr<platform::report::DataSetReportSource> source_;
};

}  // namespace app::reports
