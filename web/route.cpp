// The route table: a fixed set of shapes, every piece checked (a real date, a closing number
// without sign or leading zero, a range in order and no longer than a year).
#include "web/route.h"

#include <chrono>

namespace web {
namespace {

// why can quote a piece of the request, so it must be escaped wherever it is put into HTML, as
// render_message does.
Route bad(std::string why) {
  Route r;
  r.kind = Route::Kind::bad;
  r.why = std::move(why);
  return r;
}

Route of_kind(Route::Kind kind) {
  Route r;
  r.kind = kind;
  return r;
}

// The path must not be empty, since remove_prefix needs a byte to take; route() checks that first.
// "/" gives no segments, and one trailing slash adds none, so "/day/D/" splits like "/day/D"; a
// doubled slash inside gives an empty segment. The views point into the caller's path and live no
// longer than it does.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  path.remove_prefix(1);  // the leading '/'
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// A closing's number: 1 to 999,999,999,999, digits only.
bool closing_number(std::string_view text, std::int64_t& out) {
  // Twelve digits at most keep v far below the limit of 64 bits, so the loop needs no overflow
  // check. out is written only on success.
  if (text.empty() || text.size() > 12 || text[0] == '0') return false;
  std::int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// The shape is checked before any arithmetic, so number() sees digits only: in "2024-05-17",
// number(5, 2) reads 0 and 5 and gives 5.
std::optional<std::chrono::sys_days> date_of(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t n) {
    unsigned v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    return v;
  };
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(number(0, 4))),
                                         std::chrono::month(number(5, 2)),
                                         std::chrono::day(number(8, 2))};
  // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. Years before
  // 1970 are refused as well, so the day count returned is not negative.
  if (!date.ok() || number(0, 4) < 1970) return std::nullopt;
  return std::chrono::sys_days(date);
}

// The way back from route(): parsing the path of a day, range or closing gives the same period
// again. open and all both give "/", which route() reads as open.
std::string period_path(const arc::PeriodSpec& period) {
  switch (period.kind) {
    case arc::PeriodSpec::Kind::day:
      return "/day/" + period.from;
    case arc::PeriodSpec::Kind::range:
      return "/days/" + period.from + "/" + period.to;
    case arc::PeriodSpec::Kind::closing:
      return "/close/" + std::to_string(period.closing);
    case arc::PeriodSpec::Kind::open:
    case arc::PeriodSpec::Kind::all:
      break;
  }
  return "/";
}

// The checks run from general to particular: method, bytes of the path, fixed pages, then period
// and query. HEAD is routed like GET. A refusal returns a fresh Route, so no half-filled period
// leaves with it.
Route route(std::string_view method, std::string_view path, const Query& query) {
  const bool post = method == "POST";
  if (method != "GET" && method != "HEAD" && !post) return of_kind(Route::Kind::method);
  if (path.empty() || path[0] != '/') return bad("the path must begin with /");
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
      return bad("the path holds a control byte, a space or a non-ASCII byte");
    // Nothing is decoded here, so refusing % means the later comparisons, the one with ".."
    // included, see the path exactly as it will be used.
    if (c == '%') return bad("no page needs a %-escape in its path");
    if (c == '\\') return bad("the path holds a backslash");
  }
  const std::vector<std::string_view> parts = segments(path);
  for (const std::string_view part : parts)
    if (part == ".." || part == ".") return bad("the path holds . or ..");

  if (path == "/login") {
    if (!query.empty()) return bad("the login takes no query");
    return of_kind(post ? Route::Kind::login : Route::Kind::login_form);
  }
  // Must come after the login: from here on a POST is a wrong method whatever the path.
  if (post) return of_kind(Route::Kind::method);

  if (path == "/style.css" || path == "/live.js" || path == "/icon.svg" || path == "/stamp") {
    if (!query.empty()) return bad("this takes no query");
    if (path == "/style.css") return of_kind(Route::Kind::style);
    if (path == "/live.js") return of_kind(Route::Kind::script);
    if (path == "/icon.svg") return of_kind(Route::Kind::icon);
    return of_kind(Route::Kind::stamp);
  }

  // A period: "/", "/day/D", "/days/F/T", "/close/N", each optionally followed by
  // "/export/NAME.csv".
  std::vector<std::string_view> rest = parts;
  Route r = of_kind(Route::Kind::page);
  // The export tail is cut off first, so the period shapes below serve pages and downloads alike:
  // /day/2024-05-01/export/days.csv leaves "day" and the date, with csv set to "days".
  // /export/items.csv leaves nothing, which is the open period.
  if (rest.size() >= 2 && rest[rest.size() - 2] == "export") {
    const std::string_view file = rest.back();
    if (file != "items.csv" && file != "sales.csv" && file != "days.csv")
      return of_kind(Route::Kind::not_found);
    r.kind = Route::Kind::csv;
    r.csv = std::string(file.substr(0, file.size() - 4));
    rest.resize(rest.size() - 2);
  }
  if (rest.empty()) {
    r.period.kind = arc::PeriodSpec::Kind::open;
  } else if (rest[0] == "day" && rest.size() == 2) {
    if (!date_of(rest[1])) return bad(std::string(rest[1]) + " is not a date (YYYY-MM-DD)");
    r.period.kind = arc::PeriodSpec::Kind::day;
    r.period.from = r.period.to = std::string(rest[1]);
  } else if (rest[0] == "days" && rest.size() == 3) {
    const auto from = date_of(rest[1]), to = date_of(rest[2]);
    if (!from) return bad(std::string(rest[1]) + " is not a date (YYYY-MM-DD)");
    if (!to) return bad(std::string(rest[2]) + " is not a date (YYYY-MM-DD)");
    if (*to < *from) return bad("the range ends before it begins");
    // Both ends count, so a difference of 0 is one day and the longest range allowed has kMostDays
    // days, a difference of kMostDays - 1.
    if ((*to - *from).count() >= kMostDays) return bad("a range covers a year at most");
    r.period.kind = arc::PeriodSpec::Kind::range;
    r.period.from = std::string(rest[1]);
    r.period.to = std::string(rest[2]);
  } else if (rest[0] == "close" && rest.size() == 2) {
    if (!closing_number(rest[1], r.period.closing))
      return bad(std::string(rest[1]) + " is not a closing number");
    r.period.kind = arc::PeriodSpec::Kind::closing;
  } else {
    return of_kind(Route::Kind::not_found);
  }

  bool sorted = false;
  for (const auto& [key, value] : query) {
    // sort is the only parameter, and only for a page: an export with any query is refused.
    if (key != "sort" || r.kind != Route::Kind::page) return bad("unknown parameter " + key);
    if (sorted) return bad("sort is given twice");
    sorted = true;
    if (value == "amount")
      r.sort = Sort::amount;
    else if (value == "count")
      r.sort = Sort::count;
    else if (value == "item")
      r.sort = Sort::item;
    else
      return bad("sort is item, amount or count");
  }
  return r;
}

}  // namespace web
