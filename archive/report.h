// The figures of one period of a shop's lanes, computed once from the archives and read by every
// view of them: the text report, the closing, the CSV exports, the owner's page. No view adds
// money of its own; each renders what is here.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace arc {

// Which sales a report covers. Days are those of the process's time zone (TZ, set once at start).
struct PeriodSpec {
  enum class Kind {
    open,     // the sales since the lane's last closing: the "X" reading
    day,      // one day: from == to
    range,    // from..to, both included; an empty end is open
    closing,  // the period closing `closing` ended: its figures as first printed
    all,      // every sale
  };
  Kind kind = Kind::open;
  std::string from, to;  // YYYY-MM-DD
  std::int64_t closing = 0;
};

// Sale counts, items and cents of a set of sales, the totalled ones apart.
struct Figures {
  std::int64_t sales = 0;         // every sale
  std::int64_t totalled = 0;      // those whose total was shown after their last item
  std::int64_t items = 0;         // items of the totalled sales
  std::int64_t takings = 0;       // cents of the totalled sales
  std::int64_t not_totalled = 0;  // sales not totalled: never in the takings
  std::int64_t not_totalled_items = 0;
  std::int64_t not_totalled_cents = 0;
  std::int64_t first_sale = 0, last_sale = 0;  // sale numbers; 0 when there is none
  void add(const Figures& other);              // lanes summed into the shop
};

// One sale as the lists show it.
struct SaleBrief {
  std::int64_t sale = 0;
  std::int64_t at = 0;          // the last item's time, Unix seconds (UTC)
  std::int32_t utc_offset = 0;  // the register's offset from UTC then, seconds
  std::int64_t items = 0, total_cents = 0;
  bool totalled = false;
  std::int64_t sold_before = 0;  // a journal taken in after closing N although sold before it: N
  std::string source;            // TEMP.DAT or a set-aside journal's name
  std::int64_t period = 0;       // the closing that counts it (one past the last: still open)
};

// One item line of a sale (the not-totalled sales list theirs).
struct ItemLine {
  std::int64_t position = 0;
  std::string number, description;  // UTF-8, as the total screen shows them
  std::int64_t price_cents = 0;
};

struct NotTotalled {
  SaleBrief sale;
  std::vector<ItemLine> items;
};

// An item sold in the takings: one row per item number, description and unit price.
struct ItemSold {
  std::string number, description;
  std::int64_t unit_cents = 0;
  std::int64_t count = 0, cents = 0;   // over every lane
  std::vector<std::int64_t> per_lane;  // counts, in the order of Report::lanes
};

// The totalled sales of one hour of the day (the report's zone).
struct HourFigures {
  int hour = 0;  // 0-23
  std::int64_t sales = 0, cents = 0;
};

struct DayFigures {
  std::string day;  // YYYY-MM-DD
  Figures figures;
};

// A closing as recorded when it was made: what its reprint shows.
struct Closing {
  std::int64_t number = 0;
  std::int64_t closed_at = 0;  // Unix seconds
  std::int32_t utc_offset = 0;
  std::string zone;  // the zone its report was printed in
  Figures figures;
  std::int64_t grand_total = 0;  // takings of every closing so far, this one included, in cents
};

// What waits outside the archive in a lane folder.
struct Waiting {
  bool open = false;  // TEMP.DAT holds a sale not yet archived (being rung up, or left by a crash)
  std::int64_t open_items = 0, open_cents = 0;
  std::string open_identity;  // the open journal's sale mark, to tell an ended sale from it
  struct SetAside {
    std::string name;
    std::int64_t items = 0, cents = 0;
  };
  std::vector<SetAside> set_aside;
  std::vector<std::string> damaged_kept;  // SALES.DB.corrupt-* kept aside
  std::string why_set_aside;  // what keeps the register from archiving, when it is known
};

struct LaneReport {
  std::string folder;  // as given
  std::string name;    // its heading: the folder's name, or the path where two names clash
  enum class State {
    ok,          // read
    no_archive,  // the folder is there, no sale archived yet (or an archive still being made)
    missing,     // no such folder
    unreadable,  // permission denied and the like: `why`
    foreign,     // SALES.DB is not an archive this program wrote
    newer,       // an archive of a newer version than this program knows
    damaged,     // SQLite reports it damaged
  };
  State state = State::ok;
  std::string why;  // for any state but ok
  // Read: its archive, or the want of one so far.
  bool readable() const { return state == State::ok || state == State::no_archive; }
  Figures figures;
  std::array<HourFigures, 24> hours{};  // totalled sales by hour of the day
  std::vector<NotTotalled> not_totalled;
  std::vector<SaleBrief> sold_before;  // taken in after a closing although sold before it
  std::vector<SaleBrief> sales;        // every sale of the period in time order (when asked for)
  std::vector<DayFigures> days;        // the lane's figures day by day (when asked for)
  Waiting waiting;                     // the open sale only for periods that reach today
  std::int64_t closing =
      0;           // Kind::closing: the number; otherwise the lane's last closing (0: none)
  Closing closed;  // Kind::closing: the closing as recorded
};

struct Report {
  PeriodSpec period;
  std::string title;  // "2026-12-20", "2026-12-01 to 2026-12-20", "closing 3", "open period"
  std::string zone;   // the zone's name and offset, as the head states it
  std::int64_t printed_at = 0;  // Unix seconds
  std::vector<LaneReport> lanes;
  std::vector<std::string> notes;  // a folder given twice, and the like
  Figures shop;                    // every readable lane together
  std::vector<HourFigures> hours;  // the shop's, every hour from the first sale's to the last's
  std::vector<ItemSold> items;     // by item number, then description, then unit price
  // Ranges of days: one row a day, and the period of the same length just before.
  std::vector<DayFigures> days, previous_days;
  Figures previous;
  bool any_attention = false;  // set-aside journals or damaged archives wait for the owner
};

struct ReportOptions {
  bool sales = false;  // fill LaneReport::sales
  bool days = false;   // fill LaneReport::days
  // false: the lanes alone, their names and their folders' states; no archive is opened (each
  // lane whose folder is there is left `ok` for the caller's own reader to tell).
  bool figures = true;
};

// Reads every folder's archive in one read transaction each and computes the period's figures.
Report compute_report(const std::vector<std::string>& folders, const PeriodSpec& period,
                      ReportOptions options = {});

// Every item of the period's sales in one lane folder, in time order, from one read
// transaction; false with `why` when the archive cannot be read.
bool each_item(const std::string& folder, const PeriodSpec& period,
               const std::function<void(const SaleBrief&, const ItemLine&)>& each,
               std::string& why);

}  // namespace arc
