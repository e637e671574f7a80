// Until the archive's report lands: one lane's sums as the old reader gives them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace web::pending {

struct Sold {
  std::string number, description;
  std::int64_t count = 0, cents = 0;
};

struct Lane {
  bool ok = false;
  std::string why;
  std::int64_t sales = 0, totalled = 0, items = 0, takings = 0, never_items = 0, never_cents = 0;
  std::array<std::int64_t, 24> hours{};
  std::vector<Sold> sold;
};

Lane read_lane(const std::string& folder, const std::string& from, const std::string& to);

}  // namespace web::pending
