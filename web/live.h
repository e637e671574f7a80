// The archives' state as one number for the page's live updates: it changes when a sale is
// archived or a closing made (SQLite's PRAGMA data_version on a read-only connection held to
// each SALES.DB), when TEMP.DAT changes (a sale being rung up) and when a set-aside journal
// comes or goes. Looked at only when asked, and then at most every quarter second: an idle
// server with no page open does nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace web {

class Watch {
 public:
  explicit Watch(std::vector<std::filesystem::path> folders);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // A count that grows by one at each change seen; `now_ms` on a steady clock.
  std::uint64_t stamp(std::int64_t now_ms);

 private:
  struct Lane;
  std::uint64_t state();
  std::mutex mutex_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  std::uint64_t last_state_ = 0, generation_ = 1;
  std::int64_t looked_at_ = -1;
};

}  // namespace web
