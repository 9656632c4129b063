// The take and take-group commands through Engine::command: gathering clips into takes,
// listing, finding groups and takes, selecting, auditioning, flattening, adding, removing and
// editing takes, with their exact results, errors and undo steps.

#include "engine/commands/takes_cmds.h"

#include <gtest/gtest.h>

#include "engine/catalog/command_spec.h"
#include "engine/commands/takes_handlers.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/wav_writer.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"
#include "tests/support/temp_dir.h"

namespace cmdtest {
namespace {

using test_support::k_rate;

// Track "Vox" (trk_0) with clips a (0..4 s, level 0.5), b (1..5 s, level 0.25) and c (8..9 s),
// and track "Keys" (trk_1).
struct Takes : ::testing::Test {
  Harness h;
  test_support::TempDir dir{"tembrix-takes"};

  // Undo steps are counted from here: three put() calls, add_tracks and the edit below make five.
  // Another edit in the set-up would shift the absolute depth that
  // FromClipsMakesAGroupDescribedInFull expects.
  void SetUp() override {
    put("ast_a", 0.5f, 4);
    put("ast_b", 0.25f, 4);
    put("ast_c", 0.1f, 1);
    h.add_tracks(2);
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      // Gives the project a real folder on disk, removed again with the fixture, for the tests
      // that write audio files.
      p.path = dir.path().string();
      p.tracks[0].name = "Vox";
      p.tracks[1].name = "Keys";
      auto clip = [](std::string id, std::string name, std::string asset, double start, double length) {
        model::Clip c = model::Clip::audio(std::move(name), std::move(asset), start, length);
        c.id = std::move(id);
        return c;
      };
      p.tracks[0].clips.push_back(clip("clip_a", "Lead", "ast_a", 0, 4));
      p.tracks[0].clips.push_back(clip("clip_b", "Vocal take 3", "ast_b", 1, 4));
      p.tracks[0].clips.push_back(clip("clip_c", "Tail", "ast_c", 8, 1));
      // Clip a alone carries a gain and a fade, so a test can tell whether gathering moves them
      // off the clip. The gain must turn up on take 1 while the clip itself goes back to 0.
      p.tracks[0].clips[0].gain_db = -3;
      p.tracks[0].clips[0].fade_in = 0.5;
      return json::object();
    }));
  }
  // The engine gets the decoded samples under the same id as the project's asset, and the two must
  // agree on length and rate: 4 s is 192000 samples in both. The asset's path leads nowhere, so
  // the sound can only come from memory. Each call adds one undo step.
  void put(const std::string& id, float level, double seconds) {
    auto a = std::make_shared<graph::AudioSource>();
    a->channels.assign(1, std::vector<float>(static_cast<std::size_t>(seconds * k_rate), level));
    h.engine->put_audio(id, a);
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      p.assets[id] = model::Asset{id,     id,     "/nowhere/" + id + ".wav",
                                  1,      k_rate, static_cast<std::uint64_t>(seconds * k_rate),
                                  seconds};
      return json::object();
    }));
  }
  // clip_a, named first, becomes the group and keeps its id; clip_b is taken off the track. Take 1
  // is therefore clip_a's audio at 0–4 s and take 2 clip_b's at 1–5 s, inside a group of 0–5 s.
  json gather() { return h.ok("takes_from_clips", {{"clips", {"clip_a", "clip_b"}}}); }
};

TEST_F(Takes, FromClipsMakesAGroupDescribedInFull) {
  const json g = gather();
  EXPECT_EQ(g["clip"], "clip_a");
  EXPECT_EQ(g["name"], "Vox takes");
  EXPECT_EQ(g["kind"], "audio");
  EXPECT_EQ(g["start"], 0.0);
  EXPECT_EQ(g["end"], 5.0);
  EXPECT_EQ(g["plays"], "the comp");
  EXPECT_EQ(g["auditioning"], nullptr);
  ASSERT_EQ(g["takes"].size(), 2u);
  // The id is generated, so it is compared with itself while the other fields are pinned. "Lead"
  // does not contain the word take and is replaced by "Take 1". The share of the comp is 0 because
  // a new group plays its last take from start to end.
  EXPECT_EQ(g["takes"][0], (json{{"take", 1},
                                 {"id", g["takes"][0]["id"]},
                                 {"name", "Take 1"},
                                 {"color", "#e3a545"},
                                 {"rating", 0},
                                 {"start", 0.0},
                                 {"end", 4.0},
                                 {"gain_db", -3.0},
                                 {"notes", nullptr},
                                 {"in_comp_seconds", 0.0},
                                 {"in_comp_percent", 0.0}}));
  EXPECT_EQ(g["takes"][1]["name"], "Vocal take 3");  // a clip named "...take..." keeps its name
  EXPECT_EQ(g["takes"][1]["start"], 1.0);
  // The share counts comp segments, not material: take 2 has no audio before 1 s but still owns
  // all 5 s.
  EXPECT_EQ(g["takes"][1]["in_comp_percent"], 100.0);
  EXPECT_EQ(g["comp"], (json::array({{{"start", 0.0},
                                      {"end", 5.0},
                                      {"take", 2},
                                      {"take_name", "Vocal take 3"},
                                      {"crossfade_ms", 0.0}}})));
  const model::Project p = h.engine->project();
  ASSERT_EQ(p.tracks[0].clips.size(), 2u);  // clip_b went into the group; clip_c stays
  // The clip's gain now sits on take 1. Leaving it here as well would apply the -3 dB twice.
  EXPECT_EQ(p.tracks[0].clips[0].gain_db, 0.0);
  EXPECT_EQ(p.tracks[0].clips[0].fade_in, 0.0);
  EXPECT_EQ(h.undo_depth(), 6u);  // one step on top of the set-up's five

  // The group plays take 2 where the comp says: from 1 s on at its level, silence before.
  auto b = h.engine->bounce("trk_0", 0, 5);
  ASSERT_TRUE(b) << b.error();
  // At 48000 samples per second, index 24000 is 0.5 s, before take 2 begins at 1 s, and 96000 is 2
  // s, inside it. The bounce passes through the track, so only a lower bound is asked of the
  // level; the clip's own audio below must be exactly 0.25.
  EXPECT_EQ(b->left[24000], 0.0f);
  EXPECT_GT(b->left[96000], 0.1f);

  // Whoever reads the clip's audio hears the comp.
  engine::StateGuard state = h.engine->lock_state();
  auto audio = engine::clip_audio(*state, "clip_a");
  ASSERT_TRUE(audio) << audio.error();
  ASSERT_EQ(audio->channels.size(), 1u);
  // The group's 5 s at 48000 samples per second, although each take is only 4 s long.
  EXPECT_EQ(audio->to, 240000u);
  EXPECT_EQ(audio->channels[0][24000], 0.0f);
  EXPECT_EQ(audio->channels[0][96000], 0.25f);
}

TEST_F(Takes, FromClipsErrors) {
  struct Case {
    json args;
    const char* error;
  };
  // Repeated ids collapse before the count, so clip_a given twice is one clip and falls under the
  // minimum of two. "Keys" has no clips yet and gets the same message.
  const Case cases[] = {
      {json::object(), "give clips (ids) or a track"},
      {{{"clips", {"clip_a", 3}}}, "clips must be clip ids"},
      {{{"clips", {"clip_a", "clip_x"}}}, "no clip 'clip_x'"},
      {{{"clips", {"clip_a", "clip_a"}}},
       "need at least two clips on 'Vox' that overlap in time to make takes from"},
      {{{"track", "Keys"}}, "need at least two clips on 'Keys' that overlap in time to make takes from"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.err("takes_from_clips", c.args), c.error) << c.args.dump();
  // clip_m differs from clip_a both in track and in kind, so the refusal below also pins the order
  // of the checks: the track is compared before the kind.
  EXPECT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
    p.tracks[1].clips.push_back(model::Clip::midi("m", {}, 0, 1));
    p.tracks[1].clips.back().id = "clip_m";
    return json::object();
  }));
  EXPECT_EQ(
      h.err("takes_from_clips", {{"clips", {"clip_a", "clip_m"}}}),
      "the clips are on different tracks — a take group lives on one track (move them with clip_move first)");
  // A clip named twice is gathered once.
  EXPECT_EQ(h.ok("takes_from_clips", {{"clips", {"clip_a", "clip_b", "clip_a"}}})["takes"].size(), 2u);
  // Takes the group apart again so that clips a and b lie stacked for the call by track.
  h.ok("undo");
  // By track: only the stacked clips are gathered.
  const json g = h.ok("takes_from_clips", {{"track", "vox"}});
  EXPECT_EQ(g["takes"].size(), 2u);
}

TEST_F(Takes, FindingGroupsAndTakes) {
  EXPECT_EQ(
      h.ok("takes_list")["note"],
      "no take groups here. Takes come from recording with the loop on (each pass is a take), recording "
      "again over a region, or takes_from_clips on clips stacked on one track");
  EXPECT_EQ(
      h.err("takes_select", {{"target", "Vox"}, {"take", 1}}),
      "track 'Vox' has no take group. Takes come from recording with the loop on, recording again over a "
      "region, or takes_from_clips on stacked clips");
  gather();
  // Naming an ordinary clip is no error when listing; the result is just empty, where takes_select
  // refuses the same clip.
  EXPECT_EQ(h.ok("takes_list", {{"target", "clip_c"}})["groups"], json::array());
  // An unknown name under 'track' neither fails nor narrows the list here: the one group still
  // comes back.
  EXPECT_EQ(h.ok("takes_list", {{"track", "nobody"}})["groups"].size(), 1u);
  EXPECT_EQ(h.ok("takes_list")["note"], "take and phrase numbers start at 1; the comp is what plays");

  // A null error marks a call that has to succeed.
  struct Case {
    json args;
    const char* error;
  };
  // A number past the last take is refused with its original value, so 2.5 is not cut down to 2,
  // while 1.9 lies within 1–2 and is accepted; which take it picks is not checked. In text, spaces
  // and case are ignored and "take 3" means number 3, but the whole text has to fit: "my take 2"
  // and "takes 2" are looked up as names. "inf" and "NaN" do not count as numbers. A target that
  // is not text (5) gives way to 'track', and 'clip' works as well.
  const Case cases[] = {
      {{{"take", 1}}, "missing 'target' (a take group's clip id, or the track it is on)"},
      {{{"target", "clip_c"}, {"take", 1}},
       "clip 'clip_c' is an ordinary clip, not a take group — gather stacked clips with takes_from_clips, or "
       "record with the loop on"},
      {{{"target", "Drums"}, {"take", 1}}, "no track 'Drums'. Tracks: Vox (trk_0), Keys (trk_1)"},
      {{{"target", "clip_a"}}, "missing 'take'"},
      {{{"target", "clip_a"}, {"take", 0}}, "no take 0 — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", 3}}, "no take 3 — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", 2.5}}, "no take 2.5 — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", 1.9}}, nullptr},
      {{{"target", "clip_a"}, {"take", "my take 2"}},
       "no take 'my take 2' — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", "take 3"}}, "no take 3 — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", "takes 2"}},
       "no take 'takes 2' — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", "take inf"}},
       "no take 'take inf' — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", "NaN"}}, "no take 'NaN' — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "clip_a"}, {"take", true}}, "'take' must be a take number or name"},
      {{{"target", "clip_a"}, {"take", nullptr}}, "'take' must be a take number or name"},
      {{{"target", 5}, {"track", "Vox"}, {"take", " TAKE 1 "}}, nullptr},
      {{{"clip", "clip_a"}, {"take", "vocal TAKE 3"}}, nullptr},
      {{{"target", "clip_a"}, {"take", " 2 "}}, nullptr},
      {{{"target", "clip_a"}, {"take", "3"}}, "no take 3 — takes: 1 (Take 1), 2 (Vocal take 3)"},
  };
  // The successful calls change the comp but neither the takes nor their names, so the lists in
  // the later messages do not depend on the order of the cases.
  for (const Case& c : cases) {
    if (c.error != nullptr) {
      EXPECT_EQ(h.err("takes_select", c.args), c.error) << c.args.dump();
    } else {
      EXPECT_TRUE(h.engine->command("takes_select", c.args)) << c.args.dump();
    }
  }
  EXPECT_EQ(h.err("takes_foo"), "unknown command 'takes_foo'");
}

// Gathering keeps what each take played at: a group's clip gain goes into its own takes, both
// when it becomes the new group and when its takes join another clip.
TEST_F(Takes, GatheringAGroupKeepsItsClipGainOnItsTakes) {
  gather();  // takes at -3 dB (clip_a's gain) and 0 dB
  // Sets the gain of the group's clip directly, apart from the gains its takes hold.
  const auto clip_gain = [&](double db) {
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      p.tracks[0].clips[0].gain_db = db;
      return json::object();
    }));
  };
  const auto gains = [](const json& g) {
    std::vector<double> out;
    for (const json& t : g["takes"]) out.push_back(t["gain_db"]);
    return out;
  };
  // With the clip at -2 dB the takes at -3 and 0 dB sound at -5 and -2 dB, and those sums become
  // their new gains; clip_c adds its own 0. clip_c does not overlap the group, yet it joins
  // because it is named by id.
  clip_gain(-2);
  EXPECT_EQ(gains(h.ok("takes_from_clips", {{"clips", {"clip_a", "clip_c"}}})),
            (std::vector<double>{-5, -2, 0}));
  h.ok("undo");
  // Sets the gain again, so the second half starts from the same -2 dB whatever the undo brought
  // back.
  clip_gain(-2);
  // Now clip_c is named first and becomes the new group, so its take leads. The old group's takes
  // follow in their own order with the same sums.
  EXPECT_EQ(gains(h.ok("takes_from_clips", {{"clips", {"clip_c", "clip_a"}}})),
            (std::vector<double>{0, -5, -2}));
}

TEST_F(Takes, SelectAndAudition) {
  gather();
  // Taken after gathering, so the counts below cover only the select and the audition, one step
  // each.
  const std::size_t depth = h.undo_depth();
  json g = h.ok("takes_select", {{"target", "Vox"}, {"take", 1}});
  EXPECT_EQ(g["comp"][0]["take"], 1);
  EXPECT_EQ(g["takes"][0]["in_comp_percent"], 100.0);
  g = h.ok("takes_audition", {{"target", "Vox"}, {"take", 2}});
  EXPECT_EQ(g["auditioning"], 2);
  EXPECT_EQ(g["plays"], "take 2 soloed");
  // Auditioning only overrides what is heard. Were the choice written into the comp, stopping the
  // audition could not bring take 1 back.
  EXPECT_EQ(g["comp"][0]["take"], 1);  // the comp is kept
  EXPECT_EQ(h.undo_depth(), depth + 2);
  h.ok("takes_audition", {{"target", "Vox"}, {"take", 2}});
  EXPECT_EQ(h.undo_depth(), depth + 2);  // nothing changed, no step
  // The audition is started anew before each value; otherwise the values after the first would
  // have nothing to stop and would pass without proving anything. "OFF" and "Comp" show that the
  // words match in upper or mixed case.
  for (const json& stop : {json(nullptr), json(0), json(""), json("OFF"), json("Comp")}) {
    h.ok("takes_audition", {{"target", "Vox"}, {"take", 2}});
    EXPECT_EQ(h.ok("takes_audition", {{"target", "Vox"}, {"take", stop}})["auditioning"], nullptr)
        << stop.dump();
  }
  // Without a take the comp plays again.
  h.ok("takes_audition", {{"target", "Vox"}, {"take", 2}});
  EXPECT_EQ(h.ok("takes_audition", {{"target", "Vox"}})["auditioning"], nullptr);
  // The surrounding spaces are not trimmed here, so this is looked up as a take name, and the
  // error quotes it with its spaces.
  EXPECT_EQ(h.err("takes_audition", {{"target", "Vox"}, {"take", " none "}}),
            "no take ' none ' — takes: 1 (Take 1), 2 (Vocal take 3)");
  h.ok("takes_audition", {{"target", "Vox"}, {"take", 2}});
  // Selecting ends a running audition; otherwise take 2 would go on sounding although take 1 had
  // just been chosen.
  EXPECT_EQ(h.ok("takes_select", {{"target", "Vox"}, {"take", 1}})["auditioning"], nullptr);
}

TEST_F(Takes, FlattenRendersTheCompAndUnflattenBringsItBack) {
  gather();
  h.ok("takes_select", {{"target", "Vox"}, {"take", 1}});
  // Bounced before flattening, as the reference for the comparison below. Flattening changes what
  // the clip plays from, so it could not be taken afterwards.
  auto before = h.engine->bounce("trk_0", 0, 5);
  ASSERT_TRUE(before);
  const json f = h.ok("takes_flatten", {{"target", "Vox"}});
  EXPECT_EQ(f["flattened"], true);
  EXPECT_EQ(f["takes_kept"], 2);
  EXPECT_EQ(f["note"], "plays as an ordinary clip now; takes_unflatten restores the take lanes");
  const model::Project p = h.engine->project();
  const model::Clip& c = p.tracks[0].clips[0];
  // A flattened group plays a rendered file through the clip's own asset, like an ordinary clip,
  // while the takes are kept alongside for takes_unflatten.
  EXPECT_EQ(c.asset, f["asset"].get<std::string>());
  EXPECT_TRUE(std::filesystem::exists(p.assets.at(*c.asset).path));
  auto after = h.engine->bounce("trk_0", 0, 5);
  ASSERT_TRUE(after);
  // Compared sample for sample without tolerance, so the rendered file may not round, shift or
  // fade anything.
  EXPECT_EQ(after->left, before->left);  // exactly what the comp played

  EXPECT_EQ(h.err("takes_flatten", {{"target", "Vox"}}), "already flattened");
  const char* flat =
      "this comp is flattened — takes_unflatten brings the take lanes back, then it can be changed";
  EXPECT_EQ(h.err("takes_select", {{"target", "Vox"}, {"take", 2}}), flat);
  EXPECT_EQ(h.err("take_remove", {{"target", "Vox"}, {"take", 2}}), flat);
  // Renaming passes while selecting and removing are refused: a name does not alter what the comp
  // plays, so the rendered file stays true to it.
  EXPECT_EQ(h.ok("take_rename", {{"target", "Vox"}, {"take", 2}, {"name", "Best"}})["takes"][1]["name"],
            "Best");
  const json g = h.ok("takes_list")["groups"][0];
  EXPECT_EQ(g["flattened"], true);
  EXPECT_EQ(g["plays"], "the flattened clip");

  // Gathering refuses a flattened comp, but a clip of the other kind anywhere in the list is
  // named first.
  EXPECT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
    // Placed on the same track as the others, so that the check for different tracks does not
    // answer first.
    p.tracks[0].clips.push_back(model::Clip::midi("m", {}, 10, 1));
    p.tracks[0].clips.back().id = "clip_v";
    return json::object();
  }));
  EXPECT_EQ(h.err("takes_from_clips", {{"clips", {"clip_c", "clip_a"}}}),
            "one of those is a flattened comp — takes_unflatten it first");
  EXPECT_EQ(h.err("takes_from_clips", {{"clips", {"clip_c", "clip_a", "clip_v"}}}),
            "audio and MIDI clips cannot share a take group");

  const json u = h.ok("takes_unflatten", {{"target", "Vox"}});
  EXPECT_EQ(u["flattened"], false);
  // The asset is cleared so that the clip plays from its takes again instead of the rendered file.
  EXPECT_FALSE(h.engine->project().tracks[0].clips[0].asset);
  EXPECT_EQ(h.err("takes_unflatten", {{"target", "Vox"}}), "this take group is not flattened");
}

// The group check the editing commands run: a plain clip first, then a flattened comp.
TEST(TakeGroupCheck, RefusesAPlainClipAndAFlattenedComp) {
  model::Clip plain;
  model::Clip group;
  // An empty set of takes is enough to count as a group; the check asks whether takes exist, not
  // how many. The copy for `flat` is made before flat_at is set, so `group` stays editable.
  group.takes.emplace();
  model::Clip flat = group;
  // A value of 0.0 already means flattened, so the check must not treat zero as unset.
  flat.takes->flat_at = 0.0;
  EXPECT_TRUE(takes::commands::editable_group(group));
  const auto no_group = takes::commands::editable_group(plain);
  ASSERT_FALSE(no_group);
  EXPECT_EQ(no_group.error(), "not a take group");
  const auto flattened = takes::commands::editable_group(flat);
  ASSERT_FALSE(flattened);
  EXPECT_EQ(flattened.error(),
            "this comp is flattened — takes_unflatten brings the take lanes back, then it can be changed");
}

TEST_F(Takes, AddRemoveAndSetTakes) {
  // A file added to a plain clip makes a group of two takes; the comp still plays take 1.
  const auto path = dir / "extra.wav";
  // Half a second at 48000 samples per second, which gives the end of 0.5 expected below.
  std::vector<float> samples(24000, 0.2f);
  // write_wav takes a span of channel spans, and neither owns data: `samples` and `channel` both
  // have to live through the call.
  std::span<const float> channel(samples);
  ASSERT_TRUE(media::write_wav(path, std::span<const std::span<const float>>(&channel, 1), 32, 48000));
  EXPECT_EQ(h.err("take_add", {{"target", "clip_c"}}), "missing 'path'");
  // A start before the timeline is held at 0. The group, which was clip_c at 8–9 s, therefore
  // grows to 0–9 s.
  json g = h.ok("take_add", {{"target", "clip_c"}, {"path", path.string()}, {"start", -3}});
  EXPECT_EQ(g["added"], 2);
  EXPECT_EQ(g["takes"][1]["start"], 0.0);
  EXPECT_EQ(g["takes"][1]["end"], 0.5);
  // The group's origin moved back to the new take; the comp's first segment reaches back
  // with it, so take 1 still plays alone (silent before its material).
  EXPECT_EQ(
      g["comp"],
      (json::array(
          {{{"start", 0.0}, {"end", 9.0}, {"take", 1}, {"take_name", "Take 1"}, {"crossfade_ms", 0.0}}})));

  // clip_c's group lies on the same track but is not named, so clips a and b still form a group of
  // their own under clip_a.
  gather();
  EXPECT_EQ(h.ok("take_remove", {{"target", "clip_a"}, {"take", 2}})["removed"], "Vocal take 3");
  // A group keeps at least one take; the refusal points to deleting the clip instead.
  EXPECT_EQ(h.err("take_remove", {{"target", "clip_a"}, {"take", 1}}),
            "this is the only take — delete the clip instead (clip_delete)");

  struct Case {
    json set;
    const char* key;
    json want;
  };
  // Ratings are held to 0–5 and lose their fraction (2.6 becomes 2, not 3), and gain stops at 24
  // dB. Text is trimmed, and a colour left blank by that falls back to the first take's default.
  // The cases run on the same take, each checking only the field it sets.
  const Case cases[] = {
      {{{"rating", 9}}, "rating", 5},
      {{{"rating", 2.6}}, "rating", 2},
      {{{"rating", -1}}, "rating", 0},
      {{{"gain_db", 30}}, "gain_db", 24.0},
      {{{"color", "#112233"}}, "color", "#112233"},
      {{{"color", "  "}}, "color", "#e3a545"},
      {{{"name", "  Best "}}, "name", "Best"},
  };
  for (const Case& c : cases) {
    json args = c.set;
    args["target"] = "clip_a";
    args["take"] = 1;
    EXPECT_EQ(h.ok("take_set", args)["takes"][0][c.key], c.want) << c.set.dump();
  }
  const std::size_t depth = h.undo_depth();
  // A call that sets nothing succeeds but leaves no undo step, so the user never has to undo a
  // change that did nothing.
  h.ok("take_set", {{"target", "clip_a"}, {"take", 1}});
  EXPECT_EQ(h.undo_depth(), depth);
  // Unlike a blank colour, a blank name has no default to fall back to and is refused.
  EXPECT_EQ(h.err("take_set", {{"target", "clip_a"}, {"take", 1}, {"name", " "}}), "a take needs a name");
  EXPECT_EQ(h.err("take_rename", {{"target", "clip_a"}, {"take", 1}}), "missing 'name'");
}

TEST_F(Takes, CompSetPaintsRangesByHand) {
  gather();
  struct Case {
    json args;
    const char* error;
  };
  // These run on the fresh comp of one segment. The third case gives a start without an end, and
  // the fifth spans only 1 ms, which is too short to paint. The sixth opens with a valid segment,
  // so it fails only after one has been accepted.
  const Case cases[] = {
      {{{"target", "Vox"}}, "missing 'segments': [{take, phrase}] or [{take, start, end}]"},
      {{{"target", "Vox"}, {"segments", json::array()}}, "give at least one segment"},
      {{{"target", "Vox"}, {"segments", {{{"take", 1}, {"start", 2}}}}},
       "each segment needs a take and either a phrase number or start and end (timeline seconds, end after "
       "start)"},
      {{{"target", "Vox"}, {"segments", {{{"take", 7}, {"start", 1}, {"end", 2}}}}},
       "no take 7 — takes: 1 (Take 1), 2 (Vocal take 3)"},
      {{{"target", "Vox"}, {"segments", {{{"take", 1}, {"start", 1}, {"end", 1.001}}}}},
       "that range is empty"},
      // A failing later segment leaves nothing of the earlier ones.
      {{{"target", "Vox"}, {"segments", {{{"take", 1}, {"start", 0}, {"end", 1}}, {{"take", 1}}}}},
       "each segment needs a take and either a phrase number or start and end (timeline seconds, end after "
       "start)"},
  };
  // The whole project as text, so that a trace left by any refused call would show, not just a
  // change in the comp.
  const std::string before = h.text();
  for (const Case& c : cases) EXPECT_EQ(h.err("takes_comp_set", c.args), c.error) << c.args.dump();
  EXPECT_EQ(h.text(), before);

  // Without snapping the edges stay where they were asked for. The start of -1 is held at the
  // group's 0, so take 1 is painted over 0–2 s and take 2 keeps 2–5 s.
  json g =
      h.ok("takes_comp_set",
           {{"target", "Vox"}, {"snap", "none"}, {"segments", {{{"take", 1}, {"start", -1}, {"end", 2}}}}});
  EXPECT_EQ(g["set"], (json::array({{{"take", 1}, {"start", 0.0}, {"end", 2.0}}})));
  // A range past the group's end paints nothing and reports the range held inside the group.
  const json past =
      h.ok("takes_comp_set",
           {{"target", "Vox"}, {"snap", "none"}, {"segments", {{{"take", 2}, {"start", 7}, {"end", 8}}}}});
  // Both 7 and 8 are held at the group's end, 5.0, and the range shrinks to nothing. Here that is
  // reported rather than refused, and the comp stays as it was.
  EXPECT_EQ(past["set"], (json::array({{{"take", 2}, {"start", 5.0}, {"end", 5.0}}})));
  EXPECT_EQ(past["comp"], g["comp"]);
  EXPECT_EQ(
      g["comp"][1],
      (json{
          {"start", 2.0}, {"end", 5.0}, {"take", 2}, {"take_name", "Vocal take 3"}, {"crossfade_ms", 10.0}}));
  g = h.ok("takes_comp_set", {{"target", "Vox"},
                              {"crossfade_ms", 800},
                              {"segments", {{{"take", "take 2"}, {"start", 1}, {"end", 1.5}}}}});
  // Painting take 2 over 1–1.5 s splits take 1's 0–2 s, so the pieces at 1–1.5 s and 1.5–2 s are
  // 0.5 s each. A crossfade cannot exceed the shorter segment beside it, so 800 ms becomes 500 ms
  // at both joins. The value sits on the segment that starts at the join, which is why the first
  // segment's is 0.
  EXPECT_EQ(g["comp"][1]["crossfade_ms"], 500.0);
  EXPECT_EQ(g["comp"][2]["crossfade_ms"], 500.0);
}

TEST_F(Takes, BoundaryMovesAndCrossfades) {
  gather();
  EXPECT_EQ(h.err("takes_boundary", {{"target", "Vox"}, {"index", 1}}),
            "the comp is one take from start to end — there is no boundary to move");
  // Take 1 over 0–2 s and take 2 over the rest give exactly one boundary, which the cases and
  // moves below share.
  h.ok("takes_comp_set", {{"target", "Vox"}, {"segments", {{{"take", 1}, {"start", 0}, {"end", 2}}}}});
  struct Case {
    json args;
    const char* error;
  };
  const Case cases[] = {
      {{{"target", "Vox"}}, "give the boundary's index (from 1) or a time near it"},
      {{{"target", "Vox"}, {"index", 0}}, "no boundary 0 — the comp has 1"},
      {{{"target", "Vox"}, {"index", 2.5}}, "no boundary 2.5 — the comp has 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.err("takes_boundary", c.args), c.error) << c.args.dump();
  // With a single boundary, 1.9 is taken as 1 while 2.5 above is refused, so the fraction is
  // dropped before the number is compared with the count.
  json g = h.ok("takes_boundary", {{"target", "Vox"}, {"index", 1.9}, {"time", 3}});
  EXPECT_EQ(g["comp"][0]["end"], 3.0);
  g = h.ok("takes_boundary", {{"target", "Vox"}, {"near", 4}, {"time", 60}});
  // The time of 60 s is held 4 ms before the group's end at 5.0, so take 2 keeps a sliver and the
  // boundary does not vanish.
  EXPECT_EQ(g["comp"][1]["start"], 4.996);
  // 'near' finds the closest boundary however far away it is: 0 still reaches the one at 4.996.
  // With no 'time' only the crossfade changes, and the 4 ms segment after the boundary cuts 40 ms
  // down to 4.
  g = h.ok("takes_boundary", {{"target", "Vox"}, {"near", 0}, {"crossfade_ms", 40}});
  EXPECT_EQ(g["comp"][1]["start"], 4.996);
  EXPECT_EQ(g["comp"][1]["crossfade_ms"], 4.0);  // limited to the shorter neighbour
  // A quiet zero crossing of constant takes is where the pull toward the time is strongest.
  g = h.ok("takes_boundary", {{"target", "Vox"}, {"index", 1}, {"time", 2}, {"snap", "zero"}});
  // One sample of leeway, about 0.02 ms at 48000 samples per second, because snapping lands on
  // whole samples.
  EXPECT_NEAR(g["comp"][1]["start"].get<double>(), 2.0, 1.0 / k_rate);
}

TEST(TakesCatalogue, FourteenEntriesInOrderWithSortedSchemas) {
  const auto list = commands::specs_of(takes::commands::command_list());
  // Stops the test on a wrong count, since the loop and the checks below index up to entry 13.
  ASSERT_EQ(list.size(), 14u);
  const char* names[] = {"takes_list",      "takes_score",      "takes_comp_auto", "takes_comp_set",
                         "takes_boundary",  "takes_select",     "takes_audition",  "takes_flatten",
                         "takes_unflatten", "takes_from_clips", "take_add",        "take_remove",
                         "take_rename",     "take_set"};
  // The position matters as well as the name: the numbered checks below rely on this order, so a
  // command inserted in the middle shifts them.
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(list[i].name, names[i]);
  // Listing and scoring leave the project alone and are marked read-only; takes_comp_auto, the
  // next entry, is not.
  EXPECT_TRUE(list[0].read_only);
  EXPECT_TRUE(list[1].read_only);
  EXPECT_FALSE(list[2].read_only);
  EXPECT_EQ(list[13].schema["required"], (json{"target", "take"}));
  // The handler still goes back to the comp when the take is left out.
  EXPECT_EQ(list[6].schema["required"], (json{"target", "take"}));
  EXPECT_EQ(list[5].schema["properties"]["take"],
            (json{{"description", "Take number (1 = first lane), or its name or id."}}));
  // The 28 characters are the opening brace, the quoted key, the colon and "fals", which is enough
  // to show that the alphabetically first key leads the schema and that its value is false.
  EXPECT_EQ(list[0].schema.dump().substr(0, 28), R"({"additionalProperties":fals)");
}

}  // namespace
}  // namespace cmdtest
