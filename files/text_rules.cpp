// UTF-8 decoding over the lead and continuation rules; printf into a string.
#include "files/text_rules.h"

#include <cstdio>

namespace txt {

std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t i, std::size_t& length) {
  const Utf8Lead lead = utf8_lead(static_cast<std::uint8_t>(bytes[i]));
  length = 1;
  if (lead.continuations < 0) return std::nullopt;
  const auto n = static_cast<std::size_t>(lead.continuations);
  if (i + n >= bytes.size()) return std::nullopt;
  char32_t cp = lead.bits;
  for (std::size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<std::uint8_t>(bytes[i + k]);
    if (!utf8_continuation(b)) return std::nullopt;
    cp = cp << 6 | (b & 0x3F);
  }
  if (!utf8_names_character(cp, lead.continuations)) return std::nullopt;
  length = n + 1;
  return cp;
}

std::string vformat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

std::string format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  return text;
}

}  // namespace txt
