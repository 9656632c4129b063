// Small pieces in the views that show them, without a display: a take row's menu rates the
// take through its Rating row (opened by a right-click through the raw-input hook, the chosen
// rating recorded at the sender), a device's automation submenu scrolls its parameter rows in
// a body at least 190 points wide and at most 360 high, and the clean-up dialog lists its
// unused files as rows of name, duration and size.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/audio_window.h"
#include "app/app/midi_strip.h"
#include "app/app/projects/project_dialog_view.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/clip_tools.h"
#include "app/app/view_sink.h"
#include "app/features/app/talk_settings.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/controller_lane_menu.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/mixer_panel.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/param_desc.h"
#include "engine/library/paths.h"
#include "engine/media/wav_writer.h"
#include "engine/model/ctl.h"
#include "engine/model/project.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/actions.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
namespace ta = test_app;

class TakeRatingRow : public ta::ArrangementTest {
 protected:
  TakeRatingRow() { step_ = 0.5; }
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    const Json notes = Json::array({{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}}});
    for (int i = 0; i < 2; ++i)
      a_.setup("midi_clip_create", {{"track", keys_}, {"start", 1.0}, {"length", 2.0}, {"notes", notes}});
    ASSERT_FALSE(a_.setup("takes_from_clips", {{"track", keys_}}).contains("error"));
    clip_ = a_.app->project->tracks[0].clips[0].id;
    idle();
    // The header's "2 TAKES", at the insert row's right end, opens the lanes.
    click(240, ta::k_lanes_top + 47 + 13.0f * 2 / 16 + 8);
    a_.sent();
  }
  // Right-clicks take row k and returns the texts of the menu drawn.
  std::vector<std::string> open_row_menu(int k) {
    const float y = ta::k_lanes_top + ta::k_row + 22 + 36 * static_cast<float>(k) + 18;
    frame({{ta::move(ta::x_at(2), y), ta::down(ta::x_at(2), y, 1)}});
    frame({{ta::up(ta::x_at(2), y, 1)}});
    frame({{ta::move(ta::x_at(2) + 1, y + 1)}});
    return menu_texts();
  }

  std::string keys_, clip_;
};

TEST_F(TakeRatingRow, ChoosingARatingRatesThatTake) {
  struct Case {
    int row;
    const char* choice;
    int rating;
  };
  for (const Case& c : {Case{1, "3", 3}, Case{0, "5", 5}, Case{1, "\u2013", 0}}) {
    const std::vector<std::string> texts = open_row_menu(c.row);
    // The row after the "Rating" label: the six choices, in order.
    const auto rating = std::find(texts.begin(), texts.end(), "\u2013");
    ASSERT_NE(rating, texts.end()) << c.choice;
    EXPECT_EQ(std::vector<std::string>(rating, rating + std::min<std::ptrdiff_t>(6, texts.end() - rating)),
              (std::vector<std::string>{"\u2013", "1", "2", "3", "4", "5"}));
    ta::click_entry([this](const RawInput& in) { frame(in); }, c.choice);
    idle();
    const auto sent = a_.sent();
    ASSERT_EQ(sent.size(), 1u) << c.choice;
    EXPECT_EQ(sent[0].name, "take_set");
    EXPECT_EQ(sent[0].args, (Json{{"target", clip_}, {"take", c.row + 1}, {"rating", c.rating}}));
    ASSERT_TRUE(a_.apply(sent));
    idle();
    EXPECT_EQ(a_.app->project->tracks[0].clips[0].takes->takes[static_cast<std::size_t>(c.row)].rating,
              c.rating);
  }
}

TEST(AutomationSubmenu, ADevicesParametersScrollInABodyOfBoundedSize) {
  ta::HeadlessUi ui{1600, 900};
  ta::RecordedApp a;
  // Tide: a device with more parameters than 360 points hold.
  const std::string track = a.setup("track_add", {{"kind", "instrument"}, {"name", "Vox"}})["id"];
  const Json set = a.setup("track_set_instrument", {{"track", track}, {"type", "tide"}});
  ASSERT_FALSE(set.contains("error")) << set.dump();
  ASSERT_TRUE(a.app->project->tracks[0].instrument);
  const model::Plugin eq = *a.app->project->tracks[0].instrument;
  const std::vector<automation::ParamDesc> params =
      app::menu::automation_params(app::app::snapshot_of(*a.app), app::app::AppEngineReads(*a.app), track);
  std::vector<app::arrange::MenuCommand> out;
  bool open_now = true;
  auto frame = [&](const RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      if (open_now) ImGui::OpenPopup("automation_test");
      open_now = false;
      if (ImGui::BeginPopup("automation_test")) {
        app::menu::automation_menu_popup(app::app::snapshot_of(*a.app), app::app::AppEngineReads(*a.app),
                                         "Vox", a.app->project->tracks[0].automation, track, out);
        ImGui::EndPopup();
      }
    });
  };
  frame({{ta::move(100, 60)}});
  frame({{ta::move(101, 61)}});
  const auto& drawn = app::menu::last_drawn_menu();
  const auto group = std::find_if(drawn.begin(), drawn.end(), [&](const app::menu::DrawnEntry& e) {
    return e.text.starts_with(eq.name);
  });
  ASSERT_NE(group, drawn.end()) << eq.name;
  const float gx = (group->left + group->right) / 2, gy = (group->top + group->bottom) / 2;
  for (int i = 0; i < 4; ++i) frame({{ta::move(gx, gy)}});
  // The submenu: the newest open popup.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_GE(g.OpenPopupStack.Size, 2);
  const ImGuiWindow* sub = g.OpenPopupStack.back().Window;
  ASSERT_NE(sub, nullptr);
  EXPECT_GE(sub->Size.x, 190.0f);
  const float padding = 2 * app::widgets::k_popup_margin_y;  // the menus' own margins
  EXPECT_LE(sub->Size.y, 360.0f + padding);
  // The device has more rows than fit: the body is full height and scrolls.
  std::size_t rows = 0;
  for (const automation::ParamDesc& p : params) rows += p.device == eq.name ? 1 : 0;
  ASSERT_GT(static_cast<float>(rows) * ImGui::GetTextLineHeightWithSpacing(), 360.0f) << rows;
  EXPECT_GE(sub->Size.y, 360.0f);
  // The rows are named by their labels ("level_db" reads "Level"), and one of them shows its lane.
  const auto row = std::find_if(drawn.begin(), drawn.end(),
                                [&](const app::menu::DrawnEntry& e) { return e.text == "Level"; });
  ASSERT_NE(row, drawn.end());
  const std::string chosen = row->text;
  ta::click_entry(frame, chosen);
  ASSERT_EQ(out.size(), 1u) << chosen;
  EXPECT_EQ(out[0].name, "automation_lane");
  EXPECT_EQ(out[0].args["plugin"], eq.id);
  EXPECT_EQ(out[0].args["shown"], true);
}

// The MIDI learn strip holds the learn row: its Cancel ends learning while armed; the line
// that reports a learned control has no Cancel.
TEST(LearnStrip, CancelOnlyWhileArmed) {
  ta::HeadlessUi ui{1200, 800};
  for (const bool armed : {true, false}) {
    bool ended = false;
    auto frame = [&](const RawInput& in) {
      ui.frame(in, [&](const app::views::Area&) {
        ended = app::app::midi_learn_strip("Move a knob for Bass \u00b7 Volume", false, armed) || ended;
      });
    };
    frame({});
    for (float x = 300; x < 900 && !ended; x += 6) {
      frame({{ta::move(x, 73), ta::down(x, 73)}});
      frame({{ta::up(x, 73)}});
    }
    EXPECT_EQ(ended, armed);
  }
}

// The cut tool and crossfade actions (T, Ctrl+Alt+F and their palette entries).
TEST(ClipActions, CutToolTogglesAndCrossfadeSendsForTheSelectedAudioClips) {
  test_support::TempDir dir("tembrix-clip-actions");
  std::vector<float> tone(48000 * 3, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "a.wav", chans, 16, 48000).ok());
  ta::RecordedApp a;
  app::app::App& app = *a.app;

  ASSERT_TRUE(app::shortcuts::run_action(app, "split_tool"));
  EXPECT_TRUE(app.shared_views.arrange.cut_tool);
  ASSERT_TRUE(app.status);
  EXPECT_TRUE(app.status->text.starts_with("Cut tool: click a clip to cut it")) << app.status->text;
  app.status.reset();
  app::shortcuts::run_action(app, "split_tool");
  EXPECT_FALSE(app.shared_views.arrange.cut_tool);
  EXPECT_FALSE(app.status);  // turning it off says nothing

  const std::string refuse = "Select an audio clip that meets another (or the two clips) to crossfade them.";
  app::shortcuts::run_action(app, "crossfade");
  EXPECT_EQ(app.status->text, refuse);
  const std::string keys = a.setup("track_add", {{"kind", "instrument"}})["id"];
  const std::string midi =
      a.setup("midi_clip_create", {{"track", keys}, {"start", 0.0}, {"length", 1.0}})["id"];
  const std::string track = a.setup("track_add", {{"kind", "audio"}})["id"];
  const std::string first =
      a.setup("clip_import", {{"path", (dir / "a.wav").string()}, {"track", track}, {"start", 0}})["id"];
  const std::string second =
      a.setup("clip_import", {{"path", (dir / "a.wav").string()}, {"track", track}, {"start", 3}})["id"];
  a.setup("clip_set", {{"clip", first}, {"length", 2.5}});
  a.setup("clip_set", {{"clip", second}, {"start", 2.5}, {"offset", 0.5}, {"length", 2.5}});
  a.sent();
  app.selection.selected_clip = midi;
  app.status.reset();
  app::shortcuts::run_action(app, "crossfade");  // a MIDI clip is no audio clip
  EXPECT_EQ(app.status->text, refuse);
  EXPECT_TRUE(a.sent().empty());

  app.selection.selected_clip = first;
  app::shortcuts::run_action(app, "crossfade");
  auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_crossfade");
  EXPECT_EQ(sent[0].args, (Json{{"clip", first}}));
  app.selection.selected_clips = {first, second, midi};
  app::shortcuts::run_action(app, "crossfade");
  sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"clip", first}, {"with", second}}));

  // The reply's status: the length in whole milliseconds and the shape in words.
  struct Case {
    Json reply;
    const char* want;
  };
  const Case cases[] = {
      {{{"length", 0.0125}, {"shape", "butt"}}, "Crossfade 13 ms (fades to the join)."},
      {{{"length", 0.5}, {"shape", "equal_gain"}}, "Crossfade 500 ms (equal gain)."},
      {{{"shape", "equal_power"}}, "Crossfade 0 ms (equal power)."},
      {{{"length", "long"}, {"shape", 3}}, "Crossfade 0 ms (equal power)."},
  };
  for (const Case& c : cases) {
    app::shortcuts::on_crossfade_made(app, c.reply);
    EXPECT_EQ(app.status->text, std::string(c.want) + " Drag its handle to change the length.")
        << c.reply.dump();
    EXPECT_FALSE(app.status->error);
  }
  app::shortcuts::on_crossfade_made(app, util::fail("those clips do not meet"));
  EXPECT_EQ(app.status->text, "those clips do not meet");
  EXPECT_TRUE(app.status->error);
}

TEST(ClipActions, OpenInstrumentOpensTheSelectedDeviceOrTheTracksInstrument) {
  ta::RecordedApp a;
  app::app::App& app = *a.app;
  app::shortcuts::run_action(app, "open_instrument");
  EXPECT_EQ(app.status->text, "Select an instrument track or a device first.");
  const std::string keys = a.setup("track_add", {{"kind", "instrument"}})["id"];
  app.selection.selected_track = keys;
  app.selection.selected_device.reset();
  const model::Track& t = app.project->tracks[0];
  ASSERT_TRUE(t.instrument);
  app::shortcuts::run_action(app, "open_instrument");
  // A built-in device opens in the floating device window, selected.
  ASSERT_TRUE(app.selection.selected_device);
  EXPECT_EQ(app.selection.selected_device->device, t.instrument->id);
  EXPECT_TRUE(app.shared_views.inspector.float_panel);
}

// Hovering the mixer's add slot shows the tooltip of the "add_effect" action with its key caps;
// elsewhere no tooltip shows.
TEST(MixerTooltips, TheAddSlotShowsItsActionWithItsShortcut) {
  ta::HeadlessUi ui{1600, 900};
  ta::RecordedApp a;
  a.app->shared_views.mixer.mix_inserts = a.app->shared_views.mixer.mix_sends =
      a.app->shared_views.mixer.mix_io = true;
  const std::string audio = a.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
  a.setup("fx_add", {{"target", audio}, {"type", "eq"}});
  a.setup("fx_add", {{"target", audio}, {"type", "compressor"}});
  auto hover = [&](float x, float y) {
    for (int i = 0; i < 3; ++i)
      ui.frame({{ta::move(x, y)}}, [&](const app::views::Area&) {
        app::views::child_area("mix", {0, 500, 1600, 900}, [&](const app::views::Area& m) {
          app::mixer::mixer_panel(app::app::AppViewIo(*a.app).io(), test_app::mixer_view(*a.app).record(), m);
        });
      });
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip != nullptr && tip->Active;
  };
  EXPECT_TRUE(hover(90, 585));  // the add slot under the two inserts (y 577 … 594)
  EXPECT_FALSE(hover(5, 505));
}

// The voice settings' microphone channel dropdown: the device's channels (at least the chosen
// one) and All; a choice changes the channel and says so, the chosen one changes nothing.
TEST(MicChannels, TheDropdownListsTheDevicesChannelsAndChoosesOne) {
  ta::HeadlessUi ui{800, 600};
  app::app::TalkSettings settings{2, 4};
  bool changed = false;
  auto frame = [&](const RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(100, 100));
      ImGui::SetNextItemWidth(120);
      changed = app::app::talk_settings(settings) || changed;
    });
  };
  auto open = [&] {
    frame({{ta::move(150, 108), ta::down(150, 108)}});
    frame({{ta::up(150, 108)}});
    frame({{ta::move(151, 109)}});
    std::vector<std::string> texts;
    for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) texts.push_back(e.text);
    return texts;
  };
  frame({{ta::move(5, 5)}});
  EXPECT_EQ(open(), (std::vector<std::string>{"In 1", "In 2", "In 3", "In 4", "All"}));
  ta::click_entry(frame, "In 4");  // already chosen
  EXPECT_FALSE(changed);
  open();
  ta::click_entry(frame, "In 2");
  EXPECT_TRUE(changed);
  EXPECT_EQ(settings.channel, 2u);
  changed = false;
  open();
  ta::click_entry(frame, "All");
  EXPECT_TRUE(changed);
  EXPECT_EQ(settings.channel, 0u);
  changed = false;
  settings.device_channels = 500;  // taken as 64
  EXPECT_EQ(open().size(), 65u);
  ta::click_entry(frame, "In 3");
  EXPECT_TRUE(changed);
  EXPECT_EQ(settings.channel, 3u);
}

// A controller lane's "Other CC" list, opened from the lane's menu: a row sets the lane's
// controller and closes the menu.
TEST(ControllerLane, OtherCcSetsTheLanesController) {
  ta::HeadlessUi ui{800, 600};
  std::uint8_t controller = 74;
  bool changed = false;
  bool open_now = true;
  bool menu_open = false;
  auto frame = [&](const RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      if (open_now) ImGui::OpenPopup("lane_menu");
      open_now = false;
      menu_open = ImGui::BeginPopup("lane_menu");
      if (menu_open) {
        changed = app::menu::controller_lane_menu(controller) || changed;
        ImGui::EndPopup();
      }
    });
  };
  frame({{ta::move(100, 100)}});
  frame({{ta::move(101, 101)}});
  const auto& drawn = app::menu::last_drawn_menu();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front().text, "Other CC");
  const float x = (drawn.front().left + drawn.front().right) / 2,
              y = (drawn.front().top + drawn.front().bottom) / 2;
  for (int i = 0; i < 4; ++i) frame({{ta::move(x, y)}});
  ta::click_entry(frame, model::Ctl::label(7));
  EXPECT_TRUE(changed);
  EXPECT_EQ(controller, 7);
  frame({});
  EXPECT_FALSE(menu_open);
}

// The audio settings' device choosers are plain option lists: choosing an output asks the
// engine to switch to it, and choosing the current one sends it again.
TEST(AudioSettings, TheOutputChooserListsTheDevicesAndSwitches) {
  ta::HeadlessUi ui{1600, 900};
  ta::RecordedApp a;
  app::app::App& app = *a.app;
  app.panels.assistant_open = false;
  app::app::audio_state(app).audio_open = true;
  const Json report = Json{{"current", {{"driver", "null"}, {"output", "Desk"}}},
                           {"drivers", {"null"}},
                           {"outputs", {{{"name", "Desk"}}, {{"name", "Phones"}}}}};
  app::app::audio_state(app).audio_devices = report;
  auto frame = [&](const RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) { app::app::audio_settings_window(app, 1600); });
  };
  frame({{ta::move(5, 5)}});
  frame({{ta::move(5, 5)}});
  ImGuiWindow* w = ImGui::FindWindowByName("audio_settings");
  ASSERT_NE(w, nullptr);
  // The OUTPUT choice box: found by moving down the window until the pointer is over it.
  const ImGuiID box = w->GetID("##OUTPUT");
  const float x = w->Pos.x + 60;
  float y = w->Pos.y;
  for (; y < w->Pos.y + w->Size.y; y += 3) {
    frame({{ta::move(x, y)}});
    if (ImGui::GetCurrentContext()->HoveredId == box) break;
  }
  ASSERT_LT(y, w->Pos.y + w->Size.y) << "no output chooser";
  const ImGuiStyle& style = ImGui::GetStyle();
  auto choose = [&](int row) {
    frame({{ta::move(x, y), ta::down(x, y)}});
    frame({{ta::up(x, y)}});
    frame({{ta::move(x, y)}});  // the list takes its size
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size < 1 || g.OpenPopupStack.back().Window == nullptr) return false;
    const ImGuiWindow* list = g.OpenPopupStack.back().Window;
    const float ry = list->Pos.y + list->WindowPadding.y + ImGui::GetTextLineHeight() / 2 +
                     static_cast<float>(row) * (ImGui::GetTextLineHeight() + style.ItemSpacing.y);
    frame({{ta::move(x, ry)}});
    frame({{ta::down(x, ry)}});
    frame({{ta::up(x, ry)}});
    return true;
  };
  ASSERT_TRUE(choose(1));  // "Phones"
  ASSERT_EQ(app.reply_fns.size(), 1u);
  EXPECT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app::app::audio_state(app).audio_devices = report;  // the refresh brought the machine's own list
  ASSERT_TRUE(choose(0));                             // "Desk", the current output, once more
  EXPECT_EQ(app.reply_fns.size(), 1u);
  EXPECT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

TEST(CleanupRows, EachFileShowsItsNameDurationAndSize) {
  namespace pu = app::projects_ui;
  const std::string zero = library::human_size(0);
  struct Case {
    Json file;
    pu::CleanupRowTexts want;
  };
  const Case cases[] = {
      {{{"name", "a.wav"}, {"duration", 12.5}, {"bytes", 2048}},
       {"a.wav", "12.5 s", library::human_size(2048)}},
      {{{"name", "b.wav"}, {"duration", 59.96}, {"bytes", 1}}, {"b.wav", "60.0 s", library::human_size(1)}},
      {{{"name", "c.wav"}, {"duration", 61.5}}, {"c.wav", "1:01.5", zero}},
      {{{"name", "d.wav"}, {"duration", 600}}, {"d.wav", "10:00.0", zero}},
      {{{"name", 7}, {"duration", "long"}, {"bytes", -3}}, {"", std::nullopt, zero}},
      {Json::array(), {"", std::nullopt, zero}},
  };
  for (const Case& c : cases) EXPECT_EQ(pu::cleanup_row_texts(c.file), c.want) << c.file.dump();
}

// The dialog draws one ringed row per file of its dry run.
TEST(CleanupRows, TheCleanUpDialogDrawsARowPerFile) {
  ta::HeadlessUi ui{1200, 800};
  ta::RecordedApp a;
  auto rings = [&](std::size_t files) {
    app::projects_ui::ProjectDialog d;
    d.kind = app::projects_ui::ProjectDialog::Kind::CleanUp;
    Json list = Json::array();
    for (std::size_t i = 0; i < files; ++i)
      list.push_back({{"name", "take" + std::to_string(i) + ".wav"}, {"duration", 3.0}, {"bytes", 100}});
    d.reply = Json{{"count", files}, {"size", 100 * files}, {"would_trash", list}};
    app::projects_ui::home_state(*a.app).project_dialog = d;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        app::projects_ui::show_project_dialog(app::app::AppViewIo(*a.app).io(),
                                              app::projects_ui::home_state(*a.app));
      });
    EXPECT_TRUE(app::projects_ui::home_state(*a.app).project_dialog);
    return ta::painted(0xd9b83c, 0, 0, 1200, 800);
  };
  const std::size_t one = rings(1), two = rings(2), three = rings(3);
  EXPECT_GT(two, one);
  EXPECT_EQ(three - two, two - one);
}

// The file list's box: a dark edge on the box, and the lighter line one point inside it.
TEST(CleanupRows, TheListBoxCarriesItsLighterLineInsideTheEdge) {
  ta::HeadlessUi ui{1200, 800};
  ta::RecordedApp a;
  app::projects_ui::ProjectDialog d;
  d.kind = app::projects_ui::ProjectDialog::Kind::CleanUp;
  d.reply = Json{{"count", 2},
                 {"size", 200},
                 {"would_trash",
                  {{{"name", "a.wav"}, {"duration", 3.0}, {"bytes", 100}},
                   {{"name", "b.wav"}, {"duration", 3.0}, {"bytes", 100}}}}};
  app::projects_ui::home_state(*a.app).project_dialog = d;
  for (int i = 0; i < 2; ++i)
    ui.frame({}, [&](const app::views::Area&) {
      app::projects_ui::show_project_dialog(app::app::AppViewIo(*a.app).io(),
                                            app::projects_ui::home_state(*a.app));
    });
  // The first column and row holding a colour, in quarter points.
  auto first = [](std::uint32_t rgb, bool across) -> std::optional<float> {
    for (float v = 0; v < 1200; v += 0.25f)
      if (across ? ta::painted(rgb, v, 0, v + 0.25f, 800) > 0 : ta::painted(rgb, 0, v, 1200, v + 0.25f) > 0)
        return v;
    return std::nullopt;
  };
  for (const bool across : {true, false}) {
    const auto edge = first(0x0a0b0c, across), line = first(0x26292e, across);
    ASSERT_TRUE(edge && line) << across;
    EXPECT_FLOAT_EQ(*line - *edge, 1.0f) << (across ? "left side" : "top side");
  }
}

// A dry run that counts files but lists none still draws the list's box, two points high.
TEST(CleanupRows, ACountedReportWithoutRowsDrawsAnEmptyBox) {
  ta::HeadlessUi ui{1200, 800};
  ta::RecordedApp a;
  struct Case {
    Json report;
    bool box;
  };
  const Case cases[] = {
      {{{"count", 2}, {"size", 200}, {"would_trash", Json::array()}}, true},
      {{{"count", 2}, {"size", 200}}, true},
      {{{"count", 2}, {"size", 200}, {"would_trash", "a.wav"}}, true},
      {{{"count", 0}, {"size", 0}, {"would_trash", Json::array()}}, false},
  };
  for (const Case& c : cases) {
    app::projects_ui::ProjectDialog d;
    d.kind = app::projects_ui::ProjectDialog::Kind::CleanUp;
    d.reply = c.report;
    app::projects_ui::home_state(*a.app).project_dialog = d;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        app::projects_ui::show_project_dialog(app::app::AppViewIo(*a.app).io(),
                                              app::projects_ui::home_state(*a.app));
      });
    // The lighter line one point inside the box's edge.
    EXPECT_EQ(ta::painted(0x26292e, 0, 0, 1200, 800) > 0, c.box) << c.report.dump();
  }
}

// The collect dialog's summary row shows the dry run's size text, in teal with " to copy".
TEST(CleanupRows, TheCollectSummaryShowsTheDryRunsSize) {
  ta::HeadlessUi ui{1200, 800};
  ta::RecordedApp a;
  auto teal = [&](const char* size) {
    app::projects_ui::ProjectDialog d;
    d.kind = app::projects_ui::ProjectDialog::Kind::Collect;
    d.reply = Json{{"count", 1}, {"size", size}, {"would_copy", {{{"name", "c.wav"}, {"from", "/x/c.wav"}}}}};
    app::projects_ui::home_state(*a.app).project_dialog = d;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        app::projects_ui::show_project_dialog(app::app::AppViewIo(*a.app).io(),
                                              app::projects_ui::home_state(*a.app));
      });
    return ta::painted(0x4fb3c8, 0, 0, 1200, 800);
  };
  const std::size_t short_size = teal("2 kB"), long_size = teal("123.4 MB");
  EXPECT_GT(short_size, 0u);
  EXPECT_GT(long_size, short_size);
}

}  // namespace
