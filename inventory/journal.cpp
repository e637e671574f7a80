// The sale journal: opening it safely, appending whole records, reading them, clearing it.
#include "inventory/journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace inv {

int open_plain(const std::filesystem::path& path, int flags, PlainOpen* why) {
  PlainOpen ignored;
  PlainOpen& result = why ? *why : ignored;
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error == ELOOP)
      result = PlainOpen::not_a_file;  // a link
    else if (error == ENOENT)          // missing, unless a dangling link stands there
      result = lstat(path.c_str(), &st) == 0 ? PlainOpen::not_a_file : PlainOpen::missing;
    else
      result = PlainOpen::failed;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = PlainOpen::not_a_file;
    close(fd);
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  result = PlainOpen::opened;
  return fd;
}

std::unique_ptr<DosFile> open_journal(const std::filesystem::path& journal) {
  return DosFile::from_descriptor(open_plain(journal, O_RDONLY));
}

std::unique_ptr<JournalWriter> JournalWriter::open(const std::filesystem::path& journal) {
  PlainOpen why;
  int fd = open_plain(journal, O_WRONLY | O_APPEND, &why);
  if (fd < 0 && why == PlainOpen::missing) {
    // A new journal: its name is on the disk before its first record is.
    fd = open_plain(journal, O_WRONLY | O_APPEND | O_CREAT);
    if (fd >= 0 && !sync_folder(journal.parent_path().empty() ? "." : journal.parent_path())) {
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
  // The record is on the disk before its item is shown and waits for a key.
  if (fdatasync(fd_) != 0) {
    while (ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
    }
    fdatasync(fd_);
    return false;
  }
  return true;
}

namespace {

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

std::filesystem::path mark_path(const std::filesystem::path& dir) {
  return dir / kMarkFile;
}

// Writes `text` as the mark: a new file beside it, synced, renamed over the old one, the folder
// synced: a power cut leaves the old mark or the new one, whole.
bool write_mark(const std::filesystem::path& dir, const std::string& text) {
  const std::filesystem::path fresh = dir / (std::string(kMarkFile) + ".new");
  unlink(fresh.c_str());
  const int fd = open_plain(fresh, O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fsync(fd) == 0 && ok;
  close(fd);
  ok = ok && rename(fresh.c_str(), mark_path(dir).c_str()) == 0;
  if (!ok) unlink(fresh.c_str());
  return sync_folder(dir) && ok;
}

std::string mark_text(const std::string& sale, std::int64_t totalled_at) {
  char out[96];
  std::snprintf(out, sizeof out, "quintavo-sale %s %lld\n", sale.c_str(),
                static_cast<long long>(totalled_at));
  return out;
}

std::string fresh_sale_identity() {
  unsigned char raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : raw) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace

bool sync_folder(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool clear_journal(const std::filesystem::path& journal) {
  const std::filesystem::path dir = folder_of(journal);
  // The journal goes first, and is gone on the disk before its mark goes: a journal must never
  // outlive the mark that says which sale it is (it would be taken for a sale not yet archived).
  if (unlink(journal.c_str()) == 0 || errno == ENOENT) {
    sync_folder(dir);
    unlink(mark_path(dir).c_str());
    return true;
  }
  // Not ours to delete (a folder without write permission, say): empty it instead, but never
  // anything that is not a plain file.
  const int fd = open_plain(journal, O_WRONLY);
  if (fd < 0) return false;
  const bool emptied = ftruncate(fd, 0) == 0 && fsync(fd) == 0;
  close(fd);
  return emptied;
}

SaleMark read_mark(const std::filesystem::path& dir) {
  SaleMark mark;
  const int fd = open_plain(mark_path(dir), O_RDONLY);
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
  const int fd = open_plain(journal_path(dir), O_RDONLY);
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
