// The CSV exports, from the same figures as the report.
#include "archive/exports.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/text_rules.h"
#include "inventory/convert.h"

namespace arc {
namespace {

std::string csv_text(const std::string& field) {
  std::string f = field;
  if (!f.empty() && std::strchr("=+-@\t\r", f.front())) f = "'" + f;
  std::string out = "\"";
  for (const char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A sale's first cells after the lane's: its number, its day and time in the export's zone, and
// the register's offset from UTC when it archived the sale (as kept, whatever zone exports it).
std::string sale_cells(const SaleBrief& s) {
  const std::time_t t = static_cast<std::time_t>(s.at);
  struct tm tm {};
  localtime_r(&t, &tm);
  char day[32], time[32];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H:%M:%S", &tm);
  return txt::format("%lld,%s,%s,%ld", static_cast<long long>(s.sale), day, time,
                     static_cast<long>(s.utc_offset));
}

}  // namespace

bool export_csv(Export kind, const std::vector<std::string>& folders, const PeriodSpec& period,
                const std::function<void(std::string_view)>& out,
                std::vector<std::string>& troubles) {
  ReportOptions want;
  want.sales = kind == Export::sales;
  want.days = kind == Export::days;
  // The items are read below, lane by lane; a closing's need the figures too, which tell the
  // lanes that made it.
  const bool closing = period.kind == PeriodSpec::Kind::closing;
  want.figures = kind != Export::items || closing;
  const Report report = compute_report(folders, period, want);
  bool found = !closing;
  for (const LaneReport& l : report.lanes) found = found || l.closed.number == period.closing;
  if (kind != Export::items)
    for (const LaneReport& l : report.lanes)
      if (!l.readable()) troubles.push_back(l.folder + ": " + l.why);
  switch (kind) {
    case Export::items:
      out("lane,sale,date,time,utc_offset,position,item,description,price,price_cents,"
          "totalled\r\n");
      // Each lane's trouble in its turn: its folder's, or its archive's as each_item opens it.
      for (const LaneReport& l : report.lanes) {
        if (!l.readable()) {
          troubles.push_back(l.folder + ": " + l.why);
          continue;
        }
        std::string why;
        const std::string lane = csv_text(l.name);
        std::int64_t sale = 0;
        std::string cells;  // the sale's, made once for its items
        const bool ok = each_item(
            l.folder, period,
            [&](const SaleBrief& s, const ItemLine& i) {
              if (cells.empty() || s.sale != sale) sale = s.sale, cells = sale_cells(s);
              out(txt::format("%s,%s,%lld,%s,%s,%s,%lld,%s\r\n", lane.c_str(), cells.c_str(),
                              static_cast<long long>(i.position), csv_text(i.number).c_str(),
                              csv_text(i.description).c_str(),
                              inv::format_cents(i.price_cents).c_str(),
                              static_cast<long long>(i.price_cents), s.totalled ? "yes" : "no"));
            },
            why);
        if (!ok) troubles.push_back(l.folder + ": " + why);
      }
      break;
    case Export::sales:
      out("lane,sale,date,time,utc_offset,items,total_cents,total,totalled,closing\r\n");
      for (const LaneReport& l : report.lanes)
        for (const SaleBrief& s : l.sales)
          out(txt::format("%s,%s,%lld,%lld,%s,%s,%s\r\n", csv_text(l.name).c_str(),
                          sale_cells(s).c_str(), static_cast<long long>(s.items),
                          static_cast<long long>(s.total_cents),
                          inv::format_cents(s.total_cents).c_str(), s.totalled ? "yes" : "no",
                          s.period <= l.closing ? std::to_string(s.period).c_str() : ""));
      break;
    case Export::days: {
      out("day,lane,sales,totalled,items,takings_cents,takings,not_totalled,"
          "not_totalled_cents\r\n");
      // Day by day, the lanes of each day in their order.
      std::vector<std::pair<const DayFigures*, const LaneReport*>> rows;
      for (const LaneReport& l : report.lanes)
        for (const DayFigures& d : l.days) rows.push_back({&d, &l});
      std::stable_sort(rows.begin(), rows.end(),
                       [](const auto& a, const auto& b) { return a.first->day < b.first->day; });
      for (const auto& [d, l] : rows) {
        const Figures& f = d->figures;
        out(txt::format("%s,%s,%lld,%lld,%lld,%lld,%s,%lld,%lld\r\n", d->day.c_str(),
                        csv_text(l->name).c_str(), static_cast<long long>(f.sales),
                        static_cast<long long>(f.totalled), static_cast<long long>(f.items),
                        static_cast<long long>(f.takings), inv::format_cents(f.takings).c_str(),
                        static_cast<long long>(f.not_totalled),
                        static_cast<long long>(f.not_totalled_cents)));
      }
      break;
    }
  }
  return found;
}

}  // namespace arc
