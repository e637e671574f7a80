// DOS text files: the bounded read, reading across block edges, opening, stopping.
#include "inventory/dosfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/stop.h"
#include "inventory/journal.h"
#include "tests/support/files.h"
#include "tests/support/root.h"

namespace inv {
namespace {

using namespace std::string_literals;

// A file holding exactly these bytes, read through an anonymous memory file.
std::unique_ptr<DosFile> file_of(const std::string& bytes) {
  return DosFile::from_descriptor(qv::testing::memory_file(bytes));
}

// One bounded read and what it must leave behind.
struct Step {
  // The buffer size handed to the read, closing NUL included, so at most n - 1 characters come
  // back.
  std::size_t n;
  std::optional<std::string> text;  // nullopt: the read fails
  bool eof;                         // the condition after the read
};

// The steps share one open file, so each starts where the one before it stopped.
struct ReadCase {
  const char* name;
  std::string data;
  std::vector<Step> steps;
};

// Runs the reads in order; a failed read must leave the buffer as it was.
void run_reads(DosFile& f, const ReadCase& c) {
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    // One byte more than the read is told of, filled with a mark: a size of 0 still has a buffer
    // to point to, and a failed read that touched any byte shows up.
    std::string buf(s.n + 1, '#');
    std::size_t taken = 99;
    bool ok = f.read(buf.data(), s.n, taken);
    std::string where = std::string(c.name) + ", read " + std::to_string(i + 1);
    // The text may be looked at only after this check: an ASSERT leaves this function at once,
    // while the caller's loop goes on with its next case.
    ASSERT_EQ(ok, s.text.has_value()) << where;
    if (ok) {
      // Built from the count, not up to a NUL, so that "a\0b\n" is compared whole.
      EXPECT_EQ(std::string(buf.data(), taken), *s.text) << where;
      EXPECT_EQ(buf[taken], '\0') << where;
    } else {
      EXPECT_EQ(buf, std::string(s.n + 1, '#')) << where;
    }
    // The end is noticed when a read runs into it, not when the last byte is handed out: "abc"
    // read with size 4 leaves eof false, and the next read fails and sets it.
    EXPECT_EQ(f.eof(), s.eof) << where;
  }
}

// A read stops after a line feed or at n - 1 characters, and what is left of the line waits for
// the next read: "abcd\n" with size 5 gives "abcd", then "\n". Carriage returns are dropped
// without using up room, and a Ctrl-Z ends the file for good.
TEST(BoundedRead, Rules) {
  // 254 characters fill a buffer of 255, so the line feed behind them has to come from a read of
  // its own.
  const std::string x254(254, 'x');
  const std::vector<ReadCase> cases = {
      {"shorter than n-1",
       "abc\ndef\n",
       {{10, "abc\n", false}, {10, "def\n", false}, {10, {}, true}}},
      {"exactly n-1", "abcd\n", {{5, "abcd", false}, {5, "\n", false}, {5, {}, true}}},
      {"longer than n-1", "abcdefgh\n", {{4, "abc", false}, {4, "def", false}, {4, "gh\n", false}}},
      {"254 characters, size 255",
       x254 + "\n",
       {{255, x254, false}, {255, "\n", false}, {255, {}, true}}},
      {"255 characters, size 255", x254 + "x\n", {{255, x254, false}, {255, "x\n", false}}},
      {"CR LF", "ab\r\ncd\r\n", {{10, "ab\n", false}, {10, "cd\n", false}, {10, {}, true}}},
      {"LF alone", "ab\ncd\n", {{10, "ab\n", false}, {10, "cd\n", false}, {10, {}, true}}},
      {"CR mid-line", "a\rb\r\n", {{10, "ab\n", false}}},
      {"CRs are not characters", "a\r\r\rbc\n", {{3, "ab", false}, {3, "c\n", false}}},
      {"Ctrl-Z mid-line",
       "ab\x1a"
       "cd\n",
       {{10, "ab", true}, {10, {}, true}}},
      {"Ctrl-Z mid-file",
       "ab\n\x1a"
       "cd\n",
       {{10, "ab\n", false}, {10, {}, true}}},
      {"no final line end", "ab\ncd", {{10, "ab\n", false}, {10, "cd", true}, {10, {}, true}}},
      {"n-1 taken at the very end", "abc", {{4, "abc", false}, {4, {}, true}}},
      {"empty file", "", {{10, {}, true}, {10, {}, true}}},
      {"only CRs left", "ab\n\r\r", {{10, "ab\n", false}, {10, {}, true}}},
      {"NUL is a character", "a\0b\n"s, {{10, "a\0b\n"s, false}}},
      {"size 1 takes nothing", "abc", {{1, "", false}, {4, "abc", false}}},
      {"size 0 fails", "abc", {{0, {}, false}, {4, "abc", false}}},
  };
  for (const auto& c : cases) {
    auto f = file_of(c.data);
    run_reads(*f, c);
  }
}

TEST(BoundedRead, AcrossBlockEdges) {
  // The data is built around the block size, so that the special bytes fall on an edge. With B - 1
  // letters in front, the CR is the last byte of the first block and its LF the first byte of the
  // second.
  constexpr std::size_t B = DosFile::kBlock;
  const std::string big(2 * B, 'a');
  const std::vector<ReadCase> cases = {
      {"line straddling the edge",
       std::string(B - 10, 'a') + "\nstraddling-the-block-edge\nend\n",
       {{2 * B, std::string(B - 10, 'a') + "\n", false},
        {100, "straddling-the-block-edge\n", false},
        {100, "end\n", false}}},
      {"CR LF split by the edge",
       std::string(B - 1, 'a') + "\r\nnext\r\n",
       {{2 * B, std::string(B - 1, 'a') + "\n", false}, {100, "next\n", false}, {100, {}, true}}},
      {"Ctrl-Z in the second block",
       std::string(B + 100, 'a') + "\nafter\n\x1ahidden\n",
       {{2 * B, std::string(B + 100, 'a') + "\n", false},
        {100, "after\n", false},
        {100, {}, true}}},
      {"CRs filling a whole block",
       std::string(1, 'a').append(B + 5, '\r').append("b\n"),
       {{10, "ab\n", false}}},
  };
  for (const auto& c : cases) {
    auto f = file_of(c.data);
    run_reads(*f, c);
  }
}

// A line counts once its line feed has been passed. Asked for 2 lines, "1\n2\n" gives 2 with eof
// still false, while "1\n2" gives 1 and eof, the open last line being used up but not counted.
TEST(SkipLines, CountsWholeLinesAndStopsAtTheEnd) {
  constexpr std::size_t B = DosFile::kBlock;
  struct Case {
    const char* name;
    std::string data;
    std::uint64_t ask, skipped;
    bool eof;
    std::optional<std::string> next;  // the read after the skip
  };
  const std::vector<Case> cases = {
      {"short lines", "1\n2\n3\n", 2, 2, false, "3\n"},
      {"last line with its end", "1\n2\n", 2, 2, false, {}},
      {"last line without its end", "1\n2", 2, 1, true, {}},
      {"empty file", "", 1, 0, true, {}},
      {"a line longer than a block", std::string(3 * B, 'a') + "\nnext\n", 1, 1, false, "next\n"},
      {"CR LF split by the edge", std::string(B - 1, 'a') + "\r\nnext\n", 1, 1, false, "next\n"},
      {"Ctrl-Z ends the lines",
       "1\n2\n\x1a"
       "3\n4\n",
       3,
       2,
       true,
       {}},
      {"Ctrl-Z in the second block", std::string(B + 3, 'a') + "\n\x1a\n\n", 3, 1, true, {}},
      {"skipping nothing", "1\n", 0, 0, false, "1\n"},
  };
  for (const auto& c : cases) {
    auto f = file_of(c.data);
    EXPECT_EQ(f->skip_lines(c.ask), c.skipped) << c.name;
    // Checked before the next read, which may itself run into the end and change the answer.
    EXPECT_EQ(f->eof(), c.eof) << c.name;
    EXPECT_EQ(f->read_string(100), c.next) << c.name;
  }
}

TEST(SkipLines, ManyLinesOverManyBlocks) {
  std::string data;
  // Two lines in three end in CR LF, the third in LF alone, and the growing numbers shift where
  // the line ends fall in a block.
  for (int i = 1; i <= 100000; ++i) data += std::to_string(i) + (i % 3 ? "\r\n" : "\n");
  auto f = file_of(data);
  EXPECT_EQ(f->skip_lines(12345), 12345u);
  EXPECT_EQ(f->read_string(100), "12346\n");
  EXPECT_TRUE(f->skip_line());
  // 12345 lines skipped, one read and one more skipped make 12347, so a request far past the end
  // must report the 87653 that are left.
  EXPECT_EQ(f->skip_lines(1'000'000), 100000u - 12347u);
  EXPECT_TRUE(f->eof());
}

TEST(DosFileSource, APipeReadsLikeAFile) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string data = "one\r\ntwo";
  ASSERT_EQ(write(p[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // With the writing end still open, a read past "two" would wait for more bytes instead of
  // meeting the end.
  close(p[1]);
  auto f = DosFile::from_descriptor(p[0]);
  EXPECT_EQ(f->read_string(10), "one\n");
  EXPECT_EQ(f->read_string(10), "two");
  EXPECT_TRUE(f->eof());
}

TEST(DosFileSource, AReadErrorEndsTheFile) {
  // Reading a descriptor open for writing only fails every time; that must end the file,
  // not loop.
  int fd = qv::testing::memory_file("");
  // Opening the /proc entry gives a second, write-only descriptor on the same memory file, which
  // stays usable after the first one is closed.
  int wfd = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
  close(fd);
  ASSERT_GE(wfd, 0);
  auto f = DosFile::from_descriptor(wfd);
  char buf[8] = "keep";
  EXPECT_FALSE(f->read(buf, sizeof buf));
  EXPECT_STREQ(buf, "keep");
  EXPECT_TRUE(f->eof());
  // The error has ended the file for skipping too: no lines counted and no further wait.
  EXPECT_EQ(f->skip_lines(5), 0u);
}

// GoogleTest makes a new fixture object for each test, so tests built on this one do not share a
// directory.
class ScratchDir : public ::testing::Test {
 protected:
  std::filesystem::path at(const char* name) const { return scratch.path() / name; }

  qv::testing::ScratchDir scratch;
};

TEST_F(ScratchDir, WhatCannotBeOpened) {
  scratch.write("items", "1\n");
  scratch.write("locked", "1\n");
  chmod(at("locked").c_str(), 0);
  std::filesystem::create_directory(at("dir"));
  std::filesystem::create_symlink(at("nowhere"), at("broken"));
  std::filesystem::create_symlink(at("items"), at("link"));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);

  // Read as a DosFile, or written as the sale journal is (JournalWriter: never through a link).
  enum class M { read, journal };
  struct Case {
    const char* name;
    const char* file;
    M mode;
    bool opens;
  };
  const Case cases[] = {
      {"regular file", "items", M::read, true},
      {"link to a regular file", "link", M::read, true},
      {"missing", "missing", M::read, false},
      {"directory", "dir", M::read, false},
      {"directory, written as the journal", "dir", M::journal, false},
      {"broken link", "broken", M::read, false},
      {"FIFO", "fifo", M::read, false},
      {"FIFO, written as the journal", "fifo", M::journal, false},
      {"no permission", "locked", M::read, false},
  };
  const qv::testing::ModesBindRoot modes;  // root would read the locked file anyway
  ASSERT_EQ(modes.bound(), geteuid() == 0) << "root's capabilities to pass the modes";
  alarm(10);  // an open that waits for a FIFO's writer ends the test instead of hanging it
  for (const auto& c : cases) {
    const bool opened = c.mode == M::read ? DosFile::open(at(c.file)) != nullptr
                                          : JournalWriter::open(at(c.file)) != nullptr;
    EXPECT_EQ(opened, c.opens) << c.name;
  }
  alarm(0);
}

// A stop asked for from outside (a signal) is noticed before the next block is read, so no
// file is too large to stop in: a read that the block in hand serves still goes on.
TEST(DosFile, APendingStopEndsTheReadAtTheNextBlock) {
  // The first block holds "first\n" and the start of the x line, enough for the four characters
  // read below. The end of that line lies three blocks further on, so skipping it has to fetch
  // more.
  const std::string data = "first\n" + std::string(3 * DosFile::kBlock, 'x') + "\nlast\n";
  struct Case {
    const char* name;
    bool read_first;     // read line 1 (its block comes in) before the stop is asked for
    std::uint64_t skip;  // then skip this many lines
    bool stops;
  } cases[] = {
      {"asked before the first block", false, 1, true},
      {"served by the block in hand", true, 0, false},
      {"a skip past the block in hand", true, 1, true},
  };
  // The hook is set on the class, not on one file, so it also acts on files opened later, until it
  // is cleared at the end of the test.
  DosFile::check_for_stops(con::stop_if_requested);  // as the register hands it in
  for (const auto& c : cases) {
    auto f = file_of(data);
    if (c.read_first) {
      EXPECT_EQ(f->read_string(10), "first\n") << c.name;
    }
    con::request_stop(128 + SIGTERM);
    try {
      if (c.skip == 0) {
        EXPECT_EQ(f->read_string(5), "xxxx") << c.name;
      }
      f->skip_lines(c.skip);
      // Reached only when nothing was thrown, which is right just for the case that the block in
      // hand serves.
      EXPECT_FALSE(c.stops) << c.name << ": the read went on";
    } catch (const con::StopRequest& stop) {
      EXPECT_TRUE(c.stops) << c.name;
      EXPECT_EQ(stop.status, 143) << c.name;
    }
    // A request left standing would stop the next case at its first block, before its own was
    // made.
    con::clear_stop();
  }
  DosFile::check_for_stops(nullptr);
}

}  // namespace
}  // namespace inv
