// The fuzz targets' shared pieces: files from the input, the reading model, findings.
#include "fuzz/support.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "files/file_rules.h"
#include "files/text_rules.h"

namespace fuzz {

namespace {

// The descriptor comes back open, and any failure ends the run through fail(), so the caller never
// sees a negative value from here.
int memory_file(std::string_view bytes) {
  int fd = memfd_create("ITEMS.DAT", MFD_CLOEXEC);
  if (fd < 0 || !files::write_all(fd, bytes)) fail("cannot make a memory file");
  return fd;
}

// A socket keeps the sizes of what was sent: each read of it returns one message. Its buffer
// holds a few hundred messages, so past the first 128 the rest goes in large ones; should it
// still not take everything, the memory file stands in.
int chunked_socket(std::string_view bytes, const std::vector<std::size_t>& chunks) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) fail("no socket pair");
  ::fcntl(sv[0], F_SETFL, O_NONBLOCK);
  // Nothing reads sv[1] until every message is queued, so the sending end is non-blocking: a
  // blocking send on a full buffer would wait forever.
  bool whole = true;
  for (std::size_t sent = 0; !bytes.empty() && whole; ++sent) {
    // The sizes are taken in turn, so chunks {3, 5} cut 10 bytes into messages of 3, 5 and 2. The
    // list must not be empty, because of the modulo, and no size may be 0, or the loop would not
    // advance.
    std::size_t len = sent < 128 ? chunks[sent % chunks.size()] : 32 * 1024;
    if (len > bytes.size()) len = bytes.size();
    whole = ::send(sv[0], bytes.data(), len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
    bytes.remove_prefix(len);
  }
  ::close(sv[0]);
  if (!whole) {
    ::close(sv[1]);
    // With -1, open_file falls back to the memory file, which holds all the bytes, so a partly
    // filled socket is never read.
    return -1;
  }
  return sv[1];
}

}  // namespace

bool take_delivery(Input& in, Delivery& how) {
  how = Delivery{};
  std::uint8_t b;
  if (!in.take(b)) return false;
  for (int count = b & 0x0f; count > 0; --count) {
    std::uint8_t size;
    if (!in.take(size)) return false;
    // Adding 1 maps the byte 0..255 to 1..256, so no chunk is empty.
    how.chunks.push_back(std::size_t{size} + 1);
  }
  if (how.chunks.empty() && (b & 0x10)) {
    std::uint8_t p;
    if (!in.take(p)) return false;
    how.filler = inv::DosFile::kBlock - p;
  }
  // The settings rank: chunk sizes win over filler, and filler over reading in place. A byte of
  // 0x33 gives three chunks and neither of the others.
  how.in_place = how.chunks.empty() && how.filler == 0 && (b & 0x20);
  return true;
}

std::string file_bytes(const Delivery& how, std::string_view rest) {
  std::string bytes;
  if (how.filler > 0) {
    // One less than filler, since the line feed added next completes the count.
    bytes.assign(how.filler - 1, 'x');
    bytes += '\n';
  }
  bytes += rest;
  return bytes;
}

std::unique_ptr<inv::DosFile> open_file(std::string_view bytes, const Delivery& how) {
  if (how.in_place) return inv::DosFile::from_memory(bytes);
  int fd = how.chunks.empty() ? -1 : chunked_socket(bytes, how.chunks);
  if (fd < 0) fd = memory_file(bytes);
  return inv::DosFile::from_descriptor(fd);
}

std::string model_text(std::string_view bytes) {
  // Without a Ctrl-Z, find gives npos and substr keeps everything.
  bytes = bytes.substr(0, bytes.find(txt::kCtrlZ));
  std::string text;
  text.reserve(bytes.size());
  // Copies the stretches between carriage returns, so "a\r\nb\r" becomes "a\nb"; what follows the
  // last one is added at the return.
  for (std::size_t cr; (cr = bytes.find('\r')) != std::string_view::npos;) {
    text += bytes.substr(0, cr);
    bytes.remove_prefix(cr + 1);
  }
  return text += bytes;
}

// The lines are views into the caller's text, which must outlive them. "a\n\nb" gives "a\n", "\n"
// and "b"; "a\n" gives one line, not two.
std::vector<std::string_view> model_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void check_pieces(std::string_view line, std::span<const std::size_t> sizes,
                  std::span<const std::string> pieces, bool line_ended, const char* what) {
  std::size_t at = 0;  // where the next piece starts in the line
  bool over = false;   // a piece took the line feed, or the line ran out
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string& piece = pieces[i];
    // substr throws if at passes the line's end. It cannot, because each earlier piece had to
    // match the line before at moved on.
    if (line.substr(at, piece.size()) != piece)
      fail("%s: piece %zu is %s, not from %s at %zu", what, i, escaped(piece).c_str(),
           escaped(line).c_str(), at);
    if (over && !piece.empty()) fail("%s: piece %zu after the line's end", what, i);
    // A read's size counts one place beyond its characters, so a size of 5 allows at most 4.
    if (piece.size() + 1 > sizes[i])
      fail("%s: piece %zu holds %zu characters, its read %zu", what, i, piece.size(), sizes[i]);
    at += piece.size();
    const bool full = piece.size() + 1 == sizes[i];
    const bool took_lf = !piece.empty() && piece.back() == '\n';
    if (!over && !full && !took_lf && at != line.size())
      fail("%s: piece %zu is %s, cut short of size %zu in %s", what, i, escaped(piece).c_str(),
           sizes[i], escaped(line).c_str());
    // Set only after this piece's own checks, so it binds the pieces that follow. For "ab\n" with
    // sizes 2 and 5, "a" is full, "b\n" takes the line feed, and a third piece would have to be
    // empty.
    if (took_lf || at == line.size()) over = true;
  }
  const bool took_lf = at > 0 && line[at - 1] == '\n';
  if (line_ended != took_lf)
    fail("%s: line_ended is %d, the pieces %s the line feed", what, line_ended,
         took_lf ? "took" : "did not take");
}

void fail(const char* format, ...) {
  std::fputs("FINDING: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // Callers rely on this not returning: their checks go straight on to use what was just tested.
  std::abort();
}

std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char octal[8];
      // Always three octal digits, so a digit that follows in the text cannot be read as part of
      // the escape: byte 1 and then '2' gives \0012.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out + "\"";
}

}  // namespace fuzz
