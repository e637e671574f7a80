// The sales archive: archiving a sale of 100 and of 10,000 items with the commit synced, beside
// a bare write and fsync of the same bytes; quintavo-sales report of a day over 10,000 and over
// 1,000,000 sales, and of 100,000 sales, with the report's peak memory; a closing of a day. Scratch
// folders go in the working folder, on the disk the register would use (not a tmpfs, where fsync
// costs nothing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "archive/archive.h"
#include "archive/closing.h"
#include "archive/schema.h"
#include "bench/scratch.h"
#include "inventory/item_line.h"

namespace {

namespace fs = std::filesystem;

std::string journal_of(int items) {
  std::string out;
  for (int n = 1; n <= items; ++n)
    out += inv::lay_out_item(n % 1000, "Item number " + std::to_string(n), 100 + n % 900) + "\r\n";
  return out;
}

// In the working folder, on a real disk rather than a /tmp that may be memory.
struct Scratch : bench::Scratch {
  Scratch() : bench::Scratch(fs::current_path()) {}
};

void write_file(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A sale archived as the sale screen's "3" archives it (the commit synced: WAL,
// synchronous=FULL), the journal then removed as the next sale would clear it.
void BM_ArchiveSale(benchmark::State& state) {
  const Scratch scratch;
  const std::string journal = journal_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    write_file(scratch.dir() / "TEMP.DAT", journal);
    state.ResumeTiming();
    if (arc::archive_journal(scratch.dir()).outcome != arc::Result::Outcome::archived)
      state.SkipWithError("not archived");
    unlink((scratch.dir() / "TEMP.DAT").c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * journal.size()));
}
BENCHMARK(BM_ArchiveSale)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the journal's bytes written to a new file and synced.
void BM_BareFsync(benchmark::State& state) {
  const Scratch scratch;
  const std::string journal = journal_of(static_cast<int>(state.range(0)));
  const fs::path file = scratch.dir() / "COPY.DAT";
  for (auto _ : state) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (write(fd, journal.data(), journal.size()) != static_cast<ssize_t>(journal.size()) ||
        fsync(fd) != 0)
      state.SkipWithError("write failed");
    close(fd);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * journal.size()));
}
BENCHMARK(BM_BareFsync)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An archive of `sales` sales of 3 items each, 1,000 a day, every day but the last closed (one
// closing a day), written once in one transaction (the register's own path would sync each
// sale's commit).
const fs::path& big_archive(int sales) {
  static std::map<int, std::unique_ptr<Scratch>> made;
  auto& scratch = made[sales];
  if (scratch) return scratch->dir();
  scratch = std::make_unique<Scratch>();
  sqlite3* db = nullptr;
  sqlite3_open((scratch->dir() / arc::kArchiveFile).c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr,
               nullptr);
  sqlite3_exec(db, arc::kSchema, nullptr, nullptr, nullptr);
  sqlite3_exec(db, arc::kSchemaV2, nullptr, nullptr, nullptr);
  char pragma[96];
  std::snprintf(pragma, sizeof pragma, "PRAGMA application_id=%d; PRAGMA user_version=%d",
                arc::kApplicationId, arc::kSchemaVersion);
  sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
  sqlite3_stmt *sale = nullptr, *item = nullptr, *time = nullptr, *closing = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO sales VALUES (?1, ?2, ?3, ?3, 'bench', 3, ?4, ?5, "
                     "'TEMP.DAT', ?6)",
                     -1, &sale, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO sale_times VALUES (?1, ?2, 0, ?3, NULL)", -1, &time, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO closings VALUES (?1, ?2, 0, 'UTC', ?3, ?4, 1000, 950, 2850, 0,"
                     " 50, 150, 0, 0)",
                     -1, &closing, nullptr);
  const std::string journal = journal_of(3);
  const std::int64_t start = 1767261600;  // 2026-01-01 10:00 UTC
  const int days = (sales + 999) / 1000;
  for (int s = 1; s <= sales; ++s) {
    const int day = (s - 1) / 1000;
    const std::int64_t at = start + std::int64_t{day} * 86400 + (s - 1) % 1000 * 36;
    const std::time_t t = static_cast<std::time_t>(at);
    struct tm tm {};
    gmtime_r(&t, &tm);
    char when[40], identity[24];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
    std::snprintf(identity, sizeof identity, "bench-%d", s);
    std::int64_t total = 0;
    for (int p = 1; p <= 3; ++p) {
      const int number = (s * 7 + p * 13) % 120 + 1;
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
    sqlite3_step(sale);
    sqlite3_reset(sale);
    sqlite3_bind_int64(time, 1, s);
    sqlite3_bind_int64(time, 2, at);
    sqlite3_bind_int64(time, 3, day + 1);
    sqlite3_step(time);
    sqlite3_reset(time);
    if (s % 1000 == 0 && day + 1 < days) {
      sqlite3_bind_int64(closing, 1, day + 1);
      sqlite3_bind_int64(closing, 2, at + 3600);
      sqlite3_bind_int64(closing, 3, s - 999);
      sqlite3_bind_int64(closing, 4, s);
      sqlite3_step(closing);
      sqlite3_reset(closing);
    }
  }
  for (sqlite3_stmt* st : {sale, item, time, closing}) sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  sync();  // the build's own writes on the disk before anything is timed
  return scratch->dir();
}

// The report as the owner runs it, a process of its own; its peak resident memory in KiB.
void BM_Report(benchmark::State& state, const char* period, const char* date) {
  const fs::path& folder = big_archive(static_cast<int>(state.range(0)));
  long peak_kib = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      setenv("TZ", "UTC", 1);
      execl(QV_SALES_BIN, "quintavo-sales", "report", period, date, folder.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("report failed");
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  state.counters["peak_KiB"] = static_cast<double>(peak_kib);
}
// A day of 1,000 sales over 10,000 and over 1,000,000 (flat); every sale of 100,000 in one.
BENCHMARK_CAPTURE(BM_Report, one_day, "--day", "2026-01-05")
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Report, all_sales, "--from", "2026-01-01")
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The closing of the open day's 1,000 sales over 1,000,000 (the closing removed again between
// runs, outside the timing).
void BM_Close(benchmark::State& state) {
  const fs::path& folder = big_archive(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (arc::close_lane(folder).outcome != arc::Closed::Outcome::closed)
      state.SkipWithError("not closed");
    state.PauseTiming();
    sqlite3* db = nullptr;
    sqlite3_open((folder / arc::kArchiveFile).c_str(), &db);
    sqlite3_exec(db, "DELETE FROM closings WHERE closing = (SELECT max(closing) FROM closings)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Close)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
