// The register's own screens and file code, run headless in a folder on a key script, for the
// power-cut test. It tells a descriptor outside the folder what happens, one line each:
// "start" before the first screen, "phase LABEL" as each step's first key is taken (and
// "total asked" after it when that key asks for the total screen),
// "shown N" when add item's screen holds item N and waits for its key, "totalled" when the
// total screen waits for its key.
//
//   crash_driver prepare FOLDER          writes ITEMS.DAT, synced
//   crash_driver cut FOLDER REPORT_FD    the run that is cut
//   crash_driver clean FOLDER            the clean run over a cut
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/screens.h"
#include "app/settings.h"
#include "console/headless.h"
#include "files/file_rules.h"
#include "inventory/items.h"
#include "tests/crash/scenario.h"

namespace {

constexpr int kCodeRow = 5;    // add item's "Enter Product Code:" row
constexpr int kItemRow = 8;    // where add item shows the item it found
constexpr int kTotalRows = 4;  // the total screen's rows start here; the top box stays above

void say(int fd, const std::string& line) {
  if (fd < 0) return;
  if (!files::write_all(fd, line + "\n")) {
    std::perror("crash_driver: report");
    std::exit(3);
  }
}

// The steps' keys on a headless host, and the reports.
class Reporter {
 public:
  Reporter(const std::vector<qv::crash::Step>& steps, int report) : report_(report) {
    for (const qv::crash::Step& step : steps)
      for (std::size_t k = 0; k < step.keys.size(); ++k) {
        backend.type_key(static_cast<unsigned char>(step.keys[k]));
        step_from_.push_back(k == 0 ? &step : nullptr);
      }
    backend.on_present = [this](const con::Screen&, std::int64_t) { reported_ = false; };
    backend.on_key = [this](std::size_t key) {
      waiting(backend.shown());
      if (key < step_from_.size() && step_from_[key] != nullptr) taken(*step_from_[key]);
    };
  }
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  con::HeadlessBackend backend;

 private:
  // Add item's screen with its item, or the total screen, waiting for its key: said once.
  void waiting(const con::Screen& screen) {
    if (reported_) return;
    if (screen.row_text(kCodeRow).find("Enter Product Code:") != std::string::npos) {
      const std::string item_row = screen.row_text(kItemRow);
      for (int n = 1; n <= qv::crash::kItems; ++n)
        if (item_row.find("Power-cut item " + std::to_string(n) + " ") != std::string::npos) {
          say(report_, "shown " + std::to_string(n));
          reported_ = true;
        }
      return;
    }
    for (int row = kTotalRows; row <= con::kRows; ++row)
      if (screen.row_text(row).find("    Total....") != std::string::npos) {
        say(report_, "totalled");
        reported_ = true;
        return;
      }
  }

  // A step's first key.
  void taken(const qv::crash::Step& step) {
    say(report_, "phase " + step.label);
    if (step.asks_total) say(report_, "total asked");
  }

  int report_;
  std::vector<const qv::crash::Step*> step_from_;  // by key number: the step it starts, if any
  bool reported_ = false;
};

int prepare(const char* folder) {
  const std::string items = qv::crash::item_file();
  const std::string path = std::string(folder) + "/" + inv::kItemFile;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !files::write_all(fd, items) || fsync(fd) != 0 || !files::sync_folder(folder)) {
    std::perror(path.c_str());
    return 1;
  }
  close(fd);
  return 0;
}

void print_screen(const con::Screen& screen) {
  for (int row = 1; row <= con::kRows; ++row)
    std::fprintf(stderr, "%s\n", screen.row_text(row).c_str());
}

int run(const char* folder, const std::vector<qv::crash::Step>& steps, int report) {
  Reporter reporter(steps, report);
  const con::HeadlessBackend& backend = reporter.backend;
  con::RecordingSpeaker speaker;
  con::Console console(reporter.backend, speaker);
  qv::Register reg{console};
  reg.dir = folder;
  reg.passcode = qv::kExitPasscode;
  reg.u = 11;  // the power-up has played: no sweep before the main menu
  say(report, "start");
  try {
    const int status = qv::run(reg);
    if (status != qv::status::ok) {
      std::fprintf(stderr, "crash_driver: the register ended with status %d; its screen:\n",
                   status);
      print_screen(backend.shown());
    }
    return status;
  } catch (const con::ScriptExhausted&) {
    std::fprintf(stderr, "crash_driver: the register asked for more keys; its screen:\n");
    print_screen(backend.shown());
    return 99;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "prepare" && argc == 3) return prepare(argv[2]);
  if (mode == "cut" && argc == 4)
    return run(argv[2], qv::crash::cut_run(qv::kExitPasscode), std::atoi(argv[3]));
  if (mode == "clean" && argc == 3)
    return run(argv[2], qv::crash::clean_run(qv::kExitPasscode), -1);
  std::fprintf(stderr, "usage: crash_driver prepare|clean FOLDER, crash_driver cut FOLDER FD\n");
  return 64;
}
