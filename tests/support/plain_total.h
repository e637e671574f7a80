// The sale total's rows and total line worked out the plain way, from the screen as the box left
// it: each record's pieces as read_journal_record gives them, each amount through snprintf,
// every piece printed a character at a time on the plain screen model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "files/text_rules.h"
#include "inventory/convert.h"
#include "inventory/journal.h"
#include "tests/support/plain_screen.h"

namespace qv::testing {

inline std::string plain_dollars(std::int64_t cents) {
  std::uint64_t m = cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents)
                              : static_cast<std::uint64_t>(cents);
  char out[32];
  std::snprintf(out, sizeof out, "%s%llu.%02llu", cents < 0 ? "-" : "",
                static_cast<unsigned long long>(m / 100), static_cast<unsigned long long>(m % 100));
  return out;
}

// Returns the total.
inline std::int64_t plain_total(PlainScreen& s, inv::DosFile& journal) {
  std::int64_t total = 0;
  int y = 0;
  while (auto record = inv::read_journal_record(journal)) {
    ++y;
    const auto& [nlu, name, money] = record->text;
    const std::int64_t price = inv::to_cents(txt::c_text(money));
    total = inv::add_cents(total, price);
    s.gotoxy(2, y);
    s.print(txt::c_text(nlu));
    s.print(txt::c_text(name));
    s.print(plain_dollars(price));
    s.print("\n");
  }
  s.gotoxy(2, y + 1);
  s.print("    Total.............................................");
  s.print(plain_dollars(total));
  s.print("             ");
  s.gotoxy(2, y + 2);
  return total;
}

}  // namespace qv::testing
