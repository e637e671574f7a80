// The file rules: what opens (through a link or never through one), a rename that never
// replaces, and bytes appended whole or not at all.
#include "files/file_rules.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/files.h"

namespace files {
namespace {

TEST(OpenRegular, OnlyARegularFileAndALinkOnlyWhenFollowed) {
  qv::testing::ScratchDir dir;
  const auto at = [&](const char* name) { return dir.path() / name; };
  dir.write("file", "1\n");
  std::filesystem::create_directory(at("folder"));
  std::filesystem::create_symlink(at("file"), at("link"));
  std::filesystem::create_symlink(at("nowhere"), at("dangling"));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    Links links;
    Opened why;
  } cases[] = {
      {"file", Links::follow, Opened::opened},
      {"file", Links::refuse, Opened::opened},
      {"link", Links::follow, Opened::opened},
      {"link", Links::refuse, Opened::not_a_file},
      {"dangling", Links::follow, Opened::missing},
      {"dangling", Links::refuse, Opened::not_a_file},  // something stands there
      {"missing", Links::refuse, Opened::missing},
      {"folder", Links::follow, Opened::not_a_file},
      {"fifo", Links::follow, Opened::not_a_file},  // and no wait for a writer
  };
  alarm(10);  // an open that waits on the FIFO ends the test instead of hanging it
  for (const auto& c : cases) {
    Opened why = Opened::failed;
    const int fd = open_regular(at(c.name), O_RDONLY, c.links, &why);
    const char* how = c.links == Links::follow ? " (links followed)" : " (no links)";
    EXPECT_EQ(why, c.why) << c.name << how;
    EXPECT_EQ(fd >= 0, c.why == Opened::opened) << c.name << how;
    if (fd >= 0) {
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name << ": left blocking";
      EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << c.name << ": closed on exec";
      close(fd);
    }
  }
  alarm(0);
}

TEST(RenameNew, NeverReplaces) {
  qv::testing::ScratchDir dir;
  dir.write("a", "first");
  dir.write("b", "second");
  EXPECT_FALSE(rename_new(dir.path() / "a", dir.path() / "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(dir.read("a"), "first");
  EXPECT_EQ(dir.read("b"), "second");
  EXPECT_TRUE(rename_new(dir.path() / "a", dir.path() / "c"));
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_EQ(dir.read("c"), "first");
}

// Under a file-size limit, with the signal ignored: what crosses it is cut off again, what fits
// goes in whole.
TEST(AppendWhole, AllOrNothing) {
  qv::testing::ScratchDir dir;
  dir.write("f", "0123456789");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileSizeSignalIgnored ignored;
    const rlimit limit{16, 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const int fd = open_plain(dir.path() / "f", O_WRONLY | O_APPEND);
    if (fd < 0) _exit(3);
    if (append_whole(fd, "abcdefghij")) _exit(4);  // 20 bytes: 6 would fit
    if (errno != EFBIG) _exit(5);
    if (!append_whole(fd, "abcdef")) _exit(6);  // 16 exactly
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("f"), "0123456789abcdef");
}

}  // namespace
}  // namespace files
