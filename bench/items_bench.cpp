// Finding an item in item files of 10,000 to 1,000,000 lines, against wc -l, a memchr line
// count and a character-at-a-time bounded read over the same bytes; and a sale total's pass
// over a 10,000-record journal. The files are made once per run in a scratch directory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bench/item_files.h"
#include "bench/scratch.h"
#include "inventory/convert.h"
#include "inventory/items.h"
#include "inventory/journal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Files {
 public:
  // Well-formed item lines: 63 characters and CR LF.
  const fs::path& items(int lines) {
    auto [it, fresh] = items_.try_emplace(lines);
    if (fresh)
      it->second = write(scratch_.dir() / ("ITEMS-" + std::to_string(lines) + ".DAT"), lines);
    return it->second;
  }
  // A journal: records are item lines as add item writes them back.
  const fs::path& journal() {
    if (journal_.empty()) journal_ = write(scratch_.dir() / "TEMP.DAT", 10000);
    return journal_;
  }

 private:
  static fs::path write(const fs::path& path, int lines) {
    if (!bench::write_item_file(path, lines)) std::abort();
    return path;
  }

  bench::Scratch scratch_;
  std::map<int, fs::path> items_;
  fs::path journal_;
};

Files& files() {
  static Files f;
  return f;
}

std::int32_t code_for(int lines, int where) {
  return where == 0 ? 1 : where == 1 ? lines / 2 : lines;
}

// Open the item file, find the item, read the lookup's pieces: what a lookup does.
void BM_FindItem(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::int32_t code = code_for(lines, static_cast<int>(state.range(1)));
  const fs::path& path = files().items(lines);
  for (auto _ : state) {
    auto f = inv::DosFile::open(path);
    if (!f || !inv::find_item(*f, code)) state.SkipWithError("not found");
    auto item = inv::read_pieces(*f, inv::kLookupPieces);
    benchmark::DoNotOptimize(item);
  }
  state.SetItemsProcessed(state.iterations() * code);
}
BENCHMARK(BM_FindItem)
    ->ArgNames({"lines", "where"})
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// wc -l on the 1,000,000-line file, the process started and waited for.
void BM_WcLines(benchmark::State& state) {
  const fs::path& path = files().items(1'000'000);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string arg0 = "wc", arg1 = "-l", arg2 = path.string();
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start wc");
      break;
    }
    int status;
    waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_WcLines)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Counting line feeds with read(2) blocks and memchr: the floor for a scan of the file.
void BM_MemchrCount(benchmark::State& state) {
  const fs::path& path = files().items(1'000'000);
  static char block[64 * 1024];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long count = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
      const char* p = block;
      const char* end = block + got;
      while (const void* q = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        ++count;
        p = static_cast<const char*>(q) + 1;
      }
    }
    close(fd);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_MemchrCount)->Unit(benchmark::kMicrosecond);

// The bounded read a character at a time through stdio, as the register did it first.
bool getc_read(char* buf, int n, FILE* f, bool& eof) {
  int taken = 0;
  while (taken < n - 1) {
    int c = getc(f);
    if (c == EOF || c == 26) {
      eof = true;
      break;
    }
    if (c == '\r') continue;
    buf[taken++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (taken == 0) return false;
  buf[taken] = '\0';
  return true;
}

void BM_GetcFindLast(benchmark::State& state) {
  const fs::path& path = files().items(1'000'000);
  char junk[256];
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    bool eof = false;
    for (int skipped = 0; skipped < 999'999 && !eof; ++skipped)
      getc_read(junk, inv::kListingRead, f, eof);
    getc_read(junk, inv::kLookupPieces[0], f, eof);
    benchmark::DoNotOptimize(junk);
    std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(BM_GetcFindLast)->Unit(benchmark::kMicrosecond);

// A sale total's pass: every journal record read, its price converted and summed.
void BM_JournalTotal(benchmark::State& state) {
  const fs::path& path = files().journal();
  for (auto _ : state) {
    auto f = inv::DosFile::open(path);
    std::int64_t total = 0;
    while (auto r = inv::read_journal_record(*f))
      total = inv::add_cents(total, inv::to_cents(r->text[2]));
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
BENCHMARK(BM_JournalTotal)->Unit(benchmark::kMicrosecond);

}  // namespace
