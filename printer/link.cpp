// The printer's connection: open, write and ask, each within its deadline.
#include "printer/link.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace prn {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kSlice(50);          // how often a wait looks at `stop`
constexpr milliseconds kAnswerWithin(300);  // a printer that answers DLE EOT does so at once

int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds(0), kSlice).count());
}

std::string error_text(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

struct Lookup {
  std::string host, port;
  addrinfo hints{};
  gaicb request{};
  ~Lookup() {
    if (request.ar_result) freeaddrinfo(request.ar_result);
  }
};

// Whether the resolver is done with a lookup: not only its answer written (gai_error no longer
// EAI_INPROGRESS) but the lookup out of the resolver's queue, which its thread leaves a moment
// later. Freed before that, a lookup's memory taken by the next one gives the queue two entries
// of one address, and the resolver a waiter that is gone: a crash or a hang. (gai_cancel says
// EAI_NOTCANCELED while the lookup is running or not yet out of the queue; one still waiting
// to run is cancelled, which suits a lookup given up.)
bool resolver_done(Lookup* lookup) {
  return gai_cancel(&lookup->request) != EAI_NOTCANCELED;
}

// Lookups given up on while they still ran. The resolver writes into each until it ends, so
// each is freed only after that: by the next lookup's start, or held here to the end.
std::mutex given_up_mutex;
std::vector<Lookup*>& given_up() {
  static auto* lookups = new std::vector<Lookup*>;  // reachable to the end, never destroyed
  return *lookups;
}

void free_ended_given_up() {
  const std::lock_guard lock(given_up_mutex);
  std::erase_if(given_up(), [](Lookup* lookup) {
    if (!resolver_done(lookup)) return false;
    delete lookup;
    return true;
  });
}

void give_up(Lookup* lookup) {
  if (resolver_done(lookup)) {
    delete lookup;
    return;
  }
  const std::lock_guard lock(given_up_mutex);
  given_up().push_back(lookup);
}

// getaddrinfo without its unbounded wait: the lookup runs apart. Past the deadline the sender
// waits it out (only the sender waits); asked to stop, it leaves it to end on its own.
addrinfo* resolve(const Target& t, Clock::time_point deadline, const std::atomic<bool>* stop,
                  std::string& why) {
  free_ended_given_up();
  auto* lookup = new Lookup{t.host, t.port};
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->hints.ai_flags = AI_NUMERICSERV;
  lookup->request.ar_name = lookup->host.c_str();
  lookup->request.ar_service = lookup->port.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return why = "cannot look up " + t.host, nullptr;
  }
  bool late = false;
  int rc;
  while ((rc = gai_error(&lookup->request)) == EAI_INPROGRESS) {
    if (stop && stop->load()) return give_up(lookup), why = "stopped", nullptr;
    if (Clock::now() >= deadline) late = true;
    const gaicb* wait_list[] = {&lookup->request};
    const timespec slice{0, 10'000'000};
    gai_suspend(wait_list, 1, &slice);
  }
  addrinfo* found = std::exchange(lookup->request.ar_result, nullptr);
  // Answered: the resolver's thread takes it out of its queue at once.
  for (const timespec moment{0, 50'000}; !resolver_done(lookup);) nanosleep(&moment, nullptr);
  delete lookup;
  if (rc != 0) return why = t.host + ": " + gai_strerror(rc), nullptr;
  if (late) {
    freeaddrinfo(found);
    return why = t.host + ": the name took too long to resolve", nullptr;
  }
  return found;
}

}  // namespace

std::size_t lookups_given_up() {
  const std::lock_guard lock(given_up_mutex);
  return given_up().size();
}

std::size_t lookups_given_up_running() {
  const std::lock_guard lock(given_up_mutex);
  return static_cast<std::size_t>(std::count_if(given_up().begin(), given_up().end(),
                                                [](Lookup* l) { return !resolver_done(l); }));
}

bool Link::wait(short events, Clock::time_point deadline) {
  for (;;) {
    if (stop_ && stop_->load()) return false;
    pollfd p{fd_, events, 0};
    const int n = poll(&p, 1, ms_until(deadline));
    if (n > 0) return (p.revents & events) != 0 || (p.revents & (POLLERR | POLLHUP)) != 0;
    if (n < 0 && errno != EINTR) return false;
    if (Clock::now() >= deadline) return false;
  }
}

void Link::close() {
  if (fd_ >= 0 && socket_) {
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  socket_ = readable_ = false;
}

bool Link::open(const Target& target, Clock::time_point deadline, std::string& why) {
  close();
  if (target.kind == Target::Kind::tcp) {
    addrinfo* found = resolve(target, deadline, stop_, why);
    if (!found) return false;
    int error = ECONNREFUSED;
    for (addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
      fd_ = socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd_ < 0) continue;
      if (connect(fd_, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
        error = errno;
      } else if (wait(POLLOUT, deadline)) {
        socklen_t size = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) break;
      } else {
        error = ETIMEDOUT;
      }
      ::close(fd_);
      fd_ = -1;
    }
    freeaddrinfo(found);
    if (fd_ < 0) return why = error_text((target.host + ":" + target.port).c_str(), error), false;
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    socket_ = readable_ = true;
    return true;
  }

  // A device is opened for reading too where it allows it: a bidirectional printer answers status
  // requests. Anything else write-only: a FIFO nobody reads refuses that at once (ENXIO), where
  // read-write would make this end its own reader.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const char* path = target.path.c_str();
  struct stat named;
  const bool device = lstat(path, &named) == 0 && S_ISCHR(named.st_mode);
  fd_ = device ? ::open(path, O_RDWR | kFlags) : -1;
  readable_ = fd_ >= 0;
  if (fd_ < 0) fd_ = ::open(path, O_WRONLY | kFlags);
  if (fd_ < 0) {
    const int e = errno;
    if (e == ELOOP) return why = target.path + " is a symbolic link; name the device itself", false;
    if (e == ENXIO) return why = target.path + ": nothing reads it", false;
    return why = error_text(path, e), false;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 ||
      !(S_ISCHR(st.st_mode) || S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
    close();
    return why = target.path + " is not a device, a FIFO or a regular file", false;
  }
  // Still the device looked at: nothing put in its place since, a FIFO least of all (opened
  // read-write, this end would be its own reader).
  if (device && (!S_ISCHR(st.st_mode) || st.st_rdev != named.st_rdev)) {
    close();
    return why = error_text(path, ENODEV), false;
  }
  if (S_ISREG(st.st_mode)) {
    fcntl(fd_, F_SETFL, O_APPEND | O_NONBLOCK);
  } else if (S_ISCHR(st.st_mode)) {
    termios tio;
    if (tcgetattr(fd_, &tio) == 0) {  // a serial port: bytes as they are, no line discipline
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  // One writer at a time (the register's sender, a reprint): whole receipts, never interleaved.
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK || Clock::now() >= deadline || (stop_ && stop_->load())) {
      close();
      return why = target.path + " is in use by another sender", false;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

Link::Sent Link::send(std::string_view bytes, Clock::duration stall, std::string& why) {
  std::size_t done = 0;
  auto deadline = Clock::now() + stall;
  while (done < bytes.size()) {
    const ssize_t n = socket_ ? ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                              : ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = Clock::now() + stall;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      why = error_text("writing", errno);
      return done == 0 ? Sent::none : Sent::part;
    }
    if (!wait(POLLOUT, deadline)) {
      why = "the printer took no more bytes in time";
      return done == 0 ? Sent::none : Sent::part;
    }
  }
  // Over TCP the bytes count once the printer's side has acknowledged them all.
  int last = -1;
  while (socket_) {
    int queued = 0;
    if (ioctl(fd_, SIOCOUTQ, &queued) != 0 || queued == 0) break;
    if (queued != last) deadline = Clock::now() + stall;
    last = queued;
    if (Clock::now() >= deadline || (stop_ && stop_->load())) {
      why = "the printer did not take the receipt in time";
      return Sent::part;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return Sent::all;
}

std::optional<Status> Link::status(Clock::time_point deadline) {
  if (!readable_ || silent_) return std::nullopt;
  char junk[64];
  while (::read(fd_, junk, sizeof junk) > 0) {
  }
  Status all;
  all.valid = true;
  for (const int n : {2, 4}) {
    std::string why;
    if (send(status_request(n), deadline - Clock::now(), why) != Sent::all) return std::nullopt;
    const auto answer_by = std::min(deadline, Clock::now() + kAnswerWithin);
    unsigned char byte = 0;
    if (!wait(POLLIN, answer_by) || ::read(fd_, &byte, 1) != 1) {
      silent_ = true;
      return std::nullopt;
    }
    const Status s = read_status(n, byte);
    if (!s.valid) {
      silent_ = true;
      return std::nullopt;
    }
    all.cover_open |= s.cover_open;
    all.paper_out |= s.paper_out;
    all.error |= s.error;
  }
  return all;
}

}  // namespace prn
