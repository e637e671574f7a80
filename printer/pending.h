// The receipts not yet printed and the drawer's openings, kept in RECEIPTS.DB beside the sales
// archive (a file of the printer's own: the archive's schema stays the archive's). A receipt is
// kept as its sale's number and printed from the archive, oldest first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/sqlite.h"

namespace prn {

inline constexpr char kPendingFile[] = "RECEIPTS.DB";

struct PendingReceipt {
  std::int64_t id = 0, sale = 0;
  bool copy = false;
};

struct PrinterNotes {
  std::int64_t pending = 0, oldest_sale = 0;
  std::int64_t drawer_opened = 0, drawer_missed = 0;  // pulses that reached the printer, and not
};

class Pending {
 public:
  // Opens (or makes) RECEIPTS.DB in `dir`; never through a link, never a file of another kind.
  bool open(const std::filesystem::path& dir, std::string& why);
  // Read-only, for the owner's tools: false with `why` empty when there is no such file yet.
  bool open_to_read(const std::filesystem::path& dir, std::string& why);
  std::string error() const { return db_.message(); }

  // Keeps sale `sale`'s receipt; it is the last handed over unless a later one was.
  bool add(std::int64_t sale, bool copy);
  // A sender's run begins at `now` (Unix seconds); `previous` says how the last one ended.
  struct Run {
    bool known = false;  // there was one
    std::int64_t last_handed = 0, started = 0;
    bool clean = false;
  };
  bool start_run(std::int64_t now, Run& previous);
  bool end_run();
  // The oldest receipt still to print; `any` false when none is.
  bool oldest(PendingReceipt& out, bool& any);
  bool printed(std::int64_t id);
  bool mark_copy(std::int64_t id);
  bool count(std::int64_t& out);
  // A drawer pulse asked for at the total: sent to the printer or not.
  bool drawer(bool sent);
  // What is pending now, and the drawer's pulses from `from` to before `to` (Unix seconds).
  bool notes(std::int64_t from, std::int64_t to, PrinterNotes& out);

 private:
  arc::Db db_;
};

// The day's report's lines for the lane in `dir`: receipts still pending and the drawer's
// openings from `from` to before `to`; none where no printer was ever used.
std::vector<std::string> printer_notes(const std::filesystem::path& dir, std::int64_t from,
                                       std::int64_t to);

}  // namespace prn
