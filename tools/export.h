// An item file back to CSV, with its codes, so an owner who never had a spreadsheet starts from
// the file the register reads. Built again, the CSV gives back the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check.h"

namespace tools {

struct ExportResult {
  std::string csv;              // a header "code,number,description,price", then one row a code
  std::uint64_t rows = 0;       // rows after the header
  std::vector<Problem> differ;  // lines a build of the CSV would not give back as they stand
};

// The item file's bytes, read as the register reads them. Placeholders inside the file take no
// row (build lays them out again for the codes no row claims); ones after the last item do, as
// nothing else would bring those lines back.
ExportResult export_items(std::string_view items);

// A CSV field as split_csv reads it back: quoted when it holds a comma or a quote or starts with
// a blank.
std::string csv_field(std::string_view text);

}  // namespace tools
