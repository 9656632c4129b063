#pragma once
// Test signals and measurements for devices: sines, running a device over a whole signal in
// blocks, and levels. Header only; for tests and benchmarks, never the audio path.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"

namespace test {

// amp * sin(2 pi f t), n samples at `rate`.
inline std::vector<float> sine(double freq, double rate, std::size_t n, double amp = 1.0) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
  }
  return out;
}

// A built-in device of `type`, prepared at 48 kHz for blocks of up to 1024 frames, with
// `params` set.
inline std::unique_ptr<dsp::Processor> make_device(const char* type, const dsp::ParamMap& params = {},
                                                   float rate = 48000) {
  std::unique_ptr<dsp::Processor> device = dsp::create(type);
  device->prepare(rate, 1024);
  device->set_params(params);
  return device;
}

// Runs the device in place over both channels in blocks of `block` frames.
inline void run(dsp::Processor& device, std::vector<float>& left, std::vector<float>& right,
                std::size_t block = 64, const dsp::BlockCtx& ctx = {}) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t at = 0; at < n; at += block) {
    const std::size_t len = std::min(block, n - at);
    device.process(std::span(left.data() + at, len), std::span(right.data() + at, len), ctx);
  }
}

// A timeline of MIDI events (records with a frame `at` and an `event`) handed out block by
// block: sorted by frame once, keeping the given order within a frame, then each block's
// events with their offsets from the block's start.
template <class Timed>
class BlockEvents {
 public:
  explicit BlockEvents(std::vector<Timed> events) : events_(std::move(events)) {
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Timed& a, const Timed& b) { return a.at < b.at; });
    chunk_.reserve(events_.size());
  }

  // The events of frames [start, start + n); valid until the next call.
  std::span<const dsp::MidiEvent> next(std::size_t start, std::size_t n) {
    chunk_.clear();
    while (next_ < events_.size() && events_[next_].at < start + n) {
      dsp::MidiEvent e = events_[next_].event;
      e.offset = std::uint32_t(events_[next_].at - start);
      chunk_.push_back(e);
      ++next_;
    }
    return chunk_;
  }

 private:
  std::vector<Timed> events_;
  std::vector<dsp::MidiEvent> chunk_;
  std::size_t next_ = 0;
};

inline double peak(std::span<const float> x) {
  double p = 0;
  for (float v : x) p = std::max(p, double(std::fabs(v)));
  return p;
}

inline double rms(std::span<const float> x) {
  if (x.empty()) return 0;
  double sum = 0;
  for (float v : x) sum += double(v) * double(v);
  return std::sqrt(sum / double(x.size()));
}

inline double db(double level) { return 20.0 * std::log10(std::max(level, 1e-12)); }

// The energy at frequencies that are not harmonics of `freq` (the aliasing of a nonlinear
// stage) against the energy of the harmonics, in dB, over the first `n` samples of x below
// 20 kHz. `freq` and its harmonics must fall on whole bins of an n-point transform.
inline double inharmonic_db(std::span<const float> x, double freq, double rate, std::size_t n) {
  double harmonic = 0, alias = 0;
  for (std::size_t bin = 1; bin < n / 2; ++bin) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double w = 2.0 * std::numbers::pi * double(bin) * double(i) / double(n);
      re += x[i] * std::cos(w);
      im -= x[i] * std::sin(w);
    }
    const double power = re * re + im * im;
    const double f = double(bin) * rate / double(n);
    if (std::fmod(f, freq) == 0.0) {
      harmonic += power;
    } else if (f < 20000.0) {
      alias += power;
    }
  }
  return 10.0 * std::log10(std::max(alias, 1e-30) / harmonic);
}

// The amplitude of the component at `freq` (one DFT bin, any frequency): a full-scale sine
// at freq gives about 1 when x spans whole cycles.
inline double level_at(std::span<const float> x, double freq, double rate) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double w = 2.0 * std::numbers::pi * freq * double(i) / rate;
    re += x[i] * std::cos(w);
    im -= x[i] * std::sin(w);
  }
  return 2.0 * std::sqrt(re * re + im * im) / double(std::max<std::size_t>(x.size(), 1));
}

// The samples of x from `from` on.
inline std::span<const float> tail(const std::vector<float>& x, std::size_t from) {
  return std::span<const float>(x).subspan(std::min(from, x.size()));
}

}  // namespace test
