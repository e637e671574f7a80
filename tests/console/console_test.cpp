// The console: its framed box, its tone routine, and its waits, tones and line input.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/border.h"
#include "console/cp437.h"
#include "console/headless.h"
#include "console/sounds.h"

namespace con {
namespace {

struct Rig {
  explicit Rig(std::string_view keys = {}) : backend(keys) {}
  HeadlessBackend backend;
  RecordingSpeaker speaker;
  Console con{backend, speaker};
};

// The expected glyph of every cell of a box drawn on a blank screen.
char32_t expected_cell(int col, int row, int ulx, int uly, int lrx, int lry) {
  const bool top = row == uly, bottom = row == lry - 1;
  const bool left = col == ulx + 1, right = col == lrx;
  const bool in_cols = col >= ulx + 1 && col <= lrx, in_rows = row >= uly && row <= lry - 1;
  if (!in_cols || !in_rows) return U' ';
  if (top) return left ? U'╔' : right ? U'╗' : U'═';
  if (bottom) return left ? U'╚' : right ? U'╝' : U'═';
  if (left || right) return U'║';
  return U' ';
}

TEST(Border, DrawsTheFrameAndLeavesTheInteriorAsTheWindow) {
  struct Case {
    int ulx, uly, lrx, lry;
  } cases[] = {{1, 4, 79, 7},   {1, 10, 79, 15}, {1, 1, 78, 10},
               {1, 10, 78, 22}, {5, 3, 10, 6},   {1, 7, 80, 25}};
  for (const auto& c : cases) {
    Rig rig;
    const Screen& s = rig.con.screen();
    rig.con.print(std::string(80 * 24, '.'));  // something to clear
    rig.con.window(1, 1, 80, 25);
    rig.con.clrscr();
    border(rig.con, c.ulx, c.uly, c.lrx, c.lry);
    const std::string name = "border(" + std::to_string(c.ulx) + "," + std::to_string(c.uly) + "," +
                             std::to_string(c.lrx) + "," + std::to_string(c.lry) + ")";
    for (int row = 1; row <= kRows; ++row)
      for (int col = 1; col <= kCols; ++col)
        ASSERT_EQ(cp437_to_unicode(s.at(col, row)),
                  expected_cell(col, row, c.ulx, c.uly, c.lrx, c.lry))
            << name << " at column " << col << ", row " << row;
    EXPECT_EQ(s.current_window(), (Rect{c.ulx + 3, c.uly + 1, c.lrx - 2, c.lry - 2})) << name;
    EXPECT_EQ(s.cursor_col(), c.ulx + 3) << name;
    EXPECT_EQ(s.cursor_row(), c.uly + 1) << name;
  }
}

TEST(Border, StacksBoxesAndCountsGotoxyInsideTheInterior) {
  Rig rig;
  border(rig.con, 1, 1, 79, 4);
  border(rig.con, 1, 4, 79, 7);
  const Screen& s = rig.con.screen();
  EXPECT_EQ(cp437_to_unicode(s.at(2, 3)), U'╚');
  EXPECT_EQ(cp437_to_unicode(s.at(2, 4)), U'╔');
  EXPECT_EQ(cp437_to_unicode(s.at(2, 6)), U'╚');
  EXPECT_EQ(s.current_window(), (Rect{4, 5, 77, 5}));

  border(rig.con, 1, 10, 79, 15);
  rig.con.gotoxy(1, 3);
  EXPECT_EQ(s.cursor_col(), 4);
  EXPECT_EQ(s.cursor_row(), 13);
}

TEST(Border, TooSmallARectangleEndsBlankAndStaysTheWindow) {
  for (auto [w, h] : {std::pair{4, 5}, {8, 2}}) {
    Rig rig;
    rig.con.print(std::string(80 * 10, '#'));
    border(rig.con, 3, 2, static_cast<std::int16_t>(3 + w), static_cast<std::int16_t>(2 + h));
    const Screen& s = rig.con.screen();
    EXPECT_EQ(s.current_window(), (Rect{3, 2, 3 + w, 2 + h})) << w << "x" << h;
    for (int row = 2; row <= 2 + h; ++row)
      for (int col = 3; col <= 3 + w; ++col) EXPECT_EQ(s.at(col, row), ' ') << col << "," << row;
    EXPECT_EQ(s.at(2, 2), '#');
  }
}

TEST(Sounds, OneToneThenItsPauseOnTheClock) {
  Rig rig;
  sounds(rig.con, 1000, 100, 100);
  EXPECT_EQ(rig.speaker.tones(), (std::vector<Tone>{{1000, 0, 100}}));
  EXPECT_EQ(rig.backend.now_ms(), 200);
  EXPECT_FALSE(rig.speaker.sounding());
}

TEST(Console, IgnoresFrequenciesBelow19) {
  Rig rig;
  rig.con.sound(18);
  rig.con.delay(5);
  rig.con.sound(19);
  rig.con.delay(5);
  rig.con.nosound();
  EXPECT_EQ(rig.speaker.tones(), (std::vector<Tone>{{19, 5, 10}}));
}

TEST(Console, AFrequencyBelow19LeavesATheSoundingToneAsItIs) {
  Rig rig;
  rig.con.sound(0);  // silent: stays silent
  rig.con.sound(18);
  rig.con.delay(5);
  rig.con.sound(1000);
  for (const std::uint16_t hz : {0, 1, 18}) {  // sounding: the tone goes on unchanged
    rig.con.delay(5);
    rig.con.sound(hz);
  }
  rig.con.delay(5);
  rig.con.nosound();
  EXPECT_EQ(rig.speaker.tones(), (std::vector<Tone>{{1000, 5, 25}}));
}

TEST(Console, PresentsTheScreenWheneverItWaits) {
  Rig rig("k");
  rig.con.print("A");
  rig.con.delay(1);
  EXPECT_EQ(rig.backend.shown().at(1, 1), 'A');
  rig.con.print("B");
  EXPECT_EQ(rig.con.getch(), 'k');
  EXPECT_EQ(rig.backend.shown().at(2, 1), 'B');
  EXPECT_THROW(rig.con.getch(), ScriptExhausted);
}

TEST(Console, LineInputEchoesEditsAndStaysInsideItsField) {
  struct Case {
    const char* name;
    std::string keys;
    std::string line;
    std::string echoed;
    int refusals;
  } cases[] = {
      {"plain", "42\r", "42", "42", 0},
      {"backspace edits", "45\b\b7\r", "7", "7", 0},
      {"delete key edits too",
       "45\x7f"
       "6\r",
       "46", "46", 0},
      {"backspace on an empty line", "\b1\r", "1", "1", 0},
      {"ten keys into nine", "1234567890\r", "123456789", "123456789", 1},
      {"control keys refused", "1\x1b\t2\r", "12", "12", 2},
      {"ctrl-z ends the line", "12\x1a", "12", "12", 0},
      {"line feed ends it too", "3\n", "3", "3", 0},
  };
  for (const auto& c : cases) {
    Rig rig(c.keys);
    rig.con.print("Code: ");
    EXPECT_EQ(rig.con.gets(9), c.line) << c.name;
    EXPECT_EQ(rig.con.screen().row_text(1).substr(6, 10),
              (c.echoed + std::string(10, ' ')).substr(0, 10))
        << c.name;
    EXPECT_EQ(static_cast<int>(rig.speaker.tones().size()), c.refusals) << c.name;
    for (const Tone& t : rig.speaker.tones()) {
      EXPECT_EQ(t.hz, kRefuseHz) << c.name;
      EXPECT_EQ(t.end_ms - t.start_ms, kRefuseMs) << c.name;
    }
  }
}

TEST(Console, LineInputAfterACtrlZReadsTheKeyboardAsUsual) {
  Rig rig(
      "5\x1a"
      "7\r");
  EXPECT_EQ(rig.con.gets(9), "5");
  EXPECT_EQ(rig.con.gets(9), "7");
}

TEST(Console, SpecialKeysAreRefusedInLineInput) {
  Rig rig;
  rig.backend.type_key(kKeySpecial + 3);
  rig.backend.type("8\r");
  EXPECT_EQ(rig.con.gets(9), "8");
  EXPECT_EQ(rig.speaker.tones().size(), 1u);
}

TEST(Console, DelaysAndTonesAreLaidEndToEnd) {
  Rig rig("k");
  for (int i = 0; i < 50; ++i) sounds(rig.con, 1000, 30, 0);
  EXPECT_EQ(rig.backend.now_ms(), 1500);
  EXPECT_EQ(rig.speaker.tones().back(), (Tone{1000, 1470, 1500}));
  rig.con.getch();
  rig.con.delay(10);
  EXPECT_EQ(rig.backend.now_ms(), 1510);
}

// A host that loses time: drawing takes a while and sleeps wake late. A run is timed from the
// moment its first frame is shown, laid on absolute deadlines so lost time is made up, and begun
// afresh from the present once it has fallen more than 250 ms behind.
TEST(Console, ARunMakesUpLostTimeUpToTheLagLimit) {
  using std::chrono::milliseconds;
  const struct {
    const char* name;
    int draw_ms;
    std::vector<int> late_ms;  // how late each sleep wakes
    int oversleep_ms;          // and every sleep after those
    std::vector<Tone> tones;
    std::int64_t end_ms;
  } cases[] = {
      {"no time lost", 0, {}, 0, {{1000, 0, 30}, {1500, 30, 60}, {2000, 60, 90}}, 90},
      {"the first tone starts once its frame is drawn",
       2,
       {},
       0,
       {{1000, 2, 32}, {1500, 32, 62}, {2000, 62, 92}},
       92},
      {"every sleep wakes 5 ms late",
       0,
       {},
       5,
       {{1000, 0, 30}, {1500, 30, 60}, {2000, 60, 90}},
       95},
      {"250 ms behind: made up", 0, {250}, 0, {{1000, 0, 30}, {1500, 30, 60}, {2000, 60, 90}}, 280},
      {"251 ms behind: begun afresh",
       0,
       {251},
       0,
       {{1000, 0, 281}, {1500, 281, 311}, {2000, 311, 341}},  // the first sounds on meanwhile
       341},
      {"begun afresh once its frame is drawn",
       2,
       {300},
       0,
       {{1000, 2, 334}, {1500, 334, 364}, {2000, 364, 394}},
       394},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.backend.draw_time = milliseconds(c.draw_ms);
    for (const int late : c.late_ms) rig.backend.late_wakes.push_back(milliseconds(late));
    rig.backend.oversleep = milliseconds(c.oversleep_ms);
    for (const std::uint16_t hz : {1000, 1500, 2000}) {
      rig.con.sound(hz);
      rig.con.delay(30);
    }
    rig.con.nosound();
    EXPECT_EQ(rig.speaker.tones(), c.tones) << c.name;
    EXPECT_EQ(rig.backend.now_ms(), c.end_ms) << c.name;
  }
}

TEST(Console, AKeyEndsTheRunAndTheNextIsTimedFromItsFrame) {
  Rig rig("k");
  rig.backend.draw_time = std::chrono::milliseconds(2);
  sounds(rig.con, 1000, 30, 0);  // drawn by 2 ms, the pause's frame by 34 ms
  rig.con.getch();               // drawn by 36 ms
  rig.con.delay(10);             // its first frame by 38 ms
  EXPECT_EQ(rig.speaker.tones(), (std::vector<Tone>{{1000, 2, 32}}));
  EXPECT_EQ(rig.backend.now_ms(), 48);
}

}  // namespace
}  // namespace con

namespace con {
namespace {

using std::chrono::milliseconds;

TEST(SliceFits, RoomForTwiceTheLongestSliceAndTheMargin) {
  const struct {
    int now_ms, deadline_ms, longest_ms;
    bool fits;
  } cases[] = {
      {0, 30, 0, true},     // the first slice: only the margin is asked for
      {29, 30, 0, true},    // exactly the margin left
      {30, 30, 0, false},   // at the deadline
      {27, 30, 1, true},    // 27 + 2 + 1 = 30
      {28, 30, 1, false},   // one past
      {10, 30, 10, false},  // a slice as long as the one before would end at the deadline
      {0, 30, 14, true},    // 28 + 1 = 29
      {0, 30, 15, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        slice_fits(milliseconds(c.now_ms), milliseconds(c.deadline_ms), milliseconds(c.longest_ms)),
        c.fits)
        << c.now_ms << " / " << c.deadline_ms << " / " << c.longest_ms;
}

// Work whose every slice takes `cost` on the virtual clock.
struct Chores final : SlicedWork {
  Chores(HeadlessBackend& b, milliseconds c, int n) : backend(b), cost(c), left(n) {}
  bool done() const override { return left == 0; }
  void step() override {
    backend.spend(cost);
    --left;
    ++steps;
  }
  HeadlessBackend& backend;
  milliseconds cost;
  int left;
  int steps = 0;
};

// The lookup's dots with work done in them: the same frames at the same times, the same
// deadlines, as many slices in each as fit before its deadline.
TEST(Console, WorkInADelayKeepsItsFramesAndDeadlines) {
  struct Dots {
    std::vector<std::pair<std::string, std::int64_t>> frames;  // row 1 and the clock at each
    std::vector<std::int64_t> ends;                            // the clock after each delay
    std::vector<int> slices;                                   // done in each delay
  };
  auto run = [](int cost_ms, int work) {
    Rig rig;
    Dots d;
    rig.backend.on_present = [&](const Screen& s, std::int64_t ms) {
      d.frames.emplace_back(s.row_text(1), ms);
    };
    Chores chores(rig.backend, milliseconds(cost_ms), work);
    for (int k = 0; k < 20; ++k) {
      rig.con.print(".");
      const int before = chores.steps;
      if (work < 0) {
        rig.con.delay(30);
      } else {
        rig.con.delay(30, chores);
      }
      d.slices.push_back(chores.steps - before);
      d.ends.push_back(rig.backend.now_ms());
    }
    return d;
  };
  const Dots plain = run(0, -1);
  ASSERT_EQ(plain.ends.back(), 600);
  auto slices = [](std::initializer_list<int> head) {
    std::vector<int> v(head);
    v.resize(20, 0);
    return v;
  };
  const struct {
    const char* name;
    int cost_ms, work;
    std::vector<int> slices;
    std::int64_t late_ms;  // the first delay's end past its deadline
  } cases[] = {
      {"free slices: all in the first dot", 0, 100000, slices({100000}), 0},
      {"1 ms slices: 28 a dot, the last 2 ms kept free", 1, 50, slices({28, 22}), 0},
      {"10 ms slices: one a dot", 10, 3, slices({1, 1, 1}), 0},
      // The guess halves at each wait, so a 29 ms slice is tried again at the next dot's start
      // and ends 1 ms before its deadline.
      {"29 ms slices: one a dot", 29, 5, slices({1, 1, 1, 1, 1}), 0},
      {"no work", 5, 0, slices({}), 0},
      // A first slice longer than the wait cannot be foreseen: the one deadline it overruns.
      // Once the guess has halved back to fit, the next one overruns too: two dots later.
      {"a 40 ms first slice", 40, 2, slices({1, 0, 1}), 10},
  };
  for (const auto& c : cases) {
    const Dots d = run(c.cost_ms, c.work);
    EXPECT_EQ(d.slices, c.slices) << c.name;
    EXPECT_EQ(d.ends.front(), plain.ends.front() + c.late_ms) << c.name;
    if (c.late_ms == 0) {
      EXPECT_EQ(d.frames, plain.frames) << c.name;
      EXPECT_EQ(d.ends, plain.ends) << c.name;
    }
  }
}

TEST(SliceEstimate, AtLeastTheLastSliceHalvingAfterShorterOnesAndAtEachWait) {
  // Each step is a slice of that many ms, or -1 for the start of a wait; the guess after it.
  const struct {
    const char* name;
    std::vector<int> steps;
    std::vector<double> guesses;
  } cases[] = {
      {"none yet", {}, {}},
      {"the first slice", {4}, {4}},
      {"a longer one takes over", {4, 10}, {4, 10}},
      {"a stall halves away after it", {1, 20, 1, 1, 1, 1, 1}, {1, 20, 10, 5, 2.5, 1.25, 1}},
      {"and at each wait", {20, -1, -1, -1}, {20, 10, 5, 2.5}},
      {"a wait with no guess", {-1, 2}, {0, 2}},
  };
  for (const auto& c : cases) {
    SliceEstimate e;
    std::vector<double> guesses;
    for (int step : c.steps) {
      if (step < 0) {
        e.new_wait();
      } else {
        e.took(milliseconds(step));
      }
      guesses.push_back(std::chrono::duration<double, std::milli>(e.guess()).count());
    }
    EXPECT_EQ(guesses, c.guesses) << c.name;
  }
}

// Work whose i-th slice takes `costs[i]` ms on the virtual clock; each slice also notes whether
// the frame shown then had been let out to the screen.
struct Paced final : SlicedWork {
  Paced(HeadlessBackend& b, std::vector<int> c) : backend(b), costs(std::move(c)) {}
  bool done() const override { return next == costs.size(); }
  void step() override {
    backend.spend(milliseconds(costs[next++]));
    const auto out = backend.let_out().cells(), shown = backend.shown().cells();
    if (!std::equal(out.begin(), out.end(), shown.begin())) frame_held = true;
  }
  HeadlessBackend& backend;
  std::vector<int> costs;
  std::size_t next = 0;
  bool frame_held = false;  // a slice ran before its frame was let out
};

// The lookup's dots over several lookups in one run, each lookup's search a new piece of work:
// one slow slice in the first costs that lookup at most, and every later lookup is done inside
// its dots, with the frames and deadlines of plain dots.
TEST(Console, OneSlowSliceCostsOnlyItsOwnWork) {
  constexpr int kSlices = 500;  // 1 ms each: about 18 dots' worth
  const struct {
    const char* name;
    int stall_ms;  // the first lookup's third slice
  } cases[] = {
      {"no stall", 1},
      {"a 20 ms stall", 20},
      {"a stall as long as a dot", 30},
      {"a 100 ms stall", 100},
  };
  for (const auto& c : cases) {
    Rig rig;
    std::vector<std::int64_t> dot_frames;  // the clock at each frame showing a new dot
    std::size_t dots = 0;
    rig.backend.on_present = [&](const Screen& s, std::int64_t ms) {
      const std::size_t n = s.row_text(1).find_last_not_of(' ') + 1;
      if (n > dots) dot_frames.push_back(ms);
      dots = n;
    };
    for (int lookup = 0; lookup < 4; ++lookup) {
      std::vector<int> costs(kSlices, 1);
      if (lookup == 0) costs[2] = c.stall_ms;
      Paced search(rig.backend, costs);
      rig.con.clrscr();
      dots = 0;
      dot_frames.clear();
      const std::int64_t start = rig.backend.now_ms();
      for (int k = 0; k < 20; ++k) {
        rig.con.print(".");
        rig.con.delay(30, search);
      }
      EXPECT_FALSE(search.frame_held) << c.name << ", lookup " << lookup;
      if (lookup == 0) continue;
      EXPECT_TRUE(search.done()) << c.name << ", lookup " << lookup << ": " << search.next;
      std::vector<std::int64_t> plain;
      for (int k = 0; k < 20; ++k) plain.push_back(start + 30 * k);
      EXPECT_EQ(dot_frames, plain) << c.name << ", lookup " << lookup;
      EXPECT_EQ(rig.backend.now_ms(), start + 600) << c.name << ", lookup " << lookup;
      rig.backend.type(" ");
      rig.con.getch();  // the result's key ends the run, as the lookup's does
    }
  }
}

}  // namespace
}  // namespace con
