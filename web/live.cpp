// The state a lane's page depends on, as a hash of what stat and data_version tell.
#include "web/live.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace web {
namespace {

constexpr std::int64_t kLookEveryMs = 250;

void mix(std::uint64_t& h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}

void mix_stat(std::uint64_t& h, const std::filesystem::path& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    mix(h, 1);
    return;
  }
  mix(h, static_cast<std::uint64_t>(st.st_ino));
  mix(h, static_cast<std::uint64_t>(st.st_size));
  mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_sec));
  mix(h, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
}

}  // namespace

struct Watch::Lane {
  std::filesystem::path folder;
  sqlite3* db = nullptr;
  ino_t db_inode = 0;
  ~Lane() {
    if (db) sqlite3_close_v2(db);
  }
  // data_version of the archive now there: a new connection when the file was replaced.
  std::int64_t data_version() {
    const std::filesystem::path file = folder / "SALES.DB";
    struct stat st;
    if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      reset();
      return -1;
    }
    if (db && st.st_ino != db_inode) reset();
    if (!db) {
      if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK) {
        reset();
        return -2;
      }
      db_inode = st.st_ino;
    }
    sqlite3_stmt* stmt = nullptr;
    std::int64_t version = -3;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    if (version < 0) reset();
    return version;
  }
  void reset() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
    db_inode = 0;
  }
};

Watch::Watch(std::vector<std::filesystem::path> folders) {
  for (auto& f : folders) {
    lanes_.push_back(std::make_unique<Lane>());
    lanes_.back()->folder = std::move(f);
  }
}

Watch::~Watch() = default;

std::uint64_t Watch::state() {
  std::uint64_t h = 0;
  for (const auto& lane : lanes_) {
    mix(h, static_cast<std::uint64_t>(lane->data_version()));
    mix_stat(h, lane->folder);  // a set-aside journal or a new archive: the folder changes
    mix_stat(h, lane->folder / "SALES.DB");
    mix_stat(h, lane->folder / "SALES.DB-wal");
    mix_stat(h, lane->folder / "TEMP.DAT");
  }
  return h;
}

std::uint64_t Watch::stamp(std::int64_t now_ms) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (looked_at_ >= 0 && now_ms - looked_at_ < kLookEveryMs) return generation_;
  looked_at_ = now_ms;
  const std::uint64_t now_state = state();
  if (now_state != last_state_) {
    if (last_state_ != 0) ++generation_;
    last_state_ = now_state;
  }
  return generation_;
}

}  // namespace web
