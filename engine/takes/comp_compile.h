#pragma once
// Compiles an audio clip's unflattened take group into a comp. This build has no takes: a
// clip answers none and plays as a plain audio clip when it has an asset.

#include <memory>

namespace model {
struct Clip;
}

namespace takes::plan {

class PComp;

// Engine thread, under the engine lock.
std::shared_ptr<const PComp> compile(const model::Clip& clip, double sample_rate);
// Whether the clip carries a take group that is not flattened (compiled as a comp).
bool has_unflattened_takes(const model::Clip& clip);

}  // namespace takes::plan
