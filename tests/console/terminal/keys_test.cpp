// The key reader: every key and escape sequence a terminal sends, and the terminal's own
// strings, each whole sequence one key.
#include "console/terminal/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace con {
namespace {

std::vector<int> codes(const std::vector<KeyEvent>& events) {
  std::vector<int> out;
  for (const auto& e : events) out.push_back(e.key);
  return out;
}

// The keys of `bytes` fed at once, then a pause.
std::vector<KeyEvent> read_all(std::string_view bytes, bool utf8 = true) {
  KeyReader reader(utf8);
  std::vector<KeyEvent> out;
  reader.feed(bytes, out);
  reader.idle(out);
  return out;
}

constexpr int ts = key::terminal_string;
constexpr int unknown = key::unknown;

struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

const std::string kLongCsi = "\x1b[" + std::string(40, '1') + "A";
const std::string kLongOsc = "\x1b]0;" + std::string(5000, 'x') + "\a";

const std::vector<Case> kCases = {
    // Plain keys: code page 437 bytes.
    {"digits and letters", "12a", {'1', '2', 'a'}},
    {"enter", "\r", {kKeyEnter}},
    {"line feed", "\n", {'\n'}},
    {"backspace as DEL", "\x7f", {kKeyBackspace}},
    {"backspace as Ctrl-H", "\b", {kKeyBackspace}},
    {"break keys", "\x03\x1c\x1a", {3, 28, 26}},
    {"NUL", std::string(1, '\0'), {0}},
    {"accented letters", "\xc3\xa9\xc3\xbc", {130, 129}},
    {"box glyph", "\xe2\x95\x94", {201}},
    {"a character code page 437 lacks", "\xe2\x82\xac", {key::character + 0x20AC}},
    {"an emoji", "\xf0\x9f\x98\x80", {key::character + 0x1F600}},
    {"a stray continuation byte",
     "\x80"
     "1",
     {unknown, '1'}},
    {"an overlong slash", "\xc0\xaf", {unknown, unknown}},
    {"an encoded surrogate", "\xed\xa0\x80", {unknown}},
    {"a cut character, then a key",
     "\xc3"
     "1",
     {unknown, '1'}},
    {"a cut character alone", "\xe2\x95", {unknown}},
    // Esc and Alt.
    {"a lone Esc", "\x1b", {kKeyEsc}},
    {"Esc Esc", "\x1b\x1b", {kKeyEsc, kKeyEsc}},
    {"Alt-x", "\x1bx", {kKeyEsc, 'x'}},
    {"Alt-[ alone", "\x1b[", {unknown}},
    {"Alt-O alone", "\x1bO", {unknown}},
    {"Alt-] alone", "\x1b]", {unknown}},
    {"Alt-P alone", "\x1bP", {unknown}},
    // Cursor and editing keys, normal and application mode.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {key::up, key::down, key::right, key::left}},
    {"arrows in application mode",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {key::up, key::down, key::right, key::left}},
    {"arrows with Ctrl", "\x1b[1;5A\x1b[1;5D", {key::up, key::left}},
    {"home and end",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {key::home, key::end, key::home, key::end, key::home, key::end, key::home, key::end}},
    {"insert", "\x1b[2~", {key::insert}},
    {"delete", "\x1b[3~", {kKeyDelete}},
    {"delete with Shift", "\x1b[3;2~", {kKeyDelete}},
    {"page up and down", "\x1b[5~\x1b[6~", {key::page_up, key::page_down}},
    {"back tab", "\x1b[Z", {key::back_tab}},
    // Function keys: xterm, VT220, the Linux console, with modifiers.
    {"F1-F4 (xterm)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {key::f(1), key::f(2), key::f(3), key::f(4)}},
    {"F1-F4 with Shift", "\x1b[1;2P\x1b[1;2S", {key::f(1), key::f(4)}},
    {"F1-F5 (VT220)",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
     {key::f(1), key::f(2), key::f(3), key::f(4), key::f(5)}},
    {"F6-F12",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {key::f(6), key::f(7), key::f(8), key::f(9), key::f(10), key::f(11), key::f(12)}},
    {"F1-F5 (Linux console)",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {key::f(1), key::f(2), key::f(3), key::f(4), key::f(5)}},
    {"an unknown Linux console key", "\x1b[[Z", {unknown}},
    {"F5 with Ctrl", "\x1b[15;5~", {key::f(5)}},
    {"an unknown tilde key", "\x1b[99~", {unknown}},
    {"a number past any key's", "\x1b[9999999999999~\x1b[1000003~", {unknown, unknown}},
    // The keypad in application mode.
    {"keypad digits", "\x1bOp\x1bOq\x1bOy", {'0', '1', '9'}},
    {"keypad signs and enter",
     "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOX\x1bOM",
     {'*', '+', ',', '-', '.', '/', '=', kKeyEnter}},
    // Control sequences no key sends, of any length: one key each.
    {"an unknown final", "\x1b[x", {unknown}},
    {"a terminal's reply (device attributes)", "\x1b[?1;2c", {unknown}},
    {"a cursor position report", "\x1b[24;80R", {unknown}},
    {"a control sequence of 40 parameter bytes", kLongCsi, {unknown}},
    {"a control sequence cut by a control code", "\x1b[12\r", {unknown, kKeyEnter}},
    {"a control sequence cut by Esc", "\x1b[12\x1b[A", {unknown, key::up}},
    {"a control sequence with an intermediate", "\x1b[ q", {unknown}},
    // Terminal strings: OSC, DCS, SOS, PM, APC, ended by BEL or ESC \, of any length.
    {"OSC ended by BEL (a title that looks like the passcode)", "\x1b]0;30\a", {ts}},
    {"OSC ended by ST", "\x1b]0;30\x1b\\", {ts}},
    {"OSC of 5000 bytes", kLongOsc, {ts}},
    {"DCS", "\x1bP1$r0m\x1b\\", {ts}},
    {"SOS", "\x1bX12\x1b\\", {ts}},
    {"PM", "\x1b^12\x1b\\", {ts}},
    {"APC", "\x1b_12\a", {ts}},
    {"a string holding controls and UTF-8", "\x1b]2;1\r2\n\xc3\xa9\a", {ts}},
    {"a string cancelled by CAN",
     "\x1b]0;12\x18"
     "3",
     {ts, '3'}},
    {"a string cancelled by SUB",
     "\x1bP12\x1a"
     "3",
     {ts, '3'}},
    {"a string ended by another sequence", "\x1b]0;12\x1b[A", {ts, key::up}},
    {"a string ended by Esc and a key", "\x1b]0;12\x1bx", {ts, kKeyEsc, 'x'}},
    {"a string, then keys",
     "\x1b]11;rgb:0000/0000/0000\a"
     "12\r",
     {ts, '1', '2', kKeyEnter}},
    {"an unended string waits for its end", "\x1b]0;12", {}},
};

TEST(KeyReader, EveryKeyAndSequence) {
  for (const Case& c : kCases) {
    EXPECT_EQ(codes(read_all(c.bytes)), c.keys) << c.name;
  }
}

// However the bytes are cut into reads, with no pause between them, the keys are the same.
TEST(KeyReader, KeysDoNotDependOnHowTheBytesArrive) {
  for (const Case& c : kCases) {
    KeyReader reader;
    std::vector<KeyEvent> out;
    for (char b : c.bytes) reader.feed(std::string_view(&b, 1), out);
    reader.idle(out);
    EXPECT_EQ(codes(out), c.keys) << c.name;
  }
}

// A pause inside a sequence or a string that is under way ends nothing: only a key that may be
// whole as it stands (Esc, Alt and a key, a cut character) is taken at a pause.
TEST(KeyReader, APauseEndsOnlyAnUndecidedKey) {
  struct Pause {
    const char* name;
    std::string before, after;
    std::vector<int> keys;
  };
  const std::vector<Pause> cases = {
      {"Esc, pause, 1", "\x1b", "1", {kKeyEsc, '1'}},
      {"Alt-[, pause, 1", "\x1b[", "1", {unknown, '1'}},
      {"a control sequence over a pause", "\x1b[1", "5~", {key::f(5)}},
      {"a string over a pause", "\x1b]0;3", "0\a", {ts}},
      {"a string's terminator over a pause", "\x1b]0;30\x1b", "\\", {ts}},
      {"a character over a pause", "\xc3", "\xa9", {unknown, unknown}},
  };
  for (const Pause& c : cases) {
    KeyReader reader;
    std::vector<KeyEvent> out;
    reader.feed(c.before, out);
    reader.idle(out);
    reader.feed(c.after, out);
    reader.idle(out);
    EXPECT_EQ(codes(out), c.keys) << c.name;
  }
}

TEST(KeyReader, EachKeyNamesItsBytes) {
  const std::string bytes = "1\x1b]0;30\a\x1b[3~\xc3\xa9";
  const std::vector<KeyEvent> expected = {
      {'1', 0, 0}, {ts, 1, 7}, {kKeyDelete, 8, 11}, {130, 12, 13}};
  EXPECT_EQ(read_all(bytes), expected);
  // A string ended by the escape of the next sequence leaves that escape to it.
  const std::vector<KeyEvent> cut = {{ts, 0, 4}, {key::up, 5, 7}};
  EXPECT_EQ(read_all("\x1b]0;1\x1b[A"), cut);
}

TEST(KeyReader, WithoutUtf8EachByteIsALatin1Character) {
  EXPECT_EQ(codes(read_all("\xe9\xfc"
                           "1",
                           false)),
            (std::vector<int>{130, 129, '1'}));
  EXPECT_EQ(codes(read_all("\xa4", false)), (std::vector<int>{key::character + 0xA4}));
  EXPECT_EQ(codes(read_all("\x1b]0;\xe9\a", false)), (std::vector<int>{ts}));
}

TEST(KeyReader, UndecidedOnlyWhileAKeyMayBeWhole) {
  struct State {
    const char* bytes;
    bool undecided;
  };
  for (const State& s : std::vector<State>{{"", false},
                                           {"\x1b", true},
                                           {"\x1b[", true},
                                           {"\x1b[1", false},
                                           {"\x1b]", true},
                                           {"\x1b]0", false},
                                           {"\xc3", true},
                                           {"1", false}}) {
    KeyReader reader;
    std::vector<KeyEvent> out;
    reader.feed(s.bytes, out);
    EXPECT_EQ(reader.undecided(), s.undecided) << testing::PrintToString(std::string(s.bytes));
  }
}

}  // namespace
}  // namespace con
