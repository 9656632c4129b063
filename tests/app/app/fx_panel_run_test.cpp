// The effect panels in screenshot runs of the built program (one virtual display, Xvfb with
// Mesa llvmpipe, four runs at a time, three or four panels a run): each device on the master of an
// empty project with its panel in the inspector, checked by the colours its own pictures paint
// in the panel's region and by its own captions and read-outs recognised there.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/host_lines.h"
#include "tests/support/panel_runs.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

constexpr std::size_t k_fx_runs = 4;

struct PanelShot {
  const char* type;
  const char* params;                        // the device's parameters as JSON
  unsigned colour;                           // a colour only the panel's own picture paints (#rrggbb)
  int least;                                 // how many pixels of it at least
  std::initializer_list<const char*> texts;  // the panel's own words, as recognised (lower case)
};

TEST(FxPanelRun, EveryPanelPaintsItsPictures) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  const PanelShot shots[] = {
      // The total curve of the equaliser, its band 1 handle and its band strip.
      {"eq",
       R"({"b1_on": 1, "b1_freq": 800, "b1_gain": 6, "b2_on": 1, "b2_type": 3, "b2_freq": 60})",
       0xf4f1ea,
       60,
       {"post", "scale", "add a band"}},
      {"eq", R"({"b1_on": 1, "b1_freq": 800, "b1_gain": 6})", 0xe3a545, 80, {"pre", "out", "drag to move"}},
      // The even harmonics' bars (the generic panel's accent is the saturator's red).
      {"saturator",
       R"({"drive_db": 12, "mode": 4})",
       0x4fb3c8,
       30,
       {"a sine through it", "harmonics", "thd", "punish +18"}},
      {"tubeeq", R"({"low_boost_db": 5})", 0xece6da, 60, {"response", "low frequency", "boost +5.0"}},
      {"bassenh", "{}", 0x9a7bd8, 50, {"low end", "phone speakers", "100 hz", "original bass"}},
      {"retro", R"({"digital": 0.5})", 0x4fb3c8, 40, {"wobble", "distort", "digital", "noise type"}},
      {"buscomp", "{}", 0x5b8def, 40, {"gain reduction", "threshold", "make-up", "ratio"}},
      {"tune", "{}", 0xe3a545, 150, {"pitch", "waiting for a voice", "project key", "retune speed"}},
      // Its semitone lines in their own grey, each on one row of pixels (a line given half a
      // pixel off spreads over two rows in a blend of it and the row's fill).
      {"tune", "{}", 0x1a1c20, 400, {"pitch"}},
      {"rider", "{}", 0xe3a545, 150, {"target level", "target -18 db", "riding", "no latency"}},
      {"voice", R"({"formant": 2})", 0x9a7bd8, 100, {"voice envelope", "+2.0 st", "quantize"}},
      {"resonance", "{}", 0xe06a4a, 40, {"what is cut", "depth", "low 200 hz", "compensated"}},
      // Doder docked: the carrier section of its three, its knobs' amber arcs.
      {"vocoder", "{}", 0xe3a545, 50, {"start from", "carrier", "notes", "harmony", "glide", "breath"}},
  };
  test_support::TempDir dir("tembrix-fx-panels");
  // Four runs of an empty project, each picturing three or four panels (the later ones as steps).
  std::vector<ts::DeviceOptions> devices;
  for (const PanelShot& shot : shots)
    devices.push_back({"master", shot.type,
                       std::string(R"(fx_add {"target": "master", "type": ")") + shot.type +
                           R"(", "params": )" + shot.params + "}"});
  ASSERT_TRUE(
      ts::run_shots(TEMBRIX_EXE, dir.path(),
                    ts::device_step_runs(dir.path(), devices, k_fx_runs, "--empty", "TEMBRIX_PANEL_RECT=1")));
  for (std::size_t r = 0; r < k_fx_runs; ++r) {
    const fs::path d = dir / std::to_string(r);
    // Nothing went wrong on the way: no diagnostics beyond the plugin hosts' start-up lines.
    EXPECT_EQ(ts::read_file(d / "err"), test_support::k_host_lines) << "run " << r;
  }
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const fs::path d = dir / std::to_string(i % k_fx_runs);
    const auto pictures = ts::shot_pictures(ts::read_file(d / "out"));
    ASSERT_GT(pictures.size(), i / k_fx_runs)
        << shots[i].type << ": " << ts::read_file(d / "out") << ts::read_file(d / "err");
    const ts::ShotPicture& shot = pictures[i / k_fx_runs];
    EXPECT_EQ(shot.file, ts::device_step_picture(dir.path(), i, k_fx_runs).string());
    ASSERT_TRUE(shot.rect) << shots[i].type << ": " << ts::read_file(d / "out") << ts::read_file(d / "err");
    const ts::Rect rect = *shot.rect;
    const ts::Pixels px = ts::load_png(shot.file);
    ASSERT_FALSE(px.empty()) << shots[i].type;
    const int hits = ts::count_colour(px, rect, shots[i].colour);
    const int outside = ts::count_colour(px, {0, 0, px.w, px.h}, shots[i].colour) - hits;
    EXPECT_GE(hits, shots[i].least) << shots[i].type << " " << i << " (" << outside << " outside the panel)";
    const std::string text = ts::text_in(px, rect);
    for (const char* word : shots[i].texts)
      EXPECT_NE(text.find(word), std::string::npos) << shots[i].type << " " << i << ": '" << word << "' in\n"
                                                    << text;
  }
}

// The demo song with an equaliser on the master, its panel in its own window (the wide
// layout) and band 3 selected: the band's colour fills its badge and accent bar in the strip.
TEST(FxPanelRun, WideEqualiserShowsTheSelectedBandsStrip) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-fx-eq-wide");
  const std::string add =
      R"(fx_add {"target": "master", "type": "eq", "params": {"b1_on": 1, "b1_freq": 200, "b3_on": 1, "b3_freq": 3000, "b3_gain": 4}})";
  ASSERT_TRUE(
      ts::run_shots(TEMBRIX_EXE, dir.path(),
                    {{"--demo " + ts::shell_quote((dir / "song").string()) +
                          " --select eq-band=3 --track master --cmd " + ts::shell_quote(add) + " --fx eq",
                      "TEMBRIX_PANEL_RECT=1"}}));
  const fs::path d = dir / "0";
  ASSERT_EQ(ts::read_file(d / "status"), "0\n") << ts::read_file(d / "err");
  const auto rect = ts::panel_rect(ts::read_file(d / "out"));
  ASSERT_TRUE(rect) << ts::read_file(d / "out");
  ASSERT_GE(rect->x1 - rect->x0, 780) << "the wide layout";
  const ts::Pixels px = ts::load_png(d / "shot.png");
  ASSERT_FALSE(px.empty());
  // The strip: the bottom 52 points of the panel above its 12-point margin.
  EXPECT_GE(ts::count_colour(px, {rect->x0, rect->y1 - 64, rect->x0 + 60, rect->y1 - 12}, 0x5b8def), 150);
}

}  // namespace
