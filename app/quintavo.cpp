// The register's entry point: the command line and the site file are settled before the terminal
// is touched.
#include <cstdio>
#include <span>

#include "app/arguments.h"
#include "app/program.h"
#include "app/settings.h"
#include "core/register.h"

int main(int argc, char** argv) {
  const qv::Invocation call = qv::read_arguments(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc - 1)));
  switch (call.action) {
    case qv::Invocation::Action::help:
      std::fputs(qv::kHelpText, stdout);
      return std::fflush(stdout) == 0 ? qv::status::ok : qv::status::cannot_start;
    case qv::Invocation::Action::version:
      std::fputs(qv::version_text().c_str(), stdout);
      return std::fflush(stdout) == 0 ? qv::status::ok : qv::status::cannot_start;
    case qv::Invocation::Action::refuse:
      std::fprintf(stderr, "quintavo: %s\n%s\n", call.message.c_str(), qv::kUsageLine);
      return qv::status::bad_arguments;
    case qv::Invocation::Action::run:
      break;
  }
  return qv::start_register();
}
