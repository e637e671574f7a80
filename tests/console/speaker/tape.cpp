// The tape: a per-process ALSA configuration whose default device writes raw samples to a file.
#include "tape.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/files.h"

namespace con::test {
namespace {
namespace fs = std::filesystem;

struct TapeFiles {
  qv::testing::ScratchDir dir;
  fs::path config, tape;
  TapeFiles() {
    config = dir.path() / "asound.conf";
    tape = dir.path() / "tape.raw";
    std::ofstream(config) << "pcm.default {\n"
                             "  type file\n"
                             "  slave.pcm { type null }\n"
                             "  file \""
                          << tape.string()
                          << "\"\n"
                             "  format \"raw\"\n"
                             "}\n";
    // Replaces the whole ALSA configuration for this process: no card of the machine is touched.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
  }
};

const TapeFiles& files() {
  static const TapeFiles instance;
  return instance;
}
}  // namespace

const char* tape_device() {
  files();
  return "default";
}

std::vector<std::int16_t> tape_samples() {
  std::ifstream in(files().tape, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<std::int16_t> samples(bytes.size() / sizeof(std::int16_t));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

}  // namespace con::test
