// The report over the lanes, and the CSV exports: the text tool's own.
#include "web/sources.h"

#include "archive/exports.h"

namespace web {

arc::Report figures_of(const std::vector<std::string>& folders, const arc::PeriodSpec& period) {
  return arc::compute_report(folders, period);
}

std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>& folders) {
  return [folders](const std::string& name,
                   const arc::PeriodSpec& period) -> std::optional<std::string> {
    arc::Export kind;
    if (name == "items")
      kind = arc::Export::items;
    else if (name == "sales")
      kind = arc::Export::sales;
    else if (name == "days")
      kind = arc::Export::days;
    else
      return std::nullopt;
    std::string text;
    std::vector<std::string> troubles;
    arc::export_csv(
        kind, folders, period, [&text](std::string_view piece) { text.append(piece); }, troubles);
    return text;
  };
}

}  // namespace web
