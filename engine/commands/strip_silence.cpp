/*
 * Splits one audio clip at its quiet stretches and describes that command to the catalogue. The
 * handler finds the clip's audio and place, mixes it to mono at the clip's gain, asks
 * process::sound_regions for the frame ranges that hold sound, and swaps the clip for one clip per
 * range. The record ties the handler to its argument schema and to two text functions, one for the
 * step line and one for the result's facts.
 */
#include "engine/commands/strip_silence.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/clip_regions.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/process/sound_regions.h"
#include "engine/step_text/step_text.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// These defaults are also written out in the schema text below, so a change here needs the same
// change there.
constexpr double k_strip_threshold_db = -45;
constexpr double k_strip_min_silence_ms = 350;
constexpr double k_strip_pad_ms = 60;
// Short fades keep the cuts from clicking; a longer tail lets the phrase ring out.
constexpr double k_strip_fade_in_s = 0.008;
constexpr double k_strip_fade_out_s = 0.02;

}  // namespace

CmdResult cmd_strip_silence(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto id = req_str(args, "clip");
    if (!id) return util::fail(id.error());
    auto audio = engine::clip_audio(state, *id);
    if (!audio) return util::fail(audio.error());
    auto place = engine::clip_place(state.project, *id);
    if (!place) return util::fail(place.error());
    // Copied, because replace_clip takes the original off the track and the clip's length is still
    // needed for the report afterwards.
    const model::Clip clip = state.project.tracks[place->first].clips[place->second];
    const std::vector<float> mono = heard_mono(audio->channels, clip.gain_db);
    const double rate = state.sample_rate;
    // An argument that is absent falls back to its default.
    const auto setting = [&](const char* key, double fallback) {
      return static_cast<float>(arg_f64(args, key).value_or(fallback));
    };
    const SampleRegions regions = process::sound_regions(
        mono, static_cast<float>(rate), setting("threshold_db", k_strip_threshold_db),
        setting("min_silence_ms", k_strip_min_silence_ms), setting("pad_ms", k_strip_pad_ms));
    // Checked before anything is replaced, so a clip with no sound above the threshold stays as it
    // is.
    if (regions.empty()) return util::fail("the whole clip is below the threshold — raise threshold_db");
    double kept = 0;
    // Regions are start and end frames. At 48 kHz, 0 to 48000 and 96000 to 120000 keep 1.5 s; for
    // a 4 s clip the report then says 2.5 s removed.
    for (const auto& [s, e] : regions) kept += static_cast<double>(e - s) / rate;
    replace_clip(state.project, *place,
                 region_clips(clip, regions, rate, k_strip_fade_in_s, k_strip_fade_out_s));
    return Json{{"phrases", regions.size()},
                {"kept_seconds", util::rounded(kept, 2)},
                {"removed_seconds", util::rounded(clip.length - kept, 2)}};
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string audio_strip_silence_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::number_of, step_text::shortest, step_text::clip_label;
  auto below = number_of(args, "threshold_db");
  // The threshold is named only when the caller gave one, so a run with the default does not show
  // a figure.
  return "Strip silence from " + clip_label(project, member(args, "clip")) +
         (below ? " below " + shortest(*below) + " dB" : std::string());
}

// The facts of its result.
std::string audio_strip_silence_facts(const Json& result) {
  step_text::FactList facts;
  if (auto n = step_text::count_of(result, "phrases")) facts.add(std::to_string(*n) + " phrases kept");
  facts.add(step_text::one_decimal(result, "removed_seconds"), "", " s removed");
  return facts.text();
}

}  // namespace

Command audio_strip_silence_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "audio_strip_silence",
          "Cut the silent gaps out of a clip, leaving separate clips for each phrase with short fades.",
          props({
              {"clip", str(k_clip_id)},
              {"threshold_db", num("Below this is silence (default -45)")},
              {"min_silence_ms", num("Shortest gap to remove (default 350)")},
              {"pad_ms", num("Kept around each phrase (default 60)")},
          }),
          {"clip"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_strip_silence(e, a); },
      .describe = &audio_strip_silence_line,
      .facts = &audio_strip_silence_facts};
}

}  // namespace commands
