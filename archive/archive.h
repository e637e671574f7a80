// The sales archive, SALES.DB beside the journal: a sale taken in whole from TEMP.DAT when it
// ends (the sale screen left), in one SQLite transaction, and again at the next new sale for
// whatever a crash left behind; the journal cleared only then, and only after the commit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace arc {

inline constexpr char kArchiveFile[] = "SALES.DB";
// A journal that could not be archived is renamed UNSOLD-<UTC time>-<n>[-S<sale>].DAT, with
// -TOTALLED before .DAT when its total had been shown; the next archive that works takes it in.
inline constexpr char kSetAsidePrefix[] = "UNSOLD-";
inline constexpr char kTotalledMark[] = "-TOTALLED";
// A damaged archive is moved whole, with its WAL and shared memory, into a folder of its own:
// SALES.DB.corrupt-<UTC time>/; a new archive is begun.
inline constexpr char kCorruptMark[] = ".corrupt-";
// SQLite's application id in the file header: "QVSA".
inline constexpr int kApplicationId = 0x51565341;
inline constexpr int kSchemaVersion = 2;
// The largest journal taken in as one sale (about 250,000 items): a larger one is set aside and
// named, never loaded.
inline constexpr std::int64_t kMaxJournalBytes = 16 << 20;

// A lane's name: its folder's (the register stores it with each sale, the reports head their
// columns with it).
std::string lane_name(const std::filesystem::path& dir);

// True for a name the archive gives a set-aside journal.
bool is_set_aside(const std::string& name);

struct Options {
  // The total was shown after the journal's last item whatever the mark beside it says (tests
  // and tools; the register keeps the mark).
  bool total_shown = false;
  // How long to wait for another writer holding the archive.
  std::chrono::milliseconds busy = std::chrono::milliseconds(1000);
  // Whether a journal that cannot be archived is set aside (a new sale) or left as it is for the
  // next try (a sale's end: TEMP.DAT stays until the next new sale).
  bool set_aside = true;
  // A new sale starts once the journal is archived or set aside: the journal is cleared and the
  // new sale's mark made (`kept` when that cannot be done).
  bool new_sale = false;
  // Called once the transaction is committed, before any journal is cleared or removed: the
  // point where a crash must not archive anything twice.
  std::function<void()> after_commit;
};

struct Result {
  enum class Outcome {
    nothing,    // no journal, or one without records: nothing to keep
    archived,   // in the archive now (or already, from before a crash)
    set_aside,  // the archive could not be written: the journal renamed to `set_aside`
    kept,       // neither: the journal is where it was (a new sale must not start)
  } outcome = Outcome::nothing;
  std::int64_t sale = 0;     // the journal's sale number in the archive, when archived
  bool totalled = false;     // the journal's total was shown after its last item
  int sales_added = 0;       // sales written by this call, set-aside journals included
  int taken_in = 0;          // set-aside journals taken in and removed
  std::string set_aside;     // the journal's new name
  std::string corrupt_kept;  // the damaged archive's new name, when one was found
  std::string why;           // what kept the archive from being written
};

// Archiving a folder's journal a slice at a time, so a chirp's tones keep their length while it
// runs: step() does one bounded piece (reading the journals, opening the archive, a run of
// records, the commit, the clean-up) until done().
class Archiving {
 public:
  Archiving(const std::filesystem::path& dir, Options options = {});
  ~Archiving();
  Archiving(const Archiving&) = delete;
  Archiving& operator=(const Archiving&) = delete;

  bool done() const;
  void step();
  // Runs what is left and gives the outcome.
  const Result& finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Archives the journal TEMP.DAT of the register's folder `dir`, with every set-aside journal
// waiting there, in one go. The journal itself is left in place unless it had to be set aside.
// A link or anything else that is not a regular file at TEMP.DAT is never read through nor
// moved: `kept`.
Result archive_journal(const std::filesystem::path& dir, const Options& options = {});

// A new sale: what the journal holds is archived (or set aside), then the journal is cleared and
// a new sale's mark made. False when the new sale must not start (the journal could be neither
// archived, set aside nor cleared).
bool start_new_sale(const std::filesystem::path& dir, Result* result = nullptr);

// The archive is kept open from one sale to the next, in each thread for the file it last
// wrote; this closes it (the register's end, a test that needs the files let go).
void release_archive();

}  // namespace arc
