// Reading the archive for the owner: opened read-only, defensively, with nothing made or changed
// in the lane folder (a register may be archiving meanwhile; WAL keeps both going), everything
// one report reads taken from one read transaction, so its figures agree with one another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "archive/journal_copy.h"
#include "archive/report.h"
#include "archive/sqlite.h"

namespace arc {

struct SaleRow {
  std::int64_t sale = 0;
  std::string last_item_at, archived_at, lane, source;
  std::int64_t items = 0, total_cents = 0;
  bool total_shown = false;
  std::int64_t at = 0;          // the last item's instant, Unix seconds
  std::int32_t utc_offset = 0;  // the register's offset then
  std::int64_t period = 0;      // the closing that counts it (or will)
};

// One sale's item lines, in their order: ?1 the sale.
inline constexpr char kSaleItems[] =
    "SELECT position, number, description, price_cents FROM items WHERE sale = ?1"
    " ORDER BY position";

class Reader {
 public:
  enum class Opened {
    ok,
    no_archive,  // no SALES.DB yet, or one not yet holding an archive
    not_a_file,  // a link or anything but a regular file at SALES.DB
    unreadable,  // permission denied and the like
    damaged,
    foreign,  // not an archive this program wrote
    newer,    // written by a newer version
  };
  // Opens FOLDER/SALES.DB read-only and begins the read transaction every later query shares;
  // `why` says what is wrong otherwise.
  Opened open(const std::filesystem::path& dir, std::string& why);
  // The last error of a query below (each returns false on one).
  std::string error() const { return db_.message(); }
  Db& db() { return db_; }
  // Read as an immutable file, for want of a WAL: the read must be taken again should a
  // register begin one meanwhile (see wal_appeared).
  bool wal_appeared() const;

  bool sale(std::int64_t number, SaleRow& row, bool& found);
  // The items of one sale, in order.
  bool items(std::int64_t sale, const std::function<void(const ItemLine&)>& each);
  // The journal bytes one sale was archived from (at most kMaxJournalBytes).
  bool journal(std::int64_t sale, std::string& bytes);

 private:
  Db db_;
  bool immutable_ = false;
  std::filesystem::path file_;
};

}  // namespace arc
