// The tonecast_* commands through the engine: replies, the Parts' error texts with the project
// left as it was, one undo step per change, and the catalogue entries.

#include "engine/modules/tonecast/tonecast_cmds.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/graph/audio_source.h"
#include "engine/model/project.h"
#include "engine/nam/capture.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;

// Runs the tonecast_* commands through a harness with two tracks, T0 and T1, and checks replies,
// error texts and undo depth. Most tests load a rig with a command, send a change and then read
// the project again through chain() and state(), so they see what was stored and not just what was
// answered. Where no command sets up the needed state, a test writes a serialized Rig straight
// into the first device's state.
class TonecastCmds : public ::testing::Test {
 protected:
  // The harness member is already built when this runs; what matters is that the variable is set
  // before a test sends its first command. Adding the two tracks leaves the undo depth at 1, the
  // base that TracksWithoutTonecastAreRefused counts from.
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", settings_.path().c_str(), 1);
    h_.add_tracks(2);
  }
  // The variable belongs to the whole process, so it is removed before the next fixture names its
  // own directory. This runs before the harness and the directory are destroyed.
  void TearDown() override { unsetenv("TEMBRIX_SETTINGS_DIR"); }

  // The first track's chain, from the project.
  std::vector<model::Plugin> chain() { return h_.engine->project().tracks[0].chain; }
  // Needs a free or replaceable device on T0 and adds an undo step, so tests read their starting
  // depth after calling it.
  void load_crunch() { h_.ok("tonecast_load", {{"track", "T0"}, {"rig", "crunch guitar"}}); }
  // The chain must not be empty. A device without stored state reads as an empty string, which
  // keeps apart "no device" (a bad index) and "no state".
  std::string state() { return chain()[0].state.value_or(""); }

  // Declared before the harness, so the directory is made first and removed last, after the engine
  // is gone.
  test_support::TempDir settings_{"tembrix-tonecast"};
  cmdtest::Harness h_{commands::tonecast::command_list()};
};

// Later checks pick entries by index (0 capture, 4 set, back() rig), so the order of the names is
// part of what is fixed here, not just the set of them.
TEST_F(TonecastCmds, CatalogueEntries) {
  const auto specs = commands::specs_of(commands::tonecast::command_list());
  std::vector<std::string> names;
  for (const auto& s : specs) {
    names.push_back(s.name);
    EXPECT_EQ(s.schema["additionalProperties"], false) << s.name;
    // tonecast_status does not count as read-only although it sounds like a query: it is also the
    // command that lands a finished capture's rig in the project.
    EXPECT_EQ(s.read_only, s.name == "tonecast_describe" || s.name == "tonecast_rigs") << s.name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"tonecast_capture", "tonecast_status", "tonecast_cancel",
                                      "tonecast_describe", "tonecast_set", "tonecast_ab", "tonecast_rigs",
                                      "tonecast_save", "tonecast_load", "tonecast_rig"}));
  // back() is tonecast_rig, the last name in the list above. A new command added at the end would
  // shift this and the two checks that use it.
  const json op = specs.back().schema["properties"]["op"];
  EXPECT_EQ(op["enum"], json({"add", "set", "remove", "move", "clear", "cab", "amp"}));
  // Two plain strings in json({...}) make an array, not a key and its value, so this compares with
  // ["track", "op"].
  EXPECT_EQ(specs.back().schema["required"], json({"track", "op"}));
  // An empty schema puts no type on the value. It has to be that open because a knob takes a
  // number such as 4 as well as text such as "+2".
  EXPECT_EQ(specs[4].schema["properties"]["bass"], json::object());
  EXPECT_EQ(specs[0].schema["required"], json({"track", "instrument"}));
  EXPECT_EQ(specs[0].schema["properties"]["learn"]["enum"], json({"off", "quick", "refine"}));
  // Status and cancel take no arguments, yet both keys must be there as an empty object and an
  // empty array.
  for (const std::size_t i : {1, 2}) {
    EXPECT_EQ(specs[i].schema["properties"], json::object());
    EXPECT_EQ(specs[i].schema["required"], json::array());
  }
}

// One argument object carries what each of the five commands needs, so the missing device is the
// reason for each refusal and not a missing argument.
TEST_F(TonecastCmds, TracksWithoutTonecastAreRefused) {
  for (const char* name :
       {"tonecast_set", "tonecast_ab", "tonecast_rig", "tonecast_describe", "tonecast_save"})
    EXPECT_EQ(h_.err(name, {{"track", "T0"}, {"gain", 1}, {"target", false}, {"op", "clear"}, {"name", "x"}}),
              "track 'T0' has no Tonecast (tonecast_capture or tonecast_load puts one there)")
        << name;
  // Without a track there is no device to look for, so this message comes in place of the one
  // about Tonecast.
  EXPECT_EQ(h_.err("tonecast_set", {{"gain", 1}}), "missing 'track'");
  // The single step is the one from SetUp; a refused command must not add another.
  EXPECT_EQ(h_.undo_depth(), 1u);
}

TEST_F(TonecastCmds, LoadPutsTheDeviceFirstAndReplacesItInPlace) {
  // The equalizer is there first so that the load has something to go in front of. With an empty
  // chain, index 0 would say nothing about the placing.
  h_.ok("fx_add", {{"target", "T0"}, {"type", "eq"}});
  const std::size_t before = h_.undo_depth();
  // The name is matched without regard to case or outer spaces, and the reply gives the rig's own
  // spelling.
  const json d = h_.ok("tonecast_load", {{"track", "T0"}, {"rig", "  CRUNCH GUITAR "}});
  EXPECT_EQ(d["rig"], "Crunch guitar");
  EXPECT_EQ(h_.undo_depth(), before + 1);
  ASSERT_EQ(chain().size(), 2u);
  EXPECT_EQ(chain()[0].type, "tonecast");
  EXPECT_EQ(chain()[0].name, "Tonecast: Crunch guitar");
  const std::string id = chain()[0].id;

  // Moves bass off zero so that the next load has an edit to discard; the 0.0 read afterwards
  // shows that edits do not carry over to the new rig.
  h_.ok("tonecast_set", {{"track", "T0"}, {"bass", 4}});
  const json rock = h_.ok("tonecast_load", {{"track", "T0"}, {"rig", "classic ROCK"}});
  EXPECT_EQ(rock["rig"], "Classic rock");
  // The edits after a load are the rig's own and need not be zero: Classic rock brings a gain of
  // 3.
  EXPECT_EQ(rock["edits"]["gain"], 3.0);
  EXPECT_EQ(rock["edits"]["bass"], 0.0);
  // The same id and an unchanged chain length mean that the device was updated in place, so
  // whatever refers to it by id still finds it.
  EXPECT_EQ(chain()[0].id, id);
  EXPECT_EQ(chain().size(), 2u);

  // A shorter name is enough: "high gain" finds High gain guitar, and "bass" settles on Clean bass
  // although three starting rigs have that word.
  EXPECT_EQ(h_.ok("tonecast_load", {{"track", "T0"}, {"rig", "high gain"}})["rig"], "High gain guitar");
  EXPECT_EQ(h_.ok("tonecast_load", {{"track", "T0"}, {"rig", "bass"}})["rig"], "Clean bass");
  // The list of user rigs ends empty because the settings directory is fresh. A rig saved on the
  // developer's machine would break this text if it were read.
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T0"}, {"rig", "Nope"}}),
            "no rig 'Nope'. Starting rigs: Clean guitar, Edge guitar, Crunch guitar, High gain guitar, Fuzz "
            "guitar, "
            "Clean bass, Grit bass, Driven bass. User rigs: ");
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T0"}}), "give rig (a rig name) or file (a .nam capture)");
  // A null rig counts as not given, so both argument sets come down to cab alone, which needs a
  // NAM capture to act on.
  for (const json& args :
       {json{{"track", "T0"}, {"cab", false}}, json{{"track", "T0"}, {"rig", nullptr}, {"cab", false}}})
    EXPECT_EQ(h_.err("tonecast_load", args),
              "cab alone switches the cabinet after a NAM capture; this Tonecast plays no NAM capture")
        << args;
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T1"}, {"cab", false}}), "this track has no Tonecast");
}

TEST_F(TonecastCmds, LoadReadsNamFilesAndRefusesBadOnes) {
  test_support::TempDir dir{"tembrix-nam"};
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned and the command opens the file.
  const auto write = [&dir](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  };
  // A very small capture that still loads: two weights for a receptive field of 2, with no bias
  // term. The metadata supplies the name and the gear type that the replies below depend on.
  const std::string good =
      write("identity.nam", json({{"architecture", "Linear"},
                                  {"config", {{"receptive_field", 2}, {"bias", false}}},
                                  {"weights", {0, 1}},
                                  {"metadata", {{"name", "Plain"}, {"gear_type", "amp"}}}})
                                .dump());
  load_crunch();
  // Taken after the crunch rig is in place, so a bad file that cleared or half replaced the device
  // would show up as a changed project text.
  const std::string before = h_.text();
  const std::size_t depth = h_.undo_depth();
  // rfind with position 0 gives 0 when the text starts with the prefix. The tail is left out of
  // the comparison because it holds details of the parse error.
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T0"}, {"file", write("broken.nam", "{\"architecture\":")}})
                .rfind("not a NAM capture (the file is not valid JSON", 0),
            0u);
  // Valid JSON is not enough: an array has no "architecture" to look up and gets its own message.
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T0"}, {"file", write("nojson.nam", "[1,2]")}}),
            "not a NAM capture: no \"architecture\"");
  EXPECT_EQ(h_.err("tonecast_load",
                   {{"track", "T0"},
                    {"file",
                     write("box.nam", R"({"architecture":"SlimmableContainer","config":{},"weights":[]})")}}),
            "this capture's architecture (SlimmableContainer) is not one Tonecast can play yet");
  EXPECT_EQ(h_.err("tonecast_load", {{"track", "T0"}, {"file", (dir / "missing.nam").string()}})
                .rfind("can't read ", 0),
            0u);
  // Compared once after all four refusals, so it covers broken JSON, a missing key, an unsupported
  // architecture and a missing file together.
  EXPECT_EQ(h_.text(), before);
  EXPECT_EQ(h_.undo_depth(), depth);

  const json d = h_.ok("tonecast_load", {{"track", "T0"}, {"file", good}});
  EXPECT_EQ(d["engine"], "nam");
  EXPECT_EQ(d["rig"], "Plain");
  // The capture is marked as an amp, and the reply says that a cabinet was put after it.
  EXPECT_EQ(d["nam"]["cabinet_added"], true);
  // Here cab works without rig or file, unlike in the test above, because a NAM capture is now
  // playing. It switches the cabinet and keeps the capture, as the name shows.
  const json off = h_.ok("tonecast_load", {{"track", "T0"}, {"cab", false}});
  EXPECT_EQ(off["nam"]["cabinet_added"], false);
  EXPECT_EQ(off["rig"], "Plain");
}

TEST_F(TonecastCmds, SetReadsNumbersAndMoves) {
  load_crunch();
  // Sets gain to 2 before each value, so a relative move has a known start and the calls do not
  // build on one another.
  const auto gain = [this](json v) {
    h_.ok("tonecast_set", {{"track", "T0"}, {"gain", 2}});
    return h_.ok("tonecast_set", {{"track", "T0"}, {"gain", v}})["edits"]["gain"].get<double>();
  };
  // A signed string is a move and a plain number or unsigned string is a setting: "+3" gives 2 + 3
  // = 5, while 3 and "3 dB" both give 3.
  EXPECT_EQ(gain("+3"), 5);
  EXPECT_EQ(gain(3), 3);
  EXPECT_EQ(gain("3 dB"), 3);
  EXPECT_EQ(gain("+1\tdB"), 3);
  // 2 + 40 would be 42; the result is held at the knob's upper limit of 24.
  EXPECT_EQ(gain("+40"), 24);
  EXPECT_EQ(gain("-1.5"), 0.5);

  // The reset comes before the move within the same call. Gain stood at 0.5, so the other order
  // could not end at 2.0: it is 0 after the reset, then 0 + 2.
  const json reset = h_.ok("tonecast_set", {{"track", "T0"}, {"reset", true}, {"gain", "+2"}});
  EXPECT_EQ(reset["edits"]["gain"], 2.0);
  EXPECT_EQ(reset["edits"]["cab_blend"], 1.0);
  EXPECT_EQ(reset["ab"], "rig");

  const std::size_t depth = h_.undo_depth();
  // A null value counts as not given, which leaves the call with no knob to set.
  EXPECT_EQ(h_.err("tonecast_set", {{"track", "T0"}, {"gain", nullptr}}),
            "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db");
  EXPECT_EQ(h_.err("tonecast_set", {{"track", "T0"}, {"bass", "loud"}}),
            "bass: 'loud' is not a number (use 3, \"+2\" or \"-1.5\")");
  // Text in this form is a number to the C library's strtod, so the command has to turn it away
  // itself before NaN can reach a knob.
  EXPECT_EQ(h_.err("tonecast_set", {{"track", "T0"}, {"bass", "nan(2)"}}),
            "bass: 'nan(2)' is not a number (use 3, \"+2\" or \"-1.5\")");
  EXPECT_EQ(h_.err("tonecast_set", {{"track", "T0"}, {"bass", true}}), "bass: give a number");
  // Gain is 2.0 since the reset, so this call succeeds but changes nothing. It must not leave an
  // undo step that appears to do nothing, hence the same depth.
  h_.ok("tonecast_set", {{"track", "T0"}, {"gain", 2}});
  EXPECT_EQ(h_.undo_depth(), depth);
  h_.ok("tonecast_set", {{"track", "T0"}, {"mid", -3}});
  EXPECT_EQ(h_.undo_depth(), depth + 1);
}

// Playing the target needs a rig that names a section. Going back to the rig is allowed with or
// without one, so only target true is refused.
TEST_F(TonecastCmds, ABNeedsATargetSection) {
  load_crunch();
  EXPECT_EQ(h_.err("tonecast_ab", {{"track", "T0"}, {"target", "yes"}}), "target: true or false");
  EXPECT_EQ(h_.err("tonecast_ab", {{"track", "T0"}, {"target", true}}),
            "this rig has no target section to play (it was loaded, not captured in this project)");
  EXPECT_EQ(h_.ok("tonecast_ab", {{"track", "T0"}, {"target", false}})["ab"], "rig");

  ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "edge");
  // No audio is stored under this id. For the switch it is enough that the rig names a target.
  rig.target = "asset_x";
  // Writes the state through an engine edit and not a command, because a loaded rig has no target
  // and a real capture would be needed to get one.
  ASSERT_TRUE(h_.edit([&rig](model::Project& p) -> commands::CmdResult {
    p.tracks[0].chain[0].state = rig.to_state();
    return json::object();
  }));
  const json on = h_.ok("tonecast_ab", {{"track", "T0"}, {"target", true}});
  EXPECT_EQ(on["ab"], "target");
  // The choice is stored among the edits as a number, 1.0 for the target, while "ab" in the reply
  // spells it as a word.
  EXPECT_EQ(on["edits"]["ab"], 1.0);
  EXPECT_EQ(h_.ok("tonecast_describe", {{"track", "T0"}})["ab"], "target");
}

// The steps build on each other, so slot ids and positions matter throughout: echo gets slot 1,
// overdrive 2, fuzz 3 and gate 4. Inserting another add near the top would shift the slots used
// further down.
TEST_F(TonecastCmds, RigEditsTheChain) {
  load_crunch();
  // "Delay" is another word for the echo, and the kind decides the section: echo goes to the rack,
  // not the pedals. The "added" value is the new slot id, not a position.
  const json added = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "Delay"}});
  EXPECT_EQ(added["added"], 1);
  EXPECT_EQ(added["track"], "T0");
  EXPECT_EQ(added["chain"]["rack"][0],
            json({{"kind", "echo"},
                  {"name", "Echo"},
                  {"on", true},
                  {"slot", 1},
                  {"values", {{"feedback", 30.0}, {"mix", 20.0}, {"time", 380.0}}}}));
  // Knob names ignore case, and values follow the same rules as tonecast_set: drive 12 is held at
  // 10, and "+1" moves level from its default of 2 to 3.
  const json od =
      h_.ok("tonecast_rig",
            {{"track", "T0"}, {"op", "add"}, {"kind", "od"}, {"values", {{"Drive", 12}, {"level", "+1"}}}});
  EXPECT_EQ(od["chain"]["pedals"][0]["values"]["drive"], 10.0);
  EXPECT_EQ(od["chain"]["pedals"][0]["values"]["level"], 3.0);
  // A negative position is held at 0, so the fuzz goes in front of the overdrive.
  const json first = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "fuzz"}, {"at", -3}});
  EXPECT_EQ(first["chain"]["pedals"][0]["kind"], "fuzz");
  // A position given as text is not read as one. The "0" is passed over and the gate goes to the
  // end, index 2 after fuzz and overdrive.
  const json last = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "gate"}, {"at", "0"}});
  EXPECT_EQ(last["chain"]["pedals"][2]["kind"], "gate");

  // The bad calls below share this snapshot; one that changed a knob before failing would alter
  // the text or the depth.
  const std::string before = h_.text();
  const std::size_t depth = h_.undo_depth();
  for (const auto& [args, message] : std::vector<std::pair<json, std::string>>{
           {{{"op", "Add"}}, "op 'Add': add, set, remove, move, clear, cab or amp"},
           {{{"op", "add"}, {"kind", "wah"}},
            "no such pedal or rack effect; there are overdrive, fuzz, squeeze, gate, chorus, phaser, "
            "flanger, "
            "tremolo, echo, hall, graphic_eq"},
           {{{"op", "set"}, {"slot", 2}, {"values", {{"drive", "loud"}}}},
            "drive: 'loud' is not a number (use 3, \"+2\" or \"-1.5\")"},
           // Only decimal digits read as a number: these would read as NaN or as a hex prefix.
           {{{"op", "set"}, {"slot", 2}, {"values", {{"drive", "nan(1)"}}}},
            "drive: 'nan(1)' is not a number (use 3, \"+2\" or \"-1.5\")"},
           {{{"op", "cab"}, {"mic_pos", "-nan(x)"}},
            "mic_pos: '-nan(x)' is not a number (use 3, \"+2\" or \"-1.5\")"},
           {{{"op", "cab"}, {"mic_dist", "0x10"}},
            "mic_dist: '0x10' is not a number (use 3, \"+2\" or \"-1.5\")"},
           {{{"op", "set"}, {"slot", 2}, {"values", {{"sparkle", 1}}}},
            "Overdrive has no knob 'sparkle'; it has drive, tone, level"},
           {{{"op", "set"}}, "slot: the slot id"},
           {{{"op", "remove"}, {"slot", 40}}, "no such slot"},
           {{{"op", "move"}, {"slot", 1}}, "to: the new position"},
           {{{"op", "cab"}, {"cab", "8x8"}},
            "no cabinet '8x8'; there are 1x12_open, 2x12_open, 4x12_closed, 4x10_bass, 8x10_bass, or own"},
           {{{"op", "cab"}, {"mic", "shotgun"}}, "mic: dynamic, ribbon or condenser"},
           {{{"op", "amp"}, {"amp", "crunch"}, {"instrument", "bass"}},
            "no amp 'crunch': a voicing (clean, grit, driven) or a saved rig"},
       }) {
    // The table leaves out the track to keep its rows short; it is added to a copy because the
    // rows are const.
    json a = args;
    a["track"] = "T0";
    EXPECT_EQ(h_.err("tonecast_rig", a), message) << args.dump();
  }
  EXPECT_EQ(h_.text(), before);
  EXPECT_EQ(h_.undo_depth(), depth);

  // A fractional slot is cut, not rounded: 2.7 means slot 2, the overdrive, which sits at index 1
  // behind the fuzz. Rounding to 3 would switch off the fuzz at index 0 instead.
  EXPECT_EQ(h_.ok("tonecast_rig",
                  {{"track", "T0"}, {"op", "set"}, {"slot", 2.7}, {"on", false}})["chain"]["pedals"][1]["on"],
            false);
  // Slot ids are unsigned 32-bit: a number beyond that range saturates, a negative one is 0.
  {
    ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "crunch");
    // Gives a pedal the largest 32-bit id by hand, since reaching it through add would take
    // billions of calls.
    rig.chain.pre.push_back({4294967295u, "fuzz", true, {}});
    for (const auto& [slot, found] : std::vector<std::pair<json, bool>>{{1e10, true}, {-1, false}}) {
      // Calls the edit function directly on a Rig, with no track or project, so the made-up slot
      // id need not pass through the engine.
      const auto r = commands::tonecast::rig_edit({{"op", "set"}, {"slot", slot}, {"on", false}}, rig);
      EXPECT_EQ(r.ok(), found) << slot.dump();
      if (!r) {
        EXPECT_EQ(r.error(), "no such slot");
      }
    }
  }
  // A ninth pedal does not fit; the rack still takes units.
  for (int i = 0; i < 5; ++i) h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "chorus"}});
  // Three pedals and the five choruses make eight, so this one is refused. The echo is not counted
  // because it sits in the rack.
  EXPECT_EQ(h_.err("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "chorus"}}),
            "that part of the rig is full (8 at most)");
  h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "hall"}});
  // The target position counts within the slot's own section. Position 0 is the front of the rack
  // here, and the eight pedals stay as they are.
  const json moved = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "move"}, {"slot", 1}, {"to", 0}});
  EXPECT_EQ(moved["chain"]["rack"][0]["slot"], 1);
  EXPECT_EQ(moved["chain"]["pedals"].size(), 8u);

  // A short cabinet name is completed to 4x12_closed, the distance of 50 is held at 30, and the
  // signed text moves the microphone from where it was, ending at 0.0.
  const json cab =
      h_.ok("tonecast_rig",
            {{"track", "T0"}, {"op", "cab"}, {"cab", "4x12"}, {"mic_dist", 50}, {"mic_pos", "-0.5"}});
  EXPECT_EQ(cab["chain"]["cab"], "4x12_closed");
  EXPECT_EQ(cab["chain"]["mic_dist"], 30.0);
  EXPECT_EQ(cab["chain"]["mic_pos"], 0.0);
  EXPECT_EQ(h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "cab"}, {"cab", " OWN "}})["chain"]["cab"], "own");

  // Changing the amp brings that rig's voicing and cabinet, which is why "own" from the line above
  // gives way to 4x12_closed, but the player's pedals stay.
  const json amp = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "amp"}, {"amp", "High Gain"}});
  EXPECT_EQ(amp["amp"], "High gain guitar");
  EXPECT_EQ(amp["chain"]["cab"], "4x12_closed");
  EXPECT_EQ(amp["chain"]["pedals"].size(), 8u);
  // Parses the stored state as well as the reply, since the state is what the project keeps.
  EXPECT_EQ(::tonecast::Rig::parse(state())->voicing, "high_gain");
  EXPECT_EQ(chain()[0].name, "Tonecast: High gain guitar");

  const json cleared = h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "clear"}});
  EXPECT_TRUE(cleared["chain"]["pedals"].empty());
  EXPECT_TRUE(cleared["chain"]["rack"].empty());
}

// Calls that carry the same gesture text join into one undo step, as a drag in the interface would
// need. Three adds with "drag1" raise the depth by 1, and the next call without a gesture gets its
// own step.
TEST_F(TonecastCmds, GesturesJoinRigEditsIntoOneStep) {
  load_crunch();
  const std::size_t depth = h_.undo_depth();
  for (int i = 0; i < 3; ++i)
    h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "chorus"}, {"gesture", "drag1"}});
  EXPECT_EQ(h_.undo_depth(), depth + 1);
  h_.ok("tonecast_rig", {{"track", "T0"}, {"op", "add"}, {"kind", "chorus"}});
  EXPECT_EQ(h_.undo_depth(), depth + 2);
}

TEST_F(TonecastCmds, DescribeAFreshDevice) {
  // The device comes from fx_add, with no rig chosen, so the description shows what such a device
  // falls back to: the crunch guitar rig.
  h_.ok("fx_add", {{"target", "T1"}, {"type", "tonecast"}});
  const json d = h_.ok("tonecast_describe", {{"track", "T1"}});
  EXPECT_EQ(d["rig"], "Crunch guitar");
  EXPECT_EQ(d["instrument"], "guitar");
  EXPECT_EQ(d["voicing"], "crunch");
  EXPECT_EQ(d["captured"], false);
  EXPECT_EQ(d["has_target"], false);
  EXPECT_EQ(d["engine"], "parametric");
  EXPECT_EQ(d["ab"], "rig");
  EXPECT_EQ(d["cabinet_ms"], 21.33);
  EXPECT_EQ(d["cabinet"].size(), 8u);
  // Nine knobs, the same nine that tonecast_set lists when it has nothing to set. "ab" is kept out
  // of them here and appears once the target is switched on.
  EXPECT_EQ(d["edits"].size(), 9u);
  EXPECT_FALSE(d["edits"].contains("ab"));
  // Parts that do not apply are left out of the reply and not sent as null, so a reader has to
  // test for the key.
  for (const char* key : {"low_clean", "nam", "learned", "report", "note"})
    EXPECT_FALSE(d.contains(key)) << key;
  EXPECT_EQ(d["summary"],
            "Crunch guitar (guitar): Crunch voicing, gain 30 dB, tight 95 Hz, mid push 5 dB, sag 0.30\nnot "
            "captured: a "
            "starting rig with a generic cabinet (tonecast_capture matches one to a recording)");
  // The same track again, now with a bass rig, to show that low_clean does appear where the rig
  // uses it and that the cabinet length differs between rigs.
  h_.ok("tonecast_load", {{"track", "T1"}, {"rig", "grit bass"}});
  const json bass = h_.ok("tonecast_describe", {{"track", "T1"}});
  EXPECT_EQ(bass["low_clean"], 0.5);
  EXPECT_EQ(bass["cabinet_ms"], 42.67);
}

TEST_F(TonecastCmds, SavedRigsListAndLoadWithoutTheirTarget) {
  load_crunch();
  ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "fuzz");
  // The target is here to be dropped: without it, has_target false at the end of the test would
  // show nothing.
  rig.target = "asset_y";
  ASSERT_TRUE(h_.edit([&rig](model::Project& p) -> commands::CmdResult {
    p.tracks[0].chain[0].state = rig.to_state();
    return json::object();
  }));
  // An edit on top of the rig, so that the load on T1 can show that knob settings are saved too.
  h_.ok("tonecast_set", {{"track", "T0"}, {"gain", 5}});
  const std::size_t depth = h_.undo_depth();
  const json saved = h_.ok("tonecast_save", {{"track", "T0"}, {"name", "  My fuzz "}});
  EXPECT_EQ(saved["saved"], "My fuzz");
  // Saving stores the rig outside the project, so there is nothing to undo.
  EXPECT_EQ(h_.undo_depth(), depth);

  const json all = h_.ok("tonecast_rigs");
  EXPECT_EQ(all["starting_rigs"].size(), 8u);
  EXPECT_EQ(all["rig_presets"].size(), 8u);
  ASSERT_EQ(all["user_rigs"].size(), 1u);
  EXPECT_EQ(all["user_rigs"][0]["name"], "My fuzz");
  EXPECT_EQ(all["user_rigs"][0]["voicing"], "fuzz");
  // The filter applies to all three lists. The user rig disappears because it was built from a
  // guitar rig.
  const json bass = h_.ok("tonecast_rigs", {{"instrument", "bass"}});
  EXPECT_EQ(bass["starting_rigs"].size(), 3u);
  EXPECT_EQ(bass["rig_presets"].size(), 2u);
  EXPECT_TRUE(bass["user_rigs"].empty());
  // An instrument that is not known filters nothing and is no error: all eight starting rigs come
  // back.
  EXPECT_EQ(h_.ok("tonecast_rigs", {{"instrument", "kazoo"}})["starting_rigs"].size(), 8u);

  // Loads into T1, which has no device yet, so the values read below can only come from the saved
  // rig.
  const json loaded = h_.ok("tonecast_load", {{"track", "T1"}, {"rig", "my fuzz"}});
  EXPECT_EQ(loaded["rig"], "My fuzz");
  EXPECT_EQ(loaded["edits"]["gain"], 5.0);
  EXPECT_EQ(loaded["has_target"], false);
  EXPECT_EQ(h_.err("tonecast_ab", {{"track", "T1"}, {"target", true}}),
            "this rig has no target section to play (it was loaded, not captured in this project)");
}

}  // namespace

namespace {

// Follows a section from the audio store to the cache that playback reads: put_audio stores it,
// the edit makes a rig name it, and the cache then holds it mixed to one channel.
TEST_F(TonecastCmds, ACapturedRigsSectionReachesTheTargetCache) {
  load_crunch();
  auto audio = std::make_shared<graph::AudioSource>();
  // The channels differ so that the mix can be told from either of them: (0.5 + 0.1) / 2 = 0.3.
  audio->channels = {std::vector<float>(4096, 0.5f), std::vector<float>(4096, 0.1f)};
  h_.engine->put_audio("asset_section", audio);
  ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "edge");
  rig.target = "asset_section";
  // Fetched before the edit and used again after it, so the cache must be one shared object that
  // the edit fills, not a new one per state.
  const auto targets = h_.engine->read_state()->targets;
  // Storing audio alone does not make it a target; that takes a rig that names it.
  EXPECT_FALSE(targets->target_known("asset_section"));
  ASSERT_TRUE(h_.edit([&rig](model::Project& p) -> commands::CmdResult {
    p.tracks[0].chain[0].state = rig.to_state();
    return json::object();
  }));
  const auto section = targets->target_get("asset_section");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->samples.size(), 4096u);
  EXPECT_FLOAT_EQ(section->samples[0], 0.3f);
  // The signal is constant, so its RMS equals the sample value, 0.3.
  EXPECT_NEAR(section->rms, 0.3f, 1e-6);
}

}  // namespace

namespace {

TEST_F(TonecastCmds, DescribeNamesTheLearnedAmp) {
  load_crunch();
  ::tonecast::Rig rig = ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "crunch");
  // A recurrent model with one input and two units, followed by 16 cabinet taps. The weights text
  // is filled in next, and its length has to agree with these sizes.
  rig.learned = ::tonecast::Learned{"gru", 1, 2, 0, {}, {1.0f}, 16, "", true};
  // 2 x (3 x (1 + 2) + 5) + 1 = 29 network weights and 16 taps, all zero: 180 bytes, 240 characters.
  rig.learned->weights = std::string(240, 'A');
  // ASSERT_TRUE can be used here because the lambda returns nothing. A failure leaves the lambda
  // but not the test, so the checks after it still run.
  const auto put = [this](const ::tonecast::Rig& r) {
    ASSERT_TRUE(h_.edit([&r](model::Project& p) -> commands::CmdResult {
      p.tracks[0].chain[0].state = r.to_state();
      return json::object();
    }));
  };
  put(rig);
  const json d = h_.ok("tonecast_describe", {{"track", "T0"}});
  EXPECT_EQ(d["engine"], "learned");
  EXPECT_EQ(d["voicing"], "learned");
  EXPECT_EQ(d["learned"]["weights"], 29);
  EXPECT_EQ(d["learned"]["network"], "recurrent");
  // A recurrent network has no fixed length of memory to report, so the field is present but null.
  EXPECT_TRUE(d["learned"]["memory_ms"].is_null());
  EXPECT_EQ(
      d["summary"],
      "Crunch guitar (guitar): learned amp read from the section by the pretrained model (29 weights + 16 "
      "cabinet taps)\nnot captured: a starting rig with a generic cabinet (tonecast_capture matches one to a "
      "recording)");
  // Four characters decode to 3 bytes where 180 are needed. The model is refused as a whole and
  // the fitted rig takes over, with the reason given under "learned".
  rig.learned->weights = "AAAA";
  put(rig);
  const json broken = h_.ok("tonecast_describe", {{"track", "T0"}});
  EXPECT_EQ(broken["engine"], "parametric");
  EXPECT_EQ(broken["learned"],
            json({{"error", "the stored model could not be read; the fitted rig plays instead"}}));

  // A NAM capture stored beside a readable learned amp is what plays: the engine says so.
  rig.learned->weights = std::string(240, 'A');
  // Parses a capture from text with the same two-weight layout as the file test; the second
  // argument stands in for the file name.
  auto capture = ::tonecast::nam::Capture::parse(json({{"architecture", "Linear"},
                                                       {"config", {{"receptive_field", 2}, {"bias", false}}},
                                                       {"weights", {0, 1}}})
                                                     .dump(),
                                                 "plain.nam");
  ASSERT_TRUE(capture) << capture.error();
  rig.nam = *capture;
  put(rig);
  const json both = h_.ok("tonecast_describe", {{"track", "T0"}});
  EXPECT_EQ(both["engine"], "nam");
  // The learned amp is still described although it does not play, so "engine" is the field that
  // tells which one is heard.
  EXPECT_EQ(both["learned"]["weights"], 29);
}

}  // namespace
