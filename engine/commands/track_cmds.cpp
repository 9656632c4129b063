/*
 * Handles the commands that add, remove and change tracks, choose a track's instrument and set the
 * master fader, and builds the record that publishes each one. A record ties a schema to a handler
 * and to a function that words the call as one line. The handlers read JSON arguments, do their
 * work on the project inside commands::edit, and return JSON or a failure; track references are
 * resolved to ids there, before the project is changed. The wording functions see the raw
 * arguments, so they describe the request before any clamping. Setting a track takes one step
 * more: a MIDI input name is matched against the connected devices before the edit starts.
 */
#include "engine/commands/track_cmds.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <set>

#include "engine/catalog/args.h"
#include "engine/catalog/normalize.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_handlers.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/learn_targets.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/graph/cue.h"
#include "engine/model/json_value.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace commands {

namespace s = support;

namespace {

// Blank text counts as all inputs too, and case and outer spaces are ignored: "  ANY " becomes
// "any" and gives true. The three callers must agree on this test, since it separates clearing a
// track's input from storing a port name.
bool means_all_ports(std::string_view t) {
  const std::string l = util::ascii_lower(util::trim_ascii(t));
  return l.empty() || l == "any" || l == "all";
}

}  // namespace

// Builds the track completely, synth included, before it joins the project, so a synth that can't
// be made fails the call with no half-built track in the list. A missing or unrecognised kind
// gives an audio track.
CmdResult cmd_track_add(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto& tracks = st.project.tracks;
    const auto kind_text = commands::arg_str(args, "kind");
    model::TrackKind kind = model::TrackKind::audio;
    std::string base = "Audio";
    if (kind_text == "instrument") {
      kind = model::TrackKind::instrument;
      base = "Instrument";
    } else if (kind_text == "bus") {
      kind = model::TrackKind::bus;
      base = "Bus";
    }
    // The default number counts the existing tracks of all kinds together: with three tracks
    // present, a new bus is named "Bus 4" even if it is the first bus.
    std::string name =
        commands::arg_str(args, "name").value_or(base + " " + std::to_string(tracks.size() + 1));
    model::Track track = model::Track::new_(kind, std::move(name), tracks.size());
    if (auto color = commands::arg_str(args, "color")) track.color = *color;
    // An instrument track starts with the basic synth; the other kinds get no device here.
    if (kind == model::TrackKind::instrument) {
      auto synth = engine::builtin_plugin(st, "synth");
      if (!synth) return util::fail(synth.error());
      track.instrument = std::move(synth->record);
    }
    // The reply is taken before the move below, which leaves `track` without usable contents.
    Json out = model::to_json(track);
    tracks.push_back(std::move(track));
    return out;
  });
}

// Accepts `tracks`, `track` or both, and merges them into one list of names; list entries that
// aren't strings are skipped. With no name left it fails before an edit is begun.
CmdResult cmd_track_remove(engine::Engine& engine, const Json& args) {
  std::vector<std::string> names;
  if (const Json* list = commands::arg_member(args, "tracks"); list != nullptr && list->is_array()) {
    for (const auto& item : *list) {
      if (item.is_string()) names.push_back(item.get<std::string>());
    }
  }
  if (auto one = commands::arg_str(args, "track")) names.push_back(std::move(*one));
  if (names.empty()) return util::fail("give `track` or `tracks`");
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto& project = st.project;
    // Names are all resolved before the first erase, so one unknown name fails the call while the
    // track list is still whole.
    std::vector<std::string> ids;
    for (const auto& n : names) {
      auto id = commands::resolve_track(project, n);
      if (!id) return util::fail(id.error());
      // A track can be given twice, say by id and by name. Keeping one entry per id also decides
      // the shape of the reply: two names for one track give a single string under "removed", not
      // a list.
      if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(std::move(*id));
    }
    const std::set<std::string, std::less<>> gone(ids.begin(), ids.end());
    std::erase_if(project.tracks, [&](const model::Track& t) { return gone.count(t.id) > 0; });
    for (auto& t : project.tracks) {
      // Tracks that stay may still point at a removed bus. Their output falls back to the master
      // and their sends to it are dropped, so no route is left with an id that has no track.
      if (gone.count(t.output) > 0) t.output = "master";
      std::erase_if(t.sends, [&](const model::TrackSend& send) { return gone.count(send.bus) > 0; });
    }
    if (ids.size() == 1) return Json{{"removed", ids.front()}};
    return Json{{"removed", ids}};
  });
}

// Returns a copy of `args` in which `midi_in` holds a port's own spelling; the caller's arguments
// stay untouched. Without a `midi_in` text they come back unchanged. It works only on the list it
// is given, so it needs no engine.
util::Result<Json> resolve_midi_in(const Json& args, const std::vector<std::string>& ports) {
  auto wanted = commands::arg_str(args, "midi_in");
  if (!wanted) return args;
  Json out = args;
  if (means_all_ports(*wanted)) {
    out["midi_in"] = nullptr;
    return out;
  }
  const std::string typed(util::trim_ascii(*wanted));
  const std::string low = util::ascii_lower(typed);
  // A full match, ignoring case, wins before partial ones are looked at. With ports "Keys" and
  // "Keys 2", the text "keys" picks "Keys"; the partial search alone would find both and fail.
  for (const auto& port : ports) {
    if (util::ascii_lower(port) == low) {
      out["midi_in"] = port;
      return out;
    }
  }
  std::vector<std::string> matches;
  // Partial matching looks for the text anywhere in the port name: "key" finds "USB Keys". Two or
  // more hits are refused with the candidates listed, so the user can type a longer name.
  for (const auto& port : ports) {
    if (util::ascii_lower(port).find(low) != std::string::npos) matches.push_back(port);
  }
  if (matches.size() > 1) {
    std::string list;
    for (const auto& m : matches) list += (list.empty() ? "" : ", ") + m;
    return util::fail("'" + typed + "' matches several MIDI inputs: " + list);
  }
  // Text that matches no port is kept as typed, without its outer spaces. This lets a track hold
  // the name of a device that isn't plugged in.
  out["midi_in"] = matches.empty() ? typed : matches.front();
  return out;
}

// Wraps cmd_track_set and asks for the device list only when a particular port is named. Calls
// without `midi_in`, or with text meaning all inputs, go straight through.
CmdResult run_track_set(engine::Engine& engine, const Json& args) {
  auto port = commands::arg_str(args, "midi_in");
  if (!port || means_all_ports(*port)) return cmd_track_set(engine, args);
  std::vector<std::string> ports;
  // A failed device query isn't an error here: the port list stays empty, and resolve_midi_in then
  // keeps the typed name.
  if (auto devices = cmd_midi_devices(engine); devices.ok()) {
    if (const Json* inputs = commands::arg_member(*devices, "inputs");
        inputs != nullptr && inputs->is_array()) {
      // An input may be listed as plain text or as an object with a "name"; both forms end up in
      // the same list.
      for (const auto& in : *inputs) {
        if (in.is_string()) ports.push_back(in.get<std::string>());
        if (auto name = commands::arg_str(in, "name")) ports.push_back(std::move(*name));
      }
    }
  }
  auto resolved = resolve_midi_in(args, ports);
  if (!resolved) return util::fail(resolved.error());
  return cmd_track_set(engine, *resolved);
}

// Passes on only the `track` argument. Buses named in `output` or `sends` are read to check them
// but aren't changed by the edit.
engine::EditReach track_set_reach(const model::Project& project, const Json& args) {
  return engine::reach_of_track_arg(project, args, "track");
}

// Changes just the properties present in `args`. Output and sends are parsed into optionals first,
// because they name other tracks that must be found and be buses; the values are stored on the
// track further down. Expects `midi_in` to be a final port name, as run_track_set delivers it.
CmdResult cmd_track_set(engine::Engine& engine, const Json& args) {
  auto reference = commands::req_str(args, "track");
  if (!reference) return util::fail(reference.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto& project = st.project;
    // The result points into the project's track list. Nothing in this edit may add or remove
    // tracks while it is in use, or the reference taken from it below would dangle.
    auto found = commands::resolve_track_mut(st, *reference);
    if (!found) return util::fail(found.error());

    std::optional<std::string> output;
    if (auto text = commands::arg_str(args, "output")) {
      if (*text == "master") {
        output = "master";
      } else if (auto route = graph::cue::route(*text)) {
        output = std::string(graph::cue::k_route_names[*route]);
      } else {
        auto bus = commands::resolve_track(project, *text);
        if (!bus) return util::fail(bus.error());
        if (project.track(*bus)->kind != model::TrackKind::bus)
          return util::fail("a track can only output to \"master\" or a bus track");
        output = std::move(*bus);
      }
    }

    // Unset means the sends stay as they are; set but empty means they are all removed. The list
    // replaces the old one as a whole, so a caller adding one send must repeat the others.
    std::optional<std::vector<model::TrackSend>> sends;
    if (const Json* list = commands::arg_member(args, "sends"); list != nullptr && list->is_array()) {
      sends.emplace();
      for (const auto& item : *list) {
        auto bus_text = commands::arg_str(item, "bus");
        if (!bus_text) return util::fail("send needs 'bus'");
        auto bus = commands::resolve_track(project, *bus_text);
        if (!bus) return util::fail(bus.error());
        if (project.track(*bus)->kind != model::TrackKind::bus)
          return util::fail("sends go to bus tracks — create one with track_add kind=bus");
        // A send without a level gets -12 dB, and levels are held within -60 to 12: a request for
        // 20 is stored as 12.
        const double level = s::clamp(commands::arg_f64(item, "level_db").value_or(-12.0), -60.0, 12.0);
        sends->push_back(model::TrackSend{std::move(*bus), level});
      }
    }

    model::Track& track = **found;
    // Only a non-empty list is refused, so an empty one can still clear a bus. With the output
    // check below, this keeps routing one level deep: sends and bus outputs lead to buses, and a
    // bus gets neither here, so this command can't build a loop.
    if (sends && !sends->empty() && track.kind == model::TrackKind::bus)
      return util::fail(
          "a bus cannot send to another bus yet: put the sends on the tracks that feed this bus instead");

    if (auto v = commands::arg_str(args, "name")) track.name = *v;
    if (auto v = commands::arg_str(args, "color")) track.color = *v;
    if (auto v = commands::arg_f64(args, "volume_db")) track.volume_db = s::clamp(*v, -60.0, 12.0);
    if (auto v = commands::arg_f64(args, "pan")) track.pan = s::clamp(*v, -1.0, 1.0);
    if (auto v = commands::arg_bool(args, "mute")) track.mute = *v;
    if (auto v = commands::arg_bool(args, "solo")) track.solo = *v;
    if (auto v = commands::arg_bool(args, "armed")) track.armed = *v;
    if (auto v = commands::arg_bool(args, "monitor")) track.monitor = *v;
    if (auto v = commands::arg_bool(args, "low_latency")) track.low_latency = *v;
    // Stores a port name as it is given. Blank text, "any", "all", or a value that isn't text
    // clears the field, which stands for all inputs.
    if (const Json* port = commands::arg_member(args, "midi_in")) {
      if (port->is_string() && !means_all_ports(port->get_ref<const std::string&>())) {
        track.midi_in = port->get<std::string>();
      } else {
        track.midi_in.reset();
      }
    }

    if (const Json* ch = commands::arg_member(args, "midi_channel")) {
      if (auto n = s::whole(*ch)) {
        // The range is checked before the value is narrowed to eight bits; otherwise 257 would
        // wrap around and be stored as channel 1. A value that `whole` rejects leaves the channel
        // unchanged.
        if (*n > 16) return util::fail("midi_channel is 1-16, or 0 for all channels");
        track.midi_ch = static_cast<std::uint8_t>(*n);
      }
    }

    if (const Json* list = commands::arg_member(args, "input"); list != nullptr && list->is_array()) {
      std::vector<std::uint64_t> input;
      for (const auto& item : *list) {
        // Counts accepted entries, not list positions, so rejected ones don't use up a place. [0,
        // 1, 2] gives channels 0 and 1, and an empty list clears the input.
        if (input.size() == 2) break;
        if (auto n = s::whole(item)) input.push_back(*n);
      }
      track.input = std::move(input);
    }

    if (output) {
      // Any `output` given for a bus is refused, "master" included, so callers must leave the
      // argument out when they change other properties of a bus.
      if (track.kind == model::TrackKind::bus) return util::fail("buses always output to master for now");
      track.output = std::move(*output);
    }
    if (sends) track.sends = std::move(*sends);
    return model::to_json(track);
  });
}

// Replaces the whole instrument device, so settings of the old one carry over only if they are
// passed in `params`. The track's kind is checked before a device is made.
CmdResult cmd_track_set_instrument(engine::Engine& engine, const Json& args) {
  auto reference = commands::req_str(args, "track");
  if (!reference) return util::fail(reference.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto id = commands::resolve_track(st.project, *reference);
    if (!id) return util::fail(id.error());
    if (st.project.track(*id)->kind != model::TrackKind::instrument)
      return util::fail("instruments go on instrument tracks (track_add kind=instrument)");
    auto type = commands::req_str(args, "type");
    if (!type) return util::fail(type.error());
    auto params = arg_params(args);
    if (!params) return util::fail(params.error());
    auto made = engine::builtin_plugin(st, *type, *params);
    if (!made) return util::fail(made.error());
    auto& [device, instrument] = *made;
    // Whether the type is an instrument is known only from the made device. An effect is turned
    // away here, before the track's current instrument is touched.
    if (!instrument) return util::fail("'" + device.name + "' is an effect, not an instrument — use fx_add");
    Json out = model::to_json(device);
    // The track is looked up by id again instead of keeping a pointer to it while builtin_plugin
    // works on the same state. The reply was taken above because this move empties `device`.
    st.project.track_mut(*id)->instrument = std::move(device);
    return out;
  });
}

CmdResult cmd_master_set(engine::Engine& engine, const Json& args) {
  auto volume = commands::req_f64(args, "volume_db");
  if (!volume) return util::fail(volume.error());
  // The master stops at +6 dB, while track faders reach +12. The reply carries the clamped value,
  // so asking for 10 returns 6.
  const double v = s::clamp(*volume, -60.0, 6.0);
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    st.project.master.volume_db = v;
    return Json{{"volume_db", v}};
  });
}

namespace {

// The sends a track_set replaces: a list of {bus, level_db}.
Json sends() {
  using namespace schema;
  Json item = Json::object();
  item["type"] = "object";
  item["properties"] = props({{"bus", str("Bus track id/name")}, {"level_db", num()}});
  item["required"] = Json::array({"bus", "level_db"});
  return with(array("Replaces the track's sends (post-fader)"), "items", std::move(item));
}

// A click track is added by the timeline module, every other kind here.
CmdResult track_add(engine::Engine& e, std::string_view, const Json& a) {
  // This test has to come first: cmd_track_add doesn't know the click kind and would make an
  // ordinary audio track from it.
  if (timeline_cmds::adds_click(a)) return timeline_cmds::add_click_track(e, a);
  return cmd_track_add(e, a);
}

// The assistant's step lines of the commands below.
std::string track_add_line(const Json& args, const model::Project&) {
  using step_text::text_of;
  // A missing kind reads as "audio", the same default the handler uses. Kind "bus" with the name
  // "Drums" gives: Add bus track "Drums".
  const std::string* kind = text_of(args, "kind");
  const std::string* title = text_of(args, "name");
  return "Add " + (kind != nullptr ? *kind : std::string("audio")) + " track" +
         (title != nullptr ? " \"" + *title + "\"" : std::string());
}

std::string track_remove_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::track_label;
  return "Remove track " + track_label(project, arg_or_null(args, "track"));
}

// Gathers one phrase per recognised change in a fixed order, then joins them after the track's
// label. A name "Bass" with input [0, 1] reads: rename to "Bass", input 1+2.
std::string track_set_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::text_of, step_text::number_of, step_text::on_off, step_text::gain_text,
      step_text::pan_text, step_text::track_label, step_text::send_texts;
  std::vector<std::string> changes;
  if (auto v = number_of(args, "volume_db")) changes.push_back("volume " + gain_text(*v) + " dB");
  if (auto v = number_of(args, "pan")) changes.push_back("pan " + pan_text(*v));
  // The argument keys double as the words shown, so renaming a key here changes both the lookup
  // and the text. Values that aren't booleans are left out.
  for (const char* key : {"mute", "solo", "armed", "monitor"}) {
    const Json* v = member(args, key);
    if (v != nullptr && v->is_boolean()) changes.push_back(std::string(key) + " " + on_off(*v == true));
  }
  if (const std::string* name = text_of(args, "name")) changes.push_back("rename to \"" + *name + "\"");
  // The check also protects the lookup below: `args` is const, and [] on a const Json needs the
  // key to exist.
  if (text_of(args, "output") != nullptr)
    changes.push_back("output to " + track_label(project, args["output"]));
  if (const Json* sends = member(args, "sends"); sends != nullptr && sends->is_array()) {
    std::string list;
    for (const std::string& text : send_texts(project, *sends)) {
      if (!list.empty()) list += ", ";
      list += text;
    }
    changes.push_back("sends " + (list.empty() ? std::string("none") : list));
  }
  if (const Json* input = member(args, "input"); input != nullptr && input->is_array()) {
    std::string list;
    for (const Json& n : *input) {
      // Skips fractions, text and negative numbers. The unsigned test comes first because an
      // unsigned value above the signed 64-bit range would turn negative when read as signed, and
      // would be dropped by mistake.
      if (!n.is_number_integer() || (!n.is_number_unsigned() && n.get<std::int64_t>() < 0)) continue;
      // Counted from 1 in unsigned arithmetic, so no index overflows on the way; one past the
      // largest 64-bit value is written out.
      const auto index = n.get<std::uint64_t>();
      list += (list.empty() ? "" : "+") + (index < std::numeric_limits<std::uint64_t>::max()
                                               ? std::to_string(index + 1)
                                               : std::string("18446744073709551616"));
    }
    changes.push_back("input " + list);
  }
  if (member(args, "color") != nullptr) changes.push_back("color");
  // The track key is tested before it is read for the same reason as the output; without it the
  // label is made from a null value.
  std::string line = track_label(project, member(args, "track") ? args["track"] : Json()) + ": ";
  if (changes.empty()) return line + "no change";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
  return line;
}

std::string track_set_instrument_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::text_of, step_text::track_label;
  const std::string* type = text_of(args, "type");
  return track_label(project, arg_or_null(args, "track")) + ": instrument " +
         (type != nullptr ? *type : std::string("?"));
}

std::string master_set_line(const Json& args, const model::Project&) {
  using step_text::number_of, step_text::gain_text;
  auto v = number_of(args, "volume_db");
  return "Master fader " + (v ? gain_text(*v) : std::string()) + " dB";
}

// A Vocal Tune counts as one added; an instrument by its kind, a plugin's as a plugin.
std::optional<analytics::Feature> track_set_instrument_use(const Json& args) {
  namespace in = analytics::insight;
  const std::string type = arg_str(args, "type").value_or("");
  if (auto tune = usage::vocal_tune_added(type)) return tune;
  // The second argument is true when the type isn't among the built-ins, which is how a plugin is
  // told apart. A missing type arrives here as empty text.
  return usage::instrument_added(usage::instrument_kind_of(type, dsp::builtin_info(type) == nullptr));
}

}  // namespace

// No argument is required, so an empty call adds an audio track. The handler is the local
// track_add, not cmd_track_add, so that click tracks are sent on to the timeline module.
Command track_add_record() {
  using namespace schema;
  return {.spec = schema_object(
              "track_add",
              "Add a track. kind: audio (recordings, files), instrument (MIDI into a synth/sampler), bus "
              "(group or effect return), click (a click track, see click_track_add).",
              props({
                  {"kind",
                   Json{{"type", "string"}, {"enum", Json::array({"audio", "instrument", "bus", "click"})}}},
                  {"name", str()},
                  {"color", str("#rrggbb")},
              }),
              {}, false),
          .handler = &track_add,
          .describe = &track_add_line};
}

// Neither key is marked as required, because either one is enough; cmd_track_remove checks that at
// least one name was given.
Command track_remove_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "track_remove",
          "Delete a track and everything on it. `tracks` deletes several at once, as one undo step.",
          props({
              {"track", str(k_track_or_master)},
              {"tracks",
               with(array(
                        "Several track ids or names, removed together in one undo step (instead of `track`)"),
                    "items", Json{{"type", "string"}})},
          }),
          {}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_track_remove(e, a); },
      .describe = &track_remove_line};
}

// The handler is run_track_set, so partial device names are matched before the edit. The ranges in
// the descriptions are enforced by cmd_track_set, with clamps for fader and pan and a failure for
// the MIDI channel; change both places together.
Command track_set_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "track_set",
          "Change track properties: fader, pan, mute/solo, record arm, input monitoring, hardware input "
          "channels, output routing, sends.",
          props({
              {"track", str(k_track_or_master)},
              {"name", str()},
              {"color", str("#rrggbb")},
              {"volume_db", num("Fader, -60 (off) to +12")},
              {"pan", num("-1 left … 1 right")},
              {"mute", boolean()},
              {"solo", boolean()},
              {"armed", boolean("Record-arm")},
              {"monitor", boolean("Hear the live input through the track's inserts")},
              {"low_latency", boolean("Low-latency monitoring (default on): while monitor is on, this track "
                                      "skips the delay that lines it up with slower paths, so the performer "
                                      "hears the input as early as possible. Anything already recorded on "
                                      "the track plays that much early while it is monitoring")},
              {"input", with(array("Hardware input channel indexes, e.g. [0] mono or [0,1] stereo"), "items",
                             Json{{"type", "integer"}})},
              {"midi_in", str("Instrument tracks: the MIDI input it plays and records from, by device name "
                              "(midi_devices; a partial name is matched); \"all\" = every input (the "
                              "default). A device that is not plugged in is kept by name and plays once it "
                              "is. Two keyboards can play two tracks at once")},
              {"midi_channel",
               integer(
                   "Instrument tracks: listen to one MIDI channel, 1-16; 0 = all channels (the default)")},
              {"output", str("\"master\", a bus track id/name, or a monitor-only route that is heard but "
                             "never mixed or exported: \"monitor\", \"out 3-4\", \"out 5-6\", \"out 7-8\"")},
              {"sends", sends()},
          }),
          {"track"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return run_track_set(e, a); },
      .rewrite = &track_keys,
      .learn = &track_set_target,
      .reach = &track_set_reach,
      .describe = &track_set_line};
}

// Shares track_set_reach with track_set, since both name the edited track in `track`. It also sets
// a feature function, which sorts the chosen type for usage counting.
Command track_set_instrument_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "track_set_instrument",
          "Swap the instrument on an instrument track, one undo step; the MIDI clips stay and undo brings "
          "the old instrument back with its settings. `type` is a built-in or an installed VST3/AU "
          "instrument given by uid or name. Built-ins: \"tide\" (the full wavetable synth; program it and "
          "give it presets with synth_patch), \"breaker\" (the sampled drum kit player, see "
          "breaker_kit_load), \"sampled\" (Vero, the sampled-instrument player for recorded instruments such "
          "as basses, see sampled_load), \"videz\" (the analog-style mono/duo synth with arp and sequencer, "
          "see videz_patch), \"synth\" (basic), \"drums\" and the other built-ins. For plugin instruments, "
          "plugins_list kind=instrument lists them, and a partial name is matched. A library sound asked for "
          "by name (a named pad, a kit, a preset) is added with sound_add and track instead.",
          props({
              {"track", str(k_track_or_master)},
              {"type", str("Built-in type, or plugin uid/name")},
              {"params", object("Built-in instrument parameters")},
          }),
          {"track", "type"}, false),
      .handler = [](engine::Engine& e, std::string_view,
                    const Json& a) { return cmd_track_set_instrument(e, a); },
      .reach = &track_set_reach,
      .describe = &track_set_instrument_line,
      .feature = &track_set_instrument_use};
}

// The stated range repeats the clamp in cmd_master_set and must change with it. The value is
// required, and the handler also fails without it.
Command master_set_record() {
  using namespace schema;
  return {.spec = schema_object("master_set", "Master fader.", props({{"volume_db", num("-60 to +6")}}),
                                {"volume_db"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_master_set(e, a); },
          .describe = &master_set_line};
}

}  // namespace commands
