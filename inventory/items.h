// The item file and the sale journal: finding an item by its product code, and the pieces
// each reader takes from an item line or a journal record, from that line only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/dosfile.h"

namespace inv {

inline constexpr char kItemFile[] = "ITEMS.DAT";
inline constexpr char kJournalFile[] = "TEMP.DAT";

// Bounded-read sizes of the pieces each reader takes.
inline constexpr std::array<std::size_t, 2> kLookupPieces{55, 10};       // text, price
inline constexpr std::array<std::size_t, 3> kAddItemPieces{4, 53, 10};   // number, name, price
inline constexpr std::array<std::size_t, 3> kJournalPieces{4, 52, 100};  // number, name, price
inline constexpr std::size_t kListingRead = 255;                         // the listing's line read

// Code N is line N of the item file: code - 1 whole lines are skipped, and the item is not
// found when the file ends during the skip. A code below 1 (an empty code, 0, a negative number,
// text without digits) names no line and is not found, so a stray Enter rings up nothing.
// True when the file stands at the start of line `code`; the item's first piece may still be
// missing (the file ends right there), which the caller also takes as not found.
bool find_item(DosFile& items, std::int32_t code);

template <std::size_t K>
struct Pieces {
  std::array<std::string, K> text;
  bool line_ended = false;  // one of the pieces took the line's line feed
};

// Bounded reads of the given sizes, in order, into out (one string per size). Once a piece
// has taken the line feed, or the file has ended, the later pieces are empty. False, out
// untouched, when the first read fails (no item). line_ended tells whether a piece took the
// line feed; when none did, skip_line() passes over the rest of the line.
bool read_pieces(DosFile& file, std::span<const std::size_t> sizes, std::span<std::string> out,
                 bool& line_ended);

template <std::size_t K>
std::optional<Pieces<K>> read_pieces(DosFile& file, const std::array<std::size_t, K>& sizes) {
  Pieces<K> p;
  if (!read_pieces(file, sizes, p.text, p.line_ended)) return std::nullopt;
  return p;
}

// The pieces bounded reads of the given sizes take from one line held in memory (no carriage
// returns, at most one line feed, at its end), as they would from a file holding that line.
std::vector<std::string_view> pieces_of_line(std::string_view line,
                                             std::span<const std::size_t> sizes);

// The price text the sale total reads from a journal record (a whole line): what it charges.
std::string_view charged_price_text(std::string_view record);

// One record of the sale journal: number, description and price pieces, the rest of its line
// passed over so the next record starts on its own line. nullopt once the journal has ended.
std::optional<Pieces<3>> read_journal_record(DosFile& journal);

// The same record read into a fixed buffer, for the sale total's pass over the whole journal.
// The pieces follow one another along the line, so one bounded read of their sizes together
// takes what the three reads take, and ends the file where they would.
struct JournalRecord {
  static constexpr std::size_t kNumber = kJournalPieces[0] - 1;          // characters
  static constexpr std::size_t kName = kNumber + kJournalPieces[1] - 1;  // end of the name
  static constexpr std::size_t kLine = kName + kJournalPieces[2] - 1;    // end of the price
  char text[kLine + 1];
  std::size_t size = 0;  // characters taken, the line feed included when one was

  std::string_view nlu() const { return piece(0, kNumber); }
  std::string_view name() const { return piece(kNumber, kName); }
  std::string_view money() const { return piece(kName, kLine); }
  std::string_view head() const { return piece(0, kName); }  // number and name together

 private:
  std::string_view piece(std::size_t from, std::size_t to) const {
    return size > from ? std::string_view(text + from, std::min(size, to) - from)
                       : std::string_view();
  }
};

// False once the journal has ended; otherwise the record is in `out`.
bool read_journal_record(DosFile& journal, JournalRecord& out);

}  // namespace inv
