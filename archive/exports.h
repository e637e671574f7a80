// The CSV exports of a period, for the text tool and the owner's page alike: one row per item,
// per sale, or per day and lane (RFC 4180, CR LF line ends). Text cells are quoted, and one that
// begins with =, +, -, @, a tab or a carriage return gets a leading ' so that a spreadsheet
// takes it for text, not a formula.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/report.h"

namespace arc {

enum class Export { items, sales, days };

// Writes the export through `out`, a piece at a time; a lane that cannot be read is left out
// and named in `troubles` ("FOLDER: why"), as is one without the closing a closing's export
// asks for. False when no lane has that closing.
bool export_csv(Export kind, const std::vector<std::string>& folders, const PeriodSpec& period,
                const std::function<void(std::string_view)>& out,
                std::vector<std::string>& troubles);

}  // namespace arc
