// Text pieces as the screens print them with "%s": up to the first NUL byte.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace qv {

inline std::string_view c_text(const std::string& s) {
  return {s.data(), std::strlen(s.c_str())};
}

}  // namespace qv
