// A stop asked for from outside the register (a signal): noticed at the next wait, and between
// the blocks of a long read, so a huge file never keeps the register from ending.
#pragma once

#include <atomic>

namespace con {

// Thrown out of a wait (or a long read) when the register is asked to stop; unwinding restores
// the terminal and silences the speaker on the way out.
struct StopRequest {
  int status;
};

namespace detail {
inline std::atomic<int> g_stop_status{0};
static_assert(std::atomic<int>::is_always_lock_free);
}  // namespace detail

// Asks the register to stop with `status`; the first request stands. Safe in a signal handler.
inline void request_stop(int status) noexcept {
  int none = 0;
  detail::g_stop_status.compare_exchange_strong(none, status, std::memory_order_relaxed);
}
// The status asked for, or 0.
inline int stop_status() noexcept {
  return detail::g_stop_status.load(std::memory_order_relaxed);
}
inline void stop_if_requested() {
  if (const int s = stop_status()) throw StopRequest{s};
}
// Forgets a request (for tests that ask for one).
inline void clear_stop() noexcept {
  detail::g_stop_status.store(0, std::memory_order_relaxed);
}

}  // namespace con
