// The built program with its window, in a virtual display of its own (Xvfb, Mesa
// llvmpipe): screenshot runs checked by the colours of the window's bands, the benchmark line,
// and a display that cannot open.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/features/arrange/starter.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"
#include "panels/theme.h"
#include "tests/app/x_input.h"
#include "tests/support/shots.h"
#include "tests/support/xvfb.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    std::string templ = (fs::temp_directory_path() / "tembrix-winrun-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
    fs::create_directories(dir_ / "settings");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "run");
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Runs the program (in a fresh virtual display, or in `display_` when one is set, unless
  // `display` is false); its exit status.
  int run(const std::string& args, bool display = true) {
    std::string env =
        std::string(display ? "env" : "env -u DISPLAY -u WAYLAND_DISPLAY") +
        " TEMBRIX_SETTINGS_DIR=" + quote((dir_ / "settings").string()) +
        " TEMBRIX_LIBRARY_DIR=" + quote((dir_ / "library").string()) + " HOME=" + quote(dir_.string()) +
        " XDG_CONFIG_HOME=" + quote((dir_ / "config").string()) +
        // Temporary and runtime folders of its own: the demo song's audio and the fixtures'
        // folders have fixed names there, and other tests' runs go on at the same time.
        " TMPDIR=" + quote((dir_ / "tmp").string()) + " XDG_RUNTIME_DIR=" + quote((dir_ / "run").string()) +
        " LIBGL_ALWAYS_SOFTWARE=1 " +
        // The daily update check and usage batches go nowhere outside.
        "TEMBRIX_UPDATE_HOST=https://127.0.0.1:9 TEMBRIX_ANALYTICS_URL=http://127.0.0.1:9/batch/ " +
        extra_env_;
    // The demo song imports the audio made once for the test run instead of rendering its own.
    if (const auto made = test_support::made_demo_audio(TEMBRIX_EXE))
      env += " TEMBRIX_DEMO_AUDIO=" + quote(made->string()) + " ";
    // A display of its own for each run, on a number Xvfb picks itself.
    test_support::Xvfb screen;
    if (display && display_.empty() && !screen.open("1920x1200x24")) return -1;
    std::string cmd = display ? env + "DISPLAY=" + (display_.empty() ? screen.name() : display_) + " " : env;
    cmd += quote(TEMBRIX_EXE) + " " + args + " >" + quote((dir_ / "out").string()) + " 2>" +
           quote((dir_ / "err").string());
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A 1280 × 800 screenshot into `shot` of the scene `select` chooses; the exit status.
  int run_scene(const fs::path& shot, const std::string& select) {
    return run("--screenshot " + quote(shot.string()) + " --select " + select + " --size 1280x800");
  }
  std::string out() const { return read(dir_ / "out"); }
  std::string err() const { return read(dir_ / "err"); }

  fs::path dir_;
  std::string extra_env_;  // more "NAME=value " words for the program's environment
  std::string display_;    // the display runs use, when not one of their own
};

using test_support::count_colour;
using test_support::Pixels;

TEST_F(WindowRun, ScreenshotShowsTheBandsAndEndsByItself) {
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song", mix = dir_ / "song" / "mix.wav";
  const int status = run(quote(song.string()) + " --screenshot " + quote(shot.string()) +
                         " --size 1280x800 --cmd 'project_set {bpm' --cmd " +
                         quote("export_mix {\"path\": \"" + mix.string() + "\", \"end\": 2}"));
  ASSERT_EQ(status, 0) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1280x800)\n") << err();
  // A bad --cmd entry is reported and the next one still runs (an export of the song's first
  // two seconds).
  EXPECT_NE(err().find("tembrix: --cmd project_set: "), std::string::npos) << err();
  EXPECT_TRUE(fs::exists(mix)) << err();
  EXPECT_TRUE(fs::exists(song / "project.json"));

  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1280);
  ASSERT_EQ(px.h, 800);
  struct Band {
    const char* what;
    int x, y;
    unsigned rgb;
  };
  const Band bands[] = {
      {"top bar", 240, 4, 0x202327},
      {"status strip", 1280 - 300, 800 - 3, 0x202327},
      {"lower tab bar", 700, 410, 0x202327},
      {"assistant panel", 1280 - 100, 300, 0x191b1e},
  };
  for (const Band& b : bands) EXPECT_EQ(px.at(b.x, b.y), b.rgb) << b.what << " at " << b.x << "," << b.y;
  // The lower panel holds the mixer with its rail.
  app::layout::PanelState panels;
  app::layout::settle_left_panel(panels);
  const app::layout::Regions g = app::layout::compute_regions(panels, {0, 0, 1280, 800}, true);
  EXPECT_EQ(px.at(static_cast<int>(g.lower.left) + 13, static_cast<int>(g.lower.top) + 28 + 150), 0x191b1eu)
      << "mixer rail";
}

// The arrangement and the mixer of the demo song, sampled in their regions.
TEST_F(WindowRun, ArrangementAndMixerDrawTheirRegions) {
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song";
  ASSERT_EQ(run("--demo " + quote(song.string()) + " --screenshot " + quote(shot.string()) +
                " --size 1600x1000 --no-assistant --no-inspector"),
            0)
      << err();
  auto project = model::read_project(read(song / "project.json"));
  ASSERT_TRUE(project) << project.error();
  const model::Project& p = *project;
  ASSERT_GE(p.tracks.size(), 3u);
  app::layout::PanelState panels;
  panels.assistant_open = false;
  panels.inspector_open = false;
  app::layout::settle_left_panel(panels);
  const app::layout::Regions g = app::layout::compute_regions(panels, {0, 0, 1600, 1000}, true);
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1600);
  namespace theme = panels::theme;
  auto hex = [](theme::Color c) { return (unsigned{c.r} << 16) | (unsigned{c.g} << 8) | c.b; };
  const int left = static_cast<int>(g.arrangement.left), top = static_cast<int>(g.arrangement.top);
  const int lanes_left = left + 304;
  const bool tempo_lane = !p.tempo.points.empty() || !p.tempo.sigs.empty();
  const int lanes_top = top + 30 + (tempo_lane ? 54 : 0) + 18;
  auto row_top = [&](std::size_t i) { return lanes_top + static_cast<int>(i) * 68; };
  // Most of a horizontal run has the colour (grid lines and labels may cross single points).
  auto mostly = [&](int x0, int x1, int y, unsigned rgb) {
    int n = 0, hit = 0;
    for (int x = x0; x < x1; x += 7, ++n) hit += px.at(x, y) == rgb ? 1 : 0;
    return hit * 2 > n;
  };
  EXPECT_EQ(px.at(left + 150, top + 5), 0x202327u) << "corner controls";
  // The loop band at the song's start: #363b42 where a loop that is off covers it, else #191b1e.
  const bool covered = p.loop_start < 0.01 && p.loop_end > p.loop_start + 0.5;
  if (!p.loop_enabled) {
    EXPECT_EQ(px.at(lanes_left + 2, top + 5), covered ? 0x363b42u : 0x191b1eu) << "ruler loop band";
  }
  EXPECT_TRUE(mostly(lanes_left + 20, static_cast<int>(g.arrangement.right) - 20, top + 20, 0x202327u))
      << "ruler";
  if (row_top(p.tracks.size()) + 44 < static_cast<int>(g.arrangement.bottom) - 10) {  // the rows leave room
    EXPECT_EQ(px.at(left + 150, static_cast<int>(g.arrangement.bottom) - 10), 0x191b1eu) << "header column";
  }
  // Lanes: the bus row, the selected track's row (3.5 % lighter), the colour strip of a header.
  const int far = static_cast<int>(g.arrangement.right) - 200;
  for (std::size_t i = 0; i < 3; ++i) {
    const model::Track& t = p.tracks[i];
    bool has_clip_there = false;
    for (const model::Clip& c : t.clips) has_clip_there = has_clip_there || c.start + c.length > 8;
    if (has_clip_there) continue;
    const unsigned plain = t.kind == model::TrackKind::bus ? 0x151619u : 0x16181au;
    const unsigned lighter = hex(theme::mix(theme::hex(plain == 0x151619u ? "#151619" : "#16181a"),
                                            theme::rgb(255, 255, 255), 0.035f));
    const unsigned got = px.at(far, row_top(i) + 40);
    EXPECT_TRUE(got == plain || got == lighter) << "lane " << i << " " << std::hex << got;
    EXPECT_EQ(
        px.at(left + 2, row_top(i) + 34),
        hex(t.kind == model::TrackKind::bus ? theme::mix(theme::hex(t.color), theme::hex("#9aa0a9"), 0.35f)
                                            : theme::hex(t.color)))
        << "colour strip " << i;
  }
  // Separators: 1-point lines in #0a0b0c on whole pixels (half a pixel off, a line blurs into two
  // rows of a lighter grey): under each header and its lane, under both parts of the markers
  // strip, along the ruler's bottom and down the lanes' left edge.
  for (std::size_t i = 0; i < 3; ++i) {
    const int y = row_top(i) + 67;
    EXPECT_EQ(px.at(left + 150, y), 0x0a0b0cu) << "under header " << i;
    EXPECT_TRUE(mostly(lanes_left + 20, far, y, 0x0a0b0cu)) << "under lane " << i;
    EXPECT_EQ(px.at(lanes_left, row_top(i) + 30), 0x0a0b0cu) << "the lanes' left edge by row " << i;
  }
  EXPECT_EQ(px.at(left + 100, lanes_top - 1), 0x0a0b0cu) << "under the markers strip's header";
  EXPECT_TRUE(mostly(lanes_left + 20, far, lanes_top - 1, 0x0a0b0cu)) << "under the markers strip";
  EXPECT_TRUE(mostly(lanes_left + 20, far, top + 29, 0x0a0b0cu)) << "along the ruler's bottom";
  // Mixer: the rail, the master's colour bar and background, the empty strips area.
  const int mt = static_cast<int>(g.lower.top) + 28, ml = static_cast<int>(g.lower.left);
  const int mr = static_cast<int>(g.lower.right);
  EXPECT_EQ(px.at(ml + 13, mt + 150), 0x191b1eu) << "mixer rail";
  EXPECT_EQ(px.at(mr - 50, mt + 1), 0x9aa0a9u) << "master colour bar";
  EXPECT_EQ(px.at(mr - 8, mt + 60), 0x24272cu) << "master strip";
  const int strips_end = ml + 27 + 118 * static_cast<int>(p.tracks.size()) + 40;
  if (strips_end < mr - 112 - 69 - 10) {  // the strips leave room
    EXPECT_EQ(px.at(strips_end, mt + 200), 0x121315u) << "strips area";
  }
}

// An imported recording shows its waveform once its peaks arrived (the capture waits for them).
TEST_F(WindowRun, ImportedAudioShowsItsWaveform) {
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song", wav = dir_ / "tone.wav";
  std::vector<float> tone(48000 * 4, 0.0f);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = (i / 40) % 2 == 0 ? 0.8f : -0.8f;
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(wav, chans, 16, 48000).ok());
  ASSERT_EQ(run(quote(song.string()) + " --empty --screenshot " + quote(shot.string()) +
                " --size 1600x1000 --no-assistant --no-inspector --cmd " +
                quote("clip_import {\"path\": \"" + wav.string() + "\", \"start\": 0}")),
            0)
      << err();
  app::layout::PanelState panels;
  panels.assistant_open = false;
  panels.inspector_open = false;
  app::layout::settle_left_panel(panels);
  const app::layout::Regions g = app::layout::compute_regions(panels, {0, 0, 1600, 1000}, true);
  const Pixels px = test_support::load_png(shot);
  // The new track is the only row. A full-scale square wave fills the body between the clip
  // header and the bottom in the waveform colour (the track colour at least 38 % toward
  // white); the body without a waveform is far darker.
  const int x = static_cast<int>(g.arrangement.left) + 304 + 40;
  const int row_top = static_cast<int>(g.arrangement.top) + 30 + 18;
  auto brightest_floor = [&](int y) {
    const unsigned c = px.at(x, y);
    return std::min({c >> 16, (c >> 8) & 0xff, c & 0xff});
  };
  EXPECT_GE(brightest_floor(row_top + 16 + 10), 96u) << std::hex << px.at(x, row_top + 26);
  EXPECT_GE(brightest_floor(row_top + 68 - 12), 96u) << std::hex << px.at(x, row_top + 56);
  EXPECT_LT(brightest_floor(row_top + 80), 40u) << "below the row";
}

// An imported video shows in the docked viewer at the arrangement's top right, at the frame
// under the playhead, and as thumbnails in the video lane (the capture waits for both).
TEST_F(WindowRun, ImportedVideoShowsInTheViewerAndTheLane) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song", bars = dir_ / "bars.mp4";
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                         "smptebars=s=1280x720:r=25:d=4 -c:v libx264 -pix_fmt yuv420p " +
                         quote(bars.string()))
                            .c_str()),
            0);
  ASSERT_EQ(run(quote(song.string()) + " --empty --screenshot " + quote(shot.string()) +
                " --size 1600x1000 --no-assistant --no-inspector --cmd " +
                quote("video_import {\"path\": \"" + bars.string() + "\", \"start\": 0}") +
                " --cmd 'transport_seek {\"time\": 1.5}'"),
            0)
      << err();
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1600);
  // Find the viewer's header by its fill right of the arrangement's middle, 12 below the lanes'
  // top; the picture (16:9 at 320 wide: 180 high) starts 26 below it.
  int header_top = -1, right = -1;
  for (int y = 100; y < 400 && header_top < 0; ++y)
    if (px.at(1560, y) == 0x202327u && px.at(1560, y + 20) == 0x202327u) header_top = y;
  ASSERT_GE(header_top, 0);
  for (int x = 1599; x > 1200 && right < 0; --x)
    if (px.at(x, header_top + 13) == 0x202327u) right = x + 1;
  EXPECT_EQ(right, 1600 - 12) << "docked 12 from the right edge";
  const int pic_top = header_top + 26, left = right - 320;
  // The bars in their order, left to right: grey, yellow, cyan, green, magenta, red, blue.
  const unsigned bars_rgb[] = {0xc0c0c0, 0xc0c000, 0x00c0c0, 0x00c000, 0xc000c0, 0xc00000, 0x0000c0};
  for (int i = 0; i < 7; ++i) {
    const unsigned c = px.at(left + 320 * (2 * i + 1) / 14, pic_top + 40);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((c >> shift) & 0xff), static_cast<int>((bars_rgb[i] >> shift) & 0xff), 40)
          << "bar " << i << std::hex << " " << c;
    }
  }
  // The lane below the marker strip holds thumbnails along the whole block (4 s from x 306):
  // the bars' saturated colours, where the placeholder tiles are grey.
  const auto saturation = [&](int x) {
    const unsigned c = px.at(x, 122);
    const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xff),
              b = static_cast<int>(c & 0xff);
    return std::max({r, g, b}) - std::min({r, g, b});
  };
  int coloured = 0, pixels = 0;
  for (int x = 310; x < 500; ++x, ++pixels) coloured += saturation(x) > 80 ? 1 : 0;
  EXPECT_GT(coloured, pixels * 2 / 3) << "thumbnails in the video lane";
  // The last tile stops at the block's end (x 536) instead of overhanging it.
  for (int x = 545; x < 575; ++x) EXPECT_LT(saturation(x), 40) << "past the block at " << x;
}

// An empty project opens on the starter: five cards in their fill over the dark lanes.
TEST_F(WindowRun, AnEmptyProjectShowsTheStarterCards) {
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song";
  ASSERT_EQ(run(quote(song.string()) + " --empty --screenshot " + quote(shot.string()) +
                " --size 1600x1000 --no-assistant --no-inspector"),
            0)
      << err();
  app::layout::PanelState panels;
  panels.assistant_open = false;
  panels.inspector_open = false;
  app::layout::settle_left_panel(panels);
  const app::layout::Regions g = app::layout::compute_regions(panels, {0, 0, 1600, 1000}, true);
  const app::arrange::StarterLayout s = app::arrange::starter_layout(
      {g.arrangement.left + 304, g.arrangement.top + 48, g.arrangement.right, g.arrangement.bottom});
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1600);
  for (int i = 0; i < 5; ++i) {
    // Right of the title, below the key pills: the card's own fill at rest.
    const int x =
        static_cast<int>(s.row_left + (s.card_width + 10) * static_cast<float>(i) + s.card_width - 20);
    const int y = static_cast<int>(s.card_top + 40);
    EXPECT_EQ(px.at(x, y), 0x202327u) << "card " << i << std::hex << " " << px.at(x, y);
  }
  // Between the cards: the starter's backdrop.
  EXPECT_EQ(px.at(static_cast<int>(s.row_left + s.card_width + 5), static_cast<int>(s.card_top + 40)),
            0x121315u);
}

TEST_F(WindowRun, BadSizeKeepsTheDefaultWindow) {
  const fs::path shot = dir_ / "shot.png";
  // Not two numbers, not a number, past what the window system takes.
  for (const char* size : {"12x", "nanx800", "1e20x800"}) {
    ASSERT_EQ(run("--screenshot " + quote(shot.string()) + " --size " + size + " --no-assistant"), 0)
        << size << ": " << err();
    EXPECT_EQ(out(), "wrote " + shot.string() + " (1600x1000)\n") << size << ": " << err();
  }
}

// A demo song that cannot be saved is said and the run goes on: the picture is still taken, and
// the scripted run ends as failed.
TEST_F(WindowRun, AFailedDemoIsSaidAndTheRunGoesOn) {
  const fs::path shot = dir_ / "shot.png", blocked = dir_ / "blocked";
  std::ofstream(blocked) << "a file where the song's folder would go";
  EXPECT_EQ(
      run(quote((blocked / "song").string()) + " --screenshot " + quote(shot.string()) + " --no-assistant"),
      1)
      << err();
  EXPECT_NE(err().find("tembrix: demo project failed: "), std::string::npos) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1600x1000)\n") << err();
}

// The projects home in place of the main layout: its header band, and the listed projects of
// the fixture library (the capture waits for the list to arrive).
TEST_F(WindowRun, ProjectsHomeDrawsItsHeaderAndList) {
  const fs::path shot = dir_ / "home.png";
  ASSERT_EQ(run_scene(shot, "home"), 0) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1280x800)\n") << err();
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.at(1270, 10), 0x202327u) << "header band";
  EXPECT_EQ(px.at(1270, 49), 0x0a0b0cu) << "line under the header";
  EXPECT_EQ(px.at(1275, 700), 0x121315u) << "background";
  EXPECT_EQ(px.at(40, 220), 0x191b1eu) << "the first recent card, beside its picture";
  EXPECT_EQ(px.at(50, 176), 0x0d0e10u) << "the first recent card's picture";
}

// The first-run notice and the Privacy dialog both show the two disclosure cards, 202 points
// high side by side; the notice also its amber "OK" below them.
TEST_F(WindowRun, UsageNoticeAndPrivacyDialogShowTheDisclosureCards) {
  for (const char* scene : {"privacy-ask", "privacy", "privacy-on"}) {
    SCOPED_TRACE(scene);
    const fs::path shot = dir_ / (std::string(scene) + ".png");
    ASSERT_EQ(run_scene(shot, scene), 0) << err();
    const Pixels px = test_support::load_png(shot);
    ASSERT_EQ(px.w, 1280);
    // The longest run of card fill down a column near each card's right edge, where no row
    // text reaches; its top is where the card begins.
    auto card_run = [&](int x, int* top) {
      int best = 0, run_len = 0;
      for (int y = 0; y < px.h; ++y) {
        run_len = px.at(x, y) == 0x121315u ? run_len + 1 : 0;
        if (run_len > best) {
          best = run_len;
          *top = y - run_len + 1;
        }
      }
      return best;
    };
    int sent_top = 0, never_top = 0;
    EXPECT_NEAR(card_run(625, &sent_top), 200, 3) << "the sent card";
    EXPECT_NEAR(card_run(925, &never_top), 200, 3) << "the never-sent card";
    EXPECT_EQ(sent_top, never_top);
    EXPECT_EQ(px.at(640, sent_top + 100), 0x202327u) << "the gap between the cards";
    const int amber = count_colour(px, {350, sent_top + 8, 500, sent_top + 22}, 0xe3a545u);
    const int ok = count_colour(px, {880, sent_top + 202, 940, px.h}, 0xe3a545u);  // at the right edge
    EXPECT_GT(amber, 10) << "the amber heading of the sent card";
    if (std::string(scene) == "privacy-ask") {
      EXPECT_GT(ok, 200) << "the notice's OK button";
    }
  }
}

// The update card stands at the lower right, 14 from the edge, with its primary button.
TEST_F(WindowRun, UpdateCardShowsAtTheLowerRight) {
  const fs::path shot = dir_ / "update.png";
  ASSERT_EQ(run_scene(shot, "update"), 0) << err();
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.at(1272, 700), 0x191b1eu) << "the assistant panel beside the card";
  EXPECT_EQ(px.at(1255, 600), 0x24272cu) << "the card";
  EXPECT_GT(count_colour(px, {1150, 700, 1260, 770}, 0xe3a545u), 500) << "the Update button";
}

// What's new: the centred panel over the dimmed window with its accent bar and "Let's go".
TEST_F(WindowRun, WhatsNewPanelShowsOverTheDimmedWindow) {
  const fs::path shot = dir_ / "whats-new.png";
  ASSERT_EQ(run_scene(shot, "whats-new"), 0) << err();
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.at(640, 230), 0x191b1eu) << "the panel";
  EXPECT_EQ(px.at(1275, 700), 0x08090au) << "the dimmed window";
  EXPECT_GT(count_colour(px, {380, 200, 540, 600}, 0xe3a545u), 132 * 30) << "the accent bar and Let's go";
}

TEST_F(WindowRun, AScriptedExportFinishesBeforeTheCapture) {
  const fs::path shot = dir_ / "export.png", tmp = dir_ / "tmp", song = dir_ / "song",
                 wav = dir_ / "tone.wav";
  std::vector<float> tone(48000, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(wav, chans, 16, 48000).ok());
  fs::create_directories(tmp);
  extra_env_ = "TMPDIR=" + quote(tmp.string()) + " ";
  ASSERT_EQ(run(quote(song.string()) + " --empty --screenshot " + quote(shot.string()) +
                " --size 1280x800 --export mix --export-run done --cmd " +
                quote("clip_import {\"path\": \"" + wav.string() + "\", \"start\": 0}")),
            0)
      << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1280x800)\n") << err();
  std::vector<fs::path> written;
  for (const auto& e : fs::recursive_directory_iterator(tmp / ("tembrix-" + std::to_string(::getuid())) /
                                                        "tembrix-export-demo"))
    if (e.path().extension() == ".wav" && e.path().parent_path().filename() == "Exports")
      written.push_back(e.path());
  ASSERT_EQ(written.size(), 1u) << err();
  EXPECT_GT(fs::file_size(written[0]), 44u);
  // The export dialog is still up over the arrangement when the picture is taken: the centre
  // of the window lies on one of its section panels.
  const Pixels px = test_support::load_png(shot);
  ASSERT_EQ(px.w, 1280);
  EXPECT_EQ(px.at(640, 390), 0x202327u);
}

// The scripted insert gestures run their steps and the run still ends by itself.
TEST_F(WindowRun, InsertFixturesScriptTheirGesturesAndEnd) {
  const fs::path shot = dir_ / "menu.png";
  ASSERT_EQ(run_scene(shot, "insert-menu"), 0) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1280x800)\n") << err();
}

TEST_F(WindowRun, BenchPrintsItsLine) {
  ASSERT_EQ(run("--bench 30 --size 1280x800"), 0) << err();
  const std::regex line(R"(bench: 30 frames  mean \d+\.\d\d ms  median \d+\.\d\d ms  p95 \d+\.\d\d ms  )"
                        R"(p99 \d+\.\d\d ms  max \d+\.\d\d ms  \(13 tracks, 33 clips\)\n)");
  EXPECT_TRUE(std::regex_search(out(), line)) << out() << err();
  // A benchmark run without --screenshot serves the control port (or says why it cannot,
  // when another program holds it).
  const bool served = err().find("tembrix: control port on 127.0.0.1:8788") != std::string::npos;
  const bool refused = err().find("(outside agents cannot connect)") != std::string::npos;
  EXPECT_TRUE(served || refused) << err();
}

// The program with its window left idle (no input, nothing to animate), driven over the
// control port: commands that need a hosted plugin's main-thread work answer at once.
class IdleWindow : public WindowRun {
 protected:
  void TearDown() override {
    if (group_ > 0) {
      ::kill(-group_, SIGTERM);
      for (int i = 0; i < 100 && ::waitpid(group_, nullptr, WNOHANG) == 0; ++i) ::usleep(50000);
      ::kill(-group_, SIGKILL);
      ::waitpid(group_, nullptr, 0);
    }
    WindowRun::TearDown();
  }

  // Starts the window run in a process group of its own; false when the port is not ours.
  bool start(const std::string& args = "--size 1280x800") {
    // Only the test plugins that open quickly: the scan needs no time limit.
    std::ofstream(dir_ / "settings" / "scan-skip.txt") << "crash\nhang\nchild\n";
    extra_env_ = "TEMBRIX_IDLE_LINES=1 TEMBRIX_VST3_PATH=" + quote(TEMBRIX_TEST_VST3_DIR) +
                 " TEMBRIX_PLUGIN_HELPER=" + quote(TEMBRIX_EXE) +
                 " TEMBRIX_SCAN_HELPER=" + quote(TEMBRIX_EXE) + " ";
    group_ = ::fork();
    if (group_ == 0) {
      ::setpgid(0, 0);
      ::_exit(run(args));
    }
    ::setpgid(group_, group_);
    const std::string ready = "tembrix: control port on 127.0.0.1:8788, token in ";
    for (int i = 0; i < 600; ++i) {
      const std::string e = err();
      if (e.find("(outside agents cannot connect)") != std::string::npos) return false;
      if (const auto at = e.find(ready); at != std::string::npos) {
        const auto end = e.find('\n', at);
        if (end != std::string::npos) {
          token_ = read(e.substr(at + ready.size(), end - at - ready.size()));
          return !token_.empty();
        }
      }
      ::usleep(50000);
    }
    return false;
  }

  // Waits until the window, with nothing new to show and nothing under way (no reply awaited, no
  // field open, the idle pace), goes to sleep in its event wait `times` times after the call (it
  // says so on standard error in this run); false when it has not within 10 s.
  bool wait_idle(std::size_t times = 1) {
    const auto waits = [this] {
      const std::string e = err(), line = "tembrix: idle wait\n";
      std::size_t n = 0;
      for (auto at = e.find(line); at != std::string::npos; at = e.find(line, at + line.size())) ++n;
      return n;
    };
    const std::size_t before = waits();
    for (int i = 0; i < 1000; ++i) {
      if (waits() >= before + times) return true;
      ::usleep(10000);
    }
    return false;
  }

  // A display of its own for the window and an empty song to open there: the arguments to start
  // the 1280 × 800 window with.
  std::string empty_song() {
    EXPECT_TRUE(screen_.open("1920x1200x24"));
    display_ = screen_.name();
    fs::create_directories(dir_ / "song");
    std::ofstream(dir_ / "song" / "project.json") << model::write_project(model::Project{});
    return quote((dir_ / "song").string()) + " --size 1280x800";
  }

  // The pointer comes into the 1280-point window from outside, and the first run's usage notice
  // is answered once it shows (its OK button's colour): "Turn it off". Whether it went.
  static bool turn_off_usage_notice(test_app::XInput& x) {
    const auto pause = [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); };
    const auto notice_shows = [&] { return x.pixel(900, 625) == 0xe3a545u; };  // its amber OK
    for (int i = 0; i < 300 && !notice_shows(); ++i) pause(100);
    if (!notice_shows()) return false;
    x.move(1600, 1100);
    pause(200);
    x.move(842, 631);  // "Turn it off", left of OK
    pause(300);
    x.button(true);
    pause(60);
    x.button(false);
    for (int i = 0; i < 100 && notice_shows(); ++i) pause(100);
    return !notice_shows();
  }

  struct Answer {
    double seconds = 0;
    nlohmann::json body;  // the reply, or the transfer's error text when none came
    // The reply's "ok", or the error text itself, so a failed transfer reads as what it was.
    nlohmann::json ok() const { return body.is_object() ? body.value("ok", nlohmann::json()) : body; }
  };
  // One command over the port; at most `bound_ms` (5 s unless told).
  Answer command(const std::string& name, const nlohmann::json& args, long bound_ms = 5000) {
    CURL* curl = curl_easy_init();
    std::string reply;
    const std::string body = nlohmann::json{{"name", name}, {"args", args}}.dump();
    curl_slist* headers = curl_slist_append(nullptr, ("Authorization: Bearer " + token_).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:8788/cmd");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, bound_ms);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* p, std::size_t size, std::size_t n, void* out) {
          static_cast<std::string*>(out)->append(p, size * n);
          return size * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    const auto t0 = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(curl);
    Answer a;
    a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    a.body = code == CURLE_OK ? nlohmann::json::parse(reply, nullptr, false)
                              : nlohmann::json(curl_easy_strerror(code));
    return a;
  }

  pid_t group_ = -1;
  std::string token_;
  test_support::Xvfb screen_;  // the display of a run whose window the test plays input on
};

// Each answer is awaited with the bound the rest of the batch waits with: a second on a quiet
// machine takes many when fifteen window runs share two cores, and the bound only ends a wait
// that never would (a window that sleeps through a command that needs its main thread).
TEST_F(IdleWindow, PluginCommandsAnswerWhileTheWindowIdles) {
  if (!start()) GTEST_SKIP() << "port 8788 is taken or the program did not start: " << err();
  // A first scan starts a scanning process per plugin file, which a loaded machine runs slowly.
  ASSERT_EQ(command("plugins_scan", nlohmann::json::object(), 30000).ok(), true) << err();
  ASSERT_EQ(command("track_add", {{"kind", "audio"}, {"name", "Gtr"}}).ok(), true) << err();
  const auto added = command("fx_add", {{"target", "Gtr"}, {"type", "Test Editor"}});
  ASSERT_EQ(added.ok(), true) << added.body.dump() << err();
  const nlohmann::json plugin = {{"target", "Gtr"}, {"plugin", "Test Editor"}};
  const auto isolate = [&](bool on) {
    nlohmann::json args = plugin;
    args["isolate"] = on;
    return args;
  };
  struct Step {
    const char* what;
    std::string name;
    nlohmann::json args;
  };
  const Step steps[] = {
      {"to in process", "fx_set", isolate(false)},
      {"back to its helper", "fx_set", isolate(true)},
      {"loaded in process", "fx_set", isolate(false)},
      {"its editor", "fx_open_editor", plugin},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(wait_idle()) << step.what;
    const Answer a = command(step.name, step.args, 60000);
    EXPECT_EQ(a.ok(), true) << step.what << " (" << a.seconds << " s): " << a.body.dump() << err();
  }
  const auto status = command("fx_status", plugin);
  EXPECT_EQ(status.ok(), true) << status.body.dump() << err();
}

// A user's double-click on the TEMPO value of the idle window, made of real pointer events on
// the display (press and release, press and release, a double-click's spacing apart): the field
// opens every time, and the tempo typed next is set, its Return a quick tap that comes and goes
// within one of the loop's waits.
TEST_F(IdleWindow, EveryDoubleClickOnTheTempoOpensItsField) {
  if (!start(empty_song())) GTEST_SKIP() << "port 8788 is taken or the program did not start: " << err();
  test_app::XInput x(display_);
  ASSERT_TRUE(x.ok());
  const auto pause = [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); };
  const auto bpm = [&] {
    const nlohmann::json got = command("project_get", nlohmann::json::object()).body;
    return got.is_object() && got.contains("result") ? got["result"].value("bpm", 0.0) : 0.0;
  };
  ASSERT_EQ(bpm(), 120) << err();
  // The window lies at the display's origin; the value's middle in a 1280-point top bar.
  const float X0 = 640 - 686.0f / 2, tempo_left = X0 + 165 + 33 + 12 + 214 + 10;
  ASSERT_TRUE(turn_off_usage_notice(x)) << err();
  x.move(static_cast<int>(tempo_left + 37), 31);
  // The hover the pointer brings is drawn: a wait that began before the move came in is the
  // first of the two.
  ASSERT_TRUE(wait_idle(2)) << err();
  int opened = 0;
  for (int i = 0; i < 10; ++i) {
    // Idle: the window sleeps in its event wait with the last tempo's reply taken in (a click
    // while it was still on its way was seen to be lost once in 10).
    ASSERT_TRUE(wait_idle()) << i << err();
    for (int click = 0; click < 2; ++click) {
      x.button(true);
      pause(60);
      x.button(false);
      pause(click == 0 ? 90 : 250);
    }
    const std::string digit = std::to_string(i);
    for (const char* k : {"9", digit.c_str()}) {
      x.key(k, 50);
      pause(40);
    }
    x.key("Return", 0);
    // The tempo typed is set once the window has sent it and the engine has taken it (at most
    // 5 s; a field that did not open leaves the tempo as it was).
    bool set = false;
    for (int wait = 0; wait < 250 && !set; ++wait) {
      set = std::abs(bpm() - (90 + i)) < 1e-9;
      if (!set) pause(20);
    }
    if (set) ++opened;
  }
  EXPECT_EQ(opened, 10) << err();
}

// A user's double-clicks on the mixer's gain readout and pan text, made of real pointer and key
// events on the display: each opens its field, the value typed is set on Return as one undo step,
// and the letters typed ("L30") reach the field, not the shortcuts (L is the loop's key).
TEST_F(IdleWindow, TheMixersReadoutsTakeTypedValuesAndKeepTheirLetters) {
  if (!start(empty_song())) GTEST_SKIP() << "port 8788 is taken or the program did not start: " << err();
  ASSERT_EQ(command("track_add", {{"kind", "audio"}, {"name", "Vox"}}).ok(), true) << err();
  test_app::XInput x(display_);
  ASSERT_TRUE(x.ok());
  const auto pause = [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); };
  const auto project = [&] {
    const nlohmann::json got = command("project_get", nlohmann::json::object()).body;
    return got.is_object() && got.contains("result") ? got["result"] : nlohmann::json();
  };
  const auto track = [&](const char* key) {
    const nlohmann::json p = project();
    return p.is_object() && !p["tracks"].empty() ? p["tracks"][0].value(key, 99.0) : 99.0;
  };
  ASSERT_TRUE(turn_off_usage_notice(x)) << err();
  // The strip of the 1280-point window's mixer spans x 27 … 145: its pan text right of the knob
  // at y 584, its gain readout at y 759.
  struct Typed {
    int x, y;
    std::vector<const char*> keys;
    const char* field;
    double value;
  };
  for (const Typed& t :
       {Typed{86, 759, {"minus", "6"}, "volume_db", -6.0}, Typed{100, 584, {"L", "3", "0"}, "pan", -0.3}}) {
    SCOPED_TRACE(t.field);
    x.move(t.x, t.y);
    ASSERT_TRUE(wait_idle(2)) << err();
    for (int click = 0; click < 2; ++click) {
      x.button(true);
      pause(60);
      x.button(false);
      pause(click == 0 ? 90 : 250);
    }
    for (const char* k : t.keys) {
      x.key(k, 50);
      pause(40);
    }
    x.key("Return", 0);
    bool set = false;
    for (int wait = 0; wait < 250 && !set; ++wait) {
      set = std::abs(track(t.field) - t.value) < 1e-9;
      if (!set) pause(20);
    }
    EXPECT_TRUE(set) << track(t.field) << err();
  }
  EXPECT_EQ(project().value("loop_enabled", true), false) << "a letter reached the shortcuts";
  // One undo step each: the pan goes back, then the gain.
  ASSERT_EQ(command("undo", nlohmann::json::object()).ok(), true);
  EXPECT_EQ(track("pan"), 0.0);
  EXPECT_EQ(track("volume_db"), -6.0);
  ASSERT_EQ(command("undo", nlohmann::json::object()).ok(), true);
  EXPECT_EQ(track("volume_db"), 0.0);
}

// A window left alone, once settled, draws nothing more: its idle frames are built at the idle
// pace and compared, but never rasterised (the CPU meter, which follows the audio callback's
// timing, is left out at this width).
TEST_F(IdleWindow, ASettledWindowDrawsNoFrame) {
  fs::create_directories(dir_ / "song");
  std::ofstream(dir_ / "song" / "project.json") << model::write_project(model::Project{});
  if (!start(quote((dir_ / "song").string()) + " --size 1024x700"))
    GTEST_SKIP() << "port 8788 is taken or the program did not start: " << err();
  const auto drawn = [this] {
    const std::string e = err(), line = "tembrix: drew a frame\n";
    std::size_t n = 0;
    for (auto at = e.find(line); at != std::string::npos; at = e.find(line, at + line.size())) ++n;
    return n;
  };
  ASSERT_TRUE(wait_idle(4)) << err();
  const std::size_t settled = drawn();
  EXPECT_GT(settled, 0u) << "the first frames are drawn";
  ASSERT_TRUE(wait_idle(8)) << err();
  EXPECT_EQ(drawn(), settled) << err();
}

TEST_F(WindowRun, NoDisplayIsAClearError) {
  EXPECT_EQ(run("--screenshot " + quote((dir_ / "x.png").string()), false), 1);
  EXPECT_NE(err().find("tembrix: cannot open the window: "), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace
