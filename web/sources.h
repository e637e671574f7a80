// Where the page's figures and downloads come from: the archive's report, the one the text
// report prints, and the text tool's CSV exports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/report.h"

namespace web {

arc::Report figures_of(const std::vector<std::string>& folders, const arc::PeriodSpec& period);

// The CSV exports by name (items, sales, days), as quintavo-sales export writes them.
std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>& folders);

}  // namespace web
