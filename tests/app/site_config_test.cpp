// The site's passcode file and the register's command line: tables of what is taken, what is
// refused, and why.
#include "app/site_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "app/arguments.h"
#include "tests/support/files.h"

namespace qv {
namespace {
namespace fs = std::filesystem;
using Outcome = PasscodeSetting::Outcome;

class PasscodeFile : public ::testing::Test {
 protected:
  fs::path file(const std::string& text, mode_t mode = 0644) {
    const fs::path p = dir_ / ("quintavo" + std::to_string(++made_) + ".conf");
    std::ofstream(p, std::ios::binary) << text;
    chmod(p.c_str(), mode);
    return p;
  }
  testing::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  int made_ = 0;
};

// A passcode file of `size` bytes: the setting, then a comment that fills it up.
std::string file_of_size(std::size_t size) {
  const std::string setting = "passcode = 5\n";
  return setting + "#" + std::string(size - setting.size() - 2, 'x') + "\n";
}

TEST_F(PasscodeFile, TakenOrRefusedByItsText) {
  const struct {
    const char* name;
    std::string text;
    Outcome outcome;
    char passcode;     // for set and absent
    const char* says;  // for refused
  } cases[] = {
      {"one line", "passcode = 7\n", Outcome::set, '7', ""},
      {"no blanks, no line end", "passcode=Q", Outcome::set, 'Q', ""},
      {"comments, blank lines, CR LF", "# the exit lock\r\n\r\n  passcode =  #  \r\n# end\r\n",
       Outcome::set, '#', ""},
      {"the owner's page's key beside it", "web_token = k3y-of-the-shop_2026.abc\npasscode = 7\n",
       Outcome::set, '7', ""},
      {"only comments: the configured key", "# passcode = 7\n\n", Outcome::absent, '0', ""},
      {"empty file: the configured key", "", Outcome::absent, '0', ""},
      {"no equals sign", "passcode 7\n", Outcome::refused, 0, "line 1: not a setting"},
      {"unknown setting", "# x\npasscod = 7\n", Outcome::refused, 0,
       "line 2: unknown setting 'passcod'"},
      {"two characters", "passcode = 77\n", Outcome::refused, 0, "one printable ASCII"},
      {"no key", "passcode =\n", Outcome::refused, 0, "one printable ASCII"},
      {"a letter beyond ASCII", "passcode = \xc3\xa9\n", Outcome::refused, 0, "one printable"},
      {"a control character", "passcode = \x1b\n", Outcome::refused, 0, "one printable"},
      {"set twice", "passcode = 1\npasscode = 2\n", Outcome::refused, 0,
       "line 2: the passcode is set again (first on line 1)"},
      // The printable range's ends, and the characters just outside them.
      {"the first printable character", "passcode = !\n", Outcome::set, '!', ""},
      {"the last printable character", "passcode = ~\n", Outcome::set, '~', ""},
      {"DEL, just past the last", "passcode = \x7f\n", Outcome::refused, 0, "one printable"},
      // The size cap: 64 KiB is a passcode file, a byte more is not.
      {"64 KiB", file_of_size(64 * 1024), Outcome::set, '5', ""},
      {"64 KiB and a byte", file_of_size(64 * 1024 + 1), Outcome::refused, 0, "too large"},
  };
  for (const auto& c : cases) {
    const PasscodeSetting got = load_passcode(file(c.text), '0', geteuid());
    EXPECT_EQ(got.outcome, c.outcome) << c.name << ": " << got.error;
    if (c.outcome == Outcome::refused) {
      EXPECT_NE(got.error.find(c.says), std::string::npos) << c.name << ": " << got.error;
    } else {
      EXPECT_EQ(got.passcode, c.passcode) << c.name;
    }
  }
}

TEST_F(PasscodeFile, TrustedOnlyWhenTheOwnerAloneMayWriteIt) {
  const uid_t me = geteuid();
  const struct {
    const char* name;
    mode_t mode;
    uid_t trusted;
    Outcome outcome;
    const char* says;
  } cases[] = {
      {"0644, trusted owner", 0644, me, Outcome::set, ""},
      {"0640, trusted owner", 0640, me, Outcome::set, ""},
      {"0600, trusted owner", 0600, me, Outcome::set, ""},
      {"another owner", 0644, me + 1, Outcome::refused, "is not owned by"},
      {"group may write", 0664, me, Outcome::refused, "written by others"},
      {"anyone may write", 0646, me, Outcome::refused, "written by others"},
  };
  for (const auto& c : cases) {
    const PasscodeSetting got = load_passcode(file("passcode = 5\n", c.mode), '0', c.trusted);
    EXPECT_EQ(got.outcome, c.outcome) << c.name << ": " << got.error;
    EXPECT_NE(got.error.find(c.says), std::string::npos) << c.name << ": " << got.error;
    if (c.outcome == Outcome::set) {
      EXPECT_EQ(got.passcode, '5') << c.name;
    }
  }
  // Root is the owner the shipped register trusts.
  EXPECT_EQ(load_passcode(file("passcode = 5\n"), '0').outcome,
            me == 0 ? Outcome::set : Outcome::refused);
}

TEST_F(PasscodeFile, MissingUsesTheConfiguredKeyUnreadableIsRefused) {
  const PasscodeSetting missing = load_passcode(dir_ / "none.conf", '0', geteuid());
  EXPECT_EQ(missing.outcome, Outcome::absent);
  EXPECT_EQ(missing.passcode, '0');
  fs::create_directory(dir_ / "folder.conf");
  const PasscodeSetting folder = load_passcode(dir_ / "folder.conf", '0', geteuid());
  EXPECT_EQ(folder.outcome, Outcome::refused);
  EXPECT_EQ(folder.error, "is not a regular file");
  const PasscodeSetting below_a_file = load_passcode(file("") / "x.conf", '0', geteuid());
  EXPECT_EQ(below_a_file.outcome, Outcome::refused) << "not a folder: cannot be read";
  EXPECT_NE(below_a_file.error.find("cannot be read"), std::string::npos) << below_a_file.error;
}

TEST(Arguments, OnlyHelpAndVersion) {
  using Action = Invocation::Action;
  const struct {
    std::vector<const char*> args;
    Action action;
    const char* says;
  } cases[] = {
      {{}, Action::run, ""},
      {{"--help"}, Action::help, ""},
      {{"--version"}, Action::version, ""},
      {{"-h"}, Action::refuse, "unknown option '-h'"},
      {{"--helpme"}, Action::refuse, "unknown option '--helpme'"},
      {{"--help", "x"}, Action::refuse, "--help takes nothing after it"},
      {{"ITEMS.DAT"}, Action::refuse, "takes no arguments, got 'ITEMS.DAT'"},
      {{"-"}, Action::refuse, "takes no arguments"},
      {{"\x1b[2J"}, Action::refuse, "got '?[2J'"},
  };
  for (const auto& c : cases) {
    const Invocation got = read_arguments(c.args);
    EXPECT_EQ(got.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_NE(got.message.find(c.says), std::string::npos) << got.message;
  }
}

}  // namespace
}  // namespace qv
