// current_audition (chords sounded through a running Current without changing the project)
// and current_scale_lock (a Current that keeps a melody in the key).
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/suggest.h"
#include "engine/dsp/current/link.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"

namespace commands::current {

namespace lib = ::current::library;

namespace {

// Sounds chords through a running Current, and sets up a Current that holds a track to a key.
// Auditioning copies the device out of the project, turns the arguments into cues and sends them
// over the device's link, leaving the project as it was. The scale lock works the other way:
// inside edit it prepares a device and stores it in the track's midi_fx slot.
proc::Cue cue_of(proc::Cue::Kind kind) {
  proc::Cue cue;
  cue.kind = kind;
  return cue;
}

}  // namespace

// The first match wins, in the order stop, slot, chord, progression, chords. Arguments that are
// not a JSON object count as empty and end in the "give slot..." error.
CmdResult audition(proc::Link& link, const model::Plugin& device, const Json& given) {
  const Json args = given.is_object() ? given : Json::object();
  const double vel = arg_f64(args, "velocity").value_or(100);
  // Finiteness is tested before the cast, as converting NaN to an integer is undefined. 300
  // becomes 127, 0 becomes 1 and 99.9 becomes 99.
  const auto v =
      static_cast<std::uint8_t>(std::isfinite(vel) ? std::trunc(std::clamp(vel, 1.0, 127.0)) : 100);
  if (arg_bool(args, "stop") == true) {
    link.send(cue_of(proc::Cue::Kind::Stop));
    return Json{{"stopped", true}};
  }
  const bool on = arg_bool(args, "on").value_or(true);
  // Rounded, then held to 0 to 23: 2.5 gives slot 3 and 30 gives 23. A slot that is not finite
  // falls through to the choices below.
  if (const auto slot = arg_f64(args, "slot"); slot && std::isfinite(*slot)) {
    const auto s = static_cast<std::uint8_t>(std::clamp(std::round(*slot), 0.0, 23.0));
    proc::Cue cue = cue_of(proc::Cue::Kind::Slot);
    cue.slot = s;
    cue.velocity = v;
    cue.on = on;
    link.send(cue);
    return Json{{"slot", s}, {"on", on}};
  }
  // An unreadable key is an error, while an absent one falls back to the key held by the device.
  auto given_key = arg_key(args, "key");
  if (!given_key) return util::fail(given_key.error());
  const theory::Key key = given_key.value()
                              ? *given_key.value()
                              : ::current::key_of(device.params, ::current::State::parse(device.state));
  if (const auto text = arg_str(args, "chord")) {
    auto chord = ::current::suggest::chord_arg(*text, key);
    if (!chord) return util::fail(chord.error());
    proc::Cue cue = cue_of(proc::Cue::Kind::Chord);
    cue.velocity = v;
    cue.chord = chord.value().rt();
    cue.on = on;
    link.send(cue);
    return Json{{"chord", chord.value().name()}, {"on", on}};
  }
  // Each chord is paired with its length in beats. The list is completed before any cue goes out,
  // so a bad chord name leaves the current sound alone.
  std::vector<std::pair<theory::ChordSym, double>> chords;
  if (const auto name = arg_str(args, "progression")) {
    const lib::ProgDef* prog = lib::find_progression(*name);
    if (prog == nullptr) return util::fail("no progression '" + *name + "'");
    chords = ::current::collect_from_chords(prog->chords, ::current::fit_key(prog->key, key));
  } else if (args.contains("chords") && args["chords"].is_array()) {
    for (const Json& e : args["chords"]) {
      // Entries that are not strings are skipped, so ["Am", 5, "F"] plays two chords of 4 beats
      // each.
      if (!e.is_string()) continue;
      auto chord = ::current::suggest::chord_arg(e.get<std::string>(), key);
      if (!chord) return util::fail(chord.error());
      chords.emplace_back(std::move(chord.value()), 4.0);
    }
  } else {
    return util::fail("give slot, chord, progression or chords");
  }
  link.send(cue_of(proc::Cue::Kind::Stop));
  double at = 0;
  Json names = Json::array();
  for (std::size_t i = 0; i < chords.size(); ++i) {
    names.push_back(chords[i].first.name());
    // At most 32 steps are sent. Later chords are still named in the reply, but add nothing to
    // beats.
    if (i >= 32) continue;
    proc::Cue cue = cue_of(proc::Cue::Kind::Step);
    cue.velocity = v;
    cue.at = static_cast<float>(at);
    // Ends 0.05 beats early to leave a gap before the next chord, with a floor of 0.1. The start
    // advances by the full length, so 4-beat chords last 3.95 and start at 0, 4, 8.
    cue.len = static_cast<float>(std::max(chords[i].second - 0.05, 0.1));
    cue.chord = chords[i].first.rt();
    link.send(cue);
    at += chords[i].second;
  }
  // Sent last, once all the steps are queued.
  link.send(cue_of(proc::Cue::Kind::Play));
  return Json{{"playing", std::move(names)}, {"beats", at}};
}

// The device is copied inside the inner block, so the state snapshot is released before any cue is
// sent.
CmdResult audition_cmd(engine::Engine& engine, const Json& args) {
  auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  auto running = link_of_track(engine, ref.value());
  if (!running) return util::fail(running.error());
  model::Plugin device;
  {
    const auto st = engine.read_state();
    auto id = resolve_track(st->project, ref.value());
    if (!id) return util::fail(id.error());
    const model::Track* track = st->project.track(id.value());
    if (track == nullptr) return util::fail("track vanished");
    const model::Plugin* found = current_plugin(*track);
    if (found == nullptr) return util::fail("no Current on this track");
    device = *found;
  }
  return audition(*running.value().link, device, args);
}

CmdResult scale_lock_cmd(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    auto found = edit_track(project, args);
    if (!found) return util::fail(found.error());
    model::Track* track = found.value();
    const std::string id = track->id;
    const theory::Key song_key = project_key(project).value_or(theory::Key{});
    if (track->kind != model::TrackKind::instrument)
      return util::fail("'" + track->name +
                        "' is not an instrument track. For a sung or played audio track use vocal_tune");
    // Switching off clears the slot only if its Current has mode above 0.5, the setting written
    // below; a Current in another mode stays and removed is false.
    if (!arg_bool(args, "on").value_or(true)) {
      const model::Plugin* existing = current_plugin(*track);
      const bool removed = existing != nullptr && ::current::param(existing->params, ::current::k_mode) > 0.5;
      if (removed) track->midi_fx.reset();
      return Json{{"scale_lock", false}, {"removed", removed}};
    }
    auto made = current_or_new(st, *track);
    if (!made) return util::fail(made.error());
    model::Plugin device = std::move(made.value());
    auto given = arg_key(args, "key");
    if (!given) return util::fail(given.error());
    theory::Key key = given.value().value_or(song_key);
    // Replaces the scale and keeps the tonic, so key "A minor" with scale "dorian" gives A dorian.
    if (const auto scale = arg_str(args, "scale")) {
      const auto index = theory::scale_index(*scale);
      if (!index) return util::fail("unknown scale '" + *scale + "'");
      key.scale = *index;
    }
    ::current::State state = ::current::State::parse(device.state);
    // The tonic is stored twice and both must agree: its name in the state, its pitch class in the
    // params, where C# and Db are both 1.
    state.tonic = key.tonic.name();
    device.params.insert_or_assign("key", key.tonic.pc());
    device.params.insert_or_assign("scale", static_cast<double>(key.scale));
    device.params.insert_or_assign("mode", 1);
    device.state = ::current::State::encode(state);
    // Looked up again by id, because current_or_new was given the whole state and the earlier
    // pointer is not relied on after it.
    track = project.track_mut(id);
    if (track == nullptr) return util::fail("track vanished");
    track->midi_fx = std::move(device);
    return Json{{"scale_lock", true},
                {"key", key.name()},
                {"note", "every note on this track now snaps to the nearest tone of the key"}};
  });
}

}  // namespace commands::current
