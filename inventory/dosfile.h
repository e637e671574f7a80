// DOS text files as the register reads them: carriage returns dropped, a Ctrl-Z ends the file,
// a sticky end-of-file condition, and the bounded read every screen uses; and the CR LF text
// they are written in. Reading goes through one fixed block, so memory stays flat whatever the
// size of the file or of one of its lines. The stop check handed in runs before each block.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace inv {

// The text as written to a DOS text file: each line feed as CR LF.
std::string dos_text(std::string_view text);

class DosFile {
 public:
  // Size of the read block.
  static constexpr std::size_t kBlock = 64 * 1024;

  // Opens a regular file (through a link) for reading; nullptr when it cannot be opened (missing,
  // not a regular file, no permission, ...). Never blocks on a FIFO.
  static std::unique_ptr<DosFile> open(const std::filesystem::path& path);

  // Takes over an open descriptor as it is, without the regular-file check (a pipe or a
  // device works too). The file closes it.
  static std::unique_ptr<DosFile> from_descriptor(int fd);

  // Reads bytes already in memory, which must outlive the file, as a file holding them would be
  // read (a Ctrl-Z ends them too); nothing is copied.
  static std::unique_ptr<DosFile> from_memory(std::string_view bytes);

  // Called before each block is read, by every file: a stop asked for meanwhile (a signal) ends
  // a long read by throwing out of it, however much of the file is left. The register hands in
  // its own at start; none until then.
  using StopCheck = void (*)();
  static void check_for_stops(StopCheck check) { stop_check_ = check; }

  ~DosFile();
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // The bounded read: takes characters until n - 1 have been taken or a line feed has been
  // taken (the line feed stays in the text), then ends the text with a NUL. Only a read that
  // needs a character past the last one meets the end of the file and sets eof(). If the end
  // comes after some characters the read succeeds; before any, it fails and leaves buf as it
  // was. NUL bytes of the file are characters like any other.
  bool read(char* buf, std::size_t n);
  // The same read, also giving the number of characters taken.
  bool read(char* buf, std::size_t n, std::size_t& taken);
  // The same read into a string (its size is the number of characters taken).
  std::optional<std::string> read_string(std::size_t n);

  // Consumes the rest of the current line, its line feed included. True when a line feed was
  // taken; false when the file ended first (which sets eof()).
  bool skip_line();
  // Skips up to `count` whole lines, each however long. Returns how many were skipped through
  // their line feed; fewer than asked means the file ended (eof() set).
  std::uint64_t skip_lines(std::uint64_t count);
  // The same, reading at most `blocks` new blocks of the file: a slice of a long skip. Fewer
  // skipped than asked with eof() unset means the slice ran out first.
  std::uint64_t skip_lines(std::uint64_t count, std::uint64_t blocks);

  // The end-of-file condition: set by the first read that met the end, and it stays set.
  bool eof() const { return eof_; }

  // Bytes of the file taken so far, carriage returns included: where the next read begins.
  std::uint64_t consumed() const { return block_start_ + pos_; }

 private:
  explicit DosFile(int fd);
  // Brings the next block into the buffer; false when the file holds no more.
  bool fill();
  // The bytes still in the buffer.
  const char* cur() const { return data_ + pos_; }
  std::size_t avail() const { return len_ - pos_; }

  static inline StopCheck stop_check_ = nullptr;

  int fd_;                         // -1 for bytes in memory
  std::unique_ptr<char[]> block_;  // allocated by the first read of a descriptor
  const char* data_ = nullptr;     // the block, or the bytes in memory
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  off_t offset_ = 0;               // where the next block is read from (pread)
  std::uint64_t block_start_ = 0;  // where the block in the buffer begins in the file
  bool seekable_ = true;           // false for a pipe: plain read(2)
  bool drained_ = false;           // nothing more to fetch: end of data, a Ctrl-Z or a read error
  bool eof_ = false;
};

}  // namespace inv
