#pragma once
// Compiles a track's or the master's automation lanes for the render plan. This build has no
// lanes to compile: every target answers none, which the renderer treats as unautomated.

#include <memory>

namespace model {
struct Track;
struct Project;
}  // namespace model

namespace automation_rt {

class TrackAuto;

// Engine thread, under the engine lock. None when the track has no active lanes.
std::shared_ptr<const TrackAuto> for_track(const model::Track& track, double sample_rate);
std::shared_ptr<const TrackAuto> for_master(const model::Project& project, double sample_rate);

}  // namespace automation_rt
