// The state a lane's page depends on, as a hash of what stat and data_version tell.
#include "web/live.h"

#include <sys/stat.h>

#include "archive/archive.h"
#include "archive/open.h"
#include "archive/sqlite.h"
#include "inventory/journal.h"

namespace web {
namespace {

constexpr std::int64_t kLookEveryMs = 250;

void mix(std::uint64_t& h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}

// A file's identity, size and time; none when it is not there.
void mix_stat(std::uint64_t& h, const struct stat* st) {
  if (!st) {
    mix(h, 1);
    return;
  }
  mix(h, static_cast<std::uint64_t>(st->st_ino));
  mix(h, static_cast<std::uint64_t>(st->st_size));
  mix(h, static_cast<std::uint64_t>(st->st_mtim.tv_sec));
  mix(h, static_cast<std::uint64_t>(st->st_mtim.tv_nsec));
}

void mix_stat(std::uint64_t& h, const std::filesystem::path& path) {
  struct stat st;
  mix_stat(h, lstat(path.c_str(), &st) == 0 ? &st : nullptr);
}

}  // namespace

struct Watch::Lane {
  std::filesystem::path folder;
  arc::Db db;
  ino_t db_inode = 0;
  bool immutable = false;  // opened while there was no WAL
  // data_version of the archive now there, `file` its status (none: no file): a new connection
  // when the file was replaced or its WAL came or went. Opened as the archive's reader opens
  // it, so the watch leaves no file of its own in the lane folder.
  std::int64_t data_version(const struct stat* file, bool wal) {
    if (!file || !S_ISREG(file->st_mode)) {
      reset();
      return -1;
    }
    if (db.get() && (file->st_ino != db_inode || immutable == wal)) reset();
    if (!db.get()) {
      const std::filesystem::path path = folder / arc::kArchiveFile;
      immutable = !wal;
      if (arc::open_for_reading(db, path, wal) != SQLITE_OK) {
        reset();
        return -2;
      }
      db_inode = file->st_ino;
    }
    arc::Stmt q(db, "PRAGMA data_version");
    const std::int64_t version =
        q.prepared() == SQLITE_OK && q.step() == SQLITE_ROW ? q.integer(0) : -3;
    if (version < 0) reset();
    return version;
  }
  void reset() {
    db.close();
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
    const std::filesystem::path file = lane->folder / arc::kArchiveFile;
    struct stat db, wal;
    const bool has_db = lstat(file.c_str(), &db) == 0;
    const bool has_wal = lstat((file.string() + "-wal").c_str(), &wal) == 0;
    mix(h, static_cast<std::uint64_t>(lane->data_version(has_db ? &db : nullptr, has_wal)));
    mix_stat(h, lane->folder);  // a set-aside journal or a new archive: the folder changes
    mix_stat(h, has_db ? &db : nullptr);
    mix_stat(h, has_wal ? &wal : nullptr);
    mix_stat(h, inv::journal_path(lane->folder));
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
