// Plugin Studio's screen: its layout rules, the list of plugins made before and the cost line,
// then the screen in screenshot runs of the built program (Xvfb, Mesa llvmpipe), each read back
// by the colours of its regions and by text recognition: the empty screen with the plugins made
// before, a conversation of every kind of line with pictures attached, a built plugin of the
// plugins folder playing on a track with its panel on the stage, and a whole turn in which the
// model asks to see that panel with two knobs set and is sent the window's picture of it.
#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string_view>

#include "app/app/studio/studio_app.h"
#include "app/features/inspector/community_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/features/studio/studio_ui.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "community/host.h"
#include "engine/base64/base64.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/net/fetch.h"
#include "studio/pictures.h"
#include "studio/placing.h"
#include "studio/session.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/selection.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using app::studio_ui::studio_layout;
using nlohmann::json;

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A built plugin in a plugins folder of its own ("test-gain": gain 0..2 and trim -24..24 dB),
// its module's digest recorded as the studio records it after the sandbox took it.
void studio_gain_folder(const fs::path& plugins) {
  const fs::path folder = plugins / "test-gain";
  fs::create_directories(folder / "assets");
  fs::copy_file(fs::path(TEMBRIX_TEST_WASM_DIR) / "gain.wasm", folder / "plugin.wasm");
  write_text(
      folder / "plugin.json",
      R"({"author":"","kind":"effect","name":"Test Gain","params":["gain","trim"],"version":"0.1.0"})");
  write_text(
      folder / "studio.json",
      R"({"messages":[{"content":[{"text":"make a clean gain","type":"text"}],"role":"user"},)"
      R"({"content":[{"text":"Here is a clean gain with a trim.","type":"text"}],"role":"assistant"}]})");
  const auto digest = net::sha256_file(folder / "plugin.wasm");
  ASSERT_TRUE(digest.ok());
  ASSERT_TRUE(studio::record_wasm_digest(folder, *digest).ok());
}

TEST(StudioScreen, LayoutListAndCostLine) {
  EXPECT_FLOAT_EQ(studio_layout({0, 0, 1000, 800}, false).left_pane_right, 420);
  EXPECT_FLOAT_EQ(studio_layout({0, 0, 800, 800}, false).left_pane_right, 360);
  const auto plain = studio_layout({0, 0, 1000, 800}, false);
  const auto attached = studio_layout({0, 0, 1000, 800}, true);
  EXPECT_FLOAT_EQ(plain.separator, 704);
  EXPECT_FLOAT_EQ(attached.separator, 678);
  EXPECT_FLOAT_EQ(800 - 12 - attached.composer_top, 84);  // the composer keeps its height
  EXPECT_FLOAT_EQ(800 - 12 - plain.composer_top, 84);

  EXPECT_EQ(app::studio_ui::plugin_buttons(500, 300, 17).size(), 16u);
  const auto five = app::studio_ui::plugin_buttons(500, 300, 5);
  EXPECT_FLOAT_EQ(five[0].left, 500 - (176 * 4 - 8) / 2.0f);
  EXPECT_FLOAT_EQ(five[4].left, 500 - 84);  // a row of one, centred
  EXPECT_FLOAT_EQ(five[4].top, 300 + 76 + 36);
  EXPECT_FLOAT_EQ(five[1].left - five[0].left, 176);

  test_support::TempDir dir("studio-own");
  for (const char* name : {"beta", "Alpha", "alpha2", "\u00e9cho", "\u00c9clair"}) {
    fs::create_directories(dir / name);
    write_text(dir / name / "studio.json", "{}");
    write_text(dir / name / "plugin.json", std::string(R"({"name":")") + name + "\"}");
  }
  fs::create_directories(dir / "elsewhere");
  write_text(dir / "elsewhere" / "plugin.json", R"({"name":"A"})");
  std::vector<std::string> names;
  for (const auto& e : app::studio_ui::own_plugins(dir.path())) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alpha2", "beta", "\u00e9cho", "\u00c9clair"}));

  EXPECT_EQ(app::studio_ui::cost_text(0.4912, 2, 1),
            "About $0.49 of credits  \u00b7  2 builds  \u00b7  1 images");
}

// A panel view drops what the inspector holds of the device's values, its parameter list (fresh
// for a second) and its pending knob edits, so that the panel in the picture shows the values
// just set; a value the model gives for no parameter of the plugin is left out.
TEST(StudioView, ShowsThePluginThroughTheInspectorsViewSelectingItOnce) {
  model::Project project = model::Project::new_("Studio", 48000.0);
  model::Track track;
  track.id = "t1";
  model::Plugin gain;
  gain.id = "d1";
  gain.type = studio::device_type("test-gain");
  track.chain.push_back(gain);
  project.tracks.push_back(track);
  test_app::ViewWorld world(project);
  const app::views::ViewIo& io = world.io;
  test_app::RequestLog& requests = world.requests;
  app::studio_ui::StudioState studio;
  studio.slug = "test-gain";
  studio.name = "Test Gain";
  studio.open = true;
  test_app::HeadlessUi ui{1200, 700};
  app::studio_ui::StudioAsks asks;
  const auto frame = [&](const app::shell::RawInput& input) {
    ui.frame(input,
             [&](const app::views::Area& a) { asks = app::studio_ui::studio_view(io, studio, a.rect); });
  };
  frame({{test_app::mods(0), test_app::move(5, 690)}});
  // The plugin's device is selected once and shown by the inspector's own view.
  EXPECT_EQ(requests.log, (std::vector<std::string>{"select_device t1 d1", "draw_view inspector"}));
  world.selection.selected_device = app::app::DeviceRef{"t1", "d1"};
  requests.log.clear();
  frame({{test_app::move(5, 690)}});
  EXPECT_EQ(requests.log, std::vector<std::string>{"draw_view inspector"});
  // Without the device on a track the stage shows no inspector.
  project.tracks.clear();
  requests.log.clear();
  frame({{test_app::move(5, 690)}});
  EXPECT_TRUE(requests.log.empty());
  EXPECT_FALSE(asks.send || asks.submit || asks.fresh || asks.open_slug);
}

// The conversation's gaps add to the item spacing once: a request's frame starts 10 points
// under the conversation's top, not 10 and the spacing.
TEST(StudioView, ARequestStartsTenPointsUnderTheConversationTop) {
  const model::Project project = model::Project::new_("Studio", 48000.0);
  test_app::ViewWorld world(project);
  app::studio_ui::StudioState studio;
  studio.open = true;
  studio.shared->lines.push_back({studio::StudioLine::Kind::user, "make a tape wobble"});
  test_app::HeadlessUi ui{1200, 700};
  float top = 0;
  ui.frame({}, [&](const app::views::Area& a) {
    top = a.rect.top + 55;  // the conversation's scroll area
    (void)app::studio_ui::studio_view(world.io, studio, a.rect);
  });
  constexpr std::uint32_t k_request_fill = 0x2a2e33;
  EXPECT_EQ(test_app::painted(k_request_fill, 0, top, 420, top + 9.5f), 0u);
  EXPECT_GT(test_app::painted(k_request_fill, 0, top + 9.5f, 420, top + 10.5f), 0u);
}

// The composer's field is four rows of its 12.5-point text high, whatever room its frame has; a
// longer request scrolls inside it.
TEST(StudioView, ComposerFieldIsFourRowsHigh) {
  const model::Project project = model::Project::new_("Studio", 48000.0);
  test_app::ViewWorld world(project);
  app::studio_ui::StudioState studio;
  studio.open = true;
  studio.composer = "one\ntwo\nthree\nfour\nfive\nsix";
  test_app::HeadlessUi ui{1200, 700};
  float field = 0;
  ui.frame({}, [&](const app::views::Area& a) {
    (void)app::studio_ui::studio_view(world.io, studio, a.rect);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && std::string_view(w->Name).find("##studio_input") != std::string_view::npos)
        field = w->Size.y;
  });
  EXPECT_FLOAT_EQ(field, 4 * 12.5f + 2 * ImGui::GetStyle().FramePadding.y);
}

// The application with the plugin of `plugins` installed, on the track "Vox", and Plugin Studio
// open on it.
struct GainInStudio {
  explicit GainInStudio(const fs::path& plugins) : installed(community::install_from(*rec.engine, plugins)) {
    rec.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}});
    rec.setup("fx_add", {{"target", "Vox"}, {"type", "tmb:test-gain"}});
    studio.slug = "test-gain";
    studio.name = "Test Gain";
    studio.open = true;
  }
  void frame() {
    ui.frame({}, [&](const app::views::Area& a) { (void)app::studio_ui::studio_screen(*rec.app, a.rect); });
  }
  test_app::HeadlessUi ui{1600, 1000};
  test_app::RecordedApp rec;
  std::size_t installed;
  app::studio_ui::StudioState& studio = app::studio_ui::studio_state(*rec.app);
};

TEST(StudioScreen, PanelViewDropsTheInspectorsValuesOfTheDevice) {
  test_support::TempDir dir("studio-view-cache");
  studio_gain_folder(dir.path());
  if (HasFatalFailure()) return;
  GainInStudio s(dir.path());
  ASSERT_EQ(s.installed, 1u);
  test_app::RecordedApp& rec = s.rec;
  const auto found = studio::find_studio_device(*rec.app->project, "tmb:test-gain");
  ASSERT_TRUE(found.has_value());

  app::studio_ui::StudioState& studio = s.studio;
  const auto frame = [&] { s.frame(); };
  frame();
  // What the inspector read and edited before: the trim at 0 dB, an edit of it pending.
  app::inspector::InspectorState& inspector = test_app::inspector_view(*rec.app).record();
  app::inspector::ExtParam trim;
  trim.name = "trim";
  trim.value = 0.5;
  trim.min = -24;
  trim.max = 24;
  inspector.ext_params[found->device] = {rec.app->generation, rec.app->frame_time, {trim}};
  inspector.param_edits_device = found->device;
  inspector.param_edits["trim"] = {0.5, rec.app->frame_time};
  {
    std::lock_guard lock(studio.shared->mutex);
    studio.shared->panel_view = json{{"trim", 12}, {"drive", 3}};
  }
  frame();
  EXPECT_FALSE(inspector.ext_params.contains(found->device));
  EXPECT_TRUE(inspector.param_edits.empty());
  const auto params = rec.engine->command("fx_params", {{"target", found->track}, {"plugin", found->device}});
  ASSERT_TRUE(params.ok());
  const nlohmann::json& list = params->is_array() ? *params : (*params)["params"];
  std::map<std::string, double> values;
  for (const nlohmann::json& p : list) values[p["name"]] = p["value"];
  EXPECT_NEAR(values["trim"], 0.75, 1e-6);  // 12 dB of -24..24
  EXPECT_NEAR(values["gain"], 0.5, 1e-6);   // untouched: its default of 1 on 0..2
  EXPECT_FALSE(values.contains("drive"));
  std::lock_guard lock(studio.shared->mutex);
  EXPECT_TRUE(studio.shared->panel_view.has_value());  // the picture is still to be taken
}

// The inspector reads a plugin's panel once per device; the studio drops what it read when the
// panel files change without a new build, and only then.
TEST(StudioBuildWatch, ChangedPanelFilesAreReadAgain) {
  test_support::TempDir dir("studio-panel-files");
  studio_gain_folder(dir.path());
  if (HasFatalFailure()) return;
  platform_test::EnvGuard env;
  env.set("TEMBRIX_PLUGINS_DIR", dir.path().c_str());
  GainInStudio s(dir.path());
  ASSERT_EQ(s.installed, 1u);
  s.frame();
  app::inspector::InspectorState& inspector = test_app::inspector_view(*s.rec.app).record();
  inspector.community_panels["read before"] = std::make_shared<app::inspector::community::Panel>();
  s.frame();
  EXPECT_TRUE(inspector.community_panels.contains("read before")) << "an unchanged folder keeps it";
  write_text(dir.path() / "test-gain" / "panel.json", R"({"layout":[]})");
  s.frame();
  EXPECT_FALSE(inspector.community_panels.contains("read before"));
}

std::string picture_bytes(int width, int height, bool jpeg) {
  const studio::Picture picture{width, height,
                                std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 200)};
  const std::vector<std::uint8_t> bytes =
      jpeg ? studio::encode_jpeg_on_grey(picture, 85) : studio::encode_png(picture);
  return {bytes.begin(), bytes.end()};
}

// A dropped file that is no picture of the format its name gives attaches nothing and says
// so, by its name when that can be shown.
TEST(StudioScreen, ADroppedFileThatIsNoPictureIsRefusedByName) {
  test_support::TempDir dir("studio-drop");
  test_app::RecordedApp rec;
  const std::string png = picture_bytes(8, 8, false);
  const struct {
    std::string file;
    std::string bytes;
    std::string status;
  } cases[] = {
      {"notes.txt", "not a picture", "notes.txt is not an image Plugin Studio can read (PNG or JPEG)."},
      {"bad\xff.png", "not a picture", "image is not an image Plugin Studio can read (PNG or JPEG)."},
      {"sketch.jpg", png, "sketch.jpg is not an image Plugin Studio can read (PNG or JPEG)."},
      {"sketch", png, "sketch is not an image Plugin Studio can read (PNG or JPEG)."},
      {"sketch.txt", png, "sketch.txt is not an image Plugin Studio can read (PNG or JPEG)."},
  };
  for (const auto& c : cases) {
    write_text(dir.path() / c.file, c.bytes);
    app::studio_ui::attach_picture(*rec.app, dir.path() / c.file);
    ASSERT_TRUE(rec.app->status.has_value());
    EXPECT_EQ(rec.app->status->text, c.status);
    EXPECT_TRUE(rec.app->status->error);
  }
  EXPECT_TRUE(app::studio_ui::studio_state(*rec.app).attachments.empty());
}

// Dropped pictures fit 1568 x 1568, small ones scaled up, under their own names (the
// extension in any case); a seventh is dropped.
TEST(StudioScreen, DroppedPicturesAreFittedAndAtMostSixAttached) {
  test_support::TempDir dir("studio-drop-fit");
  test_app::RecordedApp rec;
  const struct {
    std::string file;
    int width, height;
    bool jpeg;
    int fitted_width, fitted_height;
  } cases[] = {
      {"wide.png", 400, 200, false, 1568, 784},  {"photo.JPG", 4000, 1000, true, 1568, 392},
      {"tall.jpeg", 100, 1568, true, 100, 1568}, {"c.png", 10, 10, false, 1568, 1568},
      {"d.png", 10, 10, false, 1568, 1568},      {"e.png", 10, 10, false, 1568, 1568},
      {"seventh.png", 10, 10, false, 0, 0},
  };
  for (const auto& c : cases) {
    write_text(dir.path() / c.file, picture_bytes(c.width, c.height, c.jpeg));
    app::studio_ui::attach_picture(*rec.app, dir.path() / c.file);
  }
  EXPECT_FALSE(rec.app->status.has_value());
  const std::vector<app::studio_ui::Attachment>& got = app::studio_ui::studio_state(*rec.app).attachments;
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, cases[i].file);
    const std::optional<std::pair<int, int>> size = studio::picture_size(got[i].png);
    ASSERT_TRUE(size) << cases[i].file;
    EXPECT_EQ(*size, std::make_pair(cases[i].fitted_width, cases[i].fitted_height)) << cases[i].file;
    EXPECT_TRUE(got[i].png.size() > 8 && got[i].png[0] == 0x89 && got[i].png[1] == 'P') << "stored as PNG";
  }
}

constexpr int k_width = 1600, k_height = 1000;
constexpr unsigned k_bar = 0x202327, k_pane = 0x191b1e, k_window = 0x121315, k_studio_accent = 0xe3a545;

TEST(StudioScreenRun, EmptyChatAndPluginOnItsTrack) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-studio-shots");
  const fs::path plugins = dir / "plugins";
  studio_gain_folder(plugins);
  if (HasFatalFailure()) return;

  const std::vector<ts::ShotRun> runs = {
      {"--demo --select studio-empty", ""},
      {"--demo --select studio-chat", ""},
      {"--demo --select studio-plugin",
       "TEMBRIX_PLUGINS_DIR=" + plugins.string() + " TEMBRIX_STUDIO_SLUG=test-gain"},
  };
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 200));
  std::vector<ts::Pixels> shots;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << runs[i].args << ": " << ts::read_file(d / "err");
    shots.push_back(ts::load_png(d / "shot.png"));
    ASSERT_EQ(shots.back().w, k_width);
  }
  const ts::Rect bar{0, 0, k_width, 44}, left{0, 46, 420, k_height}, right{422, 46, k_width, k_height};
  const auto expect_texts = [](const ts::Pixels& px, ts::Rect r, const std::vector<const char*>& wants,
                               const char* what) {
    const std::string text = ts::text_in(px, r);
    for (const char* want : wants)
      EXPECT_NE(text.find(want), std::string::npos) << what << ": no \"" << want << "\" in:\n" << text;
    return text;
  };
  for (const ts::Pixels& px : shots) {
    EXPECT_GT(ts::count_colour(px, bar, k_bar), k_width * 30);
    EXPECT_GT(ts::count_colour(px, left, k_pane), 420 * 300);
    expect_texts(px, bar, {"back to project", "plugin studio"}, "top bar");
  }

  // The empty screen: the introduction, the examples and the plugins made before.
  expect_texts(shots[0], left,
               {"describe the plugin you want", "a dusty cassette chorus", "a bass fuzz", "toy piano"},
               "empty, left");
  expect_texts(shots[0], right, {"your plugin appears here", "or open one you made"}, "empty, right");
  // The plugins made before, sorted by name, on buttons centred under the placeholder.
  // At this size the pane's middle is (1010, 522): two buttons of 168 points from x = 838.
  expect_texts(shots[0], {842, 601, 1003, 624}, {"bass creature"}, "empty, first button");
  expect_texts(shots[0], {1018, 601, 1179, 624}, {"dust chorus"}, "empty, second button");
  expect_texts(shots[0], {1200, 0, k_width, 44}, {"new plugin"}, "empty, top bar");
  EXPECT_GT(ts::count_colour(shots[0], right, k_window), 1000 * 700);

  // Every kind of line; bold markers gone; the pictures attached.
  const std::string chat =
      expect_texts(shots[1], left,
                   {"a tape wobble with a warm", "1 image attached", "slow", "building the plugin",
                    "could not be loaded", "about $0", "49 of credits", "2 builds", "1 images",
                    "attached: sketch", "knob.png", "remove", "say what to change", "working"},
                   "chat, left");
  EXPECT_GT(ts::count_colour(shots[1], left, k_studio_accent), 6);  // the Working row's spinner
  EXPECT_EQ(chat.find("**slow"), std::string::npos) << chat;        // the agent's bold markers are dropped
  expect_texts(shots[1], bar, {"tape wobble"}, "chat, top bar");

  // The built plugin: its conversation on the left, the device on the stage.
  expect_texts(shots[2], left, {"make a clean gain", "here is a clean gain"}, "plugin, left");
  expect_texts(shots[2], right, {"test gain", "gain", "trim"}, "plugin, stage");
  expect_texts(shots[2], bar, {"test gain"}, "plugin, top bar");
}

// A window whose left pane ends between pixels (0.45 of 899 points is 404.55): the composer's
// outline still lies on whole pixel columns, each edge one column of the outline colour, with
// no half-strength blend beside it.
TEST(StudioScreenRun, ComposerOutlineOnWholePixels) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-studio-outline");
  ASSERT_TRUE(
      ts::run_shots(TEMBRIX_EXE, dir.path(), {{"--demo --select studio-chat", ""}}, "899x700", 1, 200));
  ASSERT_EQ(ts::read_file(dir / "0" / "status"), "0\n") << ts::read_file(dir / "0" / "err");
  const ts::Pixels px = ts::load_png(dir / "0" / "shot.png");
  ASSERT_EQ(px.w, 899);
  constexpr unsigned k_outline = 0x2c3035;
  const int y = 650;  // across the composer, below its text
  std::vector<int> edges;
  for (int x = 0; x < 404; ++x) {
    const unsigned c = px.at(x, y);
    if (c == k_outline)
      edges.push_back(x);
    else
      EXPECT_TRUE(c == k_pane || c == k_window) << "x " << x << ": " << std::hex << c;
  }
  EXPECT_EQ(edges, (std::vector<int>{12, 392}));
}

// A whole turn in a real window. The scripted request ($TEMBRIX_STUDIO_ASK) goes to a model on
// 127.0.0.1 (Amazon Bedrock's place, reached with an AWS profile, the one connection a
// screenshot run can have); its first reply asks to see the panel with the gain at 0.5 and the
// trim at 12 dB, its second ends the turn. The window crops the panel out of a screenshot and
// the next request carries it: a picture of the panel's size showing the new values, not the
// ones the inspector had read before.
TEST(StudioScreenRun, ModelSeesThePanelItAskedFor) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-studio-view");
  const fs::path plugins = dir / "plugins";
  studio_gain_folder(plugins);
  if (HasFatalFailure()) return;
  write_text(dir / "aws-credentials",
             "[studio]\naws_access_key_id = AKIDSTUDIO\naws_secret_access_key = s\n");

  cloud_test::FakeService model;
  std::mutex mutex;
  std::vector<json> turn;  // the studio's requests; the assistant's model probes are answered apart
  const auto answer = [&](const httplib::Request& req, httplib::Response& res) {
    const json body = json::parse(req.body, nullptr, false);
    bool studio = false;
    if (body.is_object() && body.contains("tools") && body["tools"].is_array())
      for (const json& tool : body["tools"]) studio = studio || tool.value("name", "") == "view_panel";
    json content = json::array({{{"type", "text"}, {"text", "ok"}}});
    bool first = false;
    if (studio) {
      std::lock_guard lock(mutex);
      turn.push_back(body);
      first = turn.size() == 1;
      if (first)
        content = json::array({{{"type", "text"}, {"text", "Let me look at it with the trim up."}},
                               {{"type", "tool_use"},
                                {"id", "look1"},
                                {"name", "view_panel"},
                                {"input", {{"set", {{"gain", 0.5}, {"trim", 12}, {"drive", 3}}}}}}});
      else
        content = json::array({{{"type", "text"}, {"text", "The trim knob reads twelve decibels."}}});
    }
    res.set_content(json{{"content", content},
                         {"stop_reason", first ? "tool_use" : "end_turn"},
                         {"usage", {{"input_tokens", 100}, {"output_tokens", 20}}}}
                        .dump(),
                    "application/json");
  };
  model.post(R"(/model/[^/]+/invoke)", answer);
  model.post("/anthropic/v1/messages", answer);

  const fs::path run = dir / "0";
  const std::vector<ts::ShotRun> runs = {
      {"--demo --assistant-profile studio",
       "TEMBRIX_PLUGINS_DIR=" + plugins.string() + " TEMBRIX_STUDIO_SLUG=test-gain" +
           " TEMBRIX_STUDIO_ASK=Show-me-the-panel TEMBRIX_STUDIO_SHOT=" + (run / "studio.png").string() +
           " TEMBRIX_BEDROCK_URL=" + model.base() + " TEMBRIX_CLOUD=" + model.base() +
           " AWS_SHARED_CREDENTIALS_FILE=" + (dir / "aws-credentials").string() +
           " TEMBRIX_DEMO_PANEL_RECT=1"},
  };
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 1, 200));
  const std::string err = ts::read_file(run / "err");
  ASSERT_EQ(ts::read_file(run / "status"), "0\n") << err;
  EXPECT_NE(ts::read_file(run / "out").find("wrote " + (run / "studio.png").string() + "\n"),
            std::string::npos)
      << ts::read_file(run / "out");

  // The turn: the request, then the tool result holding the picture.
  std::lock_guard lock(mutex);
  ASSERT_EQ(turn.size(), 2u) << err;
  EXPECT_EQ(turn[0]["messages"].back()["content"][0]["text"], "Show-me-the-panel");
  const json& results = turn[1]["messages"].back();
  ASSERT_EQ(results["role"], "user");
  ASSERT_EQ(results["content"].size(), 1u);
  const json& result = results["content"][0];
  EXPECT_EQ(result["type"], "tool_result");
  EXPECT_EQ(result["tool_use_id"], "look1");
  ASSERT_EQ(result["content"].size(), 2u) << result.dump().substr(0, 400);
  EXPECT_EQ(result["content"][0]["text"], "The panel as it looks now:");
  const json& image = result["content"][1];
  ASSERT_EQ(image["type"], "image");
  ASSERT_EQ(image["source"]["media_type"], "image/jpeg");
  const auto bytes = base64::decode(image["source"]["data"].get<std::string>());
  ASSERT_TRUE(bytes.has_value());
  const ts::Pixels picture = ts::decode_png(std::string(bytes->begin(), bytes->end()));
  ASSERT_FALSE(picture.empty());

  // Its size: the panel's rectangle on screen, fitted to 1100 pixels and sent at most 1024 wide.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(tmb-panel-rect (\d+) (\d+) (\d+) (\d+))"))) << err;
  const int w = std::stoi(m[3]) - std::stoi(m[1]), h = std::stoi(m[4]) - std::stoi(m[2]);
  ASSERT_GT(w, h);  // the stage is wider than tall at this size
  EXPECT_EQ(picture.w, 1024);
  EXPECT_NEAR(picture.h, 1024.0 * h / w, 1.5);

  // What it shows: mostly the panel's fill, its title and knobs, and the values the model set
  // (the inspector's cached values of the device were dropped for the picture). The picture
  // comes as JPEG, so the fill is counted within a few levels of its colour.
  int fill = 0;
  for (unsigned c : picture.rgb) {
    bool near = true;
    for (int shift : {16, 8, 0})
      near = near && std::abs(int((c >> shift) & 0xff) - int((k_bar >> shift) & 0xff)) <= 4;
    fill += near;
  }
  EXPECT_GT(fill, picture.w * picture.h / 2) << "the panel's fill #202327";
  const std::string text = ts::text_in(picture, {0, 0, picture.w, picture.h});
  // The value as the recognition reads it from the JPEG: its plus sign is often lost.
  for (const char* want : {"test gain", "gain", "trim", "0.50", "12.0 d"})
    EXPECT_NE(text.find(want), std::string::npos) << "no \"" << want << "\" in the picture:\n" << text;
  EXPECT_EQ(text.find("1.00"), std::string::npos) << "the gain's old value:\n" << text;
  EXPECT_EQ(text.find("0.00 db"), std::string::npos) << "the trim's old value:\n" << text;

  // The screen after the turn, in the studio's own picture: the request and the answer on the
  // left, the panel with the values it was shown with on the stage.
  const ts::Pixels screen = ts::load_png(run / "studio.png");
  ASSERT_EQ(screen.w, k_width) << err;
  const std::string left = ts::text_in(screen, {0, 46, 420, k_height});
  for (const char* want : {"show-me-the-panel", "let me look at it", "the trim knob reads twelve decibels"})
    EXPECT_NE(left.find(want), std::string::npos) << "no \"" << want << "\" in:\n" << left;
  const std::string stage = ts::text_in(screen, {422, 46, k_width, k_height});
  for (const char* want : {"test gain on", "0.50", "12.0 d"})
    EXPECT_NE(stage.find(want), std::string::npos) << "no \"" << want << "\" in:\n" << stage;
}

}  // namespace

namespace {

// A community plugin with a panel.json of its own (its title, its picture behind everything,
// its knob and slider in the panel's accent) in the inspector, and on Plugin Studio's stage,
// whose pictures of the panel are cut from it: the designed panel, not the automatic knobs, at
// the panel's own proportions.
TEST(CommunityPanelRun, APanelJsonShowsTheDesignedPanelInTheInspectorAndTheStudio) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-community-shots");
  const fs::path plugins = dir / "plugins";
  studio_gain_folder(plugins);
  if (HasFatalFailure()) return;
  const fs::path folder = plugins / "test-gain";
  std::vector<unsigned char> px;
  for (int i = 0; i < 64 * 64; ++i) px.insert(px.end(), {0x40, 0x50, 0x60, 255});
  ASSERT_NE(stbi_write_png((folder / "assets" / "bg.png").string().c_str(), 64, 64, 4, px.data(), 64 * 4), 0);
  write_text(folder / "panel.json", R"({"size": [480, 240], "color": "#1a120c", "accent": "#e3a545",
    "background": "bg.png", "widgets": [
      {"type": "label", "text": "DELUXE GAIN", "x": 24, "y": 28, "size": 16, "color": "#f3e6cf"},
      {"type": "knob", "param": "gain", "x": 60, "y": 70, "size": 100, "label": "GAIN"},
      {"type": "slider", "param": "trim", "x": 300, "y": 60, "w": 24, "h": 140},
      {"type": "label", "text": "TRIM", "x": 312, "y": 216, "size": 12, "align": "center"},
      {"type": "value", "param": "trim", "x": 400, "y": 130, "size": 14, "color": "#e3a545", "align": "center"}]})");
  const std::string env = "TEMBRIX_PLUGINS_DIR=" + plugins.string() + " TEMBRIX_DEMO_PANEL_RECT=1";
  const std::vector<ts::ShotRun> runs = {
      {"--demo --select fx-tmb:test-gain", env},
      {"--demo --select studio-plugin", env + " TEMBRIX_STUDIO_SLUG=test-gain"}};
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 2, 200));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << runs[i].args << ": " << ts::read_file(d / "err");
    const std::string err = ts::read_file(d / "err");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(tmb-panel-rect (\d+) (\d+) (\d+) (\d+))"))) << err;
    const ts::Rect panel{std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    EXPECT_NEAR(static_cast<double>(panel.x1 - panel.x0) / (panel.y1 - panel.y0), 2.0, 0.02) << i;
    const ts::Pixels shot = ts::load_png(d / "shot.png");
    ASSERT_FALSE(shot.empty());
    const int area = (panel.x1 - panel.x0) * (panel.y1 - panel.y0);
    EXPECT_GT(ts::count_colour(shot, panel, 0x405060), area / 2) << i << ": the panel's picture";
    EXPECT_GT(ts::count_colour(shot, panel, 0xe3a545), 100) << i << ": the knob's and slider's accent";
    const std::string text = ts::text_in(shot, panel);
    for (const char* want : {"deluxe gain", "gain", "trim", "0.00 db"})
      EXPECT_NE(text.find(want), std::string::npos) << i << ": no \"" << want << "\" in\n" << text;
  }
}

}  // namespace
