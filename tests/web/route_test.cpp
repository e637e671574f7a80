// The route table: what each request shape asks for, and each one refused with its status.
#include "web/route.h"

#include <gtest/gtest.h>

namespace {

using K = web::Route::Kind;
using P = arc::PeriodSpec::Kind;

// The rows fix the limits on both sides. Closings run from 1 to 999999999999, with no leading zero
// and no sign. A range from 2024-01-01 to 2024-12-31 is 366 days and passes, and one day more is
// refused. Percent escapes are refused and not decoded: %32 is the digit 2, so "/day/%32026-12-20"
// would otherwise be a valid day.
TEST(Route, EveryShape) {
  // The period columns count for pages and downloads alone; in the other rows they are filler. A
  // single day is given as a period whose first and last dates are the same, and the closing is 0
  // where the period is not a closing.
  const struct {
    const char* method;
    const char* path;
    web::Query query;
    K kind;
    P period;
    std::string from, to;
    std::int64_t closing;
  } cases[] = {
      {"GET", "/", {}, K::page, P::open, "", "", 0},
      {"HEAD", "/", {}, K::page, P::open, "", "", 0},
      {"GET", "/day/2026-12-20", {}, K::page, P::day, "2026-12-20", "2026-12-20", 0},
      {"GET", "/day/2024-02-29", {}, K::page, P::day, "2024-02-29", "2024-02-29", 0},
      {"GET", "/days/2026-12-01/2026-12-20", {}, K::page, P::range, "2026-12-01", "2026-12-20", 0},
      {"GET", "/days/2026-12-20/2026-12-20", {}, K::page, P::range, "2026-12-20", "2026-12-20", 0},
      {"GET", "/days/2024-01-01/2024-12-31", {}, K::page, P::range, "2024-01-01", "2024-12-31", 0},
      {"GET", "/close/1", {}, K::page, P::closing, "", "", 1},
      {"GET", "/close/999999999999", {}, K::page, P::closing, "", "", 999999999999},
      {"GET", "/export/items.csv", {}, K::csv, P::open, "", "", 0},
      {"GET",
       "/day/2026-12-20/export/sales.csv",
       {},
       K::csv,
       P::day,
       "2026-12-20",
       "2026-12-20",
       0},
      {"GET", "/close/3/export/days.csv", {}, K::csv, P::closing, "", "", 3},
      {"GET",
       "/day/2026-12-20",
       {{"sort", "amount"}},
       K::page,
       P::day,
       "2026-12-20",
       "2026-12-20",
       0},
      {"GET", "/stamp", {}, K::stamp, P::open, "", "", 0},
      {"GET", "/style.css", {}, K::style, P::open, "", "", 0},
      {"GET", "/live.js", {}, K::script, P::open, "", "", 0},
      {"GET", "/icon.svg", {}, K::icon, P::open, "", "", 0},
      {"GET", "/login", {}, K::login_form, P::open, "", "", 0},
      {"POST", "/login", {}, K::login, P::open, "", "", 0},
      // Refused: 400 for what is malformed, 404 for what is not a page, 405 for other methods.
      {"GET", "/day/2026-02-30", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/2026-13-01", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/26-12-20", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/2026-12-2x", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/1969-12-31", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/%32026-12-20", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/2026-12-20%00", {}, K::bad, P::open, "", "", 0},
      {"GET", "/days/2026-12-20/2026-12-01", {}, K::bad, P::open, "", "", 0},
      {"GET", "/days/2024-01-01/2025-01-01", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/0", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/01", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/-1", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/1e3", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/1000000000000", {}, K::bad, P::open, "", "", 0},
      {"GET", "/close/", {}, K::not_found, P::open, "", "", 0},
      {"GET", "/../etc/passwd", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day/../close/1", {}, K::bad, P::open, "", "", 0},
      {"GET", "/./", {}, K::bad, P::open, "", "", 0},
      {"GET", "/%2e%2e/", {}, K::bad, P::open, "", "", 0},
      {"GET", "/day\\2026-12-20", {}, K::bad, P::open, "", "", 0},
      {"GET", "/caf\xC3\xA9", {}, K::bad, P::open, "", "", 0},
      {"GET", "day/2026-12-20", {}, K::bad, P::open, "", "", 0},
      {"GET", "/", {{"sort", "price"}}, K::bad, P::open, "", "", 0},
      {"GET", "/", {{"sort", "amount"}, {"sort", "count"}}, K::bad, P::open, "", "", 0},
      {"GET", "/", {{"file", "/etc/passwd"}}, K::bad, P::open, "", "", 0},
      {"GET", "/stamp", {{"since", "1"}}, K::bad, P::open, "", "", 0},
      {"GET", "/export/items.csv", {{"sort", "amount"}}, K::bad, P::open, "", "", 0},
      {"GET", "/index.html", {}, K::not_found, P::open, "", "", 0},
      {"GET", "/day", {}, K::not_found, P::open, "", "", 0},
      {"GET", "/export/secret.csv", {}, K::not_found, P::open, "", "", 0},
      {"GET", "/day/2026-12-20/extra", {}, K::not_found, P::open, "", "", 0},
      {"POST", "/", {}, K::method, P::open, "", "", 0},
      {"PUT", "/day/2026-12-20", {}, K::method, P::open, "", "", 0},
      {"DELETE", "/close/1", {}, K::method, P::open, "", "", 0},
      {"OPTIONS", "/", {}, K::method, P::open, "", "", 0},
      {"get", "/", {}, K::method, P::open, "", "", 0},
  };
  // A query is judged as strictly as a path: an unknown name, an unknown sort, or a sort given
  // twice is malformed, and so is a sort on a download, which has no use for one. Method names are
  // matched by case, so "get" is refused like any other unknown method.
  for (const auto& c : cases) {
    const web::Route r = web::route(c.method, c.path, c.query);
    const std::string what = std::string(c.method) + " " + c.path;
    // The reason given by the route is printed with a mismatch, which tells which rule turned a
    // good request away.
    EXPECT_EQ(r.kind, c.kind) << what << " (" << r.why << ")";
    // A refusal, an asset, the stamp or the login has no period to compare.
    if (r.kind != K::page && r.kind != K::csv) continue;
    EXPECT_EQ(r.period.kind, c.period) << what;
    // The dates come back as the text of the path, not as numbers, so they can be put into links
    // and headings as they are.
    EXPECT_EQ(r.period.from, c.from) << what;
    EXPECT_EQ(r.period.to, c.to) << what;
    EXPECT_EQ(r.period.closing, c.closing) << what;
    // Reading and writing a page's path must agree: the period taken from "/close/1" must give
    // "/close/1" again, or the links on a page would lead elsewhere. The sort is not part of the
    // period, so the row with a sort still expects the bare path. A download's path has its export
    // part after the period's path, so it is not compared with the request.
    EXPECT_EQ(web::period_path(r.period), r.kind == K::page ? c.path : web::period_path(r.period))
        << what;
  }
}

TEST(Route, RefusalsSayWhy) {
  // The message quotes the part that was refused, not the whole path, and says what form was
  // wanted. The 30th of February has the right shape, so this comes from the calendar check.
  EXPECT_EQ(web::route("GET", "/day/2026-02-30", {}).why, "2026-02-30 is not a date (YYYY-MM-DD)");
  EXPECT_EQ(web::route("GET", "/close/x", {}).why, "x is not a closing number");
  // 2024 is a leap year, so this range holds 367 days, one more than the longest that is allowed.
  EXPECT_EQ(web::route("GET", "/days/2024-01-01/2025-01-01", {}).why,
            "a range covers a year at most");
}

}  // namespace
