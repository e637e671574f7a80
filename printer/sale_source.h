// The one place the printer reads the sales archive: a sale as its receipt's body.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "printer/receipt.h"

namespace arc {
class Reader;
}

namespace prn {

enum class Found { yes, no, trouble };

// Sale `number` of the archive `sales` has open: lane, number, time, items and total as the
// archive holds them (header, footer and copy left as they are). `totalled` says whether its
// total was shown.
Found read_sale(arc::Reader& sales, std::int64_t number, Receipt& out, bool& totalled,
                std::string& why);
// The same from SALES.DB in `dir`, opened for this one sale.
Found read_sale(const std::filesystem::path& dir, std::int64_t number, Receipt& out, bool& totalled,
                std::string& why);

}  // namespace prn
