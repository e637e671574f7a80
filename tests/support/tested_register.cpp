// The register as the tests run it: the same program as the installed one, but its site file is
// the test build's own (so no test reads the machine's) and its wall clock may start at QV_NOW.
#include "app/program.h"
#include "core/register.h"
#include "tests/support/tested_clock.h"

int main(int argc, char** argv) {
  if (!qvtest::start_clock_from_environment("quintavo")) return qv::status::bad_arguments;
  return qv::register_main(argc, argv, QUINTAVO_TEST_SITE_FILE);
}
