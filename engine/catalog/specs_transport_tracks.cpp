// Entries 12-25 of the catalogue: MIDI learn and the MIDI map, controller moves of a clip,
// the transport, and adding, removing and setting tracks.

#include "engine/catalog/core_specs.h"

namespace commands::core {

namespace {

// Builds the value schema for track_set's `sends`: a list of objects, such as [{"bus": "Reverb",
// "level_db": -12}]. The list replaces what the track has, so a caller who wants to add one send
// has to pass the existing ones again with it.
Json sends() {
  Json item = Json::object();
  item["type"] = "object";
  item["properties"] = props({{"bus", str("Bus track id/name")}, {"level_db", num()}});
  // Both keys are listed, so an item with a bus but no level does not satisfy the schema.
  item["required"] = Json::array({"bus", "level_db"});
  // The item is moved into the array schema and must not be read after this line.
  return with(array("Replaces the track's sends (post-fader)"), "items", std::move(item));
}

}  // namespace

// Appends fourteen entries to `out` and leaves what is already there alone, so the position of an
// entry follows from the order of the calls. In each entry the list after the properties names the
// required ones. The closing flag is true for the two entries that only report state,
// midi_learn_state and midi_map_list, and false for those that act or change something.
void add_transport_track_specs(Specs& out) {
  // Nothing is required, because a call with no arguments is meaningful: it toggles learning. That
  // `param` needs `track` beside it is said only in the description, as the required list cannot
  // express a condition between properties.
  out.push_back(schema_object("midi_learn",
                              "MIDI learn: on, the next control moved in Tembrix (a plugin knob, a fader, "
                              "pan, mute, solo, record arm) and "
                              "the next knob/fader/button moved on a MIDI controller, in either order, are "
                              "linked; it stays on for more "
                              "until turned off. Without `on` the command toggles learning. With `param` "
                              "(together with `track`, and with "
                              "`plugin` for a plugin parameter; the track controls are volume, pan, mute, "
                              "solo and arm) it learns only that "
                              "control from the next controller moved and then stops, which is what the "
                              "right-click MIDI Learn item does.",
                              props({
                                  {"on", boolean()},
                                  {"track", str("track id or name, or master")},
                                  {"plugin", str("plugin id")},
                                  {"param", str()},
                              }),
                              {}, false));
  out.push_back(schema_object(
      "midi_learn_state", "While learning: what is waiting for its other half, and the last control learned.",
      none(), {}, true));
  out.push_back(schema_object("midi_map_list", "Hardware controls learned to this project's controls.",
                              none(), {}, true));
  // Everything travels in one object, `map`, and that is the only key the required list can check.
  // The keys inside it, their ranges and which of them are optional are given as text. Controllers
  // stop at 119 because MIDI reserves 120-127 for channel mode messages.
  out.push_back(schema_object(
      "midi_map_add", "Link a hardware CC to a control directly (what midi_learn does).",
      props({{"map",
              object("{port?: input name, ch: 0 any or 1-16, cc: 0-119, track: id or \"master\", plugin?: "
                     "plugin id, param: volume|pan|mute|solo|arm or the plugin parameter name, min, max, "
                     "stepped?, log?}")}}),
      {"map"}, false));
  // The three ways to pick a control are alternatives, so none of their properties can be marked
  // as required. A caller passes `index`, or the track and parameter, or `all`.
  out.push_back(schema_object("midi_map_remove",
                              "Forget a learned control: by index (from midi_map_list), by control (track, "
                              "plugin?, param), or all of them.",
                              props({
                                  {"index", integer()},
                                  {"track", str()},
                                  {"plugin", str()},
                                  {"param", str()},
                                  {"all", boolean()},
                              }),
                              {}, false));
  // `points` is required even for clearing, which is done with an empty list, so leaving it out
  // cannot be mistaken for a request to erase. A sustain pedal held for the first two beats would
  // be [[0, 127], [2, 0]]. The schema says only that each point is an array of numbers; the pair
  // and the value range, which depends on the controller, are in the text.
  out.push_back(schema_object(
      "midi_ctl_set",
      "Replace one controller's moves in a MIDI clip (the sustain pedal, pitch bend, mod wheel or any CC), "
      "as "
      "played back with the notes, never on an automation lane. Points are [beats from the clip start, "
      "value]: CC "
      "0-127; bend -1..1 (0 = centre); aftertouch 0-127.",
      props({
          {"clip", str("MIDI clip id")},
          {"controller", str("\"sustain\", \"bend\", \"mod\", \"aftertouch\", \"expression\", or \"cc N\"")},
          {"points", with(array("[[beat, value], ...]; empty clears it"), "items",
                          Json{{"type", "array"}, {"items", Json{{"type", "number"}}}})},
      }),
      {"clip", "controller", "points"}, false));
  // `from` is optional here, while transport_seek requires its `time`: playing without a position
  // makes sense, seeking without one does not.
  out.push_back(schema_object("transport_play", "Start playback, optionally from a time in seconds.",
                              props({{"from", num("Seconds")}}), {}, false));
  out.push_back(
      schema_object("transport_stop",
                    "Stop playback. If recording, finishes the take and creates clips. Stopping while "
                    "stopped returns to the start.",
                    none(), {}, false));
  out.push_back(schema_object("transport_seek", "Move the playhead.", props({{"time", num("Seconds")}}),
                              {"time"}, false));
  // The two options are separate: `takes` is a boolean that decides whether the loop counts while
  // recording, and `midi` is a choice for instrument tracks, where "takes" is one of the two
  // values. Both may be left out, and their defaults are written in the descriptions.
  out.push_back(schema_object(
      "transport_record",
      "Record every armed track from the playhead: audio tracks from their hardware inputs, instrument "
      "tracks from "
      "MIDI in. Stop with transport_stop. With the loop on, the transport cycles and every pass becomes a "
      "take in "
      "one take group on the track; recording again over an existing region adds a take to it (see "
      "takes_list). "
      "The newest full pass plays until a comp is made.",
      props({
          {"takes",
           boolean("Default true. false = the loop is ignored while recording and each recording is a "
                   "separate clip")},
          {"midi",
           with(str("Instrument tracks: takes (default) = a new take per pass; merge = overdub, every pass "
                    "adds its notes to one clip"),
                "enum", Json::array({"takes", "merge"}))},
      }),
      {}, false));
  // No property is required, so a call can carry just one, such as {"metronome_db": -12}. The
  // limits for level and pan are stated in the descriptions and not as numeric bounds.
  out.push_back(schema_object("transport_set", "Loop range and metronome (on/off, level, pan).",
                              props({
                                  {"loop_enabled", boolean()},
                                  {"loop_start", num("Seconds")},
                                  {"loop_end", num("Seconds")},
                                  {"metronome", boolean()},
                                  {"metronome_db", num("Metronome level in dB, -60 to +6 (0 = default)")},
                                  {"metronome_pan", num("Metronome pan, -1 left to 1 right")},
                              }),
                              {}, false));
  // `kind` is spelled out as raw JSON to carry its list of allowed values. The colour format, by
  // contrast, is only described.
  out.push_back(schema_object(
      "track_add",
      "Add a track. kind: audio (recordings, files), instrument (MIDI into a synth/sampler), bus (group or "
      "effect "
      "return), click (a click track, see click_track_add).",
      props({
          {"kind", Json{{"type", "string"}, {"enum", Json::array({"audio", "instrument", "bus", "click"})}}},
          {"name", str()},
          {"color", str("#rrggbb")},
      }),
      {}, false));
  // `track` and `tracks` stand in for each other, so neither is marked as required.
  out.push_back(schema_object(
      "track_remove",
      "Delete a track and everything on it. `tracks` deletes several at once, as one undo step.",
      props({
          {"track", str(k_track_or_master)},
          {"tracks", with(array("Several track ids or names, removed together in one undo step (instead of "
                                "`track`)"),
                          "items", Json{{"type", "string"}})},
      }),
      {}, false));
  // Only `track` is required, so {"track": "Bass", "volume_db": -6} is a complete call. Mind the
  // two numbering schemes: `input` holds channel indexes that start at 0, while `midi_channel`
  // counts from 1 and uses 0 for all channels.
  out.push_back(schema_object(
      "track_set",
      "Change track properties: fader, pan, mute/solo, record arm, input monitoring, hardware input "
      "channels, "
      "output routing, sends.",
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
          {"low_latency",
           boolean("Low-latency monitoring (default on): while monitor is on, this track skips the delay "
                   "that lines "
                   "it up with slower paths, so the performer hears the input as early as possible. Anything "
                   "already recorded on the track plays that much early while it is monitoring")},
          {"input", with(array("Hardware input channel indexes, e.g. [0] mono or [0,1] stereo"), "items",
                         Json{{"type", "integer"}})},
          {"midi_in",
           str("Instrument tracks: the MIDI input it plays and records from, by device name (midi_devices; a "
               "partial name is matched); \"all\" = every input (the default). A device that is not plugged "
               "in is "
               "kept by name and plays once it is. Two keyboards can play two tracks at once")},
          {"midi_channel",
           integer("Instrument tracks: listen to one MIDI channel, 1-16; 0 = all channels (the default)")},
          {"output",
           str("\"master\", a bus track id/name, or a monitor-only route that is heard but never mixed or "
               "exported: \"monitor\", \"out 3-4\", \"out 5-6\", \"out 7-8\"")},
          {"sends", sends()},
      }),
      {"track"}, false));
}

}  // namespace commands::core
