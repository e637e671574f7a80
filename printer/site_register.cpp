// The register reading its site file from the path it is given, for the end-to-end tests and
// the benchmarks (the installed register reads only root's file in /etc). Never installed.
#include <unistd.h>

#include <cstdio>

#include "app/program.h"
#include "app/settings.h"
#include "app/site_config.h"
#include "core/register.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quintavo_site_register SITE_FILE\n", stderr);
    return qv::status::bad_arguments;
  }
  const qv::PasscodeSetting setting = qv::load_passcode(argv[1], qv::kExitPasscode, geteuid());
  if (setting.outcome == qv::PasscodeSetting::Outcome::refused) {
    std::fprintf(stderr, "quintavo: %s %s\n", argv[1], setting.error.c_str());
    return qv::status::cannot_start;
  }
  return qv::run_program({}, setting.passcode, argv[1], geteuid());
}
