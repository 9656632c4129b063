// The automation and marker commands through Engine::command: results, error texts,
// nothing changed on failure, undo back to the same bytes, the catalogue entries, clips
// carrying their automation, and write passes recorded while the transport plays.

#include <gtest/gtest.h>

#include "engine/automation/write_pass.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/automation_tick_cmd.h"
#include "engine/engine/io_shared.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Runs the automation and marker commands against a small fixed project and checks the JSON they
// return, the project they leave and the undo history. Before a test body starts, SetUp puts two
// audio tracks, a bus, a send and one clip into the project; the bodies then issue commands by
// name and read lanes back with points or straight from the engine state. The transport tests have
// no audio running: they store a play flag and a sample position in the shared block and then call
// automation_tick by hand. The order of those stores, ticks and commands is therefore the scenario
// itself, and moving one changes which pass opens or ends.
struct AutomationCmds : ::testing::Test, cmdtest::Harness {
  // Sets ids by hand so that tests can compare against exact strings such as trk_Bass. The
  // expected numbers below rest on this project: clip_a covers 10 s to 20 s, which is where the
  // song end of 20 in the marker test comes from.
  void SetUp() override {
    auto r = edit([](model::Project& p) -> commands::CmdResult {
      for (const char* name : {"Bass", "Vox"}) {
        model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
        t.id = std::string("trk_") + name;
        p.tracks.push_back(std::move(t));
      }
      model::Track bus = model::Track::new_(model::TrackKind::bus, "Verb", p.tracks.size());
      bus.id = "trk_verb";
      p.tracks.push_back(std::move(bus));
      // The only send in the project. Its -6 dB is the value automation_targets must report, and
      // since Vox has none, a send lane asked for on Vox must be refused.
      p.tracks[0].sends.push_back({"trk_verb", -6});
      p.tracks[0].clips.push_back(model::Clip::audio("c", "ast_x", 10, 10));
      p.tracks[0].clips.back().id = "clip_a";
      return json::object();
    });
    // A failed edit stops here, because the tests index tracks[0] and tracks[1] without checking
    // the size.
    ASSERT_TRUE(r.ok());
  }
  // The error text, and the project left byte for byte as it was.
  std::string refused(std::string_view name, json args) {
    // Both snapshots have to be taken before the command runs. The depth is compared as well as
    // the text, since a refused command that still recorded an undo step would leave the text
    // equal and go unnoticed.
    const std::string before = text();
    const std::size_t depth = undo_depth();
    std::string e = err(name, std::move(args));
    EXPECT_EQ(text(), before) << name;
    EXPECT_EQ(undo_depth(), depth) << name;
    return e;
  }
  // Goes through automation_get rather than the model, so the points carry the rounded and
  // formatted values that a caller sees.
  json points(std::string_view target, std::string_view param = "volume") {
    return ok("automation_get", {{"target", target}, {"param", param}})["points"];
  }
};

TEST_F(AutomationCmds, SetWritesClampsAndReports) {
  // Undo depths are compared with a saved value instead of a fixed number, so edits made during
  // setup do not matter.
  const std::string before = text();
  const std::size_t depth = undo_depth();
  // The lower-case target must find the track named Bass. The first value, 20, lies above the 12
  // dB limit, and the bend of 3 lies above its limit of 1.
  json r = ok("automation_set",
              {{"target", "bass"},
               {"points", {{{"time", 2}, {"value", 20}}, {{"time", 4}, {"value", -6}, {"bend", 3}}}}});
  EXPECT_EQ(r["lane"], "volume");
  EXPECT_EQ(r["target"], "trk_Bass");
  EXPECT_EQ(r["points_total"], 2);
  EXPECT_EQ(r["highest"], 12.0);  // clamped into -60..12
  EXPECT_EQ(r["points"][0], (json{{"at", "bar 2"}, {"text", "+12.0 dB"}, {"time", 2.0}, {"value", 12.0}}));
  EXPECT_EQ(r["points"][1]["bend"], 1.0);
  // With the first point at 2 s, the lane holds that point's value back to the start, so time 0
  // reads 12 and not the fader's 0 dB.
  EXPECT_EQ(r["value_at_start"], 12.0);
  EXPECT_EQ(undo_depth(), depth + 1);
  ok("undo");
  // Equal text means that undo removes the lane again along with its points, leaving no empty lane
  // behind.
  EXPECT_EQ(text(), before);

  // Switches: an anchor at the current value, and values rounded to 0 or 1.
  r = ok("automation_set", {{"target", "Bass"},
                            {"param", "mute"},
                            {"points",
                             {{{"time", 10}, {"value", 1}},
                              {{"time", 11}, {"value", 0.4}},
                              {{"time", 12}, {"value", true}},
                              {{"time", 13}, {"value", 0.5}}}}});
  std::vector<double> values;
  for (const auto& p : r["points"]) {
    values.push_back(p["value"]);
    EXPECT_EQ(p["curve"], "hold");
  }
  // Four points go in and five come out. The leading 0 is the anchor, the unmuted state before 10
  // s; then 1 stays 1, 0.4 becomes 0, true becomes 1, and 0.5 rounds up to 1.
  EXPECT_EQ(values, (std::vector<double>{0, 1, 0, 1, 1}));

  // replace between the first and last new point; merge keeps the rest.
  ok("automation_set",
     {{"target", "Vox"},
      {"mode", "all"},
      {"points", {{{"time", 2}, {"value", 0}}, {{"time", 7}, {"value", 0}}, {{"time", 12}, {"value", 0}}}}});
  // No mode is given, so the default applies, which is replace. The new points span 5 s to 10 s,
  // so the old point at 7 s goes while those at 2 s and 12 s stay.
  ok("automation_set",
     {{"target", "Vox"}, {"points", {{{"time", 5}, {"value", -1}}, {{"time", 10}, {"value", -1}}}}});
  // What remains is 2, 5, 10 and 12 s.
  EXPECT_EQ(points("Vox").size(), 4u);
  ok("automation_set",
     {{"target", "Vox"}, {"mode", "merge"}, {"points", {{{"time", 5.0000005}, {"value", -2}}}}});
  // The merged point lies half a microsecond after the one at 5 s and must take its place. Kept as
  // a separate point it would sort to index 2, and index 1 would still read -1.
  EXPECT_EQ(points("Vox")[1]["value"], -2.0);
}

TEST_F(AutomationCmds, BadInputIsRefusedWithItsMessage) {
  // One refused call: the command, its arguments and the complete error text. The text is compared
  // whole, so a change of wording in a command has to be made here too.
  struct Case {
    const char* name;
    json args;
    std::string want;
  };
  // A valid point list, for the cases where something other than the points must cause the
  // refusal.
  const json pts = {{{"time", 1}, {"value", 0}}};
  // The cases share one project, which works because refused checks that each call leaves it
  // unchanged. Some inputs sit close to a limit: a ramp from 10 to 10.00005 s has its end after
  // its start but is still too short. Names come back normalised in one message, where FX:x is
  // reported as fx:x.
  const Case cases[] = {
      {"automation_set", {{"points", pts}}, "missing 'target' (a track or bus id/name, or \"master\")"},
      {"automation_set", {{"target", "Bass"}}, "missing 'points' (a list of { time, value })"},
      {"automation_set", {{"target", "Bass"}, {"points", {1}}}, "a point needs 'time'"},
      {"automation_set",
       {{"target", "Bass"}, {"points", {{{"time", nullptr}, {"value", 1}}}}},
       "a time must be seconds or text like \"bar 17\""},
      {"automation_set",
       {{"target", "Bass"}, {"points", {{{"time", 1}, {"value", "x"}}}}},
       "a point needs a number 'value'"},
      {"automation_set",
       {{"target", "Bass"}, {"points", {{{"time", 1}, {"value", 1}, {"curve", "exp"}}}}},
       "unknown curve 'exp' — use linear or hold"},
      {"automation_set",
       {{"target", "Bass"}, {"points", pts}, {"mode", "Replace"}},
       "unknown mode 'Replace' — use replace, merge or all"},
      {"automation_set",
       {{"target", "Nobody"}, {"points", pts}},
       "no track 'Nobody'. Tracks: Bass (trk_Bass), Vox (trk_Vox), Verb (trk_verb)"},
      {"automation_set",
       {{"target", "master"}, {"param", "pan"}, {"points", pts}},
       "the master has a volume lane and its plugins' parameters; pan and mute are per track"},
      {"automation_set",
       {{"target", "Bass"}, {"param", "FX:x"}, {"points", pts}},
       "unknown parameter 'fx:x'. Use volume, pan or mute; for a plugin parameter give 'plugin' too; for a "
       "send "
       "give 'send'"},
      {"automation_set",
       {{"target", "Vox"}, {"send", "Verb"}, {"points", pts}},
       "Vox has no send to Verb — add it first with track_set sends"},
      {"automation_set",
       {{"target", "master"}, {"send", "Verb"}, {"points", pts}},
       "the master has no sends"},
      {"automation_ramp", {{"target", "Bass"}, {"to", 1}}, "when? Give start and end, or a section"},
      {"automation_ramp",
       {{"target", "Bass"}, {"start", 10}, {"end", 10.00005}, {"to", 1}},
       "the ramp needs an end after its start"},
      {"automation_ramp", {{"target", "Bass"}, {"start", 1}, {"end", 2}}, "missing number 'to'"},
      {"automation_ramp",
       {{"target", "Bass"}, {"start", 1}, {"end", 2}, {"to", 1}, {"curve", "s"}},
       "unknown curve 's' — use linear, exp, log or hold"},
      {"automation_offset",
       {{"target", "Bass"}, {"param", "mute"}, {"delta", 1}},
       "Mute is a switch — set it with automation_set (points with value 0 or 1)"},
      {"automation_offset", {{"target", "Bass"}, {"delta", 1}}, "where? Give start and end, or a section"},
      {"automation_offset", {{"target", "Bass"}, {"start", 1}, {"end", 2}}, "missing number 'delta'"},
      {"automation_offset",
       {{"target", "Bass"}, {"start", 1}, {"end", 2}, {"delta", 1}, {"ramp", true}},
       "'ramp' is a length: seconds, or \"1 beat\""},
      {"automation_clear", json::object(), "missing 'target'"},
      {"automation_clear", {{"target", "Bass"}}, "Volume on Bass has no automation"},
      {"automation_lane", json::object(), "missing 'target'"},
      {"automation_targets", json::object(), "missing 'target'"},
      {"automation_mode",
       {{"mode", "auto"}, {"follow_clips", false}},
       "unknown mode 'auto' — use read, touch, latch or write"},
      {"automation_bogus", json::object(), "unknown command 'automation_bogus'"},
      {"marker_add", {{"time", 1}}, "missing 'name'"},
      {"marker_add", {{"name", "A"}}, "missing 'time'"},
      {"marker_set", json::object(), "missing 'marker'"},
      {"marker_remove", json::object(), "which marker? Give 'marker' (id or name) or all=true"},
  };
  // Uses EXPECT, so one wrong message does not hide the others; the name and arguments in the
  // output tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(refused(c.name, c.args), c.want) << c.name << " " << c.args;
}

TEST_F(AutomationCmds, RampOffsetAndClear) {
  // A fade to silence gets its natural shape; a fade in from silence the opposite one.
  json r = ok("automation_ramp", {{"target", "master"}, {"start", 10}, {"end", 20}, {"to", -60}});
  // The bend sits on the point that starts a segment, so the fade's shape is read from its first
  // point.
  EXPECT_EQ(r["points"][0]["bend"], 0.5);
  // Start and end are given in reverse on purpose: the command swaps them, and from_time must be
  // the smaller one, 10.
  r = ok("automation_ramp", {{"target", "Vox"}, {"start", 30}, {"end", 10}, {"from", -60}, {"to", -6}});
  EXPECT_EQ(r["from_time"], 10.0);
  // The ramp starts at index 1 here. Its 'from' of -60 differs from the level the track had until
  // then, so a point comes ahead of it.
  EXPECT_EQ(r["points"][1]["bend"], -0.5);

  // Bass has no lane yet, so the shift applies to the fader's 0 dB. 0 + 20 passes the upper limit
  // of 12, which is what produces the warning.
  r = ok("automation_offset", {{"target", "Bass"}, {"start", 10}, {"end", 20}, {"delta", 20}});
  EXPECT_EQ(r["warning"], "part of the range reached the end of the parameter's range (-∞ dB … +12.0 dB)");
  EXPECT_EQ(r["points_total"], 4);

  // Clearing 12..14 keeps the shape outside: two anchors come in, nothing counts as removed.
  r = ok("automation_clear", {{"target", "Bass"}, {"start", 12}, {"end", 14}});
  EXPECT_EQ(r, (json{{"lanes", 1}, {"points_removed", 0}}));
  r = ok("automation_clear", {{"target", "ALL"}});
  // One volume lane each on the master, Vox and Bass. Bass still counts, because clearing 12 to 14
  // s emptied only part of its lane.
  EXPECT_EQ(r["lanes"], 3);
  EXPECT_EQ(ok("automation_get")["automation"], json::array());
  const std::size_t depth = undo_depth();
  ok("automation_clear", {{"target", "all"}});  // nothing left: no undo step
  // Clearing when no lane is left succeeds instead of failing, so the depth is what shows that no
  // step was recorded.
  EXPECT_EQ(undo_depth(), depth);
}

TEST_F(AutomationCmds, LaneSwitchesModesAndGet) {
  // Showing a lane creates it even without points, which is why the model holds an entry that the
  // hide below has to drop.
  EXPECT_EQ(ok("automation_lane", {{"target", "Bass"}, {"param", "pan"}, {"shown", true}}),
            (json{{"lane", "pan"}, {"points", 0}, {"read", true}, {"shown", true}}));
  json r = ok("automation_get", {{"target", "Bass"}, {"param", "Pan"}, {"at", 3}});
  EXPECT_EQ(r["shown"], true);
  EXPECT_EQ(r["note"], "no automation: the parameter stays at C");
  EXPECT_EQ(r["value_at"], (json{{"text", "C"}, {"time", 3.0}, {"value", 0.0}}));
  ok("automation_lane", {{"target", "Bass"}, {"param", "pan"}, {"shown", false}});
  // Checked in the model, since a leftover empty lane would also change the saved project.
  EXPECT_EQ(engine->project().tracks[0].automation.lanes.size(), 0u);

  r = ok("automation_mode", {{"target", "Vox"}, {"mode", "Touch"}});
  EXPECT_EQ(r["modes"][1], (json{{"mode", "touch"}, {"name", "Vox"}, {"target", "trk_Vox"}}));
  // The three tracks take indices 0 to 2, so this is the entry after them, untouched by the change
  // to Vox.
  EXPECT_EQ(r["modes"][3]["mode"], "read");
  const std::size_t depth = undo_depth();
  ok("automation_mode", {{"target", "Vox"}, {"mode", "touch"}});
  // Setting the mode a track already has is no edit and must not add an undo step.
  EXPECT_EQ(undo_depth(), depth);
  r = ok("automation_get");
  // Vox is listed without a single lane because its mode is no longer read. Bass has neither lanes
  // nor another mode and is left out.
  EXPECT_EQ(
      r["automation"],
      (json::array(
          {{{"lanes", json::array()}, {"mode", "touch"}, {"target", "trk_Vox"}, {"target_name", "Vox"}}})));

  const json targets = ok("automation_targets", {{"target", "Bass"}});
  // Volume, pan and mute plus the one send. There are no plugins on the track, so a device added
  // in SetUp would change this count and the index below.
  ASSERT_EQ(targets.size(), 4u);
  EXPECT_EQ(targets[3], (json{{"device", "Sends"},
                              {"lane", "send:trk_verb"},
                              {"max", 12.0},
                              {"min", -60.0},
                              {"parameter", "Send to Verb"},
                              {"text", "-6.0 dB"},
                              {"unit", "dB"},
                              {"value", -6.0}}));
}

TEST_F(AutomationCmds, GesturesMakeOneUndoStep) {
  const std::size_t depth = undo_depth();
  // The three calls carry the same gesture name, so they fold into the step that the first one
  // recorded.
  for (double v : {-1.0, -2.0, -3.0}) {
    ok("automation_set",
       {{"target", "Bass"}, {"gesture", "drag"}, {"points", {{{"time", 1}, {"value", v}}}}});
  }
  EXPECT_EQ(undo_depth(), depth + 1);
  ok("automation_set", {{"target", "Bass"}, {"points", {{{"time", 1}, {"value", -4}}}}});
  // The same edit without a gesture must not join the drag before it, so it gets a step of its
  // own.
  EXPECT_EQ(undo_depth(), depth + 2);
}

TEST_F(AutomationCmds, MarkersNameSections) {
  json m = ok("marker_add", {{"name", "Verse"}, {"time", 8}});
  EXPECT_EQ(m["at"], "bar 5");
  // With no 'end' given, the section lasts until the next marker or the song's end. From 8 s to 20
  // s is 12 s, which is 6 bars of 2 s.
  EXPECT_EQ(m["end"], 20.0);  // runs to the song end
  EXPECT_EQ(m["bars"], 6.0);
  ok("marker_add", {{"name", "Chorus"}, {"time", 2}, {"end", 4}, {"color", "#ff0000"}});
  const json list = ok("marker_list");
  // Markers are listed by time and not in the order they were added: Chorus at 2 s comes before
  // Verse at 8 s.
  EXPECT_EQ(list["markers"][0]["name"], "Chorus");
  EXPECT_EQ(list["markers"][0]["region"], true);
  EXPECT_EQ(list["song_end"], 20.0);
  EXPECT_EQ(list["bar_seconds"], 2.0);
  // A section names a range for the automation commands.
  json r = ok("automation_ramp", {{"target", "Vox"}, {"section", "verse"}, {"to", -10}});
  EXPECT_EQ(r["from_time"], 8.0);
  EXPECT_EQ(r["to_time"], 20.0);
  EXPECT_EQ(ok("marker_set", {{"marker", "Verse"}, {"time", 1}})["time"], 1.0);
  // Moving Verse from 8 s to 1 s puts it ahead of Chorus at 2 s, so the list has to be sorted
  // again after a change.
  EXPECT_EQ(ok("marker_list")["markers"][0]["name"], "Verse");
  EXPECT_EQ(ok("marker_remove", {{"all", true}}), (json{{"removed", 2}}));
}

TEST_F(AutomationCmds, MarkerBarsCountBeatsUnderATempoRamp) {
  // 60 bpm gliding to 180 over the first bar: its first two beats take 1.39 s of its 2.20 s.
  ASSERT_TRUE(edit([](model::Project& p) -> commands::CmdResult {
                // Each point gives a beat, a tempo and whether the tempo glides to the next point.
                p.tempo.points = {{0, 60, true}, {4, 180, false}};
                return json::object();
              }).ok());
  const json m = ok("marker_add", {{"name", "Pickup"}, {"time", 0}, {"end", "bar 1 beat 3"}});
  // Beat 3 is two beats into a bar of four, so half a bar. Dividing seconds instead would give
  // 1.39 / 2.20, about 0.63.
  EXPECT_EQ(m["bars"], 0.5);
}

TEST_F(AutomationCmds, CatalogueHasThirteenEntriesInOrder) {
  std::vector<std::string> names;
  json marker_list;
  for (const auto& s : catalogue()) {
    // Names are collected in catalogue order, so the comparison below fails on a reordered entry
    // as well as on a missing or extra one.
    if (s.name.starts_with("automation_") || s.name.starts_with("marker_") || s.name == "sections_suggest") {
      names.push_back(s.name);
      if (s.name == "marker_list") marker_list = s.schema;
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "automation_ramp", "automation_offset", "automation_set", "automation_get",
                       "automation_clear", "automation_lane", "automation_mode", "automation_targets",
                       "marker_add", "marker_set", "marker_remove", "marker_list", "sections_suggest"}));
  // The schema is compared as a string, which also fixes the empty 'properties' and 'required'
  // that a command without arguments must still carry.
  EXPECT_EQ(marker_list.dump(),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
}

TEST_F(AutomationCmds, DeviceLanesGoWithTheirDevice) {
  // The id is chosen by the engine, so the expected lane name has to be built from this reply.
  const json fx = ok("fx_add", {{"target", "Bass"}, {"type", "utility"}});
  ok("automation_set", {{"target", "Bass"}, {"points", {{{"time", 1}, {"value", -3}}}}});
  json r = ok("automation_set", {{"target", "Bass"},
                                 {"plugin", fx["id"]},
                                 {"param", "Gain_DB"},
                                 {"points", {{{"time", 1}, {"value", -3}}}}});
  // The lane key joins the device id and the parameter's own spelling: Gain_DB is matched without
  // regard to case and stored as gain_db.
  EXPECT_EQ(r["lane"], "fx:" + fx["id"].get<std::string>() + ":gain_db");
  EXPECT_EQ(r["device"], "Utility");
  // The point list is empty here, yet the parameter name is what gets reported.
  EXPECT_EQ(refused("automation_set",
                    {{"target", "Bass"}, {"plugin", fx["id"]}, {"param", "nope"}, {"points", json::array()}}),
            "'Utility' has no parameter 'nope'. Valid: gain_db, delay_ms, polarity, mono");
  ok("fx_remove", {{"target", "Bass"}, {"plugin", fx["id"]}});
  const json lanes = ok("automation_get", {{"target", "Bass"}})["automation"][0]["lanes"];
  // Two lanes existed before the removal. The volume lane must survive, so dropping every lane on
  // the track would fail here.
  ASSERT_EQ(lanes.size(), 1u);
  EXPECT_EQ(lanes[0]["lane"], "volume");
}

TEST_F(AutomationCmds, LanesFollowMovedClips) {
  ok("automation_set",
     {{"target", "Bass"}, {"points", {{{"time", 12}, {"value", -3}}, {{"time", 25}, {"value", 0}}}}});
  // The clip moves from 10 to 12 s. The point at 12 s lay inside it and shifts by the same 2 s to
  // 14; the one at 25 s lay past the clip's end at 20 and stays.
  ok("clip_move", {{"clip", "clip_a"}, {"start", 12}});
  const json pts = points("Bass");
  EXPECT_EQ(pts[0]["time"], 14.0);
  EXPECT_EQ(pts[1]["time"], 25.0);
  ok("automation_mode", {{"follow_clips", false}});
  ok("clip_move", {{"clip", "clip_a"}, {"start", 0}});
  // The clip now covers 12 to 22 s, so the point at 14 s is inside it. It stays put only because
  // following was switched off.
  EXPECT_EQ(points("Bass")[0]["time"], 14.0);
}

TEST_F(AutomationCmds, MovesWhilePlayingAreWrittenInTouchMode) {
  ok("automation_mode", {{"target", "Bass"}, {"mode", "touch"}});
  io::Shared& shared = engine->shared();
  shared.playing.store(true);
  // Positions are in samples, and the project runs at 48000 a second.
  shared.position.store(480000);  // 10 s
  // Ticks before the move, so the playback is already known when the fader change arrives. A later
  // test covers a change that comes before the first tick.
  commands::automation_cmd::automation_tick(*engine);
  ok("track_set", {{"track", "Bass"}, {"volume_db", -6}});
  json pts = points("Bass");
  ASSERT_EQ(pts.size(), 3u);
  // The old value is pinned 20 ms before the move, otherwise the lane would slope towards -6 from
  // further back. At 2 beats a second, 9.98 s is beat 19.96 from the start, which is beat 4.96 of
  // bar 5.
  EXPECT_EQ(pts[0], (json{{"at", "bar 5 beat 4.96"}, {"text", "0.0 dB"}, {"time", 9.98}, {"value", 0.0}}));
  EXPECT_EQ(pts[1]["time"], 10.0);
  EXPECT_EQ(pts[1]["value"], -6.0);
  EXPECT_EQ(pts[2]["time"], 10.6);  // held ahead of the play position until the next tick
  // Released 0.3 s after the last move: back to the old value over 250 ms.
  shared.position.store(480000 + 48000 / 2);
  commands::automation_cmd::automation_tick(*engine);
  pts = points("Bass");
  // The tick at 10.5 s finds the move more than 0.3 s old and ends the touch there: 10.5 + 0.25 =
  // 10.75. The point held at 10.6 must not remain as the last one.
  EXPECT_EQ(pts.back()["time"], 10.75);
  EXPECT_EQ(pts.back()["value"], 0.0);
  EXPECT_TRUE(engine->lock_state()->passes.empty());
  shared.playing.store(false);
}

// In write mode a change that comes before the first tick of a playback starts its pass where
// it is heard, not where an earlier playback started: the lane before it is kept.
TEST_F(AutomationCmds, WriteChangeBeforeTheFirstTickKeepsTheEarlierLane) {
  ok("automation_set",
     {{"target", "Bass"}, {"points", {{{"time", 0}, {"value", -12}}, {{"time", 20}, {"value", 0}}}}});
  ok("automation_mode", {{"target", "Bass"}, {"mode", "write"}});
  io::Shared& shared = engine->shared();
  shared.playing.store(true);
  shared.position.store(30 * 48000);
  ok("track_set", {{"track", "Bass"}, {"volume_db", -6}});
  const json pts = points("Bass");
  // Stops the test here if points are missing, since indices 0 to 3 are read below.
  ASSERT_GE(pts.size(), 4u);
  EXPECT_EQ(pts[0]["time"], 0.0);
  EXPECT_EQ(pts[0]["value"], -12.0);
  // The point at 20 s would be lost if the pass were taken to start at 0 and written over
  // everything up to 30 s.
  EXPECT_EQ(pts[1]["time"], 20.0);
  EXPECT_EQ(pts[1]["value"], 0.0);
  EXPECT_EQ(pts[2]["time"], 29.98);
  EXPECT_EQ(pts[3]["time"], 30.0);
  EXPECT_EQ(pts[3]["value"], -6.0);
  shared.playing.store(false);
  // The tick after the stop is what closes the pass; clearing the play flag does not do it alone.
  commands::automation_cmd::automation_tick(*engine);
}

// A tick with nothing to write (stopped, or playing with no lane in write mode) only reads:
// a counted hold every 40 ms would leave each edit to compare the whole project.
TEST_F(AutomationCmds, TicksWithNothingToWriteOnlyRead) {
  io::Shared& shared = engine->shared();
  // Reading the counter must not raise it, or the equal counts expected below could not hold. That
  // is why it uses read_state and not lock_state.
  const auto holds = [&] { return engine->read_state()->holds; };
  std::uint64_t before = holds();
  commands::automation_cmd::automation_tick(*engine);
  EXPECT_EQ(holds(), before) << "stopped";
  shared.playing.store(true);
  shared.position.store(480000);
  commands::automation_cmd::automation_tick(*engine);  // the pass's start is kept
  EXPECT_TRUE(engine->read_state()->pass_open);
  // Taken afresh, because the first tick of a playback has to store the pass's start and may count
  // as a hold.
  before = holds();
  commands::automation_cmd::automation_tick(*engine);
  EXPECT_EQ(holds(), before) << "playing, no lane in write mode";
  ok("automation_set", {{"target", "Bass"}, {"points", {{{"time", 1}, {"value", -3}}}}});
  ok("automation_mode", {{"target", "Bass"}, {"mode", "write"}});
  // The two commands above change the state themselves, so the count is read again to measure the
  // tick alone.
  before = holds();
  commands::automation_cmd::automation_tick(*engine);
  EXPECT_GT(holds(), before) << "a write pass opens";
  EXPECT_FALSE(engine->read_state()->passes.empty());
  shared.playing.store(false);
  commands::automation_cmd::automation_tick(*engine);
  // Covers both records of a playback: pass_open is set while playing even when no lane is
  // written, whereas passes fills only with lanes in write mode.
  EXPECT_FALSE(engine->read_state()->pass_open);
}

// Write passes as the tick runs them: one undo step for the passes a tick opens, the lane's
// value at the play start, a jump back ending the pass and a new one opening on the next
// tick, and the stop ending it with one published change and nothing after it. A lane whose
// parameter cannot be described opens nothing and records no undo step, tick after tick.
TEST_F(AutomationCmds, WritePassesOpenAndEndWithTheTransport) {
  ok("automation_set",
     {{"target", "Bass"}, {"points", {{{"time", 0}, {"value", -12}}, {{"time", 20}, {"value", 0}}}}});
  ok("automation_mode", {{"target", "Bass"}, {"mode", "write"}});
  {
    // Placed past the edit wrapper, which drops such lanes: as a device that vanished leaves it.
    auto state = engine->lock_state();
    model::Track& vox = state->project.tracks[1];
    vox.automation.mode = automation::Mode::write;
    automation::Lane gone;
    gone.param = "fx:plg_gone:gain_db";
    gone.points.push_back({});
    vox.automation.lanes.push_back(gone);
  }
  std::size_t told = 0;
  // The listener refers to a local variable, while the engine belongs to the fixture and outlives
  // the test body. It is therefore removed again at the end.
  engine->set_listener([&told](std::uint64_t, const model::Project&) { ++told; });
  io::Shared& shared = engine->shared();
  const auto tick = [&](double seconds) {
    shared.position.store(static_cast<std::uint64_t>(seconds * 48000));
    commands::automation_cmd::automation_tick(*engine);
  };
  // Returns a copy of the passes, so the state is held only for this expression and the result
  // stays valid while further ticks change the list.
  const auto open = [&] { return engine->lock_state()->passes; };
  const std::size_t depth = undo_depth();

  shared.playing.store(true);
  tick(10.0);
  std::vector<automation::Pass> passes = open();
  // Two tracks are in write mode but only Bass opens a pass; the lane on Vox names a device that
  // does not exist.
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].target, "trk_Bass");
  EXPECT_EQ(passes[0].param, "volume");
  EXPECT_EQ(passes[0].mode, automation::Mode::write);
  ASSERT_EQ(passes[0].values.size(), 1u);
  EXPECT_DOUBLE_EQ(passes[0].values[0].first, 10.0);
  // The lane runs from -12 at 0 s to 0 at 20 s, so halfway, at 10 s, it reads -6.
  EXPECT_DOUBLE_EQ(passes[0].values[0].second, -6.0);
  EXPECT_EQ(undo_depth(), depth + 1);
  tick(10.5);
  EXPECT_EQ(open().size(), 1u);
  EXPECT_EQ(undo_depth(), depth + 1) << "one undo step per opening, not per tick";

  tick(9.0);  // more than 0.05 s before the pass's last value
  // The tick that notices the jump only ends the pass. The new one opens on the tick after it,
  // which is why its start is 9.5 and not 9.0.
  EXPECT_TRUE(open().empty());
  tick(9.5);
  passes = open();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_DOUBLE_EQ(passes[0].start, 9.5);
  EXPECT_EQ(undo_depth(), depth + 2);

  shared.playing.store(false);
  // Reset so that only changes published from the stop onwards are counted.
  told = 0;
  commands::automation_cmd::automation_tick(*engine);
  EXPECT_TRUE(open().empty());
  EXPECT_FALSE(engine->lock_state()->pass_open);
  EXPECT_EQ(told, 1u);
  commands::automation_cmd::automation_tick(*engine);
  commands::automation_cmd::automation_tick(*engine);
  EXPECT_EQ(told, 1u) << "ticks after the end publish nothing";
  EXPECT_EQ(undo_depth(), depth + 2);

  // A full history stays at its limit when a pass opens: the oldest entry makes room, so
  // repeated runs cannot grow it past what the edits keep.
  {
    // Fills the history with copies of its newest entry. It cannot be empty here, as the two
    // passes above each recorded a step, so taking back() is valid.
    auto state = engine->lock_state();
    while (state->undo.size() < commands::k_undo_limit) state->undo.push_back(state->undo.back());
  }
  shared.playing.store(true);
  // The position lies past the lane's last point at 20 s. The pass must still open, or the
  // unchanged depth below would prove nothing.
  tick(30.0);
  EXPECT_EQ(open().size(), 1u);
  EXPECT_EQ(undo_depth(), commands::k_undo_limit);
  shared.playing.store(false);
  commands::automation_cmd::automation_tick(*engine);
  engine->set_listener(nullptr);
}

}  // namespace
