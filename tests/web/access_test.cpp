// The access key's files, the site file's line, sessions and the throttle of failed tries.
#include "web/access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/web/fixture.h"

namespace {

namespace fs = std::filesystem;

using webtest::kKey;

// A file of `text` in `dir`, with `mode`.
fs::path file(const qv::testing::ScratchDir& dir, const std::string& name, const std::string& text,
              mode_t mode) {
  dir.write(name, text);
  const fs::path p = dir.path() / name;
  // The mode asked for at creation is cut down by the process's umask, while chmod sets exactly
  // the bits given. Without this step a case such as 0604 could end up with other bits than its
  // table row names.
  chmod(p.c_str(), mode);
  return p;
}

TEST(Key, GoodKeys) {
  const struct {
    std::string key;
    bool good;
  } cases[] = {
      {kKey, true},
      {"abcdefghijklmnopqrst", true},
      {"abcdefghijklmnopqrs", false},  // 19
      {"abcdefghij klmnopqrst", false},
      {"abcdefghijklmnopqrst+", false},
      {"abcdefghijklmnopqrst%41", false},
      {"", false},
  };
  // The rows sit on either side of the length bound: twenty letters pass and nineteen do not. The
  // refused rows with a space, a plus or a percent sign are all long enough, so it is the
  // character that fails them.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(web::good_key(c.key, why), c.good) << c.key << ": " << why;
  }
}

TEST(Key, TheKeyFileMustBeTheUsersAlone) {
  qv::testing::ScratchDir f;
  const uid_t me = getuid();
  const struct {
    const char* name;
    std::string text;
    mode_t mode;
    std::string why;  // empty: taken
  } cases[] = {
      {"ok", std::string(kKey) + "\n", 0600, ""},
      {"read-only", kKey, 0400, ""},
      {"group", kKey, 0640, "may be read or written by others (chmod 600)"},
      {"world", kKey, 0604, "may be read or written by others (chmod 600)"},
      {"short", "short\n", 0600, "the key is shorter than 20 characters"},
      {"two lines", std::string(kKey) + "\nsecond line\n", 0600, "holds more than one line"},
      {"empty", "", 0600, "the key is shorter than 20 characters"},
  };
  for (const auto& c : cases) {
    // Every row writes a file under its own name, so the good one called "ok" is still there for
    // the link made further down.
    const web::KeyLoad k = web::load_key_file(file(f, c.name, c.text, c.mode), me);
    EXPECT_EQ(k.why, c.why) << c.name;
    EXPECT_EQ(k.digest.has_value(), c.why.empty()) << c.name;
    if (k.digest) {
      EXPECT_TRUE(web::same_digest(*k.digest, web::sha256(kKey))) << c.name;
    }
  }
  // Asking for owner me + 1 makes the test's own file count as someone else's. A real change of
  // owner would need root.
  EXPECT_EQ(web::load_key_file(file(f, "theirs", kKey, 0600), me + 1).why,
            "is not owned by the user serving the page");
  EXPECT_NE(web::load_key_file(f.path() / "none", me).why.find("No such file"), std::string::npos);
  // The link leads to a file that loaded well in the loop, so the refusal must come from its being
  // a link and not from the key or mode behind it.
  const fs::path link = f.path() / "link";
  fs::create_symlink(f.path() / "ok", link);
  EXPECT_NE(web::load_key_file(link, me).why, "");
  EXPECT_FALSE(web::load_key_file(f.path(), me).digest);
}

TEST(Key, TheSiteFilesWebToken) {
  const struct {
    std::string text;
    bool digest;
    std::string why;
  } cases[] = {
      {"passcode = K\n", false, ""},
      {"passcode = K\nweb_token = " + std::string(kKey) + "\n", true, ""},
      {"# web_token = commented out\n", false, ""},
      {"  web_token=" + std::string(kKey) + "  \r\n", true, ""},
      {"web_token = short\n", false, "line 1: the key is shorter than 20 characters"},
      {"web_token = " + std::string(kKey) + "\n\nweb_token = " + kKey + "\n", false,
       "line 3: web_token is set again (first on line 1)"},
  };
  // Three outcomes are told apart: a digest with no reason, a reason with no digest, and neither,
  // which means that the file sets no web_token and is not an error.
  for (const auto& c : cases) {
    const web::KeyLoad k = web::parse_site_key(c.text);
    EXPECT_EQ(k.digest.has_value(), c.digest) << c.text;
    EXPECT_EQ(k.why, c.why) << c.text;
  }
  qv::testing::ScratchDir f;
  // An absent site file gives no reason, unlike an absent key file, which is reported as "No such
  // file".
  EXPECT_EQ(web::load_site_key(f.path() / "absent.conf", getuid()).why, "");
  // The token "x" is too short as well, yet the reason expected is the mode: permissions are
  // reported ahead of the contents. Group reading (0640) is accepted for the site file, though the
  // key file refuses it.
  EXPECT_EQ(web::load_site_key(file(f, "world.conf", "web_token = x", 0644), getuid()).why,
            "may be read by everyone, and would show its web_token");
  EXPECT_EQ(web::load_site_key(file(f, "group-w.conf", "web_token = x", 0660), getuid()).why,
            "may be written by others than its owner");
  EXPECT_TRUE(
      web::load_site_key(file(f, "ok.conf", std::string("web_token = ") + kKey, 0640), getuid())
          .digest);
}

TEST(Sessions, OpenedIdsOnlyAndForAWhile) {
  web::Sessions s;
  const std::string id = s.open(1000);
  ASSERT_EQ(id.size(), 64u);
  EXPECT_TRUE(s.valid(id, 1000));
  // The lifetime's end is exclusive: the last good second is kLifetime - 1 after opening, and at
  // kLifetime the id is refused.
  EXPECT_TRUE(s.valid(id, 1000 + web::Sessions::kLifetime - 1));
  EXPECT_FALSE(s.valid(id, 1000 + web::Sessions::kLifetime));
  std::string other = id;
  // The replacement depends on the first character, so the altered id differs from the real one
  // even when that already starts with 'a'.
  other[0] = other[0] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(s.valid(other, 1000));
  EXPECT_FALSE(s.valid("", 1000));
  EXPECT_FALSE(s.valid(id.substr(1), 1000));
  EXPECT_NE(s.open(1000), id);
  // The oldest goes when too many are open.
  for (std::size_t i = 0; i < web::Sessions::kMost; ++i) s.open(1001);
  EXPECT_FALSE(s.valid(id, 1001));
}

TEST(Throttle, EachFailureDoublesTheWaitUpToAMinute) {
  web::Throttle t;
  const std::string peer = "192.0.2.7";
  EXPECT_EQ(t.wait(peer, 0), 0);
  const struct {
    std::int64_t at, wait;
  } after_failure[] = {{0, 1}, {1, 2}, {3, 4}, {7, 8}, {15, 16}, {31, 32}, {63, 60}, {123, 60}};
  // Each try falls exactly when the wait before it ends: 0 + 1 = 1, 1 + 2 = 3, 3 + 4 = 7, and so
  // on to 31 + 32 = 63. Doubling would then give 64, but the cap makes it 60, so the last try is
  // at 63 + 60 = 123.
  for (const auto& c : after_failure) {
    ASSERT_EQ(t.wait(peer, c.at), 0) << c.at;
    t.failed(peer, c.at);
    EXPECT_EQ(t.wait(peer, c.at), c.wait) << c.at;
    EXPECT_EQ(t.wait(peer, c.at + c.wait - 1), 1) << c.at;
    EXPECT_EQ(t.wait("198.51.100.1", c.at), 0) << "another address waits for nothing";
  }
  t.succeeded(peer);
  EXPECT_EQ(t.wait(peer, 200), 0);
  // By 200 the last wait has run out anyway (123 + 60 = 183). That success also cleared the count
  // shows here: this failure costs 1 second again, not 60.
  t.failed(peer, 200);
  EXPECT_EQ(t.wait(peer, 200), 1);
}

TEST(Cookie, HttpOnlyStrictAndSecureOverTls) {
  EXPECT_EQ(web::session_cookie("ab", false),
            "qv_session=ab; Path=/; Max-Age=43200; HttpOnly; SameSite=Strict");
  EXPECT_EQ(web::session_cookie("ab", true),
            "qv_session=ab; Path=/; Max-Age=43200; HttpOnly; SameSite=Strict; Secure");
}

}  // namespace
