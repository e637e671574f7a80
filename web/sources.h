// Where the page's downloads come from: the text tool's CSV exports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/report.h"

namespace web {

// The CSV exports by name (items, sales, days), as quintavo-sales export writes them; none for
// a closing no lane has made.
std::function<std::optional<std::string>(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>& folders);

}  // namespace web
