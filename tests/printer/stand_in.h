// A network receipt printer on 127.0.0.1 for the tests: it accepts one connection at a time
// and reads at once, reads slowly, stops reading, resets the connection after some bytes, or is
// switched off; it answers DLE EOT with a status byte when told to.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace prn::testing {

class NetPrinter {
 public:
  enum class Mode { reads, reads_slowly, stops_reading, resets };

  NetPrinter() { listen_on(0); }
  ~NetPrinter() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    if (held_ >= 0) close(held_);
  }

  std::string target() const { return "tcp://127.0.0.1:" + std::to_string(port_); }
  void set_mode(Mode m) { mode_ = m; }
  void reset_after(std::size_t bytes) { reset_after_ = bytes; }
  // The byte it answers each status request with; 0: it does not answer.
  void answer(unsigned char byte) { answer_ = byte; }
  // Switched off: nothing listens on its port, a connection is refused; the port stays held
  // (bound, not listening) so that no other program on the machine takes it meanwhile.
  // Switched on again: the same port.
  void off() {
    if (listener_ < 0) return;
    held_ = bound(port_);
    stop_thread();
    close(listener_);
    listener_ = -1;
  }
  void on() {
    if (listener_ >= 0) return;
    listen_on(port_);
    close(held_);
    held_ = -1;
  }

  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Every connection made to it has been read to its end: none is open, none waits to be
  // accepted. Once the sender has closed its own, what it sent is all in `received`.
  bool drained() {
    std::lock_guard lock(mutex_);
    if (reading_) return false;
    pollfd p{listener_, POLLIN, 0};
    return listener_ < 0 || poll(&p, 1, 0) == 0;
  }

  // Waits (up to a bound that only a broken sender reaches) until `ok` holds of what it has.
  template <typename Ok>
  bool wait_for(Ok ok, std::chrono::seconds bound = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!ok(received())) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  // A socket bound to 127.0.0.1:port (0: any), shareable with the stand-in's other socket.
  static int bound(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    // A printer's own buffer is small: a receipt it stops reading fills it.
    const int small = 2048;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    return fd;
  }

  void listen_on(int port) {
    listener_ = bound(port);
    // Never blocking: a connection gone from the queue between poll and accept is not waited for.
    fcntl(listener_, F_SETFL, O_NONBLOCK);
    if (listen(listener_, 4) != 0) std::abort();
    sockaddr_in a{};
    socklen_t size = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    done_ = false;
    thread_ = std::thread([this] { serve(); });
  }
  void stop_thread() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }

  void serve() {
    while (!done_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      int c;
      {
        // Taken off the queue and marked as read at once: `drained` never sees it in neither.
        std::lock_guard lock(mutex_);
        c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        reading_ = c >= 0;
      }
      if (c < 0) continue;
      std::size_t taken = 0;
      while (!done_) {
        if (mode_ == Mode::stops_reading) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        pollfd q{c, POLLIN, 0};
        if (poll(&q, 1, 10) <= 0) continue;
        char buf[4096];
        const std::size_t want = mode_ == Mode::reads_slowly ? 16 : sizeof buf;
        const ssize_t n = read(c, buf, want);
        if (n <= 0) break;
        taken += static_cast<std::size_t>(n);
        {
          std::lock_guard lock(mutex_);
          received_.append(buf, static_cast<std::size_t>(n));
        }
        if (answer_ != 0)
          for (ssize_t i = 0; i + 2 < n; ++i)
            if (buf[i] == 0x10 && buf[i + 1] == 0x04) {
              const char b = static_cast<char>(answer_.load());
              if (write(c, &b, 1) != 1) break;
            }
        if (mode_ == Mode::reads_slowly) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (mode_ == Mode::resets && taken >= reset_after_) {
          const linger hard{1, 0};
          setsockopt(c, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
          mode_ = Mode::reads;  // once
          break;
        }
      }
      close(c);
      std::lock_guard lock(mutex_);
      reading_ = false;
    }
  }

  int listener_ = -1;
  int held_ = -1;  // the port while switched off
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<Mode> mode_{Mode::reads};
  std::atomic<std::size_t> reset_after_{0};
  std::atomic<unsigned char> answer_{0};
  std::mutex mutex_;
  bool reading_ = false;  // a connection is open
  std::string received_;
  std::thread thread_;
};

}  // namespace prn::testing
