// Clearing the sale journal when a sale starts.
#include "sale/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

bool clear_journal(const std::filesystem::path& journal) {
  if (unlink(journal.c_str()) == 0 || errno == ENOENT) return true;
  // Not ours to delete (a folder without write permission, say): empty it instead, but never
  // anything that is not a plain file.
  const int fd = open(journal.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool emptied = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) == 0;
  close(fd);
  return emptied;
}

}  // namespace qv
