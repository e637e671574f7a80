// quintavo-sales: the shop owner's command for the sales the register keeps in SALES.DB: the
// period's report, the closing of a period, one line a sale, one sale's records, the CSV exports
// and a backup. Every page fits 80 columns; nothing of a file reaches the terminal raw.
#include "tools/quintavo_sales.h"

#include <fcntl.h>
#include <getopt.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/closing.h"
#include "archive/exports.h"
#include "archive/reader.h"
#include "archive/report.h"
#include "files/file_rules.h"
#include "files/terminal_text.h"
#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "inventory/journal.h"
#include "printer/pending.h"
#include "printer/receipt_command.h"
#include "web/serve.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAttention = 1;
constexpr int kTrouble = 2;
constexpr std::size_t kWidth = 80;

constexpr char kHelp[] =
    R"(Usage: quintavo-sales report [PERIOD] [--tz ZONE] [FOLDER...]
       quintavo-sales close [--tz ZONE] [FOLDER...]
       quintavo-sales list [PERIOD] [--tz ZONE] [FOLDER...]
       quintavo-sales show N [--tz ZONE] [FOLDER]
       quintavo-sales export --csv [--sales | --days] [PERIOD] [--tz ZONE]
                             [FOLDER...]
       quintavo-sales backup DEST [FOLDER...]
       quintavo-sales receipt N [FOLDER] [--text]
       quintavo-sales serve [--listen ADDR:PORT] [FOLDER...]
       quintavo-sales --help | --version

PERIOD is --day YYYY-MM-DD, --from D and/or --to D, --close N, or --all;
without one, the open period: every sale since the lane's last closing.

The sales the Quintavo register keeps in SALES.DB, in its folder (a lane).
The register archives a sale when it ends (the sale screen left). FOLDER is
the register's folder, the current one when none is given; several folders
are several lanes.

Commands:
  report  the period's sales: their count, the items, the takings; the sales
          not totalled, apart; each item sold with its unit price, count and
          amount; the takings by hour; for a range of days, day by day beside
          the period before; what still waits outside the archive
  close   ends each lane's trading period (the "Z"): records closing N with
          its figures and the grand total so far, and prints its report
  list    one line a sale, in time order, and their total
  show    sale N's records as the total screen showed them
  export  CSV (RFC 4180): one row per item; --sales one row per sale;
          --days one row per day and lane
  backup  copies each lane's archive into DEST with SQLite's online backup,
          checked, mode 0600, under a dated name; never over a file
  receipt prints sale N's receipt again, marked as a copy, on the lane's
          printer, or with --text as the paper reads (see doc/printer.md)
  serve   the owner's page in a browser, read-only (see serve --help)

Dates and hours are those of the time zone (the local one, or --tz ZONE such
as Europe/Berlin or UTC), stated on every report. --from or --to alone
leaves the other end open.

A sale is totalled when its total screen was shown after its last item;
only totalled sales are in the takings. A sale not totalled (cancelled,
abandoned) is listed apart.

The archive is only read (close and backup excepted); a register may archive
meanwhile. Text from the archive is shown with control characters made
visible (\x1b) on a terminal; CSV keeps its bytes when written to a file or
a pipe. A CSV cell of text that begins with =, +, -, @, a tab or a carriage
return is written with a leading ' so a spreadsheet does not run it.

Exit status: 0 done; 1 done, but something needs the owner (a lane missing,
unreadable or not an archive; journals set aside; a damaged archive kept; a
lane left unclosed; show: no such sale); 2 bad usage, or nothing could be read.
)";

// printf to `f`, the text always made visible (the pages and messages, wherever they go).
[[gnu::format(printf, 2, 3)]] void say(FILE* f, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = txt::vformat(format, args);
  va_end(args);
  std::fputs(
      files::shown_for_terminal(text, files::Keep::lines, files::terminal_reads_utf8()).c_str(), f);
}

// CSV: its bytes as they are to a file or a pipe; on a terminal, its CR LF line ends as plain
// line ends and the text made visible.
void put_csv(std::string_view text) {
  static const bool terminal = isatty(fileno(stdout)) == 1;
  if (!terminal) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::string lines(text);
  for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;) lines.erase(at, 1);
  const std::string shown =
      files::shown_for_terminal(lines, files::Keep::lines, files::terminal_reads_utf8());
  std::fwrite(shown.data(), 1, shown.size(), stdout);
}

int usage(const std::string& message) {
  say(stderr, "quintavo-sales: %s\nTry 'quintavo-sales --help'.\n", message.c_str());
  return kTrouble;
}

// A date written YYYY-MM-DD: "" when it is one, else what is wrong.
std::string date_error(const std::string& text) {
  bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-';
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    shaped = shaped && i < text.size() && text[i] >= '0' && text[i] <= '9';
  if (!shaped) return "'" + text + "' is not a date: write it YYYY-MM-DD, as 2026-12-20";
  const std::chrono::year_month_day date{std::chrono::year(std::stoi(text.substr(0, 4))),
                                         std::chrono::month(std::stoul(text.substr(5, 2))),
                                         std::chrono::day(std::stoul(text.substr(8, 2)))};
  return date.ok() ? std::string() : text + " is not a date";
}

// A zone name of the system's time zone database (or UTC), never a path of the caller's.
bool valid_zone(const std::string& zone) {
  if (zone == "UTC") return true;
  if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string::npos) return false;
  for (const char c : zone)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("/_+-", c)) return false;
  struct stat st;
  return stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Width in terminal columns of UTF-8 text (one column a code point).
std::size_t columns(const std::string& s) {
  std::size_t n = 0;
  for (const unsigned char c : s) n += !txt::utf8_continuation(c);
  return n;
}

// Cut to `w` columns, an ellipsis marking the cut (the cut falls before a character's first
// byte, so whole characters are kept).
std::string fit(const std::string& s, std::size_t w) {
  if (columns(s) <= w) return s;
  std::string out;
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (!txt::utf8_continuation(c) && ++n == w) break;
    out += s[i];
  }
  return out + (files::terminal_reads_utf8() ? "…" : "~");
}

std::string pad_right(const std::string& s, std::size_t w) {
  const std::string t = fit(s, w);
  const std::size_t c = columns(t);
  return c >= w ? t : t + std::string(w - c, ' ');
}

std::string pad_left(const std::string& s, std::size_t w) {
  const std::string t = fit(s, w);
  const std::size_t c = columns(t);
  return c >= w ? t : std::string(w - c, ' ') + t;
}

std::string money(std::int64_t cents) {
  return inv::format_cents(cents);
}

using arc::local_time;

void line(const std::string& text = {}) {
  say(stdout, "%s\n", text.c_str());
}

// `text` in lines of at most 80 columns, broken at blanks, the later ones indented by `indent`.
void wrapped(const std::string& text, std::size_t indent = 2) {
  std::string rest = text;
  std::string lead;
  while (columns(lead + rest) > kWidth) {
    const std::string head = lead + rest;
    std::size_t cut = std::string::npos, n = 0;
    for (std::size_t i = 0; i < head.size() && n <= kWidth; ++i) {
      if (!txt::utf8_continuation(static_cast<unsigned char>(head[i]))) ++n;
      if (head[i] == ' ' && n <= kWidth && i > lead.size()) cut = i;
    }
    if (cut == std::string::npos) break;
    line(head.substr(0, cut));
    rest = head.substr(cut + 1);
    lead = std::string(indent, ' ');
  }
  line(fit(lead + rest, kWidth));
}

// The head every page starts with: what, which lanes, the zone, when printed.
void head(const arc::Report& report, const char* what) {
  line(std::string("Quintavo ") + what + ": " + report.title);
  std::string lanes;
  for (const arc::LaneReport& l : report.lanes) lanes += (lanes.empty() ? "" : ", ") + l.name;
  wrapped((report.lanes.size() == 1 ? "Lane: " : "Lanes: ") + lanes, 7);
  line(fit("Times in " + report.zone + "; printed " + local_time(report.printed_at), kWidth));
  for (const std::string& note : report.notes) wrapped("Note: " + note);
}

// Lanes whose archive could not be read, each with its reason; whether there was one.
bool lane_troubles(const arc::Report& report) {
  bool any = false;
  for (const arc::LaneReport& l : report.lanes) {
    if (l.state == arc::LaneReport::State::ok) continue;
    if (l.state == arc::LaneReport::State::no_archive) {
      line(fit(l.name + ": " + l.why + (l.waiting.open ? " (a sale is open)" : ""), kWidth));
      continue;
    }
    any = true;
    wrapped(l.name + ": not counted: " + l.why);
  }
  return any;
}

// The figures side by side: up to three lanes and the shop a block, further blocks below.
void figures_table(const arc::Report& report, bool with_grand_total) {
  constexpr std::size_t kLabel = 34, kColumn = 11;
  struct Column {
    std::string name;
    const arc::Figures* f;
    std::int64_t grand = 0;
  };
  std::vector<Column> all;
  for (const arc::LaneReport& l : report.lanes)
    if (l.state == arc::LaneReport::State::ok)
      all.push_back({l.name, &l.figures, l.closed.grand_total});
  std::int64_t grand = 0;
  for (const Column& c : all) grand = inv::add_cents(grand, c.grand);
  if (all.size() != 1) all.push_back({"Shop", &report.shop, grand});
  const std::size_t per_block = (kWidth - kLabel) / kColumn;
  for (std::size_t from = 0; from < all.size(); from += per_block) {
    const std::size_t to = std::min(all.size(), from + per_block);
    auto row = [&](const char* label, auto value) {
      std::string text = pad_right(label, kLabel);
      for (std::size_t i = from; i < to; ++i) text += pad_left(value(all[i]), kColumn);
      line(text);
    };
    line();
    row("", [](const Column& c) { return fit(c.name, kColumn - 1); });
    row("Sales", [](const Column& c) { return std::to_string(c.f->sales); });
    row("  totalled", [](const Column& c) { return std::to_string(c.f->totalled); });
    row("  not totalled, not in the takings",
        [](const Column& c) { return std::to_string(c.f->not_totalled); });
    row("Items sold", [](const Column& c) { return std::to_string(c.f->items); });
    row("Takings", [](const Column& c) { return money(c.f->takings); });
    if (with_grand_total)
      row("Grand total of every closing", [](const Column& c) { return money(c.grand); });
  }
}

void not_totalled(const arc::Report& report) {
  if (report.shop.not_totalled == 0) return;
  line();
  line(fit("Not totalled, not in the takings: " +
               txt::plural(report.shop.not_totalled, "sale", "sales") + ", " +
               txt::plural(report.shop.not_totalled_items, "item", "items") + ", " +
               money(report.shop.not_totalled_cents),
           kWidth));
  for (const arc::LaneReport& l : report.lanes)
    for (const arc::NotTotalled& n : l.not_totalled) {
      std::string text = "  " + l.name + " sale " + std::to_string(n.sale.sale) + ", last item " +
                         local_time(n.sale.at) + ", " + txt::plural(n.sale.items, "item", "items") +
                         ", " + money(n.sale.total_cents);
      if (n.sale.sold_before) text += ", sold before closing " + std::to_string(n.sale.sold_before);
      line(fit(text, kWidth));
      for (const arc::ItemLine& i : n.items)
        line("    " + pad_right(i.number, 3) + "  " + pad_right(i.description, 49) + "  " +
             pad_left(money(i.price_cents), 11));
    }
}

// Journals a crash left from before a closing, taken in after it: counted in this period, and
// named, since they were sold in the one before.
void sold_before(const arc::Report& report) {
  bool any = false;
  for (const arc::LaneReport& l : report.lanes) any = any || !l.sold_before.empty();
  if (!any) return;
  line();
  line("Sold before a closing, taken in after it (counted in this period)");
  for (const arc::LaneReport& l : report.lanes)
    for (const arc::SaleBrief& s : l.sold_before)
      line(fit("  " + l.name + " sale " + std::to_string(s.sale) + ", last item " +
                   local_time(s.at) + ", before closing " + std::to_string(s.sold_before) + ", " +
                   money(s.total_cents) + (s.totalled ? ", totalled" : ", not totalled"),
               kWidth));
}

void items_table(const arc::Report& report) {
  if (report.items.empty()) return;
  std::vector<std::size_t> lanes;  // per-lane counts shown for up to three lanes
  for (std::size_t i = 0; i < report.lanes.size(); ++i)
    if (report.lanes[i].state == arc::LaneReport::State::ok) lanes.push_back(i);
  if (lanes.size() < 2 || lanes.size() > 3) lanes.clear();
  constexpr std::size_t kUnit = 10, kQty = 7, kAmount = 12;
  const std::size_t description =
      kWidth - 2 - 3 - 2 - kUnit - kQty * (lanes.size() + 1) - kAmount - 1;
  line();
  line("Items sold (totalled sales)");
  std::string h = "  " + pad_right("Item", 3 + 2) + pad_right("Description", description) +
                  pad_left("Unit", kUnit);
  for (const std::size_t i : lanes) h += pad_left(fit(report.lanes[i].name, kQty - 1), kQty);
  h += pad_left("Qty", kQty) + pad_left("Amount", kAmount);
  line(h);
  for (const arc::ItemSold& e : report.items) {
    std::string text = "  " + pad_right(e.number, 3) + "  " +
                       pad_right(e.description, description) + pad_left(money(e.unit_cents), kUnit);
    for (const std::size_t i : lanes) text += pad_left(std::to_string(e.per_lane[i]), kQty);
    text += pad_left(std::to_string(e.count), kQty) + pad_left(money(e.cents), kAmount);
    line(text);
  }
}

// Takings by hour as bars: Unicode blocks in eighths when the terminal's locale is UTF-8.
std::string bar(std::int64_t cents, std::int64_t most, bool unicode, std::size_t width) {
  if (most <= 0 || cents <= 0) return {};
  const long double eighths = static_cast<long double>(cents) * width * 8 / most;
  const long long whole = static_cast<long long>(eighths);
  if (!unicode) return std::string(static_cast<std::size_t>(std::max(1LL, whole / 8)), '#');
  static const char* parts[] = {"", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
  std::string out;
  for (long long i = 0; i < whole / 8; ++i) out += "█";
  out += parts[whole % 8];
  return out.empty() ? "▏" : out;
}

void hours_table(const arc::Report& report) {
  if (report.hours.empty()) return;
  const bool unicode = files::terminal_reads_utf8();
  std::int64_t most = 0;
  for (const arc::HourFigures& h : report.hours) most = std::max(most, h.cents);
  line();
  line("Takings by hour (totalled sales)");
  line("  Hour  Sales      Amount");
  for (const arc::HourFigures& h : report.hours) {
    char hour[8];
    std::snprintf(hour, sizeof hour, "%02d", h.hour);
    line("  " + pad_right(hour, 4) + pad_left(std::to_string(h.sales), 7) +
         pad_left(money(h.cents), 12) + "  " + bar(h.cents, most, unicode, 40));
  }
}

void days_table(const arc::Report& report) {
  if (report.days.empty()) return;
  line();
  line("Day by day, beside the period before");
  line("  Day         Sales     Takings   |  Day         Sales     Takings");
  for (std::size_t i = 0; i < report.days.size(); ++i) {
    const arc::DayFigures& d = report.days[i];
    std::string text = "  " + pad_right(d.day, 10) + pad_left(std::to_string(d.figures.sales), 7) +
                       pad_left(money(d.figures.takings), 12) + "   |  ";
    if (i < report.previous_days.size()) {
      const arc::DayFigures& p = report.previous_days[i];
      text += pad_right(p.day, 10) + pad_left(std::to_string(p.figures.sales), 7) +
              pad_left(money(p.figures.takings), 12);
    }
    line(text);
  }
  line("  " + pad_right("Total", 10) + pad_left(std::to_string(report.shop.sales), 7) +
       pad_left(money(report.shop.takings), 12) + "   |  " + pad_right("Total", 10) +
       pad_left(std::to_string(report.previous.sales), 7) +
       pad_left(money(report.previous.takings), 12));
}

// What waits outside the archive; whether the owner is needed.
bool waiting(const arc::Report& report) {
  bool attention = false;
  for (const arc::LaneReport& l : report.lanes) {
    const arc::Waiting& w = l.waiting;
    if (w.open) {
      line();
      line(fit(l.name + ": a sale is open in TEMP.DAT, not counted yet: " +
                   txt::plural(w.open_items, "item", "items") + ", " + money(w.open_cents) +
                   " so far",
               kWidth));
    }
    if (!w.set_aside.empty()) {
      attention = true;
      line();
      line(fit(
          l.name + ": " +
              txt::plural(static_cast<std::int64_t>(w.set_aside.size()), "journal", "journals") +
              " set aside, not counted; taken in at the next sale",
          kWidth));
      if (!w.why_set_aside.empty()) wrapped("  why: " + w.why_set_aside, 4);
      for (const auto& s : w.set_aside)
        line(fit("  " +
                     (s.items < 0 ? std::string("too large or unreadable")
                                  : txt::plural(s.items, "item", "items") + ", " + money(s.cents)) +
                     ": " + s.name,
                 kWidth));
    }
    for (const std::string& name : w.damaged_kept) {
      attention = true;
      line();
      line(fit(l.name + ": " + name + ": a damaged archive kept aside;", kWidth));
      line("  its sales are not in this report (sqlite3's .recover can rescue them)");
    }
  }
  return attention;
}

// The receipt printer's own notes of each lane for the period: receipts still pending, the
// drawer's openings.
void printer_notes(const arc::Report& report) {
  const auto [from, to] = arc::day_bounds(report.period.from, report.period.to);
  for (const arc::LaneReport& l : report.lanes) {
    if (l.state != arc::LaneReport::State::ok) continue;
    const std::vector<std::string> notes =
        prn::printer_notes(fs::weakly_canonical(l.folder), from, to);
    if (notes.empty()) continue;
    line();
    for (const std::string& n : notes) wrapped(l.name + ": " + n);
  }
}

int report_page(const arc::Report& report, const char* what, bool grand) {
  head(report, what);
  if (report.period.kind == arc::PeriodSpec::Kind::closing)
    for (const arc::LaneReport& l : report.lanes)
      if (l.closed.number)
        line(
            fit(l.name + ": closing " + std::to_string(l.closed.number) + " made " +
                    local_time(l.closed.closed_at) + ", sales " +
                    (l.closed.figures.sales ? std::to_string(l.closed.figures.first_sale) + " to " +
                                                  std::to_string(l.closed.figures.last_sale)
                                            : std::string("none")),
                kWidth));
  const bool troubles = lane_troubles(report);
  bool any = false;
  for (const arc::LaneReport& l : report.lanes) any = any || l.state == arc::LaneReport::State::ok;
  if (any) {
    figures_table(report, grand);
    not_totalled(report);
    sold_before(report);
    items_table(report);
    hours_table(report);
    days_table(report);
  }
  const bool attention = waiting(report);
  printer_notes(report);
  return troubles || attention ? kAttention : 0;
}

int close_lanes(const std::vector<std::string>& folders) {
  int status = 0;
  // The lanes closed, each with the number of the closing it just made.
  std::vector<std::pair<std::string, std::int64_t>> closed;
  for (const std::string& folder : folders) {
    const arc::Closed c = arc::close_lane(fs::weakly_canonical(folder));
    if (c.outcome != arc::Closed::Outcome::closed) {
      say(stderr, "quintavo-sales: %s: not closed: %s\n", folder.c_str(), c.why.c_str());
      status = kAttention;
      continue;
    }
    closed.emplace_back(folder, c.number);
  }
  if (closed.empty()) return status;
  // One page when every lane made the same closing; lanes closed at their own numbers are
  // reprinted one by one.
  const bool same = std::all_of(closed.begin(), closed.end(),
                                [&](const auto& c) { return c.second == closed[0].second; });
  std::vector<std::pair<std::vector<std::string>, std::int64_t>> pages;
  for (const auto& [folder, number] : closed)
    if (same && !pages.empty())
      pages[0].first.push_back(folder);
    else
      pages.push_back({{folder}, number});
  for (const auto& [page, number] : pages) {
    arc::PeriodSpec p;
    p.kind = arc::PeriodSpec::Kind::closing;
    p.closing = number;
    const int s = report_page(arc::compute_report(page, p), "closing", true);
    status = std::max(status, s);
    if (&page != &pages.back().first) line();
  }
  return status;
}

int list(const arc::Report& report) {
  head(report, "sales list");
  const bool troubles = lane_troubles(report);
  struct Row {
    const arc::LaneReport* lane;
    const arc::SaleBrief* sale;
  };
  std::vector<Row> rows;
  for (const arc::LaneReport& l : report.lanes)
    for (const arc::SaleBrief& s : l.sales) rows.push_back({&l, &s});
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.sale->at < b.sale->at; });
  std::size_t lane_width = 4;
  for (const arc::LaneReport& l : report.lanes) lane_width = std::max(lane_width, columns(l.name));
  lane_width = std::min<std::size_t>(lane_width, 16);
  line();
  line(pad_right("Lane", lane_width) + pad_left("Sale", 7) + "  " + pad_right("Date and time", 16) +
       pad_left("Items", 7) + pad_left("Amount", 12) + "  Mark");
  for (const Row& r : rows)
    line(fit(pad_right(r.lane->name, lane_width) + pad_left(std::to_string(r.sale->sale), 7) +
                 "  " + pad_right(local_time(r.sale->at), 16) +
                 pad_left(std::to_string(r.sale->items), 7) +
                 pad_left(money(r.sale->total_cents), 12) + "  " +
                 (r.sale->totalled ? "totalled" : "not totalled") +
                 (r.sale->sold_before ? ", before closing " + std::to_string(r.sale->sold_before)
                                      : std::string()),
             kWidth));
  line(fit("Total: " + txt::plural(report.shop.sales, "sale", "sales") + "; " +
               std::to_string(report.shop.totalled) + " totalled, " + money(report.shop.takings) +
               " in the takings; " + std::to_string(report.shop.not_totalled) + " not totalled, " +
               money(report.shop.not_totalled_cents),
           kWidth));
  return troubles ? kAttention : 0;
}

int show(const std::string& folder, std::int64_t number) {
  arc::Reader reader;
  std::string why;
  if (reader.open(fs::weakly_canonical(folder), why) != arc::Reader::Opened::ok) {
    say(stderr, "quintavo-sales: %s: %s\n", folder.c_str(), why.c_str());
    return kTrouble;
  }
  arc::SaleRow s;
  bool found = false;
  if (!reader.sale(number, s, found)) {
    say(stderr, "quintavo-sales: %s: %s\n", folder.c_str(), reader.error().c_str());
    return kTrouble;
  }
  if (!found) {
    say(stderr, "quintavo-sales: %s: no sale %lld in the archive\n", folder.c_str(),
        static_cast<long long>(number));
    return kAttention;
  }
  std::string bytes;
  if (!reader.journal(number, bytes)) {
    say(stderr, "quintavo-sales: %s: %s\n", folder.c_str(), reader.error().c_str());
    return kTrouble;
  }
  const arc::Sale sale = arc::read_sale(bytes, true);
  line(fit("Sale " + std::to_string(s.sale) + ", lane " + s.lane + ", " +
               (s.total_shown ? "totalled" : "not totalled, not in the takings"),
           kWidth));
  line(fit(
      "Last item " + local_time(s.at, "%Y-%m-%d %H:%M:%S") + ", times in " + arc::zone_name(s.at),
      kWidth));
  line(fit("Archived " + s.archived_at + " from " + s.source, kWidth));
  line();
  for (const arc::Record& r : sale.records)
    say(stdout, "%s%s\n", r.shown.c_str(), money(r.price_cents).c_str());
  say(stdout, "%s%s\n", inv::kTotalLine, money(sale.total_cents).c_str());
  return 0;
}

int export_csv(arc::Export kind, const std::vector<std::string>& folders,
               const arc::PeriodSpec& period) {
  std::vector<std::string> troubles;
  arc::export_csv(kind, folders, period, put_csv, troubles);
  for (const std::string& t : troubles) say(stderr, "quintavo-sales: %s\n", t.c_str());
  if (troubles.size() == folders.size()) return kTrouble;
  return troubles.empty() ? 0 : kAttention;
}

// One lane's archive copied with SQLite's online backup into a new file of DEST, then checked.
// The copy is made under a name no backup has, and takes the backup's name only once it is
// checked and on the disk: a copy cut short by a crash or a power cut (its rollback journal
// beside it, rolling it back to an empty database) is never found under a backup's name.
// `read`: the archive could be opened, or there is none yet.
int backup_lane(const fs::path& dest, const arc::LaneReport& lane, const std::string& stamp,
                bool& read) {
  const fs::path dir = fs::weakly_canonical(lane.folder);
  arc::Reader reader;
  std::string why;
  const arc::Reader::Opened opened = reader.open(dir, why);
  read = opened == arc::Reader::Opened::ok || opened == arc::Reader::Opened::no_archive;
  if (opened == arc::Reader::Opened::no_archive) {
    say(stdout, "%s: no sale archived yet, nothing to back up\n", lane.name.c_str());
    return 0;
  }
  if (opened != arc::Reader::Opened::ok) {
    say(stderr, "quintavo-sales: %s: not backed up: %s\n", lane.folder.c_str(), why.c_str());
    return kAttention;
  }
  reader.db().exec("COMMIT");  // the backup takes its own snapshot
  std::string name;
  for (const char c : lane.name)
    name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  const fs::path file = dest / (name + "-SALES-" + stamp + ".DB");
  struct stat there;
  if (lstat(file.c_str(), &there) == 0) {
    say(stderr, "quintavo-sales: %s: %s\n", file.c_str(), std::strerror(EEXIST));
    return kAttention;
  }
  // Not a backup's name: no ".DB" at its end; its own random part, so a leftover of an earlier
  // copy is never in the way of the next.
  const fs::path partial =
      dest / (file.filename().string() + ".unfinished-" + files::random_hex(4));
  const fs::path partial_journal = partial.string() + "-journal";
  const int fd = files::open_plain(partial, O_WRONLY | O_CREAT | O_EXCL, nullptr, 0600);
  if (fd < 0) {
    say(stderr, "quintavo-sales: %s: %s\n", file.c_str(), std::strerror(errno));
    return kAttention;
  }
  fchmod(fd, 0600);
  close(fd);
  arc::Db copy;
  int rc = copy.open(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW);
  if (rc == SQLITE_OK) {
    sqlite3_backup* b = sqlite3_backup_init(copy.get(), "main", reader.db().get(), "main");
    if (!b) {
      rc = sqlite3_errcode(copy.get());
    } else {
      while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY ||
             rc == SQLITE_LOCKED)
        sqlite3_sleep(5);
      sqlite3_backup_finish(b);
      rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
  }
  // The copy in rollback mode: one file, nothing beside it.
  if (rc == SQLITE_OK) rc = copy.exec("PRAGMA journal_mode=DELETE");
  std::string check = "not run";
  if (rc == SQLITE_OK) {
    arc::Stmt q(copy, "PRAGMA integrity_check");
    check = q.step() == SQLITE_ROW ? q.text(0) : copy.message();
  }
  const std::string message = copy.message();
  copy.close();
  const auto discard = [&] {
    unlink(partial.c_str());
    unlink(partial_journal.c_str());
  };
  if (rc != SQLITE_OK || check != "ok") {
    say(stderr, "quintavo-sales: %s: backup failed (%s; check: %s)\n", lane.folder.c_str(),
        message.c_str(), check.c_str());
    discard();
    return kAttention;
  }
  if (!files::sync_file(partial)) {
    say(stderr, "quintavo-sales: %s: backup failed (%s: %s)\n", lane.folder.c_str(),
        partial.c_str(), std::strerror(errno));
    discard();
    return kAttention;
  }
  if (!files::rename_new(partial, file)) {
    say(stderr, "quintavo-sales: %s: %s\n", file.c_str(), std::strerror(errno));
    discard();
    return kAttention;
  }
  if (!files::sync_folder(dest)) {
    say(stderr, "quintavo-sales: %s: the backup %s may not be on the disk: %s cannot be synced\n",
        lane.folder.c_str(), file.c_str(), dest.c_str());
    return kAttention;
  }
  say(stdout, "%s: %s (checked)\n", lane.name.c_str(), file.c_str());
  return 0;
}

// Whether `dir` holds one of the register's own files: its item file, its journal and mark, its
// archive and what lies beside it, its receipts, a journal set aside, a damaged archive kept.
// `listed`: the folder could be listed (the files known only by listing were looked for).
bool holds_register_files(const fs::path& dir, bool& listed) {
  static const char* const kNames[] = {inv::kItemFile, inv::kJournalFile, inv::kMarkFile,
                                       arc::kArchiveFile, prn::kPendingFile};
  struct stat st;
  for (const char* n : kNames)
    if (lstat((dir / n).c_str(), &st) == 0) return listed = true, true;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  listed = !ec;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(arc::kArchiveFile) || name.starts_with(prn::kPendingFile) ||
        arc::is_set_aside(name))
      return true;
  }
  return false;
}

// The lane folders right under `folder` when it is not a lane itself (none of the register's
// files in it, as the shop's folder that holds the lanes): their names, in order. Empty for a
// lane, a folder that cannot be listed, and one with no lane under it (a lane not begun yet).
std::vector<std::string> lanes_under(const fs::path& folder) {
  bool listed = false;
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || holds_register_files(folder, listed) || !listed) return {};
  std::vector<std::string> lanes;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code kind;
    bool sub_listed = false;
    if (it->is_directory(kind) && holds_register_files(it->path(), sub_listed))
      lanes.push_back(it->path().filename().string());
  }
  std::sort(lanes.begin(), lanes.end());
  return lanes;
}

// `readable`: some lane's archive could be opened, or has not been made yet.
int backup(const fs::path& dest, const arc::Report& lanes, bool& readable) {
  struct stat st;
  if (stat(dest.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return usage("backup: " + dest.string() + " is not a folder");
  const std::string stamp = arc::utc_stamp();
  int status = 0;
  for (const arc::LaneReport& lane : lanes.lanes) {
    if (!lane.readable()) {  // its folder is missing or closed to us
      say(stderr, "quintavo-sales: %s: not backed up: %s\n", lane.folder.c_str(), lane.why.c_str());
      status = kAttention;
      continue;
    }
    bool read = false;
    status = std::max(status, backup_lane(dest, lane, stamp, read));
    readable = readable || read;
  }
  return status;
}

}  // namespace

int sales_main(int argc, char** argv, const char* site_file) {
  std::setlocale(LC_ALL, "");
  if (argc < 2)
    return usage(
        "a command is needed: report, close, list, show, export, backup, receipt or serve");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h") return std::fputs(kHelp, stdout), 0;
  if (command == "--version") return std::puts("quintavo-sales " QUINTAVO_VERSION), 0;
  if (command == "serve") return web::serve_command(argc - 1, argv + 1, site_file);
  if (command == "receipt") return prn::receipt_command(argc - 2, argv + 2, site_file, 0);
  static const char* const kCommands[] = {"report", "close", "list", "show", "export", "backup"};
  if (std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&](const char* c) { return command == c; }) == std::end(kCommands))
    return usage("unknown command '" + command +
                 "' (report, close, list, show, export, backup, receipt or serve)");

  enum { kDay = 1, kFrom, kTo, kAll, kCsv, kClose, kTz, kSales, kDays };
  static const option options[] = {{"day", required_argument, nullptr, kDay},
                                   {"from", required_argument, nullptr, kFrom},
                                   {"to", required_argument, nullptr, kTo},
                                   {"all", no_argument, nullptr, kAll},
                                   {"csv", no_argument, nullptr, kCsv},
                                   {"close", required_argument, nullptr, kClose},
                                   {"tz", required_argument, nullptr, kTz},
                                   {"sales", no_argument, nullptr, kSales},
                                   {"days", no_argument, nullptr, kDays},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  std::string day, from, to, closing, zone;
  bool all = false, as_csv = false, per_sale = false, per_day = false;
  std::vector<int> given;
  opterr = 0;
  optind = 2;
  for (int opt; (opt = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
    if (opt > 0 && opt < 'h') {
      if (std::find(given.begin(), given.end(), opt) != given.end())
        return usage(command + ": --" + options[opt - 1].name + " given twice");
      given.push_back(opt);
    }
    switch (opt) {
      case kDay:
      case kFrom:
      case kTo:
      case kClose:
      case kTz:
        if (*optarg == '\0')
          return usage(command + ": --" + options[opt - 1].name + " needs a value");
        (opt == kDay     ? day
         : opt == kFrom  ? from
         : opt == kTo    ? to
         : opt == kClose ? closing
                         : zone) = optarg;
        break;
      case kAll:
        all = true;
        break;
      case kCsv:
        as_csv = true;
        break;
      case kSales:
        per_sale = true;
        break;
      case kDays:
        per_day = true;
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
    if (!d->empty())
      if (const std::string e = date_error(*d); !e.empty()) return usage(e);
  const int periods = !day.empty() + (!from.empty() || !to.empty()) + !closing.empty() + all;
  if (periods > 1) return usage("one period: --day, --from/--to, --close or --all");
  if (!from.empty() && !to.empty() && from > to) return usage("--from comes after --to");
  if ((as_csv || per_sale || per_day) && command != "export")
    return usage("--csv, --sales and --days belong to export");
  if (command == "export" && !as_csv) return usage("export writes CSV: give --csv");
  if (per_sale && per_day) return usage("export: --sales or --days, not both");
  if ((command == "show" || command == "close" || command == "backup") && periods)
    return usage(command + " takes no period");
  if (!zone.empty()) {
    if (!valid_zone(zone))
      return usage("'" + zone + "' is not a time zone (as Europe/Berlin, UTC)");
    setenv("TZ", zone.c_str(), 1);
  }
  tzset();

  arc::PeriodSpec period;
  if (all) {
    period.kind = arc::PeriodSpec::Kind::all;
  } else if (!closing.empty()) {
    char* end = nullptr;
    period.kind = arc::PeriodSpec::Kind::closing;
    period.closing = std::strtoll(closing.c_str(), &end, 10);
    if (*end != '\0' || period.closing <= 0)
      return usage("'" + closing + "' is not a closing number");
  } else if (!day.empty()) {
    period = {arc::PeriodSpec::Kind::day, day, day, 0};
  } else if (!from.empty() || !to.empty()) {
    period = {arc::PeriodSpec::Kind::range, from, to, 0};
  }

  std::int64_t number = 0;
  fs::path dest;
  if (command == "show") {
    if (args.empty()) return usage("show: which sale? give its number");
    char* end = nullptr;
    number = std::strtoll(args[0].c_str(), &end, 10);
    if (args[0].empty() || *end != '\0' || number <= 0)
      return usage("show: '" + args[0] + "' is not a sale number");
    args.erase(args.begin());
    if (args.size() > 1) return usage("show reads one folder");
  }
  if (command == "backup") {
    if (args.empty()) return usage("backup: where to? give a folder");
    dest = args[0];
    args.erase(args.begin());
  }
  if (args.empty()) args.push_back(".");

  int status = 0;
  if (command == "show") {
    status = show(args[0], number);
  } else if (command == "close") {
    status = close_lanes(args);
  } else if (command == "export") {
    status = export_csv(per_sale  ? arc::Export::sales
                        : per_day ? arc::Export::days
                                  : arc::Export::items,
                        args, period);
  } else {
    // The shop's folder, given for a lane, is named with the lanes it holds, not reported.
    int not_lanes = 0;
    if (command == "report") {
      std::vector<std::string> lanes;
      for (const std::string& folder : args) {
        const std::vector<std::string> under = lanes_under(folder);
        if (under.empty()) {
          lanes.push_back(folder);
          continue;
        }
        std::string names, paths;
        for (const std::string& n : under) {
          names += (names.empty() ? "" : ", ") + n;
          paths += " " + (fs::path(folder) / n).lexically_normal().string();
        }
        say(stderr,
            "quintavo-sales: %s: not a lane folder (none of the register's files in it)\n"
            "  the lane folders in it: %s\n  report them with: quintavo-sales report%s\n",
            arc::lane_name(folder).c_str(), names.c_str(), paths.c_str());
        not_lanes = kAttention;
      }
      args = std::move(lanes);
      if (args.empty()) return not_lanes;  // only the shop's folders were given
    }
    arc::ReportOptions want;
    want.sales = command == "list";
    want.figures = command != "backup";  // a backup needs only the lanes and their states
    arc::Report report = arc::compute_report(args, period, want);
    if (period.kind == arc::PeriodSpec::Kind::closing && zone.empty()) {
      // A closing is reprinted in the zone it was printed in, hours and days as they were.
      for (const arc::LaneReport& l : report.lanes) {
        if (!l.closed.number || l.closed.zone.empty()) continue;
        if (valid_zone(l.closed.zone) && l.closed.zone != arc::zone_id()) {
          setenv("TZ", l.closed.zone.c_str(), 1);
          tzset();
          report = arc::compute_report(args, period, want);
        }
        break;
      }
    }
    bool readable = false;
    for (const arc::LaneReport& l : report.lanes) readable = readable || l.readable();
    if (command == "report")
      status = period.kind == arc::PeriodSpec::Kind::closing ? report_page(report, "closing", true)
                                                             : report_page(report, "sales", false);
    else if (command == "list")
      status = list(report);
    else {
      readable = false;  // as the backup's own opening of each archive finds them
      status = backup(dest, report, readable);
    }
    if (!readable) status = kTrouble;
    status = std::max(status, not_lanes);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    say(stderr, "quintavo-sales: standard output: %s\n", std::strerror(errno));
    return kTrouble;
  }
  return status;
}
