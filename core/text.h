// Text pieces as the screens print them with "%s": up to the first NUL byte.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace qv {

inline std::string_view c_text(const std::string& s) {
  return {s.data(), std::strlen(s.c_str())};
}

inline std::string_view c_text(std::string_view s) {
  if (s.empty()) return s;  // its data may be null, which memchr must not see
  const void* nul = std::memchr(s.data(), '\0', s.size());
  return nul ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

}  // namespace qv
