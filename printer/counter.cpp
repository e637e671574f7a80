// The sender's loop: what the screens handed over is kept first, then sent.
#include "printer/counter.h"

#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <optional>

#include "archive/reader.h"
#include "archive/wall_clock.h"
#include "printer/pending.h"
#include "printer/sale_source.h"

namespace prn {

Counter::Counter(std::filesystem::path dir, Settings settings, Patience patience)
    : dir_(std::move(dir)), settings_(std::move(settings)), patience_(patience) {
  // Every signal stays the register's: the sender runs with all of them blocked, so a broken
  // pipe or a stop is never taken on its stack.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  sender_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

Counter::~Counter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  sender_.join();
}

void Counter::give(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
  }
  wake_.notify_one();
}

void Counter::total_shown() {
  if (settings_.drawer) give({Job::Kind::pulse, 0, Clock::now()});
}

void Counter::sale_ended(std::int64_t number, bool totalled) {
  // Not paid without its total; not in the archive (kept or set aside), nothing to print from.
  if (totalled && number > 0) give({Job::Kind::sale, number, Clock::now()});
}

// A run killed in the moment between a sale's end and its keeping lost that receipt: the
// totalled sales it rang up after the last one it kept are kept now. Sale numbers follow one
// another, so the search stops at the first number the archive does not hold.
void Counter::take_in_lost(Pending& pending) {
  constexpr int kMostLost = 16;  // a sale's keeping takes milliseconds: one, in practice
  Pending::Run previous;
  if (!pending.start_run(arc::wall_now(), previous) || !previous.known || previous.clean) return;
  arc::Reader sales;
  std::string why;
  if (sales.open(dir_, why) != arc::Reader::Opened::ok) return;
  for (std::int64_t n = previous.last_handed + 1; n <= previous.last_handed + kMostLost; ++n) {
    arc::SaleRow row;
    bool found = false;
    if (!sales.sale(n, row, found) || !found) break;
    if (row.total_shown && row.at >= previous.started) pending.add(n, false);
  }
}

void Counter::run() {
  Pending pending;
  bool kept_open = false;
  Link link(&stop_);
  std::string why;
  bool failing = false;  // the last try at the printer failed: wait `retry` before the next
  Clock::time_point retry_at{};

  const auto reach = [&] {
    return link.is_open() || link.open(settings_.printer, Clock::now() + patience_.open, why);
  };

  std::deque<std::int64_t> unsaved;  // sales handed over, not yet on disk
  for (;;) {
    std::deque<Job> jobs;
    {
      std::unique_lock lock(mutex_);
      const auto ready = [&] { return stop_.load() || !jobs_.empty(); };
      if (failing || !kept_open || !unsaved.empty())
        wake_.wait_until(lock, retry_at, ready);
      else
        wake_.wait(lock, ready);
      jobs.swap(jobs_);
    }
    if (!kept_open && (kept_open = pending.open(dir_, why))) take_in_lost(pending);
    // A receipt is on disk before anything is sent; until the file takes it, it waits here.
    for (const Job& j : jobs)
      if (j.kind == Job::Kind::sale) unsaved.push_back(j.sale);
    while (kept_open && !unsaved.empty() && pending.add(unsaved.front(), false))
      unsaved.pop_front();
    for (const Job& j : jobs) {
      if (j.kind != Job::Kind::pulse) continue;
      bool sent = false;
      if (!stop_ && Clock::now() - j.at < patience_.pulse && reach()) {
        sent =
            link.send(drawer_pulse(settings_.drawer_pin), patience_.open, why) == Link::Sent::all;
        if (!sent) link.close();
      }
      if (kept_open) pending.drawer(sent);
    }
    if (stop_) {
      // What was handed over while this round ran is kept in the next, before the sender ends.
      bool handed_meanwhile;
      {
        std::lock_guard lock(mutex_);
        handed_meanwhile = !jobs_.empty();
      }
      if (handed_meanwhile) continue;
      if (kept_open && unsaved.empty()) pending.end_run();
      break;
    }
    if (!kept_open || !unsaved.empty()) {
      link.close();
      retry_at = Clock::now() + patience_.retry;
      ++passes_;
      continue;
    }

    // The kept receipts, oldest first, until none is left, the printer fails or a job comes. The
    // archive is opened once for the pass, at its first receipt: each sale kept was archived
    // before it was handed over, and a sale handed over later comes as a job, which ends the pass.
    failing = false;
    std::optional<arc::Reader> sales;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_ || !jobs_.empty()) break;
      }
      PendingReceipt next;
      bool any = false;
      if (!pending.oldest(next, any)) {
        failing = true;
        break;
      }
      if (!any) break;
      if (!sales && sales.emplace().open(dir_, why) != arc::Reader::Opened::ok) {
        failing = true;
        break;
      }
      Receipt receipt;
      bool totalled = false;
      const Found found = read_sale(*sales, next.sale, receipt, totalled, why);
      if (found == Found::no) {  // not in this archive (replaced meanwhile): nothing to print
        pending.printed(next.id);
        continue;
      }
      if (found == Found::trouble || !reach()) {
        failing = true;
        break;
      }
      const std::optional<Status> status = link.status(Clock::now() + patience_.open);
      if (status && !status->ready()) {  // paper out, cover open: stays pending
        failing = true;
        break;
      }
      receipt.header = settings_.header;
      receipt.footer = settings_.footer;
      receipt.copy = next.copy;
      const Link::Sent sent =
          link.send(receipt_bytes(receipt, settings_.width), patience_.receipt, why);
      if (sent == Link::Sent::all) {
        pending.printed(next.id);
        continue;
      }
      // Cut off: begun again whole, as a copy, once the printer is back.
      if (sent == Link::Sent::part) pending.mark_copy(next.id);
      failing = true;
      break;
    }
    link.close();
    retry_at = Clock::now() + patience_.retry;
    ++passes_;
  }
}

}  // namespace prn
