/*
 * Puts Videz on a track and sets its sound, describes it, and builds the table that ties the seven
 * command names to their schemas and handlers. A patch call runs inside one project edit: it works
 * on a copy of the device, applies the arguments to that copy and writes it to the track only when
 * all of it succeeded. Describing just reads the state. The pattern, preset and audition handlers
 * are declared in support.h and are joined to the table here.
 */
#include "engine/modules/videz/videz_cmds.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/videz/describe.h"
#include "engine/dsp/videz/edits.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/videz/presets.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/videz/support.h"
#include "engine/usage/command_use.h"

namespace commands::videz {

namespace {

namespace vp = dsp::videz::patch;

// Applies the patch arguments to a device record; the description of the result.
CmdResult apply_patch(const Json& args, model::Plugin& device) {
  // A missing or unreadable state starts as an empty one, so it does not stop the patch.
  vp::State state = vp::State::parse(device.state).value_or(vp::State{});
  // A copy, because a user preset is taken out of the arguments once it has been loaded here.
  Json work = args;
  // With a category the name is a search inside that category, so user presets are consulted only
  // when the name stands alone.
  if (args.is_object() && args.contains("preset") && args["preset"].is_string() &&
      !args.contains("category")) {
    // When no user preset has this name, "preset" stays in `work` and vp::apply gets to resolve
    // it.
    if (const auto user = fx_presets::find("videz", args["preset"].get<std::string>())) {
      // Left in place, the name would be looked up a second time by vp::apply, which would not be
      // looking for a user preset.
      work.erase("preset");
      // A user preset stores only what differs from the defaults. Without this reset, a cutoff of
      // 900 from the old sound would survive under a preset that does not mention cutoff.
      device.params = dsp::videz::defaults();
      if (auto m = dsp::videz::merge(device.params, user->params); !m) return util::fail(m.error());
      state.preset = user->name;
    }
  }
  // Runs after the user preset has been merged, so that parameters, mods and a pattern from the
  // same call land on top of it.
  auto applied = vp::apply(device.params, work);
  if (!applied) return util::fail(applied.error());
  // The result holds a preset when vp::apply loaded one, and its name then replaces the stored
  // one. If it loaded none and init is not true, the name stays: after "Rubber Funk", a call that
  // only sets the cutoff still leaves the device named "Rubber Funk".
  if (applied.value()) {
    state.preset = applied.value()->name;
  } else if (const auto init = args.find("init");
             args.is_object() && init != args.end() && init->is_boolean() && init->get<bool>()) {
    // The init patch belongs to no preset, so the old name must not stay on it.
    state.preset.reset();
  }
  // Written last, after the steps that can fail, so the stored name and the parameters belong
  // together.
  device.state = state.encode();
  return vp::describe(device.params, state.preset);
}

// Everything happens inside one edit, which makes the call a single undo step. The track is
// resolved there as well, against the same project that gets changed.
CmdResult videz_patch(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto id = track_id(st.project, args);
    if (!id) return util::fail(id.error());
    model::Track* track = st.project.track_mut(id.value());
    if (!track) return util::fail("track vanished");
    if (track->kind != model::TrackKind::instrument)
      return util::fail("'" + track->name +
                        "' is not an instrument track; add one with track_add kind=instrument");
    // Stays empty when the track had no instrument or already held a Videz, and the reply then has
    // no "replaced" entry.
    std::optional<std::string> replaced;
    model::Plugin device;
    if (const model::Plugin* have = videz_of(*track)) {
      // Copying the whole record keeps the device's id and its other fields, so a further patch
      // changes the same device and does not make a new one.
      device = *have;
    } else {
      // The name has to be copied now, because the old instrument is gone once the new record is
      // assigned below.
      if (track->instrument) replaced = track->instrument->name;
      auto made = engine::builtin_plugin(st, "videz");
      if (!made) return util::fail(made.error());
      device = std::move(made.value().record);
      // A new device starts without a state, so no preset name is carried into apply_patch.
      device.state.reset();
    }
    auto described = apply_patch(args, device);
    // Returns before the track is written. Whatever apply_patch had already changed was in the
    // local copy, so the old instrument stays as it was.
    if (!described) return described;
    Json result = std::move(described.value());
    // The id must be read before `device` is moved into the track.
    result["plugin"] = device.id;
    if (replaced) result["replaced"] = *replaced;
    // builtin_plugin was given the whole state to work on, so the track is fetched again here and
    // the earlier pointer is not relied on.
    track = st.project.track_mut(id.value());
    if (!track) return util::fail("track vanished");
    track->instrument = std::move(device);
    return result;
  });
}

CmdResult videz_describe(engine::Engine& engine, const Json& args) {
  // Must stay in scope to the end of the function, since `device` points into the project it
  // holds.
  const auto st = engine.read_state();
  // Uses the default hint, so the error for a track without Videz also says that videz_patch puts
  // one there.
  auto found = find_videz(st->project, args);
  if (!found) return util::fail(found.error());
  const model::Plugin* device = found.value().device;
  Json result = vp::describe(device->params, state_preset(*device));
  result["plugin"] = device->id;
  return result;
}

// The arpeggiator and the sequencer share one handler and differ in its last argument, false here
// and true below. These wrappers give it the two-argument form that the command table binds.
CmdResult videz_arp(engine::Engine& engine, const Json& args) { return pattern_command(engine, args, false); }

CmdResult videz_seq(engine::Engine& engine, const Json& args) { return pattern_command(engine, args, true); }

// A patch that loads a preset, a category's sound or the initial one counts as a Videz added;
// a copy from another track or a parameter change does not.
std::optional<analytics::Feature> videz_patch_use(const Json& args) {
  // Tests only whether the key is present and does not read its value. Arguments that are not an
  // object have no keys.
  const auto has = [&](const char* key) { return args.is_object() && args.contains(key); };
  // Must come first: a browser call carries both "from" and "preset", and would otherwise be
  // counted.
  if (has("from")) return std::nullopt;
  if (has("preset") || has("category") || has("init"))
    return usage::instrument_added(analytics::insight::InstrumentKind::Videz);
  return std::nullopt;
}

}  // namespace

// Each entry joins a schema with its handler, bound at compile time through call<>, which accepts
// handlers with and without the engine argument. The named fields have to keep the order in which
// the command type declares them. The schemas repeat those of specs(), so the texts in both places
// need the same edits.
CommandList command_list() {
  using nlohmann::json;
  const auto prop = [](std::string_view type, std::string_view d) { return schema_prop(type, d); };
  // Built once and shared by the patch, presets and save entries, so that they list the same
  // categories.
  const std::string categories = dsp::videz::presets::category_list();
  const std::string rates = "1/4, 1/8d, 1/8, 1/8t, 1/16, 1/16t, 1/32";
  // Reused by the entries that work on an existing track. The audition entry has its own text,
  // since its track can be left out.
  const json track = prop("string", "Instrument track id or name.");
  ::commands::CommandList out;

  // Schema of one modulation row. A row is identified by its `from` and `to` together: sending
  // lfo1 to cutoff twice, first with 0.2 and then with 0.1, leaves one row at 0.1, and sending 0
  // clears it.
  json mod_items = {
      {"from",
       prop("string",
            "lfo1, lfo2, osc3, filter_env, amp_env, noise, velocity, keytrack, modwheel, aftertouch")},
      {"to", prop("string", "pitch, osc2_pitch, cutoff, resonance, wave, pwm, amp, drive")},
      {"amount", prop("number", "-1 to 1. pitch: 1 = 24 st (0.02 = gentle vibrato); cutoff: 1 = 5 octaves")},
      {"wheel", prop("boolean", "Depth follows the mod wheel")}};
  // videz_patch's "from" says who sent it ("panel"), not a time.
  out.push_back(
      {.spec = schema_object(
           "videz_patch",
           "Program Videz (the analog-style mono/duo synth) on an instrument track in one undoable step: "
           "load a factory or user preset and/or set parameters on top. If the track has another instrument, "
           "Videz replaces it (the MIDI stays). Order: preset (or category, or init) replaces the whole "
           "sound, then params, mods and pattern apply over it. Returns the resulting sound described. "
           "Typical: {track, preset: \"Rubber Funk\"}; {track, params: {cutoff: 900, resonance: 0.5, drive: "
           "0.4, glide_ms: 120}}; {track, mods: [{from: \"lfo1\", to: \"cutoff\", amount: 0.2}]}. "
           "Parameters: osc1-3_wave (triangle, sharktooth, saw, square, wide_pulse, narrow_pulse, variable), "
           "osc1-3_octave (32, 16, 8, 4, 2), osc*_semi, osc*_fine (cents), osc*_shape, osc2_sync, osc3_lfo, "
           "osc3_keytrack, sub_octave, sub_wave, noise_type, mix_osc1/2/3, mix_sub, mix_noise, feedback "
           "(overdrive loop), cutoff (Hz), resonance (0-1, sings from ~0.9), slope (6/12/18/24), drive, "
           "keytrack (off, third, two_thirds, full), env_amount (-1..1, 1 = +6 oct), bass_comp, fenv_* and "
           "aenv_* (attack_ms, decay_ms, sustain, release_ms, loop, velocity), "
           "lfo1/2_shape/rate/sync/retrig, glide_ms, glide_mode (always, legato), glide_curve (linear, "
           "exponential), voicing (mono, duo), priority (last, low, high), env_trigger (retrigger, legato), "
           "modwheel, age (drift), transpose, out_drive, delay_* and spring_*, level_db.",
           {{"track", track},
            {"preset", prop("string",
                            "Factory or user preset name (videz_presets lists them). With category, a search "
                            "inside that category.")},
            {"category", prop("string", categories + ". Alone it loads that category's first patch.")},
            {"init", prop("boolean", "Start from the init patch (two saws, ladder open-ish, nothing else)")},
            {"params",
             {{"type", "object"},
              {"description",
               "Any Videz parameters: numbers in real units, choices by name, e.g. { \"osc1_wave\": "
               "\"sharktooth\", \"osc2_fine\": 7, \"cutoff\": 650, \"resonance\": 0.55, \"slope\": \"24\", "
               "\"fenv_decay_ms\": 260, \"glide_ms\": 90 }"}}},
            {"mods",
             {{"type", "array"},
              {"description",
               "Modulation rows (six slots). Same from+to changes that row; amount 0 clears it."},
              {"items",
               {{"type", "object"}, {"properties", mod_items}, {"required", {"from", "to", "amount"}}}}}},
            {"pattern", prop("string", "Sequencer steps in the step notation (see videz_seq)")},
            {"from", prop("string",
                          "\"panel\" when the instrument's own preset browser asks (it is not counted as "
                          "adding the instrument)")}},
           {"track"}, false),
       .handler = &call<&videz_patch>,
       .from_is_time = false,
       .feature = &videz_patch_use});

  // The handler takes no part in project edits, so calling it adds no undo step.
  out.push_back(
      {.spec = schema_object("videz_describe",
                             "Describe the Videz patch on a track: voicing and glide, each oscillator, mixer "
                             "(sub, noise, feedback), the filter, both envelopes, LFOs and modulation rows "
                             "in real units, arp and sequencer, output effects, plus `changed` (every "
                             "parameter that differs from init). Read this before changing a sound.",
                             {{"track", track}}, {"track"}, true),
       .handler = &call<&videz_describe>});

  // The handler takes no engine, because factory and user presets do not belong to a project.
  out.push_back(
      {.spec = schema_object(
           "videz_presets",
           "List Videz's factory presets (and user ones) by category, each with a one-line description and "
           "tags. Filter by category and/or query words (\"acid\", \"glide lead\", \"berlin\").",
           {{"category", prop("string", categories + ", user")},
            {"query", prop("string", "Words to match in names, tags and descriptions")}},
           {}, true),
       .handler = &call<&presets_command>});

  // Bound to the wrapper that passes false, which selects the arpeggiator. With the track alone
  // the call reads the settings, so no other property may become required.
  out.push_back(
      {.spec = schema_object(
           "videz_arp",
           "Set or read Videz's arpeggiator on a track (one undo step when anything is set; with only track "
           "it just reads). Held keys play one at a time, locked to the tempo and the bar. Turning the arp "
           "on turns the sequencer off.",
           {{"track", track},
            {"on", prop("boolean", "")},
            {"mode", prop("string", "up, down, up_down, order (as played), random")},
            {"octaves", prop("integer", "1-4")},
            {"rate", prop("string", rates)},
            {"gate", prop("number", "0.05-1 of a step; 1 = legato")},
            {"swing",
             prop("number", "0-0.5 of a step on every second step (0.17 light shuffle, 0.33 triplet swing)")},
            {"latch", prop("boolean", "Keep playing after the keys are released")}},
           {"track"}, false),
       .handler = &call<&videz_arp>});

  // Bound to the wrapper that passes true. The time a pattern takes follows from length and rate:
  // 16 steps of 1/16 fill one bar of 4/4, while 16 steps of 1/8 take two. `pattern` sets the
  // length too, so a text of eight steps shortens a 16-step sequence to 8.
  out.push_back(
      {.spec = schema_object(
           "videz_seq",
           "Set or read Videz's 16-step sequencer on a track (one undo step when anything is set; with only "
           "track it just reads). A held key plays the pattern transposed to it, locked to the bar. Step "
           "notation: up to 16 space-separated steps, each a semitone offset from the held key (0, 12, -5, "
           "7) or r for a rest, with suffixes ! accent, / glide into the next step, ~ tie (hold into the "
           "next step): \"0 0! 12 r 7/ 5 3~ 3\". Turning the sequencer on turns the arp off. to_clip writes "
           "the pattern into a MIDI clip on the track (so it can be edited as notes) and switches the "
           "sequencer off.",
           {{"track", track},
            {"on", prop("boolean", "")},
            {"pattern", prop("string", "Steps in the step notation; sets the length too")},
            {"steps",
             {{"type", "array"},
              {"description", "Edit single steps: [{step: 1-16, note?, rest?, accent?, glide?, tie?}]"},
              {"items", {{"type", "object"}}}}},
            {"length", prop("integer", "1-16 steps")},
            {"rate", prop("string", rates)},
            {"gate", prop("number", "0.05-1 of a step")},
            {"swing", prop("number", "0-0.5 of a step on every second step")},
            {"latch", prop("boolean", "Keep running after the key is released")},
            {"transpose", prop("integer", "Shift every step by this many semitones")},
            {"to_clip",
             {{"type", "object"},
              {"description",
               "{ root: MIDI note (default 48), start: time (bars as text like \"5\", or seconds), bars: "
               "length (default 1) }"}}}},
           {"track"}, false),
       .handler = &call<&videz_seq>});

  // The handler reads the project and plays on the preview output without going through an edit,
  // so there is nothing to undo. It reports a missing preset and track itself, as the schema
  // cannot require either one.
  out.push_back(
      {.spec = schema_object(
           "videz_audition",
           "Hear a Videz preset (or the track's current sound) without changing anything: a short phrase "
           "that suits the sound (a riff for basses and leads, a held key for sequences and arps, a chord "
           "for duo pads) is rendered and played on the preview output. stop: true stops it.",
           {{"track", prop("string", "Track whose Videz sound to play when no preset is given")},
            {"preset", prop("string", "Factory or user preset name")},
            {"note", prop("integer", "Root note (default by kind: C2 for basses, C4 for leads)")},
            {"stop", prop("boolean", "Stop the preview")}},
           {}, false),
       .handler = &call<&audition_command>});

  // The one entry here that sets `files`: its handler writes a preset file, which lies outside the
  // project and stays when the edit that names the preset is undone.
  out.push_back({.spec = schema_object("videz_preset_save",
                                       "Save the Videz patch on a track as a user preset, available in every "
                                       "project (videz_presets lists it under \"user\", videz_patch loads it "
                                       "by name). Saving under an existing user name replaces it.",
                                       {{"track", track},
                                        {"name", prop("string", "Preset name")},
                                        {"category", prop("string", categories)},
                                        {"about", prop("string", "One line on what it is for")},
                                        {"tags", {{"type", "array"}, {"items", {{"type", "string"}}}}}},
                                       {"track", "name"}, false),
                 .handler = &call<&preset_save_command>,
                 .files = Files::outside});
  // Each command also answers to the name it had before the synth's commands were renamed.
  for (Command& c : out) {
    // Commands without a former name come back empty and get no alias. The loop takes each command
    // by reference, since a copy would lose the alias.
    if (auto former = dsp::videz::legacy::former_command(c.spec.name))
      c.aliases.push_back(std::move(*former));
  }
  return out;
}

}  // namespace commands::videz
