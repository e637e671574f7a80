// The network printer stand-in as a program, for the end-to-end tests and a look by hand:
//   printer_stand_in serve PORT_FILE PAPER_FILE   listens on 127.0.0.1, writes its port to
//       PORT_FILE and every byte it takes to PAPER_FILE; SIGUSR1 switches it off, SIGUSR2 on,
//       SIGTERM ends it once every connection made to it is read to its end (status 1 when one
//       is still open after a minute)
//   printer_stand_in decode PAPER_FILE            the paper as it reads, in UTF-8, and the
//       commands, one a line ("[pulse 0 25 250]")
#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "console/cp437.h"
#include "tests/printer/escpos_decoder.h"
#include "tests/printer/stand_in.h"

namespace {

volatile std::sig_atomic_t g_asked = 0;  // 1 off, 2 on, 3 end

std::string utf8(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) con::append_utf8(out, con::cp437_to_unicode(static_cast<uint8_t>(c)));
  return out;
}

int decode_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Commands and lines in the order they came.
  std::size_t from = 0;
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != 0x0a) continue;
    const prn::testing::Paper p = prn::testing::decode(bytes.substr(from, i - from));
    for (const std::string& c : p.commands) std::printf("[%s]\n", c.c_str());
    for (const std::string& u : p.unknown) std::printf("[unknown byte %s]\n", u.c_str());
    if (i < bytes.size()) std::printf("%s\n", utf8(p.open_line).c_str());
    from = i + 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "decode" && argc == 3) return decode_file(argv[2]);
  if (what != "serve" || argc != 4) {
    std::fputs("usage: printer_stand_in serve PORT_FILE PAPER_FILE | decode PAPER_FILE\n", stderr);
    return 2;
  }
  std::signal(SIGUSR1, [](int) { g_asked = 1; });
  std::signal(SIGUSR2, [](int) { g_asked = 2; });
  std::signal(SIGTERM, [](int) { g_asked = 3; });
  prn::testing::NetPrinter printer;
  {
    std::ofstream port(std::string(argv[2]) + ".new");
    port << printer.target().substr(printer.target().rfind(':') + 1) << "\n";
  }
  std::rename((std::string(argv[2]) + ".new").c_str(), argv[2]);
  std::size_t written = 0;
  const auto to_paper = [&] {
    const std::string got = printer.received();
    if (got.size() > written) {
      std::ofstream paper(argv[3], std::ios::binary | std::ios::app);
      paper.write(got.data() + written, static_cast<std::streamsize>(got.size() - written));
      written = got.size();
    }
  };
  for (;;) {
    to_paper();
    const int asked = g_asked;
    g_asked = 0;
    if (asked == 1) printer.off();
    if (asked == 2) printer.on();
    if (asked == 3) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!printer.drained() && std::chrono::steady_clock::now() < until) usleep(5000);
      const bool drained = printer.drained();
      to_paper();
      return drained ? 0 : 1;
    }
    usleep(5000);
  }
}
