// Judges one cut: crash_check FOLDER SHOWN, SHOWN being what was shown before it ("1,2,a,t,3":
// items, "a" where a total screen was asked for and "t" where it was shown; "-" for nothing).
// Prints each problem; status 1 when there is one.
#include <cstdio>
#include <string>

#include "tests/crash/check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_check FOLDER SHOWN\n");
    return 64;
  }
  const auto problems =
      qv::crash::problems(qv::crash::read_folder(argv[1]), qv::crash::parse_shown(argv[2]));
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
