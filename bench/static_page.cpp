// The reference for the owner's page under load: one file's bytes served from memory by the
// same library with the same threads and limits, for every GET.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "web/server.h"

namespace {

std::string page;

MHD_Result serve(void*, MHD_Connection* connection, const char*, const char*, const char*,
                 const char*, size_t*, void** con_cls) {
  if (*con_cls == nullptr) {
    *con_cls = &page;
    return MHD_YES;
  }
  MHD_Response* r =
      MHD_create_response_from_buffer(page.size(), page.data(), MHD_RESPMEM_PERSISTENT);
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
  const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return queued;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return std::fputs("usage: static_page FILE\n", stderr), 2;
  std::ifstream in(argv[1], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  page = text.str();
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const web::Limits limits;  // as the owner's page serves
  MHD_Daemon* d = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, nullptr, nullptr, serve, nullptr,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&loopback), MHD_OPTION_CONNECTION_LIMIT,
      limits.connections, MHD_OPTION_CONNECTION_TIMEOUT, limits.idle_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.request_bytes, MHD_OPTION_THREAD_POOL_SIZE,
      limits.threads, MHD_OPTION_END);
  if (!d) return std::fputs("static_page: cannot listen\n", stderr), 1;
  std::printf("port %u\n", MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT)->port);
  std::fflush(stdout);
  int sig = 0;
  sigwait(&ending, &sig);
  MHD_stop_daemon(d);
  return 0;
}
