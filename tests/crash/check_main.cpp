// Judges one cut: crash_check FOLDER SHOWN, SHOWN being the items shown before it ("1,2" or
// "-"). Prints each problem; status 1 when there is one.
#include <cstdio>
#include <sstream>
#include <string>

#include "tests/crash/check.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: crash_check FOLDER SHOWN\n");
    return 64;
  }
  std::vector<int> shown;
  std::istringstream list(argv[2]);
  for (std::string n; std::getline(list, n, ',');)
    if (n != "-") shown.push_back(std::stoi(n));
  const auto problems = qv::crash::problems(qv::crash::read_folder(argv[1]), shown);
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
