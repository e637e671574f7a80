// What the fuzz targets share: the input's leading bytes as settings, the rest as a data file
// handed to DosFile in one piece or in chunks of chosen sizes, and the plain model of what
// reading that file must give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/dosfile.h"

namespace fuzz {

// Takes settings bytes from the front of the input; the file is what is left.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : p_(reinterpret_cast<const char*>(data)), end_(p_ + size) {}
  // False when the input has no more bytes (the target then skips the input).
  bool take(std::uint8_t& b) {
    if (p_ == end_) return false;
    b = static_cast<std::uint8_t>(*p_++);
    return true;
  }
  std::string_view rest() const { return {p_, static_cast<std::size_t>(end_ - p_)}; }

 private:
  const char* p_;
  const char* end_;
};

// How the file reaches DosFile, from one settings byte b and the bytes after it:
//   b & 0x0f = c, 1 to 15: through a socket that hands over one chunk per read of the
//     descriptor; c chunk sizes follow (one byte each, 1 to 256), taken in turn, so the
//     file's block edges fall anywhere;
//   c = 0 and b & 0x10: a memory file that starts with a line of filler, so that its first
//     block of DosFile::kBlock ends p bytes into the input's part (p: the next byte);
//   c = 0 and b & 0x20 otherwise: the bytes read where they are (DosFile::from_memory);
//   otherwise: a memory file, read in one block.
struct Delivery {
  std::vector<std::size_t> chunks;
  std::size_t filler = 0;  // length of the filler line, its line feed included
  bool in_place = false;
};
// False when the input is too short.
bool take_delivery(Input& in, Delivery& how);

// The whole file: the filler line, if any, then the input's part.
std::string file_bytes(const Delivery& how, std::string_view rest);

// The file's bytes as a DosFile, delivered as chosen; the bytes must outlive it.
std::unique_ptr<inv::DosFile> open_file(std::string_view bytes, const Delivery& how);

// What every reader must see: the bytes up to the first Ctrl-Z, carriage returns left out.
std::string model_text(std::string_view bytes);

// The model text's lines, each with its line feed; a last line without one counts when it
// holds something.
std::vector<std::string_view> model_lines(std::string_view text);

// The pieces a reader took from one line with bounded reads of the given sizes: their
// concatenation is a prefix of the line; each piece is as long as its read allows, unless it
// took the line feed or the line ran out (the file ended); after that the pieces are empty.
// line_ended tells whether a piece took the line feed. `what` names the item in messages.
void check_pieces(std::string_view line, std::span<const std::size_t> sizes,
                  std::span<const std::string> pieces, bool line_ended, const char* what);

// A finding: prints what went wrong and aborts, so libFuzzer keeps the input.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text in C-string notation, for messages.
std::string escaped(std::string_view text);

}  // namespace fuzz
