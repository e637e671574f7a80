// The register's rules for text, once: the Ctrl-Z that ends a DOS text file (and a typed line),
// blanks trimmed, text up to its first NUL as "%s" prints it, which bytes are UTF-8, a count
// with its noun.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace txt {

inline constexpr char kCtrlZ = 0x1A;

// Without the blanks (spaces and tabs, or the characters given) at either end, or at the end
// only.
constexpr std::string_view trim(std::string_view s, std::string_view blanks = " \t") {
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}
constexpr std::string_view trim_end(std::string_view s) {
  const std::size_t last = s.find_last_not_of(" \t");
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

// printf into a string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A count and its noun: "1 item", "3 items".
inline std::string plural(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The text up to its first NUL byte.
inline std::string_view c_text(const std::string& s) {
  return {s.data(), std::strlen(s.c_str())};
}
inline std::string_view c_text(std::string_view s) {
  if (s.empty()) return s;  // its data may be null, which memchr must not see
  const void* nul = std::memchr(s.data(), '\0', s.size());
  return nul ? s.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - s.data())) : s;
}

// UTF-8, in two steps for a reader that takes a byte at a time. A lead byte announces 1 to 3
// continuation bytes (each 10xxxxxx, 6 bits more) and gives the first bits; 0 for a byte below
// 0x80, -1 for a byte that starts no well-formed sequence.
struct Utf8Lead {
  int continuations;
  char32_t bits;
};
constexpr Utf8Lead utf8_lead(std::uint8_t b) {
  if (b < 0x80) return {0, b};
  if (b >= 0xC2 && b <= 0xDF) return {1, static_cast<char32_t>(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) return {2, static_cast<char32_t>(b & 0x0F)};
  if (b >= 0xF0 && b <= 0xF4) return {3, static_cast<char32_t>(b & 0x07)};
  return {-1, 0};
}
constexpr bool utf8_continuation(std::uint8_t b) {
  return (b & 0xC0) == 0x80;
}
// Whether a sequence of 1 + `continuations` bytes that decoded to `cp` names a character:
// not an overlong form, not a surrogate, not past U+10FFFF.
constexpr bool utf8_names_character(char32_t cp, int continuations) {
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  return cp >= kLeast[continuations] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// The character starting at bytes[i] and the length of its sequence, or nullopt when bytes[i]
// starts no well-formed sequence.
std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t i, std::size_t& length);

// Bytes as lower-case hexadecimal digits, two a byte.
inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace txt
