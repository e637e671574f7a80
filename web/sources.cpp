// The report over the lanes, and the CSV exports (none yet: the download answers 501).
#include "web/sources.h"

namespace web {

arc::Report figures_of(const std::vector<std::string>& folders, const arc::PeriodSpec& period) {
  return arc::compute_report(folders, period);
}

std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>&) {
  return {};
}

}  // namespace web
