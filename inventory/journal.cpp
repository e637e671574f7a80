// The sale journal: opening it safely, appending whole records, reading them, clearing it.
#include "inventory/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "files/file_rules.h"

namespace inv {
namespace {

// The folder a journal's name is in: "." for a bare name.
std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

}  // namespace

std::unique_ptr<DosFile> open_journal(const std::filesystem::path& journal) {
  return DosFile::from_descriptor(files::open_plain(journal, O_RDONLY));
}

std::unique_ptr<JournalWriter> JournalWriter::open(const std::filesystem::path& journal) {
  files::Opened why;
  int fd = files::open_plain(journal, O_WRONLY | O_APPEND, &why);
  if (fd < 0 && why == files::Opened::missing) {
    // A new journal: its name is on the disk before its first record is.
    fd = files::open_plain(journal, O_WRONLY | O_APPEND | O_CREAT);
    if (fd >= 0 && !files::sync_folder(folder_of(journal))) {
      close(fd);
      return nullptr;
    }
  }
  if (fd < 0) return nullptr;
  return std::unique_ptr<JournalWriter>(new JournalWriter(fd));
}

JournalWriter::~JournalWriter() {
  close(fd_);
}

bool JournalWriter::append(std::string_view record) {
  // Only whole records, and on the disk before the item is shown and waits for a key.
  return files::append_whole(fd_, dos_text(record), true);
}

namespace {

std::filesystem::path mark_path(const std::filesystem::path& dir) {
  return dir / kMarkFile;
}

// Writes `text` as the mark: a new file beside it, synced, renamed over the old one, the folder
// synced: a power cut leaves the old mark or the new one, whole.
bool write_mark(const std::filesystem::path& dir, const std::string& text) {
  const std::filesystem::path fresh = dir / (std::string(kMarkFile) + ".new");
  unlink(fresh.c_str());
  const int fd = files::open_plain(fresh, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  bool ok = files::write_all(fd, text);
  ok = fsync(fd) == 0 && ok;
  close(fd);
  ok = ok && ::rename(fresh.c_str(), mark_path(dir).c_str()) == 0;
  if (!ok) unlink(fresh.c_str());
  return files::sync_folder(dir) && ok;
}

std::string mark_text(const std::string& sale, std::int64_t totalled_at) {
  char out[96];
  std::snprintf(out, sizeof out, "quintavo-sale %s %lld\n", sale.c_str(),
                static_cast<long long>(totalled_at));
  return out;
}

std::string fresh_sale_identity() {
  return files::random_hex(16);
}

}  // namespace

bool clear_journal(const std::filesystem::path& journal) {
  const std::filesystem::path dir = folder_of(journal);
  // The journal goes first, and is gone on the disk before its mark goes: a journal must never
  // outlive the mark that says which sale it is (it would be taken for a sale not yet archived).
  if (unlink(journal.c_str()) == 0 || errno == ENOENT) {
    files::sync_folder(dir);
    unlink(mark_path(dir).c_str());
    return true;
  }
  // Not ours to delete (a folder without write permission, say): empty it instead, but never
  // anything that is not a plain file.
  const int fd = files::open_plain(journal, O_WRONLY);
  if (fd < 0) return false;
  const bool emptied = ftruncate(fd, 0) == 0 && fsync(fd) == 0;
  close(fd);
  if (!emptied) return false;
  // The same journal file goes on for the next sale, which the old sale's mark must not name
  // (its items would pass for the archived sale's): the mark is emptied too, or the sale does
  // not start.
  files::Opened why;
  const int mark = files::open_plain(mark_path(dir), O_WRONLY, &why);
  if (mark < 0) return why == files::Opened::missing;
  const bool unmarked = ftruncate(mark, 0) == 0 && fsync(mark) == 0;
  close(mark);
  return unmarked;
}

SaleMark read_mark(const std::filesystem::path& dir) {
  SaleMark mark;
  const int fd = files::open_plain(mark_path(dir), O_RDONLY);
  if (fd < 0) return mark;
  char text[96];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return mark;
  text[got] = '\0';
  char sale[33];
  long long at = -1;
  char end = 0;
  if (std::sscanf(text, "quintavo-sale %32[0-9a-f] %lld%c", sale, &at, &end) == 3 && end == '\n' &&
      std::string(sale).size() == 32 && at >= -1) {
    mark.sale = sale;
    mark.totalled_at = at;
  }
  return mark;
}

bool mark_new_sale(const std::filesystem::path& dir) {
  const std::string sale = fresh_sale_identity();
  return !sale.empty() && write_mark(dir, mark_text(sale, -1));
}

bool mark_total_shown(const std::filesystem::path& dir) {
  struct stat st;
  const int fd = files::open_plain(journal_path(dir), O_RDONLY);
  if (fd < 0) return false;
  const bool sized = fstat(fd, &st) == 0;
  close(fd);
  if (!sized) return false;
  SaleMark mark = read_mark(dir);
  if (mark.sale.empty()) mark.sale = fresh_sale_identity();
  return !mark.sale.empty() && write_mark(dir, mark_text(mark.sale, st.st_size));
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
