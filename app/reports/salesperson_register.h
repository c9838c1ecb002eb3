#pragma once
// TrepSale, the salesperson register: every row of sale in name order, previewed at once.
// The report connects its own database component when it is generated and closes it when
// its preview closes.
#include <memory>

#include "app/reports/report_database.h"
#include "toolkit/report/dataset_source.h"
#include "toolkit/report/report.h"

namespace app::reports {

class TrepSale : public toolkit::report::Report {
 public:
  explicit TrepSale(const ReportContext& context);
  ~TrepSale() override;

  vel::TVelQuery& R_Sale() const { return *r_sale_; }

 private:
  ReportDatabase db_;
  std::unique_ptr<vel::TVelQuery> r_sale_;
  std::unique_ptr<toolkit::report::DataSetReportSource> source_;
};

}  // namespace app::reports
