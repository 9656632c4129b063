// The reference panel: its pure rules (accepted files, the report table, the match lines, curve
// smoothing, the demo song) and the panel in screenshot runs of the built program with the
// synthesised demo reference: the list, the loudness curve with its section, the tone
// comparison, the report, A/B, Match, and a file that fails to decode.
#include "app/app/reference/reference_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "engine/model/project.h"
#include "engine/model/reference.h"
#include "panels/theme.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/selection.h"

namespace {

namespace ts = test_support;
namespace ru = app::reference_ui;
using Json = nlohmann::json;

TEST(ReferencePanelRules, FilesTableValuesAndMatchLines) {
  const std::pair<const char*, bool> files[] = {{"/a/song.WAV", true},   {"/a/b.flac", true},
                                                {"x.m4a", true},         {"/a/song.wave", false},
                                                {"/a/notes.txt", false}, {"/a/noext", false}};
  for (const auto& [path, ok] : files) EXPECT_EQ(ru::accepted_audio(path), ok) << path;

  reference::Reference ref;
  ref.analysis.emplace();
  ref.analysis->integrated_lufs = -9.5;
  ref.analysis->low_side_db = -62;
  // Before a comparison: no mix values, the stored analysis as reference values.
  std::vector<ru::ReportRow> rows = ru::report_rows(&ref, std::nullopt);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5].label, "LOW END  S/M");
  EXPECT_EQ(ru::report_value(rows[0].mix), "\u2014");
  EXPECT_EQ(ru::report_value(rows[5].reference), "mono");
  // One decimal and no sign in every row, a true peak over 0 dBTP included.
  const std::pair<double, const char*> values[] = {{12.34, "12.3"}, {-9.96, "-10.0"}, {-0.04, "0.0"},
                                                   {-59.0, "mono"}, {1.5, "1.5"},     {-1.5, "-1.5"}};
  for (const auto& [v, text] : values) EXPECT_EQ(ru::report_value(v), text) << v;
  EXPECT_FALSE(ru::report_difference(rows[0]));
  // A comparison: at the tolerance is within it; beyond it is not; a section replaces the stored values.
  Json compare = {{"loudness", {{"mix_lufs", -10.0}, {"reference_lufs", -9.25}}}};
  rows = ru::report_rows(&ref, compare);
  EXPECT_EQ(ru::report_difference(rows[0]), (std::pair<std::string, bool>{"-0.5", false}));
  compare["reference"] = {{"measured", "section 8.0–20.0 s"}};
  rows = ru::report_rows(&ref, compare);
  EXPECT_EQ(ru::report_difference(rows[0]), (std::pair<std::string, bool>{"-0.8", true}));
  EXPECT_FALSE(rows[5].reference) << "no section value for the low end";

  EXPECT_EQ(ru::match_lines(std::nullopt).front().substr(0, 12), "Nothing yet.");
  const std::vector<std::string> empty = ru::match_lines(Json{{"amount_percent", 80}});
  EXPECT_EQ(empty.front(), "80 %  \u00b7  ");
  const Json match = {{"amount_percent", 80},
                      {"applied",
                       {{"tone", {{"bands", {1, 2, 3}}}},
                        {"width", {{"width", 1.1}, {"mono_below", 120}}},
                        {"loudness", {{"limiter_gain_db", 1.5}}}}},
                      {"notes", {"a note", 3}}};
  const std::vector<std::string> lines = ru::match_lines(match);
  EXPECT_EQ(lines[0],
            "80 %  \u00b7  EQ 3 bands  \u00b7  side x1.10, mono below 120 Hz  \u00b7  limiter +1.5 dB");
  EXPECT_EQ(lines[2], "a note");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines.back(), "Ctrl+Z takes the whole match back.");
}

TEST(ReferencePanelRules, SmoothingAndTheDemoSong) {
  const std::vector<panels::Vec2> two = {{0, 0}, {1, 1}};
  EXPECT_EQ(ru::smooth_curve(two).size(), 2u);
  const std::vector<panels::Vec2> pts = {{0, 0}, {6, 6}, {12, 0}, {18, 6}};
  const std::vector<panels::Vec2> s = ru::smooth_curve(pts);
  ASSERT_EQ(s.size(), 19u);
  EXPECT_FLOAT_EQ(s[6].x, 6);
  EXPECT_FLOAT_EQ(s[6].y, 6);  // the curve passes through every input point
  EXPECT_FLOAT_EQ(s.back().y, 6);

  ts::TempDir dir("tembrix-demo-song");
  platform_test::EnvGuard env;
  env.set("TMPDIR", dir.path().c_str());
  const auto first = ru::demo_reference_song();
  ASSERT_TRUE(first) << first.error();
  const std::string bytes = ts::read_file(*first);
  EXPECT_EQ(bytes.size(), 44u + 1'152'000u * 2 * 3) << "24 s of 24-bit stereo at 48 kHz";
  ASSERT_TRUE(ru::demo_reference_song());
  EXPECT_EQ(ts::read_file(*first), bytes) << "the same file bit for bit";
}

// The demo song's side buffer goes on from where the mid buffer left the generator: one run
// split in two gives the same samples, and leaves the same state, as one run in one go.
TEST(ReferencePanelRules, PinkNoiseRunsOnFromItsState) {
  ru::PinkState whole, split;
  std::vector<float> all(300), first(170), rest(130);
  ru::pink_noise(all, whole);
  ru::pink_noise(first, split);
  ru::pink_noise(rest, split);
  for (std::size_t i = 0; i < all.size(); ++i)
    ASSERT_EQ(all[i], i < first.size() ? first[i] : rest[i - first.size()]) << i;
  EXPECT_EQ(whole.x, split.x);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(whole.b[k], split.b[k]);
  float peak = 0;
  for (float v : all) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.01f);
  EXPECT_LT(peak, 1.0f) << "pink noise well inside full scale";
}

// A song of one 4-second clip on track "t1".
model::Project one_clip_song() {
  model::Project project = model::Project::new_("Mix", 48000.0);
  model::Track track;
  track.id = "t1";
  model::Clip clip;
  clip.id = "c1";
  clip.length = 4;
  track.clips.push_back(clip);
  project.tracks.push_back(track);
  return project;
}

TEST(ReferencePanelView, AMatchOrAnAddedReferenceComparesTheMixOnceThereIsASong) {
  struct Case {
    bool match;  // else an added reference
    bool song;   // the project has a clip
    bool compares;
  };
  for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, true},
                       Case{false, false, false}}) {
    model::Project project = c.song ? one_clip_song() : model::Project::new_("Mix", 48000.0);
    test_app::ViewWorld world(project);
    const app::views::ViewIo& io = world.io;
    test_app::RequestLog& requests = world.requests;
    ru::ReferencePanel panel;
    test_app::HeadlessUi ui(1200, 400);
    const auto frame = [&] {
      ui.frame({}, [&](const app::views::Area& a) { ru::reference_panel(io, panel, a); });
    };
    frame();
    if (c.match)
      ru::match_reference(requests, panel);
    else
      ru::add_reference(io, panel, {"/songs/finished.wav"});
    ASSERT_EQ(requests.sent_names(), std::vector<std::string>{c.match ? "reference_match" : "reference_add"});
    EXPECT_TRUE(panel.reference_busy);
    requests.sent[0].second(world.sink, requests, Json::object());
    EXPECT_FALSE(panel.reference_busy);
    frame();
    std::vector<std::string> want = {c.match ? "reference_match" : "reference_add"};
    if (c.compares) want.push_back("reference_compare");
    EXPECT_EQ(requests.sent_names(), want) << c.match << c.song;
    EXPECT_EQ(panel.reference_busy.has_value(), c.compares) << c.match << c.song;
    frame();  // asked for once
    EXPECT_EQ(requests.sent_names().size(), want.size());
  }
}

// The rows of the list: the cross on a row removes its reference, a click on another row
// switches the monitor to it, a click on the current one sends nothing.
TEST(ReferencePanelView, ARowsCrossRemovesItAndAnotherRowIsPlayed) {
  model::Project project = model::Project::new_("Mix", 48000.0);
  for (const char* id : {"r1", "r2"}) {
    reference::Reference ref;
    ref.id = id;
    ref.name = id;
    project.references.push_back(ref);
  }
  // 1200 wide: the list is 230 wide from x 10; row i from y 26 + 39 i, 36 high, its cross at
  // (x 220..236, 9..27 below the row's top).
  const struct Case {
    float x, y;
    std::vector<std::string> sent;
  } cases[] = {
      {228, 44, {"reference_remove"}},  // the first row's cross
      {228, 83, {"reference_remove"}},  // the second row's cross
      {100, 83, {"reference_ab"}},      // the second row
      {100, 44, {}},                    // the current reference's own row
  };
  for (const Case& c : cases) {
    test_app::ViewWorld world(project);
    ru::ReferencePanel panel;
    test_app::HeadlessUi ui(1200, 400);
    const auto frame = [&](const app::shell::RawInput& input) {
      ui.frame(input, [&](const app::views::Area& a) { ru::reference_panel(world.io, panel, a); });
    };
    frame({{test_app::move(c.x, c.y)}});
    frame({{test_app::down(c.x, c.y)}});
    frame({{test_app::up(c.x, c.y)}});
    EXPECT_EQ(world.requests.sent_names(), c.sent) << c.x << " " << c.y;
  }
}

// A drag across the loudness curve sets the section on release, edges rounded to 0.1 s and
// clamped to the song, either way round; a short one, or one whose release comes while the
// pointer's position is unknown, sends nothing.
TEST(ReferencePanelView, ADragAcrossTheCurveSetsTheSectionOnRelease) {
  class ArgsLog final : public test_app::QuietRequests {
   public:
    void send_requesting(std::string_view name, Json args, RequestingReply, bool) override {
      sent.emplace_back(std::string(name), std::move(args));
    }
    std::vector<std::pair<std::string, Json>> sent;
  };
  model::Project project = model::Project::new_("Mix", 48000.0);
  reference::Reference ref;
  ref.id = "r1";
  ref.name = "Song";
  ref.analysis.emplace();
  ref.analysis->duration_s = 23;
  ref.analysis->short_term_hop_s = 1;
  ref.analysis->short_term_lufs = {-14, -10, -9, -12};
  project.references.push_back(ref);
  // 1200 wide: the curve's plot runs from x 11 to 239 over y 116..332, the song's 23 s over its
  // 228 points (the toolkit keeps the pointer on whole points): x 134 is 12.41 s, x 211 20.18 s.
  const float unknown = -FLT_MAX;
  const struct Case {
    const char* what;
    float from, to, release;
    std::optional<std::pair<double, double>> section;
  } cases[] = {
      {"left to right", 134, 211, 211, std::pair{12.4, 20.2}},
      {"right to left", 211, 134, 134, std::pair{12.4, 20.2}},
      {"past both ends", 61, 1190, 1190, std::pair{5.0, 23.0}},
      {"shorter than half a second", 91, 95, 95, std::nullopt},
      {"released where the pointer is unknown", 31, 111, unknown, std::nullopt},
  };
  for (const Case& c : cases) {
    test_app::ViewWorldOf<ArgsLog> world(project);
    ru::ReferencePanel panel;
    test_app::HeadlessUi ui(1200, 400);
    const auto frame = [&](const app::shell::RawInput& input) {
      ui.frame(input, [&](const app::views::Area& a) { ru::reference_panel(world.io, panel, a); });
    };
    frame({{test_app::move(c.from, 200)}});
    frame({{test_app::down(c.from, 200)}});
    frame({{test_app::move(c.to, 200)}});
    EXPECT_TRUE(world.requests.sent.empty()) << c.what;
    frame({{test_app::up(c.release, c.release == unknown ? unknown : 200)}});
    if (!c.section) {
      EXPECT_TRUE(world.requests.sent.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(world.requests.sent.size(), 1u) << c.what;
    EXPECT_EQ(world.requests.sent[0].first, "reference_set") << c.what;
    const Json& args = world.requests.sent[0].second;
    EXPECT_EQ(args.at("reference"), "r1") << c.what;
    EXPECT_EQ(args.at("loop_enabled"), true) << c.what;
    EXPECT_DOUBLE_EQ(args.at("loop_start").get<double>(), c.section->first) << c.what;
    EXPECT_DOUBLE_EQ(args.at("loop_end").get<double>(), c.section->second) << c.what;
  }
}

// At 901 wide the columns come out fractional (the list 220.25 wide, the middle column ending at
// 634.32): the 1-point outlines of the selected row and of the banner still lie on whole pixels.
TEST(ReferencePanelView, OutlinesStayOnWholePixelsBetweenFractionalColumns) {
  model::Project project = model::Project::new_("Mix", 48000.0);
  reference::Reference ref;
  ref.id = "r1";
  ref.name = "Song";
  project.references.push_back(ref);
  test_app::ViewWorld world(project);
  ru::ReferencePanel panel;
  test_app::HeadlessUi ui(901, 400);
  ui.frame({}, [&](const app::views::Area& a) { ru::reference_panel(world.io, panel, a); });
  namespace th = ::panels::theme;
  const test_app::OutlineCase cases[] = {
      {"the selected row",
       th::packed(th::rgb(0x8c, 0x67, 0x2e)),
       10,
       26,
       230.25f,
       62,
       3,
       {10.5, 229.5, 26.5, 61.5}},
      {"the banner",
       th::packed(th::mix(th::k_line, th::rgb(0x4f, 0xb3, 0xc8), 0.55f)),
       240.25f,
       42,
       634.32f,
       64,
       3,
       {240.5, 633.5, 42.5, 63.5}},
  };
  test_app::expect_outlines(cases);
}

// The report marks its figures out of date once the mix changes after the comparison; edits
// that leave the sound alone (names, arming, markers) keep them current.
TEST(ReferencePanelView, TheReportIsMarkedOutOfDateWhenTheMixChanges) {
  struct Case {
    const char* what;
    void (*edit)(model::Project&);
    bool out_of_date;
  } cases[] = {
      {"a fader", [](model::Project& p) { p.tracks[0].volume_db = -3; }, true},
      {"a clip", [](model::Project& p) { p.tracks[0].clips[0].length = 2; }, true},
      {"a name", [](model::Project& p) { p.tracks[0].name = "Drums"; }, false},
      {"arming", [](model::Project& p) { p.tracks[0].armed = true; }, false},
      {"a marker", [](model::Project& p) { p.markers.push_back({}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model::Project project = one_clip_song();
    test_app::ViewWorld world(project);
    ru::ReferencePanel panel;
    test_app::HeadlessUi ui(1200, 400);
    const auto frame = [&] {
      ui.frame({}, [&](const app::views::Area& a) { ru::reference_panel(world.io, panel, a); });
    };
    frame();
    ru::start_compare(world.requests, panel, project);
    ASSERT_EQ(world.requests.sent_names(), std::vector<std::string>{"reference_compare"});
    world.requests.sent[0].second(world.sink, world.requests, Json{{"loudness", {{"mix_lufs", -9.0}}}});
    frame();
    EXPECT_FALSE(panel.mix_changed);
    // The mark's amber beside the column heads (the right column starts at x 930).
    EXPECT_EQ(test_app::painted(0xe3a545, 930, 10, 1040, 22), 0u);
    c.edit(project);
    ++world.snap.generation;
    frame();
    EXPECT_EQ(panel.mix_changed, c.out_of_date);
    EXPECT_EQ(test_app::painted(0xe3a545, 930, 10, 1040, 22) > 0, c.out_of_date);
  }
}

TEST(ReferencePanelRun, ListCurveToneReportAbMatchAndABadFile) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-reference-shots");
  struct Case {
    const char* word;
    std::vector<const char*> texts;
  };
  // The Match run renders the mix many times over and takes longest by far: it starts first,
  // and the other runs go one after another beside it.
  const std::vector<Case> cases = {
      {"reference-match", {"eq", "bands", "distance from the reference"}},
      {"reference",
       {"references", "add a song", "loudness over time", "offset", "section", "from", "long-term spectrum",
        "difference", "loudness", "true peak", "crest", "compare", "match", "what match did", "nothing yet"}},
      {"reference-ab", {"you are hearing: reference"}},
      {"reference-bad", {"add a song", "load a reference to see how the mix compares"}},
  };
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases) runs.push_back({"--demo --select " + std::string(c.word), ""});
  // A loaded machine gets most of the test's ten minutes for the batch.
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 2, 540));
  ts::for_each_shot(cases.size(), [&](std::size_t i) {
    const std::string word = cases[i].word;
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << word << ": " << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    const std::string text = ts::text_in(px, {0, 625, 760, 975});
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << word << ": no \"" << want << "\" in:\n" << text;
    // The list: the measured reference's row, selected (the add row's fill otherwise).
    EXPECT_EQ(ts::count_colour(px, {0, 640, 210, 700}, 0x484136) > 1500, word != "reference-bad") << word;
    if (word == "reference") {
      EXPECT_GT(ts::count_colour(px, {200, 700, 540, 975}, 0xe3a545), 20) << "the reference spectrum";
      EXPECT_GT(ts::count_colour(px, {200, 700, 540, 975}, 0x4fb3c8), 20) << "the mix spectrum";
    }
    if (word == "reference-bad") {
      const std::string status = ts::text_in(px, {0, 975, 800, 1000});
      EXPECT_NE(status.find("unsupported audio file"), std::string::npos) << status;
    }
  });
}

}  // namespace
