// The archive's sale as a receipt: its rows through arc::Reader, the amounts its exact cents.
#include "printer/sale_source.h"

#include "archive/reader.h"

namespace prn {
namespace {

// The time a receipt names: when the sale ended and was archived, "YYYY-MM-DD HH:MM" of the
// register's local time as the archive wrote it.
std::string sale_time(const arc::SaleRow& row) {
  std::string t = row.archived_at.substr(0, 16);
  if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
  return t;
}

}  // namespace

Found read_sale(const std::filesystem::path& dir, std::int64_t number, Receipt& out,
                bool& totalled, std::string& why) {
  arc::Reader reader;
  if (reader.open(dir, why) != arc::Reader::Opened::ok) return Found::trouble;
  arc::SaleRow row;
  bool found = false;
  if (!reader.sale(number, row, found)) return why = reader.error(), Found::trouble;
  if (!found) return Found::no;
  out.lane = row.lane;
  out.sale = row.sale;
  out.when = sale_time(row);
  out.total_cents = row.total_cents;
  totalled = row.total_shown;
  out.items.clear();
  if (!reader.items({}, number, [&](const arc::ItemRow& i) {
        out.items.push_back({i.number, i.description, i.price_cents});
      }))
    return why = reader.error(), Found::trouble;
  return Found::yes;
}

}  // namespace prn
