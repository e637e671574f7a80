// The watch over the lanes' archives: it sees a sale archived, and looks without leaving a file
// of its own in a lane folder.
#include "web/live.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "archive/sqlite.h"
#include "tests/support/files.h"

namespace {
namespace fs = std::filesystem;

using qv::testing::ScratchDir;

std::set<std::string> names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
  return out;
}

// A WAL-mode archive as a writer leaves it when it closes: no -wal, no -shm.
void write_closed_archive(const fs::path& file) {
  arc::Db db;
  ASSERT_EQ(db.open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), SQLITE_OK);
  ASSERT_EQ(db.exec("PRAGMA journal_mode=WAL; CREATE TABLE sales(sale INTEGER PRIMARY KEY);"
                    " INSERT INTO sales VALUES (1)"),
            SQLITE_OK);
}

TEST(Watch, LeavesNoFileInALaneFolder) {
  ScratchDir lane;
  write_closed_archive(lane.path() / "SALES.DB");
  ASSERT_EQ(names(lane.path()), std::set<std::string>{"SALES.DB"});
  web::Watch watch({lane.path()});
  const std::uint64_t first = watch.stamp(0);
  EXPECT_EQ(watch.stamp(1000), first);  // nothing changed
  EXPECT_EQ(names(lane.path()), std::set<std::string>{"SALES.DB"});
}

TEST(Watch, SeesEachSaleArchived) {
  ScratchDir lane;
  write_closed_archive(lane.path() / "SALES.DB");
  web::Watch watch({lane.path()});
  std::uint64_t seen = watch.stamp(0);
  arc::Db writer;
  ASSERT_EQ(writer.open(lane.path() / "SALES.DB", SQLITE_OPEN_READWRITE), SQLITE_OK);
  std::int64_t now = 0;
  for (int sale = 2; sale <= 4; ++sale) {
    ASSERT_EQ(writer.exec(("INSERT INTO sales VALUES (" + std::to_string(sale) + ")").c_str()),
              SQLITE_OK);
    now += 1000;
    const std::uint64_t stamp = watch.stamp(now);
    EXPECT_GT(stamp, seen) << "sale " << sale;
    seen = stamp;
  }
  EXPECT_EQ(watch.stamp(now + 1000), seen);  // nothing more
}

}  // namespace
