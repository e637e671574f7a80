// The CSV exports: the text tool's own.
#include "web/sources.h"

#include "archive/exports.h"

namespace web {

std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>& folders) {
  return [folders](const std::string& name,
                   const arc::PeriodSpec& period) -> std::optional<std::string> {
    // route() lets only items, sales and days through.
    const arc::Export kind = name == "items"   ? arc::Export::items
                             : name == "sales" ? arc::Export::sales
                                               : arc::Export::days;
    std::string text;
    std::vector<std::string> troubles;
    if (!arc::export_csv(
            kind, folders, period, [&text](std::string_view piece) { text.append(piece); },
            troubles))
      return std::nullopt;
    return text;
  };
}

}  // namespace web
