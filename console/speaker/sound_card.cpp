// The sound card: an audio thread renders the speaker's square wave on the timeline of samples
// (tone_timeline.h) tied to the register's clock, and keeps the device fed. The thread is paced by
// the clock, never by the device blocking: the device is non-blocking and is kept a small cushion
// ahead.
#include "console/speaker/sound_card.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "console/speaker/tone_timeline.h"

namespace con {
namespace {

using std::chrono::milliseconds;

constexpr unsigned kRates[] = {48000, 44100};
constexpr unsigned kLatencyUs = 25000;  // the device's whole buffer
constexpr Nanos kTick = milliseconds(4);

void quiet_alsa_errors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct SoundCard::Impl {
  snd_pcm_t* pcm = nullptr;
  unsigned rate = 0;
  std::int64_t buffer = 0;   // frames the device holds
  std::int64_t cushion = 0;  // frames kept queued in the device ahead of the present
  std::int64_t tick = 0;

  // Shared with the register's thread.
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<TonePlacer> placer;  // set once the device is ready
  std::vector<ToneChange> queue;
  bool stopping = false;
  Nanos stop_at{};
  std::atomic<unsigned> silence_requests{0};
  static_assert(std::atomic<unsigned>::is_always_lock_free, "silence_now runs in signal handlers");

  // The audio thread's own.
  std::thread thread;
  std::optional<ToneTimeline> timeline;
  std::vector<std::int16_t> pending;  // rendered, not yet taken by the device
  bool broken = false;

  std::int64_t frame_of(Nanos at) const { return placer->frame_of(at); }

  void enqueue(Nanos at, std::uint16_t to_hz) {
    std::lock_guard lock(mutex);
    queue.push_back(placer->place(at, to_hz, silence_requests.load()));
  }

  void run();
  void drop_held();
  void trim_backlog();
  void flush();
  void prime();
  bool recover(int error);
  void finish();
};

void SoundCard::Impl::run() {
  std::vector<ToneChange> taken;
  Nanos next = clock_now();
  for (;;) {
    bool stop;
    {
      std::unique_lock lock(mutex);
      next = std::max(next + kTick, clock_now());
      wake.wait_until(lock, Clock::time_point(next), [this] { return stopping; });
      taken.swap(queue);
      stop = stopping;
    }
    const std::int64_t present = frame_of(clock_now());
    if (timeline->take(taken, present, silence_requests.load())) drop_held();
    taken.clear();
    if (stop) break;
    timeline->render_to(present, pending);
    trim_backlog();
    flush();
  }
  // The last tones before the register ends keep their lengths too.
  timeline->render_to(timeline->end(frame_of(stop_at)), pending);
  finish();
}

// silence_now() only counts a request; the timeline stops the tone and forgets the changes made
// before it, and here what the device still holds is thrown away.
void SoundCard::Impl::drop_held() {
  pending.clear();
  if (!broken) {
    snd_pcm_drop(pcm);
    if (snd_pcm_prepare(pcm) < 0) {
      broken = true;
    } else {
      prime();
    }
  }
}

// A device whose clock runs slower than the register's takes fewer frames than are rendered. In a
// long silence the surplus is silence, and dropping some of it keeps the delay short without
// touching a tone.
void SoundCard::Impl::trim_backlog() {
  const auto limit = static_cast<std::int64_t>(rate);  // a stalled device: keep one second
  if (static_cast<std::int64_t>(pending.size()) > limit) {
    pending.erase(pending.begin(), pending.end() - limit);
  }
  const std::int64_t droppable = timeline->droppable_silence();
  if (broken || droppable == 0) return;
  const snd_pcm_sframes_t avail = snd_pcm_avail(pcm);
  if (avail < 0) return;
  const auto size = static_cast<std::int64_t>(pending.size());
  const std::int64_t excess = buffer - avail + size - cushion - tick;
  const std::int64_t silent = std::min(size, droppable);
  if (excess > 0) pending.resize(size - std::min(excess, silent));
}

void SoundCard::Impl::flush() {
  if (broken) {
    pending.clear();
    return;
  }
  std::size_t done = 0;
  while (done < pending.size()) {
    const snd_pcm_sframes_t n = snd_pcm_writei(pcm, pending.data() + done, pending.size() - done);
    if (n == -EAGAIN || n == 0) break;
    if (n < 0) {
      if (!recover(static_cast<int>(n))) break;
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(done));
}

// Silence ahead of the timeline; the device starts once it holds the cushion.
void SoundCard::Impl::prime() {
  const std::vector<std::int16_t> zeros(static_cast<std::size_t>(cushion), 0);
  snd_pcm_writei(pcm, zeros.data(), zeros.size());
}

// After an underrun the timeline goes on where it was: nothing rendered is lost or moved.
bool SoundCard::Impl::recover(int error) {
  if (snd_pcm_recover(pcm, error, 1) < 0) {
    broken = true;
    pending.clear();
    return false;
  }
  prime();
  return true;
}

// Hand the device the rest, let it play out, and stop. Bounded, so a device that has stopped
// taking frames cannot keep the register from ending; the bound is loose enough for a busy machine
// where this thread does not get its turn every few milliseconds.
void SoundCard::Impl::finish() {
  const Nanos rest{static_cast<std::int64_t>(pending.size()) * 1'000'000'000 / rate};
  const Nanos deadline =
      clock_now() + rest + Nanos(std::chrono::microseconds(kLatencyUs)) + milliseconds(500);
  while (!broken && clock_now() < deadline) {
    flush();
    snd_pcm_sframes_t delay = 0;
    const bool playing =
        snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0 && delay > 0;
    if (pending.empty() && !playing) break;
    std::this_thread::sleep_for(milliseconds(2));
  }
  if (!broken) snd_pcm_drop(pcm);
}

SoundCard::SoundCard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<SoundCard> SoundCard::open(const std::string& device, Nanos origin) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(quiet_alsa_errors); });

  auto impl = std::make_unique<Impl>();
  if (snd_pcm_open(&impl->pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    return nullptr;
  }
  snd_pcm_t* const pcm = impl->pcm;
  for (const unsigned rate : kRates) {
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1,
                           kLatencyUs) == 0) {
      impl->rate = rate;
      break;
    }
  }
  snd_pcm_uframes_t buffer = 0, period = 0;
  if (impl->rate == 0 || snd_pcm_get_params(pcm, &buffer, &period) < 0) {
    snd_pcm_close(pcm);
    return nullptr;
  }
  impl->buffer = static_cast<std::int64_t>(buffer);
  impl->tick = frames(kTick, impl->rate);
  if (impl->buffer < 3 * impl->tick) {  // too small to keep ahead of a thread that wakes each tick
    snd_pcm_close(pcm);
    return nullptr;
  }
  // Half the buffer, and more than a period: a device that moves its pointer a period at a time
  // must find the next period there already.
  impl->cushion =
      std::min(std::max(impl->buffer / 2, static_cast<std::int64_t>(period) + impl->tick),
               impl->buffer - impl->tick);

  snd_pcm_sw_params_t* sw = nullptr;
  if (snd_pcm_sw_params_malloc(&sw) == 0) {
    if (snd_pcm_sw_params_current(pcm, sw) == 0 &&
        snd_pcm_sw_params_set_start_threshold(pcm, sw, impl->cushion) == 0) {
      snd_pcm_sw_params(pcm, sw);
    }
    snd_pcm_sw_params_free(sw);
  }

  impl->prime();
  // Opened for a first change whose time has passed (by the search for the device), the timeline
  // starts at that time: from the present, the first tone would lose the search's length.
  impl->placer.emplace(std::min(origin, clock_now()), impl->rate);
  impl->timeline.emplace(impl->rate);
  // The audio thread takes no signals: they stay with the register's own thread.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  impl->thread = std::thread([raw = impl.get()] { raw->run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return std::unique_ptr<SoundCard>(new SoundCard(std::move(impl)));
}

SoundCard::~SoundCard() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    impl_->stop_at = clock_now();
  }
  impl_->wake.notify_one();
  impl_->thread.join();
  snd_pcm_close(impl_->pcm);
}

void SoundCard::sound(std::uint16_t hz, Nanos at) {
  impl_->enqueue(at, hz);
}

void SoundCard::nosound(Nanos at) {
  impl_->enqueue(at, 0);
}

// Signal-safe: one lock-free increment; the audio thread does the rest within a tick.
void SoundCard::silence_now() noexcept {
  impl_->silence_requests.fetch_add(1);
}

unsigned SoundCard::rate() const {
  return impl_->rate;
}

}  // namespace con
