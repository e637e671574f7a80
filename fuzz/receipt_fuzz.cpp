// The receipt's bytes from any text: read back by the tests' ESC/POS decoder, they hold only
// the commands the receipt itself gives (reset, code page, feed, cut) and lines no wider than
// the paper, whatever the item file, the archive or the site file held.
//
// Input: the first byte the width, the second the count of items; the rest split at NUL bytes
// into the header, the footer, the lane and each item's number and description in turn.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "printer/receipt.h"
#include "tests/printer/escpos_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint8_t width = 0, items = 0;
  if (!in.take(width) || !in.take(items)) return 0;
  std::vector<std::string> parts;
  std::string_view rest = in.rest();
  for (std::size_t cut; (cut = rest.find('\0')) != std::string_view::npos;
       rest.remove_prefix(cut + 1))
    parts.emplace_back(rest.substr(0, cut));
  parts.emplace_back(rest);
  std::size_t next = 0;
  const auto part = [&] { return next < parts.size() ? parts[next++] : std::string(); };

  prn::Receipt r;
  r.header = {part()};
  r.footer = {part()};
  r.lane = part();
  r.sale = static_cast<std::int64_t>(size) * 7919;
  r.copy = width & 1;
  for (int i = 0; i < items % 16; ++i)
    r.items.push_back({part(), part(), static_cast<std::int64_t>(size % 1000003) * (i - 8) * 1013});
  const int w = prn::kNarrowest + width % (prn::kWidest - prn::kNarrowest + 1);

  const prn::testing::Paper paper = prn::testing::decode(prn::receipt_bytes(r, w));
  if (!paper.unknown.empty()) fuzz::fail("a control byte reached the printer");
  if (paper.commands != std::vector<std::string>{"init", "codepage 0", "feed 4", "cut 1"})
    fuzz::fail("the receipt's commands changed");
  for (const std::string& line : paper.lines)
    if (line.size() > static_cast<std::size_t>(w)) fuzz::fail("a line wider than the paper");
  if (!paper.open_line.empty()) fuzz::fail("text after the last line feed");
  return 0;
}
