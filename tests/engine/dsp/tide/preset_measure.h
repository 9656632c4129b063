#pragma once
// How a factory preset is played and measured, the same for the preset tests and the level tool
// (scripts/tide/measure_levels.cpp): a chord at velocity 90 from the first sample, and the
// loudest block and the peak of what the synthesizer renders from it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tide/presets.h"
#include "engine/dsp/tide/tide.h"

namespace tide_test {

// The notes `p` is played with, all at velocity 90 at the first sample: a drum C4 alone; any
// other preset a major triad on A3 (bass: on E2), or its root alone where it limits its voices.
inline std::vector<dsp::MidiEvent> preset_chord(const dsp::tide::presets::Preset& p) {
  const bool drum = p.category == "drums" || (!p.tags.empty() && p.tags.front() == "drums");
  const std::uint8_t root = drum ? 60 : p.category == "bass" ? 40 : 57;
  std::vector<dsp::MidiEvent> notes = {{0, {0x90, root, 90}, 3}};
  if (!drum && !p.params.contains("voices")) {
    notes.push_back({0, {0x90, std::uint8_t(root + 4), 90}, 3});
    notes.push_back({0, {0x90, std::uint8_t(root + 7), 90}, 3});
  }
  return notes;
}

struct Measured {
  double loudest = 0;  // the mean square of the loudest block over both channels
  float peak = 0;      // the largest magnitude of any sample
  bool finite = true;  // every sample was finite

  double loudest_db() const { return 10 * std::log10(loudest + 1e-30); }
  double peak_db() const { return 20 * std::log10(double(peak) + 1e-30); }
};

// `blocks` blocks of `block_frames` rendered by `tide` (prepared for that block size), `notes`
// in the first.
inline Measured measure(dsp::tide::synth::Tide& tide, std::span<const dsp::MidiEvent> notes,
                        std::size_t blocks, std::size_t block_frames) {
  std::vector<float> l(block_frames), r(block_frames);
  Measured m;
  for (std::size_t block = 0; block < blocks; ++block) {
    dsp::BlockCtx ctx;
    if (block == 0) ctx.events = notes;
    tide.process(l, r, ctx);
    double sum = 0;
    for (std::size_t i = 0; i < block_frames; ++i) {
      if (!std::isfinite(l[i]) || !std::isfinite(r[i])) m.finite = false;
      m.peak = std::max({m.peak, std::abs(l[i]), std::abs(r[i])});
      sum += double(l[i]) * l[i] + double(r[i]) * r[i];
    }
    m.loudest = std::max(m.loudest, sum / double(2 * block_frames));
  }
  return m;
}

}  // namespace tide_test
