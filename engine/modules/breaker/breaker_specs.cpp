// The catalogue entries of the breaker_* commands, in their fixed order.

#include <string>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/breaker/library/packs.h"
#include "engine/modules/breaker/breaker_cmds.h"

namespace commands::breaker {
namespace {

using nlohmann::json;

// Shared by the entries that act on an existing Breaker and by breaker_kit_load, so a change of
// wording here shows in each of them. breaker_extract words its own track property instead,
// because there the text has to say what happens when the track is left out.
constexpr std::string_view k_track =
    "Instrument track id or name with a Breaker (breaker_kit_load puts one there).";
// One text for every single-pad argument (describe, pad_set, sample_assign, audition), which tells
// callers that the three spellings work alike in all four. The adjacent literals join with nothing
// between them, so the space at the end of a piece has to stay when the lines are wrapped again.
constexpr std::string_view k_pad =
    "Pad: its name in the kit (\"Kick\", \"Open Hat\"), a short form (kick, snare, hat, oh, ride, crash, "
    "tom), or a "
    "MIDI note number (36 kick, 38 snare, 42 closed hat, 46 open hat ...).";

// Carries a type and a description and nothing else. Ranges, defaults and units therefore stand in
// the description text, and a property that needs more (items, enum) gets it added to the returned
// object or is written out by hand.
json p(std::string_view type, std::string_view d) { return schema_prop(type, d); }

// Turns the name and schema pairs of one entry into the JSON object that maps each argument name
// to its schema. A name listed twice keeps the later schema, since the second assignment replaces
// the first.
json props(std::initializer_list<std::pair<std::string_view, json>> list) {
  // Starting from an explicit object makes an empty list come out as {} and not as null, which a
  // default-made json value would stay if the loop never ran.
  json out = json::object();
  // The elements of an initializer list are const, so each schema is copied, not moved.
  // nlohmann::json keeps object keys sorted by default, so the order written in an entry is for
  // the reader of this code and does not reach the output: track, kit, wait comes out as kit,
  // track, wait.
  for (const auto& [name, schema] : list) out[std::string(name)] = schema;
  return out;
}

// The pack server's host name, from the configured base address.
std::string pack_host() {
  std::string url = dsp::breaker::library::packs_url();
  if (auto s = url.find("://"); s != std::string::npos) url = url.substr(s + 3);
  // Keeps what stands before the first slash, so "host/path" becomes "host". A port is not split
  // off: "host:8080/path" gives "host:8080". With no slash the whole rest is the answer.
  if (auto slash = url.find('/'); slash != std::string::npos) url = url.substr(0, slash);
  return url;
}

}  // namespace

// Builds the list afresh on each call, and the order of the push_back calls is the order of the
// result. Every entry gives the command name, the text callers read, the argument schemas, the
// names of the arguments that must be given, and a flag. Each name in a required list has to match
// a key of the same entry's props exactly. The flag is true for breaker_kits, breaker_describe and
// breaker_audition and false for the rest.
std::vector<CmdSpec> specs() {
  // Read once so that breaker_kits and breaker_pack_install name the same server. The host is
  // copied into their texts, so a list already returned keeps the old name if the configured
  // address changes later.
  const std::string host = pack_host();
  std::vector<CmdSpec> out;
  // The description is a sum of literal, host and literal, which works only because host is a
  // std::string; two bare literals cannot be added. No argument is required, so a call without any
  // is valid and lists from the last fetched index.
  out.push_back(
      schema_object("breaker_kits",
                    "List drum kits for the Breaker sampler: installed kits (id, name, category "
                    "acoustic/electronic/percussion/lofi/hybrid/user, tags, one-line about, licence and "
                    "credit, mics, pads, size on "
                    "disk, memory when loaded) and packs that can be downloaded (breaker_pack_install). Pick "
                    "a kit by category and "
                    "tags for the song (\"tight dry funk kit\" -> acoustic + dry/funk tags; \"808 trap\" -> "
                    "electronic + 808). "
                    "online: true refreshes the downloadable list from " +
                        host + " (one small download); otherwise the last fetched list is shown.",
                    props({{"query", p("string", "Words to match in names, tags and descriptions")},
                           {"category", p("string", "acoustic, electronic, percussion, lofi, hybrid, user")},
                           {"online", p("boolean", "Fetch the current pack index first")}}),
                    {}, true));
  // The finished kit of an extraction arrives through this same command: load_extracted passes the
  // report's folder as kit, and track only if the caller named one. The kit argument must
  // therefore go on accepting a folder path, and a missing track must go on meaning a new track.
  // Waiting is opt-in here, while breaker_pack_install and breaker_extract wait unless told not
  // to.
  out.push_back(schema_object(
      "breaker_kit_load",
      "Load a drum kit into the Breaker sampler on a track, one undo step. If the track has another "
      "instrument, "
      "Breaker replaces it (the MIDI stays: GM drum notes play the same drums). Without track, makes a new "
      "instrument "
      "track named after the kit. Samples load in the background (the call returns at once; wait: true "
      "blocks until "
      "they are in memory). Pad shaping and the mic mixer start from the kit's own settings unless "
      "keep_shaping. "
      "Returns the kit description.",
      props({{"track", p("string", k_track)},
             {"kit", p("string", "Installed kit id or name (breaker_kits), or a kit folder path")},
             {"keep_shaping",
              p("boolean",
                "Keep the current per-pad and mic settings (by note and mic name) instead of the kit's")},
             {"wait", p("boolean", "Wait until the samples are loaded")}}),
      {"kit"}, false));
  // Only track is required: without pad the answer covers the whole kit, with pad it goes into
  // that one pad in full.
  out.push_back(schema_object("breaker_describe",
                              "Describe the Breaker on a track: the kit (name, category, licence and "
                              "credit), load state and memory, mics "
                              "with their mixer settings, kit-wide settings, and every pad with its note, "
                              "velocity layers, round robins, choke "
                              "group and whatever has been shaped. With pad, that pad in full: every "
                              "control's value and range, each layer's "
                              "velocity range and round robins, its sample files. Read this before shaping.",
                              props({{"track", p("string", k_track)}, {"pad", p("string", k_pad)}}),
                              {"track"}, true));
  // Made before the entry because an array schema also needs the type of its elements, which p()
  // cannot express. It must be complete before props() is called, since props() stores a copy.
  json pads = p("array", "Several pads at once, or [\"all\"]");
  // The double braces matter: a list made only of pairs that start with a string becomes an
  // object, here {"type": "string"}. With single braces it would be the array ["type", "string"].
  pads["items"] = {{"type", "string"}};
  // The schema of set is a plain object, so the field names, ranges and "off" values are told to
  // callers in this text alone; a field added to the pads has to be added here too. The type of a
  // value carries meaning: tune_st -2 sets the tuning to -2, while "-2" lowers it by 2 from where
  // it stands. Neither pad nor pads is in the required list, as either can name the target.
  out.push_back(schema_object(
      "breaker_pad_set",
      "Shape one or more Breaker pads in one undo step. set holds any of: level_db, pan, tune_st, cents, "
      "start_ms, "
      "attack_ms, hold_ms, decay_ms (10000 = off, the sample's own tail), release_ms, gated (0 one-shot, 1 "
      "stops with "
      "the note), lowpass_hz (20000 = off), highpass_hz (20 = off), resonance, vel_sens, reverse, choke (-1 "
      "kit's, 0 "
      "none, 1-16 group), mute, solo, room (0-1 share of the room send); and the pad's processing chain (EQ "
      "-> "
      "compressor -> transient -> saturation): eq_low_hz/eq_low_db (shelf), eq_mid1_hz/_db/_q and "
      "eq_mid2_hz/_db/_q "
      "(bells), eq_high_hz/eq_high_db (shelf), comp_threshold_db, comp_ratio (1 = off), comp_attack_ms, "
      "comp_release_ms, comp_makeup_db, trans_attack_db, trans_sustain_db, drive (saturation amount), "
      "sat_type (soft, "
      "tape, tube, hard); hit (0 cycle the round robins, 1-8 always play that hit: programmed beats want one "
      "sample). "
      "Values apply on top of the kit's selected mix (breaker_mix); the chain is bypassed in Raw. A number "
      "sets the "
      "value; a string \"+2\" / \"-3\" moves it. Studio shorthand: punchier kick = trans_attack_db +3-5, "
      "eq_mid2_hz "
      "3500 +2-3 dB (click), comp ratio 4 attack 15-25 ms, decay_ms 350-500; fatter kick = eq_low_db +3 at "
      "60-80 Hz; "
      "less boxy = eq_mid1 -3 dB at 350-450 Hz; tighter snare = decay_ms 180-260 (+ start_ms 2-5 to soften "
      "the "
      "flam); deeper/fatter = tune_st -1 to -3; brighter/smaller = tune_st +1 to +3; darker = lowpass_hz "
      "4000-7000; "
      "less boom = highpass_hz 60-120; more room = room 1 on the pad (and fx_set room on the kit). reset: "
      "true "
      "removes your edits from the pads (back to the mix) first.",
      props({{"track", p("string", k_track)},
             {"pad", p("string", k_pad)},
             {"pads", pads},
             {"set", p("object",
                       "Field -> value, e.g. { \"tune_st\": -2, \"decay_ms\": 300, \"drive\": \"+0.1\" }")},
             {"reset", p("boolean", "Back to the kit's settings before applying set")}}),
      {"track"}, false));
  // Mic is required even when every mic is meant, which is then written as "all". The three
  // settings are optional, so a call can move the level and leave pan and mute out. The limits of
  // level_db and pan are text only, with no minimum or maximum in the schema.
  out.push_back(
      schema_object("breaker_mic_set",
                    "Set the Breaker's mic mixer for a multi-mic kit (applies to every pad), one undo step: "
                    "level_db, pan, mute per "
                    "mic (close, overhead, room ...). \"More room\" on an acoustic kit = room mic up 3-6 dB; "
                    "\"drier/tighter\" = "
                    "room mic down or muted; \"wider\" = overheads up. breaker_describe lists the mics.",
                    props({{"track", p("string", k_track)},
                           {"mic", p("string", "Mic name from the kit, or \"all\"")},
                           {"level_db", p("number", "-60 to +12")},
                           {"pan", p("number", "-1 to 1")},
                           {"mute", p("boolean", "")}}),
                    {"track", "mic"}, false));
  // The schema says only that this is an array of integers. That it holds two numbers, low before
  // high, is told by the description, as in [100, 127] for a layer that answers the hardest hits.
  json vel = p("array", "add_layer: [low, high] velocity");
  vel["items"] = {{"type", "integer"}};
  // The schema of mode is written out by hand to carry an enum, so it has no description of its
  // own and the entry text explains the four words. The inner list of plain strings becomes a JSON
  // array, since its elements are not pairs. Layers count from 1, the softest.
  out.push_back(schema_object(
      "breaker_sample_assign",
      "Put an audio file (WAV, FLAC, AIFF, MP3 ...) on a Breaker pad, one undo step: mode replace (default: "
      "the pad "
      "becomes this one sample), layer (replace one velocity layer's sounds), rr (add it as another round "
      "robin), "
      "add_layer (a new velocity layer over vel, e.g. [100,127]). A note number with no pad in the kit adds "
      "a new pad "
      "there. remove: true takes the user samples off the pad again. breaker_kit_save keeps the result as a "
      "kit.",
      props({{"track", p("string", k_track)},
             {"pad", p("string", k_pad)},
             {"file", p("string", "Path to the audio file")},
             {"mode", json{{"type", "string"}, {"enum", {"replace", "layer", "rr", "add_layer"}}}},
             {"layer", p("integer", "Velocity layer, from 1 (softest); default the loudest")},
             {"vel", vel},
             {"mic", p("string", "Which mic channel it goes on (default the first)")},
             {"name", p("string", "New pad name")},
             {"remove", p("boolean", "Remove the user samples from this pad")}}),
      {"track", "pad"}, false));
  // The category list leaves out user, which breaker_kits does take as a filter. Name is required
  // because it also decides whether an existing user kit is replaced.
  out.push_back(
      schema_object("breaker_kit_save",
                    "Save the Breaker's current kit, with your samples, pad shaping and mic mixer, as a user "
                    "kit in Kits/user "
                    "(shared kit format, samples as 24-bit FLAC), and switch the track to it. Saving under "
                    "an existing user kit "
                    "name replaces it.",
                    props({{"track", p("string", k_track)},
                           {"name", p("string", "Kit name")},
                           {"category", p("string", "acoustic, electronic, percussion, lofi, hybrid")}}),
                    {"track", "name"}, false));
  // The id comes from the downloadable part of the breaker_kits answer, and with wait: false that
  // command is also where progress appears, so the two texts have to stay in step.
  out.push_back(schema_object("breaker_pack_install",
                              "Download a kit pack listed by breaker_kits (downloadable) from " + host +
                                  ", check its sha256, and unpack it into the kit library. Blocks until done "
                                  "unless wait: false (then "
                                  "breaker_kits shows progress).",
                              props({{"id", p("string", "Pack id")}, {"wait", p("boolean", "Default true")}}),
                              {"id"}, false));
  // With only track required, mix, raw and bus can be given separately. The values in bus follow
  // the rule of breaker_pad_set: "glue": 0.5 sets the value, "room": "+0.1" moves it.
  out.push_back(schema_object(
      "breaker_mix",
      "Pick how a Breaker kit is produced, one undo step. Kits ship with mixes (e.g. acoustic: Punchy, "
      "Vintage, "
      "Tight; electronic: Club, Warm, Clean): pad EQ, compression, transient shaping and saturation, mic "
      "balance and a "
      "kit bus (EQ, parallel compression, glue, clipper, room). mix: a mix by name (the first is the "
      "default). raw: "
      "true = the samples as recorded (no pad processing, no bus, no mix mic balance; only the kit's "
      "calibration "
      "level); raw: false goes back to the mix. Your own pad, mic and kit edits stay on top through any "
      "switch. bus: "
      "kit-wide values as you want to hear them with this mix (glue, parallel, bus_drive, bus_low_db, "
      "bus_mid_db, "
      "bus_presence_db, bus_air_db, room, room_size, room_decay_s, level_db); numbers or \"+x\"/\"-x\".",
      props({{"track", p("string", k_track)},
             {"mix", p("string", "Mix name (breaker_describe lists them)")},
             {"raw", p("boolean", "Raw samples (true) or the mix (false)")},
             {"bus", p("object", "Kit bus values as heard, e.g. { \"glue\": 0.5, \"room\": \"+0.1\" }")}}),
      {"track"}, false));
  // kit and all are two ways to name the work, so the required list stays empty. The level that
  // write_level_db puts in the file is rounded to one decimal: -6.34 is stored as -6.3, so a kit
  // can sit up to 0.05 dB from the computed level.
  out.push_back(schema_object("breaker_kit_calibrate",
                              "Level-match installed kits by rendering the standard beat (4 bars at 96 bpm "
                              "of kick, snare, hats and a crash "
                              "per bar; the first four pads in an even pattern for kits without kick, snare "
                              "or hats) through Breaker at its "
                              "default settings. Writes the kit's level_db so Raw plays at target_lufs "
                              "(default -18), capped so it never "
                              "true-peaks over ceiling_dbtp (default -1; peaky acoustic kits then sit lower "
                              "in Raw), then each mix's own "
                              "output trim so every mix plays at target_lufs under the same cap. Returns "
                              "before/after per state. write: false "
                              "only measures.",
                              props({{"kit", p("string", "Installed kit id or name, or a kit folder")},
                                     {"all", p("boolean", "Every installed kit")},
                                     {"target_lufs", p("number", "Default -18")},
                                     {"ceiling_dbtp", p("number", "Default -1")},
                                     {"write", p("boolean", "Default true")}}),
                              {}, false));
  // Required is empty because either clip or file will do; source_of refuses a call with neither
  // and takes the clip when both are given. The two read start differently: at 48000 Hz, start 10
  // on a clip that begins at 8 s is frame 96000 of the clip, but frame 480000 of a file. Times
  // beyond the ends are pulled in to them, and a stretch under 2 seconds is refused. Only an
  // explicit wait: false returns early.
  out.push_back(schema_object(
      "breaker_extract",
      "Make a playable Breaker kit out of a recording: a drum loop, a break, a drum stem or a whole song. "
      "The drum "
      "splitter takes the drums apart into kick, snare, toms, hats, cymbals and percussion, Breaker finds "
      "each one's "
      "cleanest hits (where it had the mix to itself and rang out before the next hit), groups hits that "
      "sound alike "
      "into pads (closed / open hat, crash / ride, each tom), and keeps up to 4 round robins and a soft "
      "layer per pad. "
      "hits: auto (default) makes a pad play its best hit only when the song repeats one sample (programmed "
      "beats: "
      "EDM, trap, hip-hop) and cycle its round robins when a drummer played it; one or cycle sets every pad "
      "(breaker_pad_set hit changes a pad later). The kit is saved in Kits/user and loaded into a Breaker "
      "(on track, "
      "or a new track named after the kit). Source: clip (an audio clip id) or file (a path), optionally "
      "only "
      "start..end seconds. Runs in the background (about 20-60 s for a song; the first use downloads the "
      "splitter, 17 "
      "MB); wait: false returns at once and breaker_extract_status shows progress and lands the kit when it "
      "is done. "
      "Only use recordings the user has the rights to sample.",
      props({{"clip", p("string", "Audio clip id")},
             {"file", p("string", "Path to an audio file")},
             {"start", p("number", "Seconds (timeline for a clip, file time for a file)")},
             {"end", p("number", "Seconds")},
             {"name", p("string", "Kit name (default: the source's name + \" Kit\")")},
             {"track", p("string", "Instrument track to load the kit on (default: a new track)")},
             {"hits", p("string",
                        "auto (default), one (every pad plays its best hit) or cycle (every pad cycles its "
                        "round robins)")},
             {"wait", p("boolean", "Default true: block until the kit is made and loaded")}}),
      {}, false));
  // The flag is false although the name sounds like a plain query: when the job has finished, the
  // call can put the kit on a track through load_extracted. Later calls return the stored answer
  // and do not load the kit again. The empty object means no arguments, and extract_status ignores
  // any it gets.
  out.push_back(schema_object("breaker_extract_status",
                              "Progress of the kit being made by breaker_extract (stage, progress 0-1), its "
                              "result when done (the pads made, "
                              "how many hits each had, how clean they are); loads the finished kit on its "
                              "track if that has not happened yet.",
                              json::object(), {}, false));
  // extract_cancel only raises the job's cancel flag and returns without waiting for the job to
  // stop. If no job exists or it has already finished, the answer is cancelling: false with a
  // note, not an error, and a kit that is already made is left alone.
  out.push_back(schema_object("breaker_extract_cancel",
                              "Stop the kit being made by breaker_extract; nothing is written.",
                              json::object(), {}, false));
  // hit counts from 1 and has no value for cycling, unlike hit in breaker_pad_set, where 0 cycles
  // the round robins; leaving it out gives the pad's own choice.
  out.push_back(schema_object(
      "breaker_audition",
      "Play one Breaker pad through the preview output (nothing in the project changes), with its current "
      "shaping.",
      props({{"track", p("string", k_track)},
             {"pad", p("string", k_pad)},
             {"velocity", p("integer", "1-127, default 100")},
             {"hit", p("integer", "Hear this round robin (1 = the first) instead of the pad's own choice")}}),
      {"track", "pad"}, true));
  return out;
}

}  // namespace commands::breaker
