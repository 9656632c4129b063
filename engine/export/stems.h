#pragma once
// The stems branch of an export: which tracks and buses become stems, a project copy per
// stem in which only that stem sounds, one render and file each over one common length, and
// whether the stems add up to the mix.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/export/render.h"

namespace export_ {

enum class StemKind { Track, Direct, Bus };

struct Stem {
  std::size_t index = 0;  // position in the project's track list
  std::string track_id;
  StemKind kind = StemKind::Track;
  bool named = false;  // chosen by name, or a click track asked for: rendered even when muted
};

// The text the result gives for a stem kind.
std::string_view stem_kind_text(StemKind kind);

// `stems` is the stems copy: mute set to "not heard in the mix", solo cleared.
model::Project stem_project(const model::Project& stems, const Stem& stem);

// A bus whose chain holds dynamics or saturation (any hosted plugin counts).
bool is_dynamic_bus(const model::Track& track);
std::vector<std::string> buses_with_dynamics(const model::Project& project);

util::Result<nlohmann::json> run_stems(const RunFront& front, Job& job, const StemsKind& request,
                                       double start_seconds, double end_seconds);

}  // namespace export_
