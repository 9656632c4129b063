// The pure parts of the application state: status line, meters, pacing, texts, the UX state
// files and the screenshot writer.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app/app.h"
#include "app/app/assistant/assistant_app.h"
#include "app/app/audio_window.h"
#include "app/app/export_window.h"
#include "app/app/layout/status_strip.h"
#include "app/app/projects/files_panel.h"
#include "app/app/settings_files.h"
#include "app/app/view_sink.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/transport/top_bar.h"
#include "app/features/ux/ux_state.h"
#include "app/kit/shell/window_icon.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/setup/engine_setup.h"
#include "panels/format.h"
#include "panels/theme.h"
#include "program/capture/capture_run.h"
#include "program/capture/screenshot.h"
#include "tests/app/headless_ui.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tembrix-window-XXXXXX").string();
    dir_ = mkdtemp(templ.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST(Status, ShownForSevenSeconds) {
  app::app::StatusMessage m{"Saved", false, 10.0};
  EXPECT_TRUE(app::app::status_visible(m, 16.9));
  EXPECT_FALSE(app::app::status_visible(m, 17.0));
}

TEST(Meters, FallAndHold) {
  app::app::MeterState m;
  app::app::update_meter(m, Json::array({0.0, -6.0}), 0.1, 1.0);
  EXPECT_FLOAT_EQ(m.level[0], 0);
  EXPECT_FLOAT_EQ(m.hold[0], 0);
  // -6 dB after a peak of 0: the level falls 26 dB/s, never below the reading.
  app::app::update_meter(m, Json::array({-6.0, -6.0}), 0.1, 1.1);
  EXPECT_FLOAT_EQ(m.level[0], -2.6f);
  app::app::update_meter(m, Json::array({-6.0, -6.0}), 0.2, 1.3);
  EXPECT_FLOAT_EQ(m.level[0], -6.0f);
  // The hold stays 1.6 s, then falls 40 dB/s.
  app::app::update_meter(m, Json::array({-6.0, -6.0}), 0.1, 2.6);
  EXPECT_FLOAT_EQ(m.hold[0], 0);
  app::app::update_meter(m, Json::array({-6.0, -6.0}), 0.1, 2.7);
  EXPECT_FLOAT_EQ(m.hold[0], -4.0f);
  // Absent or not a number: -120.
  app::app::MeterState quiet;
  app::app::update_meter(quiet, Json("loud"), 0.1, 0);
  app::app::update_meter(quiet, Json::array({nullptr}), 0.1, 0);
  EXPECT_FLOAT_EQ(quiet.level[0], -120);
  EXPECT_FALSE(app::app::meter_above(quiet, -60));
}

TEST(Pacing, FastWhileAnythingMoves) {
  app::app::App app;
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.25);
  app.meters["master"].level[0] = -60.0f;  // exactly -60 does not keep the fast rate
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.25);
  app.meters["master"].hold[1] = -59.9f;
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.016);
  app.meters.clear();
  app.reply_fns[7] = nullptr;
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.016);
  app.reply_fns.clear();
  // A running assistant request keeps the fast rate until its answer is in.
  app::assistant::send_request(app, "louder drums");
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.016);
  app::assistant::assistant_panel(app.view_table).record().queued_request.reset();
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.25);
  app.transport.playing = true;
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.016);
  app.transport = {};
  app.read_meters(Json{{"preview", {1.0}}});  // one number is no preview range
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.25);
  app.read_meters(Json{{"preview", {1.0, 2.0}}, {"position", 3.5}, {"playing", false}});
  EXPECT_TRUE(app.transport.preview_active);
  EXPECT_DOUBLE_EQ(app.transport.position, 3.5);
  EXPECT_DOUBLE_EQ(app.repaint_delay(), 0.016);
  // The elapsed time and the length are the first two numbers; a longer array still holds them.
  app.read_meters(Json{{"preview", {4.0, 6.0, 9.0}}});
  EXPECT_TRUE(app.transport.preview_active);
  EXPECT_DOUBLE_EQ(app.transport.preview_elapsed, 4.0);
  EXPECT_DOUBLE_EQ(app.transport.preview_length, 6.0);
  // The undo depth is a whole count; a fraction, a negative number or a text is no reading.
  for (const auto& [depth, want] :
       {std::pair{Json(4u), 4u}, {Json(3), 3u}, {Json(2.5), 0u}, {Json(-2), 0u}, {Json("5"), 0u}}) {
    app.read_meters(Json{{"undo_depth", depth}});
    EXPECT_EQ(app.transport.undo_depth, want) << depth.dump();
  }
  // A reading that is not an object resets the transport and leaves the meters alone (a
  // reading without a level would let them fall).
  app.dt = 0.1;
  app.read_meters(Json{{"playing", true}, {"position", 2.0}, {"master", {-6.0, -6.0}}});
  ASSERT_EQ(app.meters.count("master"), 1u);
  const float master = app.meters["master"].level[0];
  app.read_meters(Json::array({1, 2}));
  EXPECT_FALSE(app.transport.playing);
  EXPECT_FALSE(app.transport.preview_active);
  EXPECT_DOUBLE_EQ(app.transport.position, 0.0);
  EXPECT_FLOAT_EQ(app.meters["master"].level[0], master);
}

// The project files panel reads the project's status at once, then only once more than 5 s of
// frame time have passed.
TEST(ProjectStatus, ReadAgainOnlyAfterMoreThanFiveSeconds) {
  test_app::RecordedApp a;
  app::app::AppRequestSink requests(*a.app);
  a.app->frame_time = 1;
  EXPECT_TRUE(requests.poll_project_status(0.0));
  for (const auto& [at, read] : {std::pair{3.0, false}, {6.0, false}, {6.25, true}, {11.0, false}}) {
    a.app->frame_time = at;
    EXPECT_EQ(requests.poll_project_status(app::projects_ui::k_status_poll).has_value(), read) << at;
  }
}

// The window's built-in icon, and which captured pictures the writers accept.
TEST(WindowPictures, TheIconDecodesAndShortBuffersAreRefused) {
  EXPECT_EQ(app::shell::window_icon_png().size(), 46787u);
  const std::optional<app::shell::Image> icon = app::shell::window_icon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256);
  EXPECT_EQ(icon->height, 256);
  EXPECT_EQ(icon->rgba.size(), 256u * 256 * 4);

  struct Case {
    int w, h;
    std::size_t bytes;
    bool ok;
  };
  const Case cases[] = {{2, 2, 16, true}, {2, 2, 20, true}, {2, 2, 15, false}, {2, 2, 0, false},
                        {0, 5, 0, true},  {3, 0, 0, true},  {-1, 2, 8, false}};
  for (const Case& c : cases)
    EXPECT_EQ(app::shell::image_buffer_ok({c.w, c.h, std::vector<std::uint8_t>(c.bytes)}), c.ok)
        << c.w << "x" << c.h << " in " << c.bytes;
}

// The benchmark starts playback and times frames only once every waveform asked for is in.
TEST(Bench, WaitsForWaveformsFromThePlayFrame) {
  ::app::arrange::PeaksCache none, asked;
  asked.pending.insert("a1");
  EXPECT_FALSE(app::capture::bench_waits(89, asked));
  EXPECT_TRUE(app::capture::bench_waits(90, asked));
  EXPECT_TRUE(app::capture::bench_waits(400, asked));
  EXPECT_FALSE(app::capture::bench_waits(90, none));
}

TEST(Texts, BenchTitleAudioLatencyAndPositions) {
  EXPECT_FALSE(app::capture::bench_report({1, 2, 3}, 4, 1, 1));
  EXPECT_EQ(*app::capture::bench_report({4, 1, 3, 2}, 4, 3, 5),
            "bench: 4 frames  mean 2.50 ms  median 3.00 ms  p95 4.00 ms  p99 4.00 ms  max 4.00 ms  (3 "
            "tracks, 5 clips)");
  EXPECT_EQ(app::app::window_title("Demo", false), "Demo \u2014 Tembrix");
  EXPECT_EQ(app::app::window_title("Demo", true), "Demo \u2014 Edited \u2014 Tembrix");

  EXPECT_EQ(
      app::layout::audio_line(Json::parse(R"({"current": {"output": "Built-in Output", "sample_rate": 48000,
      "buffer_size": 256, "input_latency_ms": 3.5, "output_latency_ms": 7.2}})")),
      "Built-in Output  \u00b7  48.0 kHz  \u00b7  256 smp  \u00b7  10.7 ms");
  EXPECT_EQ(app::layout::audio_line(Json::parse(R"({"current": {"output": ""}})")), "No audio device");
  EXPECT_EQ(app::layout::audio_line(Json::parse(R"({"current": {"output": "X", "buffer_size": -1}})")),
            "X  \u00b7  0.0 kHz  \u00b7  0 smp  \u00b7  0.0 ms");
  EXPECT_EQ(app::layout::audio_line(Json(3)), "No audio device");
  EXPECT_EQ(app::layout::latency_text(441, 44100), "Plugin latency 10.0 ms (441 smp)  \u00b7");
  EXPECT_EQ(app::layout::latency_text(0, 44100), "");

  EXPECT_EQ(panels::format::clock(65.25), "1:05.250");
  EXPECT_EQ(panels::format::clock(-3), "0:00.000");
}

// The top bar's position box reads bars through the tempo map and its signature changes, and
// shows the video's timecode in place of the clock when the project has a video.
TEST(Texts, TopBarPositionFollowsTheTempoMapAndTheVideo) {
  model::Project plain;  // 120 bpm, 4/4
  model::Project changed = plain;
  changed.tempo.sigs.push_back({{3, 4}, 1});  // bar 2 on in 3/4
  model::Project video = plain;
  video.video = model::Video{};
  video.video->fps = 25;
  video.video->start = 10;
  video.video->tc_start = 3600;
  struct Case {
    const model::Project* project;
    double playhead;
    const char* position;
    const char* clock;
  };
  const Case cases[] = {
      {&plain, 0, "1.1.1", "0:00.000"},      {&plain, 2.125, "2.1.2", "0:02.125"},
      {&plain, 65.25, "33.3.3", "1:05.250"}, {&changed, 3.5, "3.1.1", "0:03.500"},
      {&video, 12, "7.1.1", "01:00:02:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::transport::position_text(*c.project, c.playhead), c.position) << c.playhead;
    EXPECT_EQ(app::transport::position_clock(*c.project, c.playhead), c.clock) << c.playhead;
  }
}

TEST(Theme, HexColoursAndShades) {
  namespace t = panels::theme;
  EXPECT_EQ(t::hex("#e3a545"), t::rgb(0xe3, 0xa5, 0x45));
  EXPECT_EQ(t::hex("E3A545"), t::rgb(0xe3, 0xa5, 0x45));
  for (const char* bad : {"", "#12345", "#1234567", "#12345g", "red"})
    EXPECT_EQ(t::hex(bad), t::rgb(0x5b, 0x8d, 0xef)) << bad;
  char text[8];
  t::to_hex(t::rgb(1, 0xab, 255), text);
  EXPECT_STREQ(text, "#01abff");
  EXPECT_EQ(t::darken(t::rgb(100, 50, 0), 0.2f), t::rgb(80, 40, 0));
  EXPECT_EQ(t::mix(t::rgb(0, 0, 0), t::rgb(255, 255, 255), 0.28f), t::rgb(71, 71, 71));
}

TEST_F(TempDir, UxStateRoundTripsAndABadFileIsMovedAside) {
  app::ux::UxState s;
  s.ux_path = dir_ / "sub" / "ux.json";
  s.news_seen = true;
  s.sounds_open = true;
  s.audition = false;
  for (int i = 0; i < 14; ++i) app::ux::push_recent(s, "fx:" + std::to_string(i));
  app::ux::push_recent(s, "fx:5");
  app::ux::put_layout(s, "/songs/a", Json{{"left_w", 300}});
  app::ux::save_ux_state(s);
  EXPECT_EQ(read(*s.ux_path).substr(0, 39), R"({"audition":false,"layouts":{"/songs/a")");

  app::ux::UxState back;
  EXPECT_EQ(app::ux::load_ux_state(back, *s.ux_path), app::ux::FileRead::read);
  EXPECT_TRUE(back.news_seen);
  EXPECT_TRUE(back.sounds_open);
  EXPECT_FALSE(back.audition);
  ASSERT_EQ(back.recent.size(), 12u);
  EXPECT_EQ(back.recent.front(), "fx:5");
  EXPECT_EQ(back.layouts, s.layouts);

  // Wrong types give start values, each key on its own.
  app::ux::read_json(back, Json::parse(R"({"audition": "no", "news_seen": true, "recent": ["a", 3, "b"],
                                             "sounds_open": 1, "layouts": []})"));
  EXPECT_TRUE(back.audition);
  EXPECT_FALSE(back.news_seen);
  EXPECT_EQ(back.recent, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(back.sounds_open);
  EXPECT_TRUE(back.layouts.is_object());

  // An unreadable file is kept beside as .bad, defaults are used and the next save is clean.
  write(*s.ux_path, "{\"news_seen\": \"0.3-cre");
  app::ux::UxState fresh;
  EXPECT_EQ(app::ux::load_ux_state(fresh, *s.ux_path), app::ux::FileRead::moved_aside);
  EXPECT_FALSE(fresh.news_seen);
  EXPECT_EQ(read(dir_ / "sub" / "ux.json.bad"), "{\"news_seen\": \"0.3-cre");
  EXPECT_FALSE(fs::exists(*s.ux_path));
  EXPECT_EQ(app::ux::load_ux_state(fresh, dir_ / "missing.json"), app::ux::FileRead::missing);

  // Layouts keep at most 60 projects, dropping the key that sorts first.
  app::ux::UxState many;
  for (int i = 10; i < 71; ++i) app::ux::put_layout(many, "/p" + std::to_string(i), Json::object());
  EXPECT_EQ(many.layouts.size(), 60u);
  EXPECT_FALSE(many.layouts.contains("/p10"));
}

TEST_F(TempDir, UiPrefsReadTheEditorView) {
  app::ux::UiPrefs p;
  write(dir_ / "ui.json", R"({"audio_editor":"notes"})");
  EXPECT_EQ(app::ux::load_ui_prefs(p, dir_ / "ui.json"), app::ux::FileRead::read);
  EXPECT_TRUE(p.audio_editor_notes);
  write(dir_ / "ui.json", R"({"audio_editor":"Notes"})");
  (void)app::ux::load_ui_prefs(p, dir_ / "ui.json");
  EXPECT_FALSE(p.audio_editor_notes);
  write(dir_ / "ui.json", "");
  EXPECT_EQ(app::ux::load_ui_prefs(p, dir_ / "ui.json"), app::ux::FileRead::moved_aside);
  EXPECT_FALSE(p.audio_editor_notes);
  EXPECT_TRUE(fs::exists(dir_ / "ui.json.bad"));
  // Written compact, into a folder made on the way, and read back.
  const fs::path nested = dir_ / "new" / "ui.json";
  app::ux::save_ui_prefs({true}, nested);
  EXPECT_EQ(read(nested), R"({"audio_editor":"notes"})");
  app::ux::save_ui_prefs({false}, nested);
  EXPECT_EQ(read(nested), R"({"audio_editor":"waveform"})");
  p.audio_editor_notes = true;
  EXPECT_EQ(app::ux::load_ui_prefs(p, nested), app::ux::FileRead::read);
  EXPECT_FALSE(p.audio_editor_notes);
}

TEST_F(TempDir, SettingsAreWrittenWholeInTheirKeyOrder) {
  auto engine = setup::new_engine(48000);
  library::Host& host = *library::host_of(*engine);
  const fs::path file = dir_ / "cfg" / "settings.json";
  library::use_settings_file(host, file);
  // Nothing read yet: the default record.
  ASSERT_TRUE(app::app::save_settings(host));
  const Json defaults = Json::parse(read(file));
  EXPECT_EQ(defaults["library_folders"].size(), 1u);
  EXPECT_TRUE(defaults["recent"].empty());
  EXPECT_EQ(defaults["reopen_last"], false);
  EXPECT_EQ(defaults["autosave"], true);
  EXPECT_EQ(defaults["autosave_minutes"], 3.0);
  EXPECT_EQ(defaults["autosave_keep"], 10);
  // Other owners' sections follow in ascending key order; a non-finite interval is null.
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) {
    s.extra["zeta"] = 1;
    s.extra["analytics"] = Json{{"consent", false}};
    s.autosave_minutes = std::numeric_limits<double>::infinity();
  }));
  ASSERT_TRUE(app::app::save_settings(host));
  const std::string text = read(file);
  EXPECT_LT(text.find("\"autosave_keep\""), text.find("\"analytics\""));
  EXPECT_LT(text.find("\"analytics\""), text.find("\"zeta\""));
  EXPECT_NE(text.find("\"autosave_minutes\": null"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
}

TEST_F(TempDir, ScreenshotWriterChecksTheBufferAndWritesPng) {
  app::shell::Image img{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  const fs::path png = dir_ / "shot.png";
  ASSERT_TRUE(app::capture::write_image(png.string(), img));
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[6], 255);
  stbi_image_free(px);

  app::shell::Image short_buffer{2, 2, std::vector<std::uint8_t>(15)};
  auto bad = app::capture::write_image((dir_ / "bad.png").string(), short_buffer);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "bad image buffer");
  EXPECT_FALSE(fs::exists(dir_ / "bad.png"));
  EXPECT_FALSE(app::capture::write_image((dir_ / "shot.txt").string(), img));

  // A picture without pixels is a whole buffer that no file can hold: a save error, no file.
  for (const app::shell::Image& empty : {app::shell::Image{0, 0, {}}, app::shell::Image{0, 5, {}}}) {
    auto none = app::capture::write_image((dir_ / "empty.png").string(), empty);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().rfind("the picture is empty (", 0), 0u) << none.error();
    EXPECT_FALSE(fs::exists(dir_ / "empty.png"));
  }

  // The writer sets its done flag also after a failure.
  std::atomic<bool> done{false};
  app::capture::write_screenshot((dir_ / "bad.png").string(), short_buffer, done);
  EXPECT_TRUE(done.load());
}

TEST(AudioSettings, ChoicesComeFromTheDeviceReport) {
  const Json report = Json::parse(R"({
    "drivers": [{"id": "alsa", "name": "ALSA", "note": "Plain"},
                {"id": "asio", "name": "ASIO", "control_panel": true}, {"id": 5, "name": "x"}, 5],
    "outputs": [{"name": "Speakers", "sample_rates": [44100, 48000], "buffer_sizes": [128, 256]},
                {"name": "Phones", "sample_rates": [48000, "x", 96000], "buffer_sizes": []}, "Loose"],
    "inputs": [{"name": "Mic"}, {"name": 3}, "Line"],
    "current": {"driver": "alsa", "output": "Phones", "input": "Mic", "sample_rate": 96000,
                "buffer_size": "device default", "input_latency_ms": 4.3, "output_latency_ms": 6}
  })");
  const app::app::AudioPanelView v = app::app::audio_panel_view(report);
  ASSERT_EQ(v.drivers.size(), 2u);  // only entries with a text id and name
  EXPECT_EQ(v.drivers[0].note, "Plain");
  EXPECT_FALSE(v.drivers[0].control_panel);
  EXPECT_TRUE(v.drivers[1].control_panel);
  const std::pair<const char*, std::optional<app::app::DriverEntry>> entries[] = {
      {R"({"id": "a", "name": "A", "control_panel": "true"})", app::app::DriverEntry{"a", "A", "", false}},
      {R"({"id": "a", "name": "A", "note": 3, "control_panel": 1})",
       app::app::DriverEntry{"a", "A", "", false}},
      {R"({"id": "a", "name": "A", "control_panel": true})", app::app::DriverEntry{"a", "A", "", true}},
      {R"({"id": "a"})", std::nullopt},
      {R"({"id": "a", "name": null})", std::nullopt},
      {R"(["a", "A"])", std::nullopt},
  };
  for (const auto& [text, want] : entries) {
    const std::optional<app::app::DriverEntry> got = app::audio_settings::driver_entry(Json::parse(text));
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      EXPECT_TRUE(got->id == want->id && got->name == want->name && got->note == want->note &&
                  got->control_panel == want->control_panel)
          << text;
    }
  }
  EXPECT_EQ(v.outputs, (std::vector<std::string>{"Speakers", "Phones"}));
  EXPECT_EQ(v.inputs, (std::vector<std::string>{"Mic"}));
  EXPECT_EQ(v.current_output, "Phones");
  EXPECT_EQ(v.sample_rate, 96000u);
  EXPECT_EQ(v.buffer_size, 0u);  // "0 samples": the device chose its own
  EXPECT_EQ(v.sample_rates, (std::vector<std::uint64_t>{48000, 96000}));
  EXPECT_EQ(v.buffer_sizes, (std::vector<std::uint64_t>{32, 64, 128, 256, 512, 1024, 2048, 4096}));
  EXPECT_EQ(app::app::latency_line(v.current), "in 4.3 ms   out 6.0 ms   round trip 10.3 ms");
  EXPECT_EQ(app::app::latency_line(Json::object()), "in 0.0 ms   out 0.0 ms   round trip 0.0 ms");
  EXPECT_EQ(app::audio_settings::rate_labels({44100}), std::vector<std::string>{"44100 Hz"});
  EXPECT_EQ(app::audio_settings::size_labels({64}), std::vector<std::string>{"64 samples"});
  // Entries read back as numbers, their defaults when they do not read.
  EXPECT_EQ(app::app::entry_number("96000 Hz", "Hz", 48000), 96000u);
  EXPECT_EQ(app::app::entry_number("+64 samples", "samples", 256), 64u);
  EXPECT_EQ(app::app::entry_number("lots Hz", "Hz", 48000), 48000u);
  // No device open yet: no input reads "none", the rates of no device are the two defaults; an
  // output whose rates are an empty list offers none.
  Json closed = report;
  closed["current"] = nullptr;
  const app::app::AudioPanelView first = app::app::audio_panel_view(closed);
  EXPECT_EQ(first.current_input, "none");
  EXPECT_EQ(first.sample_rates, (std::vector<std::uint64_t>{44100, 48000}));
  // With no output open, an output without a text name is no match for the missing one.
  Json nameless = closed;
  nameless["outputs"].insert(nameless["outputs"].begin(),
                             Json::parse(R"({"name": 5, "sample_rates": [96000]})"));
  EXPECT_EQ(app::app::audio_panel_view(nameless).sample_rates, (std::vector<std::uint64_t>{44100, 48000}));
  Json silent = report;
  silent["outputs"][1]["sample_rates"] = Json::array();
  EXPECT_TRUE(app::app::audio_panel_view(silent).sample_rates.empty());
  EXPECT_TRUE(app::app::audio_panel_view(Json("nothing")).drivers.empty());
}

TEST(AudioSettings, ADriverIsChosenByNameAsTheFirstOtherId) {
  app::app::AudioPanelView v;
  v.current_driver = "pulse";
  v.drivers = {{"pulse", "System", "", false}, {"alsa", "System", "", false}, {"jack", "JACK", "", false}};
  EXPECT_EQ(app::app::driver_choice(v, "System"), (Json{{"driver", "alsa"}}));
  EXPECT_EQ(app::app::driver_choice(v, "JACK"), (Json{{"driver", "jack"}}));
  v.drivers.erase(v.drivers.begin() + 1);
  EXPECT_EQ(app::app::driver_choice(v, "System"), std::nullopt);  // every one of that name is current
}

}  // namespace
