// Track and master commands driven with JSON: answers, exact error texts, one undo step per
// change and none for a failure or a no-op.

#include "engine/commands/track_cmds.h"

#include <gtest/gtest.h>

#include "tests/engine/commands/edits_fixture.h"

namespace edits_test {
namespace {

using TrackCmds = Edits;

// Default names number the new track by its place among tracks of every kind, so the first bus,
// added third, is "Bus 3" and not "Bus 1". Colours follow the same count: the first and the ninth
// track both get "#5b8def".
TEST_F(TrackCmds, AddNamesByKindAndCyclesThePalette) {
  Json first = changes("track_add", Json::object());
  EXPECT_EQ(first["name"], "Audio 1");
  EXPECT_EQ(first["kind"], "audio");
  EXPECT_EQ(first["color"], "#5b8def");
  EXPECT_EQ(first["input"], Json::array({0}));
  EXPECT_EQ(first["output"], "master");
  // rfind with start 0 can match only at the very beginning, so this is a prefix test; the rest of
  // the id is generated and cannot be compared.
  EXPECT_EQ(first["id"].get<std::string>().rfind("trk_", 0), 0u);

  EXPECT_EQ(ok("track_add", {{"kind", "Bus"}})["name"], "Audio 2");  // kinds are case-sensitive
  EXPECT_EQ(ok("track_add", {{"kind", "bus"}})["name"], "Bus 3");
  // A given colour replaces the palette's, but the track still takes its turn in the cycle.
  Json inst = ok("track_add", {{"kind", "instrument"}, {"color", "#000000"}});
  EXPECT_EQ(inst["name"], "Instrument 4");
  EXPECT_EQ(inst["color"], "#000000");
  EXPECT_EQ(inst["instrument"]["type"], "synth");
  EXPECT_EQ(inst["instrument"]["name"], "Basic Synth");
  EXPECT_EQ(inst["instrument"]["id"].get<std::string>().rfind("fx_", 0), 0u);
  // A kind that is no string does not fail the command either. These four bring the count from
  // four to eight, which makes the next track the ninth, where the palette starts again.
  for (int i = 0; i < 4; ++i) ok("track_add", {{"kind", 5}, {"name", "x"}});
  Json ninth = ok("track_add", {{"name", "Ninth"}});
  EXPECT_EQ(ninth["color"], "#5b8def");
  EXPECT_EQ(engine->project().tracks.back().name, "Ninth");  // new tracks go last
}

TEST_F(TrackCmds, RemoveOnceByAnyNameAndCleansRouting) {
  const std::string drums = add_track("audio", "Drums");
  const std::string bass = add_track("audio", "Bass");
  const std::string bus = add_track("bus", "Verb");
  // The bus ends up referenced three times: as the output of Bass and in the sends of both audio
  // tracks. It is named by name, by id and in lower case, and all of them have to resolve to the
  // same track for the clean-up below to find them.
  ok("track_set", {{"track", "Bass"}, {"output", "Verb"}, {"sends", {{{"bus", bus}}}}});
  ok("track_set", {{"track", "Drums"}, {"sends", {{{"bus", "verb"}, {"level_db", -3}}}}});

  fails("track_remove", Json::object(), "give `track` or `tracks`");
  // A list without a single string counts as no list at all, so the answer is the same as for
  // empty arguments.
  fails("track_remove", {{"tracks", {1, true}}}, "give `track` or `tracks`");
  // One unknown name refuses the whole call. Drums is valid and comes first, yet it must survive,
  // as the size check further down expects both audio tracks.
  fails("track_remove", {{"tracks", {"Drums", "Nope"}}},
        "no track 'Nope'. Tracks: Drums (" + drums + "), Bass (" + bass + "), Verb (" + bus + ")");

  // The bus is named three times but removed once. A single removed track is answered as a plain
  // id, while two are answered as an array, as at the end of this test.
  Json removed = changes("track_remove", {{"tracks", {"Verb", "verb"}}, {"track", bus}});
  EXPECT_EQ(removed, Json({{"removed", bus}}));
  const auto p = engine->project();
  ASSERT_EQ(p.tracks.size(), 2u);
  // A track that fed the removed bus falls back to master instead of keeping a dead id; the sends
  // to it are dropped.
  EXPECT_EQ(p.tracks[1].output, "master");
  EXPECT_TRUE(p.tracks[0].sends.empty());
  EXPECT_TRUE(p.tracks[1].sends.empty());

  // The answer lists the entries of `tracks` first and then `track`, so Bass comes before Drums
  // although Drums is the earlier track in the project.
  EXPECT_EQ(ok("track_remove", {{"tracks", {"Bass"}}, {"track", "Drums"}}),
            Json({{"removed", {bass, drums}}}));
}

TEST_F(TrackCmds, SetClampsAndParsesEachField) {
  const std::string t = add_track("audio", "Lead");
  add_track("bus", "Verb");
  struct Case {
    Json args;
    const char* field;
    Json want;
  };
  // The rows run in order on one track, and each has to change what the rows before it left
  // behind: -100.5 dB counts as a change because the volume then stands at 12. The input rows show
  // the filter: 3, "x", 4, 5 keeps the first two usable channels, 3 and 4, while "x", -1 and 2.0
  // leave nothing, since 2.0 is no integer in JSON. Note that midi_channel is answered as midi_ch.
  const Case cases[] = {
      {{{"volume_db", 20}}, "volume_db", 12.0},
      {{{"volume_db", -100.5}}, "volume_db", -60.0},
      {{{"pan", -3}}, "pan", -1.0},
      {{{"pan", 0.25}}, "pan", 0.25},
      {{{"name", "Lead 2"}}, "name", "Lead 2"},
      {{{"color", "#123456"}}, "color", "#123456"},
      {{{"mute", true}}, "mute", true},
      {{{"solo", true}}, "solo", true},
      {{{"armed", true}}, "armed", true},
      {{{"monitor", true}}, "monitor", true},
      {{{"low_latency", false}}, "low_latency", false},
      {{{"input", {3, "x", 4, 5}}}, "input", Json::array({3, 4})},
      {{{"input", {"x", -1, 2.0}}}, "input", Json::array()},
      {{{"output", "Outputs 3-4"}}, "output", "out 3-4"},
      {{{"output", "monitor"}}, "output", "monitor"},
      {{{"midi_channel", 16}}, "midi_ch", 16},
      {{{"midi_in", "Keys"}}, "midi_in", "Keys"},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["track"] = t;
    Json out = changes("track_set", args);
    EXPECT_EQ(out[c.field], c.want) << c.args.dump();
  }
  // A bus given by name is stored as its id, so the answer is compared with the id of the second
  // track; "master" stays a word.
  EXPECT_EQ(ok("track_set", {{"track", t}, {"output", "verb"}})["output"], engine->project().tracks[1].id);
  EXPECT_EQ(ok("track_set", {{"track", t}, {"output", "master"}})["output"], "master");
  // Numbers that are no whole channel, and wrong types, change nothing.
  for (const Json& v : {Json(-1), Json(2.5), Json(3.0), Json("4")})
    unchanged("track_set", {{"track", t}, {"midi_channel", v}});
  unchanged("track_set", {{"track", t}, {"volume_db", "loud"}, {"mute", 1}, {"name", 7}});
  // midi_in of another type, or "any", clears the port.
  EXPECT_FALSE(changes("track_set", {{"track", t}, {"midi_in", "ANY"}}).contains("midi_in"));
  // The port is set again so that the next call has something to clear; without it that call would
  // change nothing.
  ok("track_set", {{"track", t}, {"midi_in", "Keys"}});
  EXPECT_FALSE(changes("track_set", {{"track", t}, {"midi_in", 5}}).contains("midi_in"));
}

TEST_F(TrackCmds, SetErrors) {
  const std::string t = add_track("audio", "Lead");
  const std::string bus = add_track("bus", "Verb");
  // Other is a plain audio track, there to be refused as an output and as the target of a send.
  add_track("audio", "Other");
  // Each row holds the arguments and the exact error. Arguments that are no object read as if no
  // track were given. Channel 17 is an error, unlike the -1 of the test before, which is ignored.
  // The last row checks that a very long name comes back whole in the message.
  const Json cases[][2] = {
      {Json::object(), "missing 'track'"},
      {Json::array({1, 2}), "missing 'track'"},
      {{{"track", 5}}, "missing 'track'"},
      {{{"track", t}, {"midi_channel", 17}}, "midi_channel is 1-16, or 0 for all channels"},
      {{{"track", t}, {"output", "Other"}}, "a track can only output to \"master\" or a bus track"},
      {{{"track", t}, {"sends", {{{"level_db", -6}}}}}, "send needs 'bus'"},
      {{{"track", t}, {"sends", {5}}}, "send needs 'bus'"},
      {{{"track", t}, {"sends", {{{"bus", "Other"}}}}},
       "sends go to bus tracks — create one with track_add kind=bus"},
      {{{"track", bus}, {"output", "master"}}, "buses always output to master for now"},
      {{{"track", bus}, {"sends", {{{"bus", "Verb"}}}}},
       "a bus cannot send to another bus yet: put the sends on the tracks that feed this bus instead"},
      {{{"track", std::string(100000, 'x')}},
       "no track '" + std::string(100000, 'x') + "'. Tracks: Lead (" + t + "), Verb (" + bus + "), Other (" +
           engine->project().tracks[2].id + ")"},
  };
  for (const auto& c : cases) fails("track_set", c[0], c[1].get<std::string>());
  // A bus may clear its sends; a send level defaults to -12 and is clamped.
  unchanged("track_set", {{"track", bus}, {"sends", Json::array()}});
  // Two sends to the same bus are both kept, in the order given, and the one addressed by name is
  // stored with the id.
  Json out =
      changes("track_set", {{"track", t}, {"sends", {{{"bus", "Verb"}}, {{"bus", bus}, {"level_db", 99}}}}});
  EXPECT_EQ(out["sends"], Json::parse(R"([{"bus":")" + bus + R"(","level_db":-12.0},{"bus":")" + bus +
                                      R"(","level_db":12.0}])"));
}

TEST_F(TrackCmds, SetWithTheSameValuesAddsNoStep) {
  const std::string t = add_track("audio", "Lead");
  ok("track_set", {{"track", t}, {"volume_db", -6}});
  // Whether a step is added depends on the values and not on which fields are present: -6 and
  // "Lead" are already stored.
  unchanged("track_set", {{"track", t}, {"volume_db", -6}, {"name", "Lead"}});
}

TEST_F(TrackCmds, MidiInputResolution) {
  // The port list is passed in, so the matching can be tested without any MIDI hardware.
  const std::vector<std::string> ports = {"Keystation 49", "nanoKEY Studio", "IAC Bus 1"};
  struct Case {
    Json given;
    Json want;  // the stored argument; a string result is the error
    bool error = false;
  };
  // Blank text and "All" mean no particular port and become null. A full name matches in any case
  // and takes the port's own spelling; a part of a name is enough if one port has it. "Launchkey"
  // fits no port and is kept as given. "k" occurs in Keystation and nanoKEY but not in "IAC Bus
  // 1", so the error names just the first two.
  const Case cases[] = {
      {"  ", nullptr},
      {"All", nullptr},
      {"keystation 49", "Keystation 49"},
      {"nano", "nanoKEY Studio"},
      {"Launchkey", "Launchkey"},
      {"k", "'k' matches several MIDI inputs: Keystation 49, nanoKEY Studio", true},
  };
  for (const auto& c : cases) {
    auto r = commands::resolve_midi_in({{"track", "x"}, {"midi_in", c.given}}, ports);
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.want.get<std::string>());
    } else {
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r.value()["midi_in"], c.want) << c.given.dump();
    }
  }
  // A value that is no string passes through untouched; track_set is what turns it into a cleared
  // port.
  auto untouched = commands::resolve_midi_in({{"track", "x"}, {"midi_in", 3}}, ports);
  EXPECT_EQ(untouched.value()["midi_in"], 3);
}

TEST_F(TrackCmds, SetInstrument) {
  const std::string audio = add_track("audio", "Gtr");
  const std::string inst = add_track("instrument", "Keys");
  // The kind of track is checked before the type: no type is given here, yet the error is about
  // the track.
  fails("track_set_instrument", {{"track", audio}},
        "instruments go on instrument tracks (track_add kind=instrument)");
  fails("track_set_instrument", {{"track", inst}}, "missing 'type'");
  fails("track_set_instrument", {{"type", "synth"}}, "missing 'track'");
  fails("track_set_instrument", {{"track", inst}, {"type", "compressor"}},
        "'Compressor' is an effect, not an instrument — use fx_add");
  fails("track_set_instrument", {{"track", inst}, {"type", "synth"}, {"params", 3}},
        "'params' must be an object of name → number");
  // The message goes on with the list of plugins, so the start and the closing hint are checked
  // separately and the full list can grow without breaking the test.
  auto r = run("track_set_instrument", {{"track", inst}, {"type", "nope"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("unknown plugin 'nope'. Built-in: eq, compressor", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("(no third-party plugins scanned yet — run plugins_scan)"), std::string::npos);
  auto bad_param =
      run("track_set_instrument", {{"track", inst}, {"type", "synth"}, {"params", {{"nope", 1}}}});
  ASSERT_FALSE(bad_param.ok());
  EXPECT_EQ(bad_param.error().rfind("'synth' has no parameter 'nope'", 0), 0u) << bad_param.error();

  // Track and plugin names are both matched in any case, and the answer carries the plugin's own
  // type text, "tide". The id must be the one now on the track, so that later commands can address
  // the new device.
  Json device = changes("track_set_instrument", {{"track", "keys"}, {"type", "Tide"}});
  EXPECT_EQ(device["type"], "tide");
  EXPECT_EQ(engine->project().tracks[1].instrument->id, device["id"]);
}

TEST_F(TrackCmds, MasterVolume) {
  // The master stops at +6 dB, where a track may go up to +12; both end at -60.
  EXPECT_EQ(changes("master_set", {{"volume_db", 20}}), Json({{"volume_db", 6.0}}));
  EXPECT_EQ(changes("master_set", {{"volume_db", -90}}), Json({{"volume_db", -60.0}}));
  // The call before was clamped to -60, so asking for -60 now finds the value already there and
  // adds no undo step.
  unchanged("master_set", {{"volume_db", -60}});
  fails("master_set", Json::object(), "missing number 'volume_db'");
  fails("master_set", {{"volume_db", "6"}}, "missing number 'volume_db'");
}

TEST_F(TrackCmds, DeeplyNestedArgumentsAreJustWrongTypes) {
  Json deep = Json::array();
  // Each pass wraps the value in one more array, 500 levels in all. The command has to see that it
  // is no string without walking down into it or failing.
  for (int i = 0; i < 500; ++i) deep = Json::array({deep});
  const std::string t = add_track("audio", "Lead");
  // An object as `input` is ignored, whereas an array without usable channels would empty the
  // list.
  unchanged("track_set", {{"track", t}, {"name", deep}, {"input", Json::object()}, {"output", deep}});
}

}  // namespace
}  // namespace edits_test
