#pragma once
// The renderer's working memory, allocated once per audio stream or offline render at fixed
// sizes; a block never allocates. Event lists keep their reserved room: a block carrying
// more events than that drops the excess instead of growing on the audio thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/graph/cue.h"
#include "engine/graph/plan.h"
#include "engine/tempo/click.h"

namespace graph {

class Scratch {
 public:
  static std::unique_ptr<Scratch> create();

  float* left(std::size_t track) noexcept { return bufs_.data() + track * 2 * k_max_block; }
  float* right(std::size_t track) noexcept { return left(track) + k_max_block; }

  std::vector<dsp::MidiEvent> midi;
  std::vector<dsp::MidiEvent> midi_out;
  std::vector<dsp::MidiEvent> auto_midi;
  std::vector<dsp::MidiEvent> live;
  std::vector<float> key_left, key_right;
  std::vector<float> dry_left, dry_right;
  cue::CueBus cue;
  tempo::Click click;  // the metronome's burst between blocks

  // The stopped transport's rest (render.cpp): the plan the counts belong to, and per track
  // and for the master how many frames in a row came out below hearing.
  struct Quiet {
    const Plan* plan = nullptr;
    std::array<std::uint32_t, k_max_tracks> frames{};
    std::uint32_t master = 0;
  };
  Quiet quiet;

 private:
  Scratch();
  std::vector<float> bufs_;  // k_max_tracks stereo pairs of k_max_block frames
};

}  // namespace graph
