/*
 * Keeps finished songs as references beside the project, switches listening between them and the
 * mix, and compares or matches the mix to them. Commands that change the reference list run inside
 * commands::edit, while the selection, match settings and last mix loudness live in the shared
 * monitor, partly under its lock and partly in atomics. Compare and match share one path: find the
 * reference, settle the mix range, measure the reference, then work on the mix. A recorded mix
 * loudness carries the plan counter of its moment, which is how the A/B command later sees that it
 * is out of date.
 */
#include "engine/commands/reference_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/clip_import.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/snapshot.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/reference/compare.h"
#include "engine/reference/loud_sections.h"
#include "engine/reference/monitor.h"
#include "engine/reference/profile.h"
#include "engine/usage/command_use.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace commands::reference {

using namespace ::reference;

namespace {

using commands::arg_bool;
using commands::arg_f64;
using commands::arg_str;
using commands::CmdResult;
using commands::Json;

// Returned as a note when the mix loudness is out of date but is not measured on the spot, because
// the engine is suspended or the transport is playing.
constexpr const char* k_stale =
    "the mix has changed since its loudness was measured; matching uses the last measurement (or a live "
    "estimate). Stop and flip again, or run reference_compare, to re-measure";

// One decimal is enough for the seconds shown in labels and messages: 12.34 becomes 12.3.
std::string one(double x) { return fmt::format("{:.1f}", x); }

// True when the key is there at all, whatever the type of its value. The A/B command needs this to
// tell a listen value of the wrong type from a missing one.
bool has(const Json& args, const char* key) { return args.is_object() && args.contains(key); }

// Returns a copy, so the caller can compare it after the lock is gone. Where these commands hold
// both, the state guard is taken first and the monitor lock second; keep that order, as the
// reverse could deadlock.
std::optional<std::string> selected_id(MonitorShared& monitor) {
  std::lock_guard lock(monitor.lock);
  return monitor.selected;
}

// The first channel and the second, or the first again for mono audio.
struct Channels {
  // These are views into the decoded audio of the engine state, not copies, so they may be used
  // only while the state they came from is still held.
  std::span<const float> left, right;
};
// Gives nothing when the asset has no entry, a null entry or no channels; each caller turns that
// into its own message. Channels after the second are ignored.
std::optional<Channels> channels_of(const engine::EngineState& st, const std::string& asset) {
  const auto found = st.audio.find(asset);
  if (found == st.audio.end() || found->second == nullptr || found->second->channels.empty())
    return std::nullopt;
  const auto& ch = found->second->channels;
  return Channels{ch[0], ch.size() > 1 ? ch[1] : ch[0]};
}

// Imports, checks and measures the file before anything is added to the list. The order matters:
// the asset id is needed to spot a duplicate, and the decoded samples are needed to measure.
CmdResult cmd_add(engine::Engine& engine, const Json& args) {
  const auto path = arg_str(args, "path");
  if (!path) return util::fail("missing 'path'");
  const auto name = arg_str(args, "name");
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    if (project.references.size() >= static_cast<std::size_t>(k_max_references))
      return util::fail("a project holds up to 4 references — remove one first (reference_remove)");
    auto asset = commands::import_audio_file(st, *path);
    if (!asset) return util::fail(asset.error());
    // Duplicates are recognised by asset id, not by path or display name, so giving another name
    // does not get the same asset in twice.
    for (const Reference& r : project.references)
      if (r.asset == *asset) return util::fail("that file is already loaded as reference '" + r.name + "'");
    const auto audio = channels_of(st, *asset);
    if (!audio) return util::fail("could not decode that file");
    const auto found = project.assets.find(*asset);
    const double duration = found != project.assets.end() ? found->second.duration : 0.0;
    // The negated test also refuses a NaN duration. An asset without an entry has duration 0 and
    // ends here too.
    if (!(duration >= 1.0))
      return util::fail("that file is shorter than a second — a reference needs to be a piece of music");
    Profile measured = profile(audio->left, audio->right, static_cast<float>(st.sample_rate));
    // Anything under -70 LUFS counts as silence; measure_mix holds the mix to the same limit.
    if (measured.integrated_lufs < -70.0) return util::fail("that file is silent");
    Reference ref;
    ref.id = model::new_id("ref");
    ref.name = name ? *name : (found != project.assets.end() ? found->second.name : std::string("audio"));
    ref.asset = *asset;
    ref.analysis = std::move(measured);
    {
      // The id must be copied into the selection, and the JSON built, before the reference is
      // moved into the project: after the move its strings can no longer be relied on.
      std::lock_guard lock(engine.shared().monitor.lock);
      engine.shared().monitor.selected = ref.id;
    }
    Json out = reference_json(ref, true);
    project.references.push_back(std::move(ref));
    return out;
  });
}

// The reference has to be named here. Without this check find_reference would fall back to the
// selected one, and a call with no arguments would remove it.
CmdResult cmd_remove(engine::Engine& engine, const Json& args) {
  const auto query = arg_str(args, "reference");
  if (!query) return util::fail("missing 'reference'");
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto found = find_reference(st.project, engine.shared().monitor, query);
    if (!found) return util::fail(found.error());
    // The search result is a copy, so its name can still be reported after the original has been
    // erased.
    std::erase_if(st.project.references, [&](const Reference& r) { return r.id == found->id; });
    return Json{{"removed", found->name}};
  });
}

// Changes just the fields that were given and leaves the others as they stand. The offset and the
// section are then checked on the resulting values, old and new together.
CmdResult cmd_set(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto found = find_reference(st.project, engine.shared().monitor, arg_str(args, "reference"));
    if (!found) return util::fail(found.error());
    // find_reference returns a copy, so the reference is looked up again by id to be changed in
    // place. The id came from this same list within the same edit, so the pointer is always set.
    Reference* ref = nullptr;
    for (Reference& r : st.project.references)
      if (r.id == found->id) ref = &r;
    // The file's length in seconds is the upper limit for both section ends. Without an asset
    // entry it is 0, so a given end is clamped to 0.
    const auto asset = st.project.assets.find(ref->asset);
    const double d = asset != st.project.assets.end() ? asset->second.duration : 0.0;
    if (auto name = arg_str(args, "name")) ref->name = *name;
    if (auto offset = arg_f64(args, "offset")) ref->offset = *offset;
    // Two moments that belong together give the offset as reference time minus timeline time: a
    // chorus at 45 s in the mix and at 62 s in the reference gives 17. One moment alone determines
    // nothing and is refused. The pair is handled after offset, so it wins when both are given.
    const auto align_mix = arg_f64(args, "align_mix"), align_ref = arg_f64(args, "align_reference");
    if (align_mix && align_ref) {
      ref->offset = *align_ref - *align_mix;
    } else if (align_mix || align_ref) {
      return util::fail("give both align_mix and align_reference");
    }
    const auto loop_start = arg_f64(args, "loop_start"), loop_end = arg_f64(args, "loop_end");
    if (loop_start) ref->loop_start = std::clamp(*loop_start, 0.0, d);
    if (loop_end) ref->loop_end = std::clamp(*loop_end, 0.0, d);
    // Giving a section end switches the section on, unless loop_enabled is given as well; passing
    // false moves the ends while the section stays off.
    if (auto enabled = arg_bool(args, "loop_enabled")) {
      ref->loop_enabled = *enabled;
    } else if (loop_start || loop_end) {
      ref->loop_enabled = true;
    }
    // Tests the stored ends, so moving one of them is checked against the other as it was before.
    // With a start of 10 s, an end of 10.4 is refused and 10.5 is accepted. A section that is off
    // is not tested.
    if (ref->loop_enabled && ref->loop_end < ref->loop_start + 0.5) {
      return util::fail("a section needs loop_end at least half a second after loop_start (the file is " +
                        one(d) + " s long)");
    }
    // Ten hours either way. Done after both ways of setting the offset, so it bounds a value from
    // the alignment pair too.
    ref->offset = std::clamp(ref->offset, -36000.0, 36000.0);
    return reference_json(*ref, true);
  });
}

CmdResult cmd_list(engine::Engine& engine, const Json&) {
  Json list = Json::array();
  {
    const engine::ReadGuard st = engine.read_state();
    // Read once for the whole list, so all entries are judged against the same id even if the
    // selection changes meanwhile.
    const auto selected = selected_id(engine.shared().monitor);
    for (const Reference& r : st->project.references)
      list.push_back(reference_json(r, selected && *selected == r.id));
  }
  return Json{{"references", std::move(list)}, {"monitor", engine.reference_monitor()}};
}

// Works in stages: select the reference and have its playback ready, store the match settings,
// decide what is to be heard, measure the mix if needed, and flip the switch last. It changes the
// monitor and not the project, so it takes read guards and does not go through commands::edit.
CmdResult cmd_ab(engine::Engine& engine, const Json& args) {
  MonitorShared& monitor = engine.shared().monitor;
  Reference ref;
  std::uint64_t revision = 0;
  {
    const engine::ReadGuard st = engine.read_state();
    auto found = find_reference(st->project, monitor, arg_str(args, "reference"));
    if (!found) return util::fail(found.error());
    // Copied out because the name is still needed after the state guard is released.
    ref = *found;
    bool changed = false, installed = false;
    {
      // Selecting and looking at what is installed happen under one lock, so both answers belong
      // together. The lock ends before sync_playback is called on the same monitor.
      std::lock_guard lock(monitor.lock);
      changed = monitor.selected != ref.id;
      monitor.selected = ref.id;
      installed = monitor.installed != nullptr;
    }
    // Playback is set up again for a new selection or when nothing is installed. Plain flipping on
    // the same reference skips this work.
    if (changed || !installed) sync_playback(st->project, st->sample_rate, st->audio, monitor);
    // Read under the same guard as the reference, so the staleness test further down refers to the
    // project state this call has seen.
    revision = st->plans;
  }
  {
    std::lock_guard lock(monitor.lock);
    // The result of the sync is read from the monitor itself: if nothing is installed even now,
    // there is no audio to switch to, and the command stops before any setting is changed.
    if (monitor.installed == nullptr)
      return util::fail("the audio for reference '" + ref.name +
                        "' is not loaded (is the file still there?)");
  }
  if (auto match = arg_str(args, "match")) {
    // 255 marks an unknown word and is refused before the store, so it never reaches the monitor.
    const std::uint8_t mode = *match == "off"          ? 0
                              : *match == "integrated" ? 1
                              : *match == "short_term" ? 2
                                                       : 255;
    if (mode == 255) return util::fail("match must be integrated, short_term or off");
    monitor.match_mode.store(mode, std::memory_order_relaxed);
  }
  if (auto trim = arg_f64(args, "trim_db"))
    monitor.trim_db.store(static_cast<float>(std::clamp(*trim, -12.0, 12.0)), std::memory_order_relaxed);

  const bool listening = monitor.listening.load(std::memory_order_relaxed);
  // The starting choice is a flip. It stands for a call without arguments, for "toggle" and for a
  // listen value that is not a string; the branches below replace it in the other cases.
  bool hear = !listening;
  if (has(args, "listen")) {
    const Json& v = args["listen"];
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s == "mix") {
        hear = false;
      } else if (s == "reference") {
        hear = true;
      } else if (s != "toggle") {
        return util::fail("listen must be mix, reference or toggle, not '" + s + "'");
      }
    }
  } else if (arg_str(args, "reference") || arg_str(args, "match") || arg_f64(args, "trim_db") ||
             arg_bool(args, "measure")) {
    // Only settings given: what is heard stays. A value of the wrong type counts as absent.
    hear = listening;
  }

  bool stale = false;
  {
    std::lock_guard lock(monitor.lock);
    // Fresh means taken at exactly this plan counter. No measurement at all counts as stale too.
    stale = !monitor.measurement || monitor.measurement->revision != revision;
  }
  const bool integrated = monitor.match_mode.load(std::memory_order_relaxed) == 1;
  std::optional<std::string> note;
  bool measure = false;
  // Chooses between measuring and leaving a note. While suspended nothing is measured, even on
  // request. Otherwise a request is followed at once, playing or not. Without one, a stale
  // loudness matters only if the reference is to be heard with integrated matching, and it is
  // renewed only with the transport stopped, because the render would interrupt playback.
  if (engine.shared().suspended.load(std::memory_order_acquire)) {
    if (integrated && hear && stale) note = k_stale;
  } else if (arg_bool(args, "measure").value_or(false)) {
    measure = true;
  } else if (integrated && hear && stale) {
    if (engine.shared().playing.load(std::memory_order_acquire)) {
      note = k_stale;
    } else {
      measure = true;
    }
  }
  if (measure) {
    // A bad range or a failed render ends up in the note and not as an error, so the switch of
    // what is heard still goes through.
    auto range = mix_range(engine, args);
    auto mix = range ? measure_mix(engine, range->start, range->end)
                     : util::Result<Profile>(util::fail(range.error()));
    if (mix) {
      record_mix_measurement(engine, mix->integrated_lufs);
    } else {
      note = "mix loudness not measured: " + mix.error();
    }
  }
  // Comes after the measurement, so the new mix loudness is already stored when the switch flips,
  // and before the monitor report, so the report is made with the switch in its new position.
  monitor.listening.store(hear, std::memory_order_relaxed);
  Json out = engine.reference_monitor();
  out["listening"] = hear ? "reference" : "mix";
  out["reference_name"] = ref.name;
  if (note) out["note"] = *note;
  return out;
}

// Steps both comparison and match begin with.
struct Prepared {
  // All three are held by value, so they stay usable after the guards they were read under are
  // gone.
  Reference ref;
  MixRange range;
  Measured measured;
};

// Holds the read guard just for the search and hands back a copy, so the state is free during the
// longer measuring that follows.
util::Result<Reference> find_locked(engine::Engine& engine, const Json& args) {
  const engine::ReadGuard st = engine.read_state();
  return find_reference(st->project, engine.shared().monitor, arg_str(args, "reference"));
}

// The range comes first because it is cheap: an empty project or too short a range fails before
// any audio is analysed. Both steps take their own read guard, and the callers hold none at this
// point.
util::Result<Prepared> prepare(engine::Engine& engine, const Json& args, const Reference& ref) {
  auto range = mix_range(engine, args);
  if (!range) return util::fail(range.error());
  auto measured = measure_reference(engine, ref, arg_bool(args, "whole_reference").value_or(false));
  if (!measured) return util::fail(measured.error());
  return Prepared{ref, std::move(*range), std::move(*measured)};
}

// Measures both sides and reports the difference, leaving the project as it is. The mix loudness
// is recorded for the monitor along the way, so a later A/B flip need not render again while the
// plan counter stays the same.
CmdResult cmd_compare(engine::Engine& engine, const Json& args) {
  auto ref = find_locked(engine, args);
  if (!ref) return util::fail(ref.error());
  auto ready = prepare(engine, args, *ref);
  if (!ready) return util::fail(ready.error());
  auto mix = measure_mix(engine, ready->range.start, ready->range.end);
  if (!mix) return util::fail(mix.error());
  record_mix_measurement(engine, mix->integrated_lufs);
  Json report = compare(*mix, ready->measured.profile);
  report["reference"] = {
      {"id", ready->ref.id}, {"name", ready->ref.name}, {"measured", ready->measured.label}};
  report["mix"] = {{"measured", ready->range.label + ", " + one(ready->range.start) + "s\u2013" +
                                    one(ready->range.end) + "s, through the master chain"},
                   {"start", util::finite_or_null(ready->range.start)},
                   {"end", util::finite_or_null(ready->range.end)}};
  report["next"] =
      "reference_match { amount, tone, loudness, width } moves the mix toward the reference; reference_ab "
      "lets the user hear both at the same loudness";
  return report;
}

// Settles and bounds the arguments, measures the reference, and leaves the actual changes to
// match_mix. Around that call it saves and rebuilds the histories. Failures up to that call return
// with the project untouched.
CmdResult cmd_match(engine::Engine& engine, const Json& args) {
  auto ref = find_locked(engine, args);
  if (!ref) return util::fail(ref.error());
  MatchInputs in;
  in.tone = arg_bool(args, "tone").value_or(true);
  in.loudness = arg_bool(args, "loudness").value_or(true);
  in.width = arg_bool(args, "width").value_or(true);
  if (!in.tone && !in.loudness && !in.width)
    return util::fail("nothing to match: tone, loudness and width are all off");
  // Percent becomes a share: 50 gives 0.5 and 150 gives 1. A NaN passes through std::clamp, since
  // its comparisons are false, so the next line turns it into the full amount.
  in.amount = std::clamp(arg_f64(args, "amount").value_or(100.0) / 100.0, 0.0, 1.0);
  if (std::isnan(in.amount)) in.amount = 1.0;
  // The sign is dropped, so -3 means 3 dB. The limit then lies between 0.5 and 6, and a 0 becomes
  // 0.5.
  in.max_gain = std::clamp(std::fabs(arg_f64(args, "max_gain_db").value_or(6.0)), 0.5, 6.0);
  // A whole number however it is written (4.0 is 4); 0 counts as 1, above 8 as 8.
  if (const auto bands = arg_whole(args, "max_bands"))
    in.max_bands = static_cast<int>(std::clamp<std::uint64_t>(*bands, 1, 8));
  in.ceiling_db = std::clamp(arg_f64(args, "ceiling_db").value_or(-1.0), -12.0, 0.0);
  in.freq_min = arg_f64(args, "freq_min").value_or(0.0);
  in.freq_max = arg_f64(args, "freq_max").value_or(1e9);
  // The defaults, 0 and 1e9 Hz, leave the whole audible range open. The negated test refuses equal
  // limits and NaN.
  if (!(in.freq_max > in.freq_min)) return util::fail("freq_max must be above freq_min");
  auto ready = prepare(engine, args, *ref);
  if (!ready) return util::fail(ready.error());
  in.range = ready->range;
  in.ref_id = ready->ref.id;
  in.ref_name = ready->ref.name;
  in.ref_label = ready->measured.label;
  in.ref_profile = ready->measured.profile;

  // The whole match is one undo step: the history as it was comes back over the steps its
  // inner commands pushed (which at the history's limit also dropped its oldest), and the
  // project as it was before is pushed once, as a plain push that drops nothing even at the
  // limit. A match that fails leaves the project and both histories as they were.
  std::optional<model::Project> before;
  std::vector<engine::Snapshot> undo, redo;
  {
    // Project and histories are copied under one guard, so they belong to the same moment. The
    // guard must end before match_mix, whose inner commands change this same state.
    const engine::ReadGuard st = engine.read_state();
    before = st->project;
    undo = st->undo;
    redo = st->redo;
    in.song_end = st->project.end_time();
    in.rate = st->sample_rate;
  }
  CmdResult result = match_mix(engine, in);
  engine::StateGuard st = engine.lock_state();
  // Put back in both outcomes: after a failure it is the complete history again, after a success
  // it is the base for the single step pushed below.
  st->undo = std::move(undo);
  if (!result) {
    // The old project goes back first and the graph is synced afterwards, so the sync works from
    // the restored project and not from a half-made match.
    st->project = *before;
    st->redo = std::move(redo);
    engine::sync_graph(*st, engine.shared());
    engine.notify_listener(*st);
    return result;
  }
  // A match that left the project equal adds no undo step. The snapshot is given the newest step
  // of the restored history, or null when that history is empty.
  if (!(st->project == *before)) {
    st->undo.push_back(engine::Snapshot::take(*before, st->undo.empty() ? nullptr : &st->undo.back()));
    st->redo.clear();
  }
  st->last_gesture.reset();
  // Any mix loudness recorded up to now carries a lower counter, so the next A/B call treats it as
  // stale.
  ++st->plans;
  engine.notify_listener(*st);
  return result;
}

}  // namespace

// Tries the exact id, then the full name, then a part of a name, and the first hit in project
// order wins. With "Night Drive" and "Night" loaded, "night" finds the second, because full names
// are tried on all references before parts. The result is a copy; to change a reference, look it
// up again by id.
util::Result<Reference> find_reference(const model::Project& project, MonitorShared& monitor,
                                       const std::optional<std::string>& query) {
  const auto& refs = project.references;
  if (refs.empty()) return util::fail("no reference is loaded — add one with reference_add { path }");
  // Without a query the selected reference is meant. If nothing is selected, or the id belongs to
  // no loaded reference, the first one is taken; the list is not empty here.
  if (!query) {
    const auto selected = selected_id(monitor);
    for (const Reference& r : refs)
      if (selected && r.id == *selected) return r;
    return refs.front();
  }
  for (const Reference& r : refs)
    if (r.id == *query) return r;
  // Names are compared in Unicode lower case, accented capitals included.
  const std::string q = util::unicode_lower(*query);
  for (const Reference& r : refs)
    if (util::unicode_lower(r.name) == q) return r;
  for (const Reference& r : refs)
    if (util::unicode_lower(r.name).find(q) != std::string::npos) return r;
  // Names are listed together with ids, so a caller can repeat the command with an id that matches
  // exactly.
  std::string loaded;
  for (const Reference& r : refs) loaded += (loaded.empty() ? "" : ", ") + r.name + " (" + r.id + ")";
  return util::fail("no reference '" + *query + "'. Loaded: " + loaded);
}

// Given limits come first, then the loop, then the whole song. One limit is enough: with only
// start 30 in a project of 180 s the range is 30 to 180, and with only end 60 it is 0 to 60.
util::Result<MixRange> mix_range(engine::Engine& engine, const Json& args) {
  double project_end = 0.0;
  bool loop = false;
  double loop_start = 0.0, loop_end = 0.0;
  {
    // The end and the loop are read under one guard, so they fit together.
    const engine::ReadGuard st = engine.read_state();
    project_end = st->project.end_time();
    loop = st->project.loop_enabled;
    loop_start = st->project.loop_start;
    loop_end = st->project.loop_end;
  }
  if (!(project_end > 0.0)) return util::fail("the project is empty — there is no mix to measure yet");
  MixRange r;
  const auto start = arg_f64(args, "start"), end = arg_f64(args, "end");
  if (start || end) {
    // A negative start becomes 0. The end is taken as given, even past the end of the project.
    r.start = std::max(start.value_or(0.0), 0.0);
    r.end = end.value_or(project_end);
    r.label = "given range";
  } else if (loop && loop_end > loop_start + 0.5) {
    // A loop of half a second or less does not get here: the whole song is measured instead of an
    // error being returned.
    r.start = loop_start;
    r.end = loop_end;
    r.label = "loop range";
  } else {
    r.end = project_end;
    r.label = "whole song";
  }
  // Also catches an end before the start and a NaN limit. Exactly half a second passes.
  if (!(r.end - r.start >= 0.5)) return util::fail("the range to measure is shorter than half a second");
  return r;
}

// Measures the section when it is on and longer than half a second, otherwise the whole file. For
// the whole file a stored profile is returned as it is, which is quick and works even when the
// audio is not loaded.
util::Result<Measured> measure_reference(engine::Engine& engine, const Reference& ref, bool whole) {
  // Kept until the function returns, because the channel views point into the audio of this state
  // while the profile is computed.
  const engine::ReadGuard st = engine.read_state();
  const auto audio = channels_of(*st, ref.asset);
  const auto missing = [] {
    return util::fail("the reference's audio is not loaded (is the file still there?)");
  };
  if (whole || !ref.loop_enabled || !(ref.loop_end > ref.loop_start + 0.5)) {
    if (ref.analysis) return Measured{*ref.analysis, "whole file"};
    if (!audio) return missing();
    return Measured{profile(audio->left, audio->right, static_cast<float>(st->sample_rate)), "whole file"};
  }
  if (!audio) return missing();
  const double rate = st->sample_rate;
  const auto frames = static_cast<double>(audio->left.size());
  // Seconds become whole frames, held within the file: at 48 kHz a section from 1.5 s to 3 s
  // covers frames 72000 to 144000, end excluded. The clamp keeps the subspans below from reaching
  // past the samples.
  const auto a = static_cast<std::size_t>(std::clamp(std::trunc(rate * ref.loop_start), 0.0, frames));
  const auto b = static_cast<std::size_t>(std::clamp(std::trunc(rate * ref.loop_end), 0.0, frames));
  // A section that starts at or after the end of the audio has both positions clamped to the same
  // frame and is refused here, as is one of 64 frames or fewer.
  if (!(a + 64 < b)) return util::fail("the reference's section is outside the file");
  return Measured{
      profile(audio->left.subspan(a, b - a), audio->right.subspan(a, b - a), static_cast<float>(rate)),
      "section " + one(ref.loop_start) + "s\u2013" + one(ref.loop_end) + "s"};
}

// Renders the range and profiles the result. The guard covers just the copy of the sample rate and
// is released before the render, which takes the engine itself.
util::Result<Profile> measure_mix(engine::Engine& engine, double start, double end) {
  double rate = 48000.0;
  {
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
  }
  auto render = commands::render_source(engine, std::nullopt, start, end, false);
  if (!render) return util::fail(render.error());
  Profile p = profile(render->left, render->right, static_cast<float>(rate));
  // The same silence limit as for a new reference, so both sides of a comparison have a usable
  // loudness.
  if (p.integrated_lufs < -70.0) return util::fail("the mix is silent in that range");
  return p;
}

// Stores the loudness twice: with the plan counter under the lock, for the staleness test, and as
// a plain atomic that can be read without the lock. The counter is read at this moment, so call
// this right after measuring; after an edit in between, the older loudness would count as current.
void record_mix_measurement(engine::Engine& engine, double lufs) {
  std::uint64_t revision = 0;
  {
    const engine::ReadGuard st = engine.read_state();
    revision = st->plans;
  }
  MonitorShared& monitor = engine.shared().monitor;
  {
    std::lock_guard lock(monitor.lock);
    monitor.measurement = MixMeasurement{lufs, revision};
  }
  monitor.mix_lufs.store(static_cast<float>(lufs), std::memory_order_relaxed);
}

namespace {

// A handler that reads arguments other than an object as none given.
template <CmdResult (*Fn)(engine::Engine&, const Json&)>
CmdResult object_args(engine::Engine& engine, std::string_view, const Json& args) {
  // One empty object shared by all calls. It is static, so the reference passed on stays valid,
  // and it is never changed.
  static const Json k_none = Json::object();
  return Fn(engine, args.is_object() ? args : k_none);
}

// The schema pieces of the module's entries.

Json choice(const char* description, std::initializer_list<const char*> values) {
  // The words become an enum in the schema. The A/B handler still compares them itself, so a word
  // added here needs a branch there as well.
  Json p = ::commands::schema_prop("string", description);
  p["enum"] = Json::array();
  for (const char* v : values) p["enum"].push_back(v);
  return p;
}

// Builds a command record whose schema refuses properties it does not list. read_only is true for
// listing and comparing; the A/B entry passes false although it leaves the project alone, because
// it changes what is heard.
commands::CmdSpec entry(const char* name, bool read_only, Json properties, Json required,
                        const char* description) {
  commands::CmdSpec s;
  s.name = name;
  s.description = description;
  s.schema = Json{{"type", "object"},
                  {"properties", std::move(properties)},
                  {"required", std::move(required)},
                  {"additionalProperties", false}};
  s.read_only = read_only;
  return s;
}

// Shared by the set, compare and match entries. It describes the fallback in find_reference, so
// the two must stay in step.
constexpr const char* k_which = "Reference id or name. Default: the selected reference";

}  // namespace

::commands::CommandList command_list() {
  // Each handler is wrapped in object_args, so it can count on an object. The match entry is the
  // only one that also names a feature to be counted.
  return {
      {.spec = entry(
           "reference_add", false,
           {{"path", ::commands::schema_prop("string", "Audio file")},
            {"name", ::commands::schema_prop("string", "Display name (default: the file name)")}},
           {"path"},
           "Load a finished song as a reference to compare the mix against (wav, aiff, flac, mp3, ogg, m4a). "
           "It is measured once (loudness, dynamics, tone by band, width by band, low-end mono, loudness "
           "over time) and becomes the selected reference. A reference is never part of the mix: it does not "
           "go through the master chain and is never in an export. Up to 4 per project."),
       .handler = &object_args<&cmd_add>},
      {.spec = entry("reference_remove", false,
                     {{"reference", ::commands::schema_prop("string", "Reference id or name")}},
                     {"reference"}, "Remove a reference from the project."),
       .handler = &object_args<&cmd_remove>},
      {.spec = entry(
           "reference_set", false,
           {{"reference", ::commands::schema_prop("string", k_which)},
            {"name", ::commands::schema_prop("string", "")},
            {"offset", ::commands::schema_prop("number", "Seconds: reference time = timeline time + offset")},
            {"align_mix",
             ::commands::schema_prop("number", "Timeline second that should line up with align_reference")},
            {"align_reference",
             ::commands::schema_prop("number", "Reference second that should line up with align_mix")},
            {"loop_enabled", ::commands::schema_prop("boolean", "Play / measure only the section")},
            {"loop_start", ::commands::schema_prop("number", "Section start, reference seconds")},
            {"loop_end", ::commands::schema_prop("number", "Section end, reference seconds")}},
           Json::array(),
           "Line a reference up with the song so like compares with like. `offset` is added to the timeline "
           "time to get the reference time; or give `align_mix` + `align_reference` (the mix's chorus starts "
           "at 45 s, the reference's at 62 s). A section (`loop_start`/`loop_end` in reference seconds, with "
           "`loop_enabled`) makes the reference play only that stretch round and round; while a section is "
           "on, reference_compare and reference_match measure that section instead of the whole file. "
           "reference_list shows where each reference's loud sections are."),
       .handler = &object_args<&cmd_set>},
      {.spec = entry(
           "reference_list", true, Json::object(), Json::array(),
           "The loaded references with their measurements and loud sections, which one is selected, and the "
           "A/B monitor state (what is being heard, the loudness-match mode and the gain it applies)."),
       .handler = &object_args<&cmd_list>},
      {.spec = entry("reference_ab", false,
                     {{"reference", ::commands::schema_prop("string", "Select this reference (id or name)")},
                      {"listen", choice("Default toggle (when no other argument is given)",
                                        {"mix", "reference", "toggle"})},
                      {"match", choice("How the reference is level-matched to the mix",
                                       {"integrated", "short_term", "off"})},
                      {"trim_db", ::commands::schema_prop(
                                      "number", "Extra gain on the reference after matching, -12…12")},
                      {"measure",
                       ::commands::schema_prop(
                           "boolean",
                           "Re-measure the mix's integrated loudness now (offline render; stops playback)")}},
                     Json::array(),
                     "A/B listening: switch the monitor output between the mix and the selected reference, "
                     "in time with the transport, crossfaded without a click. The reference bypasses the "
                     "master chain and is level-matched so the louder one does not win: match \"integrated\" "
                     "(default) plays it at the mix's overall loudness, \"short_term\" follows the last 3 "
                     "seconds of both so the section playing now is matched, \"off\" plays it as mastered. "
                     "With no arguments it flips. Not an undo step and never affects an export."),
       .handler = &object_args<&cmd_ab>},
      {.spec = entry("reference_compare", true,
                     {{"reference", ::commands::schema_prop("string", k_which)},
                      {"start", ::commands::schema_prop("number", "Mix range start, seconds")},
                      {"end", ::commands::schema_prop("number", "Mix range end, seconds")},
                      {"whole_reference",
                       ::commands::schema_prop(
                           "boolean", "Measure the whole reference file even if it has a section on")}},
                     Json::array(),
                     "Measure the mix (offline render through the master chain of the loop range if looping, "
                     "else the whole song, or start/end) and report how it differs from the reference, ready "
                     "to act on: loudness, dynamics (crest, loudness range), tonal balance by band at equal "
                     "loudness (\"mix is 3.1 dB heavier at 200–400 Hz\"), stereo width by band, and whether "
                     "the low end is as mono. `summary` is the list to read first; `distance` holds the "
                     "numbers reference_match will try to shrink."),
       .handler = &object_args<&cmd_compare>},
      {.spec = entry(
           "reference_match", false,
           {{"reference", ::commands::schema_prop("string", k_which)},
            {"amount",
             ::commands::schema_prop("number", "0–100 percent of the way to the reference (default 100)")},
            {"tone", ::commands::schema_prop("boolean", "Match tonal balance (default true)")},
            {"loudness", ::commands::schema_prop("boolean", "Match integrated loudness (default true)")},
            {"width",
             ::commands::schema_prop("boolean", "Match stereo width and low-end mono (default true)")},
            {"freq_min", ::commands::schema_prop("number", "Tone: leave everything below this alone, Hz")},
            {"freq_max", ::commands::schema_prop("number", "Tone: leave everything above this alone, Hz")},
            {"max_bands", ::commands::schema_prop("integer", "Tone: most EQ bands to use, 1–8 (default 8)")},
            {"max_gain_db",
             ::commands::schema_prop("number", "Tone: largest boost or cut per band, up to 6 (default 6)")},
            {"ceiling_db", ::commands::schema_prop("number", "Loudness: true-peak ceiling (default -1)")},
            {"start",
             ::commands::schema_prop(
                 "number", "Mix range start, seconds (default: loop range if looping, else the whole song)")},
            {"end", ::commands::schema_prop("number", "Mix range end, seconds")},
            {"whole_reference",
             ::commands::schema_prop("boolean", "Use the whole reference file even if it has a section on")}},
           Json::array(),
           "Move the mix toward the reference by `amount` percent, on any of three aspects, as ordinary "
           "editable devices on the master and one undo step. tone: up to 8 broad EQ bands (shelves and wide "
           "bells, each within ±6 dB, fitted to the smoothed difference so it follows the overall balance, "
           "not individual notes) on an EQ named \"Reference EQ\". width: side level and mono-below on a "
           "Stereo Imager named \"Reference Width\". loudness: master_match_loudness to the reference's "
           "integrated level under a true-peak ceiling. Running it again replaces its earlier settings "
           "instead of stacking, so 50 after 100 gives 50. `freq_min`/`freq_max` restrict the tone match "
           "(\"match the low end only\": freq_max 250). It re-measures afterwards and returns before/after "
           "distances and what moved. No audio from the reference is ever used in the mix."),
       .handler = &object_args<&cmd_match>,
       .feature = &usage::counts_as<analytics::FeatureKind::ReferenceMatch>},
  };
}

}  // namespace commands::reference
