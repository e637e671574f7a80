// The register's rules for files, once: a regular file opened (through links or never through
// one) without waiting on a FIFO, bytes written whole or taken back, a folder synced, a rename
// that never replaces, and the file-size limit met as an error rather than a signal.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace files {

enum class Links {
  follow,  // the file a link at the path points to is opened
  refuse,  // only the path itself: a link there is not the file
};

enum class Opened { opened, missing, not_a_file, failed };

// Opens `path` with `flags` (O_CREAT with `mode`), only when it is a regular file; never waits
// for a FIFO's writer. The descriptor (close-on-exec, blocking), or -1 with `why` saying which
// (errno tells the reason of `failed`). `status`, when given, gets the opened file's status.
int open_regular(const std::filesystem::path& path, int flags, Links links, Opened* why = nullptr,
                 mode_t mode = 0666, struct stat* status = nullptr);

// The same for the path itself, never a file a link at its place points to (which is
// `not_a_file`): the journal, the files set aside beside it, the folder's lock.
inline int open_plain(const std::filesystem::path& path, int flags, Opened* why = nullptr,
                      mode_t mode = 0666, struct stat* status = nullptr) {
  return open_regular(path, flags, Links::refuse, why, mode, status);
}

// Reads the small regular file at `path` whole, when `check` (handed its status, as opened) finds
// nothing wrong and it holds at most `max_bytes`: true, its bytes in `text`. Otherwise false with
// `why` ("cannot be read: …", "is not a regular file", "is too large" or check's own words), and
// `absent` set when there is no such file.
bool read_small_file(const std::filesystem::path& path, Links links, std::size_t max_bytes,
                     const std::function<std::string(const struct stat&)>& check, std::string& text,
                     bool& absent, std::string& why);

// `bytes` random bytes from the system, as hexadecimal digits (identities of sales and sessions);
// empty when the system gives none.
std::string random_hex(std::size_t bytes);

// Writes all of `bytes`, going on after interruptions and short writes. False, with errno set,
// when the system takes no more (a full disk, the file-size limit, an I/O error).
bool write_all(int fd, std::string_view bytes);

// Writes all of `bytes` at the end of the file `fd` (opened with O_APPEND), or none of them:
// when they do not all go in, what did is cut off again and the file is as it was. False then,
// with errno saying why. `synced`: the bytes are on the disk too (fdatasync) before it is true;
// a sync that fails takes them back the same way, and the cut is synced.
bool append_whole(int fd, std::string_view bytes, bool synced = false);

// Syncs the folder itself, so a file made, renamed or removed in it is on the disk. False when
// it cannot be opened or synced.
bool sync_folder(const std::filesystem::path& folder);

// Syncs the regular file at `file`, so its bytes are on the disk. False, errno saying why, when
// it cannot be opened or synced.
bool sync_file(const std::filesystem::path& file, Links links = Links::refuse);

// Renames `from` to `to` unless something is already at `to`, in one step. False (errno EEXIST
// when `to` was there) otherwise.
bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to);

// SIGXFSZ ends a process in the middle of a write past its file-size limit (RLIMIT_FSIZE).
// While one of these lives, the signal is ignored and such a write fails with EFBIG instead,
// an error handled like a full disk; the action before comes back when it goes.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored();
  ~FileSizeSignalIgnored();
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction saved_ {};
};

}  // namespace files
