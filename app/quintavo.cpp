// The register's entry point.
#include "app/program.h"

int main() {
  return qv::run_program();
}
