// Reading the archive for the owner: opened read-only (a register may be archiving meanwhile,
// WAL keeps both going), the sums left to SQLite, rows handed out one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/journal_copy.h"
#include "archive/sqlite.h"

namespace arc {

// Local dates, both ends included, as YYYY-MM-DD; empty ends are open.
struct Range {
  std::string from, to;
};

struct SaleRow {
  std::int64_t sale = 0;
  std::string last_item_at, archived_at, lane, source;
  std::int64_t items = 0, total_cents = 0;
  bool total_shown = false;
};

struct ItemSold {
  std::string number, description;
  std::int64_t count = 0, cents = 0;
};

struct ItemRow {
  std::int64_t sale = 0, position = 0, price_cents = 0;
  std::string lane, last_item_at, number, description;
  bool total_shown = false;
  std::int64_t sale_items = 0, sale_total_cents = 0;
};

struct Summary {
  std::int64_t sales = 0;     // every sale in the range
  std::int64_t totalled = 0;  // those whose total was shown
  std::int64_t items = 0;     // items of the totalled sales
  std::int64_t takings = 0;   // cents of the totalled sales
  std::int64_t never_items = 0, never_cents = 0;
};

class Reader {
 public:
  enum class Opened { ok, missing, not_a_file, damaged, foreign };
  // Opens FOLDER/SALES.DB read-only; `why` says what is wrong otherwise.
  Opened open(const std::filesystem::path& dir, std::string& why);
  // The last error of a query below (each returns false on one).
  std::string error() const { return db_.message(); }

  bool summary(const Range& range, Summary& out);
  bool by_hour(const Range& range, std::array<std::int64_t, 24>& cents);  // totalled sales
  bool items_sold(const Range& range, const std::function<void(const ItemSold&)>& each);
  bool sales(const Range& range, bool never_totalled_only,
             const std::function<void(const SaleRow&)>& each);
  bool sale(std::int64_t number, SaleRow& row, bool& found);
  bool items(const Range& range, std::int64_t only_sale,  // 0: every sale in the range
             const std::function<void(const ItemRow&)>& each, bool never_totalled_only = false);
  // The journal bytes one sale was archived from.
  bool journal(std::int64_t sale, std::string& bytes);

 private:
  Db db_;
};

// What waits outside the archive in a register's folder.
struct Waiting {
  bool open = false;  // TEMP.DAT holds a sale still being rung up (or not yet archived)
  Sale open_sale;
  struct SetAside {
    std::string name;
    Sale sale;
  };
  std::vector<SetAside> set_aside;
  std::vector<std::string> damaged_kept;  // SALES.DB.corrupt-* files
};
Waiting waiting(const std::filesystem::path& dir);

}  // namespace arc
