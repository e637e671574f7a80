// The sales archive: archiving a sale of 100 and of 10,000 items with the commit synced, beside
// a bare write and fsync of the same bytes; and quintavo-sales report over 100,000 sales of
// 1,000,000 items, with the report's peak memory. Scratch folders go in the working folder, on
// the disk the register would use (not a tmpfs, where fsync costs nothing).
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
#include <string>

#include "archive/archive.h"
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

// From "3" to the sale screen: the journal archived (commit synced: WAL, synchronous=FULL)
// and cleared.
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

// An archive of 100,000 sales of 10 items each, 1,000 a day over 100 days, written once in one
// transaction (the register's own path would sync 100,000 commits).
const fs::path& big_archive() {
  static const Scratch scratch;
  static const bool made = [] {
    sqlite3* db = nullptr;
    sqlite3_open((scratch.dir() / arc::kArchiveFile).c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, arc::kSchema, nullptr, nullptr, nullptr);
    char pragma[64];
    std::snprintf(pragma, sizeof pragma, "PRAGMA application_id=%d", arc::kApplicationId);
    sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
    sqlite3_stmt *sale = nullptr, *item = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO sales VALUES (?1, ?2, ?3, ?3, 'bench', 10, ?4, ?5, "
                       "'TEMP.DAT', ?6)",
                       -1, &sale, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &item, nullptr);
    const std::string journal = journal_of(10);
    for (int s = 1; s <= 100000; ++s) {
      const int day = (s - 1) / 1000, minute = (s - 1) % 1000 * 60 / 100;  // 10:00 on
      char when[40], identity[24];
      std::snprintf(when, sizeof when, "2026-%02d-%02dT%02d:%02d:00+00:00", 1 + day / 28,
                    1 + day % 28, 8 + minute / 60, minute % 60);
      std::snprintf(identity, sizeof identity, "bench-%d", s);
      std::int64_t total = 0;
      for (int p = 1; p <= 10; ++p) {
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
      sqlite3_bind_int64(sale, 5, s % 20 != 0);  // one sale in twenty never totalled
      sqlite3_bind_blob(sale, 6, journal.data(), static_cast<int>(journal.size()),
                        SQLITE_TRANSIENT);
      sqlite3_step(sale);
      sqlite3_reset(sale);
    }
    sqlite3_finalize(sale);
    sqlite3_finalize(item);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return true;
  }();
  (void)made;
  return scratch.dir();
}

// The report as the owner runs it, a process of its own; its peak resident memory in KiB.
void BM_Report(benchmark::State& state, const char* period, const char* date) {
  const fs::path& folder = big_archive();
  long peak_kib = 0;
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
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
// One day of 1,000 sales; and every one of the 100,000 sales in one report.
BENCHMARK_CAPTURE(BM_Report, one_day, "--day", "2026-02-01")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Report, all_100k_sales, "--from", "2026-01-01")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
