// Scratch folders and files in memory.
#include "tests/support/files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "files/file_rules.h"

namespace qv::testing {
namespace fs = std::filesystem;

// Gives tests a real folder on disk and files held only in memory. The constructor makes the
// folder and keeps its path, the other methods join names to that path, and the destructor removes
// it. memory_file stands apart and hands out a bare descriptor.
ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "quintavo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Owner rights come back first, because remove_all could not empty a folder the test had locked.
  // Passing ec keeps both calls from throwing out of a destructor.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ScratchDir::exists(std::string_view name) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still exists.
  return fs::symlink_status(path_ / name, ec).type() != fs::file_type::not_found;
}

int memory_file(std::string_view bytes) {
  const int fd = memfd_create("quintavo-test", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  if (!files::write_all(fd, bytes)) {
    ::close(fd);
    throw std::runtime_error("cannot fill a memory file");
  }
  return fd;
}

}  // namespace qv::testing
