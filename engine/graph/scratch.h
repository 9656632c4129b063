#pragma once
// The renderer's working memory, allocated once per audio stream or offline render at fixed
// sizes; a block never allocates. Event lists keep their reserved room: a block carrying
// more events than that drops the excess instead of growing on the audio thread.

#include <algorithm>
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

struct RtCounters;

class Scratch {
 public:
  static std::unique_ptr<Scratch> create();

  // The tracks' pairs of the block being rendered, lying one after another at the block's
  // length rounded up to whole cache lines: a short block then uses one compact run of memory
  // instead of a few lines at the start of every page, which is what a device cycle of 64
  // frames would otherwise touch (two pages a track, all at the same cache sets).
  float* left(std::size_t track) noexcept { return bufs_.data() + track * 2 * stride_; }
  float* right(std::size_t track) noexcept { return left(track) + stride_; }
  // Lays the pairs out for blocks of `frames` (at most k_max_block). What the pairs held is
  // lost: a block starts by clearing them.
  void use_block(std::size_t frames) noexcept {
    stride_ = std::clamp<std::size_t>((frames + 15) / 16 * 16, 16, k_max_block);
  }

  std::vector<dsp::MidiEvent> midi;
  std::vector<dsp::MidiEvent> midi_out;
  std::vector<dsp::MidiEvent> auto_midi;
  std::vector<dsp::MidiEvent> live;
  std::vector<float> key_left, key_right;
  std::vector<float> dry_left, dry_right;
  graph::cue::CueBus cue;
  tempo::Click click;  // the metronome's burst between blocks

  // The stopped transport's rest (render.cpp): the plan the counts belong to, and per track
  // and for the master how many frames in a row came out below hearing.
  // The plan the live render's quiet counts (kept in each track's runtime record) were last
  // brought up to date for, and whether they all stand at zero since the last wake.
  struct Quiet {
    const Plan* plan = nullptr;
    bool awake = false;
  };
  Quiet quiet;
  // The block's bound on the parameter sets sent to devices (BlockIn::sent) and the counters
  // its skipped records go to (BlockIn::counters).
  std::uint64_t sent = UINT64_MAX;
  RtCounters* counters = nullptr;

 private:
  Scratch();
  std::vector<float> bufs_;  // room for k_max_tracks stereo pairs of k_max_block frames
  std::size_t stride_ = k_max_block;
};

}  // namespace graph
