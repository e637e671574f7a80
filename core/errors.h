// The register's numbered errors as its screens write them: a banner of "ERROR" words, then the
// reference to the documentation. The screens differ in the banner's length, the line feeds
// around it and the closing period; each error here is written exactly as its screen writes it.
#pragma once

#include "console/console.h"

namespace qv {

struct ErrorText {
  int number;                // the error's number in the documentation
  int banner = 0;            // "ERROR" words in the banner, joined by dashes; 0: no banner
  const char* before = "";   // written before the banner
  const char* between = "";  // written between the banner and the reference
  bool period = true;        // the reference ends with a full stop
};

inline constexpr ErrorText kError101{.number = 101, .banner = 6, .between = "\n", .period = false};
inline constexpr ErrorText kError102{.number = 102};
inline constexpr ErrorText kError104{.number = 104, .banner = 7, .before = "\n", .between = "\n\n"};
inline constexpr ErrorText kError105{.number = 105, .banner = 7};

// Writes the error through text output, where the cursor stands.
void print_error(con::Console& con, const ErrorText& e);

}  // namespace qv
