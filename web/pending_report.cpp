// Until the archive's report lands: an empty report of the period, so the page builds and runs.
#include "archive/report.h"

namespace arc {

__attribute__((weak)) Report compute_report(const std::vector<std::string>& folders,
                                            const PeriodSpec& period) {
  Report r;
  r.period = period;
  r.title = period.kind == PeriodSpec::Kind::day ? period.from : "open period";
  for (const auto& f : folders) {
    LaneReport lane;
    lane.folder = lane.name = f;
    r.lanes.push_back(lane);
  }
  return r;
}

}  // namespace arc
