#include "engine/automation/automation_compile.h"

#include "engine/automation/automation_rt.h"

namespace automation_rt {

std::shared_ptr<const TrackAuto> for_track(const model::Track& track, double sample_rate) {
  (void)track;
  (void)sample_rate;
  return nullptr;
}

std::shared_ptr<const TrackAuto> for_master(const model::Project& project, double sample_rate) {
  (void)project;
  (void)sample_rate;
  return nullptr;
}

}  // namespace automation_rt
