// The sale journal's one home: opened only as a plain file of the folder's own (never through a
// link, nor anything that is not a regular file), appended one whole record at a time, read for
// the sale total, cleared when a new sale starts.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "inventory/dosfile.h"

namespace qv {

// The journal for reading; nullptr when there is none, or when what stands at its place is a
// link or not a regular file, or it cannot be read.
std::unique_ptr<inv::DosFile> open_journal(const std::filesystem::path& journal);

// The journal open for adding records, created (empty) when missing.
class JournalWriter {
 public:
  // nullptr when what stands at its place is a link or not a regular file, or it cannot be
  // written.
  static std::unique_ptr<JournalWriter> open(const std::filesystem::path& journal);
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Appends one record, each line feed written as CR LF. A record that cannot be written whole
  // (a full disk, a file-size limit) is taken back: false, and the journal is as it was.
  bool append(std::string_view record);

 private:
  explicit JournalWriter(int fd) : fd_(fd) {}
  int fd_;
};

// Deletes the journal (a missing one is no error); one that cannot be deleted is emptied.
// False when it can be neither deleted nor emptied.
bool clear_journal(const std::filesystem::path& journal);

}  // namespace qv
