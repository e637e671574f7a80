// One connection to the receipt printer: a device or file opened without following a link and
// never blocking, or a TCP connection; every wait bounded by a deadline and cut short by `stop`.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "printer/receipt.h"
#include "printer/settings.h"

namespace prn {

using Clock = std::chrono::steady_clock;

// How long the sender gives the printer.
struct Patience {
  Clock::duration open = std::chrono::seconds(2);     // a name looked up and connected
  Clock::duration receipt = std::chrono::seconds(5);  // the printer taking nothing in
  Clock::duration retry = std::chrono::seconds(2);    // after a failure, before trying again
  Clock::duration pulse = std::chrono::seconds(3);    // a drawer pulse later than this is dropped
};

// The lookups given up on at a stop that are still held: running, or ended and not yet freed
// (the next lookup's start frees those); and of those, the ones the resolver still holds.
std::size_t lookups_given_up();
std::size_t lookups_given_up_running();

class Link {
 public:
  explicit Link(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}
  ~Link() { close(); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // False with `why` when the printer cannot be reached now.
  bool open(const Target& target, Clock::time_point deadline, std::string& why);
  bool is_open() const { return fd_ >= 0; }
  // A connection given up on is reset, so that nothing of it is printed late.
  void close();

  enum class Sent { all, none, part };
  // Writes `bytes` whole; for TCP, until the printer's side has taken them in. Given up when the
  // printer takes nothing for `stall`; `part` when some bytes may have reached it by then.
  Sent send(std::string_view bytes, Clock::duration stall, std::string& why);

  // The printer's status where it answers DLE EOT; nothing when it does not (or cannot). A
  // printer that did not answer once is not asked again: the wait would come before every
  // receipt.
  std::optional<Status> status(Clock::time_point deadline);

 private:
  bool wait(short events, Clock::time_point deadline);
  const std::atomic<bool>* stop_;
  int fd_ = -1;
  bool socket_ = false;
  bool readable_ = false;  // may answer: a socket, or a device opened for reading too
  bool silent_ = false;    // asked once and never answered: not asked again by this Link
};

}  // namespace prn
