// The sale total shown over journals of 10,000 and 100,000 records, from the "2" to the total on
// the screen at its key wait, beside a plain C loop that sums the price column of the same
// journal; and the total shown after every item of a long sale, as a cashier checking it would.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "bench/item_files.h"
#include "bench/scratch.h"
#include "console/console.h"
#include "console/headless.h"
#include "core/register.h"
#include "inventory/dosfile.h"
#include "inventory/item_line.h"
#include "inventory/journal.h"
#include "sale/screens.h"

namespace {

namespace fs = std::filesystem;

// One folder per journal size, each holding a TEMP.DAT of well-formed records.
class Journals {
 public:
  const fs::path& folder(int records) {
    auto [it, fresh] = folders_.try_emplace(records);
    if (fresh) {
      it->second = scratch_.dir() / std::to_string(records);
      fs::create_directories(it->second);
      if (!bench::write_item_file(it->second / "TEMP.DAT", records)) std::abort();
    }
    return it->second;
  }
  fs::path scratch(const std::string& name) {
    fs::path p = scratch_.dir() / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
  }

 private:
  bench::Scratch scratch_;
  std::map<int, fs::path> folders_;
};

Journals& journals() {
  static Journals j;
  return j;
}

// A register on the headless host with a silent speaker: the screen is drawn, nothing is sent.
struct Till {
  explicit Till(const fs::path& dir) { reg.dir = dir; }
  con::HeadlessBackend backend;
  con::SilentSpeaker speaker;
  con::Console con{backend, speaker};
  qv::Register reg{con};

  void total() {
    backend.type("k");  // the key the total waits for
    qv::done(reg);
  }
};

void BM_SaleTotal(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  Till till(journals().folder(records));
  for (auto _ : state) till.total();
  benchmark::DoNotOptimize(till.reg.total);
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_SaleTotal)
    ->ArgName("records")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// The reference: read(2) blocks, memchr for each line end, the digits of the price field
// summed by hand, as a C programmer would total the price column.
void BM_PlainCSum(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const std::string path = (journals().folder(records) / "TEMP.DAT").string();
  static char buf[64 * 1024 + 256];
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    long long total = 0;
    std::size_t have = 0;
    ssize_t got;
    while ((got = read(fd, buf + have, 64 * 1024)) > 0) {
      have += static_cast<std::size_t>(got);
      char* p = buf;
      char* end = buf + have;
      while (char* nl =
                 static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) {
        long long price = 0;
        for (char* q = p + inv::kPrice.index(); q < nl; ++q)
          if (*q >= '0' && *q <= '9') price = price * 10 + (*q - '0');
        total += price;
        p = nl + 1;
      }
      have = static_cast<std::size_t>(end - p);
      std::memmove(buf, p, have);
    }
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_PlainCSum)
    ->ArgName("records")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

// A sale of `items` items with the total shown after each: item n's total lists n records, so the
// whole grows with the square of the sale. Records are appended as add item writes them.
void BM_TotalAfterEveryItem(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const fs::path dir = journals().scratch("every-" + std::to_string(items));
  const std::string record = "001 Item 1 of the shop                                      101\n";
  for (auto _ : state) {
    fs::remove(dir / "TEMP.DAT");
    Till till(dir);
    auto journal = inv::JournalWriter::open(inv::journal_path(dir));
    for (int n = 0; n < items; ++n) {
      journal->append(record);
      till.total();
    }
    benchmark::DoNotOptimize(till.reg.total);
  }
  state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_TotalAfterEveryItem)
    ->ArgName("items")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
