// The tape: a per-process ALSA configuration whose default device writes raw samples to a file.
#include "tape.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace con::test {
namespace {
namespace fs = std::filesystem;

struct TapeFiles {
  fs::path dir, config, tape;
  TapeFiles() {
    std::string name = (fs::temp_directory_path() / "quintavo-tape-XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    dir = name;
    config = dir / "asound.conf";
    tape = dir / "tape.raw";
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
  ~TapeFiles() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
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

Recording read_tones(const std::vector<std::int16_t>& samples, unsigned rate) {
  Recording recording;
  Span gap;
  const auto n = static_cast<std::int64_t>(samples.size());
  for (std::int64_t i = 0; i < n;) {
    std::int64_t end = i;
    if (samples[i] == 0) {
      while (end < n && samples[end] == 0) ++end;
      gap.length += end - i;  // a gap may begin before the first tone
    } else {
      // A square wave is never 0 while it sounds: a tone is a run of non-zero samples.
      std::int64_t first = -1, last = -1, crossings = 0;
      for (end = i + 1; end < n && samples[end] != 0; ++end) {
        if ((samples[end] > 0) != (samples[end - 1] > 0)) {
          if (first < 0) first = end;
          last = end;
          ++crossings;
        }
      }
      Span tone{i, end - i, 0};
      if (crossings >= 2)
        tone.hz = (crossings - 1) / 2.0 * rate / static_cast<double>(last - first);
      recording.gaps.push_back(gap);
      recording.tones.push_back(tone);
      gap = Span{end, 0, 0};
    }
    i = end;
  }
  recording.gaps.push_back(gap);
  return recording;
}

double ms(std::int64_t samples, unsigned rate) {
  return samples * 1000.0 / rate;
}

Timeline::Timeline() : at_(std::chrono::steady_clock::now().time_since_epoch()) {}

void Timeline::sleep_to(Nanos at) {
  const auto now = [] { return std::chrono::steady_clock::now().time_since_epoch(); };
  const Nanos due = std::max(at, now());  // a deadline already past is due at once
  const auto ns = at.count();
  const timespec deadline{static_cast<time_t>(ns / 1'000'000'000),
                          static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  worst_wake_ = std::max(worst_wake_, now() - due);
}

void Timeline::wait(int ms) {
  at_ += std::chrono::milliseconds(ms);
  sleep_to(at_);
}

void Timeline::oversleep(int ms) {
  sleep_to(at_ + std::chrono::milliseconds(ms));
}

void sounds(Speaker& speaker, Timeline& timeline, std::uint16_t hz, int time, int pause) {
  speaker.sound(hz, timeline.at());
  timeline.wait(time);
  speaker.nosound(timeline.at());
  timeline.wait(pause);
}

}  // namespace con::test
