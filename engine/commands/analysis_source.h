#pragma once
// What a measuring command measures, named by one text: the full mix ("mix" or "master" in any
// ASCII case), a clip by id, or a track or bus. analyze_source renders it offline (the mix
// through the master chain, a track before its fader, after or before its inserts) or takes a
// clip's audio with its clip gain. Nothing here changes the project.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct Bounce;
}  // namespace engine
namespace graph {
struct NodeStat;
}
namespace model {
struct Project;
}

namespace commands {

struct AnalysisTarget {
  enum class Kind { Mix, Track, Clip };
  Kind kind = Kind::Mix;
  std::string id;  // the track or clip id
};

struct AnalysisSource {
  std::vector<float> left;
  std::vector<float> right;  // as long as left
  float sample_rate = 48000;
  std::string label;  // says what was measured
  // The timeline seconds the audio covers: the range rendered, or a clip's place.
  double start = 0.0, end = 0.0;
};

// Caller holds the engine lock. A failed track lookup reads
// "<lookup error>. Or use \"master\" or a clip id.".
util::Result<AnalysisTarget> resolve_analysis_target(const model::Project& project, std::string_view text);

// Caller holds no engine lock: it is taken for the reading steps and never while rendering.
// An armed block probe of this thread collects the measured chain: the master chain for the
// mix, a track's inserts only with post_fx.
util::Result<AnalysisSource> analyze_source(engine::Engine& engine, std::string_view target,
                                            std::optional<double> start, std::optional<double> end,
                                            bool post_fx);

// Renders [start, end) seconds offline through an analysis session of its own (the live one
// plays on untouched): the whole mix through the master chain (no track id), or one track by
// id tapped after or before its inserts, always before its fader. Begins an armed block probe
// of this thread on the rendered chain (the master chain for the mix; for a track not when
// tapped before its inserts). Caller holds no engine lock;
// "track is not in the audio graph" when the plan has no node for the track.
util::Result<engine::Bounce> render_source(engine::Engine& engine, const std::optional<std::string>& track_id,
                                           double start, double end, bool before_inserts);

// One object per insert of the measured chain (master chain, or the track's chain), paired in
// order with the probe's statistics; empty for a clip. Takes the engine lock.
Json insert_levels(engine::Engine& engine, std::string_view target,
                   const std::vector<graph::NodeStat>& stats);

}  // namespace commands
