/*
 * Renders a clip's audio anew, either with steady noise lowered or played backwards. Both commands
 * take the same path inside one edit: find the clip's audio, process its channels, and hand them
 * to save_clip_render, which stores them and repoints the clip. The records at the end tie each
 * handler to its schema and to the text that describes a call and its result.
 */
#include "engine/commands/clip_reverse_denoise.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/clip_render.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/process/denoise.h"
#include "engine/step_text/step_text.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// Stands in when the call gives no amount. The schema text of audio_denoise names the same value,
// so the two must change together.
constexpr float k_default_denoise_amount = 0.5f;
// A smaller lowering of the noise floor is no audible change: the command says so instead.
constexpr double k_least_reduction_db = 0.1;

}  // namespace

CmdResult cmd_denoise(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto id = req_str(args, "clip");
    if (!id) return util::fail(id.error());
    auto audio = engine::clip_audio(state, *id);
    if (!audio) return util::fail(audio.error());
    // Held to 0..1 before it becomes a float: a double past the float range has no float.
    const auto amount =
        static_cast<float>(std::clamp(arg_f64(args, "amount").value_or(k_default_denoise_amount), 0.0, 1.0));
    process::Denoised clean = process::denoise(audio->channels, amount);
    // Checked before anything is stored, so a clip with too little to remove keeps its audio and
    // gains no asset: a reduction of 0.04 dB fails here, 0.1 dB goes through.
    if (clean.reduction_db < k_least_reduction_db)
      return util::fail("clip is too short or has no measurable steady noise to remove");
    // This can fail after the takes are already flattened; the error has to be returned from
    // within the edit, which then puts the partial change back.
    auto stored = engine::save_clip_render(state, *id, std::move(clean.channels), "denoised");
    if (!stored) return util::fail(stored.error());
    return Json{{"noise_floor_reduced_db", util::rounded(clean.reduction_db, 2)},
                {"undo_with", "clip_revert"}};
  });
}

CmdResult cmd_reverse(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto id = req_str(args, "clip");
    if (!id) return util::fail(id.error());
    auto audio = engine::clip_audio(state, *id);
    if (!audio) return util::fail(audio.error());
    // Each channel is turned round on its own, so left stays left and samples that sounded
    // together still do: in a channel of 1000 samples, sample 0 moves to 999.
    for (auto& ch : audio->channels) std::reverse(ch.begin(), ch.end());
    auto stored = engine::save_clip_render(state, *id, std::move(audio->channels), "reversed");
    if (!stored) return util::fail(stored.error());
    return Json{{"ok", true}};
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string audio_reverse_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  return "Reverse " + clip_label(project, member(args, "clip"));
}

// The amount is named just when the call gives one; a call that relies on the default reads
// "Denoise" and the clip's label.
std::string audio_denoise_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::number_of, step_text::percent_text, step_text::clip_label;
  auto amount = number_of(args, "amount");
  return "Denoise " + clip_label(project, member(args, "clip")) +
         (amount ? " at " + percent_text(*amount) : std::string());
}

// The facts of its result.
std::string audio_denoise_facts(const Json& result) {
  step_text::FactList facts;
  // Reads the key cmd_denoise writes into its answer, so renaming it there means renaming it here.
  facts.add(step_text::one_decimal(result, "noise_floor_reduced_db"), "floor down ", " dB");
  return facts.text();
}

}  // namespace

Command audio_denoise_record() {
  using namespace schema;
  // The handler type also passes a string that this command has no use for, hence the lambda
  // around cmd_denoise. Of the two arguments, "clip" alone is required.
  return {.spec = schema_object(
              "audio_denoise", "Reduce steady background noise (hiss, hum, room tone) in a clip.",
              props({{"clip", str(k_clip_id)}, {"amount", num("0–1 (default 0.5)")}}), {"clip"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_denoise(e, a); },
          .describe = &audio_denoise_line,
          .facts = &audio_denoise_facts};
}

Command audio_reverse_record() {
  using namespace schema;
  // No facts function is set, as the answer holds nothing but "ok".
  return {.spec = schema_object("audio_reverse", "Reverse a clip's audio.", props({{"clip", str(k_clip_id)}}),
                                {"clip"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_reverse(e, a); },
          .describe = &audio_reverse_line};
}

}  // namespace commands
