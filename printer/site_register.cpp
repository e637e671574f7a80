// The register reading its site file from the path it is given, for the end-to-end tests and
// the benchmarks (the installed register reads only root's file in /etc). Never installed.
#include <unistd.h>

#include <cstdio>

#include "app/program.h"
#include "core/register.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: quintavo_site_register SITE_FILE\n", stderr);
    return qv::status::bad_arguments;
  }
  return qv::start_register(argv[1], geteuid());
}
