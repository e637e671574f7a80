// Opening the archive warily.
#include "archive/open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "archive/archive.h"
#include "archive/schema.h"
#include "files/file_rules.h"

namespace arc {
namespace fs = std::filesystem;
namespace {

// Decides whether a SALES.DB may be used and opens it under guard. read_header looks at the raw
// first bytes before SQLite does; open_writer and open_for_reading then both pass their connection
// through harden before any query of the caller's. check_schema lists the file's schema as Entry
// rows and compares them with lists that expected builds once in memory and keeps for the life of
// the process. Nothing here retries or reports: the caller gets an enum or an SQLite code and
// turns it into words.
struct Entry {
  std::string type, name, table, sql;
  bool operator==(const Entry&) const = default;
};

constexpr char kListSchema[] =
    "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_schema ORDER BY type, name";

// The query's order by type and name lets two lists be compared position by position. False means
// the listing stopped on an error, and `out` may then hold only part of it.
bool list_schema(Db& db, std::vector<Entry>& out) {
  Stmt q(db, kListSchema);
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.text(0), q.text(1), q.text(2), q.text(3)});
  return rc == SQLITE_DONE;
}

// The schema as this program writes it, read back from a database made in memory, so the
// texts compared are SQLite's own.
const std::vector<Entry>& expected(bool with_v2) {
  // Built on first use and guarded by call_once, so threads may ask at the same time. The second
  // database gets kSchema first and kSchemaV2 on top.
  static std::once_flag once;
  static std::vector<Entry> v1, v2;
  std::call_once(once, [] {
    for (const bool v : {false, true}) {
      Db db;
      db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
      db.exec(kSchema);
      if (v) db.exec(kSchemaV2);
      list_schema(db, v ? v2 : v1);
    }
  });
  return with_v2 ? v2 : v1;
}

}  // namespace

Header read_header(const fs::path& file, int* error) {
  files::Opened why;
  const int fd = files::open_plain(file, O_RDONLY, &why);
  if (fd < 0) {
    if (error) *error = errno;
    if (why == files::Opened::missing) return Header::missing;
    return why == files::Opened::not_a_file ? Header::not_file : Header::unreadable;
  }
  char head[16] = {};
  const ssize_t got = pread(fd, head, sizeof head, 0);
  close(fd);
  if (got < 0) {
    if (error) *error = errno;
    return Header::unreadable;
  }
  if (got == 0) return Header::empty;
  static constexpr char kMagic[16] = "SQLite format 3";  // and its NUL
  // A file of 1 to 15 bytes gives a short read and so counts as other, even if those bytes match.
  return got == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0 ? Header::sqlite
                                                                           : Header::other;
}

// Stops at the first setting SQLite refuses and returns its code, so a connection counts as
// hardened only when all four took. SQLite still allows TEMP views with views disabled, which
// Reader needs for version-1 archives.
int harden(Db& db) {
  int rc = sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  return rc;
}

int open_writer(Db& db, const fs::path& file, std::chrono::milliseconds busy) {
  int rc = db.open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW |
                                      SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db.get(), static_cast<int>(busy.count()));
  if (rc == SQLITE_OK) rc = harden(db);
  if (rc != SQLITE_OK) return rc;
  int persist = 1;
  sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  return db.exec("PRAGMA synchronous=FULL; PRAGMA journal_size_limit=8388608");
}

Schema check_schema(Db& db, std::int64_t* version) {
  std::int64_t app = 0, user = 0;
  {
    Stmt a(db, "PRAGMA application_id");
    Stmt u(db, "PRAGMA user_version");
    if (a.step() != SQLITE_ROW || u.step() != SQLITE_ROW) return Schema::error;
    app = a.integer(0);
    user = u.integer(0);
  }
  if (version) *version = user;
  std::vector<Entry> found;
  if (!list_schema(db, found)) return Schema::error;
  // The order of these tests matters: a user_version means something only once the application id
  // is ours. What passes them all without a match, such as our id with version 0, is tampered.
  if (found.empty() && app == 0 && user == 0) return Schema::empty;
  if (app != kApplicationId) return Schema::foreign;
  if (user > kSchemaVersion) return Schema::newer;
  if (user == kSchemaVersion && found == expected(true)) return Schema::current;
  if (user == 1 && found == expected(false)) return Schema::version1;
  return Schema::tampered;
}

namespace {
// Escapes the path so that its own characters can't be taken for URI syntax. A '?' (0x3F) becomes
// digits[3] and digits[15], \"%3F\", and so doesn't start the query part.
std::string uri_path(const fs::path& file) {
  const std::string path = fs::absolute(file).lexically_normal().string();
  std::string uri = "file:";
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/-_.~", c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  return uri;
}

// SQLite's URI for a file of ours, read-only with a shared-memory file it never creates nor
// writes.
std::string read_only_uri(const fs::path& file) {
  return uri_path(file) + "?mode=ro&readonly_shm=1";
}

// With immutable=1 SQLite takes no locks and looks for no changes, so whoever reads this way must
// check afterwards that no writer came along.
std::string immutable_uri(const fs::path& file) {
  return uri_path(file) + "?mode=ro&immutable=1";
}

}  // namespace

int open_for_reading(Db& db, const fs::path& file, bool wal, int extra_flags) {
  int rc = db.open(wal ? read_only_uri(file) : immutable_uri(file),
                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | extra_flags);
  if (rc == SQLITE_OK) rc = harden(db);
  return rc;
}

}  // namespace arc
