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
#include "files/file_rules.h"
#include "files/text_rules.h"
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

}  // namespace

Sale read_sale(std::string_view bytes, bool with_shown) {
  Sale sale;
  // The total's own reads over the same bytes, from memory; each record's bytes are those its
  // reads took.
  const int fd = memfd_create("journal", MFD_CLOEXEC);
  if (fd < 0) return sale;
  if (!files::write_all(fd, bytes)) {
    close(fd);
    return sale;
  }
  auto journal = inv::DosFile::from_descriptor(fd);
  for (std::uint64_t start = 0;;) {
    auto record = inv::read_journal_record(*journal);
    if (!record) break;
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
    const std::uint64_t end = journal->consumed();
    r.bytes = bytes.substr(start, end - start);
    start = end;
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
  // The journal's SHA-256, for the identity of a journal without a sale mark.
  sha256_ctx sha;
  sha256_init(&sha);
  sha256_update(&sha, copy.bytes.size(), reinterpret_cast<const std::uint8_t*>(copy.bytes.data()));
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&sha, sizeof digest, digest);
  char tail[64];
  std::snprintf(tail, sizeof tail, ":%llu:%lld.%09ld", static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
  copy.identity = txt::hex({reinterpret_cast<const char*>(digest), sizeof digest}) + tail;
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
