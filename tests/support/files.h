// Files for tests: a scratch folder of their own, and a file held in memory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::testing {

// A fresh folder under the system's temporary directory, removed with the object, whatever
// the test left in it (read-only entries included).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;  // empty when missing
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// A descriptor of an anonymous file in memory holding exactly `bytes`; the caller owns it.
int memory_file(std::string_view bytes);

}  // namespace qv::testing
