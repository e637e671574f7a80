// The register's command line: nothing, --help or --version. Anything else is refused before
// the terminal is touched.
#pragma once

#include <span>
#include <string>

namespace qv {

struct Invocation {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string message;  // for refuse: what was wrong
};

Invocation read_arguments(std::span<const char* const> args);  // argv without argv[0]

// What --help prints, and the usage line a refusal ends with.
extern const char kHelpText[];
extern const char kUsageLine[];

// What --version prints: the version, and the site file this program reads its passcode from
// (its place follows the install prefix: /etc/quintavo.conf for /usr, as packaged).
std::string version_text(const char* site_file);

}  // namespace qv
