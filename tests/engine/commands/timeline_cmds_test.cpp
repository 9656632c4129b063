// Meter, loop and click-track commands through the engine.

#include <gtest/gtest.h>

#include "engine/model/project.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Bars count from 1 in the commands but from 0 in the model, so the change at bar 9 is stored with
// bar 8. Entry 0 of meters is the meter of bar 1 and is not counted in changes, which is why one
// change shows up as meters[1].
TEST(MeterCommands, SetGetMoveAndRemove) {
  cmdtest::Harness h;
  json r = h.ok("meter_set", {{"bar", 9}, {"sig", "7/8"}});
  EXPECT_EQ(r["changes"], 1);
  EXPECT_EQ(r["meters"][1]["bar"], 9);
  EXPECT_EQ(r["meters"][1]["sig"], "7/8");
  // 7/8 holds 7 * 4 / 8 = 3.5 quarter notes. The change begins after eight 4/4 bars of 2 s, at 16
  // s.
  EXPECT_EQ(r["meters"][1]["bar_quarter_notes"], 3.5);
  EXPECT_EQ(r["meters"][1]["time"], 16.0);
  EXPECT_EQ(r["at"]["bar"], 9);
  EXPECT_EQ(h.engine->project().tempo.sigs[0].bar, 8u);

  // "from" names a bar: the text "9" must not be read as a time before the handler sees it.
  r = h.ok("meter_set", {{"bar", 13}, {"from", "9"}});
  EXPECT_EQ(r["meters"][1]["bar"], 13);
  EXPECT_EQ(r["meters"][1]["sig"], "7/8");
  r = h.ok("meter_set", {{"bar", 5}, {"num", 5}, {"den", 4}});
  EXPECT_EQ(r["changes"], 2);
  r = h.ok("meter_get", {{"bar", "bar 9"}});
  // With 5/4 set at bar 5, bars 1 to 4 take 4 * 2 = 8 s and bars 5 to 8 take 4 * 2.5 = 10 s, so
  // bar 9 starts at 18 s. It reads 5/4 because the 7/8 change was moved on to bar 13.
  EXPECT_EQ(r["at"], json::parse(R"({"bar": 9, "beat_note": 4, "beats": 5, "length_s": 2.5, "sig": "5/4",
                                     "start": 18.0})"));
  r = h.ok("meter_get", {{"bar", 1}});
  EXPECT_EQ(r["at"], json::parse(R"({"bar": 1, "beat_note": 4, "beats": 4, "length_s": 2.0, "sig": "4/4",
                                     "start": 0.0})"));
  r = h.ok("meter_remove", {{"bar", 5}});
  EXPECT_EQ(r["changes"], 1);
  // Without a bar the command sets the meter of bar 1, which the project keeps in time_sig and not
  // in the list of changes.
  h.ok("meter_set", {{"sig", "3/4"}});
  EXPECT_EQ(h.engine->project().time_sig, (tempo::Sig{3, 4}));
  // The all flag wins over bar: bar 1 on its own would be refused, but here the remaining change
  // is removed.
  r = h.ok("meter_remove", {{"all", true}, {"bar", 1}});
  EXPECT_EQ(r["changes"], 0);
}

// The cases share one harness, so the text and undo depth taken beforehand are compared once at
// the end: a refused command that left a trace in either would show there.
TEST(MeterCommands, ErrorsChangeNothing) {
  cmdtest::Harness h;
  h.ok("meter_set", {{"bar", 5}, {"sig", {3, 4}}});
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  struct Case {
    const char* name;
    json args;
    std::string want;
  };
  // num and den count only as a pair of whole numbers, so 5.0 is refused like a missing den. A
  // text number too large to read gets the general sentence, while the oversized pairs are quoted
  // back with the numbers given.
  const Case cases[] = {
      {"meter_set", {{"bar", 5}, {"num", 5}}, "give num and den together, or sig like \"17/8\""},
      {"meter_set",
       {{"bar", 5}, {"num", 5.0}, {"den", 4}},
       "give num and den together, or sig like \"17/8\""},
      {"meter_set", {{"sig", nullptr}}, "a meter looks like \"17/8\" or [17, 8]"},
      {"meter_set", {{"sig", "7-8"}}, "a meter looks like \"17/8\" or [17, 8]"},
      {"meter_set", {{"sig", "17/6"}}, "17/6: the bottom number must be 1, 2, 4, 8, 16 or 32"},
      {"meter_set", {{"sig", "0/4"}}, "0/4: the top number must be 1 to 32"},
      {"meter_set", {{"sig", "33/4"}}, "33/4: the top number must be 1 to 32"},
      {"meter_set", {{"sig", "99999999999/4"}}, "a meter looks like \"17/8\" or [17, 8]"},
      // A pair past 32 bits is refused as given, never wrapped into range (2^32 + 4 would read 4).
      {"meter_set", {{"sig", {4294967300ULL, 4}}}, "4294967300/4: the top number must be 1 to 32"},
      {"meter_set",
       {{"bar", 5}, {"num", 4}, {"den", 4294967300ULL}},
       "4/4294967300: the bottom number must be 1, 2, 4, 8, 16 or 32"},
      {"meter_set", {{"sig", {4, 4, 4}}}, "a meter looks like \"17/8\" or [17, 8]"},
      {"meter_set",
       {{"bar", 3}, {"from", 1}},
       "bar 1's meter cannot move; set a change at another bar instead"},
      {"meter_set", {{"bar", 3}, {"from", 7}}, "there is no meter change at bar 7"},
      {"meter_set", {{"bar", 3}}, "give the meter: sig \"17/8\", or num and den"},
      {"meter_get", {{"bar", 0}}, "bars count from 1"},
      {"meter_get", {{"bar", "nine"}}, "bar is a bar number from 1"},
      {"meter_get", {{"bar", "nan"}}, "bar is a bar number from 1"},
      {"meter_set", {{"bar", "inf"}, {"sig", "7/8"}}, "bar is a bar number from 1"},
      {"meter_remove", json::object(), "give the bar of the change to remove"},
      {"meter_remove", {{"bar", 1}}, "bar 1 always has a meter: set it with meter_set bar 1 instead"},
      {"meter_remove", {{"bar", 9}}, "there is no meter change at bar 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.err(c.name, c.args), c.want) << c.name << " " << c.args;
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), depth);
  // Text spellings of one meter.
  for (const json& sig : {json(" 17 / 8 "), json("+17/8"), json({17, 8})}) {
    EXPECT_EQ(h.ok("meter_set", {{"bar", 2}, {"sig", sig}})["at"]["sig"], "17/8") << sig;
  }
}

TEST(LoopCommands, SetAndNudge) {
  cmdtest::Harness h;
  struct Case {
    json args;
    double start, end;
  };
  // Bare numbers are seconds and are put in order, and a negative start is raised to 0. In bars
  // the second number is where the loop stops, not the last bar inside it: 9-17 runs from 16 s to
  // 32 s, eight bars. Bar 0 is taken as the start of the song, and 0-4 ends where bar 4 begins, at
  // 3 * 2 = 6 s.
  const Case cases[] = {
      {{{"start", 17}, {"end", 9}}, 9, 17},
      {{{"start", -4}, {"end", 2}}, 0, 2},
      {{{"bars", "9-17"}}, 16, 32},
      {{{"bars", "9\u201317"}}, 16, 32},
      {{{"bars", "0-4"}}, 0, 6},
      {{{"start", "bar 9"}, {"end", "bar 17"}}, 16, 32},
  };
  for (const Case& c : cases) {
    const json r = h.ok("loop_set", c.args);
    EXPECT_EQ(r["loop_start"], c.start) << c.args;
    EXPECT_EQ(r["loop_end"], c.end) << c.args;
    EXPECT_EQ(r["loop_enabled"], true);
  }
  json r = h.ok("loop_set", {{"bars", "9-17"}});
  EXPECT_EQ(r["from"], "9.1");
  EXPECT_EQ(r["to"], "17.1");
  EXPECT_EQ(r["length_beats"], 32.0);
  r = h.ok("loop_nudge");
  EXPECT_EQ(r["from"], "10.1");
  EXPECT_EQ(r["to"], "18.1");
  // A nudge back past the start of the song stops at bar 1 instead of failing.
  r = h.ok("loop_nudge", {{"bars", -20}});
  EXPECT_EQ(r["from"], "1.1");
  // A fractional count still lands on a bar line: 1.5 takes the start from 1.1 to 3.1, two bars
  // on.
  r = h.ok("loop_nudge", {{"edge", "start"}, {"bars", 1.5}});
  EXPECT_EQ(r["from"], "3.1");
  EXPECT_EQ(h.err("loop_nudge", {{"edge", "end"}, {"bars", -8}}), "that would leave the loop empty");
  EXPECT_EQ(h.err("loop_nudge", {{"edge", "middle"}}), "edge is both, start or end, not 'middle'");
  // Setting a loop turns it on, as the table above checks, unless enabled says otherwise.
  r = h.ok("loop_set", {{"enabled", false}, {"start", 0}, {"end", 4}});
  EXPECT_EQ(r["loop_enabled"], false);
  EXPECT_EQ(h.err("loop_set", {{"start", 5}, {"end", 5.0005}}), "the loop needs a start before its end");
  EXPECT_EQ(h.err("loop_set", {{"bars", "9"}}), "bars looks like \"9-17\"");
  EXPECT_EQ(h.err("loop_set", {{"clip", "nope"}}), "no clip 'nope'");
  EXPECT_EQ(h.err("loop_set", {{"start", true}}), "start is seconds or a bar");
}

TEST(LoopCommands, NudgeIntoAShorterBarAndClipSpans) {
  cmdtest::Harness h;
  h.add_tracks(1);
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.tracks[0].clips.push_back(model::Clip::audio("a", "x", 2, 4));
                 p.tracks[0].clips.push_back(model::Clip::audio("b", "x", 10, 2));
                 return json::object();
               }).ok());
  const model::Project p = h.engine->project();
  // The clips run from 2 to 6 s and from 10 to 12 s, and the loop spans both with the gap between.
  // Clips win over bars: 1-2 would have given 0 to 2 s.
  json r = h.ok("loop_set", {{"clips", {p.tracks[0].clips[0].id, p.tracks[0].clips[1].id}}, {"bars", "1-2"}});
  EXPECT_EQ(r["loop_start"], 2.0);
  EXPECT_EQ(r["loop_end"], 12.0);
  // Beat 4 of a 4/4 bar nudged into a 3/4 bar lands on the bar line that ends it.
  h.ok("meter_set", {{"bar", 3}, {"sig", "3/4"}});
  // Beat 4 is three beats into bar 2, at 3.5 s. Three beats into the 3/4 bar 3 is already its end,
  // hence bar 4 beat 1; the loop end at 20 s stays clear of the moved start.
  h.ok("loop_set", {{"start", "bar 2 beat 4"}, {"end", 20}});
  r = h.ok("loop_nudge", {{"edge", "start"}});
  EXPECT_EQ(r["from"], "4.1");
}

TEST(ClickTrackCommands, AddAndSet) {
  cmdtest::Harness h;
  EXPECT_EQ(h.err("click_set", {{"sound", "wood"}}), "there is no click track: add one with click_track_add");
  json r = h.ok("click_track_add");
  EXPECT_EQ(r["name"], "Click");
  EXPECT_EQ(r["output"], "monitor");
  const std::string id = r["track"];
  const model::Project p = h.engine->project();
  EXPECT_EQ(p.tracks.back().color, "#9aa1ab");
  EXPECT_EQ(p.tracks.back().instrument->type, "click");
  r = h.ok("track_add", {{"kind", "click"}, {"name", "Drummer"}});
  EXPECT_EQ(r["name"], "Drummer");
  r = h.ok("click_set", {{"sound", "wood"}});
  // With two click tracks present and none named, click_set changes the first one, not the newer
  // Drummer.
  EXPECT_EQ(r["track"], id);
  EXPECT_EQ(r["sound"], "wood");
  h.add_tracks(1);
  EXPECT_EQ(h.err("click_set", {{"track", "T0"}}), "'T0' is not a click track (click_track_add makes one)");
  const std::size_t depth = h.undo_depth();
  EXPECT_EQ(h.err("click_track_add", {{"sound", "gong"}}), "no click sound 'gong': beep, wood, tick or bell");
  EXPECT_EQ(h.undo_depth(), depth);
}

// track_add's kind names a click track in any letter case; every other kind is a plain track.
TEST(ClickTrackCommands, TrackAddKindInAnyCaseMakesAClickTrack) {
  struct Case {
    json kind;
    bool click;
  };
  // The word clicks shows that the whole kind must match, and 7 that a kind that is no text is
  // accepted and makes a plain track.
  const Case cases[] = {{"click", true},  {"Click", true},   {"CLICK", true},
                        {"audio", false}, {"clicks", false}, {7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.dump());
    cmdtest::Harness h;
    // A click track answers with its "track"; any other kind with the track record itself.
    const json r = h.ok("track_add", {{"kind", c.kind}});
    const std::string id = r.contains("track") ? r["track"] : r["id"];
    const model::Project p = h.engine->project();
    const model::Track* t = p.track(id);
    ASSERT_NE(t, nullptr);
    const bool click = t->instrument && t->instrument->type == "click";
    EXPECT_EQ(click, c.click);
  }
}

}  // namespace
