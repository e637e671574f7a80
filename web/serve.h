// quintavo-sales serve: the owner's page over the lanes' archives, read-only.
#pragma once

namespace web {

// argv[0] is "serve"; a key for the page beyond loopback may come from the site file at
// `site_file`. Runs until SIGINT or SIGTERM; the exit status as quintavo-sales gives it.
int serve_command(int argc, char** argv, const char* site_file);

}  // namespace web
