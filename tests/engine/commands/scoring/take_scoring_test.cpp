// Take scoring and automatic comping through Engine::command, on takes sung by the demo
// singer: two clean passes and one that comes in late on the first line and sings the held
// note of the second line sharp. The report's numbers, texts and ranking, the comp the scores
// choose, phrase-numbered comp segments and the errors.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/engine/engine.h"
#include "engine/takes/synth.h"
#include "tests/engine/commands/harness.h"

namespace cmdtest {
namespace {

constexpr std::uint32_t k_rate = 48000;

// The first two lines of the built-in verse: 16 beats at 120 bpm, 8 s.
takes::synth::Song two_lines() {
  takes::synth::Song s = takes::synth::Song::verse(120);
  // Two phrases are what the tests below count on: two entries in each report, and phrase 3 as the
  // first number that names nothing.
  s.phrases.resize(2);
  return s;
}

// Each test starts from one track, "Lead Vox", holding a single take group made from three sung
// passes. Takes 1 and 2 have no flaw; take 3 has one in each phrase, so the tests know beforehand
// which take must lose and why.
struct Scoring : ::testing::Test {
  Harness h;

  void SetUp() override {
    using takes::synth::Flaw;
    using takes::synth::FlawKind;
    put("ast_1", takes::synth::sing(two_lines(), k_rate, 1, {}));
    put("ast_2", takes::synth::sing(two_lines(), k_rate, 2, {}));
    // Flaws count phrases from 0: the first makes phrase 1 come in 0.06 s late, the second puts
    // phrase 2 off by 40 cents. The report is later checked for 60 ms and 40 cents.
    put("ast_3", takes::synth::sing(two_lines(), k_rate, 3,
                                    {Flaw{0, FlawKind::late, 0.06f}, Flaw{1, FlawKind::pitch, 40.0f}}));
    h.add_tracks(1);
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      p.tracks[0].name = "Lead Vox";
      for (int i = 1; i <= 3; ++i) {
        // All three clips cover 0 to 8 s, so they lie on top of each other as passes of the same
        // lines. Fixed ids let the tests name them.
        model::Clip c = model::Clip::audio("Pass " + std::to_string(i), "ast_" + std::to_string(i), 0, 8);
        c.id = "clip_" + std::to_string(i);
        p.tracks[0].clips.push_back(c);
      }
      return json::object();
    }));
    // Gathering comes last, as it needs the clips in place. The group keeps the id of the first
    // clip, which is why later calls target clip_1.
    h.ok("takes_from_clips", {{"clips", {"clip_1", "clip_2", "clip_3"}}});
  }
  // Registers one mono take under the same id in two places: the samples go to the engine, the
  // asset record into the project. A clip refers to the id, so both must agree.
  void put(const std::string& id, std::vector<float> samples) {
    // The length is read before the samples are moved away, since the asset record still needs it
    // afterwards.
    const auto n = samples.size();
    auto a = std::make_shared<graph::AudioSource>();
    a->channels.push_back(std::move(samples));
    h.engine->put_audio(id, a);
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      // The path names no real file; the audio is what put_audio was given. The last two fields
      // are the length in frames and in seconds, n / k_rate.
      p.assets[id] =
          model::Asset{id, id, "/nowhere/" + id + ".wav", 1, k_rate, n, static_cast<double>(n) / k_rate};
      return json::object();
    }));
  }
  // Takes are numbered from 1 but the array starts at 0, so take 3 is read from index 2.
  static double score_of(const json& phrase, int take) {
    return phrase["takes"][take - 1]["score"].get<double>();
  }
};

TEST_F(Scoring, CleanPassesScoreAboveTheLateAndSharpOne) {
  const json r = h.ok("takes_score", {{"target", "Lead Vox"}});
  EXPECT_EQ(r["clip"], "clip_1");
  EXPECT_EQ(r["track"], "Lead Vox");
  EXPECT_EQ(r["material"], "vocal");
  EXPECT_EQ(r["weights"], (json{{"pitch", 1.0}, {"timing", 0.6}, {"consistency", 0.4}}));
  EXPECT_EQ(
      r["how_to_use"],
      "takes_comp_auto builds a comp from these scores; takes_comp_set {segments:[{take, phrase}]} sets "
      "phrases by hand; takes_select uses one take throughout");
  const json& phrases = r["phrases"];
  ASSERT_EQ(phrases.size(), 2u) << r.dump(1);
  // The spans tile the group; the sound of line two begins near beat 8.5 (4.25 s).
  EXPECT_EQ(phrases[0]["start"], 0.0);
  EXPECT_EQ(phrases[1]["end"], 8.0);
  // One phrase ends exactly where the next starts, so painting phrases by number leaves no gap or
  // overlap.
  EXPECT_EQ(phrases[0]["end"], phrases[1]["start"]);
  EXPECT_NEAR(phrases[1]["sounds_from"].get<double>(), 4.25, 0.05);
  for (const json& p : phrases) {
    EXPECT_LT(score_of(p, 3), score_of(p, 1)) << p.dump(1);
    EXPECT_LT(score_of(p, 3), score_of(p, 2)) << p.dump(1);
    EXPECT_NE(p["best"], 3);
    EXPECT_EQ(p["in_comp"], 3);  // the last gathered clip plays until a comp is made
    // Pins the number of fields in a take's entry, so adding or dropping one shows up here.
    EXPECT_EQ(p["takes"][0].size(), 10u);
  }
  // Line one: take 3 comes in 60 ms late; line two: its held note is 40 cents sharp.
  const json& late = phrases[0]["takes"][2];
  EXPECT_NEAR(late["timing_ms"].get<double>(), 60, 8) << late.dump();
  // Finding the text at position 2 means exactly two characters stand before it, as in "60 ms
  // late".
  EXPECT_EQ(late["reasons"][0].get<std::string>().find(" ms late"), 2u) << late.dump();
  const json& sharp = phrases[1]["takes"][2];
  EXPECT_NEAR(sharp["pitch_cents"].get<double>(), 40, 8) << sharp.dump();
  EXPECT_NE(sharp["reasons"][0].get<std::string>().find("cents sharp on the held "), std::string::npos)
      << sharp.dump();

  const json& ranking = r["ranking"];
  ASSERT_EQ(ranking.size(), 3u);
  EXPECT_EQ(ranking[2]["take"], 3);
  EXPECT_EQ(ranking[2]["name"], "Take 3");
  EXPECT_EQ(ranking[2]["phrases_with_problems"], 2);
  EXPECT_EQ(ranking[2]["phrases_best"], 0);
  EXPECT_EQ(r["best_single_take"], ranking[0]["take"]);
  // The clean takes share the two best phrases, either 2 and 0 or 1 and 1. Which of them wins is
  // left open, as only take 3 is made to be worse.
  EXPECT_EQ(ranking[0]["phrases_best"].get<int>() + ranking[1]["phrases_best"].get<int>(), 2);

  // One note per phrase and take, in phrase order and then take order.
  const json& notes = r["notes"];
  ASSERT_EQ(notes.size(), 6u);
  EXPECT_EQ(notes[0].get<std::string>().rfind("take 1 phrase 1: ", 0), 0u);
  EXPECT_EQ(notes[5].get<std::string>().rfind("take 3 phrase 2: ", 0), 0u);
  EXPECT_NE(notes[5].get<std::string>().find("cents sharp"), std::string::npos);

  // Reading the scores changes nothing.
  EXPECT_EQ(h.ok("takes_score", {{"target", "clip_1"}}), r);
}

TEST_F(Scoring, ArgumentsSetMaterialAndWeights) {
  struct Case {
    json args;
    const char* material;
    json weights;
  };
  // Material is matched loosely ("Vocals" is vocal), and a value that is not text gives the same
  // result as vocal. For weights, -1 is raised to 0, the text "1" reads as a number, and 2 passes
  // unchanged.
  const Case cases[] = {
      {{{"material", "Vocals"}}, "vocal", {{"pitch", 1.0}, {"timing", 0.6}, {"consistency", 0.4}}},
      {{{"material", "drums"}}, "drums", {{"pitch", 0.0}, {"timing", 1.0}, {"consistency", 0.5}}},
      {{{"material", 3}}, "vocal", {{"pitch", 1.0}, {"timing", 0.6}, {"consistency", 0.4}}},
      {{{"material", "bass"}, {"pitch", -1}, {"timing", "1"}, {"consistency", 2}},
       "bass",
       {{"pitch", 0.0}, {"timing", 1.0}, {"consistency", 2.0}}},
  };
  for (const Case& c : cases) {
    // The table is const, so the target is added to a copy; the messages below still print the
    // case's own arguments.
    json args = c.args;
    args["target"] = "clip_1";
    const json r = h.ok("takes_score", args);
    EXPECT_EQ(r["material"], c.material) << c.args.dump();
    EXPECT_EQ(r["weights"], c.weights) << c.args.dump();
  }
}

TEST_F(Scoring, ErrorsInTheSystemsWords) {
  EXPECT_EQ(h.err("takes_score", {{"target", "clip_1"}, {"material", "singer"}}),
            "unknown material 'singer' — vocal, instrument, bass or drums");
  // The grid reader's own texts: the short one for a fraction that does not read.
  EXPECT_EQ(h.err("takes_score", {{"target", "clip_1"}, {"grid", "1/7q"}}), "bad grid");
  EXPECT_EQ(h.err("takes_score", {{"target", "clip_1"}, {"grid", "eighth"}}),
            "bad grid 'eighth' — use e.g. 1/16, 1/8T");
  EXPECT_EQ(h.err("takes_comp_set", {{"target", "clip_1"}, {"segments", {{{"take", 2}, {"phrase", 3}}}}}),
            "no phrase 3 — there are 2 (see takes_score)");
  // Phrases are numbered from 1, so 0 is refused like a number past the end.
  EXPECT_EQ(h.err("takes_comp_set", {{"target", "clip_1"}, {"segments", {{{"take", 2}, {"phrase", 0}}}}}),
            "no phrase 0 — there are 2 (see takes_score)");
  // A number past the signed range is still a phrase number, and names none.
  EXPECT_EQ(h.err("takes_comp_set",
                  {{"target", "clip_1"}, {"segments", {{{"take", 2}, {"phrase", 9223372036854775808ull}}}}}),
            "no phrase 9223372036854775808 — there are 2 (see takes_score)");
  // A phrase number must be an integer: 2.0 is read as a range segment.
  EXPECT_EQ(h.err("takes_comp_set", {{"target", "clip_1"}, {"segments", {{{"take", 2}, {"phrase", 2.0}}}}}),
            "each segment needs a take and either a phrase number or start and end (timeline seconds, end "
            "after start)");
  // The takes end at 8 s, so a range from 20 to 30 s touches no phrase.
  EXPECT_EQ(h.err("takes_comp_auto", {{"target", "clip_1"}, {"start", 20}, {"end", 30}}),
            "no phrase in that range — see takes_score for where the phrases are");
  // Only the clip's kind changes while its takes still point at audio, so the refusal follows from
  // the kind. This step comes last because the clip cannot be scored afterwards.
  EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
    p.tracks[0].clips[0].kind = model::ClipKind::midi;
    return json::object();
  }));
  const std::string midi =
      "scoring listens to audio takes; for MIDI takes choose by ear with takes_audition and set the comp "
      "with "
      "takes_comp_set or takes_select";
  EXPECT_EQ(h.err("takes_score", {{"target", "clip_1"}}), midi);
  EXPECT_EQ(h.err("takes_comp_auto", {{"target", "clip_1"}}), midi);
}

TEST_F(Scoring, CompAutoPicksACleanPassForEveryLine) {
  const json r = h.ok("takes_comp_auto", {{"target", "Lead Vox"}});
  EXPECT_EQ(r["clip"], "clip_1");
  EXPECT_EQ(r["material"], "vocal");
  // No tuning arguments were passed, so these three values are the defaults the command reports
  // back.
  EXPECT_EQ(r["stay"], 0.2);
  EXPECT_EQ(r["close_enough_points"], 5.0);
  EXPECT_EQ(r["switch_cost_points"], 4.0);
  EXPECT_EQ(r["note"],
            "non-destructive: every take is intact; change any phrase with takes_comp_set, or undo");
  ASSERT_EQ(r["choices"].size(), 2u) << r.dump(1);
  ASSERT_EQ(r["explanation"].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& c = r["choices"][i];
    EXPECT_NE(c["take"], 3) << c.dump(1);
    EXPECT_EQ(c["phrase"], i + 1);
    // Each choice lists the scores of all three takes, including those passed over.
    EXPECT_EQ(c["scores"].size(), 3u);
    const std::string line = r["explanation"][i];
    // rfind with position 0 can only match at the start of the line, so this is a prefix check.
    EXPECT_EQ(line.rfind("phrase " + std::to_string(i + 1) + " → take ", 0), 0u) << line;
    EXPECT_NE(line.find(". Passed over "), std::string::npos) << line;
    EXPECT_NE(line.find("take 3: "), std::string::npos) << line;
  }
  for (const json& t : r["takes_used"]) EXPECT_NE(t, 3);
  EXPECT_EQ(r["comp"].front()["start"], 0.0);
  EXPECT_EQ(r["comp"].back()["end"], 8.0);
  // A comp of n pieces has n - 1 joins, so one take used throughout reports 0 switches.
  EXPECT_EQ(r["switches"], r["comp"].size() - 1);
  // The scores now name the comp's takes, and undo brings back the old comp.
  const json after = h.ok("takes_score", {{"target", "clip_1"}});
  for (const json& p : after["phrases"]) EXPECT_NE(p["in_comp"], 3);
  h.ok("undo");
  const json before = h.ok("takes_score", {{"target", "clip_1"}});
  for (const json& p : before["phrases"]) EXPECT_EQ(p["in_comp"], 3);
}

TEST_F(Scoring, CompSetPaintsAPhraseByNumber) {
  // The phrase boundary is found from the audio, so it is read from the report here rather than
  // written as a fixed time.
  const json phrases = h.ok("takes_score", {{"target", "clip_1"}})["phrases"];
  // Take 1 throughout is a known starting point: painting phrase 2 with take 2 must then leave
  // exactly two pieces.
  h.ok("takes_select", {{"target", "clip_1"}, {"take", 1}});
  const json r = h.ok("takes_comp_set", {{"target", "clip_1"}, {"segments", {{{"take", 2}, {"phrase", 2}}}}});
  // The phrase number comes back resolved to seconds. Phrase 2 is the last one, so its span runs
  // to the end of the group at 8 s.
  EXPECT_EQ(r["set"], (json{{{"take", 2}, {"start", phrases[1]["start"]}, {"end", 8.0}}}));
  ASSERT_EQ(r["comp"].size(), 2u);
  EXPECT_EQ(r["comp"][1]["take"], 2);
  EXPECT_EQ(r["comp"][1]["start"], phrases[1]["start"]);
}

TEST_F(Scoring, ATakeWithoutLoadedAudioHasNoAudioInEveryPhrase) {
  EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
    // takes[1] is take 2. Its new asset id was never given to put, so the take stays in the group
    // with nothing to listen to.
    p.tracks[0].clips[0].takes->takes[1].asset = "ast_missing";
    return json::object();
  }));
  const json r = h.ok("takes_score", {{"target", "clip_1"}});
  ASSERT_FALSE(r["phrases"].empty());
  // A silent take does not fail the command or drop out of the report: it scores 0 in each phrase
  // with a single reason, and so ranks last, below the flawed take 3.
  for (const json& p : r["phrases"]) {
    EXPECT_EQ(p["takes"][1]["score"], 0.0);
    EXPECT_EQ(p["takes"][1]["reasons"], (json{"no audio"}));
  }
  EXPECT_EQ(r["ranking"].back()["take"], 2);
  EXPECT_EQ(r["ranking"].back()["phrases_with_problems"], r["phrases"].size());
}

}  // namespace
}  // namespace cmdtest
