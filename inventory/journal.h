// The sale journal's one home: its name, opened only as a plain file of the folder's own (never
// through a link, nor anything that is not a regular file), appended one whole record at a time
// and on the disk before its item is shown, its records read as the sale total reads them,
// cleared when a new sale starts; and the sale's mark beside it (which sale this journal is, and
// whether its total was shown), which a crash or a power cut leaves as true as the journal.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_rules.h"
#include "inventory/dosfile.h"
#include "inventory/item_line.h"
#include "inventory/items.h"

namespace inv {

inline constexpr char kJournalFile[] = "TEMP.DAT";
inline constexpr char kMarkFile[] = "TEMP.MRK";

// The journal of the register working in `dir`.
inline std::filesystem::path journal_path(const std::filesystem::path& dir) {
  return dir / kJournalFile;
}

// The journal for reading; nullptr when there is none, or when what stands at its place is a
// link or not a regular file, or it cannot be read.
std::unique_ptr<DosFile> open_journal(const std::filesystem::path& journal);

// The journal open for adding records, created (empty) when missing.
class JournalWriter {
 public:
  // nullptr when what stands at its place is a link or not a regular file, or it cannot be
  // written.
  static std::unique_ptr<JournalWriter> open(const std::filesystem::path& journal);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Appends one record, each line feed written as CR LF, and returns once it is on the disk
  // (a power cut after it keeps it). A record that cannot be written whole or synced (a full
  // disk, a file-size limit, an I/O error) is taken back: false, and the journal is as it was.
  bool append(std::string_view record);

 private:
  explicit JournalWriter(int fd) : fd_(fd) {}
  int fd_;
};

// Deletes the journal and its mark (a missing one is no error), the folder synced so the
// deletion outlasts a power cut; a journal that cannot be deleted is emptied. False when it can
// be neither deleted nor emptied.
bool clear_journal(const std::filesystem::path& journal);

// The mark beside the journal: the sale it belongs to, and the journal's size when the total
// screen was last shown. A journal of that size, unchanged since, was totalled; an item added
// after the total makes it longer, which undoes the mark without writing it again.
struct SaleMark {
  std::string sale;               // 32 hex digits, new for every sale; empty: no mark
  std::int64_t totalled_at = -1;  // the journal's size in bytes at its total; -1: never
  bool totalled(std::int64_t journal_size) const {
    return totalled_at > 0 && totalled_at == journal_size;
  }
};

// The mark of the register's folder `dir`; an empty one when there is none or it is not one.
SaleMark read_mark(const std::filesystem::path& dir);
// A new sale's mark, on the disk before it returns: a fresh identity, no total.
bool mark_new_sale(const std::filesystem::path& dir);
// The total screen is shown: the mark records the journal's size now, on the disk before it
// returns. A folder without a mark gets one.
bool mark_total_shown(const std::filesystem::path& dir);

// The sale total's line, before the total's amount, as the total screen prints it (and the
// owner's tools print it again).
inline constexpr char kTotalLine[] = "    Total.............................................";

// The price text the sale total reads from a journal record (a whole line): what it charges.
std::string_view charged_price_text(std::string_view record);

// One record of the sale journal: number, description and price pieces, the rest of its line
// passed over so the next record starts on its own line. nullopt once the journal has ended.
std::optional<Pieces<3>> read_journal_record(DosFile& journal);

// The same record read into a fixed buffer, for the sale total's pass over the whole journal.
// The pieces follow one another along the line, so one bounded read of their sizes together
// takes what the three reads take, and ends the file where they would.
struct JournalRecord {
  static constexpr std::size_t kNumber = kJournalPieces[0] - 1;          // characters
  static constexpr std::size_t kName = kNumber + kJournalPieces[1] - 1;  // end of the name
  static constexpr std::size_t kLine = kName + kJournalPieces[2] - 1;    // end of the price
  char text[kLine + 1];
  std::size_t size = 0;  // characters taken, the line feed included when one was

  std::string_view nlu() const { return piece(0, kNumber); }
  std::string_view name() const { return piece(kNumber, kName); }
  std::string_view money() const { return piece(kName, kLine); }
  std::string_view head() const { return piece(0, kName); }  // number and name together

 private:
  std::string_view piece(std::size_t from, std::size_t to) const {
    return size > from ? std::string_view(text + from, std::min(size, to) - from)
                       : std::string_view();
  }
};

// False once the journal has ended; otherwise the record is in `out`.
bool read_journal_record(DosFile& journal, JournalRecord& out);

}  // namespace inv
