// What only root can set up for a test: the skip that says so in one line to anyone else, a
// mount namespace of the test's own, a folder no one may write to, and file modes that bind
// root as they bind any user.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>

// Skips the test unless it runs as root, saying why it needs root.
#define QV_NEEDS_ROOT(why)                                     \
  do {                                                         \
    if (geteuid() != 0) GTEST_SKIP() << "needs root: " << why; \
  } while (0)

namespace qv::testing {

// Gives the calling process mounts of its own, none shared back: what it mounts neither leaks
// to the machine nor shows in another test, and goes with its last process. The process must
// not have started threads. Returns why not, or "".
inline std::string private_mounts() {
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private: ") + std::strerror(errno);
  return {};
}

// In a death test's child: makes `dir` read-only to everyone, root too, in mounts of the
// child's own; nothing can be made, removed or renamed in it. Each of `writable`, a file in it,
// can still be written in place. When it cannot, the child ends with status 3, saying why.
inline void read_only_folder(const std::filesystem::path& dir,
                             std::initializer_list<std::filesystem::path> writable = {}) {
  const auto cannot = [](const std::string& why) {
    std::fprintf(stderr, "cannot make a read-only folder: %s\n", why.c_str());
    std::exit(3);
  };
  const auto failed = [&](const char* what, const std::filesystem::path& p) {
    cannot(std::string(what) + " " + p.string() + ": " + std::strerror(errno));
  };
  if (std::string why = private_mounts(); !why.empty()) cannot(why);
  for (const auto& file : writable)
    if (mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) failed("binding", file);
  // The files' own mounts come along and stay writable when the folder's is made read-only.
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
    failed("binding", dir);
  // A remount keeps what the mount below forbids (nosuid, nodev, noexec) or it is refused.
  struct statvfs below {};
  if (statvfs(dir.c_str(), &below) != 0) failed("statvfs", dir);
  unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
  if (below.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (below.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (below.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (mount(nullptr, dir.c_str(), nullptr, flags, nullptr) != 0) failed("remounting", dir);
}

// While it lives, a file's mode binds root as it binds its owner: root's capabilities to read,
// write and search past the modes are set down, and taken up again after. For anyone else it
// does nothing.
class ModesBindRoot {
 public:
  ModesBindRoot() {
    if (geteuid() != 0 || !get(had_)) return;
    Data bound[2] = {had_[0], had_[1]};
    bound[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
    set_ = set(bound);
  }
  ~ModesBindRoot() {
    if (set_) set(had_);
  }
  ModesBindRoot(const ModesBindRoot&) = delete;
  ModesBindRoot& operator=(const ModesBindRoot&) = delete;
  // Whether root's were set down (false for anyone else, or when the kernel refused).
  bool bound() const { return set_; }

 private:
  using Data = __user_cap_data_struct;
  static bool get(Data* data) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &head, data) == 0;
  }
  static bool set(Data* data) {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &head, data) == 0;
  }
  Data had_[2]{};
  bool set_ = false;
};

}  // namespace qv::testing
