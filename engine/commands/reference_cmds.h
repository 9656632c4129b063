#pragma once
// The reference commands ("reference_add", "reference_remove", "reference_set",
// "reference_list", "reference_ab", "reference_compare", "reference_match") and the pieces
// they share: finding a reference, the range of the mix to measure, and measuring the mix
// and the reference. Every function here runs on the command thread with the engine lock not
// held on entry; each takes it for its own reading and changing steps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/model/reference.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace reference {
class MonitorShared;
}

namespace commands::reference {

inline constexpr int k_max_references = 4;

// Caller holds the engine lock. Without a query the selected reference (or the first); with
// one, the first whose id, whole name (any case) or part of the name (any case) matches.
util::Result<::reference::Reference> find_reference(const model::Project& project,
                                                    ::reference::MonitorShared& monitor,
                                                    const std::optional<std::string>& query);

struct MixRange {
  double start = 0.0;
  double end = 0.0;
  std::string label;  // "given range", "loop range" or "whole song"
};
util::Result<MixRange> mix_range(engine::Engine& engine, const commands::Json& args);

struct Measured {
  ::reference::Profile profile;
  std::string label;
};
// The stored profile of the whole file, or a fresh one of the reference's section.
util::Result<Measured> measure_reference(engine::Engine& engine, const ::reference::Reference& ref,
                                         bool whole);

// The mix over start … end through the master chain; "the mix is silent in that range" under
// -70 LUFS.
util::Result<::reference::Profile> measure_mix(engine::Engine& engine, double start, double end);

// Remembers the mix loudness for level matching, with the engine's revision counter.
void record_mix_measurement(engine::Engine& engine, double lufs);

struct MatchInputs {
  bool tone = true, loudness = true, width = true;
  double amount = 1.0;    // 0 … 1
  double max_gain = 6.0;  // dB, 0.5 … 6
  int max_bands = 8;      // 1 … 8
  double freq_min = 0.0, freq_max = 1e9;
  double ceiling_db = -1.0;
  MixRange range;
  double song_end = 0.0;
  double rate = 48000.0;
  std::string ref_id, ref_name, ref_label;
  ::reference::Profile ref_profile;
};

// Moves the mix toward the reference with devices on the master. Leaves the undo history to
// its caller, which folds the whole match into one step.
commands::CmdResult match_mix(engine::Engine& engine, const MatchInputs& in);

::commands::CommandList command_list();

}  // namespace commands::reference
