// Checking an item file's layout: every line that some screen of the register would show with a
// wrong text or price, and why.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct Problem {
  std::uint64_t line;  // the line number, which is the item's product code
  std::string message;
};

struct CheckSummary {
  std::uint64_t lines = 0;     // lines the register reads (up to a Ctrl-Z)
  std::uint64_t problems = 0;  // problems reported
  bool read_error = false;     // the stream failed before its end
  // The prices the lookup shows for the lines read (0 for a line without a price), in cents.
  std::int64_t lowest = 0, highest = 0;
};

// Reads the item file's bytes from `in` and reports each problem as it is found, in line order.
CheckSummary check_items(std::istream& in, const std::function<void(const Problem&)>& report);

// The same over bytes in memory, the problems collected.
std::vector<Problem> check_items(std::string_view bytes);

}  // namespace tools
