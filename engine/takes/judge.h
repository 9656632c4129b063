#pragma once
// Judging every usable take in one phrase: missing sound, timing against the other takes and
// the grid, level, noise floor, pops, clipping and pitch, turned into a score from 0 to 100
// and plain-English reasons. Called by the scoring run once per phrase; never fails.

#include <vector>

#include "engine/takes/score.h"

namespace takes::score {

struct PhraseInput {
  const std::vector<TakeTrack>& tracks;
  const Options& options;
  Material material;
  double pitch_weight = 0;
  double timing_weight = 0;
  double consistency_weight = 0;
  double grid_offset = 0;  // the takes' common offset from the grid, seconds
  double rate = 48000;
  Frames frames;
  const std::vector<bool>& consensus;  // per frame
};

// Fills the cells of the usable takes; `cells` holds one per take.
void judge(const Phrase& phrase, const PhraseInput& in, std::vector<Cell>& cells);

// Timeline time `t` minus the grid line nearest it (0 without a grid).
double grid_distance(const Options& options, double t);

}  // namespace takes::score
