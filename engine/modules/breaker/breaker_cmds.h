#pragma once
// The breaker_* commands: one handler for the family and the helpers its handlers share.
// Commands run on the caller's thread; they take the engine lock only for short spans, never
// across downloads or kit waits.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/params.h"
#include "engine/dsp/breaker/state.h"
#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Plugin;
}
namespace content::extract {
struct Job;
}

namespace commands::breaker {

// The track's Breaker: a built-in device of type "breaker", else none.
const model::Plugin* breaker_of(const std::optional<model::Plugin>& instrument);

// breaker_describe's answer for one device record.
CmdResult describe(const model::Plugin& device, const std::string& track_name,
                   const std::optional<std::string>& pad, double sample_rate);
CmdResult mix(const Json& args, model::Plugin& device, const std::string& track_name);
// The three edits that change a kit's pads: breaker_pad_set, breaker_mic_set and
// breaker_sample_assign.
enum class PadEdit { pad, mic, sample };
CmdResult edit(PadEdit which, const Json& args, model::Plugin& device, const std::string& track_name);

Json kit_settings(const dsp::breaker::Base& view, const dsp::ParamMap& params);
Json mix_rows(const std::vector<dsp::breaker::kit::MixDef>& mixes);
Json pad_values(const dsp::breaker::PadValues& values, bool changed_only);
std::vector<std::string> pad_list(const std::vector<dsp::breaker::kit::PadDef>& pads);
std::string join(const std::vector<std::string>& items, std::string_view sep = ", ");
std::string param_names(std::span<const dsp::ParamSpec> rows);
// A control value from a JSON argument: a number sets, "+x"/"-x" moves `current`, units ignored.
util::Result<double> control_value(std::string_view key, const Json& value, double current);
std::optional<std::string> find_mic(const std::vector<std::string>& mics, std::string_view query);
// The state text of a Breaker switched to a kit, keeping pad and mic shaping when asked.
std::string kit_state(const std::optional<std::string>& previous, const std::filesystem::path& dir,
                      const dsp::breaker::kit::Manifest& manifest, bool keep_shaping);
// One row per mic of the kit, in its order: the level, pan and mute heard (the kit's mic
// settings with the state's overrides).
Json mic_rows(const dsp::breaker::state::State& st, const dsp::breaker::kit::Manifest& eff,
              const dsp::breaker::Base& view);

// The "pad" argument: a text unchanged, a non-negative whole number as its digits.
std::optional<std::string> pad_arg(const Json& args);
// breaker_audition: one pad rendered offline and played on the preview output.
CmdResult audition(engine::Engine& engine, const Json& args);
// breaker_kit_calibrate: level-matches one or every installed kit.
CmdResult calibrate_command(engine::Engine& engine, const Json& args);
// Puts a Breaker playing the kit in `dir` on args["track"], else on a new instrument track named
// after the kit, inside one edit: (track id, the name of the instrument it replaced).
util::Result<std::pair<std::string, std::optional<std::string>>> set_instrument(
    engine::Engine& engine, const Json& args, const dsp::breaker::kit::Manifest& manifest,
    const std::filesystem::path& dir, bool keep);
// breaker_mix on the track's Breaker inside one edit ("track vanished", "track '<name>' has no
// Breaker").
CmdResult on_track(engine::Engine& engine, const std::string& track_id, const Json& args);
// Switches the track's instrument to the kit in `dir` inside one edit, dropping the user samples.
CmdResult edit_state(engine::Engine& engine, const std::string& track_id, const std::filesystem::path& dir,
                     const dsp::breaker::kit::Manifest& manifest);
// breaker_kit_load: puts a kit (a folder, or an installed kit's id, name or slug) on a track.
CmdResult kit_load(engine::Engine& engine, const Json& args);
// breaker_extract, breaker_extract_status, breaker_extract_cancel: kit extraction jobs.
CmdResult extract(engine::Engine& engine, const Json& args);
// The finished job's kit loaded on its track once: {"kit": the extraction's result, "loaded":
// breaker_kit_load's answer, "seconds": since the job started}, kept on the job. Errors: "the
// kit is not made yet", the job's error, breaker_kit_load's (nothing is kept, so a later call
// tries again).
CmdResult load_extracted(engine::Engine& engine, content::extract::Job& job);
CmdResult extract_status(engine::Engine& engine, const Json& args);
CmdResult extract_cancel(engine::Engine& engine, const Json& args);

// The Breaker commands' records, in catalogue order.
CommandList command_list();

}  // namespace commands::breaker
