// The serve command: its options, the access key (a key file, or the site file's web_token),
// TLS, then the server until a signal ends it. The main thread waits in sigwait, so an idle
// server costs nothing.
#include "web/serve.h"

#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "archive/closing.h"
#include "archive/report.h"
#include "archive/wall_clock.h"
#include "files/file_rules.h"
#include "web/access.h"
#include "web/live.h"
#include "web/server.h"
#include "web/sources.h"

namespace web {
namespace {

// The help, with the site file's place where %s stands.
constexpr char kHelp[] =
    R"(Usage: quintavo-sales serve [--listen ADDR:PORT] [--token-file FILE]
                           [--tls-cert FILE --tls-key FILE] [FOLDER...]

Serves the owner's page of the lanes' archives, read-only: the open period,
any day (/day/YYYY-MM-DD), a range (/days/FROM/TO) and any closing (/close/N),
with the same figures as quintavo-sales report, updated as the lanes sell.

  --listen ADDR:PORT  where to listen (127.0.0.1:8437); [ADDR]:PORT for IPv6
  --token-file FILE   the access key the page asks for once: one line of at
                      least 20 characters A-Z a-z 0-9 . _ -, the file 0600 and
                      yours. Needed on any address but loopback, unless the
                      site file %s has "web_token = KEY"
  --tls-cert FILE     HTTPS with this certificate (PEM) ...
  --tls-key FILE      ... and its key (PEM)

On a loopback address anyone on this machine may read the page. Over plain
HTTP beyond this machine, anyone on the network can read the takings: use
--tls-cert and --tls-key there.
)";

// Failures in serve_command return through here, which keeps them on stderr with exit status 2;
// stdout carries only the help and the address line.
int trouble(const std::string& message) {
  std::fprintf(stderr, "quintavo-sales serve: %s\n", message.c_str());
  return 2;
}

bool read_pem(const std::string& path, std::string& out, std::string& why) {
  bool absent;
  if (!files::read_small_file(
          path, files::Links::follow, 1024 * 1024, [](const struct stat&) { return std::string(); },
          out, absent, why)) {
    why = path + " " + why;
    return false;
  }
  // Looks for the marker alone, so a binary certificate is refused here by its file name. Whether
  // the certificate and key belong together only shows when Server::start hands them to the
  // library.
  if (out.find("-----BEGIN") == std::string::npos) {
    why = path + " is not a PEM file";
    return false;
  }
  return true;
}

std::string today() {
  return arc::day_of(arc::wall_now());
}

}  // namespace

int serve_command(int argc, char** argv, const char* site_file) {
  static const option options[] = {{"listen", required_argument, nullptr, 'l'},
                                   {"token-file", required_argument, nullptr, 't'},
                                   {"tls-cert", required_argument, nullptr, 'c'},
                                   {"tls-key", required_argument, nullptr, 'k'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
  Listen listen;
  std::string token_file, cert_file, key_file, why;
  bool listen_given = false;
  optind = 1;
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":h", options, nullptr)) != -1;) {
    switch (opt) {
      case 'l':
        if (listen_given) return trouble("--listen is given twice");
        listen_given = true;
        if (!parse_listen(optarg, listen, why)) return trouble("--listen: " + why);
        break;
      case 't':
        token_file = optarg;
        break;
      case 'c':
        cert_file = optarg;
        break;
      case 'k':
        key_file = optarg;
        break;
      case 'h':
        return std::printf(kHelp, site_file), 0;
      case ':':
        return trouble(std::string(argv[optind - 1]) + " needs a value");
      default:
        return trouble(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  std::vector<std::string> folders(argv + optind, argv + argc);
  if (folders.empty()) folders.emplace_back(".");

  SiteConfig site;
  if (!token_file.empty()) {
    KeyLoad key = load_key_file(token_file, getuid());
    if (!key.digest) return trouble(token_file + " " + key.why);
    site.key = key.digest;
  } else if (!is_loopback(listen.address)) {
    KeyLoad key = load_site_key(site_file, getuid());
    if (!key.why.empty()) return trouble(std::string(site_file) + " " + key.why);
    site.key = key.digest;
  }
  if (!site.key && !is_loopback(listen.address))
    return trouble("listening on " + listen.address +
                   " shows the takings beyond this machine: give --token-file FILE (or web_token "
                   "in " +
                   site_file + ")");

  std::string cert, key;
  if (cert_file.empty() != key_file.empty()) return trouble("--tls-cert and --tls-key go together");
  if (!cert_file.empty() && (!read_pem(cert_file, cert, why) || !read_pem(key_file, key, why)))
    return trouble(why);

  // Signals are taken by sigwait below, in this thread only: the server's threads inherit the
  // mask.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::filesystem::path> paths(folders.begin(), folders.end());
  auto watch = std::make_shared<Watch>(paths);
  site.figures = [folders](const arc::PeriodSpec& period) {
    return arc::compute_report(folders, period);
  };
  site.csv = csv_source(folders);
  site.stamp = [watch](std::int64_t now_ms) { return watch->stamp(now_ms); };
  site.today = today;

  Server server;
  if (!server.start(listen, std::move(site), cert, key, why)) return trouble(why);
  const bool v6 = listen.address.find(':') != std::string::npos;
  std::printf("quintavo-sales serve: the page is at %s://%s%s%s:%d/ (%zu lane%s, read-only)\n",
              cert.empty() ? "http" : "https", v6 ? "[" : "", listen.address.c_str(), v6 ? "]" : "",
              server.port(), folders.size(), folders.size() == 1 ? "" : "s");
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&ending, &signal_number);
  server.stop();
  return 0;
}

}  // namespace web
