// HTML escaping over UTF-8: a reference for each markup character, U+FFFD for what a browser
// could misread (broken sequences, overlong forms, surrogates, C0 and C1 controls, DEL).
#include "web/escape.h"

#include <cstdint>
#include <optional>

#include "files/text_rules.h"

namespace web {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto u = static_cast<std::uint8_t>(c);
    if (u < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&#39;";
          break;
        case '\t':
        case '\n':
          out += c;
          break;
        default:
          if (u < 0x20 || u == 0x7F)
            out += kReplacement;
          else
            out += c;
      }
      ++i;
      continue;
    }
    // Well-formed UTF-8 (RFC 3629) or one replacement a byte; a C1 control one replacement.
    std::size_t length;
    const std::optional<char32_t> cp = txt::decode_utf8(text, i, length);
    if (!cp || (*cp >= 0x80 && *cp <= 0x9F)) {
      out += kReplacement;
      i += length;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

}  // namespace web
