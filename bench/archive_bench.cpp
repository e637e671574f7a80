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
#include "bench/archive_fixture.h"
#include "bench/scratch.h"
#include "inventory/item_line.h"
#include "inventory/journal.h"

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
// synchronous=FULL), the journal then removed as the next sale would clear it. Each sale has
// its mark, as every sale the register starts has.
void BM_ArchiveSale(benchmark::State& state) {
  const Scratch scratch;
  const std::string journal = journal_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    if (!inv::mark_new_sale(scratch.dir())) state.SkipWithError("no mark");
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

// The floor of the archive's format: a sale's item rows alone, with their records' bytes, bound
// and inserted the cheapest way SQLite takes them (one statement prepared once, 16 rows a step),
// in a transaction rolled back, so no page reaches the disk. Processor time is the figure.
void BM_ItemRowsAlone(benchmark::State& state) {
  const Scratch scratch;
  sqlite3* db = nullptr;
  sqlite3_open((scratch.dir() / arc::kArchiveFile).c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, arc::kSchema, nullptr, nullptr, nullptr);
  constexpr int kRows = 16;
  std::string sql = "INSERT INTO items VALUES (?, ?, ?, ?, ?, ?)";
  for (int row = 1; row < kRows; ++row) sql += ", (?, ?, ?, ?, ?, ?)";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  const auto items = static_cast<int>(state.range(0));
  const std::string journal = journal_of(items);
  const std::string description = "Item number 1234";
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n + kRows <= items; n += kRows) {
      for (int row = 0; row < kRows; ++row) {
        const int c = row * 6, position = n + row + 1;
        sqlite3_bind_int64(st, c + 1, 1);
        sqlite3_bind_int64(st, c + 2, position);
        sqlite3_bind_text(st, c + 3, "123", 3, SQLITE_STATIC);
        sqlite3_bind_text(st, c + 4, description.data(), static_cast<int>(description.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(st, c + 5, 100 + position % 900);
        sqlite3_bind_blob(st, c + 6, journal.data() + (position - 1) * 65, 65, SQLITE_STATIC);
      }
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(st);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}
BENCHMARK(BM_ItemRowsAlone)->Arg(10000)->Unit(benchmark::kMillisecond);

// An archive of `sales` sales of 3 items each, from 2026-01-01 10:00 UTC, every day but the
// last closed (one closing a day).
const fs::path& big_archive(int sales) {
  static std::map<int, std::unique_ptr<Scratch>> made;
  auto& scratch = made[sales];
  if (scratch) return scratch->dir();
  scratch = std::make_unique<Scratch>();
  bench::build_archive(scratch->dir(), {sales, 3, 1767261600, true});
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
