// The owner's page under load and over a big archive, each figure beside its reference in the
// same run:
//   - the day page of a day of 1,000 sales in an archive of 1,000,000, made afresh, beside
//     quintavo-sales report of the same day;
//   - 200 clients reading today's page for 30 s (wrk) while a register archives a sale a
//     second: errors, latency percentiles, the server's memory; beside the same page's bytes
//     served as a static file by the same library;
//   - what an idle server with no client costs: processor time and wake-ups in 10 s.
// QV_WEB_SALES, QV_WEB_CLIENTS and QV_WEB_SECONDS make a smaller run.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/closing.h"
#include "bench/archive_fixture.h"
#include "bench/scratch.h"
#include "inventory/item_line.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

long env_or(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::atol(v) : fallback;
}

// SALES sales of 10 items, 1,000 a day from 08:00, the last day today.
void build_archive(const fs::path& dir, long sales) {
  const long days = (sales + 999) / 1000;
  const std::int64_t first =
      arc::day_start(arc::day_of(std::time(nullptr))) - (days - 1) * 86400 + 8 * 3600;
  bench::build_archive(dir, {sales, 10, first, false});
}

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Starts ARGV with its standard output on a pipe.
Child start(const std::vector<std::string>& argv, bool quiet_stderr = true) {
  int p[2];
  if (pipe(p) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    if (quiet_stderr) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    close(p[0]);
    close(p[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(p[1]);
  return {pid, fdopen(p[0], "r")};
}

std::string all_of(FILE* f) {
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  return out;
}

void stop(Child& c) {
  if (c.pid > 0) {
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
  }
  if (c.out) fclose(c.out);
  c = {};
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One GET with Connection: close; the answer's bytes.
std::string fetch(int port, const std::string& path) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[65536];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return out;
}

long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Processor ticks (user + system) of the whole process, and the wake-ups of all its threads.
void cost(pid_t pid, long& ticks, long& switches) {
  ticks = switches = 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  for (int i = 3; i <= 15 && fields >> f; ++i)
    if (i == 14 || i == 15) ticks += std::atol(f.c_str());
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "status");
    for (std::string line; std::getline(in, line);)
      if (line.find("ctxt_switches:") != std::string::npos)
        switches += std::atol(line.c_str() + line.find(':') + 1);
  }
}

int port_of(Child& c, const char* marker) {
  char line[512];
  if (!std::fgets(line, sizeof line, c.out)) return 0;
  const std::string text = line;
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(marker));
}

struct Load {
  std::string summary;  // wrk's lines
  std::string p50, p99, requests_per_s;
  long errors = 0;
};

Load load(int port, const std::string& path, long clients, long seconds) {
  Child wrk =
      start({"wrk", "-t4", "-c" + std::to_string(clients), "-d" + std::to_string(seconds) + "s",
             "--latency", "http://127.0.0.1:" + std::to_string(port) + path},
            false);
  Load l;
  l.summary = all_of(wrk.out);
  waitpid(wrk.pid, nullptr, 0);
  fclose(wrk.out);
  std::istringstream lines(l.summary);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first == "50%") l.p50 = second;
    if (first == "99%") l.p99 = second;
    if (first == "Requests/sec:") l.requests_per_s = second;
    if (first == "Non-2xx") l.errors += std::atol(line.c_str() + line.rfind(':') + 1);
    if (first == "Socket") {
      for (const char* kind : {"connect ", "read ", "write ", "timeout "}) {
        const std::size_t at = line.find(kind);
        if (at != std::string::npos) l.errors += std::atol(line.c_str() + at + std::strlen(kind));
      }
    }
  }
  return l;
}

}  // namespace

int main() {
  const long sales = env_or("QV_WEB_SALES", 1000000);
  const long clients = env_or("QV_WEB_CLIENTS", 200);
  const long seconds = env_or("QV_WEB_SECONDS", 30);
  if (std::system("command -v wrk >/dev/null") != 0)
    return std::fputs("web_bench: wrk is missing (tools/deps bench installs it)\n", stderr), 1;
  const bench::Scratch scratch(fs::current_path());
  const fs::path dir = scratch.dir();
  auto t0 = Clock::now();
  build_archive(dir, sales);
  std::printf("archive: %ld sales of 10 items, 1,000 a day, built in %.1f s\n", sales,
              seconds_since(t0));
  const long days = (sales + 999) / 1000;
  const std::time_t now = std::time(nullptr);
  const std::string today = arc::day_of(now);

  // The text report of a day, and the page of the same day made afresh (another day each time,
  // so no page is served again from the server's memory).
  const int runs = 5;
  std::vector<double> text_s, page_s;
  for (int i = 0; i < runs; ++i) {
    const std::string day = arc::day_of(now - (days / 2 + i) * 86400);
    t0 = Clock::now();
    Child report = start({QV_SALES_BIN, "report", "--day", day, dir.string()});
    all_of(report.out);
    waitpid(report.pid, nullptr, 0);
    fclose(report.out);
    text_s.push_back(seconds_since(t0));
  }
  Child serve = start({QV_SALES_BIN, "serve", "--listen", "127.0.0.1:0", dir.string()});
  const int port = port_of(serve, "127.0.0.1:");
  if (port == 0) return std::fputs("web_bench: serve did not start\n", stderr), 1;
  for (int i = 0; i < runs; ++i) {
    const std::string day = arc::day_of(now - (days / 2 + runs + i) * 86400);
    t0 = Clock::now();
    const std::string page = fetch(port, "/day/" + day);
    page_s.push_back(seconds_since(t0));
    if (page.rfind("HTTP/1.1 200", 0) != 0) std::fputs("web_bench: the page failed\n", stderr);
  }
  std::sort(text_s.begin(), text_s.end());
  std::sort(page_s.begin(), page_s.end());
  std::printf(
      "day of 1,000 sales in %ld: text report %.1f ms, page %.1f ms (median of %d; "
      "page / report %.2f)\n",
      sales, text_s[runs / 2] * 1e3, page_s[runs / 2] * 1e3, runs,
      page_s[runs / 2] / text_s[runs / 2]);

  // Idle: no client for 10 s.
  long ticks0, sw0, ticks1, sw1;
  cost(serve.pid, ticks0, sw0);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  cost(serve.pid, ticks1, sw1);
  std::printf("idle, no client, 10 s: %ld processor ticks (of %ld a second), %ld wake-ups\n",
              ticks1 - ticks0, sysconf(_SC_CLK_TCK), sw1 - sw0);

  // Load while a register archives a sale a second into the same folder.
  std::atomic<bool> done{false};
  std::atomic<int> archived{0};
  std::thread reg([&] {
    std::string journal;
    for (int p = 1; p <= 3; ++p)
      journal += inv::lay_out_item(p, "Item number " + std::to_string(p), 199) + "\r\n";
    for (auto next = Clock::now(); !done; next += std::chrono::seconds(1)) {
      std::this_thread::sleep_until(next);
      std::ofstream(dir / "TEMP.DAT", std::ios::binary | std::ios::trunc) << journal;
      arc::Options o;
      o.total_shown = true;
      if (arc::archive_journal(dir, o).outcome == arc::Result::Outcome::archived) ++archived;
      fs::remove(dir / "TEMP.DAT");
    }
  });
  std::vector<long> rss;
  std::thread sampler([&] {
    while (!done) {
      rss.push_back(rss_kib(serve.pid));
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  const Load page = load(port, "/day/" + today, clients, seconds);
  done = true;
  reg.join();
  sampler.join();
  const std::string body = [&] {
    std::string r = fetch(port, "/day/" + today);
    return r.substr(std::min(r.size(), r.find("\r\n\r\n") + 4));
  }();
  stop(serve);

  const fs::path file = dir / "page.html";
  std::ofstream(file, std::ios::binary) << body;
  Child reference = start({QV_STATIC_PAGE, file.string()});
  const int static_port = port_of(reference, "port ");
  const Load plain = load(static_port, "/", clients, seconds);
  stop(reference);

  std::printf(
      "\n%ld clients for %ld s on today's page (%zu bytes) while a register archived %d "
      "sales, one a second:\n",
      clients, seconds, body.size(), archived.load());
  std::printf("  %-28s %10s %10s %12s %8s\n", "", "p50", "p99", "requests/s", "errors");
  std::printf("  %-28s %10s %10s %12s %8ld\n", "the day page", page.p50.c_str(), page.p99.c_str(),
              page.requests_per_s.c_str(), page.errors);
  std::printf("  %-28s %10s %10s %12s %8ld\n", "the same bytes, static", plain.p50.c_str(),
              plain.p99.c_str(), plain.requests_per_s.c_str(), plain.errors);
  if (!rss.empty())
    std::printf(
        "  the server's memory (resident): %ld KiB before, %ld after 5 s, %ld at the end, "
        "%ld at most\n",
        rss.front(), rss[std::min<std::size_t>(5, rss.size() - 1)], rss.back(),
        *std::max_element(rss.begin(), rss.end()));
  std::printf("\nwrk, the day page:\n%s\nwrk, static:\n%s", page.summary.c_str(),
              plain.summary.c_str());
  return 0;
}
