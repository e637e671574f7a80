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
    // The eight-bit introducers, as one C1 byte and as the UTF-8 characters U+0090 to U+009F,
    // and ST, the eight-bit ESC \.
    {"OSC as a C1 byte, ended by ST (the passcode inside)",
     "\x9d"
     "30\x9c",
     {ts}},
    {"OSC and ST in UTF-8",
     "\xc2\x9d"
     "30\xc2\x9c",
     {ts}},
    {"DCS, SOS, PM, APC as C1 bytes",
     "\x90"
     "1\a\x98"
     "2\a\x9e"
     "3\x1b\\\x9f"
     "4\x9c",
     {ts, ts, ts, ts}},
    {"DCS, SOS, PM, APC in UTF-8",
     "\xc2\x90"
     "1\a\xc2\x98"
     "2\a\xc2\x9e"
     "3\x1b\\\xc2\x9f"
     "4\xc2\x9c",
     {ts, ts, ts, ts}},
    {"a C1 string cancelled by CAN",
     "\x9d"
     "3\x18"
     "0",
     {ts, '0'}},
    {"an unended C1 string waits for its end",
     "\xc2\x9d"
     "30",
     {}},
    {"a 0x9C inside a UTF-8 character is text, not ST",
     "\xc2\x9d"
     "\xe2\x9c\x9c\xc5\x9c"
     "30\a",
     {ts}},
    {"a C1 introducer ends the string under way and begins its own",
     "\x1b]0;1\x9d"
     "2\a\x9d"
     "3\xc2\x90"
     "4\x9c",
     {ts, ts, ts, ts}},
    {"CSI as a C1 byte: an arrow",
     "\x9b"
     "A",
     {key::up}},
    {"CSI in UTF-8: a terminal's reply",
     "\xc2\x9b"
     "?1;2c",
     {unknown}},
    {"a C1 CSI ends a string",
     "\x9d"
     "1\x9b"
     "3~",
     {ts, kKeyDelete}},
    {"Esc, then a C1 string",
     "\x1b\x9d"
     "1\a",
     {kKeyEsc, ts}},
    {"a control sequence cut by a C1 string",
     "\x1b[1\xc2\x9d"
     "2\a",
     {unknown, ts}},
    {"ST with no string before it",
     "\x9c\xc2\x9c"
     "1",
     {unknown, key::character + 0x9C, '1'}},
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
  // The C1 bytes are the eight-bit introducers and ST, inside a character's bytes too; a UTF-8
  // form is a letter and a C1 byte.
  EXPECT_EQ(codes(read_all("\x9d"
                           "30\x9c\x90"
                           "1\a\x9b"
                           "A",
                           false)),
            (std::vector<int>{ts, ts, key::up}));
  EXPECT_EQ(codes(read_all("\xc2\x9d"
                           "\xe2\x9c"
                           "30",
                           false)),
            (std::vector<int>{key::character + 0xC2, ts, '3', '0'}));
}

// A sequence or string that has not ended a second after its first byte is given up: the bytes
// read of it are one key, and those after it are keys again. The times are handed in.
TEST(KeyReader, GivesUpWhatNeverEnds) {
  struct Step {
    int ms;
    std::string bytes;  // read at `ms`; none: only the time passes (expire)
  };
  struct Timed {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> keys;
  };
  static_assert(KeyReader::kGiveUp == std::chrono::milliseconds(1000));
  const std::vector<Timed> cases = {
      {"a stray OSC byte, keys a second later", {{0, "\x9d"}, {1000, "30"}}, {ts, '3', '0'}},
      {"keys just before the second are the string's",
       {{0, "\xc2\x9d"}, {999, "30"}, {1000, ""}, {1000, "1"}},
       {ts, '1'}},
      {"a string that ends in time", {{0, "\x1b]0;3"}, {999, "0\a"}, {5000, ""}}, {ts}},
      {"counted from the introducer, not the last byte",
       {{0, "\x1b]0;"}, {600, "3"}, {1000, ""}, {1000, "0"}},
       {ts, '0'}},
      {"a string's escape waiting for its backslash",
       {{0, "\x1b]0;1\x1b"}, {1000, "\\"}},
       {ts, '\\'}},
      {"an unended control sequence", {{0, "\x1b[1"}, {1000, "3"}}, {unknown, '3'}},
      {"an unended C1 control sequence", {{0, "\xc2\x9b"}, {1000, "1"}}, {unknown, '1'}},
      {"each string its own second",
       {{0, "\x1b]0;1\a"}, {700, "\x9d"}, {1000, "1"}, {1700, "2"}},
       {ts, ts, '2'}},
      {"a string begun by the introducer that ended the last",
       {{0,
         "\x9d"
         "1"},
        {900, "\x90"},
        {1500, "2"},
        {1900, ""},
        {1900, "3"}},
       {ts, ts, '3'}},
      {"a lone Esc is left to the pause", {{0, "\x1b"}, {1000, ""}}, {}},
  };
  for (const Timed& c : cases) {
    KeyReader reader;
    std::vector<KeyEvent> out;
    for (const Step& s : c.steps) {
      const Nanos at = std::chrono::milliseconds(s.ms);
      if (s.bytes.empty())
        reader.expire(at, out);
      else
        reader.feed(s.bytes, out, at);
    }
    EXPECT_EQ(codes(out), c.keys) << c.name;
  }
}

TEST(KeyReader, GiveUpTimeOnlyWhileASequenceIsUnderWay) {
  struct When {
    const char* bytes;
    int fed_ms;
    int give_up_ms;  // -1: nothing to give up
  };
  for (const When& w : std::vector<When>{{"", 0, -1},
                                         {"1", 0, -1},
                                         {"\x1b", 0, -1},
                                         {"\x1b]", 0, -1},
                                         {"\xc3", 0, -1},
                                         {"\x1b]0", 250, 1250},
                                         {"\x1b[1", 250, 1250},
                                         {"\x1b[[", 250, 1250},
                                         {"\x9d", 250, 1250},
                                         {"\xc2\x90", 250, 1250},
                                         {"\x1b]0\a", 250, -1}}) {
    KeyReader reader;
    std::vector<KeyEvent> out;
    reader.feed(w.bytes, out, std::chrono::milliseconds(w.fed_ms));
    const Nanos want =
        w.give_up_ms < 0 ? Nanos(-1) : Nanos(std::chrono::milliseconds(w.give_up_ms));
    EXPECT_EQ(reader.give_up_at(), want) << testing::PrintToString(std::string(w.bytes));
  }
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
