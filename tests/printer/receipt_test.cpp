// The receipt's bytes read back by the tests' own ESC/POS decoder: layout at each paper width,
// amounts to the cent, and no byte of the sale or the site file reaching the printer as a
// command.
#include "printer/receipt.h"

#include <gtest/gtest.h>

#include "tests/printer/escpos_decoder.h"

namespace prn {
namespace {

using testing::decode;

// The total is set by hand to 1299 + 450 + 5 = 1754, so changing an item means changing it too.
// The second description is 19 bytes of UTF-8 but 13 columns on paper, which shows up any padding
// counted in bytes.
Receipt three_items() {
  Receipt r;
  r.header = {"Corvantis Inc.", "12 Harbour Road"};
  r.footer = {"Thank you!"};
  r.lane = "front";
  r.sale = 17;
  r.when = "2026-12-20 09:41";
  r.items = {{"001", "Coffee beans 1kg", 1299},
             {"002", "Caf\xc3\xa9 cr\xc3\xa8me \xe2\x95\x90\xe2\x95\x90", 450},
             {"103", "Tea", 5}};
  r.total_cents = 1754;
  return r;
}

TEST(Receipt, ReadsAsThePaperAt42) {
  // Amounts end in column 42. A centred line gets half the spare width on its left, rounded down:
  // 15 characters leave 27 spare, so 13 blanks. Trailing blanks are absent here, though
  // receipt_lines pads each line to the full width.
  const std::string expected =
      "              Corvantis Inc.\n"
      "             12 Harbour Road\n"
      "\n"
      "Lane front                         Sale 17\n"
      "2026-12-20 09:41\n"
      "------------------------------------------\n"
      "001 Coffee beans 1kg                 12.99\n"
      "002 Caf\xc3\xa9 cr\xc3\xa8me \xe2\x95\x90\xe2\x95\x90                     4.50\n"
      "103 Tea                               0.05\n"
      "------------------------------------------\n"
      "TOTAL                                17.54\n"
      "\n"
      "                Thank you!\n";
  EXPECT_EQ(receipt_text(three_items(), 42), expected);
}

TEST(Receipt, BytesAreTheLinesFramedByTheCommands) {
  const Receipt r = three_items();
  const testing::Paper p = decode(receipt_bytes(r, 42));
  EXPECT_TRUE(p.unknown.empty());
  EXPECT_EQ(p.commands, (std::vector<std::string>{"init", "codepage 0", "feed 4", "cut 1"}));
  // Text left here would mean the last line had no line feed and so was never printed.
  EXPECT_EQ(p.open_line, "");
  const std::vector<std::string> lines = receipt_lines(r, 42);
  // Must stop the test on a mismatch, since the loop indexes both vectors by the same number.
  ASSERT_EQ(p.lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string trimmed = lines[i];
    // The printed bytes drop the padding. On an all-blank line find_last_not_of gives npos, npos +
    // 1 wraps to 0, and the whole line is erased.
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    EXPECT_EQ(p.lines[i], trimmed) << "line " << i;
  }
  // Code page 437 on the paper: é is 0x82, ═ is 0xCD.
  EXPECT_EQ(p.lines[7].substr(4, 13),
            "Caf\x82 cr\x8a"
            "me \xcd\xcd");
}

// The amount and one blank before it are reserved first, and the description gets the rest: at
// width 32, 4 for the number, 23 for the text, 1 blank and 4 for "2.50". INT64_MIN takes 21
// characters, so at width 24 only two are left for the number. That value also has no positive
// counterpart in 64 bits, so formatting it by plain negation would overflow.
TEST(Receipt, ItemLinesCutByTheDescriptionNeverByThePrice) {
  const std::string long_name(51, 'D');
  const struct {
    const char* name;
    int width;
    std::string description;
    std::int64_t cents;
    std::string line;
  } cases[] = {
      {"long description, 32", 32, long_name, 250, "001 " + std::string(23, 'D') + " 2.50"},
      {"long description, 48", 48, long_name, 250, "001 " + std::string(39, 'D') + " 2.50"},
      {"10,000.00, 32", 32, "Espresso machine", 1000000, "001 Espresso machine    10000.00"},
      {"10,000.00, 42", 42, "Espresso machine", 1000000,
       "001 Espresso machine              10000.00"},
      {"10,000.00 with a long description, 32", 32, long_name, 1000000,
       "001 " + std::string(19, 'D') + " 10000.00"},
      {"a negative price", 32, "Refund", -125, "001 Refund                 -1.25"},
      {"the widest amount: the number gives way too", 24, "X", INT64_MIN,
       "00 -92233720368547758.08"},
  };
  for (const auto& c : cases) {
    Receipt r;
    r.items = {{"001", c.description, c.cents}};
    const std::vector<std::string> lines = receipt_lines(r, c.width);
    ASSERT_GE(lines.size(), 4u) << c.name;
    // With no header the first item is the fourth line. A header would push it down by its own
    // lines and a blank.
    EXPECT_EQ(lines[3].substr(0, c.line.size()), c.line) << c.name;
    for (const std::string& l : lines)
      EXPECT_EQ(l.size(), static_cast<std::size_t>(c.width)) << c.name << ": '" << l << "'";
  }
}

// An odd spare column goes to the right: "A" at width 32 has 15 blanks before it and 16 after,
// while "BB" has 15 on both sides. Text wider than the paper loses its end.
TEST(Receipt, HeaderAndFooterRepeatedCentredAndCut) {
  Receipt r;
  r.header = {"A", "BB", std::string(60, 'H')};
  r.footer = {"Thanks", "Come again"};
  r.sale = 3;
  r.copy = true;
  const std::vector<std::string> lines = receipt_lines(r, 32);
  EXPECT_EQ(lines[0], std::string(15, ' ') + "A" + std::string(16, ' '));
  EXPECT_EQ(lines[1], std::string(15, ' ') + "BB" + std::string(15, ' '));
  EXPECT_EQ(lines[2], std::string(32, 'H'));
  EXPECT_EQ(lines[3], std::string(32, ' '));
  // The copy mark has a line of its own above the items, here after three header lines, a blank,
  // the lane and the date.
  EXPECT_EQ(lines[6], "          *** COPY ***          ");
  EXPECT_EQ(lines[lines.size() - 2], "             Thanks             ");
  EXPECT_EQ(lines.back(), "           Come again           ");
}

TEST(Receipt, NoTextReachesThePrinterAsACommand) {
  // Raw control characters, and the PC glyphs of ESC (←), GS (↔), DLE (►), FS (∟) and DEL
  // (⌂), which code page 437 would turn back into those bytes; a broken UTF-8 sequence too.
  static const char kHostile[] =
      "A\x1b"
      "p\x00\x19\xfa"
      "B\xe2\x86\x90\xe2\x86\x94\xe2\x96\xba\xe2\x88\x9f\xe2\x8c\x82"
      "\x10\x04\x1c\x7f\xff\xc3";
  // The length is given because the text holds a zero byte, where a plain C string would end; the
  // - 1 drops the terminator. Sent raw, its start would be the drawer pulse "pulse 0 25 250".
  const std::string hostile(kHostile, sizeof kHostile - 1);
  Receipt r;
  r.header = {hostile};
  r.footer = {hostile};
  r.lane = hostile;
  r.when = hostile;
  r.items = {{hostile, hostile, 100}};
  const testing::Paper p = decode(receipt_bytes(r, 48));
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(p.unknown.empty()) << p.unknown.front();
  EXPECT_EQ(p.commands, (std::vector<std::string>{"init", "codepage 0", "feed 4", "cut 1"}));
  // One "?" stands for each control byte, each glyph and each broken UTF-8 byte: after the B, 5
  // glyphs, 4 control bytes and 2 broken bytes make 11.
  EXPECT_EQ(printable_cp437(hostile), "A?p???B???????????");
}

// Connector pins 2 and 5 are sent as 0 and 1; the two pulse times are the same for both.
TEST(Receipt, DrawerPulseOnEitherPin) {
  EXPECT_EQ(decode(drawer_pulse(2)).commands, std::vector<std::string>{"pulse 0 25 250"});
  EXPECT_EQ(decode(drawer_pulse(5)).commands, std::vector<std::string>{"pulse 1 25 250"});
  EXPECT_EQ(decode(status_request(2)).commands, std::vector<std::string>{"status 2"});
}

// The meaning of a byte depends on the request number n. The valid rows all have bits 0x12 set and
// 0x81 clear; 0x00 lacks the first, 0x93 has the second. The error row is not ready although
// neither flag is set, so ready() needs more than those two.
TEST(Receipt, StatusAnswers) {
  const struct {
    int n;
    std::uint8_t byte;
    bool valid, ready, cover_open, paper_out;
  } cases[] = {
      {2, 0x12, true, true, false, false},    // online, nothing wrong
      {2, 0x16, true, false, true, false},    // cover open
      {2, 0x32, true, false, false, true},    // printing stopped: paper end
      {2, 0x52, true, false, false, false},   // an error
      {4, 0x12, true, true, false, false},    // paper present
      {4, 0x1e, true, true, false, false},    // paper near its end: still printing
      {4, 0x72, true, false, false, true},    // paper end
      {2, 0x00, false, false, false, false},  // not a status byte
      {4, 0x93, false, false, false, false},
  };
  for (const auto& c : cases) {
    const Status s = read_status(c.n, c.byte);
    // The cast makes a failure print the byte as a number, not as a character.
    EXPECT_EQ(s.valid, c.valid) << c.n << " " << int(c.byte);
    EXPECT_EQ(s.ready(), c.ready) << c.n << " " << int(c.byte);
    EXPECT_EQ(s.cover_open, c.cover_open) << c.n << " " << int(c.byte);
    EXPECT_EQ(s.paper_out, c.paper_out) << c.n << " " << int(c.byte);
  }
}

// Text without a scheme is a path, relative or not, but another scheme is refused instead of being
// taken as a file name. A port is required, from 1 to 65535, and an IPv6 host loses its brackets.
TEST(Receipt, PrinterTargets) {
  const struct {
    const char* text;
    bool ok;
    Target::Kind kind;
    const char* host_or_path;
    const char* port;
  } cases[] = {
      {"/dev/usb/lp0", true, Target::Kind::path, "/dev/usb/lp0", ""},
      {"receipts.out", true, Target::Kind::path, "receipts.out", ""},
      {"tcp://192.168.1.50:9100", true, Target::Kind::tcp, "192.168.1.50", "9100"},
      {"tcp://printer.lan:9100", true, Target::Kind::tcp, "printer.lan", "9100"},
      {"tcp://[::1]:9100", true, Target::Kind::tcp, "::1", "9100"},
      {"tcp://printer.lan", false, Target::Kind::none, "", ""},
      {"tcp://printer.lan:0", false, Target::Kind::none, "", ""},
      {"tcp://printer.lan:65536", false, Target::Kind::none, "", ""},
      {"tcp://:9100", false, Target::Kind::none, "", ""},
      {"tcp://a b:9100", false, Target::Kind::none, "", ""},
      {"tcp://[::1]9100", false, Target::Kind::none, "", ""},
      {"http://printer:80", false, Target::Kind::none, "", ""},
      {"", false, Target::Kind::none, "", ""},
  };
  for (const auto& c : cases) {
    // A fresh target for each row, so a refused text is seen to leave the kind at none and not at
    // an earlier row's value.
    Target t;
    std::string why;
    EXPECT_EQ(parse_target(c.text, t, why), c.ok) << c.text << ": " << why;
    EXPECT_EQ(t.kind, c.kind) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.kind == Target::Kind::tcp ? t.host : t.path, c.host_or_path) << c.text;
      EXPECT_EQ(t.port, c.port) << c.text;
    }
  }
}

}  // namespace
}  // namespace prn
