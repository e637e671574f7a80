// The installed register: its site file is the machine's, in the install prefix's /etc.
#include "app/program.h"

int main(int argc, char** argv) {
  return qv::register_main(argc, argv, QUINTAVO_CONFIG_FILE);
}
