/*
 * Prepares the device, then renders it block by block while carrying the transport along, and
 * offers small measurements of the result. Device state and position live in Player, so a second
 * play call continues from the first, while event times start again at 0.
 */
#pragma once
// Plays a Videz over a timeline of MIDI events in blocks and keeps both channels and the tap's
// bins after every block, for the Videz tests.

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/videz/synth.h"
#include "tests/support/device_signals.h"

namespace videz_test {

struct Timed {
  std::size_t at;  // sample from the start of the render
  dsp::MidiEvent event;
};

inline Timed on(std::size_t at, std::uint8_t note, std::uint8_t vel = 100) {
  return {at, {0, {0x90, note, vel}, 3}};
}
inline Timed off(std::size_t at, std::uint8_t note) { return {at, {0, {0x80, note, 0}, 3}}; }
inline Timed cc(std::size_t at, std::uint8_t num, std::uint8_t value = 0) {
  return {at, {0, {0xB0, num, value}, 3}};
}

struct Take {
  std::vector<float> left, right;
  std::vector<std::array<float, 19>> bins;  // after each block
};

struct Player {
  dsp::videz::synth::Videz device;
  float rate = 48000;
  double bpm = 120;
  bool playing = false;
  std::uint64_t position = 0;
  // Not owned: a map set here must outlive the play calls that use it.
  const tempo::TempoMap* map = nullptr;

  explicit Player(const dsp::ParamMap& params = {}, float sample_rate = 48000) : rate(sample_rate) {
    device.prepare(rate, 512);
    device.set_params(params);
  }

  // block must be above 0, as it is the loop's step. The last block may be shorter: 100 frames in
  // blocks of 64 run as 64 and 36.
  Take play(std::vector<Timed> events, std::size_t frames, std::size_t block = 64) {
    Take take;
    std::vector<float> l(block), r(block);
    test::BlockEvents feed(std::move(events));
    auto tap = device.tap();
    for (std::size_t start = 0; start < frames; start += block) {
      const std::size_t n = std::min(block, frames - start);
      // The buffers start out non-zero, so a device that adds to its output or leaves samples
      // unwritten shows up in the take.
      std::fill(l.begin(), l.end(), 1.0f);
      std::fill(r.begin(), r.end(), -1.0f);
      dsp::BlockCtx ctx;
      ctx.events = feed.next(start, n);
      ctx.bpm = bpm;
      ctx.playing = playing;
      ctx.position = position;
      ctx.tempo_map = map;
      ctx.sample_rate = rate;
      device.process(std::span(l).first(n), std::span(r).first(n), ctx);
      if (playing) position += n;
      take.left.insert(take.left.end(), l.begin(), l.begin() + std::ptrdiff_t(n));
      take.right.insert(take.right.end(), r.begin(), r.begin() + std::ptrdiff_t(n));
      std::array<float, 19> b{};
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = tap->bin(i);
      take.bins.push_back(b);
    }
    return take;
  }
};

inline float peak(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  float p = 0;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

inline bool finite(const std::vector<float>& x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// Frequency from rising zero crossings over [from, to), interpolated between samples.
inline double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate = 48000) {
  double first = -1, last = -1;
  int crossings = 0;
  // Starts one past from so that x[i - 1] stays inside the range; to must not exceed the size of
  // x.
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Going from -0.25 to 0.75 gives -0.25 / -1 = 0.25, a quarter of a sample after i - 1.
      const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) {
        first = t;
      } else {
        // Counts the periods between crossings, so the first crossing adds none: three crossings
        // make two periods.
        ++crossings;
      }
      last = t;
    }
  }
  // Fewer than two crossings span no period and give 0.
  return crossings > 0 ? rate * crossings / (last - first) : 0.0;
}

}  // namespace videz_test
