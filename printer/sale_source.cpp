// The archive's sale as a receipt: its rows through arc::Reader, the amounts its exact cents.
#include "printer/sale_source.h"

#include <ctime>

#include "archive/reader.h"

namespace prn {
namespace {

// The time a receipt names: the sale's instant in the register's UTC offset of that moment,
// "YYYY-MM-DD HH:MM", as the cashier's clock read then.
std::string sale_time(const arc::SaleRow& row) {
  const std::time_t local = static_cast<std::time_t>(row.at + row.utc_offset);
  std::tm tm{};
  char text[32] = "";
  if (gmtime_r(&local, &tm)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

}  // namespace

Found read_sale(arc::Reader& reader, std::int64_t number, Receipt& out, bool& totalled,
                std::string& why) {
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
  if (!reader.items(number, [&](const arc::ItemLine& i) {
        out.items.push_back({i.number, i.description, i.price_cents});
      }))
    return why = reader.error(), Found::trouble;
  return Found::yes;
}

Found read_sale(const std::filesystem::path& dir, std::int64_t number, Receipt& out, bool& totalled,
                std::string& why) {
  arc::Reader reader;
  if (reader.open(dir, why) != arc::Reader::Opened::ok) return Found::trouble;
  return read_sale(reader, number, out, totalled, why);
}

}  // namespace prn
