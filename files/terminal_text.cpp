// Control characters and broken UTF-8 made visible for a terminal, and the writes that use it
// only when the stream is one.
#include "files/terminal_text.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace files {
namespace {

// The number of bytes of the well-formed UTF-8 character at text[i], with its code point in
// `cp`; 0 when the bytes there are not one.
std::size_t character_at(std::string_view text, std::size_t i, char32_t& cp) {
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t n;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, least = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, least = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, least = 0x10000, cp = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<std::uint8_t>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b & 0x3F);
  }
  const bool valid = cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return valid ? n : 0;
}

void escape(std::string& out, const char* form, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, form, value);
  out += buf;
}

}  // namespace

std::string shown_for_terminal(std::string_view text, Keep keep, bool utf8) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      const bool layout = keep == Keep::lines && (b == '\n' || b == '\t');
      if ((b >= 0x20 && b != 0x7F) || layout)
        out += static_cast<char>(b);
      else
        escape(out, "\\x%02x", b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = utf8 ? character_at(text, i, cp) : 0;
    if (n == 0) {
      escape(out, "\\x%02x", b);
      ++i;
      continue;
    }
    if (cp <= 0x9F)
      escape(out, "\\u%04x", static_cast<unsigned>(cp));
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

bool terminal_reads_utf8() {
  // The environment's locale, asked for without changing the program's own.
  static const bool utf8 = [] {
    const locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const bool is = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return is;
  }();
  return utf8;
}

std::string term_field(std::FILE* stream, std::string_view text) {
  if (isatty(fileno(stream))) return shown_for_terminal(text, Keep::nothing, terminal_reads_utf8());
  return std::string(text);
}

bool term_write(std::FILE* stream, std::string_view text) {
  if (isatty(fileno(stream))) {
    const std::string shown = shown_for_terminal(text, Keep::lines, terminal_reads_utf8());
    return std::fwrite(shown.data(), 1, shown.size(), stream) == shown.size();
  }
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool term_printf(std::FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return n >= 0 && term_write(stream, text);
}

}  // namespace files
