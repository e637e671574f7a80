// The register as a program: the signal guard, the folder lock, the terminal, the speaker, the
// console, then the screens.
#include "app/program.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "app/screens.h"
#include "app/settings.h"
#include "app/site_config.h"
#include "console/speaker/speakers.h"
#include "console/terminal/guard.h"
#include "console/terminal/terminal.h"
#include "files/file_rules.h"
#include "inventory/dosfile.h"
#include "printer/counter.h"

namespace {

constexpr char kLockFile[] = ".quintavo.lock";

enum class Lock { held, in_use, impossible };

// Two registers in one folder would delete and mix each other's sale journal: a lock file of the
// register's own in the folder is locked for the whole run. Opening it needs no right to read the
// folder, only to search it (and to write it, the first time); a link or anything but a plain
// file there is refused. The lock goes with the process, however it ends; the file stays.
Lock lock_folder(int& fd, int& error) {
  files::Opened opened;
  fd = files::open_plain(kLockFile, O_RDONLY | O_CREAT, &opened, 0644);
  if (fd < 0) {
    error = opened == files::Opened::not_a_file ? EINVAL : errno;
    return Lock::impossible;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::held;
  error = errno;
  close(fd);
  return error == EWOULDBLOCK ? Lock::in_use : Lock::impossible;
}

}  // namespace

namespace qv {

int start_register(const std::filesystem::path& site_file, uid_t site_owner) {
  const SiteSettings site = load_site(site_file, kExitPasscode, site_owner);
  if (site.passcode.outcome == PasscodeSetting::Outcome::refused) {
    std::fprintf(stderr,
                 "quintavo: %s %s; the register does not start without a passcode it can trust\n",
                 site_file.c_str(), site.passcode.error.c_str());
    return status::cannot_start;
  }
  if (site.printer.outcome == PrinterSetting::Outcome::refused) {
    std::fprintf(stderr,
                 "quintavo: %s %s; the register does not start with a printer it cannot use\n",
                 site_file.c_str(), site.printer.error.c_str());
    return status::cannot_start;
  }
  return run_program({}, site.passcode.passcode, site.printer);
}

int run_program(const con::TerminalOptions& options, char passcode, const PrinterSetting& printer) {
  try {
    // First made, last gone: every signal is handled the register's way from here to the end.
    con::SignalGuard guard;
    // A long read of a data file stops between its blocks when a signal asks the register to.
    inv::DosFile::check_for_stops(con::stop_if_requested);

    int lock_fd = -1;
    int error = 0;
    switch (lock_folder(lock_fd, error)) {
      case Lock::held:
        break;
      case Lock::in_use:
        std::fprintf(stderr,
                     "quintavo: another register is running in this folder; it keeps its sale "
                     "journal (TEMP.DAT) to itself\n");
        return status::folder_in_use;
      case Lock::impossible:
        std::fprintf(stderr,
                     "quintavo: cannot lock this folder for the register (%s: %s); the register "
                     "needs a folder it may write, with no link at %s\n",
                     kLockFile, error == EINVAL ? "not a plain file" : std::strerror(error),
                     kLockFile);
        return status::cannot_start;
    }

    // Journals set aside in the folder are found by listing it: a folder the register may write
    // but not read would keep them out of the archive for good, unseen.
    if (DIR* folder = opendir(".")) {
      closedir(folder);
    } else {
      std::fprintf(stderr,
                   "quintavo: cannot list this folder (%s); the register needs to read it to "
                   "find the sale journals set aside in it\n",
                   std::strerror(errno));
      return status::cannot_start;
    }

    // The printer's sender, once the folder is ours; it outlives the screens and never
    // touches the terminal.
    std::optional<prn::Counter> counter;
    if (printer.outcome == PrinterSetting::Outcome::set) counter.emplace(".", printer.settings);

    con::TerminalOptions terminal_options = options;
    terminal_options.program_name = "Quintavo";
    con::Terminal terminal(guard, terminal_options);
    // The first frame first: the speaker is looked for at the first tone, just after it.
    con::SpeakerOnFirstTone speaker([](con::Nanos first) { return con::open_speaker(first); });
    // Forgets the speaker before the speaker goes.
    con::SignalGuard::SpeakerWatch watch(guard, speaker);
    con::Console console(terminal, speaker);
    Register r{console};
    r.passcode = passcode;
    if (counter) r.devices = &*counter;
    try {
      return run(r);
    } catch (const con::StopRequest& stop) {
      return stop.status;
    }
  } catch (const con::StopRequest& stop) {
    return stop.status;  // asked to stop while starting
  } catch (const con::TerminalError& e) {
    std::fprintf(stderr, "quintavo: %s (the register needs an 80x25 terminal)\n", e.what());
    return status::no_terminal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quintavo: cannot start: %s\n", e.what());
    return status::cannot_start;
  }
}

}  // namespace qv
