// Effect chain, device parameter and sidechain commands driven with JSON.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "engine/catalog/args.h"
#include "engine/commands/core_records.h"
#include "engine/commands/fx_set.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/fake_plugins.h"

namespace edits_test {
namespace {

struct FxCmds : Edits {
  std::string vox;
  // The order of the three types matters: later tests reach the compressor as chain.at(1) and
  // expect moves and inserts relative to eq, compressor, reverb. The adds leave undo steps of
  // their own, which is why the checks compare depths instead of expecting a fixed number.
  void SetUp() override {
    vox = add_track("audio", "Vox");
    for (const char* type : {"eq", "compressor", "reverb"}) ok("fx_add", {{"target", "Vox"}, {"type", type}});
  }
  // Takes the track's id, not its name, although the commands accept either. The id must belong to
  // an existing track, because the lookup result is dereferenced straight away.
  std::vector<std::string> chain_types(const std::string& track_id) {
    std::vector<std::string> out;
    for (const auto& p : engine->project().track(track_id)->chain) out.push_back(p.type);
    return out;
  }
  // at() throws when the position is past the end of the chain, so a missing device fails the test
  // instead of reading out of bounds.
  std::string device_id(const std::string& track_id, std::size_t at) {
    return engine->project().track(track_id)->chain.at(at).id;
  }
};

// The effect types fx_add describes come from the device rows: each in its place, with its note.
TEST(FxAddRecord, DescribesTheEffectTypesInTheirPlaces) {
  const std::string listed =
      "Built-in types: eq, compressor, fet (fast FET character compressor: catch the peaks), opto (slow "
      "program-dependent leveller: level it), buscomp (mix-bus glue compressor), clipper (4x oversampled "
      "clipper before the limiter), utility (polarity flip, a short delay to line up two mics, mono, trim), "
      "multiband, gate, deesser, transient, saturator (nine characters: tube, console, tape, pentode, "
      "transistor and more), tubeeq (passive program EQ: low boost/cut trick, air, tube warmth), retro "
      "(lo-fi "
      "colour: vinyl, wobble, bit-crush, tape), bassenh (bass harmonics that read on phones), amp, tonecast "
      "(Tonecast: an amp and cabinet matched to a recording; set up with tonecast_capture or tonecast_load "
      "rather than added bare), chorus, delay (styled echo: digital, tape, analog, space echo, ping-pong), "
      "reverb (plate, hall, room, chamber, space), phaser, flanger, tremolo (tremolo / auto-pan), imager, "
      "limiter, shimmer (long shimmer reverb), ott (multiband squash), distortion, shifter (frequency "
      "shifter), gater (rhythmic gate), autowah, pump (sidechain-style ducking), tune (Vocal Tune, real-time "
      "pitch correction; vocal_tune sets it up in one step), voice (Voice Shifter: pitch and formant "
      "shifting, robot), vocoder (Doder: the voice shapes a synth or another track so it speaks the words; "
      "set up with the vocoder command), resonance (Resonance Suppressor: dynamic cuts on harsh, ringing "
      "frequencies), rider (Dered Evavi: rides the vocal toward a target level; rider_write turns the rides "
      "into volume automation), halftime (Halftime / Stutter: tempo-synced halftime, stutter, reverse "
      "slices, tape stop). plugins_list gives every parameter and range.";
  const std::string description = commands::fx_add_record().spec.description;
  // A result of 0 means the description starts with this text. More may follow it, but a changed,
  // missing or reordered effect type breaks the match.
  EXPECT_EQ(description.find("Insert an effect on a track or the master. " + listed), 0u) << description;
}

TEST_F(FxCmds, AddPlacesAtTheIndex) {
  struct Case {
    Json index;
    std::vector<std::string> want;
  };
  // The index is cut to a whole number and held within the chain: with three devices, -2 becomes 0
  // and puts the delay first, 99 becomes 3 and puts it last, and 1.9 becomes 1, between eq and
  // compressor.
  const Case cases[] = {
      {-2, {"delay", "eq", "compressor", "reverb"}},
      {99, {"eq", "compressor", "reverb", "delay"}},
      {1.9, {"eq", "delay", "compressor", "reverb"}},
      {"1", {"eq", "compressor", "reverb", "delay"}},  // not a number: appended
  };
  for (const auto& c : cases) {
    // The type is given as "Delay" and answered as "delay", so type names are matched whatever
    // their case.
    Json device = changes("fx_add", {{"target", vox}, {"type", "Delay"}, {"index", c.index}});
    EXPECT_EQ(device["type"], "delay");
    EXPECT_EQ(device["name"], "Delay");
    EXPECT_EQ(chain_types(vox), c.want) << c.index.dump();
    // Takes the delay out again, so that every case inserts into the same three devices.
    undo();
  }
}

TEST_F(FxCmds, AddChecksItsArguments) {
  fails("fx_add", {{"type", "eq"}}, "missing 'target'");
  fails("fx_add", {{"target", "Vox"}}, "missing 'type'");
  fails("fx_add", {{"target", "Vox"}, {"type", "tide"}},
        "'Tide' is an instrument — use track_set_instrument on an instrument track");
  // Only the lower-case word "master" addresses the master chain here; "Master" is looked up as a
  // track name and refused with the list of tracks and their ids.
  fails("fx_add", {{"target", "Master"}, {"type", "eq"}}, "no track 'Master'. Tracks: Vox (" + vox + ")");
  fails("fx_add", {{"target", "Vox"}, {"type", "eq"}, {"params", {{"b1_on", "yes"}}}},
        "parameter 'b1_on' must be a number");
  // A type the registry describes but this build cannot make is refused, not added silent.
  for (const dsp::BuiltinInfo& entry : dsp::builtins()) {
    // Instruments are skipped because they are refused with a different message, and types that
    // dsp::create can make are skipped because adding them succeeds. If every effect type can be
    // made, the loop checks nothing and still passes.
    if (entry.instrument || dsp::create(entry.name) != nullptr) continue;
    fails("fx_add", {{"target", "Vox"}, {"type", entry.name}},
          "'" + std::string(entry.display) + "' (type " + std::string(entry.name) +
              ") has no processor in this build yet: added, it would not sound");
  }
  // No index is given, so the limiter goes to the end of the master chain, where the next line
  // finds it by the id in the answer.
  Json master = changes("fx_add", {{"target", "master"}, {"type", "limiter"}});
  EXPECT_EQ(engine->project().master.chain.back().id, master["id"]);
  // A value clamped into range.
  Json eq = ok("fx_add", {{"target", "Vox"}, {"type", "eq"}, {"params", {{"b1_gain", 99}}}});
  EXPECT_EQ(eq["params"]["b1_gain"], 30.0);
  // post_fader alone sets no key.
  Json comp = ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}, {"post_fader", true}});
  EXPECT_FALSE(comp.contains("sidechain"));
}

// Every device command reads "params" one way, whatever device it addresses: booleans are
// 1 and 0, and a text that no device family knows as a choice is not a number.
TEST_F(FxCmds, ParamsReadAlikeByEveryCommand) {
  // track_set_instrument needs an instrument track, and Vox is an audio track.
  add_track("instrument", "Keys");
  struct Command {
    const char* name;
    Json args;  // "params" is added per case
    const char* param;
  };
  const Command commands[] = {
      {"fx_add", {{"target", "Vox"}, {"type", "eq"}}, "auto_gain"},
      {"fx_set", {{"target", "Vox"}, {"plugin", "eq"}}, "auto_gain"},
      {"track_set_instrument", {{"track", "Keys"}, {"type", "synth"}}, "wave"},
  };
  // The edits are not undone between rounds: the fx_add round leaves two more eqs on Vox before
  // fx_set addresses "eq". The expectations therefore read the parameter from each command's own
  // answer and not from a position in the chain.
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    Json args = c.args;
    args["params"] = {{c.param, "Squarish"}};
    fails(c.name, args, std::string("parameter '") + c.param + "' must be a number");
    args["params"] = Json::array();
    // The array is empty and still refused, so the kind of value is checked before its contents.
    fails(c.name, args, "'params' must be an object of name → number");
    args["params"] = {{c.param, true}};
    EXPECT_EQ(changes(c.name, args)["params"][c.param], 1.0);
    args["params"] = {{c.param, false}};
    EXPECT_EQ(ok(c.name, args)["params"][c.param], 0.0);
  }
}

TEST_F(FxCmds, AddExternalFromTheHost) {
  engine->set_plugin_host(std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{
      test::scanned("VST3:fabfilter-q", "Pro Q", false, "Fab"), test::scanned("AU:diva", "Diva", true)}));
  // "pro" is only part of the name and in another case, yet it finds "Pro Q". The device then
  // stores the scanned identifier as its type, not the text that was asked for.
  Json fx = changes("fx_add", {{"target", "Vox"}, {"type", "pro"}});
  EXPECT_EQ(fx["kind"], "external");
  EXPECT_EQ(fx["type"], "VST3:fabfilter-q");
  EXPECT_EQ(fx["name"], "Pro Q");
  fails("fx_add", {{"target", "Vox"}, {"type", "AU:diva"}},
        "'Diva' is an instrument — use track_set_instrument on an instrument track");
  // Uses run instead of fails because only one phrase is ruled out, not the whole message: with
  // two plugins scanned, the error must not claim that none have been.
  auto r = run("fx_add", {{"target", "Vox"}, {"type", "nothing"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().find("no third-party plugins scanned yet"), std::string::npos);
}

TEST_F(FxCmds, RemoveAndMove) {
  const std::string inst = add_track("instrument", "Keys");
  fails("fx_remove", {{"target", "Keys"}, {"plugin", "instrument"}},
        "that is the track's instrument, not an insert — replace it with track_set_instrument");
  fails("fx_remove", {{"target", "Vox"}}, "missing 'plugin'");
  fails("fx_remove", {{"plugin", "eq"}}, "missing 'target'");
  // The ids are made while the test runs, so they are read from the chain to build the exact error
  // text, which lists each device by name and id.
  const std::string eq = device_id(vox, 0), comp = device_id(vox, 1), verb = device_id(vox, 2);
  fails(
      "fx_remove", {{"target", "Vox"}, {"plugin", "flanger"}},
      "no plugin 'flanger' on Vox. There: EQ (" + eq + "), Compressor (" + comp + "), Reverb (" + verb + ")");
  EXPECT_EQ(changes("fx_remove", {{"target", "Vox"}, {"plugin", "COMPRESSOR"}}),
            Json({{"removed", "Compressor"}}));
  EXPECT_EQ(chain_types(vox), (std::vector<std::string>{"eq", "reverb"}));
  // Brings the compressor back, since changes left it removed and the fx_move checks below expect
  // all three devices.
  undo();

  fails("fx_move", {{"target", "Vox"}, {"plugin", eq}}, "missing number 'index'");
  fails("fx_move", {{"target", "Keys"}, {"plugin", "instrument"}, {"index", 0}}, "not an insert");
  // The index is held within the chain, as in fx_add. Moving EQ to 10 puts it last, giving
  // Compressor, Reverb, EQ; moving the reverb to -4 then puts it first, giving Reverb, Compressor,
  // EQ.
  EXPECT_EQ(changes("fx_move", {{"target", "Vox"}, {"plugin", eq}, {"index", 10}}),
            Json({{"order", {"Compressor", "Reverb", "EQ"}}}));
  EXPECT_EQ(changes("fx_move", {{"target", "Vox"}, {"plugin", "reverb"}, {"index", -4}}),
            Json({{"order", {"Reverb", "Compressor", "EQ"}}}));
  // The reverb is already first after the move above, so the command succeeds without adding an
  // undo step.
  unchanged("fx_move", {{"target", "Vox"}, {"plugin", "reverb"}, {"index", 0}});
  (void)inst;
}

TEST_F(FxCmds, SetBuiltinParamsAndBypass) {
  Json out = changes(
      "fx_set", {{"target", "Vox"}, {"plugin", "compressor"}, {"params", {{"ratio", 50}, {"mix", 0.5}}}});
  // The ratio asked for was 50; the answer shows the value after clamping to the parameter's upper
  // limit of 20, while the mix of 0.5 passes through as given.
  EXPECT_EQ(out["params"]["ratio"], 20.0);
  EXPECT_EQ(out["params"]["mix"], 0.5);
  out = changes("fx_set", {{"target", "Vox"}, {"plugin", "compressor"}, {"bypass", true}});
  EXPECT_EQ(out["bypass"], true);
  // Both values equal what is stored: bypass is already on and ratio was clamped to 20 above.
  // Sending the same values again must not add an undo step.
  unchanged("fx_set",
            {{"target", "Vox"}, {"plugin", "compressor"}, {"bypass", true}, {"params", {{"ratio", 20}}}});
  fails("fx_set", {{"target", "Vox"}, {"plugin", "compressor"}, {"isolate", false}},
        "'Compressor' is built in; only VST3/AU plugins can be isolated");
  auto r =
      run("fx_set", {{"target", "Vox"}, {"plugin", "compressor"}, {"params", {{"ratio", 2}, {"zzz", 1}}}});
  ASSERT_FALSE(r.ok());
  // rfind with position 0 is a starts-with test, so the list of valid names after "Valid: " can
  // change without breaking it.
  EXPECT_EQ(r.error().rfind("'compressor' has no parameter 'zzz'. Valid: ", 0), 0u) << r.error();
  // ratio 2 was valid and came along with the unknown 'zzz'. The stored 20 shows that all names
  // are checked before any value is written.
  EXPECT_EQ(engine->project().tracks[0].chain[1].params.at("ratio"), 20.0);  // nothing half-merged
  fails("fx_set", {{"plugin", "eq"}}, "missing 'target'");
  fails("fx_set", {{"target", "Vox"}}, "missing 'plugin'");
}

// fx_set finds the device and changes it under one hold of the engine lock: a removal sent
// while it works on the device waits, rather than taking the device in between. The hosted
// plugin below sends that removal when fx_set reads its parameter list, inside the edit.
struct RacingPlugin : test::SilentPlugin {
  // A plain pointer, because the engine's ext map holds this plugin through a shared_ptr; a
  // shared_ptr back to the engine would form a cycle that keeps both alive.
  engine::Engine* engine = nullptr;
  std::string id;
  std::future<commands::CmdResult> removal;
  std::vector<engine::ExtParam> params() override {
    // params() may be called more than once during a command. The future becomes valid on the
    // first call, so just one removal is sent.
    if (!removal.valid()) {
      removal = std::async(std::launch::async, [this] {
        return engine->command("fx_remove", {{"target", "Vox"}, {"plugin", id}});
      });
      // Gives the removal time to get in if the lock is free. While fx_set holds the lock the wait
      // runs out after 200 ms and the edit goes on. Waiting without a limit would deadlock,
      // because the removal needs the lock held by the caller of this method.
      removal.wait_for(std::chrono::milliseconds(200));
    }
    return rows;
  }
};

TEST_F(FxCmds, SetHoldsTheDeviceItFound) {
  engine->set_plugin_host(std::make_shared<test::ListHost>(
      std::vector<host::PluginInfo>{test::scanned("VST3:fabfilter-q", "Pro Q", false, "Fab")}));
  const std::string id = ok("fx_add", {{"target", "Vox"}, {"type", "Pro Q"}})["id"];
  auto racing = std::make_shared<RacingPlugin>();
  racing->rows = {{0, "Gain", 0.5, 0.5, "", ""}};
  racing->engine = engine.get();
  racing->id = id;
  // The guard returned by lock_state() is a temporary that ends with this statement, so the lock
  // is free again before fx_set runs.
  engine->lock_state()->ext[id] = racing;
  const auto set =
      run("fx_set", {{"target", "Vox"}, {"plugin", id}, {"params", {{"gain", 0.25}}}, {"bypass", true}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(set.value()["bypass"], true);
  EXPECT_EQ(racing->sent, (std::vector<std::pair<std::uint32_t, double>>{{0, 0.25}}));
  // Proves that fx_set did read the parameter list and so started the removal; without that, the
  // test would pass without any race.
  ASSERT_TRUE(racing->removal.valid());
  // get() waits for the other thread to finish, so the chain must be read after it.
  ASSERT_TRUE(racing->removal.get().ok());  // the removal ran after the change
  EXPECT_EQ(chain_types(vox), (std::vector<std::string>{"eq", "compressor", "reverb"}));
}

TEST_F(FxCmds, SetHostedPlugin) {
  engine->set_plugin_host(std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{
      test::scanned("VST3:fabfilter-q", "Pro Q", false, "Fab"), test::scanned("AU:diva", "Diva", true)}));
  const std::string id = ok("fx_add", {{"target", "Vox"}, {"type", "Pro Q"}})["id"];
  // Not running: only bypass and isolation reach the project.
  unchanged("fx_set", {{"target", "Vox"}, {"plugin", id}, {"params", {{"gain", 0.3}}}});
  // A hosted device starts out isolated, so asking for true changes nothing, while false in the
  // next line makes an undo step.
  unchanged("fx_set", {{"target", "Vox"}, {"plugin", id}, {"isolate", true}});
  EXPECT_EQ(changes("fx_set", {{"target", "Vox"}, {"plugin", id}, {"isolate", false}})["isolate"], false);
  // A value as text needs the plugin to read it.
  fails("fx_set", {{"target", "Vox"}, {"plugin", id}, {"params", {{"gain", "-18 dB"}}}},
        "'Pro Q' is not running, so it cannot read '-18 dB': reload it, or give a value from 0 to 1");

  // The first number of each row is the parameter's id, which is what turns up in ext->sent beside
  // the value.
  auto ext = test::silent_plugin(
      engine::ExtStatus{},
      {{0, "Gain", 0.5, 0.5, "", ""}, {1, "Freq", 0.2, 0.2, "", ""}, {2, "Höhe", 0.1, 0.1, "", ""}});
  engine->lock_state()->ext[id] = ext;
  // Values for a running plugin go to the plugin and leave the project text alone, hence
  // unchanged. They are clamped to 0 to 1 on the way: 1.7 is sent as 1.0 and -0.2 as 0.0.
  unchanged("fx_set", {{"target", "Vox"}, {"plugin", "pro q"}, {"params", {{"GAIN", 1.7}, {"freq", -0.2}}}});
  // Names in byte order: "GAIN" before "freq".
  EXPECT_EQ(ext->sent, (std::vector<std::pair<std::uint32_t, double>>{{0, 1.0}, {1, 0.0}}));
  // sent keeps adding up over commands, so it is emptied before each new expectation.
  ext->sent.clear();
  // Letters beyond ASCII match whatever their case, as automation finds them.
  unchanged("fx_set", {{"target", "Vox"}, {"plugin", id}, {"params", {{"HÖHE", 0.4}}}});
  EXPECT_EQ(ext->sent, (std::vector<std::pair<std::uint32_t, double>>{{2, 0.4}}));
  ext->sent.clear();
  // The JSON object sorts its keys, so "Alpha" is met before "gain" and "zeta" and is the name
  // reported, though "zeta" is written first. The valid gain is not sent either.
  fails("fx_set",
        {{"target", "Vox"}, {"plugin", id}, {"params", {{"zeta", 0.1}, {"Alpha", 0.2}, {"gain", 0.4}}}},
        "'Pro Q' has no parameter 'Alpha' — see fx_params");
  EXPECT_TRUE(ext->sent.empty());
  // A plugin that reads no texts refuses one, and no value of the command is set.
  fails("fx_set", {{"target", "Vox"}, {"plugin", id}, {"params", {{"freq", 0.5}, {"gain", "-18 dB"}}}},
        "'Pro Q' cannot read '-18 dB' as a value of Gain");
  // "freq" sorts before "gain" and has a usable number, yet it was not sent: every value is
  // resolved before the first one reaches the plugin.
  EXPECT_TRUE(ext->sent.empty());
  engine->lock_state()->ext.clear();
}

TEST_F(FxCmds, SidechainKeys) {
  const std::string kick = add_track("audio", "Kick");
  const std::string bus = add_track("bus", "Drums");
  const std::string list = "compressor, gate, multiband, buscomp, vocoder, pump";
  fails("fx_sidechain", {{"plugin", "x"}}, "missing 'target'");
  fails("fx_sidechain", {{"target", "Vox"}}, "missing 'plugin'");
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}},
        "missing 'source': a track or bus id/name, or \"none\" to go back to the plugin's own input");
  // post_fader on its own is refused while the compressor has no key; further down, once Kick is
  // the key, the same arguments succeed.
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"post_fader", true}},
        "missing 'source': a track or bus id/name, or \"none\" to go back to the plugin's own input");
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "eq"}, {"source", "Kick"}},
        "'EQ' has no key input. Sidechain works on the built-in " + list +
            " (sidechain inputs of VST3/AU plugins are not connected yet).");
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "MASTER"}},
        "the master cannot be a key source — key from a track or a bus");
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "vox"}},
        "'vox' is the track the plugin is on — without a sidechain it already listens to its own input. Pick "
        "another track or bus, or \"none\".");

  // The source is found by name whatever its case, and the key stores the track's id. Giving that
  // id in the next command therefore names the same key and changes nothing.
  Json keyed = changes("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "kick"}});
  EXPECT_EQ(keyed["name"], "Compressor");
  EXPECT_EQ(keyed["sidechain"], Json({{"source", kick}, {"source_name", "Kick"}, {"post_fader", false}}));
  unchanged("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", kick}});
  Json post = changes("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"post_fader", true}});
  EXPECT_EQ(post["sidechain"]["post_fader"], true);
  // A new source keeps the switch.
  EXPECT_EQ(
      ok("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "Drums"}})["sidechain"],
      Json({{"source", bus}, {"source_name", "Drums"}, {"post_fader", true}}));
  // Each of these words clears the key, and clearing a second time adds no undo step. The last
  // command of the round sets Kick again, so that the next word has a key to clear.
  for (const char* none : {"None", "OFF", "self", "internal", ""}) {
    Json cleared = ok("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", none}});
    EXPECT_TRUE(cleared["sidechain"].is_null());
    unchanged("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", none}});
    ok("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "Kick"}});
  }
  // Clearing skips the key checks.
  unchanged("fx_sidechain", {{"target", "Vox"}, {"plugin", "eq"}, {"source", "none"}});

  // The master chain takes a key from any track.
  ok("fx_add", {{"target", "master"}, {"type", "compressor"}});
  changes("fx_sidechain", {{"target", "master"}, {"plugin", "compressor"}, {"source", "Vox"}});

  // Vox feeds the bus; keying Vox from the bus would loop.
  ok("track_set", {{"track", "Vox"}, {"output", "Drums"}});
  const std::string loop =
      "that would make a feedback loop: Compressor on 'Vox' would be keyed from 'Drums', "
      "but 'Drums' already depends on 'Vox' (it is fed by it, or keyed from it). Key it "
      "from a track that does not pass through 'Vox', or change the routing first.";
  fails("fx_sidechain", {{"target", "Vox"}, {"plugin", "compressor"}, {"source", "Drums"}}, loop);
  fails("fx_add", {{"target", "Vox"}, {"type", "gate"}, {"sidechain", "Drums"}},
        "that would make a feedback loop: Gate on 'Vox' would be keyed from 'Drums', "
        "but 'Drums' already depends on 'Vox' (it is fed by it, or keyed from it). Key it "
        "from a track that does not pass through 'Vox', or change the routing first.");
  // Kick does not depend on Vox, so the gate that was refused with Drums as its key is accepted
  // here. fx_add answers with the stored key alone, without the source_name that fx_sidechain
  // adds.
  Json gate =
      changes("fx_add", {{"target", "Vox"}, {"type", "gate"}, {"sidechain", "Kick"}, {"post_fader", true}});
  EXPECT_EQ(gate["sidechain"], Json({{"source", kick}, {"post_fader", true}}));
}

// Needs no engine: sidechain_json works on a bare project. No key gives null, while a key whose
// track is missing keeps its id and post_fader and gets an empty name, so the answer still shows
// that a key is set.
TEST(Sidechain, JsonOfAKeyWhoseSourceIsGone) {
  model::Project p = model::Project::new_("p", 48000);
  EXPECT_TRUE(commands::sidechain_json(p, std::nullopt).is_null());
  EXPECT_EQ(commands::sidechain_json(p, model::SideKey{"trk_gone00", true}),
            Json({{"source", "trk_gone00"}, {"source_name", ""}, {"post_fader", true}}));
}

// A key on the device's own track, as a loaded project may hold, goes with the next edit that
// changes the project, even one that changes no link.
TEST_F(FxCmds, NextEditDropsAKeyOnItsOwnTrack) {
  // A second track, so that the edit below touches neither Vox nor its compressor.
  add_track("audio", "Drums");
  {
    // Writes into the project directly because fx_sidechain refuses a track as its own key. The
    // block ends the guard, and with it the hold on the engine lock, before track_set runs.
    engine::StateGuard state = engine->lock_state();
    for (auto& t : state->project.tracks) {
      if (t.id == vox) t.chain.at(1).sidechain = model::SideKey{vox, false};
    }
  }
  ok("track_set", {{"track", "Drums"}, {"volume_db", -3}});
  EXPECT_FALSE(engine->project().track(vox)->chain.at(1).sidechain);
}

// The type text equals that of a built-in that does take a key, so the refusal must come from the
// device's kind. The message uses the device's own name, "Comp X".
TEST_F(FxCmds, ExternalCompressorHasNoKeyInput) {
  model::Plugin ext;
  ext.kind = model::PluginKind::external;
  ext.type = "compressor";
  ext.name = "Comp X";
  auto r = commands::apply_sidechain_key(engine->project(), ext, "Vox", "Vox", false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("'Comp X' has no key input.", 0), 0u);
}

}  // namespace
}  // namespace edits_test
