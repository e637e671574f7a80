// The register's entry point: the command line and the site file are settled before the terminal
// is touched.
#include <cstdio>
#include <span>

#include "app/arguments.h"
#include "app/program.h"
#include "core/register.h"

namespace qv {

int register_main(int argc, char** argv, const char* site_file) {
  const Invocation call =
      read_arguments(std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  switch (call.action) {
    case Invocation::Action::help:
      std::fputs(kHelpText, stdout);
      return std::fflush(stdout) == 0 ? status::ok : status::cannot_start;
    case Invocation::Action::version:
      std::fputs(version_text(site_file).c_str(), stdout);
      return std::fflush(stdout) == 0 ? status::ok : status::cannot_start;
    case Invocation::Action::refuse:
      std::fprintf(stderr, "quintavo: %s\n%s\n", call.message.c_str(), kUsageLine);
      return status::bad_arguments;
    case Invocation::Action::run:
      break;
  }
  return start_register(site_file);
}

}  // namespace qv
