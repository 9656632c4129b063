#pragma once
// Pulling a stretched clip's attacks onto the tempo grid: each chosen warp marker moves from
// where its audio now sounds towards the nearest grid line (or bar line) by a strength from 0
// to 1. Without a choice of markers, every detected attack that has no marker first gets one
// where it already sounds, so placing it moves no audio. Reports how far the chosen markers
// were off the grid before and after. The stretch engine supplies the two steps that move
// audio (fixing the audio around a marker, and moving markers within their neighbours).
//
// Any thread; works on the values it is given.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/model/clip.h"
#include "engine/tempo/tempo_map.h"

namespace tempo {

struct QuantizeSteps {
  // Adds fixed markers at the attacks on either side of `position` (source seconds), within
  // lo..hi, so that moving the marker there stretches only the audio between them.
  std::function<void(stretch::StretchState& state, const std::vector<double>& transients, double lo,
                     double hi, double position)>
      pin_around;
  // Moves each listed marker (index, new timeline seconds) within what its neighbours allow.
  std::function<void(const model::Clip& clip, stretch::StretchState& state, std::pair<double, double> range,
                     const std::vector<std::pair<std::size_t, double>>& moves)>
      apply_moves;
};

struct QuantizeArgs {
  std::pair<double, double> range{0.0, 0.0};        // lowest and highest source second touched
  std::optional<std::vector<std::size_t>> markers;  // indices into the state's markers
  std::vector<double> transients;                   // source seconds, in time order
  double grid = 0;                                  // beats; 0 or less: no grid
  double strength = 1;                              // 0..1
  bool to_bars = false;                             // snap to the nearest bar line instead
};

struct QuantizeResult {
  std::uint64_t moved = 0;
  double before = 0;  // summed distance to the targets before the move, seconds
  double after = 0;   // and after
};

}  // namespace tempo

// The quantize itself sits with the other warp-marker operations of the stretch commands.
namespace stretch::markers {

tempo::QuantizeResult quantize(const tempo::TempoMap& map, const model::Clip& clip, StretchState& state,
                               const tempo::QuantizeArgs& args, const tempo::QuantizeSteps& steps);

}  // namespace stretch::markers
