// Until the archive's report lands: the old reader's sums for the pending report below.
#include "web/pending_reader.h"

#include "archive/reader.h"

namespace web::pending {

Lane read_lane(const std::string& folder, const std::string& from, const std::string& to) {
  Lane out;
  arc::Reader reader;
  if (reader.open(folder, out.why) != arc::Reader::Opened::ok) return out;
  const arc::Range range{from, to};
  arc::Summary s;
  if (!reader.summary(range, s)) return out;
  out.ok = true;
  out.sales = s.sales;
  out.totalled = s.totalled;
  out.items = s.items;
  out.takings = s.takings;
  out.never_items = s.never_items;
  out.never_cents = s.never_cents;
  reader.by_hour(range, out.hours);
  reader.items_sold(range, [&](const arc::ItemSold& i) {
    out.sold.push_back({i.number, i.description, i.count, i.cents});
  });
  return out;
}

}  // namespace web::pending
