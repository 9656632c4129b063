#include "video/lib/player.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/util/background.h"
#include "video/lib/frame_reader.h"

namespace video::player {

// No code path holds two of these locks at once; each is held for a few loads or stores.
// The request is not behind a lock, so the interface never waits for a decoder thread that was
// descheduled while holding one: the interface writes it, the thread reads it as a sequence.
struct Shared {
  std::mutex error_lock;
  std::optional<std::string> error;  // set once, by the thread

  mutable std::mutex frame_lock;
  std::shared_ptr<const Frame> frame;  // replaced, never changed in place

  // Written by the interface only; `change` is raised after each write (and on stop) and is
  // what the thread waits on, so no wake-up is lost.
  std::atomic<double> time{0.0};  // seconds from the video's first frame; 0 shows the first picture unasked
  std::atomic<bool> playing{false};
  std::atomic<std::uint32_t> change{0};

  std::atomic<std::uint64_t> published{0};
  std::atomic<bool> stop{false};
};

namespace {

// Requests at most this far ahead of the kept picture read on instead of seeking; while
// playing, a request that moves further away interrupts decoding toward the old target.
constexpr double k_read_on_seconds = 1.5;
// How long an idle thread sleeps before it looks at the request again.
constexpr auto k_idle_playing = std::chrono::milliseconds(30);
constexpr auto k_idle_paused = std::chrono::milliseconds(500);

// Frame numbers of wanted times and of decoded pictures for one video.
struct FrameNumbers {
  double fps = 30.0;
  std::int64_t last = 0;

  FrameNumbers(double rate, double duration) {
    if (std::isfinite(rate) && rate > 0.0) fps = rate;
    const double length = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    last = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(fps * length - 1e-6)) - 1, 0);
  }
  std::int64_t target(double seconds) const {
    if (!std::isfinite(seconds)) seconds = 0.0;
    const double n = std::floor(fps * std::max(seconds, 0.0) + 1e-6);
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min(n, 1e15)), 0, last);
  }
  // A quarter frame absorbs presentation times that fall just before their frame's boundary.
  std::int64_t of(const Frame& picture) const {
    return static_cast<std::int64_t>(std::floor(fps * (picture.time + 0.25 / fps) + 1e-6));
  }
};

// The request as one consistent pair, and the change count it belongs to.
struct Request {
  double time = 0.0;
  bool playing = false;
  std::uint32_t change = 0;
};

Request read_request(const Shared& shared) {
  while (true) {
    Request r;
    r.change = shared.change.load(std::memory_order_acquire);
    r.time = shared.time.load(std::memory_order_acquire);
    r.playing = shared.playing.load(std::memory_order_acquire);
    if (r.change % 2 == 0 && shared.change.load(std::memory_order_acquire) == r.change) return r;
    std::this_thread::yield();
  }
}

// The change count as the word the kernel sleeps on; waking takes no lock of the interface's.
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free);
std::uint32_t* change_word(Shared& shared) { return reinterpret_cast<std::uint32_t*>(&shared.change); }

// Returns at once when the count is no longer `seen`, else at the next change or after `limit`.
void wait_for_change(Shared& shared, std::uint32_t seen, std::chrono::milliseconds limit) {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count();
  const timespec timeout{static_cast<time_t>(nanoseconds / 1'000'000'000),
                         static_cast<long>(nanoseconds % 1'000'000'000)};
  syscall(SYS_futex, change_word(shared), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

// Adds `step` to the change count (2 for a whole change, 1 to open or close a write) and wakes
// the thread when the change is whole.
void announce_change(Shared& shared, std::uint32_t step) {
  const std::uint32_t now = shared.change.fetch_add(step, std::memory_order_acq_rel) + step;
  if (now % 2 != 0) return;
  syscall(SYS_futex, change_word(shared), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool stopping(const Shared& shared) {
  return shared.stop.load(std::memory_order_acquire) || util::background::stopping();
}

void fail(Shared& shared, std::string text, const std::function<void()>& repaint) {
  {
    std::lock_guard hold(shared.error_lock);
    shared.error = std::move(text);
  }
  if (repaint) repaint();
}

// Decoding takes every core it is given. As an ordinary thread it would, on each wake-up,
// take the core of the interface thread that woke it and hold the frame loop for a whole
// picture's decoding (measured at 5 to 6 ms with two cores). As a batch thread it still gets
// its fair share but never displaces a running thread on waking; the decoder's own worker
// threads, started from this thread, inherit the policy.
void yield_to_interface() {
  const sched_param parameters{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);  // a refusal leaves it as it was
}

// The body of the decoder thread.
void serve(const std::shared_ptr<Shared>& shared, const std::string& path, std::uint32_t longest_side,
           const std::function<void()>& repaint) {
  yield_to_interface();
  util::Result<FrameReader> opened = FrameReader::open(path, longest_side);
  if (!opened) return fail(*shared, opened.error(), repaint);
  FrameReader reader = std::move(*opened);
  const double duration = std::isfinite(reader.info().duration) ? std::max(reader.info().duration, 0.0) : 0.0;
  const FrameNumbers numbers(reader.fps(), duration);

  std::optional<Frame> kept;   // the newest decoded picture at or below the target
  std::optional<Frame> ahead;  // the first decoded picture after `kept`
  std::optional<std::int64_t> shown;
  std::optional<std::pair<double, bool>> served;
  bool at_end = false;

  while (true) {
    Request wanted = read_request(*shared);
    const bool same = served && wanted.time == served->first && wanted.playing == served->second;
    if (same && !stopping(*shared)) {
      // Sleeps until the next change; the process's end is noticed within the idle time.
      wait_for_change(*shared, wanted.change, wanted.playing ? k_idle_playing : k_idle_paused);
      wanted = read_request(*shared);
    }
    const double time = wanted.time;
    const bool playing = wanted.playing;
    if (stopping(*shared)) return;
    if (served && time == served->first && playing == served->second) continue;
    served = std::make_pair(time, playing);

    const std::int64_t target = numbers.target(time);
    if (shown && target == *shown) continue;

    const bool read_on = kept && target > numbers.of(*kept) &&
                         static_cast<double>(target - numbers.of(*kept)) / numbers.fps <= k_read_on_seconds;
    if (!read_on) {
      const double at = std::clamp(static_cast<double>(target) / numbers.fps, 0.0, duration);
      if (!reader.open_reader(at)) continue;  // the previous picture stays on screen
      kept.reset();
      ahead.reset();
      at_end = false;
    }

    if (read_on && at_end) {
      if (ahead && numbers.of(*ahead) <= target) kept = std::exchange(ahead, std::nullopt);
    } else {
      while (true) {
        if (ahead) {
          if (numbers.of(*ahead) > target) break;
          kept = std::exchange(ahead, std::nullopt);
        }
        std::optional<Frame> next = reader.next_sample();
        if (!next) {
          at_end = true;
          break;
        }
        if (!kept && numbers.of(*next) > target) {
          kept = std::move(next);  // the first picture after a seek is already past the target
          break;
        }
        ahead = std::move(next);
        if (stopping(*shared)) return;
        if (playing) {
          const Request now = read_request(*shared);
          const bool unchanged = now.time == time && now.playing == playing;
          if (!unchanged && std::abs(now.time - time) > k_read_on_seconds) break;
        }
      }
    }

    if (!kept) {
      // A file that opens but whose pictures never decode would otherwise look like a load
      // that never finishes.
      if (shared->published.load(std::memory_order_acquire) == 0 && !ahead && at_end)
        return fail(*shared, "the video has no picture that can be read", repaint);
      continue;
    }
    const std::int64_t number = numbers.of(*kept);
    if (shown && number == *shown) continue;
    std::shared_ptr<const Frame> previous = std::make_shared<const Frame>(*kept);
    {
      std::lock_guard hold(shared->frame_lock);
      shared->frame.swap(previous);
    }
    previous.reset();  // freed outside the lock: a large picture takes a while to give back
    shared->published.fetch_add(1, std::memory_order_acq_rel);
    if (repaint) repaint();
    shown = number;
  }
}

}  // namespace

std::unique_ptr<Player> Player::open(std::string path, std::uint32_t longest_side,
                                     std::function<void()> repaint) {
  auto shared = std::make_shared<Shared>();
  std::unique_ptr<Player> player(new Player(shared));
  const bool started =
      util::background::start("tembrix-video", [shared, path, longest_side, repaint = std::move(repaint)] {
        serve(shared, path, longest_side, repaint);
      });
  if (!started) {
    std::lock_guard hold(shared->error_lock);
    shared->error = "cannot start reading the video";
  }
  return player;
}

Player::Player(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

Player::~Player() {
  shared_->stop.store(true, std::memory_order_release);
  announce_change(*shared_, 2);
}

void Player::request(double seconds, bool playing) {
  // The only writer, so plain loads see what this thread stored last.
  if (seconds == shared_->time.load(std::memory_order_relaxed) &&
      playing == shared_->playing.load(std::memory_order_relaxed))
    return;
  // Odd while the pair is being written, so the thread never takes half of it.
  announce_change(*shared_, 1);
  shared_->time.store(seconds, std::memory_order_release);
  shared_->playing.store(playing, std::memory_order_release);
  announce_change(*shared_, 1);
}

std::shared_ptr<const Frame> Player::newest() const {
  std::lock_guard hold(shared_->frame_lock);
  return shared_->frame;
}

std::uint64_t Player::published() const { return shared_->published.load(std::memory_order_acquire); }

std::optional<Frame> Player::request(bool playing, double seconds) {
  request(seconds, playing);
  const std::uint64_t count = published();
  if (count == handed_out_) return std::nullopt;
  handed_out_ = count;
  std::shared_ptr<const Frame> frame = newest();
  if (!frame) return std::nullopt;
  return *frame;
}

std::optional<std::string> Player::error() const {
  std::lock_guard hold(shared_->error_lock);
  return shared_->error;
}

bool Player::has_frame() const { return published() > 0; }

struct Thumbs::State {
  mutable std::mutex lock;
  std::vector<std::shared_ptr<const Frame>> frames;
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> stop{false};
};

namespace {

// Failures are dropped: a slot whose picture cannot be decoded stays empty.
void load_thumbs(const std::vector<double>& times, const std::string& path, std::uint32_t longest_side,
                 Thumbs::State& state, const std::function<void()>& repaint) {
  const auto stopped = [&] {
    return state.stop.load(std::memory_order_acquire) || util::background::stopping();
  };
  // probe() checks that the file exists, then reads it.
  util::Result<FrameReader> opened = FrameReader::open(path, longest_side);
  if (!opened) return;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // Moved a little later, so that each thumbnail shows the frame on screen just after its time.
    std::optional<Frame> picture = opened->frame_at(times[i] + 0.02);
    {
      std::lock_guard hold(state.lock);
      if (picture) state.frames[i] = std::make_shared<const Frame>(std::move(*picture));
    }
    state.done.fetch_add(1, std::memory_order_acq_rel);
    if (i % 4 == 3 && repaint) repaint();
    if (stopped()) return;
  }
}

}  // namespace

std::unique_ptr<Thumbs> Thumbs::load(std::string path, std::uint32_t longest_side,
                                     std::function<void()> repaint, double duration, double spacing) {
  constexpr double k_min_step = 0.1;
  constexpr double k_max_count = 2000;
  const double step = std::isnan(spacing) ? k_min_step : std::max(spacing, k_min_step);
  const double wanted = std::ceil(duration / step);
  const double count = std::clamp(std::isnan(wanted) ? 0.0 : wanted, 1.0, k_max_count);
  std::vector<double> times(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<double>(i) * step;

  auto state = std::make_shared<State>();
  state->frames.resize(times.size());
  std::unique_ptr<Thumbs> thumbs(new Thumbs(times, path, state));
  const bool started =
      util::background::start("tembrix-filmstrip", [times = std::move(times), path = std::move(path),
                                                    longest_side = std::max<std::uint32_t>(longest_side, 16),
                                                    state, repaint = std::move(repaint)] {
        load_thumbs(times, path, longest_side, *state, repaint);
        state->done.store(times.size(), std::memory_order_release);
        if (repaint) repaint();
      });
  if (!started) state->done.store(state->frames.size(), std::memory_order_release);
  return thumbs;
}

Thumbs::Thumbs(std::vector<double> times, std::string path, std::shared_ptr<State> state)
    : times_(std::move(times)), path_(std::move(path)), state_(std::move(state)) {}

Thumbs::~Thumbs() { state_->stop.store(true, std::memory_order_release); }

std::vector<std::shared_ptr<const Frame>> Thumbs::frames() const {
  std::lock_guard hold(state_->lock);
  return state_->frames;
}

std::uint64_t Thumbs::done() const { return state_->done.load(std::memory_order_acquire); }

}  // namespace video::player
