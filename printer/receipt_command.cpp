// The reprint: read from the archive, marked as a copy, sent at once with the sender's bounds.
#include "printer/receipt_command.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/site_config.h"
#include "archive/archive.h"
#include "files/terminal_text.h"
#include "printer/link.h"
#include "printer/sale_source.h"

namespace prn {
namespace {

constexpr int kNotDone = 1;  // no such sale, not totalled, the printer not reached
constexpr int kTrouble = 2;  // a wrong command line, an archive or site file that cannot be read

int usage(const std::string& why) {
  files::term_printf(
      stderr, "quintavo-sales receipt: %s\nusage: quintavo-sales receipt N [FOLDER] [--text]\n",
      why.c_str());
  return kTrouble;
}

}  // namespace

int receipt_command(int argc, char** argv, const std::filesystem::path& site_file,
                    uid_t trusted_owner) {
  // A printer's FIFO or a pipe whose reader leaves makes a write fail with the reason to tell,
  // not a silent end.
  signal(SIGPIPE, SIG_IGN);
  bool as_text = false;
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--text")
      as_text = true;
    else if (a.size() > 1 && a[0] == '-')
      return usage("unknown option " + a);
    else
      args.push_back(a);
  }
  if (args.empty()) return usage("which sale? give its number");
  if (args.size() > 2) return usage("one sale number and one folder");
  char* end = nullptr;
  const long long number = std::strtoll(args[0].c_str(), &end, 10);
  if (args[0].empty() || *end != '\0' || number <= 0 || args[0][0] == '+')
    return usage("'" + args[0] + "' is not a sale number");
  const std::filesystem::path folder = args.size() > 1 ? args[1] : ".";

  const qv::PrinterSetting site = qv::load_printer(site_file, trusted_owner);
  if (site.outcome == qv::PrinterSetting::Outcome::refused) {
    files::term_printf(stderr, "quintavo-sales: %s %s\n", site_file.c_str(), site.error.c_str());
    return kTrouble;
  }
  Receipt receipt;
  bool totalled = false;
  std::string why;
  switch (read_sale(folder, number, receipt, totalled, why)) {
    case Found::trouble:
      files::term_printf(stderr, "quintavo-sales: %s\n", why.c_str());
      return kTrouble;
    case Found::no:
      files::term_printf(stderr, "quintavo-sales: %s holds no sale %lld\n",
                         (folder / arc::kArchiveFile).c_str(), number);
      return kNotDone;
    case Found::yes:
      break;
  }
  if (!totalled) {
    files::term_printf(stderr,
                       "quintavo-sales: sale %lld was not totalled: it was not paid and has no "
                       "receipt\n",
                       number);
    return kNotDone;
  }
  const Settings& s = site.settings;
  receipt.header = s.header;
  receipt.footer = s.footer;
  receipt.copy = true;
  if (as_text) {
    if (!files::term_write(stdout, receipt_text(receipt, s.width)) || std::fflush(stdout) != 0) {
      files::term_printf(stderr, "quintavo-sales: standard output: %s\n", std::strerror(errno));
      return kTrouble;
    }
    return 0;
  }
  if (site.outcome != qv::PrinterSetting::Outcome::set) {
    files::term_printf(stderr,
                       "quintavo-sales: %s names no printer (give --text to read it here)\n",
                       site_file.c_str());
    return kNotDone;
  }
  Link link;
  const Patience patience;
  const auto by = Clock::now() + patience.open;
  std::optional<Status> status;
  if (link.open(s.printer, by, why) && (status = link.status(by), !status || status->ready()) &&
      link.send(receipt_bytes(receipt, s.width), patience.receipt, why) == Link::Sent::all) {
    files::term_printf(stdout, "sale %lld's receipt printed again, marked as a copy\n", number);
    return 0;
  }
  if (status && !status->ready())
    why = status->paper_out ? "out of paper" : status->cover_open ? "its cover is open" : "error";
  files::term_printf(stderr, "quintavo-sales: the printer: %s; nothing printed\n", why.c_str());
  return kNotDone;
}

}  // namespace prn
