// The file rules over the system calls.
#include "files/file_rules.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/text_rules.h"

namespace files {

int open_regular(const std::filesystem::path& path, int flags, Links links, Opened* why,
                 mode_t mode, struct stat* status) {
  Opened ignored;
  Opened& result = why ? *why : ignored;
  const int nofollow = links == Links::refuse ? O_NOFOLLOW : 0;
  const int fd = ::open(path.c_str(), flags | nofollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error == ELOOP && links == Links::refuse)
      result = Opened::not_a_file;  // a link
    else if (error == ENOENT)       // missing, unless a dangling link stands there
      result = links == Links::refuse && lstat(path.c_str(), &st) == 0 ? Opened::not_a_file
                                                                       : Opened::missing;
    else
      result = Opened::failed;
    errno = error;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = Opened::not_a_file;
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (status) *status = st;
  result = Opened::opened;
  return fd;
}

bool read_small_file(const std::filesystem::path& path, Links links, std::size_t max_bytes,
                     const std::function<std::string(const struct stat&)>& check, std::string& text,
                     bool& absent, std::string& why) {
  Opened opened;
  absent = false;
  struct stat st;
  const int fd = open_regular(path, O_RDONLY, links, &opened, 0666, &st);
  if (fd < 0) {
    absent = opened == Opened::missing;
    why = opened == Opened::not_a_file ? std::string("is not a regular file")
                                       : std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  why = check(st);
  if (why.empty() && st.st_size > static_cast<off_t>(max_bytes)) why = "is too large";
  if (why.empty()) {
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) why = std::string("cannot be read: ") + std::strerror(errno);
      if (n <= 0 || (got += static_cast<std::size_t>(n)) == text.size()) break;
    }
    if (why.empty() && got == text.size()) why = "grew while it was read";
    text.resize(got);
  }
  close(fd);
  return why.empty();
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return txt::hex(raw);
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, p, left);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    p += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

bool append_whole(int fd, std::string_view bytes, bool synced) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (write_all(fd, bytes) && (!synced || fdatasync(fd) == 0)) return true;
  const int error = errno;
  while (ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
  }
  if (synced) fdatasync(fd);
  errno = error;
  return false;
}

bool sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

bool sync_file(const std::filesystem::path& file, Links links) {
  const int fd = open_regular(file, O_RDONLY, links);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  return synced;
}

bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

FileSizeSignalIgnored::FileSizeSignalIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &saved_);
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
  sigaction(SIGXFSZ, &saved_, nullptr);
}

}  // namespace files
