// The register's entry point: the command line and the site's passcode file are settled before
// the terminal is touched.
#include <cstdio>
#include <span>

#include "app/arguments.h"
#include "app/program.h"
#include "app/settings.h"
#include "app/site_config.h"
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
  const qv::PasscodeSetting setting = qv::load_passcode(qv::kConfigFile, qv::kExitPasscode);
  if (setting.outcome == qv::PasscodeSetting::Outcome::refused) {
    std::fprintf(stderr,
                 "quintavo: %s %s; the register does not start without a passcode it can trust\n",
                 qv::kConfigFile, setting.error.c_str());
    return qv::status::cannot_start;
  }
  return qv::run_program({}, setting.passcode);
}
