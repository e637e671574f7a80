// The power cut, taken at every system call: runs a program under ptrace and, from its "start"
// report on, stops it at the entry of each system call and copies the loop device's backing
// file there: what a power cut at that instant leaves on the disk. The program's report lines
// (a pipe at its descriptor 3) say what it had shown by then.
//
//   crash_tracer IMAGE OUT [--device LOOP] [--writeback FOLDER [--at PHASE]... [--each-call]]
//                -- PROGRAM ARG...
//
// With --device (the loop device on IMAGE), the image is read again only when the device's
// counts of writes and discards moved since the last copy, or some were in flight.
// With --writeback, the file system holding FOLDER is synced (syncfs) as each phase begins (or
// each phase named with --at), as the kernel's own writeback may do at any time: the cuts after
// it see a disk that holds all that was written before, the later writes only as far as the
// program synced them. With --each-call it is synced at every cut, before the copy: the disk
// holds all the program did, in the order it did it (what a killed process leaves).
//
// OUT/cuts.tsv gets one line a cut: number, image, phase, system call, what was shown ("-" for
// nothing: item numbers in order, an "a" where a total screen was asked for, a "t" where it
// was shown).
// A copy equal to the one before is not written again; OUT/N.img is each different one.
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "crash_tracer: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(2);
}

const char* call_name(long nr) {
  static const std::map<long, const char*> names = {
#define QV_CALL(name) {SYS_##name, #name},
      QV_CALL(read) QV_CALL(write) QV_CALL(pread64) QV_CALL(pwrite64) QV_CALL(openat) QV_CALL(close)
          QV_CALL(fstat) QV_CALL(newfstatat) QV_CALL(lseek) QV_CALL(fsync) QV_CALL(fdatasync)
              QV_CALL(ftruncate) QV_CALL(fcntl) QV_CALL(flock) QV_CALL(unlinkat) QV_CALL(renameat)
                  QV_CALL(renameat2) QV_CALL(mkdirat) QV_CALL(getdents64) QV_CALL(mmap)
                      QV_CALL(munmap) QV_CALL(brk) QV_CALL(exit_group) QV_CALL(getpid)
                          QV_CALL(faccessat) QV_CALL(fchown) QV_CALL(fchmod) QV_CALL(readlinkat)
                              QV_CALL(statx) QV_CALL(clock_gettime) QV_CALL(getrandom)
                                  QV_CALL(mremap)
#ifdef SYS_open
                                      QV_CALL(open) QV_CALL(stat) QV_CALL(lstat) QV_CALL(unlink)
                                          QV_CALL(rename) QV_CALL(access) QV_CALL(readlink)
                                              QV_CALL(mkdir) QV_CALL(rmdir)
#endif
#undef QV_CALL
  };
  const auto it = names.find(nr);
  return it == names.end() ? nullptr : it->second;
}

std::string tracee_string(pid_t pid, std::uint64_t address) {
  char buffer[512] = {};
  iovec local{buffer, sizeof buffer - 1};
  iovec remote{reinterpret_cast<void*>(address), sizeof buffer - 1};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) <= 0) return "?";
  std::string s(buffer);
  const auto slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string fd_name(pid_t pid, std::uint64_t fd) {
  if (static_cast<int>(fd) == 3) return "report";
  char link[64], target[512];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%d", pid, static_cast<int>(fd));
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return std::to_string(static_cast<int>(fd));
  std::string s(target, static_cast<std::size_t>(n));
  const auto slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The call as a person reads it: its name and the files it names.
std::string describe(pid_t pid, const __ptrace_syscall_info& info) {
  const long nr = static_cast<long>(info.entry.nr);
  const auto* a = info.entry.args;
  const char* name = call_name(nr);
  std::string out = name ? name : "syscall " + std::to_string(nr);
  switch (nr) {
    case SYS_openat:
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_newfstatat:
    case SYS_faccessat:
      return out + "(" + tracee_string(pid, a[1]) + ")";
    case SYS_renameat:
    case SYS_renameat2:
      return out + "(" + tracee_string(pid, a[1]) + ", " + tracee_string(pid, a[3]) + ")";
    case SYS_write:
    case SYS_pwrite64:
      return out + "(" + fd_name(pid, a[0]) + ", " + std::to_string(a[2]) + " bytes)";
    case SYS_read:
    case SYS_pread64:
    case SYS_close:
    case SYS_fstat:
    case SYS_lseek:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_ftruncate:
    case SYS_fcntl:
    case SYS_flock:
    case SYS_getdents64:
    case SYS_fchown:
    case SYS_fchmod:
      return out + "(" + fd_name(pid, a[0]) + ")";
#ifdef SYS_open
    case SYS_open:
    case SYS_stat:
    case SYS_lstat:
    case SYS_unlink:
    case SYS_access:
    case SYS_mkdir:
    case SYS_rmdir:
      return out + "(" + tracee_string(pid, a[0]) + ")";
    case SYS_rename:
      return out + "(" + tracee_string(pid, a[0]) + ", " + tracee_string(pid, a[1]) + ")";
#endif
    default:
      return out;
  }
}

std::string read_whole(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) die(path);
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = pread(fd, bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die(path);
    at += static_cast<std::size_t>(n);
  }
  close(fd);
  return bytes;
}

// Written with holes where the image is zero, as the image itself has them.
void write_sparse(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) die(path);
  static const std::string zero(4096, '\0');
  for (std::size_t at = 0; at < bytes.size(); at += zero.size()) {
    const std::size_t n = std::min(zero.size(), bytes.size() - at);
    if (bytes.compare(at, n, zero, 0, n) == 0) continue;
    if (pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
      die(path);
  }
  if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) die(path);
  close(fd);
}

// The loop device's completed writes and discards, as its block statistics count them; empty
// while a request is in flight (the image may be changing).
std::string device_counts(const std::string& stat_file) {
  std::ifstream in(stat_file);
  std::vector<unsigned long long> f;
  for (unsigned long long v; in >> v;) f.push_back(v);
  if (f.size() < 11) die(stat_file);
  if (f[8] != 0) return {};  // in flight
  std::string out = std::to_string(f[4]) + " " + std::to_string(f[6]);
  if (f.size() >= 14) out += " " + std::to_string(f[11]) + " " + std::to_string(f[13]);
  return out;
}

struct Cutter {
  Cutter(const char* image_file, std::string stat_file, std::string out_folder, int report_fd,
         int writeback_fd, std::set<std::string> phases)
      : image(image_file),
        device_stat(std::move(stat_file)),
        out(std::move(out_folder)),
        report(report_fd),
        writeback(writeback_fd),
        at(std::move(phases)) {}

  const char* image;
  std::string device_stat;  // /sys/block/loopN/stat, or empty
  std::string out;
  int report;
  int writeback;             // a descriptor on the file system to sync at each phase, or -1
  std::set<std::string> at;  // the phases to sync at; all when empty
  std::ofstream cuts;
  std::string pending;  // report bytes not yet ending in a line feed
  bool started = false;
  std::string phase = "-";
  std::vector<std::string> shown;  // items shown, and where a total was asked for and shown
  std::string last_image;
  std::string last_counts;  // the device's counts when the last image was read
  int images = 0;
  int count = 0;

  void drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(report, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line == "start") started = true;
      if (line.rfind("phase ", 0) == 0) {
        phase = line.substr(6);
        if (writeback >= 0 && (at.empty() || at.count(phase)) && syncfs(writeback) != 0)
          die("syncfs");
      }
      if (line.rfind("shown ", 0) == 0) shown.push_back(line.substr(6));
      if (line == "total asked") shown.push_back("a");
      if (line == "totalled") shown.push_back("t");
    }
  }

  void cut(const std::string& call) {
    const std::string counts = device_stat.empty() ? "" : device_counts(device_stat);
    if (images == 0 || counts.empty() || counts != last_counts) {
      std::string bytes = read_whole(image);
      if (images == 0 || bytes != last_image) {
        ++images;
        write_sparse(out + "/" + std::to_string(images) + ".img", bytes);
        last_image = std::move(bytes);
      }
      last_counts = counts;
    }
    std::string list;
    for (const std::string& n : shown) list += (list.empty() ? "" : ",") + n;
    cuts << ++count << '\t' << images << '\t' << phase << '\t' << call << '\t'
         << (list.empty() ? "-" : list) << '\n';
  }
};

}  // namespace

int main(int argc, char** argv) {
  int program = 3;
  int writeback = -1;
  std::string device_stat;
  std::set<std::string> at;
  bool each_call = false;
  for (; program + 1 < argc && std::strcmp(argv[program], "--") != 0; ++program) {
    const std::string option = argv[program];
    if (option == "--each-call") {
      each_call = true;
      continue;
    }
    const char* value = argv[++program];
    if (option == "--device") {
      device_stat = "/sys/block/" +
                    std::string(std::strrchr(value, '/') ? std::strrchr(value, '/') + 1 : value) +
                    "/stat";
    } else if (option == "--writeback") {
      writeback = open(value, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (writeback < 0) die(value);
    } else if (option == "--at") {
      at.insert(value);
    } else {
      break;
    }
  }
  if (argc < program + 2 || std::strcmp(argv[program], "--") != 0 || (each_call && writeback < 0)) {
    std::fprintf(stderr,
                 "usage: crash_tracer IMAGE OUT [--device LOOP] [--writeback FOLDER [--at "
                 "PHASE]... [--each-call]] -- PROGRAM ARG...\n");
    return 64;
  }
  char** const command = argv + program + 1;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) die("pipe");

  const pid_t child = fork();
  if (child < 0) die("fork");
  if (child == 0) {
    if (dup2(pipe_fds[1], 3) != 3) die("dup2");
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) die("PTRACE_TRACEME");
    raise(SIGSTOP);
    execv(command[0], command);
    die(command[0]);
  }
  close(pipe_fds[1]);
  if (fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK) != 0) die("pipe");

  Cutter cutter(argv[1], device_stat, argv[2], pipe_fds[0], writeback, at);
  cutter.cuts.open(cutter.out + "/cuts.tsv");
  if (!cutter.cuts) die(cutter.out + "/cuts.tsv");

  int status;
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) die("the first stop");
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE |
                       PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC;
  if (ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0) die("PTRACE_SETOPTIONS");
  ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

  int child_status = -1;
  std::set<pid_t> fresh;  // new tracees whose first SIGSTOP is ours, not theirs
  for (;;) {
    const pid_t pid = waitpid(-1, &status, __WALL);
    if (pid < 0) {
      if (errno == EINTR) continue;
      if (errno == ECHILD) break;
      die("waitpid");
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (pid == child) child_status = status;
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    int deliver = 0;
    if (sig == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) > 0 &&
          info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        cutter.drain();
        if (cutter.started && each_call && syncfs(writeback) != 0) die("syncfs");
        if (cutter.started) cutter.cut(describe(pid, info));
      }
    } else if (sig == SIGTRAP && (status >> 16) != 0) {
      // A clone, fork or exec event: nothing to deliver.
      if ((status >> 16) != PTRACE_EVENT_EXEC) {
        unsigned long new_pid = 0;
        ptrace(PTRACE_GETEVENTMSG, pid, nullptr, &new_pid);
        fresh.insert(static_cast<pid_t>(new_pid));
      }
    } else if (sig == SIGSTOP && fresh.erase(pid)) {
      // The new tracee's first stop.
    } else {
      deliver = sig;
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  // The program has ended: the last cut is what it left on the disk.
  cutter.drain();
  if (cutter.started) cutter.cut("(after the end)");
  cutter.cuts.close();
  std::fprintf(stderr, "crash_tracer: %d cuts, %d different images\n", cutter.count, cutter.images);
  if (child_status < 0 || !WIFEXITED(child_status)) {
    std::fprintf(stderr, "crash_tracer: the program did not end normally\n");
    return 1;
  }
  return WEXITSTATUS(child_status);
}
