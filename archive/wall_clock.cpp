// The wall clock and its test seam: an offset from the system's time, or an instant it stands at.
// Read from the sender's threads too, so both are atomics.
#include "archive/wall_clock.h"

#include <atomic>
#include <charconv>
#include <cstdint>

namespace arc {
namespace {

std::atomic<bool> g_standing{false};
std::atomic<std::int64_t> g_stands_at{0};
std::atomic<std::int64_t> g_offset{0};  // seconds added to the system's time

}  // namespace

std::time_t wall_now() {
  if (g_standing.load(std::memory_order_acquire))
    return static_cast<std::time_t>(g_stands_at.load(std::memory_order_relaxed));
  return std::time(nullptr) + static_cast<std::time_t>(g_offset.load(std::memory_order_relaxed));
}

void stand_wall_clock(std::time_t at) {
  g_stands_at.store(at, std::memory_order_relaxed);
  g_standing.store(true, std::memory_order_release);
}

void start_wall_clock(std::time_t at) {
  g_offset.store(static_cast<std::int64_t>(at) - std::time(nullptr), std::memory_order_relaxed);
  g_standing.store(false, std::memory_order_release);
}

void reset_wall_clock() {
  g_offset.store(0, std::memory_order_relaxed);
  g_standing.store(false, std::memory_order_release);
}

std::optional<std::time_t> parse_instant(std::string_view text) {
  if (text.size() < 2 || text[0] != '@') return std::nullopt;
  std::int64_t seconds = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data() + 1, end, seconds);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

}  // namespace arc
