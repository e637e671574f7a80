// DOS text files: open, the bounded read over one fixed block, line skipping.
#include "inventory/dosfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_rules.h"
#include "files/text_rules.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace inv {

namespace {

// The position just past the k-th line feed in [p, end) (k >= 1). When there are fewer,
// subtracts the ones found from k and returns nullptr.
const char* past_nth_newline(const char* p, const char* end, std::uint64_t& k) {
#if defined(__SSE2__)
  // 64 bytes at a time: a bit mask of the line feeds, counted; only the group holding the
  // k-th one is looked at more closely.
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 64) {
    auto bits = [&](int at) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      return static_cast<std::uint64_t>(
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    };
    std::uint64_t mask = bits(0) | bits(16) << 16 | bits(32) << 32 | bits(48) << 48;
    auto found = static_cast<std::uint64_t>(__builtin_popcountll(mask));
    if (found < k) {
      k -= found;
      p += 64;
      continue;
    }
    for (std::uint64_t i = 1; i < k; ++i) mask &= mask - 1;
    k = 0;
    return p + __builtin_ctzll(mask) + 1;
  }
#endif
  while (p < end) {
    auto* q = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (q == nullptr) break;
    p = q + 1;
    if (--k == 0) return p;
  }
  return nullptr;
}

// Copies len bytes leaving out carriage returns; returns the number of characters copied.
std::size_t copy_without_cr(char* dst, const char* src, std::size_t len) {
  char* out = dst;
  while (len > 0) {
    auto* cr = static_cast<const char*>(std::memchr(src, '\r', len));
    std::size_t run = cr ? static_cast<std::size_t>(cr - src) : len;
    std::memcpy(out, src, run);
    out += run;
    if (cr == nullptr) break;
    src += run + 1;
    len -= run + 1;
  }
  return static_cast<std::size_t>(out - dst);
}

}  // namespace

std::unique_ptr<DosFile> DosFile::open(const std::filesystem::path& path) {
  const int fd = files::open_regular(path, O_RDONLY, files::Links::follow);
  if (fd < 0) return nullptr;
  return std::unique_ptr<DosFile>(new DosFile(fd));
}

std::unique_ptr<DosFile> DosFile::from_descriptor(int fd) {
  if (fd < 0) return nullptr;
  return std::unique_ptr<DosFile>(new DosFile(fd));
}

std::unique_ptr<DosFile> DosFile::from_memory(std::string_view bytes) {
  std::unique_ptr<DosFile> file(new DosFile(-1));
  file->data_ = bytes.data();
  const auto* z = static_cast<const char*>(std::memchr(bytes.data(), txt::kCtrlZ, bytes.size()));
  file->len_ = z ? static_cast<std::size_t>(z - bytes.data()) : bytes.size();
  file->drained_ = true;  // all of it is in the one block
  return file;
}

DosFile::DosFile(int fd) : fd_(fd) {}

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DosFile::fill() {
  block_start_ += len_;  // the next block begins where this one ended (at a Ctrl-Z, too)
  pos_ = len_ = 0;
  if (drained_) return false;
  // Between blocks: a stop asked for meanwhile ends the read, however much of the file is left.
  if (stop_check_) stop_check_();
  if (!block_) data_ = (block_ = std::make_unique_for_overwrite<char[]>(kBlock)).get();
  ssize_t got;
  for (;;) {
    got =
        seekable_ ? ::pread(fd_, block_.get(), kBlock, offset_) : ::read(fd_, block_.get(), kBlock);
    if (got >= 0) break;
    if (errno == EINTR) continue;
    if (errno == ESPIPE && seekable_) {
      seekable_ = false;
      continue;
    }
    break;  // a read error ends the file like its end
  }
  if (got <= 0) {
    drained_ = true;
    return false;
  }
  offset_ += got;
  len_ = static_cast<std::size_t>(got);
  if (auto* z = static_cast<const char*>(std::memchr(block_.get(), txt::kCtrlZ, len_))) {
    len_ = static_cast<std::size_t>(z - block_.get());
    drained_ = true;
  }
  return len_ > 0;
}

bool DosFile::read(char* buf, std::size_t n) {
  std::size_t taken;
  return read(buf, n, taken);
}

bool DosFile::read(char* buf, std::size_t n, std::size_t& taken) {
  taken = 0;
  if (n == 0) return false;
  const std::size_t want = n - 1;
  bool line_end = false;
  while (taken < want && !line_end) {
    if (avail() == 0 && !fill()) {
      eof_ = true;
      break;
    }
    // At most as many bytes as characters still wanted; carriage returns among them leave
    // room for another round.
    std::size_t span = std::min(avail(), want - taken);
    if (auto* lf = static_cast<const char*>(std::memchr(cur(), '\n', span))) {
      span = static_cast<std::size_t>(lf - cur()) + 1;
      line_end = true;
    }
    taken += copy_without_cr(buf + taken, cur(), span);
    pos_ += span;
  }
  if (taken == 0 && want > 0) return false;
  buf[taken] = '\0';
  return true;
}

std::optional<std::string> DosFile::read_string(std::size_t n) {
  std::string text(n, '\0');
  std::size_t taken;
  if (!read(text.data(), n, taken)) return std::nullopt;
  text.resize(taken);
  return text;
}

bool DosFile::skip_line() {
  return skip_lines(1) == 1;
}

std::uint64_t DosFile::skip_lines(std::uint64_t count) {
  return skip_lines(count, UINT64_MAX);
}

std::uint64_t DosFile::skip_lines(std::uint64_t count, std::uint64_t blocks) {
  std::uint64_t left = count;
  while (left > 0) {
    if (avail() == 0) {
      if (blocks == 0) break;
      --blocks;
      if (!fill()) {
        eof_ = true;
        break;
      }
    }
    if (const char* past = past_nth_newline(cur(), cur() + avail(), left)) {
      pos_ = static_cast<std::size_t>(past - data_);
    } else {
      pos_ = len_;
    }
  }
  return count - left;
}

std::string dos_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace inv
