// Writing a numbered error.
#include "core/errors.h"

#include <string>

namespace qv {

void print_error(con::Console& con, const ErrorText& e) {
  std::string banner = e.before;
  // The first word takes no dash: a count of 3 gives ERROR-ERROR-ERROR.
  for (int i = 0; i < e.banner; ++i) banner += i == 0 ? "ERROR" : "-ERROR";
  std::string reference = e.between;
  reference += "Please refer to error " + std::to_string(e.number) + " in the documentation";
  if (e.period) reference += '.';
  // Empty for kError102, which has no banner or leading text: only its reference is printed.
  if (!banner.empty()) con.print(banner);
  con.print(reference);
}

}  // namespace qv
