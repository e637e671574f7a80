// The CSV exports' times: the date and time in the export's zone, the offset the register's own
// when it archived the sale.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "archive/archive.h"
#include "archive/exports.h"
#include "tests/support/files.h"
#include "tests/support/harness.h"
#include "tests/support/zone.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::Zone;

std::string exported(arc::Export kind, const fs::path& lane) {
  arc::PeriodSpec all;
  all.kind = arc::PeriodSpec::Kind::all;
  std::string out;
  std::vector<std::string> troubles;
  arc::export_csv(
      kind, {lane.string()}, all, [&](std::string_view s) { out += s; }, troubles);
  EXPECT_TRUE(troubles.empty()) << troubles.front();
  return out;
}

TEST(Export, TheOffsetIsTheRegistersTheTimeTheExports) {
  struct Case {
    const char* register_zone;
    std::time_t at;  // the last item, UTC
    const char* export_zone;
    const char* cells;  // date,time,utc_offset
  } cases[] = {
      // 2026-12-20 09:15 UTC: 10:15 in Berlin (winter), 05:45 in St. John's.
      {"Europe/Berlin", 1797758100, "America/St_Johns", "2026-12-20,05:45:00,3600"},
      {"America/St_Johns", 1797758100, "Europe/Berlin", "2026-12-20,10:15:00,-12600"},
      // 2026-07-01 22:30 UTC: Berlin's summer time, already the 2nd in Kathmandu.
      {"Europe/Berlin", 1782945000, "Asia/Kathmandu", "2026-07-02,04:15:00,7200"},
      {"UTC", 1782945000, "Europe/Berlin", "2026-07-02,00:30:00,0"},
      {"Asia/Kathmandu", 1782945000, "UTC", "2026-07-01,22:30:00,20700"},
  };
  for (const auto& c : cases) {
    testing::ScratchDir root;
    const fs::path lane = root.path() / "front";
    fs::create_directory(lane);
    {
      const Zone zone(c.register_zone);
      std::ofstream(lane / "TEMP.DAT", std::ios::binary)
          << testing::item_line(1, "Whole milk, 1 gallon", 389);
      const timespec times[2] = {{c.at, 0}, {c.at, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (lane / "TEMP.DAT").c_str(), times, 0), 0);
      arc::Options options;
      options.total_shown = true;
      ASSERT_EQ(arc::archive_journal(lane, options).outcome, arc::Result::Outcome::archived);
      arc::release_archive();
    }
    const Zone zone(c.export_zone);
    const std::string cells = c.cells;
    EXPECT_EQ(exported(arc::Export::items, lane),
              "lane,sale,date,time,utc_offset,position,item,description,price,price_cents,"
              "totalled\r\n"
              "\"front\",1," +
                  cells + ",1,\"001\",\"Whole milk, 1 gallon\",3.89,389,yes\r\n")
        << c.register_zone << " exported in " << c.export_zone;
    EXPECT_EQ(exported(arc::Export::sales, lane),
              "lane,sale,date,time,utc_offset,items,total_cents,total,totalled,closing\r\n"
              "\"front\",1," +
                  cells + ",1,389,3.89,yes,\r\n")
        << c.register_zone << " exported in " << c.export_zone;
  }
}

}  // namespace
}  // namespace qv
