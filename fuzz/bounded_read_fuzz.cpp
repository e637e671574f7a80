// The bounded read and line skipping against a plain model of the file: its bytes up to the
// first Ctrl-Z with the carriage returns left out, read from a position that only moves on.
//
// Input: the delivery settings (support.h), a byte m and then m % 32 + 1 operation bytes, run in
// rounds until a round changes nothing; the rest is the file.
//   0x00-0xdf  a bounded read of that size (0 to 223)
//   0xe0-0xe7  a bounded read of 255, 256, 1024, 4096, 65535, 65536, 65537 or 200000
//   0xe8-0xee  skip_lines(0 to 6)         0xef  skip_lines(all)         0xf0-0xff  skip_line()
// Reads take turns among the three forms: plain, with the count taken, into a string.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/support.h"

namespace {

using fuzz::escaped;
using fuzz::fail;

struct Model {
  std::string text;
  std::size_t pos = 0;
  bool eof = false;

  // The text a read of size n takes: up to n - 1 characters, through a line feed at most;
  // the end of the file is met when the read wants more than is left. nullopt: it fails.
  std::optional<std::string> read(std::size_t n) {
    if (n == 0) return std::nullopt;
    const std::size_t left = text.size() - pos;
    const std::size_t lf = std::string_view(text).substr(pos, n - 1).find('\n');
    std::size_t len;
    if (lf != std::string::npos) {
      len = lf + 1;
    } else if (left >= n - 1) {
      len = n - 1;
    } else {
      len = left;
      eof = true;
    }
    if (len == 0 && n > 1) return std::nullopt;
    std::string out = text.substr(pos, len);
    pos += len;
    return out;
  }

  std::uint64_t skip_lines(std::uint64_t count) {
    std::uint64_t skipped = 0;
    while (skipped < count) {
      std::size_t lf = text.find('\n', pos);
      if (lf == std::string::npos) {
        pos = text.size();
        eof = true;
        break;
      }
      pos = lf + 1;
      ++skipped;
    }
    return skipped;
  }
};

constexpr std::size_t kLargeReads[] = {255, 256, 1024, 4096, 65535, 65536, 65537, 200000};

// What the buffer holds before a read: recognisable bytes, as long as the largest read.
const std::string& pattern() {
  static const std::string bytes = [] {
    std::string b(200000, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(0xa5 ^ (i * 131));
    return b;
  }();
  return bytes;
}

void check_read(inv::DosFile& file, Model& model, std::size_t n, int form, std::size_t step) {
  const std::optional<std::string> want = model.read(n);

  // Exactly n bytes, so a write past them is caught; each byte recognisable.
  auto buf = std::make_unique<char[]>(n);
  std::memcpy(buf.get(), pattern().data(), n);
  std::size_t taken = std::numeric_limits<std::size_t>::max();
  std::optional<std::string> got;
  if (form == 2) {
    got = file.read_string(n);
  } else if (form == 1 ? file.read(buf.get(), n, taken) : file.read(buf.get(), n)) {
    // The text's length: as counted, or (the file may hold NULs) where the model ends it.
    got = std::string(buf.get(), std::min(form == 1 ? taken : want ? want->size() : 0, n));
  }

  if (got.has_value() != want.has_value())
    fail("step %zu: read(%zu) %s, the model %s", step, n, got ? "succeeded" : "failed",
         want ? "succeeds" : "fails");
  if (got) {
    if (got->size() + 1 > n) fail("step %zu: read(%zu) took %zu", step, n, got->size());
    if (got->find('\r') != std::string::npos) fail("step %zu: a carriage return was read", step);
    std::size_t lf = got->find('\n');
    if (lf != std::string::npos && lf + 1 != got->size())
      fail("step %zu: read(%zu) went on past a line feed", step, n);
    if (*got != *want)
      fail("step %zu: read(%zu) gave %s, not %s", step, n, escaped(*got).c_str(),
           escaped(*want).c_str());
  }
  if (form == 2) return;
  if (form == 1 && taken != (want ? want->size() : 0))
    fail("step %zu: read(%zu) counted %zu characters taken", step, n, taken);
  // Failed: the buffer as it was. Succeeded: the text (compared above), its NUL, then the
  // buffer as it was.
  std::size_t from = 0;
  if (want) {
    from = want->size() + 1;
    if (buf[from - 1] != '\0') fail("step %zu: read(%zu): no NUL after the text", step, n);
  }
  if (from < n && std::memcmp(buf.get() + from, pattern().data() + from, n - from) != 0)
    fail("step %zu: read(%zu) %s and changed the buffer from byte %zu on", step, n,
         want ? "succeeded" : "failed", from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  fuzz::Delivery how;
  std::uint8_t m;
  if (!fuzz::take_delivery(in, how) || !in.take(m)) return 0;
  std::vector<std::uint8_t> ops(m % 32 + 1);
  for (auto& op : ops) {
    if (!in.take(op)) return 0;
  }

  const std::string bytes = fuzz::file_bytes(how, in.rest());
  Model model{fuzz::model_text(bytes)};
  auto file = fuzz::open_file(bytes, how);
  // Past the filler at once: small reads through 64 KiB of it would only take time.
  if (how.filler > 0 && (!file->skip_line() || model.skip_lines(1) != 1))
    fail("the filler line could not be skipped");
  std::size_t step = 0;
  int reads = 0;
  // Rounds of the operations until one changes nothing: the file has ended and a round more
  // showed that it stays, or none of them takes anything. The next would do the same.
  for (bool moved = true; moved;) {
    const std::size_t pos = model.pos;
    const bool ended = model.eof;
    for (std::uint8_t op : ops) {
      ++step;
      if (op < 0xe0) {
        check_read(*file, model, op, reads++ % 3, step);
      } else if (op < 0xe8) {
        check_read(*file, model, kLargeReads[op - 0xe0], reads++ % 3, step);
      } else if (op < 0xf0) {
        std::uint64_t count = op == 0xef ? std::numeric_limits<std::uint64_t>::max() : op - 0xe8;
        std::uint64_t got = file->skip_lines(count);
        std::uint64_t want = model.skip_lines(count);
        if (got != want)
          fail("step %zu: skip_lines(%llu) skipped %llu, the model %llu", step,
               static_cast<unsigned long long>(count), static_cast<unsigned long long>(got),
               static_cast<unsigned long long>(want));
      } else {
        bool got = file->skip_line();
        bool want = model.skip_lines(1) == 1;
        if (got != want) fail("step %zu: skip_line() gave %d, the model %d", step, got, want);
      }
      if (file->eof() != model.eof)
        fail("step %zu: eof() is %d, the model's %d (at %zu of %zu)", step, file->eof(), model.eof,
             model.pos, model.text.size());
    }
    moved = model.pos != pos || model.eof != ended;
  }
  return 0;
}
