// Where the page's downloads come from: the text tool's CSV exports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "archive/report.h"

namespace web {

// The CSV exports by name (items, sales, days), as quintavo-sales export writes them.
std::function<std::string(const std::string&, const arc::PeriodSpec&)> csv_source(
    const std::vector<std::string>& folders);

}  // namespace web
