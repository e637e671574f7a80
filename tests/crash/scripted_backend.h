// A headless host for programs that run the register's screens on a key script: the clock only
// counts, and each key carries a tag of the caller's that is handed back as the key is taken,
// with a look at the screen the register waits on first.
#pragma once

#include <algorithm>
#include <deque>

#include "console/backend.h"
#include "console/headless.h"

namespace qv::crash {

template <typename Tag>
class ScriptedBackend : public con::Backend {
 public:
  void push(int key, Tag tag) { keys_.push_back({key, std::move(tag)}); }

  void present(const con::Screen& screen) override {
    shown_ = screen;
    presented(screen);
  }

  int read_key() override {
    waiting(shown_);
    if (keys_.empty()) throw con::ScriptExhausted();
    Key key = std::move(keys_.front());
    keys_.pop_front();
    taken(key.tag);
    return key.key;
  }

  con::Nanos now() override { return now_; }
  void sleep_until(con::Nanos deadline) override { now_ = std::max(now_, deadline); }
  const con::Screen& shown() const { return shown_; }

 protected:
  virtual void presented(const con::Screen&) {}
  virtual void waiting(const con::Screen&) {}
  virtual void taken(const Tag& tag) = 0;

 private:
  struct Key {
    int key;
    Tag tag;
  };
  std::deque<Key> keys_;
  con::Screen shown_;
  con::Nanos now_{0};
};

}  // namespace qv::crash
