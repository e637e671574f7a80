// Opening SALES.DB and deciding whether it is ours: a file in the shop folder may have been put
// there by anyone who can write it, so its header is read plainly first, the connection is
// defensive (no SQL of the file's own runs: no trigger, view or function of its schema), and the
// schema must be exactly the one this program writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "archive/sqlite.h"

namespace arc {

// What the file's first bytes say, read with a plain read before SQLite sees it.
enum class Header {
  missing,   // no file
  empty,     // zero length: nothing written in it yet
  sqlite,    // an SQLite database header
  other,     // bytes that are not a database: damaged, or someone else's file
  not_file,  // a link, a folder, a device: never opened
  unreadable,
};
Header read_header(const std::filesystem::path& file, int* error = nullptr);

// The connection's guard against the file's own SQL: defensive mode, untrusted schema.
int harden(Db& db);

enum class Schema {
  current,   // exactly this program's schema, version 2
  version1,  // exactly the version-1 schema: upgraded by the register, read as it is by the tools
  empty,     // no table at all: no sales yet
  foreign,   // another program's database
  tampered,  // our application id, but tables, indexes, triggers or views not as we write them
  newer,     // our application id with a version this program does not know
  error,     // the schema could not be read (see the connection's message)
};
// A connection that writes the archive as every writer does: defensive (see harden), the WAL and
// shared memory kept when it closes, so a reader never has to make them (and leave them as
// another user's); each commit synced, and the WAL kept at its size after a checkpoint (up to
// 8 MiB, a larger one cut back) and written over from its start, so a commit syncs blocks the
// file already has rather than a file that grows. Another connection's lock is waited for up to
// `busy` from the first statement on. The result code; the handle is kept for the message.
int open_writer(Db& db, const std::filesystem::path& file, std::chrono::milliseconds busy);

// Compares every table, index, trigger and view of the file with the expected text.
Schema check_schema(Db& db, std::int64_t* version = nullptr);

// Opens a file of ours for reading as every reader does, read-only and hardened, leaving nothing
// of its own in the lane folder: when `wal` (one is there), through the WAL and a shared-memory
// file it never creates nor writes; else (closed by another program, or by an older register)
// as an immutable file, which needs no WAL and no shared memory. `extra_flags` are added to the
// open's flags. The result code; the handle is kept for the message.
int open_for_reading(Db& db, const std::filesystem::path& file, bool wal, int extra_flags = 0);

}  // namespace arc
