// What a request asks for, decided from its method, path and query alone, before anything is
// read: a page of a period, a CSV download, the live stamp, a fixed asset, the login. No part of
// a request ever becomes a path, SQL or a command; only the values checked here go further.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/report.h"

namespace web {

enum class Sort { item, amount, count };

struct Route {
  enum class Kind {
    page,        // a period's page
    csv,         // a period's CSV export: `csv` names which
    stamp,       // the live stamp the page polls
    style,       // the style sheet
    script,      // the page's live-update script
    icon,        // the page's icon
    login_form,  // GET /login
    login,       // POST /login
    not_found,   // 404
    bad,         // 400: `why` says what is wrong
    method,      // 405: a method other than GET or HEAD (POST on /login only)
  };
  Kind kind = Kind::not_found;
  arc::PeriodSpec period;
  Sort sort = Sort::item;
  std::string csv;  // "items", "sales" or "days"
  std::string why;
};

using Query = std::vector<std::pair<std::string, std::string>>;

// `path` and the query's keys and values as they came on the wire, not percent-decoded: no
// route needs an escape, so any '%' is refused.
Route route(std::string_view method, std::string_view path, const Query& query);

// The longest range of days a page shows: a year and a day, so a leap year fits.
inline constexpr int kMostDays = 366;

// The day of a real calendar date written YYYY-MM-DD, from 1970 on; none for any other text.
std::optional<std::chrono::sys_days> date_of(std::string_view text);

// The page path of a period, the one `route` takes back: "/", "/day/D", "/days/F/T", "/close/N".
std::string period_path(const arc::PeriodSpec& period);

}  // namespace web
