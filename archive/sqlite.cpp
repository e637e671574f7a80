// The SQLite hold.
#include "archive/sqlite.h"

namespace arc {

// Drops any connection already held, so a Db can be reopened. A failed open usually still leaves a
// handle, which close() must free.
int Db::open(const std::string& path, int flags) {
  close();
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (db_) sqlite3_extended_result_codes(db_, 1);
  return rc;
}

// With close_v2, a statement not yet finalized keeps the connection alive until it is.
void Db::close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Db::exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

// A failed prepare stays in rc_: later binds do nothing and step() returns it, so a chain needs
// one check.
Stmt::Stmt(const Db& db, const char* sql) {
  rc_ = sqlite3_prepare_v2(db.get(), sql, -1, &stmt_, nullptr);
}

Stmt& Stmt::bind(int i, std::int64_t v) {
  if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, i, v);
  return *this;
}

// SQLite copies the text here, so the caller's buffer may go at once.
Stmt& Stmt::bind(int i, std::string_view text) {
  if (rc_ == SQLITE_OK)
    rc_ = sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

// No copy is made: `text` must stay alive and unchanged until rebound or the statement is
// finalized.
Stmt& Stmt::bind_ref(int i, const std::string& text) {
  if (rc_ == SQLITE_OK)
    rc_ = sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  return *this;
}

// Bytes are not copied either, so they must outlive their use.
Stmt& Stmt::bind_blob(int i, std::string_view bytes) {
  // A zero-length blob stays a blob, not NULL.
  if (rc_ == SQLITE_OK)
    rc_ = bytes.empty() ? sqlite3_bind_zeroblob(stmt_, i, 0)
                        : sqlite3_bind_blob64(stmt_, i, bytes.data(), bytes.size(), SQLITE_STATIC);
  return *this;
}

int Stmt::step() {
  if (rc_ != SQLITE_OK) return rc_;
  return sqlite3_step(stmt_);
}

// Bindings and rc_ survive a reset, so a failed bind still blocks step().
void Stmt::reset() {
  sqlite3_reset(stmt_);
}

// The text is fetched before its length, so the count is of the UTF-8 form; NULL reads as empty.
std::string Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}

std::string Stmt::blob(int col) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, col));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}

}  // namespace arc
