// The shared argument helpers: track references and new track names, notes, grids and
// units, strength, and reading arguments by type.

#include <cmath>

#include "engine/catalog/args.h"
#include "engine/commands/grid.h"
#include "engine/commands/note_arg.h"
#include "engine/commands/strength_arg.h"
#include "engine/commands/track_ref.h"
#include "engine/model/project.h"
#include "engine/util/json_number.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Builds a project whose tracks hold the given ids and names in list order. The ids are set by
// hand, so a test can make one track's id equal to another track's name.
model::Project with_tracks(std::initializer_list<std::pair<const char*, const char*>> tracks) {
  model::Project p = model::Project::new_("T", 48000);
  for (auto [id, name] : tracks) {
    model::Track t;
    t.id = id;
    t.name = name;
    p.tracks.push_back(t);
  }
  return p;
}

TEST(ResolveTrack, IdFirstThenUnicodeCaseFreeName) {
  // The third track's id is the first track's name, so the reference "Bass" fits both of them. Two
  // tracks share the name "Vox", so only their ids can tell them apart.
  const model::Project p = with_tracks({{"trk_aaaaaa", "Bass"},
                                        {"trk_bbbbbb", "Drums"},
                                        {"Bass", "Keys"},
                                        {"trk_cccccc", "Vox"},
                                        {"trk_dddddd", "Vox"},
                                        {"trk_eeeeee", "ÉCHO Ä"}});
  // One of `id` and `error` is set in each case, and a non-null `id` selects the success branch of
  // the loop.
  struct Case {
    const char* ref;
    const char* id = nullptr;  // null: the error below
    const char* error = nullptr;
  };
  // "Bass" finds the track with that id, but "bass" matches no id exactly and falls through to the
  // name, giving trk_aaaaaa. The accented name needs more than ASCII case folding. A reference is
  // not trimmed, so " drums" fails, and the error lists the tracks in project order as name and
  // id.
  const Case cases[] = {
      {"trk_bbbbbb", "trk_bbbbbb", nullptr},
      {"drums", "trk_bbbbbb", nullptr},
      {"DRUMS", "trk_bbbbbb", nullptr},
      {"Bass", "Bass", nullptr},  // an id wins over a name
      {"bass", "trk_aaaaaa", nullptr},
      {"écho ä", "trk_eeeeee", nullptr},
      {"trk_cccccc", "trk_cccccc", nullptr},
      {"vox", nullptr, "several tracks are named 'vox' — use the track id"},
      {" drums", nullptr,
       "no track ' drums'. Tracks: Bass (trk_aaaaaa), Drums (trk_bbbbbb), Keys (Bass), Vox (trk_cccccc), Vox "
       "(trk_dddddd), ÉCHO Ä (trk_eeeeee)"},
  };
  for (const Case& c : cases) {
    auto r = commands::resolve_track(p, c.ref);
    if (c.id) {
      ASSERT_TRUE(r.ok()) << c.ref << ": " << r.error();
      EXPECT_EQ(*r, c.id) << c.ref;
    } else {
      ASSERT_FALSE(r.ok()) << c.ref;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // With no tracks the error keeps its "Tracks: " heading and lists nothing after it.
  auto none = commands::resolve_track(model::Project::new_("E", 48000), "x");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no track 'x'. Tracks: ");
}

TEST(TrackNames, FreeAndUniqueNamesIgnoreAsciiCase) {
  // For "DRUMS" the plain name and the number 2 are both taken in another case, so the result is
  // "DRUMS 3" in the caller's spelling. A free name such as "Bass" comes back without a number.
  // unique_track_name numbers even in an empty project, starting at 1, and takes the first gap:
  // "Take 2", although "take 3" exists.
  const model::Project p = with_tracks({{"a", "Drums"}, {"b", "drums 2"}, {"c", "Take 1"}, {"d", "take 3"}});
  EXPECT_EQ(commands::free_track_name(p, "DRUMS"), "DRUMS 3");
  EXPECT_EQ(commands::free_track_name(p, "Bass"), "Bass");
  EXPECT_EQ(commands::unique_track_name(p, "Take"), "Take 2");
  EXPECT_EQ(commands::unique_track_name(model::Project::new_("E", 48000), "Take"), "Take 1");
}

TEST(AudioClipIds, SkipsMidiClips) {
  // The MIDI clip stands between two audio clips, so the check also covers the order of the ids
  // returned.
  std::vector<model::Clip> clips = {model::Clip::audio("a", "ast_1", 0, 1), model::Clip::midi("m", {}, 0, 1),
                                    model::Clip::audio("b", "ast_2", 1, 1)};
  EXPECT_EQ(commands::audio_clip_ids(clips), (std::vector<std::string>{clips[0].id, clips[2].id}));
}

TEST(ReadNote, ClampsAndRefuses) {
  const char* k_no_pitch = "note needs pitch";
  // The number fields count only when `error` is null; the loop moves on before reading them for a
  // refused note.
  struct Case {
    json in;
    const char* error = nullptr;
    int pitch = 0, velocity = 0;
    double start = 0, length = 0;
  };
  // Out-of-range values are clamped: pitch 200 to 127, velocity 0 to 1 and 300 to 127, start -2 to
  // 0, length 0 to 0.01. A missing or unreadable velocity or length takes its default, 100 or 1
  // beat, so velocity 64.5 gives 100. Pitch is stricter: 60.0, -1 and texts are refused, even
  // "62".
  const Case cases[] = {
      {{{"pitch", 200}, {"start", 1}, {"velocity", 0}}, nullptr, 127, 1, 1.0, 1.0},
      {{{"pitch", 60}, {"start", -2}, {"length", 0}}, nullptr, 60, 100, 0.0, 0.01},
      {{{"pitch", 0}, {"start", 0.5}, {"length", 2.5}, {"velocity", 300}}, nullptr, 0, 127, 0.5, 2.5},
      {{{"pitch", 64}, {"start", 1}, {"velocity", 64.5}, {"length", "long"}}, nullptr, 64, 100, 1.0, 1.0},
      {{{"pitch", 60.0}, {"start", 1}}, k_no_pitch},
      {{{"pitch", -1}, {"start", 1}}, k_no_pitch},
      {{{"pitch", "C4"}, {"start", 1}}, k_no_pitch},
      {{{"pitch", "62"}, {"start", 1}}, k_no_pitch},
      {{{"start", 1}}, k_no_pitch},
      {json::array({60, 1}), k_no_pitch},
      {{{"pitch", 60}}, "note needs start (beats)"},
      {{{"pitch", 60}, {"start", "1"}}, "note needs start (beats)"},
  };
  for (const Case& c : cases) {
    auto r = commands::read_note(c.in);
    if (c.error) {
      ASSERT_FALSE(r.ok()) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
      // A refused note has no value to compare.
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.in << r.error();
    EXPECT_EQ(r->pitch, c.pitch) << c.in;
    EXPECT_EQ(r->velocity, c.velocity) << c.in;
    EXPECT_DOUBLE_EQ(r->start, c.start) << c.in;
    EXPECT_DOUBLE_EQ(r->length, c.length) << c.in;
  }
}

TEST(ReadNote, ExpressionCurves) {
  // Each inner pair begins with a number, so nlohmann::json builds arrays of two numbers here and
  // not objects.
  auto r = commands::read_note({{"pitch", 60}, {"start", 0}, {"bend", {{0, 0}, {0.5, 2}}}});
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->expr.has_value());
  EXPECT_EQ(r->expr->bend, (std::vector<model::ExprPoint>{{0, 0}, {0.5, 2}}));
  EXPECT_TRUE(r->expr->slide.empty());
  // An empty curve leaves `expr` unset, so a note without expression has one form. A curve of the
  // wrong type refuses the whole note, unlike a bad velocity or length, which falls back to its
  // default.
  auto empty = commands::read_note({{"pitch", 60}, {"start", 0}, {"bend", json::array()}});
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty->expr.has_value());
  auto bad = commands::read_note({{"pitch", 60}, {"start", 0}, {"pressure", "high"}});
  EXPECT_FALSE(bad.ok());
}

TEST(Grid, BeatsOfGridTexts) {
  // A fraction is a part of a whole note of 4 beats: 1/16 is 4 / 16 = 0.25. T takes two thirds, so
  // 1/8T is 0.5 * 2 / 3 = 1/3; a dot or D takes one and a half, so 1/2d is 2 * 1.5 = 3. A plain
  // number is already in beats.
  const std::pair<const char*, double> good[] = {
      {"1/16", 0.25}, {" 1/8T ", 1.0 / 3.0}, {"1/8t", 1.0 / 3.0}, {"1/4.", 1.5}, {"1/4D", 1.5},
      {"1/2d", 3.0},  {"0.5", 0.5},          {"2", 2.0},          {"3/4", 3.0},  {"1/1", 4.0}};
  for (auto [text, beats] : good) {
    auto r = commands::grid_beats(text);
    ASSERT_TRUE(r.ok()) << text << r.error();
    EXPECT_DOUBLE_EQ(*r, beats) << text;
  }
  // Texts without a slash get the long message that quotes them; broken fractions get the bare
  // "bad grid". The comparison is on the full text, so the two forms must stay distinct.
  const std::pair<const char*, const char*> bad[] = {
      {"eighth", "bad grid 'eighth' — use e.g. 1/16, 1/8T"},
      {"0", "bad grid '0' — use e.g. 1/16, 1/8T"},
      {"-1", "bad grid '-1' — use e.g. 1/16, 1/8T"},
      {"", "bad grid '' — use e.g. 1/16, 1/8T"},
      {"0/4", "bad grid"},
      {"a/4", "bad grid"},
      {"1/x", "bad grid"},
      {"1/", "bad grid"},
  };
  for (auto [text, error] : bad) {
    auto r = commands::grid_beats(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error(), error);
  }
}

TEST(Grid, UnitsAreBeatsBarsOrGrids) {
  // Both the word and 1/1 set the `bar` flag, which lets a caller tell a bar from a fixed number
  // of beats.
  auto bars = commands::unit_beats("  Bars ");
  ASSERT_TRUE(bars.ok());
  EXPECT_TRUE(bars->bar);
  auto one = commands::unit_beats("1/1");
  ASSERT_TRUE(one.ok());
  EXPECT_TRUE(one->bar);
  auto beat = commands::unit_beats("BEAT");
  ASSERT_TRUE(beat.ok());
  EXPECT_FALSE(beat->bar);
  EXPECT_EQ(beat->beats, 1.0);
  auto grid = commands::unit_beats("1/8");
  ASSERT_TRUE(grid.ok());
  EXPECT_EQ(grid->beats, 0.5);
  auto bad = commands::unit_beats("fortnight");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "bad grid 'fortnight' — use e.g. 1/16, 1/8T");
  // The grid parser reads the trimmed, lower-cased text, and its error quotes that text.
  auto shouted = commands::unit_beats(" Fortnight ");
  ASSERT_FALSE(shouted.ok());
  EXPECT_EQ(shouted.error(), "bad grid 'fortnight' — use e.g. 1/16, 1/8T");
  auto triplet = commands::unit_beats(" 1/8T ");
  ASSERT_TRUE(triplet.ok());
  EXPECT_DOUBLE_EQ(triplet->beats, 1.0 / 3.0);
}

TEST(Strength, PercentagesAndClamping) {
  // Values above 1 are percentages, so 30 gives 0.3, while 1 itself means full strength and not
  // one percent. 150 becomes 1.5 and is clamped to 1. A text, a missing key or arguments that are
  // not an object give the default of 1.
  const std::pair<json, double> cases[] = {
      {{{"strength", 0.3}}, 0.3}, {{{"strength", 30}}, 0.3}, {{{"strength", 1}}, 1.0},
      {{{"strength", 150}}, 1.0}, {{{"strength", -5}}, 0.0}, {{{"strength", "0.5"}}, 1.0},
      {json::object(), 1.0},      {json::array({0.2}), 1.0},
  };
  for (const auto& [args, want] : cases) EXPECT_DOUBLE_EQ(stretch::cmds::strength_arg(args), want) << args;
}

TEST(Args, ReadByTypeWithMissingMessages) {
  // A value of the wrong type is reported as missing, with the same message as an absent key.
  // Integers are accepted where a number is wanted, but the text "true" is not read as a bool.
  const json args = {{"s", "text"}, {"n", 3}, {"f", 2.5}, {"b", true}, {"bs", "true"}, {"o", {{"x", 1}}}};
  EXPECT_EQ(*commands::req_str(args, "s"), "text");
  EXPECT_EQ(commands::req_str(args, "n").error(), "missing 'n'");
  EXPECT_EQ(*commands::req_f64(args, "n"), 3.0);
  EXPECT_EQ(*commands::req_f64(args, "f"), 2.5);
  EXPECT_EQ(commands::req_f64(args, "s").error(), "missing number 's'");
  EXPECT_EQ(commands::req_f64(json::array({1}), "n").error(), "missing number 'n'");
  EXPECT_EQ(commands::req_str(json("s"), "s").error(), "missing 's'");
  EXPECT_EQ(commands::arg_bool(args, "b"), true);
  EXPECT_EQ(commands::arg_bool(args, "bs"), std::nullopt);
  EXPECT_EQ(commands::arg_f64(args, "o"), std::nullopt);
  // JSON has no NaN or infinity, so such values become null.
  EXPECT_TRUE(util::finite_or_null(std::nan("")).is_null());
  EXPECT_TRUE(util::finite_or_null(INFINITY).is_null());
  EXPECT_EQ(util::finite_or_null(1.5), 1.5);
}

}  // namespace
