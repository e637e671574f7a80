// The site file's printer lines: what is taken, what is refused at start and why, and the
// passcode's reading beside them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/site_config.h"
#include "tests/support/files.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Outcome = PrinterSetting::Outcome;

// Each row is the text of a whole site file, handed straight to the parser with nothing on disk.
// That is why a bare "a" can stand for a printer in the rows about other settings: only the text
// is judged here, not what the path leads to.
TEST(PrinterLines, TakenOrRefused) {
  const struct {
    const char* name;
    const char* text;
    Outcome outcome;
    const char* says;  // for refused
  } cases[] = {
      {"no printer line: nothing changes", "passcode = 7\n", Outcome::absent, ""},
      {"settings without a printer are idle", "receipt_width = 32\ndrawer = yes\n", Outcome::absent,
       ""},
      {"a device", "printer = /dev/usb/lp0\n", Outcome::set, ""},
      {"a network printer", "printer=tcp://10.0.0.9:9100", Outcome::set, ""},
      {"every line",
       "printer = /dev/usb/lp0\nreceipt_width = 48\nreceipt_header = A\n"
       "receipt_header = B\nreceipt_footer = C\ndrawer = yes\ndrawer_pin = 5\n",
       Outcome::set, ""},
      {"an unknown scheme", "printer = ipp://x:631\n", Outcome::refused, "line 1: printer"},
      {"no port", "printer = tcp://x\n", Outcome::refused, "line 1: printer needs its port"},
      {"an empty printer", "printer =\n", Outcome::refused, "line 1: printer names no printer"},
      {"printer twice", "printer = a\nprinter = b\n", Outcome::refused,
       "line 2: printer is set again (first on line 1)"},
      {"width not a number", "printer = a\nreceipt_width = wide\n", Outcome::refused,
       "line 2: receipt_width must be a number of characters from 24 to 64"},
      {"width too narrow", "printer = a\nreceipt_width = 12\n", Outcome::refused,
       "receipt_width must be"},
      {"width too wide", "printer = a\nreceipt_width = 80\n", Outcome::refused,
       "receipt_width must be"},
      {"drawer neither yes nor no", "printer = a\ndrawer = 1\n", Outcome::refused,
       "line 2: drawer must be yes or no"},
      {"pin 3", "printer = a\ndrawer_pin = 3\n", Outcome::refused,
       "line 2: drawer_pin must be 2 or 5"},
      {"not a setting", "printer a\n", Outcome::refused, "line 1: not a setting"},
      {"the owner's page's key beside it", "web_token = k3y-of-the-shop_2026.abc\nprinter = a\n",
       Outcome::set, ""},
  };
  for (const auto& c : cases) {
    const PrinterSetting got = parse_printer(c.text);
    EXPECT_EQ(got.outcome, c.outcome) << c.name << ": " << got.error;
    if (c.outcome == Outcome::refused) {
      EXPECT_NE(got.error.find(c.says), std::string::npos) << c.name << ": " << got.error;
    }
  }
  // Taken by position: index 4 is the "every line" row, so a row added or removed above it must
  // move this index as well.
  const PrinterSetting all = parse_printer(cases[4].text);
  EXPECT_EQ(all.settings.width, 48);
  // A repeated receipt_header adds a line, A then B in file order, where a repeated printer is
  // refused.
  EXPECT_EQ(all.settings.header, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(all.settings.footer, std::vector<std::string>{"C"});
  EXPECT_TRUE(all.settings.drawer);
  EXPECT_EQ(all.settings.drawer_pin, 5);
}

// Both parsers read the same file, so each has to pass over the other's keys. The '0' handed in
// differs from the file's 7, so getting '7' back shows that the value came from the text.
TEST(PrinterLines, ThePasscodeIsReadBesideThem) {
  const PasscodeSetting p =
      parse_passcode("printer = /dev/usb/lp0\nreceipt_header = Shop\npasscode = 7\n", '0');
  EXPECT_EQ(p.outcome, PasscodeSetting::Outcome::set) << p.error;
  EXPECT_EQ(p.passcode, '7');
  // Passing over is for known keys only: a misspelt printer key makes the passcode's reading fail
  // too.
  EXPECT_EQ(parse_passcode("printr = x\n", '0').outcome, PasscodeSetting::Outcome::refused);
  EXPECT_EQ(parse_printer("passcode = 7\n").outcome, Outcome::absent);
}

// These refusals depend on what the path is on disk, so the rows go through load_printer and real
// files.
TEST(PrinterLines, APathThatIsALinkOrAFolderIsRefusedAtStart) {
  testing::ScratchDir scratch;
  const fs::path d = scratch.path();
  std::ofstream(d / "paper").flush();
  // The link leads to the same plain file that is accepted under its own name, so only its being a
  // link can cause the refusal.
  fs::create_symlink(d / "paper", d / "link");
  fs::create_directory(d / "folder");
  mkfifo((d / "fifo").c_str(), 0600);
  const struct {
    const char* name;
    Outcome outcome;
    const char* says;
  } cases[] = {
      {"paper", Outcome::set, ""},
      {"missing", Outcome::set, ""},  // unplugged: waited for
      {"fifo", Outcome::set, ""},     // nobody reads it yet: waited for
      {"link", Outcome::refused, "is a symbolic link"},
      {"folder", Outcome::refused, "is a folder"},
  };
  for (const auto& c : cases) {
    const fs::path conf = d / (std::string(c.name) + ".conf");
    std::ofstream(conf) << "printer = " << (d / c.name).string() << "\n";
    // The mode is set outright so that the umask of whoever runs the tests has no say in it.
    chmod(conf.c_str(), 0644);
    const PrinterSetting got = load_printer(conf, geteuid());
    EXPECT_EQ(got.outcome, c.outcome) << c.name << ": " << got.error;
    // An empty string is found in any text, so the rows that are set pass this check whatever the
    // error holds.
    EXPECT_NE(got.error.find(c.says), std::string::npos) << c.name << ": " << got.error;
  }
  // A site file that does not exist counts as absent, whereas a missing device named in one is
  // still set.
  EXPECT_EQ(load_printer(d / "no.conf", geteuid()).outcome, Outcome::absent);
}

}  // namespace
}  // namespace qv
