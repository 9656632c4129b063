#pragma once
// A device's metering tap: the one device object that other threads read while the audio
// thread writes. One writer (the device, on the audio thread), any number of readers (the
// panels, on the main thread), no lock: every value is a 32-bit word or the 64-bit write
// counter, each stored and loaded whole through an atomic, so a reader never sees a torn
// value. A reader may see the newest values of a ring partly from the block being written;
// meters tolerate that. A reader's one write is taking a peak slot (swapping it with 0).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace dsp::tap {

inline constexpr std::size_t kBinCount = 48;
// A trace ring holds the last 8.5 seconds at 120 points a second; an audio ring holds one
// spectrum frame.
inline constexpr std::size_t kTraceRingLength = 1024;
inline constexpr std::size_t kAudioRingLength = 8192;

// A ring of samples whose length, a power of two, is fixed at creation. Zero at first.
class Ring {
 public:
  // The length is rounded up to a power of two, at least 2.
  explicit Ring(std::size_t length);
  // Moves are for building a tap, before it is shared.
  Ring(Ring&& other) noexcept;
  Ring& operator=(Ring&&) = delete;

  std::size_t size() const noexcept { return mask_ + 1; }
  // How many values were ever written; the next goes to index pos AND (size - 1).
  std::uint64_t pos() const noexcept { return pos_.load(std::memory_order_acquire); }
  // The raw slot at an index (taken modulo the length). Any thread.
  float at(std::uint64_t index) const noexcept { return buf_[index & mask_].load(std::memory_order_relaxed); }

  // Writer only (the owning device's audio thread). Never allocates.
  void write(float v) noexcept {
    const std::uint64_t p = pos_.load(std::memory_order_relaxed);
    buf_[p & mask_].store(v, std::memory_order_relaxed);
    pos_.store(p + 1, std::memory_order_release);
  }
  void write(std::span<const float> values) noexcept {
    std::uint64_t p = pos_.load(std::memory_order_relaxed);
    for (float v : values) buf_[p++ & mask_].store(v, std::memory_order_relaxed);
    pos_.store(p, std::memory_order_release);
  }

 private:
  std::unique_ptr<std::atomic<float>[]> buf_;
  std::uint64_t mask_;
  std::atomic<std::uint64_t> pos_{0};
};

// One zeroed ring per requested length (each rounded up to a power of two, at least 2).
std::vector<Ring> make_rings(std::span<const std::size_t> lengths);

// Shared between a device and its readers through a shared pointer.
class FxTap {
 public:
  // Bins 0, trace rate 0, sample rate 48,000 until the device sets them.
  explicit FxTap(std::vector<Ring> rings);
  FxTap(const FxTap&) = delete;
  FxTap& operator=(const FxTap&) = delete;

  // The trace rings first, then the audio rings, in the order the device made them.
  std::size_t ring_count() const noexcept { return rings_.size(); }
  Ring& ring(std::size_t i) noexcept { return rings_[i]; }
  const Ring& ring(std::size_t i) const noexcept { return rings_[i]; }

  // Values whose meaning is the device's, as a rule published once per block.
  void set_bin(std::size_t i, float v) noexcept { bins_[i].store(v, std::memory_order_relaxed); }
  float bin(std::size_t i) const noexcept { return bins_[i].load(std::memory_order_relaxed); }
  // A peak slot read by swapping it with 0, so each peak is seen once and the device raises
  // the slot again from 0. Any thread.
  float take_bin(std::size_t i) noexcept { return bins_[i].exchange(0.0f, std::memory_order_relaxed); }

  // Trace points per second.
  void set_rate(float v) noexcept { rate_.store(v, std::memory_order_relaxed); }
  float rate() const noexcept { return rate_.load(std::memory_order_relaxed); }
  void set_sample_rate(float v) noexcept { sample_rate_.store(v, std::memory_order_relaxed); }
  float sample_rate() const noexcept { return sample_rate_.load(std::memory_order_relaxed); }

 private:
  std::vector<Ring> rings_;
  std::array<std::atomic<float>, kBinCount> bins_{};
  std::atomic<float> rate_{0.0f};
  std::atomic<float> sample_rate_{48000.0f};
};

// One decimator: turns a value per sample into a trace point every `every` values.
struct Trace {
  std::uint32_t every = 400;
  std::uint32_t count = 0;
  // The value the next point will carry.
  float acc = 0.0f;
  // What acc returns to after each point; minus infinity selects the latest-value mode.
  float reset = 0.0f;
  // true: a point carries the largest value of its interval; false: the smallest.
  bool max = true;
};

// A device's meter writer: decimator i feeds ring i of the tap. Lives on the audio thread
// with its device; only `tap` is shared.
struct Traces {
  // That many trace rings of 1024 points followed by that many audio rings of 8192
  // samples, and one peak decimator (every 400, reset 0) per trace ring.
  Traces(std::size_t trace_count, std::size_t audio_count);

  // From the device's prepare: about 120 trace points a second at any rate.
  void set_sample_rate(float sample_rate) noexcept;

  // Feeds one value to decimator i. Audio thread.
  void push(std::size_t i, float v) noexcept {
    Trace& t = traces[i];
    if (t.reset == -std::numeric_limits<float>::infinity()) {
      t.acc = v;
    } else if (t.max ? v > t.acc : v < t.acc) {
      t.acc = v;
    }
    if (++t.count >= t.every) {
      tap->ring(i).write(t.acc);
      if (t.reset != -std::numeric_limits<float>::infinity()) t.acc = t.reset;
      t.count = 0;
    }
  }

  // Feeds values v[0] … v[n - 1] to decimator i, in order: the same points as n calls of
  // push(), for a fraction of the cost (between two points only the run's largest or smallest
  // value matters, found four values at a time). Audio thread.
  void push_run(std::size_t i, const float* v, std::size_t n) noexcept {
    Trace& t = traces[i];
    const bool latest = t.reset == -std::numeric_limits<float>::infinity();
    std::size_t k = 0;
    while (k < n) {
      const std::uint32_t room = t.count < t.every ? t.every - t.count : 1;
      const std::size_t run = std::min<std::size_t>(n - k, room);
      if (latest) {
        t.acc = v[k + run - 1];
      } else {
        t.acc = t.max ? extreme<true>(v + k, run, t.acc) : extreme<false>(v + k, run, t.acc);
      }
      k += run;
      t.count += static_cast<std::uint32_t>(run);
      if (t.count >= t.every) {
        tap->ring(i).write(t.acc);
        if (!latest) t.acc = t.reset;
        t.count = 0;
      }
    }
  }

  std::vector<Trace> traces;
  std::shared_ptr<FxTap> tap;

 private:
  // The largest (or smallest) of acc and v[0..n), skipping values that are not numbers, as
  // push() keeps it; four partial results so the compares do not wait on each other.
  template <bool Max>
  static float extreme(const float* v, std::size_t n, float acc) noexcept {
    const auto pick = [](float a, float x) { return (Max ? x > a : x < a) ? x : a; };
    float a0 = acc, a1 = acc, a2 = acc, a3 = acc;
    std::size_t k = 0;
    for (; k + 4 <= n; k += 4) {
      a0 = pick(a0, v[k]);
      a1 = pick(a1, v[k + 1]);
      a2 = pick(a2, v[k + 2]);
      a3 = pick(a3, v[k + 3]);
    }
    for (; k < n; ++k) a0 = pick(a0, v[k]);
    return pick(pick(a0, a1), pick(a2, a3));
  }
};

// The newest min(n, ring length) values, oldest first, at the end of a list of n values
// whose front is zero. Any thread.
std::vector<float> read_ring(const Ring& ring, std::size_t n);
// The same into `out`, which is first made exactly n long; reuses its storage.
void read_ring_into(const Ring& ring, std::size_t n, std::vector<float>& out);

// bins[first..end) of the tap as 64-bit floats, or zeros when there is no tap or `on` is
// false. Bins beyond the last read as zero.
std::vector<double> collect_bins(const FxTap* tap, bool on, std::size_t first, std::size_t end);

}  // namespace dsp::tap
