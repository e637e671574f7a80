// Closing a lane's trading period (the "Z" of a till): one transaction records the closing's
// number, time, first and last sale, counts, takings and the grand total so far; every sale
// archived after it belongs to the next period. Also the day arithmetic the periods share.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive/report.h"
#include "archive/sqlite.h"

namespace arc {

struct Closed {
  enum class Outcome { closed, busy, failed } outcome = Outcome::failed;
  std::int64_t number = 0;
  std::string why;
};

// Closes the open period of the lane in `dir`. A register holding the archive longer than
// `busy` leaves it unclosed (busy); a lane without an archive yet has nothing to close.
Closed close_lane(const std::filesystem::path& dir,
                  std::chrono::milliseconds busy = std::chrono::seconds(3));

// The figures of one lane's period over an open read (or write) transaction of `db`; with
// `days`, the figures of each day too.
bool lane_figures(Db& db, const PeriodSpec& period, LaneReport& lane, std::vector<DayFigures>* days,
                  bool with_sales = false);

// Days of the process's time zone, written YYYY-MM-DD.
std::time_t day_start(const std::string& day);
std::string day_of(std::time_t t);
// `at` in the process's zone, as strftime's `format` writes it.
std::string local_time(std::int64_t at, const char* format = "%Y-%m-%d %H:%M");
// Now in UTC, sortable and without colons, for the names of files: 20261220T094102Z.
std::string utc_stamp();
std::string shift_day(const std::string& day, int days);
// The instants of the days `from` to `to`, both whole: [first, last). An empty end is open.
std::pair<std::int64_t, std::int64_t> day_bounds(const std::string& from, const std::string& to);
// The process's time zone as the system names it ("Europe/Berlin"), empty when unknown.
std::string zone_id();
// The process's zone's offset from UTC at `t`, in seconds, and such an offset written +01:00.
std::int32_t utc_offset_at(std::time_t t);
std::string utc_offset_text(long seconds);
// The zone's name and its offset at `at`: "Europe/Berlin (UTC+01:00)".
std::string zone_name(std::time_t at);

}  // namespace arc
