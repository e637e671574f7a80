// The item file: finding an item by its product code, and the pieces each reader takes from an
// item line (or a journal record), from that line only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/dosfile.h"
#include "inventory/item_line.h"

namespace inv {

inline constexpr char kItemFile[] = "ITEMS.DAT";

// The item file of the register working in `dir`.
inline std::filesystem::path items_path(const std::filesystem::path& dir) {
  return dir / kItemFile;
}

// Code N is line N of the item file: the whole lines before it, code - 1. A code below 1 (an
// empty code, 0, a negative number, text without digits) names no line: nullopt, so a stray
// Enter rings up nothing.
constexpr std::optional<std::uint64_t> lines_before(std::int32_t code) {
  if (code < 1) return std::nullopt;
  return static_cast<std::uint64_t>(code) - 1;
}

// The lines before `code` skipped; the item is not found when the file ends during the skip.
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

}  // namespace inv
