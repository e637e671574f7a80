// A receipt as the paper reads it, and the ESC/POS bytes that print it: pure functions of the
// sale and the site's settings. Text is code page 437, one byte a column; a byte the printer
// would take for a command never comes from the sale or the site file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/settings.h"

namespace prn {

struct ReceiptItem {
  std::string number, description;  // UTF-8, as the archive holds them
  std::int64_t cents = 0;
};

struct Receipt {
  std::vector<std::string> header, footer;  // UTF-8 lines of the site file
  std::string lane;                         // UTF-8
  std::int64_t sale = 0;                    // the archive's number for it
  std::string when;                         // "2026-12-20 09:41"
  std::vector<ReceiptItem> items;
  std::int64_t total_cents = 0;
  bool copy = false;  // printed again: a reprint, or a send cut off and begun anew
};

// UTF-8 text as code page 437 bytes a printer prints as glyphs: a character code page 437
// lacks, a control byte (below 32, 127) or a broken sequence becomes '?'.
std::string printable_cp437(std::string_view utf8);

// The receipt's lines at `width` columns, each exactly as many bytes as columns it fills.
std::vector<std::string> receipt_lines(const Receipt& r, int width);

// The bytes sent to the printer: reset, code page 437, the lines, feed and cut.
std::string receipt_bytes(const Receipt& r, int width);

// The lines as UTF-8 text ending in line feeds, as the paper reads.
std::string receipt_text(const Receipt& r, int width);

// ESC p: the drawer's pulse on connector pin 2 or pin 5.
std::string drawer_pulse(int pin);

// DLE EOT: a real-time status request (2 offline causes, 4 the paper roll) and what its answer
// byte says.
std::string status_request(int n);
struct Status {
  bool valid = false;  // the byte has the fixed bits of a status answer
  bool cover_open = false, paper_out = false, error = false;
  bool ready() const { return valid && !cover_open && !paper_out && !error; }
};
Status read_status(int n, std::uint8_t byte);

}  // namespace prn
