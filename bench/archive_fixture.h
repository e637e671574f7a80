// A large sales archive for the benchmarks, written directly in one transaction as a version-2
// archive (the register's own path would sync every sale): 1,000 sales a day, 36 s apart, each
// of a few items; one sale in twenty not totalled; every day but the last closed, when asked.
#pragma once

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "archive/archive.h"
#include "archive/schema.h"
#include "inventory/item_line.h"

namespace bench {

struct ArchiveShape {
  long sales = 0;
  int items = 3;                // per sale
  std::int64_t first_at = 0;    // the first sale's instant, Unix seconds
  bool close_each_day = false;  // a closing after each day but the last
};

inline void build_archive(const std::filesystem::path& dir, const ArchiveShape& shape) {
  sqlite3* db = nullptr;
  sqlite3_open((dir / arc::kArchiveFile).c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, arc::kNewArchive.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt *sale = nullptr, *item = nullptr, *time = nullptr, *closing = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO sales VALUES (?1, ?2, ?3, ?3, 'bench', ?7, ?4, ?5, "
                     "'TEMP.DAT', ?6)",
                     -1, &sale, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO sale_times VALUES (?1, ?2, 0, ?3, NULL)", -1, &time, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO closings VALUES (?1, ?2, 0, 'UTC', ?3, ?4, 1000, 950, ?5, 0,"
                     " 50, ?6, 0, 0)",
                     -1, &closing, nullptr);
  std::string journal;
  for (int p = 1; p <= shape.items; ++p)
    journal += inv::lay_out_item(p, "Item number " + std::to_string(p), 100 + p) + "\r\n";
  const long days = (shape.sales + 999) / 1000;
  for (long s = 1; s <= shape.sales; ++s) {
    const long day = (s - 1) / 1000;
    const std::int64_t at = shape.first_at + std::int64_t{day} * 86400 + (s - 1) % 1000 * 36;
    const std::time_t t = static_cast<std::time_t>(at);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char when[40], identity[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
    std::snprintf(identity, sizeof identity, "bench-%ld", s);
    std::int64_t total = 0;
    for (int p = 1; p <= shape.items; ++p) {
      const long number = (s * 7 + p * 13) % 120 + 1;
      const std::string n = std::to_string(number), record = journal.substr((p - 1) * 65, 65);
      const std::string description = "Item number " + n;
      sqlite3_bind_int64(item, 1, s);
      sqlite3_bind_int64(item, 2, p);
      sqlite3_bind_text(item, 3, n.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(item, 4, description.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(item, 5, 100 + number);
      sqlite3_bind_blob(item, 6, record.data(), 65, SQLITE_TRANSIENT);
      sqlite3_step(item);
      sqlite3_reset(item);
      total += 100 + number;
    }
    sqlite3_bind_int64(sale, 1, s);
    sqlite3_bind_text(sale, 2, identity, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sale, 3, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(sale, 4, total);
    sqlite3_bind_int64(sale, 5, s % 20 != 0);  // one sale in twenty not totalled
    sqlite3_bind_blob(sale, 6, journal.data(), static_cast<int>(journal.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(sale, 7, shape.items);
    sqlite3_step(sale);
    sqlite3_reset(sale);
    sqlite3_bind_int64(time, 1, s);
    sqlite3_bind_int64(time, 2, at);
    sqlite3_bind_int64(time, 3, shape.close_each_day ? day + 1 : 1);
    sqlite3_step(time);
    sqlite3_reset(time);
    if (shape.close_each_day && s % 1000 == 0 && day + 1 < days) {
      sqlite3_bind_int64(closing, 1, day + 1);
      sqlite3_bind_int64(closing, 2, at + 3600);
      sqlite3_bind_int64(closing, 3, s - 999);
      sqlite3_bind_int64(closing, 4, s);
      sqlite3_bind_int64(closing, 5, 950L * shape.items);
      sqlite3_bind_int64(closing, 6, 50L * shape.items);
      sqlite3_step(closing);
      sqlite3_reset(closing);
    }
  }
  for (sqlite3_stmt* st : {sale, item, time, closing}) sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  sync();  // the build's own writes on the disk before anything is timed
}

}  // namespace bench
