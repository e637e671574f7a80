// Archiving a sale: the journal copied, written in one transaction, and only then cleared by
// the sale menu. What cannot be archived is set aside under a name of its own.
#include "archive/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "archive/journal_copy.h"
#include "archive/schema.h"
#include "archive/sqlite.h"
#include "inventory/journal.h"

namespace arc {
namespace fs = std::filesystem;
namespace {

struct Pending {
  std::string name;  // TEMP.DAT or the set-aside journal's name
  JournalCopy copy;
  Sale sale;
  bool total_shown = false;
};

// UTC, sortable, no colons: 20261220T094102Z.
std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  gmtime_r(&now, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y%m%dT%H%M%SZ", &tm);
  return out;
}

std::string lane_of(const fs::path& dir) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(dir, ec);
  if (ec) full = fs::absolute(dir, ec);
  std::string name = full.filename().string();
  if (name.empty()) name = full.parent_path().filename().string();
  return name.empty() ? "/" : name;
}

// The set-aside journals of the folder, oldest name first.
std::vector<std::string> set_aside_names(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = readdir(d))
    if (is_set_aside(e->d_name)) names.emplace_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void sync_folder(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Renames `from` to `to` unless `to` exists.
bool rename_new(const fs::path& from, const fs::path& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// SIGXFSZ would end the register in the middle of a write past the file-size limit; while the
// archive writes, the limit is an error like a full disk.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

enum class Written { ok, corrupt, unavailable };

struct Attempt {
  Written written = Written::unavailable;
  int added = 0;
  std::string why;
};

bool is_corruption(int rc) {
  return primary(rc) == SQLITE_CORRUPT || primary(rc) == SQLITE_NOTADB;
}

Attempt failed(const Db& db, int rc) {
  return {is_corruption(rc) ? Written::corrupt : Written::unavailable, 0,
          db.get() ? db.message() : sqlite3_errstr(rc)};
}

// Opens or creates the archive and writes every pending sale in one transaction. A sale whose
// journal is already in (same identity) is not written again.
Attempt write_sales(const fs::path& file, const std::string& lane, std::vector<Pending>& pending,
                    const Options& options) {
  Db db;
  int rc =
      db.open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                                 SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX);
  if (rc != SQLITE_OK) return failed(db, rc);
  sqlite3_busy_timeout(db.get(), static_cast<int>(options.busy.count()));
  // Another program's database under this name is left as it is: the header is looked at
  // before anything is written.
  bool fresh = false;
  {
    Stmt app(db, "PRAGMA application_id");
    Stmt tables(db, "SELECT count(*) FROM sqlite_schema");
    if ((rc = app.step()) != SQLITE_ROW || (rc = tables.step()) != SQLITE_ROW)
      return failed(db, rc);
    fresh = tables.integer(0) == 0;
    if (!fresh && app.integer(0) != kApplicationId)
      return {Written::corrupt, 0, "not a Quintavo sales archive"};
  }
  // WAL with synchronous=FULL: the commit is on the disk when COMMIT returns.
  {
    Stmt wal(db, "PRAGMA journal_mode=WAL");
    rc = wal.step();
    if (rc != SQLITE_ROW) return failed(db, rc);
  }
  if ((rc = db.exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return failed(db, rc);
  if ((rc = db.exec("BEGIN IMMEDIATE")) != SQLITE_OK) return failed(db, rc);
  if (fresh) {
    // Two registers never share a folder, but the check is made again under the write lock.
    Stmt tables(db, "SELECT count(*) FROM sqlite_schema");
    if ((rc = tables.step()) != SQLITE_ROW) return failed(db, rc);
    if (tables.integer(0) == 0) {
      if ((rc = db.exec(kSchema)) != SQLITE_OK) return failed(db, rc);
      char pragmas[96];
      std::snprintf(pragmas, sizeof pragmas, "PRAGMA application_id=%d; PRAGMA user_version=%d",
                    kApplicationId, kSchemaVersion);
      if ((rc = db.exec(pragmas)) != SQLITE_OK) return failed(db, rc);
    }
  }

  Attempt attempt{Written::ok, 0, {}};
  Stmt sale(db,
            "INSERT INTO sales(identity, last_item_at, archived_at, lane, items, total_cents, "
            "total_shown, source, journal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
            "ON CONFLICT(identity) DO NOTHING");
  Stmt item(db,
            "INSERT INTO items(sale, position, number, description, price_cents, record) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (sale.prepared() != SQLITE_OK) return failed(db, sale.prepared());
  if (item.prepared() != SQLITE_OK) return failed(db, item.prepared());
  const std::string now = iso_local(std::time(nullptr));
  for (Pending& p : pending) {
    sale.reset();
    const std::string last_item_at = iso_local(p.copy.modified.tv_sec);
    sale.bind(1, p.copy.identity)
        .bind(2, last_item_at)
        .bind(3, now)
        .bind(4, lane)
        .bind(5, static_cast<std::int64_t>(p.sale.records.size()))
        .bind(6, p.sale.total_cents)
        .bind(7, std::int64_t{p.total_shown})
        .bind(8, p.name)
        .bind_blob(9, p.copy.bytes);
    if ((rc = sale.step()) != SQLITE_DONE) return failed(db, rc);
    if (sqlite3_changes(db.get()) == 0) continue;  // archived before a crash
    ++attempt.added;
    const std::int64_t number = sqlite3_last_insert_rowid(db.get());
    std::int64_t position = 0;
    for (const Record& r : p.sale.records) {
      item.reset();
      item.bind(1, number)
          .bind(2, ++position)
          .bind_ref(3, r.number)
          .bind_ref(4, r.description)
          .bind(5, r.price_cents)
          .bind_blob(6, r.bytes);
      if ((rc = item.step()) != SQLITE_DONE) return failed(db, rc);
    }
  }
  if ((rc = db.exec("COMMIT")) != SQLITE_OK) return failed(db, rc);
  return attempt;
}

// Keeps a damaged archive, with its WAL and shared-memory files, under a name of its own.
std::string keep_corrupt(const fs::path& dir) {
  const std::string base = std::string(kArchiveFile) + kCorruptMark + utc_stamp();
  for (int n = 0; n < 100; ++n) {
    const std::string name = n == 0 ? base : base + "-" + std::to_string(n);
    if (!rename_new(dir / kArchiveFile, dir / name)) {
      if (errno == EEXIST) continue;
      return {};
    }
    for (const char* tail : {"-wal", "-shm"}) {
      const fs::path from = dir / (std::string(kArchiveFile) + tail);
      if (access(from.c_str(), F_OK) == 0) rename_new(from, dir / (name + tail));
    }
    sync_folder(dir);
    return name;
  }
  return {};
}

// Renames the journal to UNSOLD-<time>-<n>.DAT; the name, or empty when it cannot be renamed.
std::string set_aside(const fs::path& dir, bool total_shown) {
  const std::string stamp = utc_stamp();
  for (int n = 1; n < 1000; ++n) {
    const std::string name = std::string(kSetAsidePrefix) + stamp + "-" + std::to_string(n) +
                             (total_shown ? kTotalledMark : "") + ".DAT";
    if (rename_new(inv::journal_path(dir), dir / name)) {
      sync_folder(dir);
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace

bool is_set_aside(const std::string& name) {
  return name.starts_with(kSetAsidePrefix) && name.ends_with(".DAT") && name.size() > 11;
}

Result archive_journal(const fs::path& dir, const Options& options) {
  Result result;
  std::vector<Pending> pending;
  for (const std::string& name : set_aside_names(dir)) {
    Pending p{name, copy_journal(dir / name), {}, false};
    if (p.copy.state != JournalCopy::State::copied) continue;  // stays where it is
    p.sale = read_sale(p.copy.bytes);
    p.total_shown = name.ends_with(std::string(kTotalledMark) + ".DAT");
    pending.push_back(std::move(p));
  }
  const std::size_t waiting = pending.size();

  const JournalCopy journal = copy_journal(inv::journal_path(dir));
  bool journal_pending = false;
  switch (journal.state) {
    case JournalCopy::State::missing:
      break;
    case JournalCopy::State::not_a_file:
      result.outcome = Result::Outcome::kept;
      result.why = "TEMP.DAT is not a regular file";
      return result;
    case JournalCopy::State::unreadable:
      journal_pending = true;  // cannot be archived; set aside below
      break;
    case JournalCopy::State::copied: {
      Pending p{inv::kJournalFile, journal, read_sale(journal.bytes), options.total_shown};
      if (!p.sale.records.empty()) {
        journal_pending = true;
        pending.push_back(std::move(p));
      }
      break;
    }
  }
  if (pending.empty() && !journal_pending) return result;

  const bool unreadable = journal.state == JournalCopy::State::unreadable;
  Attempt attempt{Written::unavailable, 0, "TEMP.DAT cannot be read"};
  if (!pending.empty()) {
    const FileSizeSignalIgnored file_size_signal;
    const std::string lane = lane_of(dir);
    attempt = write_sales(dir / kArchiveFile, lane, pending, options);
    if (attempt.written == Written::corrupt) {
      result.corrupt_kept = keep_corrupt(dir);
      attempt = result.corrupt_kept.empty()
                    ? Attempt{Written::unavailable, 0, attempt.why}
                    : write_sales(dir / kArchiveFile, lane, pending, options);
    }
  }

  if (attempt.written == Written::ok) {
    if (options.after_commit) options.after_commit();
    result.sales_added = attempt.added;
    for (std::size_t i = 0; i < waiting; ++i)
      if (unlink((dir / pending[i].name).c_str()) == 0) ++result.taken_in;
    if (!unreadable) {
      result.outcome = journal_pending ? Result::Outcome::archived : Result::Outcome::nothing;
      return result;
    }
    attempt.why = "TEMP.DAT cannot be read";
  }
  result.why = attempt.why;
  if (!journal_pending) return result;  // the set-aside journals wait for the next time
  result.set_aside = set_aside(dir, options.total_shown);
  result.outcome = result.set_aside.empty() ? Result::Outcome::kept : Result::Outcome::set_aside;
  return result;
}

}  // namespace arc
