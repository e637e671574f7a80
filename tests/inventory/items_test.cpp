// Finding an item by its code, the pieces each reader takes, and the journal's records.
#include "inventory/items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/stop.h"
#include "inventory/convert.h"
#include "inventory/item_search.h"
#include "inventory/journal.h"
#include "tests/support/files.h"

namespace inv {
namespace {

std::unique_ptr<DosFile> file_of(const std::string& bytes) {
  return DosFile::from_descriptor(qv::testing::memory_file(bytes));
}

// An item line laid out in its columns, the price written from its first column as given.
std::string item_line(const std::string& number, const std::string& name,
                      const std::string& price) {
  // The head fills 54 columns, so the price starts in column 55; it is neither padded nor cut,
  // which lets a case pass in a price that is too wide.
  return item_head(number, name) + price;
}

// The given end applies to the last line alone, the others end in CR LF: an empty end leaves the
// last line open.
std::string numbered_lines(int count, const char* end) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + (i < count ? "\r\n" : end);
  return s;
}

// The item's first piece after finding it, as the lookup reads it; nullopt when not found.
std::optional<std::string> looked_up(const std::string& data, std::int32_t code) {
  // A successful find leaves the file at the start of the item's line. It can still succeed with
  // nothing behind it, and then the read below gives the nullopt.
  auto f = file_of(data);
  if (!find_item(*f, code)) return std::nullopt;
  return f->read_string(255);
}

// The same, found by the search in slices, one block at a time.
std::optional<std::string> searched_in_slices(const std::string& data, std::int32_t code) {
  // The search moves the file it was given, so once it is done the item is read from that same
  // file.
  auto f = file_of(data);
  ItemSearch search(*f, code);
  while (!search.done()) search.step();
  // Tells a search that ran out of lines from one that reached the item; done() is true for both.
  if (!search.found()) return std::nullopt;
  return f->read_string(255);
}

// Item n stands on line n, so finding it means skipping n - 1 lines, however long they are. Codes
// below 1 name no line, and lines behind a Ctrl-Z do not exist. 32768 and 32769 lie just past what
// 16 signed bits hold.
TEST(FindItem, CodeIsTheLineNumber) {
  const std::string ten = numbered_lines(10, "\r\n");
  const std::string ten_open = numbered_lines(10, "");
  const std::string many = numbered_lines(40000, "\n");
  const std::string long_first = std::string(300, 'a') + "\r\nsecond\r\n";
  const std::string huge_first = std::string(1 << 20, 'b') + "\r\nsecond\r\n";
  const std::string ctrl_z = "one\r\ntwo\r\n\x1athree\r\n";
  const struct {
    const char* name;
    // Only a reference, so the big texts are not copied into the table; they are locals declared
    // above it and outlive it.
    const std::string& data;
    std::int32_t code;
    std::optional<std::string> first;
  } cases[] = {
      {"code 0 names no line", ten, 0, std::nullopt},
      {"code -5 names no line", ten, -5, std::nullopt},
      {"smallest code", ten, INT32_MIN, std::nullopt},
      {"code 1", ten, 1, "line 1\n"},
      {"code 10", ten, 10, "line 10\n"},
      {"code 10, no final line end", ten_open, 10, "line 10"},
      {"code 11", ten, 11, std::nullopt},
      {"code 11, no final line end", ten_open, 11, std::nullopt},
      {"code 32768", many, 32768, "line 32768\n"},
      {"code 32769", many, 32769, "line 32769\n"},
      {"code 40000", many, 40000, "line 40000\n"},
      {"code 40001", many, 40001, std::nullopt},
      {"after a 300-character line", long_first, 2, "second\n"},
      {"after a 1 MB line", huge_first, 2, "second\n"},
      {"past a 1 MB line and the end", huge_first, 3, std::nullopt},
      {"before a Ctrl-Z", ctrl_z, 2, "two\n"},
      {"at a Ctrl-Z", ctrl_z, 3, std::nullopt},
      {"past a Ctrl-Z", ctrl_z, 4, std::nullopt},
      {"largest code", ten, INT32_MAX, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looked_up(c.data, c.code), c.first) << c.name;
    EXPECT_EQ(searched_in_slices(c.data, c.code), c.first) << c.name << ", in slices";
  }
}

// Lines of exactly 64 bytes with their CR LF: 1,024 to a block.
TEST(ItemSearch, EachSliceReadsOneBlock) {
  std::string line(62, 'x');
  line += "\r\n";
  std::string three_blocks;
  for (int i = 0; i < 3 * 1024; ++i) three_blocks += line;
  // The expected slice counts rest on 1,024 lines to a block; with another block size they would
  // mean nothing, so the test stops here.
  ASSERT_EQ(three_blocks.size(), 3 * DosFile::kBlock);
  const struct {
    std::int32_t code;
    int slices;
    bool found;
  } cases[] = {
      {0, 0, false},
      {1, 0, true},
      {2, 1, true},
      {1025, 1, true},
      {1026, 2, true},
      {3072, 3, true},
      {3073, 3, true},   // the skip ends with the file; the
                         // item's read then fails
      {3074, 4, false},  // the fourth read meets the end
  };
  for (const auto& c : cases) {
    auto f = file_of(three_blocks);
    ItemSearch search(*f, c.code);
    int slices = 0;
    while (!search.done()) {
      search.step();
      ++slices;
    }
    EXPECT_EQ(slices, c.slices) << c.code;
    EXPECT_EQ(search.found(), c.found) << c.code;
  }
}

// The 40000 lines fill more than seven blocks, so one step cannot finish the search and a second
// is still to come when the stop is asked for.
TEST(ItemSearch, AStopAskedForActsAtTheNextSlice) {
  DosFile::check_for_stops(con::stop_if_requested);  // as the register hands it in
  auto f = file_of(numbered_lines(40000, "\n"));
  ItemSearch search(*f, 40000);
  search.step();
  ASSERT_FALSE(search.done());
  con::request_stop(143);
  EXPECT_THROW(search.step(), con::StopRequest);
  // The request and the hook both outlive this test's objects. Left in place, they would make the
  // next test's first read throw.
  con::clear_stop();
  DosFile::check_for_stops(nullptr);
}

TEST(FindItem, NotFoundTwoWays) {
  // Past a last line with its line end the skip succeeds and the item's first read fails;
  // without the line end the skip itself meets the end of the file.
  auto closed = file_of(numbered_lines(10, "\r\n"));
  EXPECT_TRUE(find_item(*closed, 11));
  // Ten line ends have been passed and nothing has been read beyond them, so the end is not known
  // yet. A true from find_item is no proof of an item; its first read has to succeed too.
  EXPECT_FALSE(closed->eof());
  EXPECT_FALSE(read_pieces(*closed, kLookupPieces));

  auto open = file_of(numbered_lines(10, ""));
  EXPECT_FALSE(find_item(*open, 11));
  EXPECT_TRUE(open->eof());
}

// The pieces of one line follow each other without a gap. Lookup takes 54 characters, then up to
// 9; add item takes 3, then 52, then up to 9, so its last piece starts in column 56. Once the line
// or the file has ended, the remaining pieces are empty and take nothing from the next line.
TEST(ReadPieces, FromTheItemsOwnLine) {
  const std::string milk = item_line("001", "Milk", "      149");
  const std::string dear = item_line("002", "Caviar", "123456789");
  const std::string next = item_line("003", "Bread", "      275") + "\r\n";
  const std::string short_line = "004 Short";
  const std::string line54 = item_line("005", "Exactly", "").substr(0, 54);
  // Ten digits: add item misses the first and has room for the other nine, which leaves the line
  // feed unread and line_ended false.
  const std::string wide = item_line("006", "Wide price", "1234567890");
  // Copied into vectors because the two layouts differ in length and have to fit one table.
  const std::vector<std::size_t> lookup(kLookupPieces.begin(), kLookupPieces.end());
  const std::vector<std::size_t> add(kAddItemPieces.begin(), kAddItemPieces.end());
  using V = std::vector<std::string>;
  const struct {
    const char* name;
    std::string data;
    std::vector<std::size_t> sizes;
    V pieces;
    bool line_ended;
  } cases[] = {
      {"lookup, well formed",
       milk + "\r\n" + next,
       lookup,
       {milk.substr(0, 54), "      149"},
       false},
      {"add item, well formed",
       milk + "\r\n" + next,
       add,
       {"001", milk.substr(3, 52), "     149\n"},
       true},
      {"add item, price from column 55",
       dear + "\r\n" + next,
       add,
       {"002", dear.substr(3, 52), "23456789\n"},
       true},
      {"lookup, short line", short_line + "\r\n" + next, lookup, {"004 Short\n", ""}, true},
      {"add item, short line", short_line + "\r\n" + next, add, {"004", " Short\n", ""}, true},
      {"lookup, 54 characters", line54 + "\r\n" + next, lookup, {line54, "\n"}, true},
      {"add item, ten-character price",
       wide + "\r\n" + next,
       add,
       {"006", wide.substr(3, 52), "234567890"},
       false},
      {"file ends in the line", short_line, add, {"004", " Short", ""}, false},
      {"file ends after the first piece", "007", add, {"007", "", ""}, false},
      {"Ctrl-Z in the line", "008 Cut\x1a" + next, lookup, {"008 Cut", ""}, false},
  };
  for (const auto& c : cases) {
    auto f = file_of(c.data);
    // Pieces that the line does not reach must come back empty, so a "stale" left standing shows
    // that one was skipped.
    V got(c.sizes.size(), "stale");
    bool line_ended = false;
    ASSERT_TRUE(read_pieces(*f, c.sizes, got, line_ended)) << c.name;
    EXPECT_EQ(got, c.pieces) << c.name;
    // False has two causes: characters or the line feed still unread on the line, or a file that
    // ended before a line feed came.
    EXPECT_EQ(line_ended, c.line_ended) << c.name;
  }
}

// When there is nothing to read, the caller's pieces keep their old content, unlike a short line,
// which empties those it does not reach.
TEST(ReadPieces, NoItemWhenTheFirstReadFails) {
  for (const char* data : {"",
                           "\x1a"
                           "001 Milk\r\n"}) {
    auto f = file_of(data);
    std::vector<std::string> got = {"keep", "keep"};
    bool line_ended = true;
    EXPECT_FALSE(read_pieces(*f, kLookupPieces, got, line_ended));
    EXPECT_EQ(got, (std::vector<std::string>{"keep", "keep"}));
  }
}

TEST(ReadPieces, PricesOfTheLookupAndAddItem) {
  // Lookup reads the price from column 55, add item from 56: a nine-digit price loses its
  // first digit in add item, while the line itself (the journal record) keeps it.
  const std::string line = item_line("002", "Caviar", "123456789") + "\r\n";
  // The file is a temporary that is gone after this statement; the pieces are used further down,
  // so they must not depend on it.
  auto lookup = read_pieces(*file_of(line), kLookupPieces);
  auto add = read_pieces(*file_of(line), kAddItemPieces);
  ASSERT_TRUE(lookup && add);
  EXPECT_EQ(to_cents(lookup->text[1]), 123456789);
  EXPECT_EQ(to_cents(add->text[2]), 23456789);
}

// Laying a line out and taking its fields back, at the columns the screens read.
TEST(ItemLine, FieldsStandInTheirColumns) {
  const struct {
    const char* name;
    std::string line;
    const char* number;
    const char* description;
    const char* price;
  } cases[] = {
      {"numbered", lay_out_item(7, "Milk", 149), "007", "Milk", "      149"},
      {"short fields padded", lay_out_item("A1", "Tea", "5"), " A1", "Tea", "        5"},
      {"a full description", lay_out_item(12, std::string(49, 'd'), 123456789), "012",
       "ddddddddddddddddddddddddddddddddddddddddddddddddd", "123456789"},
      {"a wide price runs on", lay_out_item("001", "Wide", "1234567890"), "001", "Wide",
       "123456789"},
      {"the head alone", item_head("003", "Bread"), "003", "Bread", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(field(c.line, kNumber), c.number) << c.name;
    // The field comes back at its full width, so the start is compared here and the rest must be
    // nothing but blanks.
    EXPECT_EQ(field(c.line, kDescription).substr(0, std::strlen(c.description)), c.description)
        << c.name;
    EXPECT_EQ(field(c.line, kDescription).find_first_not_of(' ', std::strlen(c.description)),
              std::string_view::npos)
        << c.name << ": blanks after the description";
    EXPECT_EQ(field(c.line, kPrice), c.price) << c.name;
    // Offsets 3 and 53 are the separating columns, which belong to none of the three fields.
    EXPECT_EQ(c.line.substr(3, 1) + c.line.substr(53, 1), "  ") << c.name << ": the two blanks";
  }
  EXPECT_EQ(lay_out_item(7, "Milk", 149).size(), 63u);
  EXPECT_EQ(item_head("003", "Bread").size(), 54u);
  // A line that ends before the price column gives an empty field, where a plain substr from that
  // position would throw.
  EXPECT_EQ(field("001 Short", kPrice), "");
}

// Each record takes up one whole line, whatever its length. Of the 120 sevens the price piece
// holds 99, and the 21 left over must be passed by before the next record is read, or they would
// be taken for its number. The price starts in column 55 here, so "      149" keeps its six
// blanks.
TEST(JournalRecords, EachFromItsOwnLine) {
  const std::string milk = item_line("001", "Milk", "      149");
  const std::string bread = item_line("003", "Bread", "      275");
  const std::string overlong = item_line("009", "Overlong", std::string(120, '7'));
  struct Row {
    std::string number, price;
    bool operator==(const Row&) const = default;
  };
  const struct {
    const char* name;
    std::string journal;
    std::vector<Row> rows;
  } cases[] = {
      {"empty journal", "", {}},
      {"with final line end",
       milk + "\r\n" + bread + "\r\n",
       {{"001", "      149\n"}, {"003", "      275\n"}}},
      {"without final line end",
       milk + "\r\n" + bread,
       {{"001", "      149\n"}, {"003", "      275"}}},
      {"an overlong record does not swallow the next",
       overlong + "\r\n" + milk + "\r\n",
       {{"009", std::string(99, '7')}, {"001", "      149\n"}}},
      {"a short record does not swallow the next",
       "010 Short\r\n" + milk + "\r\n",
       {{"010", ""}, {"001", "      149\n"}}},
  };
  for (const auto& c : cases) {
    auto f = file_of(c.journal);
    std::vector<Row> rows;
    while (auto r = read_journal_record(*f)) rows.push_back({r->text[0], r->text[2]});
    // The count is checked on its own, so a lost or extra record is reported as a number.
    EXPECT_EQ(rows.size(), c.rows.size()) << c.name;
    EXPECT_TRUE(rows == c.rows) << c.name;
  }
}

}  // namespace
}  // namespace inv

namespace inv {
namespace {

// A line held in memory is taken apart as the bounded reads take it from a file: add item shows
// the price the sale total will read from the record it writes.
TEST(PiecesOfLine, AsTheBoundedReadsTakeThem) {
  const std::string desc(49, 'd');
  // Lines that end inside each of the three pieces or just at an edge: "00\n" fills the first
  // piece exactly, and 49 letters with one blank fill the second, leaving the line feed alone for
  // the price. The 200 x run past the last piece and have no line feed at all.
  for (const std::string& line : std::vector<std::string>{
           "001 " + desc + "       389\n", "001 " + desc + " 1234567890\n", "001 Short\n",
           "001 " + desc + "\n", "001 " + desc + " \n", "00\n", "\n",
           "001 " + std::string(200, 'x'),
           "001 " + desc +
               "  12345 each day of the week and more, and more, and more, and more\n"}) {
    bool line_ended = false;
    std::array<std::string, 3> from_file;
    auto f = file_of(line);
    ASSERT_TRUE(read_pieces(*f, kJournalPieces, from_file, line_ended)) << line;
    const auto in_memory = pieces_of_line(line, kJournalPieces);
    // Three pieces even for a bare "\n", the missing ones empty; the loop below indexes them
    // without a further check.
    ASSERT_EQ(in_memory.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(in_memory[i], from_file[i]) << line << " piece " << i;
    // The price charged is the third piece, cut at the same limit and with its line feed kept, so
    // the two texts match byte for byte.
    EXPECT_EQ(charged_price_text(line), from_file[2]) << line;
  }
}

}  // namespace
}  // namespace inv
