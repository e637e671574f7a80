// Finding an item by its line number and reading an item's pieces.
#include "inventory/items.h"

#include "inventory/item_search.h"

namespace inv {

bool find_item(DosFile& items, std::int32_t code) {
  return ItemSearch(items, code).found();
}

bool read_pieces(DosFile& file, std::span<const std::size_t> sizes, std::span<std::string> out,
                 bool& line_ended) {
  line_ended = false;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::optional<std::string> piece;
    if (i == 0 || !(line_ended || file.eof())) piece = file.read_string(sizes[i]);
    if (!piece && i == 0) return false;
    out[i] = piece ? std::move(*piece) : std::string();
    if (!out[i].empty()) line_ended = out[i].back() == '\n';
  }
  return true;
}

std::vector<std::string_view> pieces_of_line(std::string_view line,
                                             std::span<const std::size_t> sizes) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  bool line_ended = false;
  for (std::size_t size : sizes) {
    if (line_ended || size == 0) {
      out.emplace_back();
      continue;
    }
    std::string_view piece = line.substr(at, size - 1);
    if (const auto lf = piece.find('\n'); lf != std::string_view::npos) {
      piece = piece.substr(0, lf + 1);
      line_ended = true;
    }
    at += piece.size();
    out.push_back(piece);
  }
  return out;
}

}  // namespace inv
