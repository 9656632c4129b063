#pragma once
// The plan builder: compiles a project snapshot into an immutable render plan. The one
// builder for live playback and offline rendering alike. Engine thread, under the engine
// lock; the tables are already in step with the project.

#include "engine/graph/plan.h"
#include "engine/graph/tables.h"

namespace model {
struct Project;
}
namespace pdc {
class LineStore;
}

namespace graph {

// Never fails: ids without a table entry contribute nothing.
PlanPtr compile(const model::Project& project, const NodeTable& nodes, const TrackRtTable& track_rts,
                const AudioTable& audio, const TrackRtPtr& master_rt, pdc::LineStore& store, double rate);

}  // namespace graph
