#pragma once
// TBest_Sale and TBest_Buy: products ranked over every sales or purchase line ever stored,
// by quantity or by value, with the value total and a numbered report.
#include <memory>

#include "app/reports/ranking_store.h"
#include "app/reports/report_frame.h"

namespace toolkit::forms {
class RadioGroup;
}

namespace app::reports {

class TBestRanking : public TReportWindow {
  Q_OBJECT

 public:
  TBestRanking(std::unique_ptr<RankingStore> store, bool purchases, QWidget* parent);

  void RadioGroup1Click() { Run(); }
  void DataSource1DataChange() override {}
  toolkit::forms::RadioGroup* RadioGroup1() const { return radio_group1_; }
  double ValueTotal() const { return value_total_; }

 protected:
  void RunQuery() override;
  std::unique_ptr<toolkit::report::Report> MakeReport(int button) override;

 private:
  RankingStore& store_;  // owned by the frame
  bool purchases_;
  toolkit::forms::RadioGroup* radio_group1_;
  double value_total_ = 0;
};

class TBest_Sale : public TBestRanking {
  Q_OBJECT
 public:
  explicit TBest_Sale(const ReportContext& context, QWidget* parent = nullptr)
      : TBest_Sale(std::make_unique<SqlRankingStore>(context), parent) {}
  explicit TBest_Sale(std::unique_ptr<RankingStore> store, QWidget* parent = nullptr)
      : TBestRanking(std::move(store), false, parent) {}
};

class TBest_Buy : public TBestRanking {
  Q_OBJECT
 public:
  explicit TBest_Buy(const ReportContext& context, QWidget* parent = nullptr)
      : TBest_Buy(std::make_unique<SqlRankingStore>(context), parent) {}
  explicit TBest_Buy(std::unique_ptr<RankingStore> store, QWidget* parent = nullptr)
      : TBestRanking(std::move(store), true, parent) {}
};

}  // namespace app::reports
