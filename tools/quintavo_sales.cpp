// quintavo-sales: the shop owner's command for the sales the register keeps in SALES.DB: the
// day's report, one line a sale, one sale's records, and every item as CSV.
#include <getopt.h>
#include <langinfo.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive.h"
#include "archive/reader.h"
#include "inventory/convert.h"
#include "inventory/item_line.h"
#include "printer/receipt_command.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAttention = 1;
constexpr int kTrouble = 2;

constexpr char kHelp[] =
    R"(Usage: quintavo-sales report [--day YYYY-MM-DD | --from D --to D | --all] [FOLDER...]
       quintavo-sales list [--day D | --from D --to D | --all] [FOLDER...]
       quintavo-sales show N [FOLDER]
       quintavo-sales export --csv [--day D | --from D --to D | --all] [FOLDER...]
       quintavo-sales --help | --version

The sales the Quintavo register keeps in SALES.DB, in its folder (a lane). The
register archives a sale when the next one starts. FOLDER is the register's
folder, the current one when none is given; several folders are several lanes.

Commands:
  report  the day's sales: their count, the items, the takings; the sales
          whose total was never shown, apart; each item sold with its count
          and sum; the takings by hour; what still waits outside the archive
  list    one line a sale
  show    sale N's records as the total screen showed them
  export  one CSV row per item (RFC 4180): lane, sale, time, position,
          item number, description, price in dollars, total shown

Dates are the register's local dates. Without --day, --from, --to or --all,
the day is today. --from or --to alone leaves the other end open.

Takings are the sales whose total screen was shown after their last item;
a sale left without its total (cancelled, abandoned) is listed apart.

The archive is only read; a register may archive meanwhile.

Exit status: 0 done; 1 done, but something needs the owner (report: journals
set aside wait to be archived, or a damaged archive was kept; show: no such
sale); 2 bad usage, or an archive that cannot be read.
)";

int usage(const std::string& message) {
  std::fprintf(stderr, "quintavo-sales: %s\nTry 'quintavo-sales --help'.\n", message.c_str());
  return kTrouble;
}

// A calendar date written YYYY-MM-DD.
bool valid_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const std::chrono::year_month_day date{std::chrono::year(std::stoi(text.substr(0, 4))),
                                         std::chrono::month(std::stoul(text.substr(5, 2))),
                                         std::chrono::day(std::stoul(text.substr(8, 2)))};
  return date.ok();
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
  return out;
}

std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Width in terminal columns of UTF-8 text (one column a code point).
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  for (const unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string pad_right(const std::string& s, std::size_t w) {
  const std::size_t c = columns(s);
  return c >= w ? s : s + std::string(w - c, ' ');
}

std::string pad_left(const std::string& s, std::size_t w) {
  const std::size_t c = columns(s);
  return c >= w ? s : std::string(w - c, ' ') + s;
}

struct Lane {
  std::string folder;  // as given
  std::string name;    // its column heading
  arc::Reader reader;
};

// Opens every folder's archive; false (the reason printed) when one cannot be read.
bool open_lanes(const std::vector<std::string>& folders, std::vector<Lane>& lanes) {
  lanes.resize(folders.size());
  for (std::size_t i = 0; i < folders.size(); ++i) {
    Lane& lane = lanes[i];
    lane.folder = folders[i];
    std::error_code ec;
    if (!fs::is_directory(folders[i], ec)) {
      std::fprintf(stderr, "quintavo-sales: %s: no such folder\n", folders[i].c_str());
      return false;
    }
    fs::path full = fs::weakly_canonical(folders[i], ec);
    lane.name = full.filename().string();
    if (lane.name.empty()) lane.name = folders[i];
    std::string why;
    if (lane.reader.open(folders[i], why) != arc::Reader::Opened::ok) {
      std::fprintf(stderr, "quintavo-sales: %s\n", why.c_str());
      return false;
    }
  }
  // Two folders of the same name are told apart by the paths given.
  for (std::size_t i = 0; i < lanes.size(); ++i)
    for (std::size_t j = i + 1; j < lanes.size(); ++j)
      if (lanes[i].name == lanes[j].name)
        lanes[i].name = lanes[i].folder, lanes[j].name = lanes[j].folder;
  return true;
}

bool query_failed(const Lane& lane) {
  std::fprintf(stderr, "quintavo-sales: %s: %s\n", lane.folder.c_str(),
               lane.reader.error().c_str());
  return false;
}

struct Period {
  arc::Range range;
  std::string title;  // "2026-12-20", "2026-12-01 to 2026-12-20", "all sales"
};

// Takings by hour as bars: Unicode blocks in eighths when the terminal's locale is UTF-8.
std::string bar(std::int64_t cents, std::int64_t most, bool unicode) {
  constexpr int kWidth = 40;
  if (most <= 0 || cents <= 0) return {};
  const long double eighths = static_cast<long double>(cents) * kWidth * 8 / most;
  const long long whole = static_cast<long long>(eighths);
  if (!unicode) return std::string(static_cast<std::size_t>(std::max(1LL, whole / 8)), '#');
  static const char* parts[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string out;
  for (long long i = 0; i < whole / 8; ++i) out += "█";
  out += parts[whole % 8];
  return out.empty() ? "▏" : out;
}

int report(std::vector<Lane>& lanes, const Period& period) {
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const bool shop = lanes.size() > 1;
  std::vector<std::string> heads;
  for (const Lane& l : lanes) heads.push_back(l.name);
  if (shop) heads.push_back("Shop");
  std::size_t w = 10;
  for (const std::string& h : heads) w = std::max(w, columns(h));

  std::vector<arc::Summary> sums(lanes.size());
  arc::Summary all;
  std::array<std::int64_t, 24> hours{};
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!lanes[i].reader.summary(period.range, sums[i])) return query_failed(lanes[i]), kTrouble;
    std::array<std::int64_t, 24> h{};
    if (!lanes[i].reader.by_hour(period.range, h)) return query_failed(lanes[i]), kTrouble;
    for (std::size_t k = 0; k < 24; ++k) hours[k] = inv::add_cents(hours[k], h[k]);
    all.sales += sums[i].sales;
    all.totalled += sums[i].totalled;
    all.items += sums[i].items;
    all.takings = inv::add_cents(all.takings, sums[i].takings);
    all.never_items += sums[i].never_items;
    all.never_cents = inv::add_cents(all.never_cents, sums[i].never_cents);
  }
  if (shop) sums.push_back(all);

  std::printf("Sales of %s\n\n", period.title.c_str());
  constexpr std::size_t kLabel = 28;
  auto row = [&](const char* label, auto value) {
    std::string line = pad_right(label, kLabel);
    for (const arc::Summary& s : sums) line += "  " + pad_left(value(s), w);
    std::printf("%s\n", line.c_str());
  };
  row("", [&, i = std::size_t{0}](const arc::Summary&) mutable { return heads[i++]; });
  row("Sales", [](const arc::Summary& s) { return std::to_string(s.sales); });
  row("  with their total shown", [](const arc::Summary& s) { return std::to_string(s.totalled); });
  row("  never totalled",
      [](const arc::Summary& s) { return std::to_string(s.sales - s.totalled); });
  row("Items sold", [](const arc::Summary& s) { return std::to_string(s.items); });
  row("Takings", [](const arc::Summary& s) { return inv::format_cents(s.takings); });

  if (all.sales > all.totalled) {
    std::printf("\nNever totalled, not in the takings: %s, %s, %s\n",
                plural(all.sales - all.totalled, "sale", "sales").c_str(),
                plural(all.never_items, "item", "items").c_str(),
                inv::format_cents(all.never_cents).c_str());
    for (Lane& lane : lanes) {
      std::int64_t last = 0;
      const auto each = [&](const arc::ItemRow& i) {
        if (i.sale != last)
          std::printf("  %s sale %lld, last item %s, %s, %s\n", lane.name.c_str(),
                      static_cast<long long>(i.sale), i.last_item_at.c_str(),
                      plural(i.sale_items, "item", "items").c_str(),
                      inv::format_cents(i.sale_total_cents).c_str());
        last = i.sale;
        std::printf("      %s  %s  %s\n", pad_right(i.number, inv::kNumber.width()).c_str(),
                    pad_right(i.description, inv::kDescription.width()).c_str(),
                    pad_left(inv::format_cents(i.price_cents), 10).c_str());
      };
      const bool ok = lane.reader.items(period.range, 0, each, true);
      if (!ok) return query_failed(lane), kTrouble;
    }
  }

  // Items of the takings, one row per item number and description, a count per lane.
  struct Sold {
    std::vector<std::int64_t> count;
    std::int64_t cents = 0;
  };
  std::map<std::pair<std::string, std::string>, Sold> sold;
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const bool ok = lanes[i].reader.items_sold(period.range, [&](const arc::ItemSold& s) {
      Sold& e = sold[{s.number, s.description}];
      e.count.resize(lanes.size() + 1);
      e.count[i] += s.count;
      e.count[lanes.size()] += s.count;
      e.cents = inv::add_cents(e.cents, s.cents);
    });
    if (!ok) return query_failed(lanes[i]), kTrouble;
  }
  if (!sold.empty()) {
    std::string head =
        "\nItems sold\n  ###  " + pad_right("Description", inv::kDescription.width());
    for (std::size_t i = 0; i < heads.size(); ++i) head += "  " + pad_left(heads[i], w);
    std::printf("%s  %s\n", head.c_str(), pad_left("Sum", 12).c_str());
    for (const auto& [key, e] : sold) {
      std::string line = "  " + pad_right(key.first, inv::kNumber.width()) + "  " +
                         pad_right(key.second, inv::kDescription.width());
      for (std::size_t i = 0; i < heads.size(); ++i)
        line += "  " + pad_left(std::to_string(e.count[shop ? i : 0]), w);
      std::printf("%s  %s\n", line.c_str(), pad_left(inv::format_cents(e.cents), 12).c_str());
    }
  }

  const std::int64_t most = *std::max_element(hours.begin(), hours.end());
  if (most > 0) {
    std::printf("\nTakings by hour\n");
    for (std::size_t h = 0; h < 24; ++h)
      if (hours[h] != 0)
        std::printf("  %02zu  %s %s\n", h, pad_right(bar(hours[h], most, unicode), 40).c_str(),
                    inv::format_cents(hours[h]).c_str());
  }

  // What is not in the archive yet.
  bool attention = false;
  for (const Lane& lane : lanes) {
    const arc::Waiting wait = arc::waiting(lane.folder);
    if (wait.open)
      std::printf("\n%s: a sale is open in TEMP.DAT, not counted: %s, %s so far\n",
                  lane.name.c_str(), plural(wait.open_sale.records.size(), "item", "items").c_str(),
                  inv::format_cents(wait.open_sale.total_cents).c_str());
    if (!wait.set_aside.empty()) {
      attention = true;
      std::printf(
          "\n%s: %s set aside, waiting to be archived at the register's next sale (not "
          "counted):\n",
          lane.name.c_str(), plural(wait.set_aside.size(), "journal", "journals").c_str());
      for (const auto& s : wait.set_aside)
        std::printf("  %s  %s, %s\n", s.name.c_str(),
                    plural(s.sale.records.size(), "item", "items").c_str(),
                    inv::format_cents(s.sale.total_cents).c_str());
    }
    for (const std::string& name : wait.damaged_kept) {
      attention = true;
      std::printf(
          "\n%s: %s is an archive found damaged and kept aside; its sales are not in this "
          "report (sqlite3 %s .recover can rescue them)\n",
          lane.name.c_str(), name.c_str(), name.c_str());
    }
  }
  return attention ? kAttention : 0;
}

int list(std::vector<Lane>& lanes, const Period& period) {
  for (Lane& lane : lanes) {
    const bool ok = lane.reader.sales(period.range, false, [&](const arc::SaleRow& s) {
      std::printf("%-12s %6lld  %s  %6lld %-5s %12s  %s\n", lane.name.c_str(),
                  static_cast<long long>(s.sale), s.last_item_at.c_str(),
                  static_cast<long long>(s.items), s.items == 1 ? "item" : "items",
                  inv::format_cents(s.total_cents).c_str(),
                  s.total_shown ? "totalled" : "never totalled");
    });
    if (!ok) return query_failed(lane), kTrouble;
  }
  return 0;
}

int show(Lane& lane, std::int64_t number) {
  arc::SaleRow s;
  bool found = false;
  if (!lane.reader.sale(number, s, found)) return query_failed(lane), kTrouble;
  if (!found) {
    std::fprintf(stderr, "quintavo-sales: %s: no sale %lld in the archive\n", lane.folder.c_str(),
                 static_cast<long long>(number));
    return kAttention;
  }
  std::string bytes;
  if (!lane.reader.journal(number, bytes)) return query_failed(lane), kTrouble;
  const arc::Sale sale = arc::read_sale(bytes, true);
  std::printf("Sale %lld, lane %s: last item %s, archived %s from %s, %s\n\n",
              static_cast<long long>(s.sale), s.lane.c_str(), s.last_item_at.c_str(),
              s.archived_at.c_str(), s.source.c_str(),
              s.total_shown ? "total shown" : "total never shown");
  for (const arc::Record& r : sale.records)
    std::printf("%s%s\n", r.shown.c_str(), inv::format_cents(r.price_cents).c_str());
  std::printf("    Total.............................................%s\n",
              inv::format_cents(sale.total_cents).c_str());
  return 0;
}

// One CSV field, quoted when it holds a comma, a quote or a line break (RFC 4180).
std::string csv(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

int export_csv(std::vector<Lane>& lanes, const Period& period) {
  std::fputs("lane,sale,time,position,item,description,price,total_shown\r\n", stdout);
  for (Lane& lane : lanes) {
    const bool ok = lane.reader.items(period.range, 0, [&](const arc::ItemRow& i) {
      std::printf("%s,%lld,%s,%lld,%s,%s,%s,%s\r\n", csv(lane.name).c_str(),
                  static_cast<long long>(i.sale), i.last_item_at.c_str(),
                  static_cast<long long>(i.position), csv(i.number).c_str(),
                  csv(i.description).c_str(), inv::format_cents(i.price_cents).c_str(),
                  i.total_shown ? "yes" : "no");
    });
    if (!ok) return query_failed(lane), kTrouble;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  if (argc < 2) return usage("a command is needed: report, list, show or export");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return std::fputs(kHelp, stdout), 0;
  if (command == "--version") return std::puts("quintavo-sales " QUINTAVO_VERSION), 0;
  if (command == "receipt") return prn::receipt_command(argc - 2, argv + 2);
  if (command != "report" && command != "list" && command != "show" && command != "export")
    return usage("unknown command '" + command + "' (report, list, show or export)");

  enum { kDay = 1, kFrom, kTo, kAll, kCsv };
  static const option options[] = {{"day", required_argument, nullptr, kDay},
                                   {"from", required_argument, nullptr, kFrom},
                                   {"to", required_argument, nullptr, kTo},
                                   {"all", no_argument, nullptr, kAll},
                                   {"csv", no_argument, nullptr, kCsv},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  std::string day, from, to;
  bool all = false, as_csv = false;
  opterr = 0;
  optind = 2;
  for (int opt; (opt = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
    switch (opt) {
      case kDay:
        day = optarg;
        break;
      case kFrom:
        from = optarg;
        break;
      case kTo:
        to = optarg;
        break;
      case kAll:
        all = true;
        break;
      case kCsv:
        as_csv = true;
        break;
      case 'h':
        return std::fputs(kHelp, stdout), 0;
      case ':':
        return usage(command + ": " + argv[optind - 1] + " needs a value");
      default:
        return usage(command + ": unknown option " + argv[optind - 1]);
    }
  }
  std::vector<std::string> args(argv + optind, argv + argc);

  for (const std::string* d : {&day, &from, &to})
    if (!d->empty() && !valid_date(*d))
      return usage("'" + *d + "' is not a date: write it YYYY-MM-DD, as 2026-12-20");
  if (!day.empty() && (!from.empty() || !to.empty()))
    return usage("--day or --from/--to, not both");
  if (all && (!day.empty() || !from.empty() || !to.empty())) return usage("--all takes no dates");
  if (!from.empty() && !to.empty() && from > to) return usage("--from comes after --to");
  if (as_csv && command != "export") return usage("--csv belongs to export");
  if (command == "export" && !as_csv) return usage("export writes CSV: give --csv");

  const bool dated = all || !day.empty() || !from.empty() || !to.empty();
  if (command == "show" && dated) return usage("show takes a sale number and a folder, no dates");

  Period period;
  if (all) {
    period.title = "every day";
  } else if (!from.empty() || !to.empty()) {
    period.range = {from, to};
    period.title =
        (from.empty() ? "the first day" : from) + " to " + (to.empty() ? "the last" : to);
  } else {
    if (day.empty()) day = today();
    period.range = {day, day};
    period.title = day;
  }

  std::int64_t number = 0;
  if (command == "show") {
    if (args.empty()) return usage("show: which sale? give its number");
    char* end = nullptr;
    number = std::strtoll(args[0].c_str(), &end, 10);
    if (args[0].empty() || *end != '\0' || number <= 0)
      return usage("show: '" + args[0] + "' is not a sale number");
    args.erase(args.begin());
    if (args.size() > 1) return usage("show reads one folder");
  }
  if (args.empty()) args.push_back(".");

  std::vector<Lane> lanes;
  if (!open_lanes(args, lanes)) return kTrouble;
  int status = 0;
  if (command == "report")
    status = report(lanes, period);
  else if (command == "list")
    status = list(lanes, period);
  else if (command == "show")
    status = show(lanes[0], number);
  else
    status = export_csv(lanes, period);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quintavo-sales: standard output: %s\n", std::strerror(errno));
    return kTrouble;
  }
  return status;
}
