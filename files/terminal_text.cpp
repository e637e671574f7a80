// Control characters and broken UTF-8 made visible for a terminal, and the writes that use it
// only when the stream is one.
#include "files/terminal_text.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "files/text_rules.h"

namespace files {
namespace {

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
    std::size_t n = 0;
    const auto decoded = utf8 ? txt::decode_utf8(text, i, n) : std::nullopt;
    const char32_t cp = decoded.value_or(0);
    if (!decoded) {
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
  const std::string text = txt::vformat(format, args);
  va_end(args);
  return term_write(stream, text);
}

}  // namespace files
