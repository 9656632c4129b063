#pragma once
// A write pass: one lane being written during one stretch of playback. Its lane is rebuilt
// from the pass on every recorded change and every tick: the old points before the pass, the
// recorded values (thinned), and the old points again after it. Engine thread, under the
// engine lock.

#include <string>
#include <utility>
#include <vector>

#include "engine/model/automation.h"

namespace automation {

struct Pass {
  std::string target;                             // "master" or a track id
  std::string param;                              // lane key
  std::vector<automation::Point> prior;           // the lane when the pass began
  std::vector<std::pair<double, double>> values;  // (seconds, value), in time order
  double fallback = 0;                            // the value where the lane gives none
  double start = 0;                               // seconds
  double last = 0;                                // time of the latest sample
  double reached = 0;                             // latest play time seen
  double tolerance = 0;                           // thinning tolerance: the range / 400
  bool stepped = false;
  automation::Mode mode = automation::Mode::read;
};

// How a rebuild ends the lane.
enum class PassEnd { recording = 0, touch_released = 1, over = 2 };

// The lane's complete new point list for the pass, ending as `kind` says at `end` (seconds).
std::vector<automation::Point> pass_points(const Pass& pass, PassEnd kind, double end);

}  // namespace automation
