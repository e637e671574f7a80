// The sale journal: opening it safely, appending whole records, reading them, clearing it.
#include "inventory/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace inv {

std::unique_ptr<DosFile> open_journal(const std::filesystem::path& journal) {
  return DosFile::from_descriptor(open_plain(journal, O_RDONLY));
}

std::unique_ptr<JournalWriter> JournalWriter::open(const std::filesystem::path& journal) {
  const int fd = open_plain(journal, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return nullptr;
  return std::unique_ptr<JournalWriter>(new JournalWriter(fd));
}

JournalWriter::~JournalWriter() {
  close(fd_);
}

bool JournalWriter::append(std::string_view record) {
  const std::string out = dos_text(record);
  struct stat st;
  if (fstat(fd_, &st) != 0) return false;
  const char* p = out.data();
  std::size_t left = out.size();
  while (left > 0) {
    const ssize_t put = ::write(fd_, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // Only whole records: what went in of this one comes out again.
      while (ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
      }
      return false;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

bool clear_journal(const std::filesystem::path& journal) {
  if (unlink(journal.c_str()) == 0 || errno == ENOENT) return true;
  // Not ours to delete (a folder without write permission, say): empty it instead, but never
  // anything that is not a plain file.
  const int fd = open_plain(journal, O_WRONLY);
  if (fd < 0) return false;
  const bool emptied = ftruncate(fd, 0) == 0;
  close(fd);
  return emptied;
}

std::string_view charged_price_text(std::string_view record) {
  return pieces_of_line(record, kJournalPieces)[2];
}

std::optional<Pieces<3>> read_journal_record(DosFile& journal) {
  auto record = read_pieces(journal, kJournalPieces);
  if (record && !record->line_ended) journal.skip_line();
  return record;
}

bool read_journal_record(DosFile& journal, JournalRecord& out) {
  if (!journal.read(out.text, sizeof out.text, out.size)) return false;
  if (out.text[out.size - 1] != '\n') journal.skip_line();
  return true;
}

}  // namespace inv
