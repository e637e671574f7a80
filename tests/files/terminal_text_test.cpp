// Text shown on the owner's terminal: every control and every byte that is not UTF-8 visible,
// the rest as it is; exact bytes where the stream is not a terminal.
#include "files/terminal_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace files {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string shown;
  Keep keep = Keep::nothing;
  bool utf8 = true;
};

const std::vector<Case> kCases = {
    {"a file name", "UNSOLD-20261220-101500.DAT", "UNSOLD-20261220-101500.DAT"},
    {"clear screen", "\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
    {"OSC 52 ended by BEL (the clipboard)", "\x1b]52;c;cm0gLXJmIH4=\a",
     "\\x1b]52;c;cm0gLXJmIH4=\\x07"},
    {"OSC 52 ended by ESC \\", "\x1b]52;c;eA==\x1b\\", "\\x1b]52;c;eA==\\x1b\\"},
    {"C1 bytes",
     "\x9b"
     "2J\x9d"
     "52;c;eA==\x9c\x80\x9f",
     "\\x9b2J\\x9d52;c;eA==\\x9c\\x80\\x9f"},
    {"C1 characters in UTF-8",
     "\xc2\x9b"
     "2J\xc2\x9d"
     "0;x\xc2\x9c\xc2\x80\xc2\x9f",
     "\\u009b2J\\u009d0;x\\u009c\\u0080\\u009f"},
    {"DEL and NUL",
     std::string("a\x7f"
                 "b\0c",
                 5),
     "a\\x7fb\\x00c"},
    {"a carriage return that would overwrite the line", "bad\rgood", "bad\\x0dgood"},
    {"tab and line feed inside a field", "a\tb\nc", "a\\x09b\\x0ac"},
    {"tab and line feed in whole lines", "a\tb\nc\r\n", "a\tb\nc\\x0d\n", Keep::lines},
    {"an escape in whole lines", "x\x1b[2Jy\n", "x\\x1b[2Jy\n", Keep::lines},
    {"a stray continuation byte",
     "\x80"
     "1",
     "\\x801"},
    {"a cut character at the end", "ab\xc3", "ab\\xc3"},
    {"a cut character before ASCII", "\xe2\x82(", "\\xe2\\x82("},
    {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"an overlong C1", "\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
    {"an encoded surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"bytes never in UTF-8", "\xfe\xff", "\\xfe\\xff"},
    {"text in many scripts kept, 0x9C inside a character too",
     "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
     "e \xe2\x80\x93 5 \xe2\x82\xac \xe2\x9c\x9c \xf0\x9f\x98\x80",
     "Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
     "e \xe2\x80\x93 5 \xe2\x82\xac \xe2\x9c\x9c \xf0\x9f\x98\x80"},
    {"the first character after C1 kept", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
    {"a backslash kept", "a\\x1b", "a\\x1b"},
    {"a terminal that is not UTF-8: every high byte", "\xc3\xa9 \xc2\x9b\x1b",
     "\\xc3\\xa9 \\xc2\\x9b\\x1b", Keep::nothing, false},
    {"empty", "", ""},
};

TEST(ShownForTerminal, EveryKindOfByte) {
  for (const Case& c : kCases)
    EXPECT_EQ(shown_for_terminal(c.text, c.keep, c.utf8), c.shown) << c.name;
}

// What is shown holds no control byte, and showing it again changes nothing (so every byte from
// 0x80 on in it is part of a character past the C1 controls): over every one and two bytes.
TEST(ShownForTerminal, NothingShownCanDriveATerminal) {
  for (int a = 0; a < 256; ++a) {
    for (int b = -1; b < 256; ++b) {
      std::string text(1, static_cast<char>(a));
      if (b >= 0) text += static_cast<char>(b);
      const std::string shown = shown_for_terminal(text);
      for (unsigned char c : shown)
        ASSERT_TRUE(c >= 0x20 && c != 0x7F) << "bytes " << a << " " << b;
      ASSERT_EQ(shown_for_terminal(shown), shown) << "bytes " << a << " " << b;
    }
  }
}

// A pty with no line discipline in the way: what the program writes is what the terminal reads.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) ADD_FAILURE() << "openpty failed";
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  std::string read_all() {
    std::string got;
    char buf[256];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, n);
    return got;
  }
};

const char kNamed[] = "UNSOLD-\x1b]52;c;cm0gLXJmIH4=\a\x1b[2J.DAT";

TEST(TermPrintf, EscapesOnATerminal) {
  Pty pty;
  std::FILE* out = fdopen(dup(pty.slave), "w");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(term_printf(out, "%s: %d items\n", kNamed, 3));
  // A field keeps its line: the line feed in the name is shown, the format's own one obeyed.
  EXPECT_TRUE(term_printf(out, "%s:\t1\n", term_field(out, "TEMP.DAT\ntakings 0.00").c_str()));
  std::fclose(out);
  const std::string got = pty.read_all();
  EXPECT_EQ(got,
            "UNSOLD-\\x1b]52;c;cm0gLXJmIH4=\\x07\\x1b[2J.DAT: 3 items\n"
            "TEMP.DAT\\x0atakings 0.00:\t1\n");
}

TEST(TermPrintf, ExactBytesToAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  const std::string csv = std::string("1,\"Caf\xc3\xa9\",\x1b[2J\r\n\x9b\xff\0", 19);
  EXPECT_TRUE(term_write(out, csv));
  EXPECT_TRUE(term_printf(out, "%s\n", term_field(out, kNamed).c_str()));
  std::fclose(out);
  std::string got;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  close(fds[0]);
  EXPECT_EQ(got, csv + kNamed + "\n");
}

TEST(TermPrintf, LongerThanAnyBuffer) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* out = fdopen(fds[1], "w");
  const std::string long_text(5000, 'x');
  EXPECT_TRUE(term_printf(out, "%s|", long_text.c_str()));
  std::fclose(out);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  close(fds[0]);
  EXPECT_EQ(got, long_text + "|");
}

}  // namespace
}  // namespace files
