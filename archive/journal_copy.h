// A sale journal as the archive takes it: its bytes read whole without following a link, its
// identity, and its records read the way the sale total reads them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace arc {

struct Record {
  std::string number;       // columns 1-3 as the total shows them, UTF-8, blanks trimmed
  std::string description;  // columns 4-54 likewise
  std::int64_t price_cents = 0;
  std::size_t at = 0, size = 0;  // its line within the journal's bytes, as it stands on disk
  std::string shown;  // columns 1-54 as the total printed them, UTF-8, line feeds dropped
};

struct Sale {
  std::vector<Record> records;
  std::int64_t total_cents = 0;  // summed as the sale total sums it
};

// The records of journal bytes, as the sale total reads them (CRs dropped, a Ctrl-Z ends the
// journal, one record a line); `shown` filled only when asked for.
Sale read_sale(std::string_view bytes, bool with_shown = false);

struct JournalCopy {
  enum class State {
    missing,     // no such file
    copied,      // bytes, identity and times below
    not_a_file,  // a link, a folder, a device: never read through, never moved
    unreadable,  // a regular file whose bytes could not be read
    too_large,   // larger than the bound it was read with: not read
  };
  State state = State::missing;
  std::string bytes;
  ino_t inode = 0;
  struct timespec modified {};
};

// The identity of a journal without a sale mark: the SHA-256 of its bytes, its inode and its
// modification time.
std::string content_identity(const JournalCopy& copy);

// Reads `path` whole, opened as files::open_plain opens it: never through a link, only a regular
// file, and only when it holds at most `max_bytes`.
JournalCopy copy_journal(const std::filesystem::path& path, std::int64_t max_bytes);

// Local time with its UTC offset, ISO 8601: 2026-12-20T09:41:02+01:00.
std::string iso_local(std::time_t t);

}  // namespace arc
