// The receipt's layout and its ESC/POS bytes.
#include "printer/receipt.h"

#include <algorithm>

#include "console/cp437.h"
#include "files/text_rules.h"
#include "inventory/convert.h"

namespace prn {
namespace {

constexpr char ESC = 0x1b, GS = 0x1d, DLE = 0x10, EOT = 0x04, LF = 0x0a;
constexpr std::size_t kNumberColumns = 3;  // the item number's columns in the item file

bool is_command_byte(unsigned char b) {
  return b < 0x20 || b == 0x7f;
}

std::string fit(std::string s, std::size_t width) {
  if (s.size() > width) s.resize(width);
  return s;
}

std::string centred(const std::string& s, std::size_t width) {
  const std::string t = fit(s, width);
  const std::size_t left = (width - t.size()) / 2;
  return std::string(left, ' ') + t + std::string(width - left - t.size(), ' ');
}

// `left` and `right` on one line, `right` against the right edge; `left` cut to make room.
std::string spread(std::string left, const std::string& right, std::size_t width) {
  if (right.size() >= width) return fit(right, width);
  const std::size_t room = right.empty() ? width : width - right.size() - 1;
  if (left.size() > room) left.resize(room);
  return left + std::string(width - left.size() - right.size(), ' ') + right;
}

}  // namespace

std::string printable_cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    const std::optional<char32_t> cp = txt::decode_utf8(utf8, i, length);
    i += length;
    const auto byte = cp ? con::unicode_to_cp437(*cp) : std::nullopt;
    // A blank stays a blank; the PC's glyphs for control codes are the printer's commands.
    if (cp == 0xa0) {
      out += ' ';
    } else if (!byte || is_command_byte(*byte) || *byte == 0xff) {
      out += '?';
    } else {
      out += static_cast<char>(*byte);
    }
  }
  return out;
}

std::vector<std::string> receipt_lines(const Receipt& r, int width) {
  const auto w = static_cast<std::size_t>(std::clamp(width, kNarrowest, kWidest));
  std::vector<std::string> lines;
  for (const std::string& h : r.header) lines.push_back(centred(printable_cp437(h), w));
  if (!r.header.empty()) lines.push_back(std::string(w, ' '));
  lines.push_back(spread("Lane " + printable_cp437(r.lane), "Sale " + std::to_string(r.sale), w));
  lines.push_back(spread(printable_cp437(r.when), "", w));
  if (r.copy) lines.push_back(centred("*** COPY ***", w));
  lines.push_back(std::string(w, '-'));
  for (const ReceiptItem& item : r.items) {
    std::string number = printable_cp437(item.number);
    number.resize(std::max(number.size(), kNumberColumns), ' ');
    lines.push_back(
        spread(number + " " + printable_cp437(item.description), inv::format_cents(item.cents), w));
  }
  lines.push_back(std::string(w, '-'));
  lines.push_back(spread("TOTAL", inv::format_cents(r.total_cents), w));
  if (!r.footer.empty()) lines.push_back(std::string(w, ' '));
  for (const std::string& f : r.footer) lines.push_back(centred(printable_cp437(f), w));
  return lines;
}

std::string receipt_bytes(const Receipt& r, int width) {
  std::string out = {ESC, '@', ESC, 't', 0};
  for (const std::string& line : receipt_lines(r, width)) {
    out += txt::trim_end(line);  // trailing blanks feed nothing the paper shows
    out += LF;
  }
  out += {ESC, 'd', 4, GS, 'V', 1};
  return out;
}

std::string receipt_text(const Receipt& r, int width) {
  std::string out;
  for (const std::string& line : receipt_lines(r, width)) {
    for (const char c : txt::trim_end(line))
      con::append_utf8(out, con::cp437_to_unicode(static_cast<std::uint8_t>(c)));
    out += '\n';
  }
  return out;
}

std::string drawer_pulse(int pin) {
  // On for 50 ms, off for 500 ms (units of 2 ms), as drawer solenoids expect.
  return {ESC, 'p', static_cast<char>(pin == 5 ? 1 : 0), 25, static_cast<char>(250)};
}

std::string status_request(int n) {
  return {DLE, EOT, static_cast<char>(n)};
}

Status read_status(int n, std::uint8_t byte) {
  Status s;
  s.valid = (byte & 0x93) == 0x12;
  if (!s.valid) return s;
  if (n == 2) {
    s.cover_open = byte & 0x04;
    s.paper_out = byte & 0x20;
    s.error = byte & 0x40;
  } else if (n == 4) {
    s.paper_out = (byte & 0x60) == 0x60;
  }
  return s;
}

}  // namespace prn
