// The installed quintavo-sales: its site file is the machine's, in the install prefix's /etc.
#include "tools/quintavo_sales.h"

int main(int argc, char** argv) {
  return sales_main(argc, argv, QUINTAVO_CONFIG_FILE);
}
