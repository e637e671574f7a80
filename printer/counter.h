// The counter's printer and drawer for the register: the screens hand over what happened and
// return at once; a thread of its own opens the drawer, keeps each receipt on disk and prints
// the kept ones oldest first. It touches no screen, no terminal and no speaker.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/devices.h"
#include "printer/link.h"
#include "printer/settings.h"

namespace prn {

class Counter final : public qv::CounterDevices {
 public:
  // `dir` is the register's folder, where SALES.DB is and RECEIPTS.DB is kept.
  Counter(std::filesystem::path dir, Settings settings, Patience patience = {});
  ~Counter() override;  // stops the sender; a receipt handed over is on disk by then

  void total_shown() override;
  void sale_ended(std::int64_t number, bool totalled) override;

  // The sender's passes so far: each try it ended at keeping what it was handed and printing what
  // is kept, whether the printer took anything or not. Something to wait on: a try was made.
  std::uint64_t passes() const { return passes_.load(); }

 private:
  struct Job {
    enum class Kind { pulse, sale } kind;
    std::int64_t sale;
    Clock::time_point at;
  };
  void run();
  void take_in_lost(class Pending& pending);
  void give(Job job);

  const std::filesystem::path dir_;
  const Settings settings_;
  const Patience patience_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> passes_{0};
  std::thread sender_;
};

}  // namespace prn
