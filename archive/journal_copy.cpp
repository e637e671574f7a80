// Reading a sale journal for the archive.
#include "archive/journal_copy.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "archive/closing.h"
#include "console/cp437.h"
#include "files/file_rules.h"
#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/dosfile.h"
#include "inventory/journal.h"

namespace arc {
namespace {

// A piece as the total screen shows it, in UTF-8, without its line end and outer blanks.
std::string shown(std::string_view piece) {
  // A line feed can only end a piece.
  const std::string_view text = txt::trim(txt::c_text(piece), " \n");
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
  // The total's own reads over the same bytes, in place; each record's bytes are those its
  // reads took.
  auto journal = inv::DosFile::from_memory(bytes);
  sale.records.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
  inv::JournalRecord record;
  for (std::size_t start = 0; inv::read_journal_record(*journal, record);) {
    Record r;
    r.number = shown(record.nlu());
    r.description = shown(record.name());
    r.price_cents = inv::to_cents(txt::c_text(record.money()));
    if (with_shown)
      for (const std::string_view piece : {record.nlu(), record.name()})
        for (const char c : txt::c_text(piece))
          if (c != '\n')
            con::append_utf8(r.shown, con::cp437_to_unicode(static_cast<unsigned char>(c)));
    sale.total_cents = inv::add_cents(sale.total_cents, r.price_cents);
    const std::size_t end = journal->consumed();
    r.at = start;
    r.size = end - start;
    start = end;
    sale.records.push_back(std::move(r));
  }
  return sale;
}

JournalCopy copy_journal(const std::filesystem::path& path, std::int64_t max_bytes) {
  JournalCopy copy;
  files::Opened why;
  const int fd = files::open_plain(path, O_RDONLY, &why);
  struct stat st;
  if (why == files::Opened::opened && fstat(fd, &st) != 0) {
    close(fd);
    why = files::Opened::failed;
  }
  if (why != files::Opened::opened) {
    copy.state = why == files::Opened::missing      ? JournalCopy::State::missing
                 : why == files::Opened::not_a_file ? JournalCopy::State::not_a_file
                                                    : JournalCopy::State::unreadable;
    return copy;
  }
  if (st.st_size > max_bytes) {
    close(fd);
    copy.state = JournalCopy::State::too_large;
    return copy;
  }
  copy.state = JournalCopy::State::copied;
  // Read straight into the copy, its size known; a journal that grows meanwhile is read on to
  // its end or past the bound.
  copy.bytes.resize(static_cast<std::size_t>(st.st_size));
  for (std::size_t at = 0;;) {
    if (at == copy.bytes.size())  // it grew: a block more, at most to just past the bound
      copy.bytes.resize(
          std::min<std::size_t>(at + 64 * 1024, static_cast<std::size_t>(max_bytes) + 1));
    const ssize_t got =
        pread(fd, copy.bytes.data() + at, copy.bytes.size() - at, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      copy.state = JournalCopy::State::unreadable;
      break;
    }
    if (got == 0) {
      copy.bytes.resize(at);
      break;
    }
    at += static_cast<std::size_t>(got);
    if (static_cast<std::int64_t>(at) > max_bytes) {  // grew while it was read
      copy.state = JournalCopy::State::too_large;
      break;
    }
  }
  close(fd);
  if (copy.state != JournalCopy::State::copied) return copy;

  copy.modified = st.st_mtim;
  copy.inode = st.st_ino;
  return copy;
}

std::string content_identity(const JournalCopy& copy) {
  sha256_ctx sha;
  sha256_init(&sha);
  sha256_update(&sha, copy.bytes.size(), reinterpret_cast<const std::uint8_t*>(copy.bytes.data()));
  unsigned char digest[SHA256_DIGEST_SIZE];
  sha256_digest(&sha, sizeof digest, digest);
  char tail[64];
  std::snprintf(tail, sizeof tail, ":%llu:%lld.%09ld", static_cast<unsigned long long>(copy.inode),
                static_cast<long long>(copy.modified.tv_sec), copy.modified.tv_nsec);
  return txt::hex({reinterpret_cast<const char*>(digest), sizeof digest}) + tail;
}

std::string iso_local(std::time_t t) {
  return local_time(t, "%Y-%m-%dT%H:%M:%S") + utc_offset_text(utc_offset_at(t));
}

}  // namespace arc
