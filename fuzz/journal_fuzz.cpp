// The sale journal read record by record, as the sale total reads it: one record a line,
// its pieces from that line alone, as many records as the file has lines (a last line
// without its line end counts when it holds something), and then none, for good. Written
// by the register (JournalWriter), the journal holds each line feed as CR LF and reads the same.
//
// Input: the delivery settings (support.h); a byte w: with bit 0 the journal is first written
// by JournalWriter, w / 2 + 1 bytes at a time (in at most 64 appends, each synced), and read
// from what that wrote; the rest is the journal's text.
//
// The same journal read with the sale total's one read per record gives the same pieces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/support.h"
#include "inventory/journal.h"

namespace {

using fuzz::escaped;
using fuzz::fail;

// The text appended a piece at a time to a new journal by the register's writer; what the
// file then holds.
std::string appended(std::string_view text, std::size_t piece) {
  // A folder of its own for the run, in memory where there is /dev/shm (the writer syncs each
  // record), removed when the run ends.
  static const struct Folder {
    std::string path;
    Folder() {
      char shm[] = "/dev/shm/quintavo-journal-fuzz-XXXXXX";
      char tmp[] = "/tmp/quintavo-journal-fuzz-XXXXXX";
      const char* made = mkdtemp(shm);
      if (made == nullptr) made = mkdtemp(tmp);
      if (made == nullptr) fail("cannot make a folder");
      path = made;
    }
    ~Folder() {
      ::unlink((path + "/TEMP.DAT").c_str());
      ::rmdir(path.c_str());
    }
  } folder;
  const std::string& dir = folder.path;
  const std::string path = dir + "/TEMP.DAT";
  ::unlink(path.c_str());
  {
    auto journal = inv::JournalWriter::open(path);
    if (!journal) fail("cannot open the journal");
    for (std::size_t at = 0; at < text.size(); at += piece) {
      if (!journal->append(text.substr(at, piece))) fail("append failed at %zu", at);
    }
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) fail("cannot read the journal back");
  std::string held(static_cast<std::size_t>(st.st_size), '\0');
  if (::pread(fd, held.data(), held.size(), 0) != st.st_size) fail("cannot read it back");
  ::close(fd);
  return held;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  fuzz::Delivery how;
  std::uint8_t w;
  if (!fuzz::take_delivery(in, how) || !in.take(w)) return 0;
  std::string bytes = fuzz::file_bytes(how, in.rest());
  if (w & 1) {
    std::string want;
    for (char c : bytes) {
      if (c == '\n') want += '\r';
      want += c;
    }
    std::string held = appended(bytes, std::max<std::size_t>(w / 2 + 1, bytes.size() / 64 + 1));
    if (held != want) fail("append wrote %s", escaped(held).c_str());
    bytes = std::move(held);
  }
  const std::string text = fuzz::model_text(bytes);
  const auto lines = fuzz::model_lines(text);

  auto journal = fuzz::open_file(bytes, how);
  std::size_t records = 0;
  while (auto record = inv::read_journal_record(*journal)) {
    if (records == lines.size())
      fail("record %zu of a journal of %zu lines", records + 1, lines.size());
    char what[48];
    std::snprintf(what, sizeof what, "record %zu", records + 1);
    fuzz::check_pieces(lines[records], inv::kJournalPieces, record->text, record->line_ended, what);
    ++records;
  }
  if (records != lines.size()) fail("%zu records from %zu lines", records, lines.size());
  if (!journal->eof()) fail("no more records, and the journal has not ended");
  if (inv::read_journal_record(*journal)) fail("a record after the journal's end");

  // The sale total's one read per record takes the same three pieces and ends where they do.
  auto pieces = fuzz::open_file(bytes, how);
  auto whole = fuzz::open_file(bytes, how);
  inv::JournalRecord one;
  for (std::size_t n = 1;; ++n) {
    auto record = inv::read_journal_record(*pieces);
    const bool got = inv::read_journal_record(*whole, one);
    if (got != record.has_value())
      fail("record %zu: read whole %d, in pieces %d", n, got, record.has_value());
    if (whole->eof() != pieces->eof()) fail("record %zu: the end met differently", n);
    if (!got) break;
    if (one.nlu() != record->text[0] || one.name() != record->text[1] ||
        one.money() != record->text[2])
      fail("record %zu read whole: %s", n, escaped(std::string(one.text, one.size)).c_str());
  }
  return 0;
}
