// Item files for the benchmarks: well-formed lines of 63 characters and CR LF.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "inventory/item_line.h"

namespace bench {

// Writes `lines` item lines to `path`; false when the file cannot be written.
inline bool write_item_file(const std::filesystem::path& path, int lines) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  char name[64];
  for (int i = 1; i <= lines; ++i) {
    std::snprintf(name, sizeof name, "Item %d of the shop", i);
    const std::string line = inv::lay_out_item(i % 1000, name, 100 + i % 99900) + "\r\n";
    std::fputs(line.c_str(), f);
  }
  return std::fclose(f) == 0;
}

}  // namespace bench
