// The sale total shown over any journal, against the same total worked out the plain way
// (tests/support/plain_total.h): the same cells, the same cursor, the same amount.
//
// Input: a byte b: b / 2 bytes of the rest are printed first, as whatever an earlier screen
// left, and with bit 0 the bottom row is filled; the rest is the journal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/border.h"
#include "console/console.h"
#include "console/headless.h"
#include "fuzz/support.h"
#include "sale/screens.h"
#include "tests/support/plain_screen.h"
#include "tests/support/plain_total.h"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/quintavo-fuzz-total-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) fuzz::fail("cannot make a scratch folder");
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

void leave(con::Console& con, std::string_view before, bool full_bottom_row) {
  con.print(before);
  if (full_bottom_row) {
    con.gotoxy(1, 25);
    con.print(std::string(79, '#'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  std::uint8_t b;
  if (!in.take(b)) return 0;
  std::string_view rest = in.rest();
  const std::string_view before = rest.substr(0, b / 2);
  const std::string journal(rest.substr(before.size()));

  const std::filesystem::path file = folder() / "TEMP.DAT";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr || std::fwrite(journal.data(), 1, journal.size(), f) != journal.size() ||
      std::fclose(f) != 0)
    fuzz::fail("cannot write the journal");

  con::HeadlessBackend backend("k");
  con::SilentSpeaker speaker;
  con::Console console(backend, speaker);
  qv::Register reg{console};
  reg.dir = folder();
  leave(console, before, b & 1);
  qv::done(reg);

  con::HeadlessBackend plain_backend;
  con::Console plain_console(plain_backend, speaker);
  leave(plain_console, before, b & 1);
  plain_console.window(1, 7, 80, 25);
  con::border(plain_console, 1, 4, 79, 20);
  qv::testing::PlainScreen plain(plain_console.screen());
  auto read = inv::DosFile::open(file);
  if (!read) fuzz::fail("cannot open the journal");
  const std::int64_t total = qv::testing::plain_total(plain, *read);

  if (reg.total != total)
    fuzz::fail("total %lld, the plain way %lld", static_cast<long long>(reg.total),
               static_cast<long long>(total));
  if (!plain.same_as(backend.shown())) fuzz::fail("the screen is not the plain way's");
  return 0;
}
