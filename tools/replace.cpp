// One-step replacement: mkstemp beside the target, write, fchmod/fchown, fsync, rename.
#include "tools/replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/file_rules.h"

namespace tools {
namespace fs = std::filesystem;

namespace {

// Follows a path's symbolic links by hand, builds the new content under a temporary name in the
// folder where they end, and renames it into place, so a reader opening the file meets either the
// old bytes or the new ones. The steps before the rename share one flag: a failure skips the
// writing still to come, and the temporary file is then removed.
constexpr int kMostLinks = 40;  // as the kernel's own limit on a path's links

std::string why(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

fs::path final_target(const fs::path& path, std::string& error) {
  fs::path target = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    std::error_code ec;
    // A name with nothing there is not a link either, so a dangling link yields the missing name
    // it points to.
    if (!fs::is_symlink(fs::symlink_status(target, ec))) return target;
    const fs::path to = fs::read_symlink(target, ec);
    if (ec) {
      error = "cannot read the link: " + ec.message();
      return {};
    }
    // A relative link counts from the folder that holds it: /a/b pointing to c gives /a/c.
    target = to.is_absolute() ? to : target.parent_path() / to;
  }
  error = "too many levels of symbolic links";
  return {};
}

bool replace_file(const fs::path& path, std::string_view bytes, std::string& error) {
  const fs::path target = final_target(path, error);
  if (target.empty()) return false;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

  struct stat old;
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return error = why("cannot look at the file"), false;
  if (exists && !S_ISREG(old.st_mode)) return error = "not a regular file", false;

  // Same folder, since rename cannot cross file systems; mkostemp fills in the X's in place.
  std::string temp = (folder / (target.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return error = why("cannot create a file beside it"), false;

  bool ok = true;
  // Keeps the first failure only, and reads errno before another call can change it.
  auto fail = [&](const char* what) {
    if (ok) error = why(what);
    ok = false;
  };
  if (exists) {
    // The owner and group first: fchown may clear the set-group-ID bit that fchmod then restores.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
        fchown(fd, old.st_uid, old.st_gid) != 0)
      fail("cannot keep its owner and group (replace it as root or as its owner)");
    if (ok && fchmod(fd, old.st_mode & 07777) != 0) fail("cannot keep its mode");
  } else {
    // umask can be read only by setting it; a mask of 022 gives a new file 0644.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) fail("cannot set the mode");
  }
  if (ok && !files::write_all(fd, bytes)) fail("cannot write");
  // Before the rename, or a crash could leave the new name on data that never reached the disk.
  if (ok && fsync(fd) != 0) fail("cannot write to the disk");
  if (close(fd) != 0 && ok) fail("cannot write to the disk");
  if (ok && rename(temp.c_str(), target.c_str()) != 0) fail("cannot replace it");
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  files::sync_folder(folder);  // the rename itself reaches the disk with the folder
  return true;
}

}  // namespace tools
