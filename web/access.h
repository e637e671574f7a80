// Who may read the page. On a loopback address anyone on the machine may; anywhere else the
// owner's access key is needed, asked once, then a session cookie. The key is held only as its
// SHA-256 digest and compared in constant time; failed tries from one address wait longer and
// longer before the next is even looked at.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

using Digest = std::array<std::uint8_t, 32>;
Digest sha256(std::string_view bytes);
bool same_digest(const Digest& a, const Digest& b);  // constant time

// A key: at least 20 characters of A-Z a-z 0-9 . _ - (what a form sends unescaped).
bool good_key(std::string_view key, std::string& why);

struct KeyLoad {
  std::optional<Digest> digest;  // none: no key there (`why` empty) or refused (`why` says)
  std::string why;
};

// --token-file: a regular file owned by `owner`, no one else may read or write it (0600 or
// 0400), one line holding the key.
KeyLoad load_key_file(const std::filesystem::path& path, uid_t owner);

// The site file's "web_token = KEY" line; its other lines belong to the register. The file must
// not be writable by group or others, nor readable by others, and owned by root or by `owner`.
KeyLoad load_site_key(const std::filesystem::path& path, uid_t owner);
KeyLoad parse_site_key(std::string_view text);

// Sessions made by a right key: random ids, kept as digests, a bounded number, each for a
// while. `now` in seconds on any steady clock.
class Sessions {
 public:
  static constexpr std::size_t kMost = 64;
  static constexpr std::int64_t kLifetime = 12 * 3600;
  // A new session's id (64 hex digits), for the cookie.
  std::string open(std::int64_t now);
  bool valid(std::string_view id, std::int64_t now);

 private:
  std::mutex mutex_;
  std::vector<std::pair<Digest, std::int64_t>> open_;  // digest, made at
};

// Failed tries per peer address: after the n-th failure in a row the next try is answered only
// after 2^(n-1) seconds, at most a minute. A success forgets the address.
class Throttle {
 public:
  static constexpr std::size_t kMostPeers = 1024;
  static constexpr std::int64_t kLongest = 60;
  // 0 when a try may be judged now, else the seconds to wait.
  std::int64_t wait(const std::string& peer, std::int64_t now);
  void failed(const std::string& peer, std::int64_t now);
  void succeeded(const std::string& peer);

 private:
  struct Peer {
    int failures = 0;
    std::int64_t until = 0;
  };
  std::mutex mutex_;
  std::map<std::string, Peer> peers_;
};

// The Set-Cookie value of a session.
std::string session_cookie(const std::string& id, bool secure);
inline constexpr char kCookieName[] = "qv_session";

}  // namespace web
