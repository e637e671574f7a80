// Reading what a clean run left, and judging it against the items that were shown.
#include "tests/crash/check.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "archive/sqlite.h"
#include "files/terminal_text.h"
#include "tests/crash/scenario.h"

namespace qv::crash {
namespace {

// The item whose line `bytes` is, its line end aside; 0 for anything else.
int item_of(std::string bytes) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // Items count from 1, which leaves 0 free to mean no match.
  for (int n = 1; n <= kItems; ++n)
    if (bytes == item_text(n)) return n;
  return 0;
}

// The first 70 bytes, every control character and every byte from 0x80 on as \xNN.
std::string visible(const std::string& bytes) {
  constexpr std::size_t kShown = 70;
  // The cut is made on the raw bytes, before escaping, so the result can be longer than 70
  // characters. A record of 100 bytes shows its first 70, then "... (100 bytes)".
  std::string out = files::shown_for_terminal(std::string_view(bytes).substr(0, kShown),
                                              files::Keep::nothing, false);
  if (bytes.size() > kShown) out += "... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// The sale of the cut run that item `n` belongs to.
int sale_of(int n) {
  // The result counts from 1: an item in the second list gives 2, and one in no list gives 0.
  const auto sales = cut_run_sales();
  for (std::size_t s = 0; s < sales.size(); ++s)
    for (int item : sales[s])
      if (item == n) return static_cast<int>(s) + 1;
  return 0;
}

}  // namespace

// Reads the comma-separated log of what was shown, in order: numbers are items, and "a" or "t"
// applies to the item just before it. "1,2,a,3,t" gives items 1, 2, 3, asked_after 2 and
// totalled_after 3. A mark before the first item is dropped, as are empty tokens and "-"; other
// text makes std::stoi throw.
Shown parse_shown(const std::string& list) {
  Shown shown;
  std::istringstream in(list);
  for (std::string token; std::getline(in, token, ',');) {
    if (token == "a" || token == "t") {
      if (!shown.items.empty())
        (token == "a" ? shown.asked_after : shown.totalled_after).insert(shown.items.back());
    } else if (!token.empty() && token != "-") {
      shown.items.push_back(std::stoi(token));
    }
  }
  return shown;
}

// Returns one line per discrepancy, and an empty list when all agrees. It first files each record
// under its item and its sale, then checks that shown items survived, that none is kept twice, and
// that each archived sale adds up.
std::vector<std::string> problems(const Found& found, const Shown& shown) {
  std::vector<std::string> out;
  if (found.integrity != "ok") out.push_back("SALES.DB fails integrity_check: " + found.integrity);
  for (const std::string& name : found.left) out.push_back(name + " is left in the folder");

  std::map<int, std::vector<std::string>> places;  // item -> where it was found
  std::map<std::int64_t, std::vector<const ArchivedItem*>> by_sale;
  for (const ArchivedItem& item : found.items) {
    const std::string where =
        "sale " + std::to_string(item.sale) + " item " + std::to_string(item.position);
    // The pointers lead into found.items, which must stay unchanged while by_sale is in use.
    by_sale[item.sale].push_back(&item);
    if (const int n = item_of(item.record)) {
      places[n].push_back("SALES.DB " + where);
      if (item.price_cents != item_cents(n))
        out.push_back("SALES.DB " + where + " is charged " + std::to_string(item.price_cents) +
                      " cents");
    } else {
      out.push_back("SALES.DB " + where + " is no whole item: \"" + visible(item.record) + "\"");
    }
  }
  for (std::size_t i = 0; i < found.journal.size(); ++i) {
    const std::string& line = found.journal[i];
    const std::string where = "TEMP.DAT record " + std::to_string(i + 1);
    // item_of ignores line ends, so the CR LF is checked here first; otherwise a record cut just
    // before its line end would pass as whole.
    const int n =
        line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? item_of(line) : 0;
    if (n)
      places[n].push_back(where);
    else
      out.push_back(where + " is no whole item: \"" + visible(line) + "\"");
  }

  // Looking up a lost item adds an empty entry to places, which the next loop passes over because
  // it needs more than one place.
  for (int n : shown.items)
    if (places[n].empty())
      out.push_back("item " + std::to_string(n) +
                    " was shown before the cut and is in neither SALES.DB nor TEMP.DAT");
  // This covers items that were not shown as well. An item both archived and still in the journal
  // counts as kept 2 times.
  for (const auto& [n, where] : places)
    if (where.size() > 1) {
      std::string list;
      for (const std::string& w : where) list += (list.empty() ? "" : ", ") + w;
      out.push_back("item " + std::to_string(n) + " is kept " + std::to_string(where.size()) +
                    " times: " + list);
    }

  for (const ArchivedSale& sale : found.sales) {
    const std::string name = "sale " + std::to_string(sale.sale);
    const auto& items = by_sale[sale.sale];
    if (items.empty()) out.push_back(name + " is archived with no item");
    if (sale.items != static_cast<std::int64_t>(items.size()))
      out.push_back(name + " says " + std::to_string(sale.items) + " items and holds " +
                    std::to_string(items.size()));
    std::int64_t sum = 0;
    std::set<int> of;
    for (const ArchivedItem* item : items) {
      sum += item->price_cents;
      // Records that are no whole item are left out, having been reported above. A whole item in
      // no sale adds 0, which counts as a sale of its own in the check for mixing.
      if (const int n = item_of(item->record)) of.insert(sale_of(n));
    }
    if (sum != sale.total_cents)
      out.push_back(name + " totals " + std::to_string(sale.total_cents) + " cents, its items " +
                    std::to_string(sum));
    if (of.size() > 1) out.push_back(name + " mixes the items of two sales");
    // The last item is the one with the highest position, because read_folder sorts by it. With no
    // items, or a last record that is not whole, the mark can't be judged and is skipped.
    if (const int last = items.empty() ? 0 : item_of(items.back()->record)) {
      // Marked as the total screen is drawn, a moment before it waits: a cut between the two
      // may find the mark with the screen not yet shown.
      const bool totalled = shown.totalled_after.count(last) > 0;
      // For a sale ending in item 2, "1,2,t" requires the mark, "1,2" forbids it, and "1,2,a"
      // accepts either.
      const bool asked = totalled || shown.asked_after.count(last) > 0;
      if (totalled && !sale.total_shown)
        out.push_back(name + "'s total was shown after its last item " + std::to_string(last) +
                      ", and SALES.DB does not say so");
      if (!asked && sale.total_shown)
        out.push_back(name +
                      " is marked totalled, and no total was asked for after its last item " +
                      std::to_string(last));
    }
  }
  return out;
}

namespace {

// Runs `sql`, calling `row` for each row; false with `error` set when it fails.
template <typename Row>
bool each_row(const arc::Db& db, const char* sql, std::string& error, Row row) {
  arc::Stmt st(db, sql);
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) row(st);
  // Any result other than a row ends the loop, so on failure `row` may already have been called
  // for some of the rows.
  if (rc != SQLITE_DONE) error = db.message();
  return rc == SQLITE_DONE;
}

}  // namespace

// Gathers the evidence without judging it; a missing TEMP.DAT or SALES.DB is no error here and
// leaves its part of the result unfilled.
Found read_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  Found found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    // rfind with position 0 can match only at the start of the name, while ".corrupt-" may stand
    // anywhere in it.
    if (name.rfind("UNSOLD-", 0) == 0 || name.find(".corrupt-") != std::string::npos)
      found.left.push_back(name);
  }

  if (std::ifstream journal(folder / "TEMP.DAT", std::ios::binary); journal) {
    std::ostringstream bytes;
    bytes << journal.rdbuf();
    const std::string text = bytes.str();
    // Each piece keeps its line feed, and a tail without one becomes a record too, so that
    // problems can tell a cut record from a whole one: "A\r\nB" gives "A\r\n" and "B".
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::size_t next = end == std::string::npos ? text.size() : end + 1;
      found.journal.push_back(text.substr(at, next - at));
      at = next;
    }
  }

  const fs::path archive = folder / "SALES.DB";
  if (!fs::exists(archive)) return found;
  arc::Db db;
  // Opened read-only so that the check can't create or alter the archive; SQLITE_OPEN_URI is what
  // makes SQLite read the name as a URI with its mode.
  if (db.open("file:" + archive.string() + "?mode=ro", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI) !=
      SQLITE_OK) {
    found.integrity = "cannot be opened: " + db.message();
    return found;
  }
  std::string error;
  std::string integrity;
  // SQLite answers with the single row "ok" or with a row per fault; the faults are joined with ";
  // ", so only a sound database leaves exactly "ok".
  if (!each_row(db, "PRAGMA integrity_check", error, [&](const arc::Stmt& st) {
        integrity += (integrity.empty() ? "" : "; ") + st.blob(0);
      })) {
    found.integrity = error;
    return found;
  }
  found.integrity = integrity;
  // If the sales can't be read, the items are not tried. Either failure replaces the "ok" from the
  // integrity check, so problems reports it, and rows read before it stay in the result.
  if (!each_row(db, "SELECT sale, items, total_cents, total_shown FROM sales ORDER BY sale", error,
                [&](const arc::Stmt& st) {
                  found.sales.push_back(
                      {st.integer(0), st.integer(1), st.integer(2), st.integer(3) != 0});
                }) ||
      !each_row(db, "SELECT sale, position, price_cents, record FROM items ORDER BY sale, position",
                error, [&](const arc::Stmt& st) {
                  found.items.push_back({st.integer(0), st.integer(1), st.integer(2), st.blob(3)});
                }))
    found.integrity = "cannot be read: " + error;
  return found;
}

}  // namespace qv::crash
