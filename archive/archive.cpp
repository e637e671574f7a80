// Archiving a sale: the journals read, written in one transaction, and only then cleared. What
// cannot be archived is set aside under a name of its own. Every step that a power cut must not
// undo is synced before the next one relies on it.
#include "archive/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "archive/closing.h"
#include "archive/journal_copy.h"
#include "archive/open.h"
#include "archive/schema.h"
#include "archive/sqlite.h"
#include "archive/wall_clock.h"
#include "files/file_rules.h"
#include "inventory/journal.h"

namespace arc {
namespace fs = std::filesystem;
namespace {

// Records inserted in one slice: well under a millisecond.
constexpr std::size_t kRecordsPerSlice = 256;
// The WAL is checkpointed by the register itself, in a slice of its own, once it holds this
// many pages (4 MiB, about a hundred sales); closing the archive does not checkpoint it.
constexpr int kCheckpointFrames = 1024;

int count_frames(void* frames, sqlite3*, const char*, int pages) {
  *static_cast<int*>(frames) = pages;
  return SQLITE_OK;
}

struct Pending {
  std::string name;  // TEMP.DAT or the set-aside journal's name
  JournalCopy copy;
  std::string identity;  // "sale:" and its mark, or its bytes' identity without one
  Sale sale;
  bool total_shown = false;
  std::int32_t utc_offset = 0;
  std::int64_t number = 0;  // its sale number once written
};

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

// The sale mark a set-aside journal's name carries: UNSOLD-<time>-<n>-S<32 hex>[-TOTALLED].DAT.
std::string sale_in_name(const std::string& name) {
  const auto at = name.find("-S");
  if (at == std::string::npos || name.size() < at + 2 + 32) return {};
  const std::string sale = name.substr(at + 2, 32);
  return sale.find_first_not_of("0123456789abcdef") == std::string::npos ? sale : std::string();
}

// Item rows written by one statement: a sale's rows go in groups of this many, the rest one by
// one. A slice's records are a whole number of groups.
constexpr int kRowsAtOnce = 16;
static_assert(kRecordsPerSlice % kRowsAtOnce == 0);

std::string item_rows_sql(int rows) {
  std::string sql =
      "INSERT INTO items(sale, position, number, description, price_cents, record) VALUES ";
  for (int row = 0; row < rows; ++row) {
    const int n = row * 6;
    sql += (row ? ", (?" : "(?") + std::to_string(n + 1);
    for (int column = 2; column <= 6; ++column) sql += ", ?" + std::to_string(n + column);
    sql += ')';
  }
  return sql;
}

// The statements archiving runs, prepared once for a connection, on the schema of this version.
struct Statements {
  explicit Statements(const Db& db)
      : sale(db,
             "INSERT INTO sales(identity, last_item_at, archived_at, lane, items, total_cents, "
             "total_shown, source, journal) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
             "ON CONFLICT(identity) DO NOTHING"),
        times(
            db,
            "INSERT INTO sale_times(sale, at, utc_offset, period, sold_before) VALUES (?1, ?2, ?3,"
            " (SELECT coalesce(max(closing), 0) + 1 FROM closings),"
            " (SELECT min(closing) FROM closings WHERE closed_at > ?2))"),
        item(db, item_rows_sql(1).c_str()),
        items(db, item_rows_sql(kRowsAtOnce).c_str()),
        existing(db, "SELECT sale FROM sales WHERE identity = ?1") {}

  // SQLITE_OK, or the first statement's failure to prepare.
  int prepared() const {
    for (const Stmt* s : {&sale, &times, &item, &items, &existing})
      if (s->prepared() != SQLITE_OK) return s->prepared();
    return SQLITE_OK;
  }
  // Each one reset and its values let go, so none holds the journal's bytes past the sale.
  void reset() {
    for (Stmt* s : {&sale, &times, &item, &items, &existing}) {
      s->reset();
      sqlite3_clear_bindings(s->get());
    }
  }

  Stmt sale, times, item, items, existing;
};

// A connection to the archive with its statements, and the schema cookie of the schema it
// found to be ours: while the cookie stands, SQLite itself runs on the schema it read then.
struct Connection {
  Db db;
  // Declared after db: finalized before it closes.
  std::unique_ptr<Stmt> header;  // application id, version and schema cookie
  std::unique_ptr<Statements> statements;
  std::int64_t cookie = -1;

  // A move-assign closes the old db before its statements are finalized: sqlite3_close_v2
  // lets the connection go once they are.
  Connection() = default;
  Connection(Connection&&) = default;
  Connection& operator=(Connection&&) = default;

  void close() {
    statements.reset();
    header.reset();
    db.close();
  }
  // A connection a forked child inherited: its parent's to close, so nothing of it is touched.
  void abandon() {
    (void)statements.release();
    (void)header.release();
    db.abandon();
  }
};

// The connection a register keeps from one sale to the next (one a thread, for the archive it
// last wrote), so a sale pays for its own rows and its commit, not for opening the archive and
// preparing its statements again. It is used again only for the same file (device and inode)
// in the same process.
struct Kept {
  pid_t pid = 0;
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec modified{};
  Connection conn;
};
thread_local Kept kept;

// The kept connection for `file`, when it is still that file's; otherwise none (and the old one
// closed, or left to the parent that opened it).
Connection take_kept(const fs::path& file) {
  Connection conn = std::move(kept.conn);
  if (!conn.db.get()) return conn;
  struct stat st;
  // Only SQLite changes the file, at the checkpoints of this connection: a file changed since
  // by anything else is opened afresh, and looked at afresh.
  const bool same =
      kept.pid == getpid() && kept.path == file.string() && lstat(file.c_str(), &st) == 0 &&
      st.st_dev == kept.dev && st.st_ino == kept.ino && st.st_size == kept.size &&
      st.st_mtim.tv_sec == kept.modified.tv_sec && st.st_mtim.tv_nsec == kept.modified.tv_nsec;
  if (same) return conn;
  if (kept.pid != getpid())
    conn.abandon();
  else
    conn.close();
  return Connection();
}

void keep(const fs::path& file, Connection conn) {
  struct stat st;
  if (lstat(file.c_str(), &st) != 0) return;  // conn closes
  kept.pid = getpid();
  kept.path = file.string();
  kept.dev = st.st_dev;
  kept.ino = st.st_ino;
  kept.size = st.st_size;
  kept.modified = st.st_mtim;
  kept.conn = std::move(conn);
}

// A folder of its own for a damaged archive: the database, its WAL and its shared memory go in
// together, the database first, so at any instant no WAL stands beside a database not its own.
fs::path corrupt_folder(const fs::path& dir, bool reuse_last) {
  const std::string prefix = std::string(kArchiveFile) + kCorruptMark;
  if (reuse_last) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::string(e->d_name).starts_with(prefix) && e->d_type == DT_DIR)
          names.emplace_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    if (!names.empty()) return dir / names.back();
  }
  const std::string base = prefix + utc_stamp();
  for (int n = 0; n < 100; ++n) {
    const fs::path folder = dir / (n == 0 ? base : base + "-" + std::to_string(n));
    if (mkdir(folder.c_str(), 0700) == 0) {
      files::sync_folder(dir);
      return folder;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

// Moves SALES.DB, then its -wal and -shm, into a new folder; the folder's name.
std::string keep_corrupt(const fs::path& dir) {
  const fs::path folder = corrupt_folder(dir, false);
  if (folder.empty()) return {};
  if (!files::rename_new(dir / kArchiveFile, folder / kArchiveFile)) return {};
  for (const char* tail : {"-wal", "-shm"}) {
    const std::string name = std::string(kArchiveFile) + tail;
    files::rename_new(dir / name, folder / name);
  }
  files::sync_folder(folder);
  files::sync_folder(dir);
  return folder.filename().string();
}

// A WAL or shared memory left without its database (a crash while a damaged archive was moved
// aside, or a database removed by hand) joins the damaged archive's folder before a new archive
// begins: a stale WAL must never be read into a new database.
void move_strays(const fs::path& dir) {
  for (const char* tail : {"-wal", "-shm"}) {
    const std::string name = std::string(kArchiveFile) + tail;
    struct stat st;
    if (lstat((dir / name).c_str(), &st) != 0) continue;
    fs::path folder = corrupt_folder(dir, true);
    if (!folder.empty() && lstat((folder / name).c_str(), &st) == 0)
      folder = corrupt_folder(dir, false);
    if (!folder.empty() && files::rename_new(dir / name, folder / name)) files::sync_folder(folder);
  }
  files::sync_folder(dir);
}

// A new archive: made whole under a name of its own and renamed into place, so a reader never
// sees a SALES.DB that is not yet a complete archive.
int create_archive(const fs::path& dir, std::string& why) {
  const fs::path making = dir / (std::string(kArchiveFile) + ".making");
  for (const char* tail : {"", "-journal", "-wal", "-shm"})
    unlink((making.string() + tail).c_str());
  {
    Db db;
    int rc = db.open(making.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                          SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE);
    if (rc == SQLITE_OK) rc = db.exec("PRAGMA synchronous=FULL");
    if (rc == SQLITE_OK) rc = db.exec("BEGIN");
    if (rc == SQLITE_OK) rc = db.exec(kNewArchive.c_str());
    if (rc == SQLITE_OK) rc = db.exec("COMMIT");
    if (rc == SQLITE_OK) {
      // WAL from the first sale on; the header says so, the WAL of this name goes at close.
      Stmt wal(db, "PRAGMA journal_mode=WAL");
      rc = wal.step() == SQLITE_ROW ? SQLITE_OK : SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) {
      why = db.message();
      db.close();
      unlink(making.c_str());
      return rc;
    }
  }
  const bool synced = files::sync_file(making);
  move_strays(dir);
  if (!synced || (!files::rename_new(making, dir / kArchiveFile) && errno != EEXIST)) {
    why = std::string("cannot make ") + kArchiveFile + ": " + std::strerror(errno);
    unlink(making.c_str());
    return SQLITE_CANTOPEN;
  }
  unlink(making.c_str());  // when another made one first
  files::sync_folder(dir);
  return SQLITE_OK;
}

// The -shm and -wal as the register left them: its own, writable. One made read-only (the
// database's mode copied while it was read-only) is given its write permission back; a -shm of
// another user is replaced under the exclusive lock (`exclusive`); a -wal of another user holds
// sales and is only named. Root may write anything, so for root another user's -wal is refused
// by its owner alone: SQLite would take it over (chown it) and read its commits as ours.
bool usable_side_files(const fs::path& dir, bool& exclusive, std::string& why) {
  exclusive = false;
  for (const char* tail : {"-shm", "-wal"}) {
    const fs::path file = dir / (std::string(kArchiveFile) + tail);
    struct stat st;
    if (lstat(file.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) {
      why = file.filename().string() + " is not a regular file";
      return false;
    }
    if (st.st_uid == geteuid()) {
      if (!(st.st_mode & S_IWUSR)) chmod(file.c_str(), (st.st_mode & 07777) | S_IWUSR);
      continue;
    }
    const bool wal = std::strcmp(tail, "-wal") == 0;
    if (!(wal && geteuid() == 0) && access(file.c_str(), R_OK | W_OK) == 0) continue;
    if (!wal) {
      exclusive = true;
      continue;
    }
    why = file.filename().string() + " belongs to another user (uid " + std::to_string(st.st_uid) +
          ") and the register may not write it";
    return false;
  }
  return true;
}

}  // namespace

std::string lane_name(const fs::path& dir) {
  std::error_code ec;
  fs::path full = fs::weakly_canonical(dir, ec);
  if (ec) full = fs::absolute(dir, ec);
  std::string name = full.filename().string();
  if (name.empty()) name = full.parent_path().filename().string();
  return name.empty() ? "/" : name;
}

bool is_set_aside(const std::string& name) {
  return name.starts_with(kSetAsidePrefix) && name.ends_with(".DAT") && name.size() > 11;
}

struct Archiving::State {
  enum class Phase {
    gather,
    open,
    insert,
    commit,
    checkpoint,
    release,
    after,
    done
  } phase = Phase::gather;
  fs::path dir;
  Options options;
  Result result;
  std::vector<Pending> pending;
  std::size_t waiting = 0;  // set-aside journals among `pending`, first
  bool journal_pending = false;
  bool unreadable = false;
  bool retried = false;
  bool exclusive = false;  // the -shm is not ours: written in exclusive mode, then replaced
  std::string lane;
  // While the archive writes, a file-size limit is an error like a full disk.
  std::optional<files::FileSizeSignalIgnored> file_size_signal;

  Connection conn;
  Db& db = conn.db;
  std::size_t at = 0;      // pending journal being written
  std::size_t record = 0;  // its next record
  int wal_frames = 0;      // in the WAL after the last commit
  std::string now;

  void gather();
  void open();
  void insert();
  void commit();
  void checkpoint();
  void release();
  void after();
  void fail(int rc, const std::string& why);
  void fail_over(const std::string& why);
  void finish_new_sale();
};

void Archiving::State::gather() {
  phase = Phase::done;
  for (const std::string& name : set_aside_names(dir)) {
    Pending p;
    p.name = name;
    p.copy = copy_journal(dir / name, kMaxJournalBytes);
    if (p.copy.state != JournalCopy::State::copied) continue;  // stays where it is
    p.sale = read_sale(p.copy.bytes);
    if (p.sale.records.empty()) {
      // Nothing to keep: an empty one goes, one with bytes but no record stays to be looked at.
      if (p.copy.bytes.empty() && unlink((dir / name).c_str()) == 0) files::sync_folder(dir);
      continue;
    }
    const std::string sale = sale_in_name(name);
    p.identity = sale.empty() ? content_identity(p.copy) : "sale:" + sale;
    p.total_shown = name.ends_with(std::string(kTotalledMark) + ".DAT");
    p.utc_offset = utc_offset_at(p.copy.modified.tv_sec);
    pending.push_back(std::move(p));
  }
  waiting = pending.size();

  JournalCopy journal = copy_journal(inv::journal_path(dir), kMaxJournalBytes);
  switch (journal.state) {
    case JournalCopy::State::missing:
      break;
    case JournalCopy::State::not_a_file:
      result.outcome = Result::Outcome::kept;
      result.why = "TEMP.DAT is not a regular file";
      return;
    case JournalCopy::State::unreadable:
    case JournalCopy::State::too_large:
      unreadable = true;
      journal_pending = true;  // cannot be archived; set aside below
      break;
    case JournalCopy::State::copied: {
      const inv::SaleMark mark = inv::read_mark(dir);
      Pending p;
      p.name = inv::kJournalFile;
      p.identity = mark.sale.empty() ? content_identity(journal) : "sale:" + mark.sale;
      p.total_shown =
          options.total_shown || mark.totalled(static_cast<std::int64_t>(journal.bytes.size()));
      p.utc_offset = utc_offset_at(journal.modified.tv_sec);
      p.copy = std::move(journal);
      p.sale = read_sale(p.copy.bytes);
      result.totalled = p.total_shown;
      if (!p.sale.records.empty()) {
        journal_pending = true;
        pending.push_back(std::move(p));
      }
      break;
    }
  }
  if (unreadable)
    result.why = journal.state == JournalCopy::State::too_large
                     ? "TEMP.DAT is larger than one sale may be (" +
                           std::to_string(kMaxJournalBytes >> 20) + " MiB)"
                     : "TEMP.DAT cannot be read";
  if (pending.empty()) {
    if (journal_pending)
      fail_over(result.why);
    else
      finish_new_sale();
    return;
  }
  file_size_signal.emplace();
  lane = lane_name(dir);
  phase = Phase::open;
}

void Archiving::State::open() {
  std::string why;
  int error = 0;
  const fs::path file = dir / kArchiveFile;
  Header header = read_header(file, &error);
  if (header == Header::empty) {
    // A database of no bytes is one whose first commit is still in its WAL, or nothing at all.
    struct stat st;
    const fs::path wal = dir / (std::string(kArchiveFile) + "-wal");
    if (lstat(wal.c_str(), &st) != 0 || st.st_size == 0) {
      unlink(file.c_str());
      header = Header::missing;
    }
  }
  switch (header) {
    case Header::missing:
      if (const int rc = create_archive(dir, why); rc != SQLITE_OK) return fail(rc, why);
      break;
    case Header::other:
      return fail(SQLITE_NOTADB, "SALES.DB is not a database");
    case Header::not_file:
      return fail(SQLITE_CANTOPEN, "SALES.DB is not a regular file");
    case Header::unreadable:
      return fail(SQLITE_CANTOPEN, std::string("SALES.DB cannot be read: ") + std::strerror(error));
    case Header::empty:
    case Header::sqlite:
      break;
  }
  if (!usable_side_files(dir, exclusive, why)) return fail(SQLITE_CANTOPEN, why);

  int rc = SQLITE_OK;
  conn = take_kept(file);
  const bool fresh = !db.get() || exclusive;
  if (fresh) {
    conn.close();
    if ((rc = open_writer(db, file, options.busy)) != SQLITE_OK) return fail(rc, db.message());
    // The register checkpoints the WAL itself, in a slice of its own, never at a close.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_wal_autocheckpoint(db.get(), 0);
    if (exclusive && (rc = db.exec("PRAGMA locking_mode=EXCLUSIVE")) != SQLITE_OK)
      return fail(rc, db.message());
  } else {
    sqlite3_busy_timeout(db.get(), static_cast<int>(options.busy.count()));
  }
  sqlite3_wal_hook(db.get(), count_frames, &wal_frames);
  // Another program's file is looked at before anything is written to it (a connection kept from
  // the last sale has written nothing since), and again under the write lock.
  Schema schema = Schema::error;
  const auto ours = [&] {
    std::int64_t version = 0;
    schema = check_schema(db, &version);
    if (schema == Schema::foreign)
      // Another program's database under our name: kept aside whole, a new archive begun.
      return fail(SQLITE_NOTADB, "SALES.DB is not a Quintavo sales archive"), false;
    if (schema == Schema::tampered)
      return fail(SQLITE_ERROR,
                  "SALES.DB holds tables, triggers or views the register did not write"),
             false;
    if (schema == Schema::newer)
      return fail(SQLITE_ERROR, "SALES.DB was made by a newer Quintavo (version " +
                                    std::to_string(version) + "); this register writes version " +
                                    std::to_string(kSchemaVersion)),
             false;
    if (schema == Schema::error) return fail(sqlite3_errcode(db.get()), db.message()), false;
    return true;
  };
  if (fresh) {
    if (!ours()) return;
    Stmt wal(db, "PRAGMA journal_mode=WAL");
    if ((rc = wal.step()) != SQLITE_ROW) return fail(rc, db.message());
  }
  if (!conn.header) {
    conn.header = std::make_unique<Stmt>(
        db, "SELECT * FROM pragma_application_id, pragma_user_version, pragma_schema_version");
    if ((rc = conn.header->prepared()) != SQLITE_OK) return fail(rc, db.message());
  }
  Stmt& marks = *conn.header;
  if ((rc = db.exec("BEGIN IMMEDIATE")) != SQLITE_OK) return fail(rc, db.message());
  // Under the write lock: the schema as it was found ours, while its cookie stands; looked at
  // whole otherwise.
  if ((rc = marks.step()) != SQLITE_ROW) return fail(rc, db.message());
  const bool unchanged = marks.integer(0) == kApplicationId && marks.integer(1) == kSchemaVersion &&
                         marks.integer(2) == conn.cookie;
  marks.reset();
  if (unchanged)
    schema = Schema::current;
  else if (!ours())
    return;
  if (schema == Schema::version1 &&
      ((rc = db.exec(kSchemaV2)) != SQLITE_OK || (rc = db.exec(kUpgradeV2.c_str())) != SQLITE_OK ||
       (rc = db.exec("PRAGMA user_version=2")) != SQLITE_OK))
    return fail(rc, db.message());
  if (schema == Schema::empty && (rc = db.exec(kNewArchive.c_str())) != SQLITE_OK)
    return fail(rc, db.message());
  if (!conn.statements) {
    conn.statements = std::make_unique<Statements>(db);
    if ((rc = conn.statements->prepared()) != SQLITE_OK) return fail(rc, db.message());
  }
  now = iso_local(wall_now());
  at = record = 0;
  phase = Phase::insert;
}

void Archiving::State::insert() {
  if (at == pending.size()) {
    phase = Phase::commit;
    return;
  }
  Pending& p = pending[at];
  int rc;
  if (record == 0 && p.number == 0) {
    Stmt& sale = conn.statements->sale;
    sale.reset();
    const std::string last_item_at = iso_local(p.copy.modified.tv_sec);
    sale.bind(1, p.identity)
        .bind(2, last_item_at)
        .bind(3, now)
        .bind(4, lane)
        .bind(5, static_cast<std::int64_t>(p.sale.records.size()))
        .bind(6, p.sale.total_cents)
        .bind(7, std::int64_t{p.total_shown})
        .bind(8, p.name)
        .bind_blob(9, p.copy.bytes);
    if ((rc = sale.step()) != SQLITE_DONE) return fail(rc, db.message());
    sale.reset();
    if (sqlite3_changes(db.get()) == 0) {
      // Archived before: at its end, or before a crash that kept the journal.
      Stmt& existing = conn.statements->existing;
      existing.reset();
      existing.bind(1, p.identity);
      if ((rc = existing.step()) != SQLITE_ROW) return fail(rc, db.message());
      p.number = existing.integer(0);
      existing.reset();
      ++at;
      return;
    }
    ++result.sales_added;
    p.number = sqlite3_last_insert_rowid(db.get());
    Stmt& times = conn.statements->times;
    times.reset();
    times.bind(1, p.number)
        .bind(2, static_cast<std::int64_t>(p.copy.modified.tv_sec))
        .bind(3, std::int64_t{p.utc_offset});
    if ((rc = times.step()) != SQLITE_DONE) return fail(rc, db.message());
    times.reset();
  }
  const std::size_t end = std::min(p.sale.records.size(), record + kRecordsPerSlice);
  while (record < end) {
    // A group of rows in one statement while a whole group is left, then one at a time.
    const bool group = end - record >= static_cast<std::size_t>(kRowsAtOnce);
    Stmt& rows = group ? conn.statements->items : conn.statements->item;
    const std::size_t count = group ? kRowsAtOnce : 1;
    rows.reset();
    for (std::size_t i = 0; i < count; ++i, ++record) {
      const Record& r = p.sale.records[record];
      const int n = static_cast<int>(i) * 6;
      rows.bind(n + 1, p.number)
          .bind(n + 2, static_cast<std::int64_t>(record + 1))
          .bind_ref(n + 3, r.number)
          .bind_ref(n + 4, r.description)
          .bind(n + 5, r.price_cents)
          .bind_blob(n + 6, std::string_view(p.copy.bytes).substr(r.at, r.size));
    }
    if ((rc = rows.step()) != SQLITE_DONE) return fail(rc, db.message());
  }
  if (record == p.sale.records.size()) {
    ++at;
    record = 0;
  }
}

void Archiving::State::commit() {
  conn.statements->reset();
  // The schema is ours as it stands now, the register's own changes included.
  int rc = conn.header->step();
  if (rc != SQLITE_ROW) return fail(rc, db.message());
  const std::int64_t cookie = conn.header->integer(2);
  conn.header->reset();
  if ((rc = db.exec("COMMIT")) != SQLITE_OK) return fail(rc, db.message());
  conn.cookie = cookie;
  phase = wal_frames >= kCheckpointFrames ? Phase::checkpoint : Phase::release;
}

// The WAL copied into the database once it has grown: a slice of its own, after the commit that
// is already on the disk. It waits for no reader: what a reader still needs is copied at a later
// sale's checkpoint. Once all of it is copied, the next commit writes the WAL from its start.
void Archiving::State::checkpoint() {
  sqlite3_wal_checkpoint_v2(db.get(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  phase = Phase::release;
}

void Archiving::State::release() {
  if (exclusive) {
    unlink((dir / (std::string(kArchiveFile) + "-shm")).c_str());
    conn.close();
  } else {
    sqlite3_wal_hook(db.get(), nullptr, nullptr);
    keep(dir / kArchiveFile, std::move(conn));
  }
  phase = Phase::after;
}

void Archiving::State::after() {
  if (options.after_commit) options.after_commit();
  bool removed = false;
  for (std::size_t i = 0; i < waiting; ++i)
    if (unlink((dir / pending[i].name).c_str()) == 0) ++result.taken_in, removed = true;
  if (removed) files::sync_folder(dir);
  file_size_signal.reset();
  if (journal_pending && !unreadable) result.sale = pending.back().number;
  if (unreadable) return fail_over(result.why);
  result.outcome = journal_pending ? Result::Outcome::archived : Result::Outcome::nothing;
  finish_new_sale();
}

void Archiving::State::fail(int rc, const std::string& why) {
  result.sales_added = 0;
  conn.close();
  if (is_damage(rc) && !retried) {
    retried = true;
    result.corrupt_kept = keep_corrupt(dir);
    if (!result.corrupt_kept.empty()) {
      for (Pending& p : pending) p.number = 0;
      phase = Phase::open;
      return;
    }
  }
  file_size_signal.reset();
  fail_over(why);
}

// The archive could not take the journal: it is set aside when a new sale starts (the set-aside
// journals already waiting wait on), and stays as it is otherwise.
void Archiving::State::fail_over(const std::string& why) {
  result.why = why;
  phase = Phase::done;
  if (!journal_pending) return finish_new_sale();
  if (!options.set_aside) {
    result.outcome = Result::Outcome::kept;
    return;
  }
  const inv::SaleMark mark = inv::read_mark(dir);
  const fs::path journal = inv::journal_path(dir);
  // Its bytes on the disk before its new name is.
  files::sync_file(journal);
  const std::string stamp = utc_stamp();
  const std::string sale = mark.sale.empty() ? std::string() : "-S" + mark.sale;
  for (int n = 1; n < 1000 && result.set_aside.empty(); ++n) {
    const std::string name = std::string(kSetAsidePrefix) + stamp + "-" + std::to_string(n) + sale +
                             (result.totalled ? kTotalledMark : "") + ".DAT";
    if (files::rename_new(journal, dir / name)) {
      files::sync_folder(dir);
      result.set_aside = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  result.outcome = result.set_aside.empty() ? Result::Outcome::kept : Result::Outcome::set_aside;
  if (result.outcome != Result::Outcome::kept) finish_new_sale();
}

void Archiving::State::finish_new_sale() {
  phase = Phase::done;
  if (!options.new_sale || result.outcome == Result::Outcome::kept) return;
  if (!inv::clear_journal(inv::journal_path(dir))) {
    result.outcome = Result::Outcome::kept;
    result.why = "TEMP.DAT can be neither deleted nor emptied";
    return;
  }
  inv::mark_new_sale(dir);
}

Archiving::Archiving(const fs::path& dir, Options options) : state_(std::make_unique<State>()) {
  state_->dir = dir;
  state_->options = std::move(options);
}

Archiving::~Archiving() = default;

bool Archiving::done() const {
  return state_->phase == State::Phase::done;
}

void Archiving::step() {
  State& s = *state_;
  switch (s.phase) {
    case State::Phase::gather:
      return s.gather();
    case State::Phase::open:
      return s.open();
    case State::Phase::insert:
      return s.insert();
    case State::Phase::commit:
      return s.commit();
    case State::Phase::checkpoint:
      return s.checkpoint();
    case State::Phase::release:
      return s.release();
    case State::Phase::after:
      return s.after();
    case State::Phase::done:
      return;
  }
}

const Result& Archiving::finish() {
  while (!done()) step();
  return state_->result;
}

Result archive_journal(const fs::path& dir, const Options& options) {
  Archiving archiving(dir, options);
  return archiving.finish();
}

void release_archive() {
  if (kept.pid == getpid())
    kept.conn.close();
  else
    kept.conn.abandon();
}

bool start_new_sale(const fs::path& dir, Result* result) {
  Options options;
  options.new_sale = true;
  Archiving archiving(dir, options);
  const Result& r = archiving.finish();
  if (result) *result = r;
  return r.outcome != Result::Outcome::kept;
}

}  // namespace arc
