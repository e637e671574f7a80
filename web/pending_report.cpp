// Until the archive's report lands: the report of a period from the old reader's sums, so the
// page builds and shows real figures. Replaced whole by compute_report when it comes.
#include <ctime>
#include <map>

#include "archive/report.h"
#include "web/pending_reader.h"

namespace arc {

// Being weak, this definition gives way at link time to an ordinary compute_report with the same
// signature, without a duplicate symbol error.
__attribute__((weak)) Report compute_report(const std::vector<std::string>& folders,
                                            const PeriodSpec& period) {
  Report r;
  r.period = period;
  r.printed_at = std::time(nullptr);
  r.zone = "local time";
  std::string from, to;
  if (period.kind == PeriodSpec::Kind::day || period.kind == PeriodSpec::Kind::range) {
    from = period.from;
    to = period.to;
    r.title = from == to ? from : from + " to " + to;
  } else {
    r.title = "every sale";
  }
  // The key is number and description together, so one number under two descriptions makes two
  // rows. The map's order, number first, becomes the order of r.items.
  std::map<std::tuple<std::string, std::string>, ItemSold> items;
  std::array<std::int64_t, 24> hours{};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    LaneReport lane;
    lane.folder = lane.name = folders[i];
    const web::pending::Lane l = web::pending::read_lane(folders[i], from, to);
    // A lane that could not be read is still added, with zero sums, so r.lanes and per_lane keep
    // the same positions as folders.
    if (!l.ok) {
      lane.state = LaneReport::State::no_archive;
      lane.why = l.why;
    }
    lane.figures.sales = l.sales;
    lane.figures.totalled = l.totalled;
    lane.figures.items = l.items;
    lane.figures.takings = l.takings;
    lane.figures.not_totalled = l.sales - l.totalled;
    lane.figures.not_totalled_items = l.never_items;
    lane.figures.not_totalled_cents = l.never_cents;
    r.shop.sales += l.sales;
    r.shop.totalled += l.totalled;
    r.shop.items += l.items;
    r.shop.takings += l.takings;
    r.shop.not_totalled += l.sales - l.totalled;
    r.shop.not_totalled_items += l.never_items;
    r.shop.not_totalled_cents += l.never_cents;
    for (int h = 0; h < 24; ++h) hours[h] += l.hours[h];
    for (const auto& s : l.sold) {
      ItemSold& it = items[{s.number, s.description}];
      it.number = s.number;
      it.description = s.description;
      it.count += s.count;
      it.cents += s.cents;
      // The test avoids a division by zero; the division drops fractions, so 1000 cents for 3
      // pieces gives 333.
      it.unit_cents = s.count ? s.cents / s.count : 0;
      // On a new item this fills one zero per folder; on a later lane the size already fits and
      // the counts stay.
      it.per_lane.resize(folders.size());
      it.per_lane[i] += s.count;
    }
    r.lanes.push_back(lane);
  }
  // Trims the empty hours at both ends but keeps those between: amounts at 9 and 17 give nine
  // rows, 9 to 17. If all are zero, first stays 24 and last -1, the next loop does not run, and
  // the page leaves out its hour section.
  int first = 24, last = -1;
  for (int h = 0; h < 24; ++h)
    if (hours[h]) first = std::min(first, h), last = h;
  for (int h = first; h <= last; ++h) r.hours.push_back({h, 0, hours[h]});
  for (auto& [key, it] : items) r.items.push_back(it);
  return r;
}

}  // namespace arc
