// The page's charts as SVG drawn on the server: takings by hour with the count of sales, and
// takings by day beside the period before. Pure functions of the report's figures; no script
// is needed to see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/report.h"

namespace web {

// The top of the value axis: the smallest of 1, 2 or 5 times a power of ten dollars at or
// above `cents` (a dollar at least).
std::int64_t axis_top(std::int64_t cents);

// Each bar carries data-cents and data-sales, and a <title> with its figures in words.
std::string hours_chart(const std::vector<arc::HourFigures>& hours);
std::string days_chart(const std::vector<arc::DayFigures>& days,
                       const std::vector<arc::DayFigures>& previous);

}  // namespace web
