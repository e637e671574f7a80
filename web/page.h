// The owner's page: one period of the shop's lanes as HTML, a pure function of the report the
// text report prints too. Nothing here adds money: every amount shown is one the report holds.
#pragma once

#include <string>

#include "archive/report.h"
#include "web/route.h"

namespace web {

struct PageView {
  std::string path;  // the period's page path, for the sort and download links
  Sort sort = Sort::item;
  std::string stamp;       // the archive's state the page shows; the script polls for a change
  std::string today;       // YYYY-MM-DD in the report's zone, for the navigation
  bool downloads = false;  // the CSV exports can be had
};

std::string render_page(const arc::Report& report, const PageView& view);

// A page of its own for an error or the login; `message` is escaped here.
std::string render_message(const std::string& title, const std::string& message,
                           bool login_form = false);

// The items sold in the order asked: by item (as the report holds them), by amount or by
// count, the largest first, ties in the report's order.
std::vector<arc::ItemSold> sorted_items(const std::vector<arc::ItemSold>& items, Sort sort);

// Hours and times as the page shows them, in the process's zone (the report's).
std::string clock_time(std::int64_t unix_seconds);
std::string date_time(std::int64_t unix_seconds);

}  // namespace web
