// The choice of device at the first tone, and what can be checked of the PC speaker and console
// devices without the hardware: what they refuse, and the events the PC speaker writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "console/speaker/console_speaker.h"
#include "console/speaker/pc_speaker.h"
#include "console/speaker/speakers.h"
#include "tape.h"
#include "tests/support/files.h"

namespace con::test {
namespace {
namespace fs = std::filesystem;

using qv::testing::ScratchDir;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
};

TEST(PcSpeaker, WritesEachChangeAsAToneEventAndEndsSilent) {
  Pipe pipe;
  {
    PcSpeaker speaker(std::exchange(pipe.write, -1));
    speaker.sound(440, Nanos(0));
    speaker.sound(19, Nanos(0));
    speaker.nosound(Nanos(0));
    speaker.silence_now();
  }  // and the destructor silences once more

  std::vector<int> values;
  input_event event;
  while (read(pipe.read, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
    EXPECT_EQ(event.type, EV_SND);
    EXPECT_EQ(event.code, SND_TONE);
    values.push_back(event.value);
  }
  EXPECT_EQ(values, (std::vector<int>{440, 19, 0, 0, 0}));
}

TEST(PcSpeaker, RefusesWhatIsNotAToneDevice) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> make;
  } cases[] = {
      {"empty directory", [](const fs::path&) {}},
      {"regular file", [](const fs::path& dir) { std::ofstream(dir / "event0") << "x"; }},
      {"fifo", [](const fs::path& dir) { mkfifo((dir / "event0").c_str(), 0600); }},
      {"directory", [](const fs::path& dir) { fs::create_directory(dir / "event0"); }},
      {"character device that is not an input device",
       [](const fs::path& dir) { fs::create_symlink("/dev/null", dir / "event0"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.make(dir.path());
    EXPECT_EQ(PcSpeaker::open(dir.path().string()), nullptr);
  }
  EXPECT_EQ(PcSpeaker::open("/nonexistent/input"), nullptr);
}

TEST(ConsoleSpeaker, RefusesWhatIsNotAVirtualConsole) {
  Pipe pipe;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int pty = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  int closed = dup(null);
  close(closed);
  const struct {
    const char* name;
    int fd;
  } cases[] = {{"pipe", pipe.write},
               {"/dev/null", null},
               {"pseudo-terminal", pty},
               {"closed descriptor", closed},
               {"no descriptor", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConsoleSpeaker::open({c.fd}), nullptr);
  }
  EXPECT_EQ(ConsoleSpeaker::open({}), nullptr);
  close(null);
  if (pty >= 0) close(pty);
}

TEST(OpenSpeaker, EachDeviceThatCannotOpenPassesToTheNext) {
  ScratchDir input;
  mkfifo((input.path() / "event0").c_str(), 0600);  // named like the PC speaker, but is not one
  Pipe pipe;
  const struct {
    const char* sound_card;
    const char* expected;
  } cases[] = {
      {tape_device(), "sound card"},  // the register's own choice, "default"
      {"no-such-device", "silence"},
      {"", "silence"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sound_card);
    const SpeakerOptions options{input.path().string(), {pipe.write}, c.sound_card};
    testing::internal::CaptureStderr();
    auto speaker = open_speaker(options, clock_now());
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(speaker, nullptr);
    EXPECT_STREQ(speaker->name(), c.expected);
    EXPECT_EQ(errors, "") << "nothing may be printed over the register's screen";
  }
}

// A speaker that keeps what it was handed.
struct KeepingSpeaker final : Speaker {
  std::vector<std::pair<int, std::int64_t>> changes;  // hz (0: off) and the time in ms
  int silenced = 0;
  void sound(std::uint16_t hz, Nanos at) override { changes.emplace_back(hz, ms(at)); }
  void nosound(Nanos at) override { changes.emplace_back(0, ms(at)); }
  void silence_now() noexcept override { ++silenced; }
  const char* name() const override { return "keeping"; }
  static std::int64_t ms(Nanos t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
  }
};

TEST(SpeakerOnFirstTone, LooksForTheDeviceAtTheFirstToneAndHandsOnEveryTime) {
  int looked = 0;
  KeepingSpeaker* kept = nullptr;
  Nanos first{-1};
  SpeakerOnFirstTone speaker([&](Nanos at) {
    ++looked;
    first = at;
    auto device = std::make_unique<KeepingSpeaker>();
    kept = device.get();
    return device;
  });
  // Before the first tone: nothing sounds, nothing is looked for.
  speaker.nosound(std::chrono::milliseconds(5));
  speaker.silence_now();
  EXPECT_FALSE(speaker.opened());
  EXPECT_EQ(looked, 0);

  using std::chrono::milliseconds;
  speaker.sound(1000, milliseconds(10));
  speaker.nosound(milliseconds(40));
  speaker.sound(1500, milliseconds(40));
  speaker.silence_now();
  EXPECT_EQ(looked, 1);
  EXPECT_EQ(first, milliseconds(10));  // told the first change's time
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->changes,
            (std::vector<std::pair<int, std::int64_t>>{{1000, 10}, {0, 40}, {1500, 40}}));
  EXPECT_EQ(kept->silenced, 1);
  EXPECT_STREQ(speaker.name(), "keeping");
}

TEST(SpeakerOnFirstTone, NoDeviceIsSilence) {
  SpeakerOnFirstTone speaker([](Nanos) { return std::unique_ptr<Speaker>(); });
  speaker.sound(1000, Nanos(0));
  EXPECT_STREQ(speaker.name(), "silence");
}

}  // namespace
}  // namespace con::test
