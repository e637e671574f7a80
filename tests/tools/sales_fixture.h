// What the owner's-command tests share: quintavo-sales run as the owner runs it, and a lane folder
// whose sales are archived at the times a test gives.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "tests/support/harness.h"
#include "tests/support/zone.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::item_line;
using testing::Zone;

struct Ran {
  int status = -1;
  std::string out;
};

// The command with `args`, in the C locale and UTC, and `environment` (NAME=VALUE words, as
// at_instant gives); its standard output (and error, when asked).
Ran sales(const std::string& args, bool with_errors = false, const char* locale = "C",
          const std::string& environment = {}) {
  const std::string command = std::string("TZ=UTC LC_ALL=") + locale + " " + environment + " " +
                              QUINTAVO_SALES + " " + args +
                              (with_errors ? " 2>&1" : " 2>/dev/null");
  Ran run;
  FILE* pipe = popen(command.c_str(), "r");
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;)
    run.out.append(block, got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The seconds of `when` in UTC: "2026-12-20 09:15" or "2026-12-20 09:15:30".
inline std::time_t utc_instant(const char* when) {
  struct tm tm {};
  strptime(when, std::strlen(when) > 16 ? "%Y-%m-%d %H:%M:%S" : "%Y-%m-%d %H:%M", &tm);
  return timegm(&tm);
}

// The environment that starts the command's wall clock at `when` (UTC), not at the system's.
inline std::string at_instant(const char* when) {
  return "QV_NOW=@" + std::to_string(static_cast<long long>(utc_instant(when)));
}

// A folder named `lane` with the sales of a small day archived, each at its own time.
struct Day {
  explicit Day(const std::string& lane = "front") : dir(root.path() / lane) {
    fs::create_directory(dir);
  }
  // Archives a sale of `lines` whose last item was at `when` (UTC, "2026-12-20 09:15").
  void sale(const std::string& lines, const char* when, bool totalled) {
    std::ofstream(dir / "TEMP.DAT", std::ios::binary) << lines;
    const timespec times[2] = {{utc_instant(when), 0}, {utc_instant(when), 0}};
    utimensat(AT_FDCWD, (dir / "TEMP.DAT").c_str(), times, 0);
    arc::Options options;
    options.total_shown = totalled;
    ASSERT_EQ(arc::archive_journal(dir, options).outcome, arc::Result::Outcome::archived);
    fs::remove(dir / "TEMP.DAT");
  }
  testing::ScratchDir root;
  fs::path dir;
};

const std::string kMilk = item_line(1, "Whole milk, 1 gallon", 389);
const std::string kEggs = item_line(2, "Large brown eggs, dozen", 459);
const std::string kBread = item_line(3, "Sourdough bread loaf", 549);
const std::string kQuoted = item_line(4, "Tea \"Earl Grey\", 20 bags", 325);

}  // namespace
}  // namespace qv
