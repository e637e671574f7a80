// The owner's queries over the archive.
#include "archive/reader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "archive/archive.h"
#include "inventory/convert.h"
#include "inventory/journal.h"

namespace arc {
namespace fs = std::filesystem;
namespace {

// The bounds of a range over ISO 8601 times: a time of day D starts "D" and sorts below "DU".
std::string lower(const Range& r) {
  return r.from;
}
std::string upper(const Range& r) {
  return r.to.empty() ? std::string("\x7f") : r.to + "U";
}

bool damage(int rc) {
  return primary(rc) == SQLITE_CORRUPT || primary(rc) == SQLITE_NOTADB;
}

}  // namespace

Reader::Opened Reader::open(const fs::path& dir, std::string& why) {
  const fs::path file = dir / kArchiveFile;
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) {
    why = "no sales archive here (" + file.string() +
          " does not exist; the register begins it when a sale is followed by a new one)";
    return Opened::missing;
  }
  if (!S_ISREG(st.st_mode)) {
    why = file.string() + " is not a regular file; the register does not archive into it";
    return Opened::not_a_file;
  }
  int rc =
      db_.open(file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db_.get(), 2000);
    Stmt app(db_, "PRAGMA application_id");
    rc = app.step();
    if (rc == SQLITE_ROW && app.integer(0) != kApplicationId) {
      why = file.string() + " is not a Quintavo sales archive";
      return Opened::foreign;
    }
    if (rc == SQLITE_ROW) {
      // The first page count check and a look at the tables.
      Stmt probe(db_, "SELECT count(*) FROM sales WHERE sale = (SELECT max(sale) FROM sales)");
      rc = probe.step();
      if (rc == SQLITE_ROW) return Opened::ok;
    }
  }
  why = file.string() + ": " + db_.message();
  if (damage(rc))
    why = file.string() + " is damaged (" + db_.message() +
          "); the register keeps it aside and begins a new archive at its next sale";
  return Opened::damaged;
}

bool Reader::summary(const Range& range, Summary& out) {
  Stmt q(db_,
         "SELECT count(*), coalesce(sum(total_shown), 0),"
         " coalesce(sum(CASE WHEN total_shown THEN items END), 0),"
         " coalesce(sum(CASE WHEN total_shown THEN total_cents END), 0),"
         " coalesce(sum(CASE WHEN NOT total_shown THEN items END), 0),"
         " coalesce(sum(CASE WHEN NOT total_shown THEN total_cents END), 0)"
         " FROM sales WHERE last_item_at >= ?1 AND last_item_at < ?2");
  q.bind(1, lower(range)).bind(2, upper(range));
  if (q.step() != SQLITE_ROW) return false;
  out = {q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.integer(5)};
  return true;
}

bool Reader::by_hour(const Range& range, std::array<std::int64_t, 24>& cents) {
  cents.fill(0);
  Stmt q(db_,
         "SELECT CAST(substr(last_item_at, 12, 2) AS INTEGER) AS hour, sum(total_cents)"
         " FROM sales WHERE last_item_at >= ?1 AND last_item_at < ?2 AND total_shown"
         " GROUP BY hour");
  q.bind(1, lower(range)).bind(2, upper(range));
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    const std::int64_t h = q.integer(0);
    if (h >= 0 && h < 24) cents[static_cast<std::size_t>(h)] = q.integer(1);
  }
  return rc == SQLITE_DONE;
}

bool Reader::items_sold(const Range& range, const std::function<void(const ItemSold&)>& each) {
  // Summed here as the rows go by, one entry per item sold: SQLite's GROUP BY would sort
  // every item of the range first, three times slower over a year of sales.
  Stmt q(db_,
         "SELECT i.number, i.description, i.price_cents FROM sales s JOIN items i"
         " ON i.sale = s.sale WHERE s.last_item_at >= ?1 AND s.last_item_at < ?2"
         " AND s.total_shown");
  q.bind(1, lower(range)).bind(2, upper(range));
  // Keyed by number and description joined with a NUL, neither of which holds one.
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> sold;
  std::string key;
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    const auto* number = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    const auto* description = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
    key.assign(number ? number : "");
    key.push_back('\0');
    key.append(description ? description : "");
    auto& [count, cents] = sold[key];
    ++count;
    cents = inv::add_cents(cents, q.integer(2));
  }
  if (rc != SQLITE_DONE) return false;
  std::vector<ItemSold> rows;
  rows.reserve(sold.size());
  for (const auto& [k, sums] : sold) {
    const std::size_t nul = k.find('\0');
    rows.push_back({k.substr(0, nul), k.substr(nul + 1), sums.first, sums.second});
  }
  std::sort(rows.begin(), rows.end(), [](const ItemSold& a, const ItemSold& b) {
    return std::tie(a.number, a.description) < std::tie(b.number, b.description);
  });
  for (const ItemSold& row : rows) each(row);
  return true;
}

namespace {
constexpr char kSaleColumns[] =
    "SELECT sale, last_item_at, archived_at, lane, source, items, total_cents, total_shown"
    " FROM sales ";
SaleRow sale_row(const Stmt& q) {
  return {q.integer(0), q.text(1),    q.text(2),    q.text(3),
          q.text(4),    q.integer(5), q.integer(6), q.integer(7) != 0};
}
}  // namespace

bool Reader::sales(const Range& range, bool never_totalled_only,
                   const std::function<void(const SaleRow&)>& each) {
  const std::string sql = std::string(kSaleColumns) +
                          "WHERE last_item_at >= ?1 AND last_item_at < ?2 AND total_shown <= ?3"
                          " ORDER BY last_item_at, sale";
  Stmt q(db_, sql.c_str());
  q.bind(1, lower(range)).bind(2, upper(range)).bind(3, std::int64_t{never_totalled_only ? 0 : 1});
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) each(sale_row(q));
  return rc == SQLITE_DONE;
}

bool Reader::sale(std::int64_t number, SaleRow& row, bool& found) {
  const std::string sql = std::string(kSaleColumns) + "WHERE sale = ?1";
  Stmt q(db_, sql.c_str());
  q.bind(1, number);
  const int rc = q.step();
  found = rc == SQLITE_ROW;
  if (found) row = sale_row(q);
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool Reader::items(const Range& range, std::int64_t only_sale,
                   const std::function<void(const ItemRow&)>& each, bool never_totalled_only) {
  constexpr char kColumns[] =
      "SELECT s.sale, i.position, i.price_cents, s.lane, s.last_item_at, i.number,"
      " i.description, s.total_shown, s.items, s.total_cents"
      " FROM sales s JOIN items i ON i.sale = s.sale ";
  const std::string sql =
      std::string(kColumns) + (only_sale ? "WHERE s.sale = ?3 ORDER BY i.position"
                                         : "WHERE s.last_item_at >= ?1 AND s.last_item_at < ?2"
                                           " AND s.total_shown <= ?4"
                                           " ORDER BY s.last_item_at, s.sale, i.position");
  Stmt q(db_, sql.c_str());
  if (only_sale)
    q.bind(3, only_sale);
  else
    q.bind(1, lower(range))
        .bind(2, upper(range))
        .bind(4, std::int64_t{never_totalled_only ? 0 : 1});
  int rc;
  while ((rc = q.step()) == SQLITE_ROW)
    each({q.integer(0), q.integer(1), q.integer(2), q.text(3), q.text(4), q.text(5), q.text(6),
          q.integer(7) != 0, q.integer(8), q.integer(9)});
  return rc == SQLITE_DONE;
}

bool Reader::journal(std::int64_t sale, std::string& bytes) {
  Stmt q(db_, "SELECT journal FROM sales WHERE sale = ?1");
  q.bind(1, sale);
  if (q.step() != SQLITE_ROW) return false;
  bytes = q.blob(0);
  return true;
}

Waiting waiting(const fs::path& dir) {
  Waiting w;
  const JournalCopy open = copy_journal(inv::journal_path(dir));
  if (open.state == JournalCopy::State::copied) {
    w.open_sale = read_sale(open.bytes);
    w.open = !w.open_sale.records.empty();
  }
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    const std::string corrupt = std::string(kArchiveFile) + kCorruptMark;
    for (const std::string& name : names) {
      if (is_set_aside(name)) {
        const JournalCopy copy = copy_journal(dir / name);
        w.set_aside.push_back(
            {name, copy.state == JournalCopy::State::copied ? read_sale(copy.bytes) : Sale{}});
      } else if (name.starts_with(corrupt) && !name.ends_with("-wal") && !name.ends_with("-shm")) {
        w.damaged_kept.push_back(name);
      }
    }
  }
  return w;
}

}  // namespace arc
