// The figures of a period, lane by lane: one pass over the period's sales in time order, one over
// their items, and what waits outside the archive. Days and hours are the process's time zone.
#include "archive/report.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>

#include "archive/archive.h"
#include "archive/closing.h"
#include "archive/reader.h"
#include "archive/wall_clock.h"
#include "inventory/convert.h"
#include "inventory/journal.h"

namespace arc {
namespace fs = std::filesystem;

// Turns a period and a list of lane folders into a report. compute_report settles the lanes first,
// then for each one gathers what waits in its folder, opens its archive and runs lane_figures and
// items_sold in that Reader's transaction, and merges the results into the shop's. select makes
// the SQL condition for a period and bind fills it, so figures, items sold and each_item choose
// sales by the same rule. A lane that fails keeps its state and reason and adds nothing to the
// shop's figures, while the other lanes go on. each_item stands apart and opens the archive
// itself.
void Figures::add(const Figures& o) {
  sales += o.sales;
  totalled += o.totalled;
  items += o.items;
  takings = inv::add_cents(takings, o.takings);
  not_totalled += o.not_totalled;
  not_totalled_items += o.not_totalled_items;
  not_totalled_cents = inv::add_cents(not_totalled_cents, o.not_totalled_cents);
  // Zero means no sale, so it mustn't win the minimum: 0 with 12 gives 12, and 12 with 7 gives 7.
  // The maximum below needs no such test.
  if (o.first_sale && (!first_sale || o.first_sale < first_sale)) first_sale = o.first_sale;
  last_sale = std::max(last_sale, o.last_sale);
}

// The first second of a local day. The text must be YYYY-MM-DD, as the parts are cut out by
// position and std::stoi throws on anything that isn't a number.
std::time_t day_start(const std::string& day) {
  struct tm tm {};
  tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(day.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(day.substr(8, 2));
  // Lets mktime find out whether summer time holds on that day; a fixed value would shift the
  // start by an hour for part of the year.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The formatted text must fit in 64 bytes with its NUL, since strftime leaves the buffer
// unspecified when it doesn't.
std::string local_time(std::int64_t at, const char* format) {
  const std::time_t t = static_cast<std::time_t>(at);
  struct tm tm {};
  localtime_r(&t, &tm);
  char out[64];
  std::strftime(out, sizeof out, format, &tm);
  return out;
}

std::string day_of(std::time_t t) {
  return local_time(t, "%Y-%m-%d");
}

std::string utc_stamp() {
  const std::time_t now = wall_now();
  struct tm tm {};
  gmtime_r(&now, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%dT%H%M%SZ", &tm);
  return out;
}

std::string shift_day(const std::string& day, int days) {
  struct tm tm {};
  tm.tm_year = std::stoi(day.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(day.substr(5, 2)) - 1;
  // The day may leave its month here; mktime brings it back in range. 31 January plus 1 is day 32,
  // which becomes 1 February, and 1 March minus 1 is day 0, the last of February.
  tm.tm_mday = std::stoi(day.substr(8, 2)) + days;
  // Noon is far enough from midnight that a clock change can't carry the result into a
  // neighbouring day.
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &tm);
  return out;
}

// The range is half-open: `to` is included by ending at the start of the day after it, which is
// right for days of 23 or 25 hours too. An empty side has no bound.
std::pair<std::int64_t, std::int64_t> day_bounds(const std::string& from, const std::string& to) {
  return {from.empty() ? INT64_MIN : day_start(from),
          to.empty() ? INT64_MAX : day_start(shift_day(to, 1))};
}

std::string zone_id() {
  // The TZ variable wins over the system's setting, as it does in the C library. A leading colon
  // is syntax and not part of the name.
  if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
  char link[256];
  // readlink adds no NUL, so one byte is kept back for it.
  const ssize_t n = readlink("/etc/localtime", link, sizeof link - 1);
  if (n <= 0) return {};
  link[n] = '\0';
  const char* z = std::strstr(link, "zoneinfo/");
  // Nine is the length of \"zoneinfo/\": a link to /usr/share/zoneinfo/Europe/Berlin gives
  // Europe/Berlin. A link without that part gives an empty name.
  return z ? z + 9 : "";
}

std::int32_t utc_offset_at(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  return static_cast<std::int32_t>(tm.tm_gmtoff);
}

std::string utc_offset_text(long seconds) {
  // The sign is split off first so that the divisions work on a positive number: -12600 gives
  // 12600, then 3 hours and 210 % 60 = 30 minutes, \"-03:30\".
  const long a = seconds < 0 ? -seconds : seconds;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", seconds < 0 ? '-' : '+', a / 3600, a / 60 % 60);
  return text;
}

std::string zone_name(std::time_t at) {
  std::string name = zone_id();
  struct tm tm {};
  localtime_r(&at, &tm);
  // Without a zone name the short one from the C library stands in, which depends on the instant
  // because of summer time.
  if (name.empty()) name = tm.tm_zone ? tm.tm_zone : "local time";
  return name + " (UTC" + utc_offset_text(tm.tm_gmtoff) + ")";
}

namespace {

// Which sales of one archive: a WHERE clause over sale_times t and its two bound values.
struct Selection {
  // Each clause has to name both ?1 and ?2, because bind sets both whatever the period is.
  std::string where;
  std::int64_t a = 0, b = 0;
};

// max over no rows is NULL, which coalesce turns into 0, so a lane that was never closed still
// gives a row and counts as having closing 0.
bool last_closing(Db& db, std::int64_t& number) {
  Stmt q(db, "SELECT coalesce(max(closing), 0) FROM closings");
  if (q.step() != SQLITE_ROW) return false;
  number = q.integer(0);
  return true;
}

Selection select(const PeriodSpec& p, std::int64_t last) {
  switch (p.kind) {
    case PeriodSpec::Kind::open:
      // Sales not yet closed carry the number of the closing to come: after closing 4 they are in
      // period 5, and before any closing in period 1. The test on ?2 is true for the 0 bound to it
      // and only puts the parameter to use.
      return {"t.period = ?1 AND ?2 = 0", last + 1, 0};
    case PeriodSpec::Kind::closing:
      return {"t.period = ?1 AND ?2 = 0", p.closing, 0};
    case PeriodSpec::Kind::day:
    case PeriodSpec::Kind::range: {
      const auto [lo, hi] = day_bounds(p.from, p.to);
      return {"t.at >= ?1 AND t.at < ?2", lo, hi};
    }
    case PeriodSpec::Kind::all:
      break;
  }
  // True for every row, as neither bound value is NULL.
  return {"?1 = ?1 AND ?2 = ?2", 0, 0};
}

void bind(Stmt& q, const Selection& s) {
  q.bind(1, s.a).bind(2, s.b);
}

// A sale as the reports read it: these columns first, over sale_times t joined to sales s.
constexpr char kSaleColumns[] =
    "s.sale, t.at, t.utc_offset, s.items, s.total_cents, s.total_shown,"
    " coalesce(t.sold_before, 0), s.source, t.period";
// Must match the number of columns above: each_item adds its own columns after them and finds them
// from this count.
constexpr int kSaleColumnCount = 9;

// Reads by position, so the order here, in kSaleColumns and in SaleBrief must change together.
SaleBrief sale_brief(const Stmt& q) {
  return {q.integer(0), q.integer(1), static_cast<std::int32_t>(q.integer(2)),
          q.integer(3), q.integer(4), q.integer(5) != 0,
          q.integer(6), q.text(7),    q.integer(8)};
}

}  // namespace

// Fills `lane` and, if given, `days` from one archive. False means an SQLite error, after which
// `lane` may be half filled. A closing the lane doesn't have gives true with closed.number 0, so
// callers must test that as well.
bool lane_figures(Db& db, const PeriodSpec& period, LaneReport& lane, std::vector<DayFigures>* days,
                  bool with_sales) {
  std::int64_t last = 0;
  if (!last_closing(db, last)) return false;
  // This is also the line between closed and open sales for callers: a sale whose period is above
  // it hasn't been closed.
  lane.closing = period.kind == PeriodSpec::Kind::closing ? period.closing : last;
  const Selection sel = select(period, last);
  const std::string sql = std::string("SELECT ") + kSaleColumns +
                          " FROM sale_times t JOIN sales s ON s.sale = t.sale WHERE " + sel.where +
                          " ORDER BY t.at, s.sale";
  Stmt q(db, sql.c_str());
  bind(q, sel);
  for (int h = 0; h < 24; ++h) lane.hours[static_cast<std::size_t>(h)].hour = h;
  std::map<std::string, Figures> by_day;
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    const SaleBrief s = sale_brief(q);
    if (with_sales) lane.sales.push_back(s);
    if (s.sold_before) lane.sold_before.push_back(s);
    // Each sale becomes a Figures of its own, so the lane's sum and the day's go through the same
    // add and can't drift apart.
    Figures one;
    one.sales = 1;
    one.first_sale = one.last_sale = s.sale;
    // Only totalled sales enter the takings and the hours. The rest are summed in fields of their
    // own and listed, so their amounts never mix.
    if (s.totalled) {
      one.totalled = 1;
      one.items = s.items;
      one.takings = s.total_cents;
      struct tm tm {};
      const std::time_t at = static_cast<std::time_t>(s.at);
      localtime_r(&at, &tm);
      // The hour comes from the process's time zone, as the day does below, and not from the
      // offset stored with the sale.
      HourFigures& h = lane.hours[static_cast<std::size_t>(tm.tm_hour)];
      ++h.sales;
      h.cents = inv::add_cents(h.cents, s.total_cents);
    } else {
      one.not_totalled = 1;
      one.not_totalled_items = s.items;
      one.not_totalled_cents = s.total_cents;
      // The items are left empty for now and filled once the pass over the sales is over.
      lane.not_totalled.push_back({s, {}});
    }
    lane.figures.add(one);
    if (days) by_day[day_of(static_cast<std::time_t>(s.at))].add(one);
  }
  if (rc != SQLITE_DONE) return false;
  Stmt items(db, kSaleItems);
  for (NotTotalled& n : lane.not_totalled) {
    // The statement is prepared once and used for each sale; SQLite refuses new values on one that
    // has been stepped until it is reset.
    items.reset();
    items.bind(1, n.sale.sale);
    while ((rc = items.step()) == SQLITE_ROW)
      n.items.push_back({items.integer(0), items.text(1), items.text(2), items.integer(3)});
    if (rc != SQLITE_DONE) return false;
  }
  if (days)
    for (auto& [day, f] : by_day) days->push_back({day, f});
  if (period.kind == PeriodSpec::Kind::closing) {
    Stmt c(db,
           "SELECT closed_at, utc_offset, zone, first_sale, last_sale, sales, totalled, items,"
           " takings_cents, not_totalled, not_totalled_items, not_totalled_cents,"
           " grand_total_cents FROM closings WHERE closing = ?1");
    c.bind(1, period.closing);
    rc = c.step();
    if (rc == SQLITE_ROW) {
      Closing& k = lane.closed;
      // The number is set only when the row was found, and callers take it as proof that the
      // closing exists.
      k.number = period.closing;
      k.closed_at = c.integer(0);
      k.utc_offset = static_cast<std::int32_t>(c.integer(1));
      k.zone = c.text(2);
      Figures& f = k.figures;
      f.first_sale = c.integer(3);
      f.last_sale = c.integer(4);
      f.sales = c.integer(5);
      f.totalled = c.integer(6);
      f.items = c.integer(7);
      f.takings = c.integer(8);
      f.not_totalled = c.integer(9);
      f.not_totalled_items = c.integer(10);
      f.not_totalled_cents = c.integer(11);
      k.grand_total = c.integer(12);
      // The figures as recorded at the closing are the ones reprinted.
      lane.figures = f;
    } else if (rc == SQLITE_DONE) {
      lane.closed.number = 0;  // no such closing in this lane
    } else {
      return false;
    }
  }
  return true;
}

namespace {

// The items sold, by number, description and unit price.
using Sold = std::map<std::tuple<std::string, std::string, std::int64_t>, ItemSold>;

// One lane's items sold in the period; `per_lane` is left to the shop's merge.
void items_sold(Db& db, const PeriodSpec& period, std::int64_t last, Sold& sold, bool& ok) {
  // Adds up the item rows of totalled sales only, in line with the takings. `ok` is set on the way
  // out, and when it is false `sold` may hold a part of the items.
  const Selection sel = select(period, last);
  const std::string sql =
      "SELECT i.number, i.description, i.price_cents FROM sale_times t"
      " JOIN sales s ON s.sale = t.sale JOIN items i ON i.sale = t.sale WHERE " +
      sel.where + " AND s.total_shown";
  Stmt q(db, sql.c_str());
  bind(q, sel);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::int64_t price = q.integer(2);
    // The price is part of the key, so one item sold at two prices gives two entries. Each row
    // counts as one piece: three rows at 250 cents give a count of 3 and 750 cents.
    ItemSold& e = sold[{q.text(0), q.text(1), price}];
    // operator[] has just made this entry if its count is 0, so its texts are still to be filled
    // in.
    if (e.count == 0) {
      e.number = q.text(0);
      e.description = q.text(1);
      e.unit_cents = price;
    }
    ++e.count;
    e.cents = inv::add_cents(e.cents, price);
  }
  ok = rc == SQLITE_DONE;
}

// Why the register may be setting sales aside, as far as the files show it.
std::string side_file_trouble(const fs::path& dir) {
  struct stat db;
  if (stat((dir / kArchiveFile).c_str(), &db) != 0) return {};
  // Only the owner's write bit is tested. The mode is shown as its three octal digits, each
  // shifted down and masked with 7, so a file of mode 0444 reads \"444\".
  if (!(db.st_mode & S_IWUSR))
    return "SALES.DB is read-only (mode " + std::to_string((db.st_mode >> 6) & 7) +
           std::to_string((db.st_mode >> 3) & 7) + std::to_string(db.st_mode & 7) + ")";
  for (const char* tail : {"-wal", "-shm"}) {
    const std::string name = std::string(kArchiveFile) + tail;
    struct stat st;
    // A side file that isn't there is no trouble.
    if (lstat((dir / name).c_str(), &st) != 0) continue;
    // Ownership is compared before the write bit, so a side file that fails both tests is reported
    // for its owner.
    if (st.st_uid != db.st_uid)
      return name + " belongs to another user (uid " + std::to_string(st.st_uid) +
             ") than SALES.DB (uid " + std::to_string(db.st_uid) + ")";
    if (!(st.st_mode & S_IWUSR)) return name + " is read-only";
  }
  return {};
}

Waiting waiting_in(const fs::path& dir, bool with_open) {
  Waiting w;
  if (with_open) {
    const JournalCopy open = copy_journal(inv::journal_path(dir), kMaxJournalBytes);
    if (open.state == JournalCopy::State::copied) {
      const Sale sale = read_sale(open.bytes);
      // A journal that was copied but has no records is no open sale.
      w.open = !sale.records.empty();
      const inv::SaleMark mark = inv::read_mark(dir);
      // Without a mark the identity stays empty, and read_lane then leaves the sale as open.
      if (!mark.sale.empty()) w.open_identity = "sale:" + mark.sale;
      w.open_items = static_cast<std::int64_t>(sale.records.size());
      w.open_cents = sale.total_cents;
    }
  }
  std::vector<std::string> names;
  // A folder that can't be listed gives no names, and so nothing set aside. The names are sorted
  // because readdir promises no order.
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  const std::string corrupt = std::string(kArchiveFile) + kCorruptMark;
  for (const std::string& name : names) {
    if (is_set_aside(name)) {
      const JournalCopy copy = copy_journal(dir / name, kMaxJournalBytes);
      // The -1 stays when the journal can't be copied, which tells it from one that was read and
      // holds 0 items.
      Waiting::SetAside s{name, -1, 0};
      if (copy.state == JournalCopy::State::copied) {
        const Sale sale = read_sale(copy.bytes);
        s.items = static_cast<std::int64_t>(sale.records.size());
        s.cents = sale.total_cents;
      }
      w.set_aside.push_back(s);
    } else if (name.starts_with(corrupt) && !name.ends_with("-wal") && !name.ends_with("-shm")) {
      // The -wal and -shm files kept beside a damaged archive belong to it and aren't listed as
      // archives of their own.
      w.damaged_kept.push_back(name);
    }
  }
  if (!w.set_aside.empty()) w.why_set_aside = side_file_trouble(dir);
  return w;
}

// An entry that isn't a regular file is reported as foreign; the other results keep their own
// state.
LaneReport::State state_of(Reader::Opened opened) {
  switch (opened) {
    case Reader::Opened::ok:
      return LaneReport::State::ok;
    case Reader::Opened::no_archive:
      return LaneReport::State::no_archive;
    case Reader::Opened::foreign:
    case Reader::Opened::not_a_file:
      return LaneReport::State::foreign;
    case Reader::Opened::newer:
      return LaneReport::State::newer;
    case Reader::Opened::damaged:
      return LaneReport::State::damaged;
    case Reader::Opened::unreadable:
      break;
  }
  return LaneReport::State::unreadable;
}

// An empty result means the folder can be used, and `state` is then left as it was. compute_report
// takes any text in `why` as the sign to skip the lane.
std::string lane_state_why(const fs::path& dir, LaneReport::State& state) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    // Kept at once, because a later library call may change errno.
    const int e = errno;
    state = e == ENOENT ? LaneReport::State::missing : LaneReport::State::unreadable;
    return e == ENOENT ? "no such folder" : std::strerror(e);
  }
  if (!S_ISDIR(st.st_mode)) {
    state = LaneReport::State::missing;
    return "not a folder";
  }
  // Search permission is what opening a file inside the folder needs; stat on the folder itself
  // succeeds without it.
  if (access(dir.c_str(), X_OK) != 0) {
    state = LaneReport::State::unreadable;
    return std::strerror(errno);
  }
  return {};
}

}  // namespace

Report compute_report(const std::vector<std::string>& folders, const PeriodSpec& period,
                      ReportOptions options) {
  Report report;
  report.period = period;
  report.printed_at = wall_now();
  report.zone = zone_name(report.printed_at);
  const std::string today = day_of(report.printed_at);
  switch (period.kind) {
    case PeriodSpec::Kind::open:
      report.title = "the open period (since the last closing)";
      break;
    case PeriodSpec::Kind::day:
      report.title = period.from;
      break;
    case PeriodSpec::Kind::range:
      report.title = (period.from.empty() ? "the first sale" : period.from) + " to " +
                     (period.to.empty() ? "the last sale" : period.to);
      break;
    case PeriodSpec::Kind::closing:
      report.title = "closing " + std::to_string(period.closing);
      break;
    case PeriodSpec::Kind::all:
      report.title = "every sale";
      break;
  }
  const bool with_open =
      period.kind == PeriodSpec::Kind::open ||
      ((period.kind == PeriodSpec::Kind::day || period.kind == PeriodSpec::Kind::range) &&
       (period.to.empty() || period.to >= today) &&
       (period.from.empty() || period.from <= today)) ||
      period.kind == PeriodSpec::Kind::all;
  const bool ranged =
      period.kind == PeriodSpec::Kind::range && !period.from.empty() && !period.to.empty();
  PeriodSpec before = period;
  if (ranged) {
    const int length = static_cast<int>(
        (day_start(shift_day(period.to, 1)) - day_start(period.from) + 43200) / 86400);
    before.from = shift_day(period.from, -length);
    before.to = shift_day(period.from, -1);
  }

  // One lane per folder: a folder named twice, or by two paths, is read once.
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  Sold sold;
  for (const std::string& folder : folders) {
    LaneReport lane;
    lane.folder = folder;
    lane.name = lane_name(folder);
    lane.why = lane_state_why(folder, lane.state);
    struct stat st;
    if (lane.why.empty() && stat(folder.c_str(), &st) == 0) {
      const auto [at, fresh] = seen.insert({{st.st_dev, st.st_ino}, lane.name});
      if (!fresh) {
        report.notes.push_back("lane " + at->second + " given again, counted once (" + folder +
                               ")");
        continue;
      }
    }
    report.lanes.push_back(std::move(lane));
  }
  for (std::size_t i = 0; i < report.lanes.size(); ++i)
    for (std::size_t j = i + 1; j < report.lanes.size(); ++j)
      if (report.lanes[i].name == report.lanes[j].name)
        report.lanes[i].name = report.lanes[i].folder,
        report.lanes[j].name = report.lanes[j].folder;

  std::map<std::string, Figures> days, previous_days;
  // One lane read from one read transaction; false when the archive was read as a whole file
  // for want of a WAL and a register began one meanwhile, so the read may be torn.
  struct LaneRead {
    Sold sold;
    std::vector<DayFigures> days, before;
    Figures previous;
  };
  const auto read_lane = [&](const fs::path& dir, LaneReport& lane, LaneRead& got) {
    Reader reader;
    std::string why;
    const Reader::Opened opened = reader.open(dir, why);
    if (opened != Reader::Opened::ok) {
      lane.state = state_of(opened);
      lane.why = why;
      return true;
    }
    if (lane.waiting.open && !lane.waiting.open_identity.empty()) {
      // A sale that has ended is archived while its journal waits for the next sale to clear it.
      Stmt q(reader.db(), "SELECT 1 FROM sales WHERE identity = ?1");
      q.bind(1, lane.waiting.open_identity);
      if (q.step() == SQLITE_ROW) lane.waiting.open = false;
    }
    bool ok = lane_figures(reader.db(), period, lane, ranged || options.days ? &got.days : nullptr,
                           options.sales);
    if (options.days) lane.days = got.days;
    if (ok && period.kind == PeriodSpec::Kind::closing && lane.closed.number == 0) {
      lane.state = LaneReport::State::unreadable;
      lane.why = "no closing " + std::to_string(period.closing) + " in this lane";
      lane.figures = {};
      return true;
    }
    // The lane's last closing, as lane_figures found it (a closing's own period needs none).
    if (ok) items_sold(reader.db(), period, lane.closing, got.sold, ok);
    if (ok && ranged) {
      LaneReport earlier;
      ok = lane_figures(reader.db(), before, earlier, &got.before);
      got.previous = earlier.figures;
    }
    if (reader.wal_appeared()) return false;
    if (!ok) {
      lane.state = LaneReport::State::unreadable;
      lane.why = "SALES.DB cannot be read: " + reader.error();
      lane.figures = {};
    }
    return true;
  };
  for (std::size_t i = 0; i < report.lanes.size(); ++i) {
    LaneReport& lane = report.lanes[i];
    // Without figures the archive is left to the caller, which opens it itself.
    if (!lane.why.empty() || !options.figures) continue;
    const fs::path dir = fs::weakly_canonical(lane.folder);
    lane.waiting = waiting_in(dir, with_open);
    if (!lane.waiting.set_aside.empty() || !lane.waiting.damaged_kept.empty())
      report.any_attention = true;
    const LaneReport unread = lane;
    LaneRead got;
    for (int attempt = 0; !read_lane(dir, lane, got) && attempt < 2; ++attempt) {
      lane = unread;
      got = {};
    }
    if (lane.state != LaneReport::State::ok) continue;
    for (auto& [key, item] : got.sold) {
      ItemSold& e = sold[key];
      if (e.per_lane.empty()) {
        e.number = item.number;
        e.description = item.description;
        e.unit_cents = item.unit_cents;
        e.per_lane.resize(report.lanes.size());
      }
      e.count += item.count;
      e.cents = inv::add_cents(e.cents, item.cents);
      e.per_lane[i] += item.count;
    }
    for (const DayFigures& d : got.days) days[d.day].add(d.figures);
    for (const DayFigures& d : got.before) previous_days[d.day].add(d.figures);
    report.previous.add(got.previous);
    report.shop.add(lane.figures);
  }
  for (LaneReport& lane : report.lanes)
    if (!lane.readable()) report.any_attention = true;

  // The shop's hours, from the first sale's to the last's.
  std::array<HourFigures, 24> hours{};
  for (const LaneReport& lane : report.lanes)
    for (const HourFigures& h : lane.hours) {
      hours[static_cast<std::size_t>(h.hour)].sales += h.sales;
      hours[static_cast<std::size_t>(h.hour)].cents =
          inv::add_cents(hours[static_cast<std::size_t>(h.hour)].cents, h.cents);
    }
  int first = 24, last = -1;
  for (int h = 0; h < 24; ++h)
    if (hours[static_cast<std::size_t>(h)].sales) first = std::min(first, h), last = h;
  for (int h = first; h <= last; ++h)
    report.hours.push_back(
        {h, hours[static_cast<std::size_t>(h)].sales, hours[static_cast<std::size_t>(h)].cents});

  for (auto& [key, item] : sold) report.items.push_back(std::move(item));
  if (ranged) {
    for (std::string d = period.from; d <= period.to; d = shift_day(d, 1))
      report.days.push_back({d, days.count(d) ? days[d] : Figures{}});
    for (std::string d = before.from; d <= before.to; d = shift_day(d, 1))
      report.previous_days.push_back({d, previous_days.count(d) ? previous_days[d] : Figures{}});
  }
  return report;
}

// Calls `each` for every item line of the period, as it is read, so rows may have been handed over
// before a false result. A sale without items gives no call, and totalled and not totalled sales
// both come.
bool each_item(const std::string& folder, const PeriodSpec& period,
               const std::function<void(const SaleBrief&, const ItemLine&)>& each,
               std::string& why) {
  Reader reader;
  const Reader::Opened opened = reader.open(fs::weakly_canonical(folder), why);
  // A lane with no archive yet has no items, which is no failure, though `why` then holds a text
  // that the caller should ignore.
  if (opened == Reader::Opened::no_archive) return true;
  if (opened != Reader::Opened::ok) return false;
  std::int64_t last = 0;
  // The comma sets `why` first and then returns false.
  if (!last_closing(reader.db(), last)) return why = reader.error(), false;
  const Selection sel = select(period, last);
  // The sort keeps all items of a sale together, and export_csv depends on it to make a sale's
  // cells only once. The sale number separates sales of the same second.
  const std::string sql = std::string("SELECT ") + kSaleColumns +
                          ", i.position, i.number, i.description, i.price_cents"
                          " FROM sale_times t JOIN sales s ON s.sale = t.sale"
                          " JOIN items i ON i.sale = t.sale WHERE " +
                          sel.where + " ORDER BY t.at, s.sale, i.position";
  Stmt q(reader.db(), sql.c_str());
  bind(q, sel);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    // The item's own columns begin right after the sale's.
    constexpr int i = kSaleColumnCount;
    each(sale_brief(q), {q.integer(i), q.text(i + 1), q.text(i + 2), q.integer(i + 3)});
  }
  if (rc != SQLITE_DONE) return why = reader.error(), false;
  return true;
}

}  // namespace arc
