// quintavo-sales as the tests run it: its site file is the test build's own and its wall clock
// may start at QV_NOW.
#include "tests/support/tested_clock.h"
#include "tools/quintavo_sales.h"

int main(int argc, char** argv) {
  if (!qvtest::start_clock_from_environment("quintavo-sales")) return 2;
  return sales_main(argc, argv, QUINTAVO_TEST_SITE_FILE);
}
