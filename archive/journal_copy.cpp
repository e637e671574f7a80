// Reading a sale journal for the archive.
#include "archive/journal_copy.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "console/cp437.h"
#include "core/text.h"
#include "inventory/convert.h"
#include "inventory/dosfile.h"
#include "inventory/journal.h"

namespace arc {
namespace {

// A piece as the total screen shows it, in UTF-8, without its line end and outer blanks.
std::string shown(const std::string& piece) {
  std::string_view text = qv::c_text(piece);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c >= ' ' && c < 0x7f)
      out += c;  // printable ASCII is its own glyph
    else
      con::append_utf8(out, con::cp437_to_unicode(static_cast<unsigned char>(c)));
  }
  return out;
}

// The journal's lines as they stand on disk, one for each record the bounded reads find: up
// to a Ctrl-Z, and a line of carriage returns alone is no record.
std::vector<std::string_view> record_lines(std::string_view bytes) {
  if (const auto z = bytes.find('\x1a'); z != std::string_view::npos) bytes = bytes.substr(0, z);
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto lf = bytes.find('\n');
    const std::size_t len = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const std::string_view line = bytes.substr(0, len);
    if (line.find_first_not_of('\r') != std::string_view::npos) lines.push_back(line);
    bytes.remove_prefix(len);
  }
  return lines;
}

std::string hex(const unsigned char* p, unsigned n) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace

Sale read_sale(std::string_view bytes, bool with_shown) {
  Sale sale;
  // The total's own reads over the same bytes, from memory.
  const int fd = memfd_create("journal", MFD_CLOEXEC);
  if (fd < 0) return sale;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      close(fd);
      return sale;
    }
    done += static_cast<std::size_t>(put);
  }
  auto journal = inv::DosFile::from_descriptor(fd);
  const std::vector<std::string_view> lines = record_lines(bytes);
  while (auto record = inv::read_journal_record(*journal)) {
    const auto& [nlu, name, money] = record->text;
    Record r;
    r.number = shown(nlu);
    r.description = shown(name);
    r.price_cents = inv::to_cents(qv::c_text(money));
    if (with_shown)
      for (const char c : std::string(qv::c_text(nlu)) + std::string(qv::c_text(name)))
        if (c != '\n')
          con::append_utf8(r.shown, con::cp437_to_unicode(static_cast<unsigned char>(c)));
    sale.total_cents = inv::add_cents(sale.total_cents, r.price_cents);
    const std::size_t i = sale.records.size();
    if (i < lines.size()) r.bytes = lines[i];
    sale.records.push_back(std::move(r));
  }
  return sale;
}

JournalCopy copy_journal(const std::filesystem::path& path, std::int64_t max_bytes) {
  JournalCopy copy;
  inv::PlainOpen why;
  const int fd = inv::open_plain(path, O_RDONLY, &why);
  struct stat st;
  if (why == inv::PlainOpen::opened && fstat(fd, &st) != 0) {
    close(fd);
    why = inv::PlainOpen::failed;
  }
  if (why != inv::PlainOpen::opened) {
    copy.state = why == inv::PlainOpen::missing      ? JournalCopy::State::missing
                 : why == inv::PlainOpen::not_a_file ? JournalCopy::State::not_a_file
                                                     : JournalCopy::State::unreadable;
    return copy;
  }
  copy.size = st.st_size;
  if (st.st_size > max_bytes) {
    close(fd);
    copy.state = JournalCopy::State::too_large;
    return copy;
  }
  copy.state = JournalCopy::State::copied;
  char block[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      copy.state = JournalCopy::State::unreadable;
      break;
    }
    if (got == 0) break;
    if (at + got > max_bytes) {  // grew while it was read
      copy.state = JournalCopy::State::too_large;
      break;
    }
    copy.bytes.append(block, static_cast<std::size_t>(got));
    at += got;
  }
  close(fd);
  if (copy.state != JournalCopy::State::copied) return copy;

  copy.modified = st.st_mtim;
  // Nettle's SHA-256: the same digest as any other, at a fraction of a large crypto library's
  // cost at every start of the register.
  sha256_ctx sha;
  sha256_init(&sha);
  sha256_update(&sha, copy.bytes.size(), reinterpret_cast<const std::uint8_t*>(copy.bytes.data()));
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&sha, sizeof digest, digest);
  char tail[64];
  std::snprintf(tail, sizeof tail, ":%llu:%lld.%09ld", static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  copy.identity = hex(digest, sizeof digest) + tail;
  return copy;
}

std::string iso_local(std::time_t t) {
  struct tm tm {};
  localtime_r(&t, &tm);
  char out[64];
  const long off = tm.tm_gmtoff;
  const int a = static_cast<int>((off < 0 ? -off : off) % 86400);
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+',
                a / 3600, a / 60 % 60);
  return out;
}

}  // namespace arc
