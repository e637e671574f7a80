// A small report of two lanes built by hand: a description holding markup, quotes, an
// ampersand and control bytes, a sale not totalled, a sale open in TEMP.DAT.
#pragma once

#include "archive/report.h"

namespace webtest {

// The access key the tests' sites are given and their logins send.
inline constexpr char kKey[] = "k3y-of-the-shop_2026.abc";

inline arc::Report two_lanes() {
  arc::Report r;
  r.period.kind = arc::PeriodSpec::Kind::day;
  r.period.from = r.period.to = "2026-12-20";
  r.title = "2026-12-20";
  r.zone = "UTC+0000";
  r.printed_at = 1798200000;

  arc::LaneReport front;
  front.folder = front.name = "front";
  front.figures = {5, 4, 9, 47374, 1, 2, 828, 1, 5};
  arc::NotTotalled nt;
  nt.sale = {3, 1798190000, 0, 2, 828, false, 0, "TEMP.DAT"};
  nt.items = {{1, "007", "Bananas, per bunch", 179}, {2, "009", "<b>Navel</b> & \"4 lb\"", 649}};
  front.not_totalled.push_back(nt);
  front.closing = 2;
  arc::LaneReport back;
  back.folder = back.name = "back<1>";
  back.figures = {2, 2, 3, 1099, 0, 0, 0, 1, 2};
  back.waiting.open = true;
  back.waiting.open_items = 2;
  back.waiting.open_cents = 1484;
  r.lanes = {front, back};
  r.shop = {7, 6, 12, 48473, 1, 2, 828, 1, 5};  // the two lanes together, as the report sums them

  r.hours = {{9, 2, 1298}, {10, 0, 0}, {11, 4, 47175}};
  r.items = {
      {"003", "Sourdough bread loaf", 549, 2, 1098, {1, 1}},
      {"028", "<script>alert('x')</script>\x01\x7f", 1299, 1, 1299, {1, 0}},
      {"031", "Tea & \"biscuits\"", 4497, 10, 44970, {10, 0}},
  };
  return r;
}

}  // namespace webtest
