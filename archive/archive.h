// The sales archive, SALES.DB beside the journal: a sale taken in whole from TEMP.DAT when the
// next sale starts, in one SQLite transaction, before the journal is cleared.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace arc {

inline constexpr char kArchiveFile[] = "SALES.DB";
// A journal that could not be archived is renamed UNSOLD-<UTC time>-<n>.DAT, with -TOTALLED
// before .DAT when its total had been shown; the next archive that works takes it in.
inline constexpr char kSetAsidePrefix[] = "UNSOLD-";
inline constexpr char kTotalledMark[] = "-TOTALLED";
// A damaged archive is kept as SALES.DB.corrupt-<UTC time> and a new one begun.
inline constexpr char kCorruptMark[] = ".corrupt-";
// SQLite's application id in the file header: "QVSA".
inline constexpr int kApplicationId = 0x51565341;
inline constexpr int kSchemaVersion = 1;

// True for a name the archive gives a set-aside journal.
bool is_set_aside(const std::string& name);

struct Options {
  // Whether the total screen was shown after the journal's last item was added, in this run.
  bool total_shown = false;
  // How long to wait for another writer holding the archive.
  std::chrono::milliseconds busy = std::chrono::milliseconds(1000);
  // Called once the transaction is committed, before any journal is cleared or removed: the
  // point where a crash must not archive anything twice.
  std::function<void()> after_commit;
};

struct Result {
  enum class Outcome {
    nothing,    // no journal, or one without records: nothing to keep
    archived,   // in the archive now (or already, from before a crash)
    set_aside,  // the archive could not be written: the journal renamed to `set_aside`
    kept,       // neither: the journal is where it was, the new sale must not start
  } outcome = Outcome::nothing;
  int sales_added = 0;       // sales written by this call, set-aside journals included
  int taken_in = 0;          // set-aside journals taken in and removed
  std::string set_aside;     // the journal's new name
  std::string corrupt_kept;  // the damaged archive's new name, when one was found
  std::string why;           // what kept the archive from being written
};

// Archives the journal TEMP.DAT of the register's folder `dir`, with every set-aside journal
// waiting there. The journal itself is left in place unless it had to be set aside; the
// caller clears it when the outcome is `nothing` or `archived`. A link or anything else that is
// not a regular file at TEMP.DAT is never read through nor moved: `kept`.
Result archive_journal(const std::filesystem::path& dir, const Options& options = {});

}  // namespace arc
