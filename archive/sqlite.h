// A thin hold on SQLite: a connection and a prepared statement that close themselves, and the
// error a call left behind. Every value reaches SQL as a bound parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace arc {

class Db {
 public:
  Db() = default;
  ~Db() { close(); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  Db(Db&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Db& operator=(Db&& other) noexcept {
    if (this != &other) {
      close();
      db_ = other.db_;
      other.db_ = nullptr;
    }
    return *this;
  }
  // Lets go of the connection without closing it: one a forked child inherited, which only its
  // parent may close.
  void abandon() { db_ = nullptr; }

  // sqlite3_open_v2 with `flags`; the result code. The handle is kept even on failure, for
  // the message.
  int open(const std::string& path, int flags);
  void close();
  sqlite3* get() const { return db_; }
  std::string message() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }
  // Runs statements without parameters (schema, pragmas, BEGIN/COMMIT).
  int exec(const char* sql);

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(const Db& db, const char* sql);
  ~Stmt() { sqlite3_finalize(stmt_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  int prepared() const { return rc_; }
  Stmt& bind(int i, std::int64_t v);
  Stmt& bind(int i, std::string_view text);
  // Bound without a copy: the bytes must outlive the step.
  Stmt& bind_blob(int i, std::string_view bytes);
  Stmt& bind_ref(int i, const std::string& text);
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step();
  void reset();

  sqlite3_stmt* get() const { return stmt_; }
  std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string text(int col) const;
  std::string blob(int col) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

// The primary result code of an extended one.
inline int primary(int rc) {
  return rc & 0xff;
}

// Whether `rc` says the file is damaged (or no database at all), rather than busy or unwritable.
inline bool is_damage(int rc) {
  return primary(rc) == SQLITE_CORRUPT || primary(rc) == SQLITE_NOTADB;
}

}  // namespace arc
