#pragma once
// Compiles an audio clip's take group into a comp the block renderer plays, renders a whole
// clip's comp offline, and reads one take as mono. Engine or command thread, under the
// engine lock; these allocate. A segment whose take is missing, has no asset or whose
// asset is not loaded stays silent.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/graph/tables.h"
#include "engine/model/takes.h"

namespace model {
struct Clip;
}

namespace takes::plan {

class PComp;

// Seconds to samples: rounded to the nearest integer, halves away from zero.
std::int64_t samples(double seconds, double rate);
// Decibels to linear gain; -60 dB or less is exactly 0.
float linear(double db);

// The comp of `clip` holding `group`. With `plain` the clip's gain and fades are left out.
std::shared_ptr<const PComp> compile(const model::Clip& clip, const TakeGroup& group,
                                     const graph::AudioTable& assets, bool plain, double rate);
// Whether the clip carries a take group that is not flattened (compiled as a comp).
bool has_unflattened_takes(const model::Clip& clip);

// Exactly what the comp plays over the clip's window, without the clip's gain and fades:
// two channels when any take is stereo, else one.
std::vector<std::vector<float>> render_clip(const model::Clip& clip, const TakeGroup& group,
                                            const graph::AudioTable& assets, double rate);

// Take `k` in mono (stereo averaged) over group time from..to with its own gain; zeros where
// it has no audio.
std::vector<float> take_mono(const TakeGroup& group, std::size_t k, const graph::AudioTable& assets,
                             double from, double to, double rate);

}  // namespace takes::plan
