// Replacing the item file with -o: the file a link points at, its mode, owner and group kept,
// the old file untouched when it cannot be done.
#include "tools/replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/files.h"

namespace tools {
namespace {
namespace fs = std::filesystem;

class Replace : public ::testing::Test {
 protected:
  static void put(const fs::path& p, const std::string& bytes) { std::ofstream(p) << bytes; }
  static std::string get(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  qv::testing::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(Replace, KeepsModeOwnerAndGroup) {
  const fs::path items = dir_ / "ITEMS.DAT";
  put(items, "old\r\n");
  // root:daemon 0640 as a shop keeps it; without root, a group of one's own.
  const gid_t group = geteuid() == 0 ? 1 : getegid();
  ASSERT_EQ(chown(items.c_str(), geteuid(), group), 0);
  ASSERT_EQ(chmod(items.c_str(), 0640), 0);
  std::string error;
  ASSERT_TRUE(replace_file(items, "new\r\n", error)) << error;
  struct stat st;
  ASSERT_EQ(stat(items.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(get(items), "new\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "no temporary file left";
}

// A lane's ITEMS.DAT -> ../master/ITEMS.DAT: the master is the file replaced, the link stays.
TEST_F(Replace, ThroughLinksTheFileTheyPointAt) {
  fs::create_directories(dir_ / "master");
  fs::create_directories(dir_ / "lane1");
  fs::create_directories(dir_ / "lane2");
  put(dir_ / "master/ITEMS.DAT", "old\r\n");
  fs::create_symlink("../master/ITEMS.DAT", dir_ / "lane1/ITEMS.DAT");
  fs::create_symlink("../lane1/ITEMS.DAT", dir_ / "lane2/ITEMS.DAT");  // a link to a link
  std::string error;
  ASSERT_TRUE(replace_file(dir_ / "lane2/ITEMS.DAT", "new\r\n", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "lane1/ITEMS.DAT"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "lane2/ITEMS.DAT"));
  EXPECT_EQ(get(dir_ / "master/ITEMS.DAT"), "new\r\n");
  EXPECT_EQ(get(dir_ / "lane1/ITEMS.DAT"), "new\r\n");
}

TEST_F(Replace, NewFileAndDanglingLink) {
  std::string error;
  ASSERT_TRUE(replace_file(dir_ / "ITEMS.DAT", "a\r\n", error)) << error;
  EXPECT_EQ(get(dir_ / "ITEMS.DAT"), "a\r\n");
  fs::create_symlink("master.dat", dir_ / "lane.dat");
  ASSERT_TRUE(replace_file(dir_ / "lane.dat", "b\r\n", error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "lane.dat"));
  EXPECT_EQ(get(dir_ / "master.dat"), "b\r\n");
}

TEST_F(Replace, RefusedLeavesEverythingAsItWas) {
  fs::create_directories(dir_ / "ITEMS.DAT");
  fs::create_symlink("loop2", dir_ / "loop1");
  fs::create_symlink("loop1", dir_ / "loop2");
  const struct {
    const char* name;
    fs::path path;
    const char* says;
  } cases[] = {
      {"a folder", dir_ / "ITEMS.DAT", "not a regular file"},
      {"a loop of links", dir_ / "loop1", "too many levels"},
      {"no such folder", dir_ / "none/ITEMS.DAT", "cannot create a file beside it"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(replace_file(c.path, "new\r\n", error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "ITEMS.DAT"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
}

}  // namespace
}  // namespace tools
