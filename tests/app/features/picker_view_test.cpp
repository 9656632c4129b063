// The device picker's popup and the sounds browser drawn without a display over a real
// engine: the sound list arrives, a click or Return chooses, and the chosen device lands on
// the track through the recorded and one-shot commands; keys, refusals and error replies.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/app/picker/picker_app.h"
#include "app/app/picker/scan_app.h"
#include "app/app/sounds/sound_drag.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/sounds/whats_new.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/browser/plugin_browser.h"
#include "app/features/picker/picker.h"
#include "app/features/picker/picker_panel.h"
#include "app/features/picker/scan.h"
#include "app/features/presets/presets_panel.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/sounds/sounds_panel.h"
#include "app/features/ux/ux_state.h"
#include "app/features/views/shared_views.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/presets/store.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/actions.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/plugin_list.h"
#include "ui/actions/presets_state.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
using app::sounds_ui::SoundEntry;
using test_app::down;
using test_app::move;
using test_app::up;

class PickerView : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"].get<std::string>();
    vox_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"].get<std::string>();
    a_.app->selection.selected_track = keys_;
    a_.app->regions.arrangement = {0, 40, 800, 560};
  }

  std::optional<app::picker::PickerTarget>& target() { return app::picker::state(*a_.app).target; }
  // The shared sound list and the sounds browser's own record (its view's).
  app::views::SoundsShared& sounds() { return a_.app->shared_views.sounds; }
  app::sounds_ui::SoundsBrowserState& browser() {
    return app::sounds_ui::sounds_view(a_.app->view_table).record();
  }

  void frame(RawInput in = {}, double dt = 1.0 / 60) {
    ui_.frame(
        in, [&](const app::views::Area&) { app::picker::picker_panel(*a_.app); }, dt);
  }
  // Frames until the sound list is in (its reply comes from a one-shot thread).
  void load_list() {
    ASSERT_TRUE(a_.settle([&] { return sounds().entries.has_value(); }));
    frame();
  }
  const SoundEntry& first_of(std::string_view kind) {
    for (const SoundEntry& e : *sounds().entries)
      if (e.kind == kind) return e;
    ADD_FAILURE() << "no " << kind;
    return sounds().entries->front();
  }
  // A click on the first list row of a search result.
  void click_first_row() {
    const auto r = app::picker::popup_rect({0, 0, 800, 600}, target()->anchor);
    const float x = r[0] + 120, y = r[1] + 73 + 4 + 13;
    frame({{move(x, y)}}, 0.5);  // well apart from any earlier click
    frame({{move(x, y)}});
    frame({{down(x, y)}});
    frame({{up(x, y)}});
  }
  model::Track track(const std::string& id) {
    for (const model::Track& t : a_.engine->project().tracks)
      if (t.id == id) return t;
    throw std::runtime_error("no track");
  }
  bool sent(const std::vector<app::app::CommandRequest>& list, std::string_view name) {
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.name == name; });
  }

  test_app::HeadlessUi ui_{800, 600};
  test_app::RecordedApp a_;
  std::string keys_, vox_;
};

TEST_F(PickerView, ChoosingABuiltInInstrumentByClickPutsItOnTheTrack) {
  app::shortcuts::run_action(*a_.app, "pick_instrument");
  ASSERT_TRUE(target());
  EXPECT_FALSE(target()->effect);
  EXPECT_EQ(target()->target, keys_);
  load_list();
  ASSERT_TRUE(target());  // drawing keeps it open
  const SoundEntry inst = first_of("instrument");
  target()->query = inst.name;
  click_first_row();
  EXPECT_FALSE(target());  // a choice closes the picker
  ASSERT_FALSE(app::ux::state(*a_.app).recent.empty());
  EXPECT_EQ(app::ux::state(*a_.app).recent.front(), inst.id);
  // Built-in entries go through the sound library: the preview stops, then "sound_add" runs.
  EXPECT_TRUE(sent(a_.sent(), "sound_preview_stop"));
  ASSERT_TRUE(
      a_.settle([&] { return a_.app->status && a_.app->status->text.find("Keys") != std::string::npos; }));
  EXPECT_FALSE(a_.app->status->error);
  EXPECT_EQ(a_.app->status->text, inst.name + " added to Keys. Ctrl+Z takes it back.");
  ASSERT_TRUE(track(keys_).instrument);
  EXPECT_EQ("inst:" + track(keys_).instrument->type, inst.id);
}

// The title is painted bold; the "on <track>" after it keeps a gap however wide the title is.
TEST_F(PickerView, TheSubtitleStartsAfterTheTitle) {
  for (const char* action : {"add_effect", "pick_instrument"}) {
    SCOPED_TRACE(action);
    app::shortcuts::run_action(*a_.app, action);
    ASSERT_TRUE(target());
    frame();
    const auto r = app::picker::popup_rect({0, 0, 800, 600}, target()->anchor);
    // The right edge of the title's glyphs (#d9dce1) and the left edge of the subtitle's
    // (#9aa0a9) on the header line.
    float title_right = 0, subtitle_left = 1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if (v.pos.y < r[1] + 9 || v.pos.y > r[1] + 29) continue;
        if (v.col == IM_COL32(0xd9, 0xdc, 0xe1, 0xff)) title_right = std::max(title_right, v.pos.x);
        if (v.col == IM_COL32(0x9a, 0xa0, 0xa9, 0xff)) subtitle_left = std::min(subtitle_left, v.pos.x);
      }
    ASSERT_GT(title_right, 0);
    EXPECT_GE(subtitle_left, title_right + 3);
    target().reset();
  }
}

// The scan's warning before a scan wraps inside the popup: no glyph of it (#9aa0a9) runs past
// the footer's right margin, and it takes two lines above the buttons.
TEST_F(PickerView, TheScanWarningWrapsInsideTheFooter) {
  app::shortcuts::run_action(*a_.app, "pick_instrument");
  ASSERT_TRUE(target());
  target()->confirm_scan = true;
  frame();
  const auto r = app::picker::popup_rect({0, 0, 800, 600}, target()->anchor);
  const float footer = r[3] - 74;
  float right = 0, low = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if (v.pos.y < footer + 4 || v.pos.y > r[3] - 32 || v.col != IM_COL32(0x9a, 0xa0, 0xa9, 0xff)) continue;
      right = std::max(right, v.pos.x);
      low = std::max(low, v.pos.y);
    }
  ASSERT_GT(right, 0);
  EXPECT_LE(right, r[2] - 14 + 1);
  EXPECT_GT(low, footer + 8 + 12);  // a second line
}

TEST_F(PickerView, KeysMoveTheHighlightReturnChoosesAndEscapeCloses) {
  app::picker::open_picker(*a_.app, app::picker::PickerMode::effect, vox_, std::nullopt,
                           {100, 100, 220, 118});
  load_list();
  const SoundEntry fx = first_of("effect");
  target()->query = fx.name;
  frame();
  for (int i = 0; i < 200; ++i) app::picker::picker_key(*a_.app, app::picker::PickerKey::down);
  frame();
  ASSERT_TRUE(target());
  const std::size_t last = target()->highlight;
  app::picker::picker_key(*a_.app, app::picker::PickerKey::down);
  frame();
  EXPECT_EQ(target()->highlight, last);  // stays on the last row
  for (std::size_t i = 0; i <= last; ++i) app::picker::picker_key(*a_.app, app::picker::PickerKey::up);
  app::picker::picker_key(*a_.app, app::picker::PickerKey::up);
  EXPECT_EQ(target()->highlight, 0u);
  app::picker::picker_key(*a_.app, app::picker::PickerKey::enter);
  frame();
  EXPECT_FALSE(target());
  ASSERT_TRUE(a_.settle([&] { return !track(vox_).chain.empty(); }));
  EXPECT_EQ("fx:" + track(vox_).chain.back().type, fx.id);

  // Enter with an empty list does nothing; Escape closes without a command.
  app::picker::open_picker(*a_.app, app::picker::PickerMode::effect, vox_, std::nullopt,
                           {100, 100, 220, 118});
  target()->query = "zzzz qqqq";
  (void)a_.sent();
  app::picker::picker_key(*a_.app, app::picker::PickerKey::enter);
  frame();
  ASSERT_TRUE(target());
  app::picker::picker_key(*a_.app, app::picker::PickerKey::close);
  frame();
  EXPECT_FALSE(target());
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(PickerView, RefusalsFixturesPluginErrorsAndOutsideClicks) {
  // An instrument picker for an audio track, and none without a track.
  a_.app->selection.selected_track = vox_;
  app::shortcuts::run_action(*a_.app, "pick_instrument");
  EXPECT_FALSE(target());
  EXPECT_EQ(a_.app->status->text, "Vox is not an instrument track. New Instrument Track makes one.");
  a_.app->selection.selected_track.reset();
  app::shortcuts::run_action(*a_.app, "add_effect");
  EXPECT_EQ(a_.app->status->text, "Select a track first.");

  // The effect picker for the selected track sits on its row.
  a_.app->selection.selected_track = vox_;
  app::shortcuts::run_action(*a_.app, "add_effect");
  ASSERT_TRUE(target());
  EXPECT_TRUE(target()->effect);
  load_list();

  // A capture fixture sends nothing; a hosted plugin that is not installed reports the engine's error.
  sounds().entries->push_back(
      {"ext:fixture-synth", "Fixture Synth", "effect", "", "Acme VST3", "Acme", false, false});
  sounds().entries->push_back(
      {"ext:no-such-uid", "Ghost Verb", "effect", "", "Acme VST3", "Acme", false, false});
  target()->query = "Fixture Synth";
  click_first_row();
  EXPECT_FALSE(target());
  EXPECT_EQ(a_.app->status->text, "Fixture Synth is a capture fixture, not an installed plugin.");
  EXPECT_TRUE(a_.sent().empty());

  app::shortcuts::run_action(*a_.app, "add_effect");
  target()->query = "Ghost Verb";
  click_first_row();
  EXPECT_FALSE(target());
  ASSERT_TRUE(a_.settle([&] { return a_.app->status && a_.app->status->error; }));
  EXPECT_TRUE(track(vox_).chain.empty());

  // A click outside the popup closes it.
  app::shortcuts::run_action(*a_.app, "add_effect");
  frame({{move(790, 590)}});
  frame({{down(790, 590)}});
  frame({{up(790, 590)}});
  EXPECT_FALSE(target());
}

TEST_F(PickerView, ReplacingAnEffectSendsOneReplaceAndSaysWhatWasSwapped) {
  app::picker::open_picker(*a_.app, app::picker::PickerMode::effect, vox_, std::nullopt,
                           {100, 100, 220, 118});
  load_list();
  std::vector<SoundEntry> effects;
  for (const SoundEntry& e : *sounds().entries)
    if (e.kind == "effect") effects.push_back(e);
  ASSERT_GE(effects.size(), 2u);
  const Json added = a_.setup("fx_add", {{"target", vox_}, {"type", effects[0].id.substr(3)}});
  ASSERT_TRUE(added.contains("id")) << added.dump();
  target().reset();
  app::picker::open_picker(*a_.app, app::picker::PickerMode::effect, vox_, added["id"].get<std::string>(),
                           {100, 100, 220, 118});
  target()->query = effects[1].name;
  click_first_row();
  ASSERT_TRUE(a_.settle(
      [&] { return a_.app->status && a_.app->status->text.find("replaced") != std::string::npos; }));
  EXPECT_NE(a_.app->status->text.find(" replaced with " + effects[1].name + ". Ctrl+Z swaps it back."),
            std::string::npos);
  ASSERT_EQ(track(vox_).chain.size(), 1u);
  EXPECT_EQ("fx:" + track(vox_).chain[0].type, effects[1].id);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->device, track(vox_).chain[0].id);
}

TEST_F(PickerView, AStarTogglesTheFavouriteInPlace) {
  app::picker::open_picker(*a_.app, app::picker::PickerMode::instrument, keys_, std::nullopt,
                           {100, 100, 220, 118});
  load_list();
  const SoundEntry inst = first_of("instrument");
  target()->query = inst.name;
  frame();
  const auto r = app::picker::popup_rect({0, 0, 800, 600}, target()->anchor);
  const float x = r[2] - 1 - 10 - 9, y = r[1] + 73 + 4 + 13;  // the star of the first row
  frame({{move(x, y)}});
  frame({{down(x, y)}});
  frame({{up(x, y)}});
  ASSERT_TRUE(target());  // a star keeps the picker open
  const auto it = std::find_if(sounds().entries->begin(), sounds().entries->end(),
                               [&](const SoundEntry& e) { return e.id == inst.id; });
  EXPECT_TRUE(it->favorite);
  EXPECT_FALSE(sent(a_.sent(), "sound_preview_stop"));  // nothing was added: only the star changed
  EXPECT_TRUE(a_.settle([&] { return a_.app->reply_fns.empty(); }));
}

// The sounds browser in a 300 × 600 panel.
class SoundsView : public PickerView {
 protected:
  void panel(RawInput in = {}, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [&](const app::views::Area& area) {
          app::sounds_ui::sounds_view(a_.app->view_table)
              .draw(app::app::AppViewIo(*a_.app).io(), {{0, 0, 300, 600}, area.clip, area.painter});
        },
        dt);
  }
};

TEST_F(SoundsView, TheActionOpensItAndReturnUsesTheSelectedSoundOnItsTarget) {
  app::ux::state(*a_.app).audition = false;
  app::shortcuts::run_action(*a_.app, "sounds");
  EXPECT_TRUE(a_.app->panels.sounds_open);
  EXPECT_TRUE(browser().focus_search);
  panel();
  ASSERT_TRUE(a_.settle([&] { return sounds().entries.has_value(); }));
  panel();
  // Down with nothing selected picks the first listed sound; Up on it stays.
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::down,
                             true);
  ASSERT_TRUE(browser().selected);
  const std::string first = *browser().selected;
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::up,
                             true);
  EXPECT_EQ(browser().selected, first);

  // The Chains chip: a chain with the Keys track selected goes onto Keys.
  browser().filter = 7;
  browser().selected.reset();
  panel();
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::down,
                             true);
  ASSERT_TRUE(browser().selected);
  EXPECT_TRUE(browser().selected->starts_with("chain:"));
  // Return only acts from the search field.
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::enter,
                             false);
  EXPECT_TRUE(a_.sent().empty());
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::enter,
                             true);
  EXPECT_TRUE(sent(a_.sent(), "sound_preview_stop"));
  ASSERT_TRUE(a_.settle(
      [&] { return a_.app->status && a_.app->status->text.find("added to Keys") != std::string::npos; }));
  EXPECT_FALSE(track(keys_).chain.empty());

  // Closing it from the action stops a preview.
  app::shortcuts::run_action(*a_.app, "sounds");
  EXPECT_FALSE(a_.app->panels.sounds_open);
  EXPECT_TRUE(sent(a_.sent(), "sound_preview_stop"));
}

TEST_F(SoundsView, TheUseButtonAddsOnANewTrackAndAFailedListLeavesItEmpty) {
  app::ux::state(*a_.app).audition = false;
  a_.app->selection.selected_track.reset();
  browser().filter = 1;  // Instruments
  panel();
  ASSERT_TRUE(a_.settle([&] { return sounds().entries.has_value(); }));
  panel();
  app::sounds_ui::sounds_key(app::app::AppViewIo(*a_.app).io(), browser(), app::sounds_ui::SoundsKey::down,
                             false);
  ASSERT_TRUE(browser().selected);
  panel();
  // The use button with no track selected: "New track".
  const std::size_t before = a_.engine->project().tracks.size();
  panel({{move(40, 600 - 38 + 13)}});
  panel({{down(40, 600 - 38 + 13)}});
  panel({{up(40, 600 - 38 + 13)}});
  ASSERT_TRUE(a_.settle([&] { return a_.engine->project().tracks.size() == before + 1; }));
  ASSERT_TRUE(a_.settle(
      [&] { return a_.app->status && a_.app->status->text.find("new track") != std::string::npos; }));
  EXPECT_EQ(a_.app->selection.selected_track, a_.engine->project().tracks.back().id);

  // A failed list becomes an empty list, not none, and shows the error.
  app::sounds_ui::sound_list_reply(*a_.app, util::fail("no library"));
  ASSERT_TRUE(sounds().entries);
  EXPECT_TRUE(sounds().entries->empty());
  EXPECT_TRUE(a_.app->status->error);
  EXPECT_EQ(a_.app->status->text, "no library");
  // A second request while one is outstanding sends nothing more.
  app::sounds_ui::request_sound_list(*a_.app);
  const std::size_t pending = a_.app->reply_fns.size();
  app::sounds_ui::request_sound_list(*a_.app);
  EXPECT_EQ(a_.app->reply_fns.size(), pending);
  a_.settle([&] { return !sounds().list_requested; });
}

TEST_F(PickerView, ScanRequestsAreRefusedInDemoAndWhileOneRuns) {
  a_.app->demo = true;
  app::picker::request_plugin_scan(*a_.app);
  EXPECT_FALSE(app::picker::plugin_scan(*a_.app).scanning);
  a_.app->demo = false;
  app::picker::plugin_scan(*a_.app).scanning = true;
  const std::size_t pending = a_.app->reply_fns.size();
  app::picker::request_plugin_scan(*a_.app, std::string("Synth"));
  EXPECT_EQ(a_.app->reply_fns.size(), pending);
  // The scan's reply ends the run, drops the status and the sound list, and says what it found.
  sounds().entries.emplace();
  app::picker::on_plugin_scan_reply(*a_.app, Json{{"found", 3}, {"failed", 1}});
  EXPECT_FALSE(app::picker::plugin_scan(*a_.app).scanning);
  EXPECT_FALSE(sounds().entries);
  EXPECT_EQ(a_.app->status->text, "Scan finished: 3 plugins, 1 skipped (see the Plugins tab)");
  app::picker::on_plugin_scan_reply(*a_.app, util::fail("scan failed"));
  EXPECT_TRUE(a_.app->status->error);
  // The status poll asks once and waits for its reply.
  app::picker::poll_plugin_status(*a_.app);
  const std::size_t asked = a_.app->reply_fns.size();
  app::picker::poll_plugin_status(*a_.app);
  EXPECT_EQ(a_.app->reply_fns.size(), asked);
  ASSERT_TRUE(a_.settle([&] { return app::picker::plugin_scan(*a_.app).status.has_value(); }));
}

}  // namespace
namespace {

// Rows start under the header, the three rows of filter chips and the separator (y 153).
TEST_F(SoundsView, AClickOnARowSelectsItAndADoubleClickUsesIt) {
  app::ux::state(*a_.app).audition = false;
  browser().filter = 1;  // Instruments: a header, then the sounds
  panel();
  ASSERT_TRUE(a_.settle([&] { return sounds().entries.has_value(); }));
  panel();
  const auto listed = app::sounds_ui::sound_rows(*sounds().entries, 1, "");
  ASSERT_GE(listed.size(), 3u);
  const float y = 153 + 27 + 13;  // the first sound row
  panel({{move(150, y)}}, 0.5);
  panel({{down(150, y)}});
  panel({{up(150, y)}});
  ASSERT_TRUE(browser().selected);
  EXPECT_EQ(*browser().selected, (*sounds().entries)[listed[1].entry].id);
  EXPECT_EQ(browser().filter, 1);
  EXPECT_TRUE(a_.sent().empty());  // audition off: a click only selects
  // A double-click uses it: an instrument with Keys selected goes on Keys.
  panel({{down(150, y)}});
  panel({{up(150, y)}});
  ASSERT_TRUE(a_.settle(
      [&] { return a_.app->status && a_.app->status->text.find("added to Keys") != std::string::npos; }));
}

}  // namespace

namespace {

class PluginBrowserView : public PickerView {
 protected:
  void draw(RawInput in = {}, double dt = 1.0 / 60) {
    ui_.frame(
        in,
        [&](const app::views::Area& area) {
          a_.app->view_table.at(app::views::Slot::lower_plugins)
              .draw(app::app::AppViewIo(*a_.app).io(), {{0, 0, 800, 400}, area.clip, area.painter});
        },
        dt);
  }
  void click(float x, float y) {
    draw({{move(x, y)}}, 0.5);
    draw({{down(x, y)}});
    draw({{up(x, y)}});
  }
  // The browser's record, owned by the view the application holds.
  app::browser::PluginBrowserState& browser() {
    return a_.app->view_table.find<app::browser::PluginBrowserView>(app::views::Slot::lower_plugins)
        ->record();
  }
};

TEST_F(PluginBrowserView, SkippedFilesScanPromptAndDoubleClickToAdd) {
  draw();
  ASSERT_TRUE(a_.settle([&] { return sounds().entries && app::picker::plugin_scan(*a_.app).status; }));
  Json failed = Json::array();
  for (int i = 0; i < 5; ++i)
    failed.push_back({{"file", "/p/Bad" + std::to_string(i) + ".vst3"}, {"status", "crashed"}});
  auto& scan = app::picker::plugin_scan(*a_.app);
  scan.status = Json{{"scanned", "today"}, {"count", 2}, {"failed", failed}};
  scan.requested_at = 1e9;  // no poll replaces it during the test
  draw();
  // The skipped chip ends 10 left of the scan button; a click opens the band of (at most four) files.
  click(640, 17);
  EXPECT_TRUE(browser().skipped_open);
  // "Scan for plugins" asks first; "Cancel" closes the question without a scan.
  click(730, 17);
  EXPECT_TRUE(browser().scan_prompt_open);
  click(660, 35 + 20);
  EXPECT_FALSE(browser().scan_prompt_open);
  EXPECT_FALSE(scan.scanning);
  // In demo mode "Scan now" starts nothing.
  a_.app->demo = true;
  browser().scan_prompt_open = true;
  click(780, 35 + 20);
  EXPECT_FALSE(scan.scanning);
  a_.app->demo = false;
  browser().skipped_open = false;
  // The list starts under the column header: a double-click on the first device adds it.
  const auto list = app::browser::plugin_list(*sounds().entries, app::browser::PluginFilter::all, "");
  ASSERT_FALSE(list.empty());
  const SoundEntry first = (*sounds().entries)[list[0]];
  click(100, 35 + 23 + 12);
  EXPECT_EQ(browser().plugin_selected, first.id);
  draw({{down(100, 35 + 23 + 12)}});
  draw({{up(100, 35 + 23 + 12)}});
  ASSERT_TRUE(
      a_.settle([&] { return a_.app->status && a_.app->status->text.find("Keys") != std::string::npos; }));
  EXPECT_EQ(a_.app->status->text, first.name + " added to Keys. Ctrl+Z takes it back.");
}

}  // namespace

namespace {

class PresetsView : public PickerView {
 protected:
  void panel() {
    app::app::AppSink sink(*a_.app);
    app::presets_ui::presets_panel(app::app::snapshot_of(*a_.app), sink, reads ? *reads : app_reads,
                                   {0, 0, 400, 400}, keys_, "dev1", 0);
  }
  void draw(RawInput in = {}, double dt = 1.0 / 60) {
    ui_.frame(
        in, [&](const app::views::Area&) { panel(); }, dt);
  }
  // The toolkit's texts (hover texts among them) with the pointer at (x, y).
  std::string texts_at(float x, float y) {
    std::string texts;
    for (int i = 0; i < 2; ++i)
      ui_.frame({{move(x, y)}},
                [&](const app::views::Area&) { texts = test_app::toolkit_texts([&] { panel(); }); });
    return texts;
  }
  void click(float x, float y) {
    draw({{move(x, y)}}, 0.5);
    draw({{down(x, y)}});
    draw({{up(x, y)}});
  }
  app::app::AppEngineReads app_reads{*a_.app};
  const app::views::EngineReads* reads = nullptr;  // a test's own, else the application's
};

// What the engine says of the preset check and of a browse, as the test sets it.
class BrowseReads final : public app::views::EngineReads {
 public:
  Tap fx_tap(std::string_view) const override { return {}; }
  std::shared_ptr<const pdc::LatencyInfo> latency() const override { return nullptr; }
  std::optional<ExtStatuses> ext_statuses() const override { return ExtStatuses{}; }
  std::optional<Json> preset_index_status() const override { return index; }
  std::optional<Json> preset_browse_status() const override { return browse; }
  std::optional<Json> index, browse;
};

// The 400 x 400 panel: the list area from (4, 62); its text wraps from (12, 76), 378 wide, and
// the browse button stands 12 below it.
TEST_F(PresetsView, ReadsOrSearchesThePluginsOwnBrowserAndStopsTheCheck) {
  app::presets_ui::reset_presets_state();
  BrowseReads fake;
  reads = &fake;
  const auto button_y = [](const std::string& text) {
    return 76 + panels::widgets::paint_wrapped_text(nullptr, text, {}, {12, 76}, 378, 11) + 12 + 13;
  };
  // No presets: "Read its preset browser" reads the names; a failure leaves its note in the list.
  app::presets_ui::store_list("dev1", Json{{"presets", Json::array()}});
  draw();
  click(100, button_y("This plugin keeps its sounds in its own browser. Tembrix can read the names there "
                      "(nothing is loaded), then load the few you ask for."));
  EXPECT_EQ(a_.app->status->text, "Reading the plugin's own browser\u2026");
  ASSERT_TRUE(a_.settle([&] { return a_.app->status->error; }));  // no such plugin on the track
  EXPECT_TRUE(app::presets_ui::browse_note("dev1").has_value());
  EXPECT_FALSE(app::presets_ui::cached_list("dev1"));
  // Nothing matches the search: the trimmed words are looked for in its browser.
  app::presets_ui::store_list(
      "dev1", Json{{"presets", {{{"id", "p1"}, {"name", "Warm Keys"}, {"source", "program"}}}}});
  app::presets_ui::set_query("  glass pad ");
  draw();
  click(100, button_y("No preset matches \u201c  glass pad \u201d."));
  EXPECT_EQ(a_.app->status->text, "Looking in the plugin's own browser\u2026");
  EXPECT_FALSE(app::presets_ui::browse_note("dev1").has_value());  // a new browse forgets the old note
  ASSERT_TRUE(a_.settle([&] { return a_.app->status->error; }));
  // While a browse of this plugin runs there is no button to start another.
  a_.app->status.reset();
  fake.browse = Json{{"plugin", "dev1"}, {"doing", "reading"}, {"names", 120}, {"page", 0}, {"seconds", 7}};
  app::presets_ui::store_list(
      "dev1", Json{{"presets", {{{"id", "p1"}, {"name", "Warm Keys"}, {"source", "program"}}}}});
  draw();
  click(100, button_y("No preset matches \u201c  glass pad \u201d."));
  EXPECT_FALSE(a_.app->status);
  // While the check runs, "Stop" (at the footer's right) stops it.
  fake.browse.reset();
  fake.index = Json{{"running", true},
                    {"phase", "listening"},
                    {"plugin", "Thing"},
                    {"presets_done", 3},
                    {"presets_total", 40}};
  (void)a_.sent();
  click(340, 385);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "preset_index_stop");
  reads = nullptr;
  app::presets_ui::reset_presets_state();
}

// The first index of a vertex in colour `rgb` in the rectangle, over the frame's draw lists in
// order; -1 when there is none.
long first_vertex(std::uint32_t rgb, float left, float top, float right, float bottom) {
  const ImU32 want = IM_COL32((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff, 0xff);
  const ImDrawData* data = ImGui::GetDrawData();
  long n = 0;
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
      if (v.col == want && v.pos.x >= left && v.pos.x <= right && v.pos.y >= top && v.pos.y <= bottom)
        return n;
      ++n;
    }
  return -1;
}

// A hovered row (the list's first, y 62 to 86): its highlight lies under the badge, its folder
// follows its name, and its play button says what it does.
TEST_F(PresetsView, ARowShowsItsFolderUnderItsBadgeAndPlayButton) {
  app::presets_ui::reset_presets_state();
  app::presets_ui::store_list("dev1", Json{{"presets",
                                            {{{"id", "p1"},
                                              {"name", "Warm"},
                                              {"folder", "Pads"},
                                              {"source", "program"},
                                              {"verified", true}}}}});
  draw({{move(100, 74)}});
  draw({{move(100, 74)}});
  const float name_right = 4 + 8 + panels::widgets::text_width("Warm", 12.5f);
  EXPECT_GT(test_app::painted(0x6e757f, name_right + 5, 62, name_right + 60, 86), 0u) << "the folder";
  const long highlight = first_vertex(0x23262a, 4, 62, 398, 86),
             badge = first_vertex(0x2d5f6a, 300, 62, 398, 86);
  ASSERT_GE(highlight, 0);
  ASSERT_GE(badge, 0);
  EXPECT_LT(highlight, badge) << "the highlight is painted first";
  const float badge_left = 400 - 2 - 8 - (panels::widgets::text_width("PROG", 8.5f) + 10);
  const std::string tip = texts_at(badge_left - 16, 74);
  EXPECT_NE(tip.find("Audition"), std::string::npos) << tip;
  EXPECT_NE(tip.find("Plays this preset on its own, without changing the track."), std::string::npos) << tip;
  EXPECT_EQ(texts_at(100, 74).find("Audition"), std::string::npos);
  app::presets_ui::reset_presets_state();
}

TEST_F(PresetsView, ShowsWhatTheEngineAnswersAndLoadsAClickedPreset) {
  app::presets_ui::reset_presets_state();
  draw();
  // This engine has no preset list: its answer is kept as the plugin's error and asked again only later.
  ASSERT_TRUE(a_.settle([&] { return app::presets_ui::cached_list("dev1").has_value(); }));
  EXPECT_TRUE(app::presets_ui::cached_list("dev1")->contains("error"));
  const std::size_t pending = a_.app->reply_fns.size();
  draw();
  EXPECT_EQ(a_.app->reply_fns.size(), pending);

  // A list as the preset commands give it: a click loads, the play button auditions.
  app::presets_ui::store_list(
      "dev1", Json{{"current", "p2"},
                   {"presets",
                    {{{"id", "p1"}, {"name", "Warm Keys"}, {"source", "program"}},
                     {{"id", "p2"}, {"name", "Glass"}, {"source", "snapshot"}, {"verified", true}}}}});
  draw();
  click(100, 62 + 12);
  EXPECT_EQ(a_.app->status->text, "Loading Warm Keys\u2026");
  ASSERT_TRUE(a_.settle([&] { return a_.app->status->error; }));  // no such plugin on the track
  EXPECT_FALSE(app::presets_ui::cached_list("dev1"));             // dropped: it is read again
  app::presets_ui::store_list(
      "dev1", Json{{"presets", {{{"id", "p1"}, {"name", "Warm Keys"}, {"source", "program"}}}}});
  draw({{move(100, 62 + 12)}});
  const float badge_left = 400 - 2 - 8 - (panels::widgets::text_width("PROG", 8.5f) + 10);
  click(badge_left - 6 - 10, 62 + 12);
  EXPECT_EQ(a_.app->status->text, "Rendering the preview\u2026 (the first one of a plugin takes a moment)");
  EXPECT_TRUE(app::presets_ui::is_previewing("p1"));
  ASSERT_TRUE(a_.settle([&] { return a_.app->status->error; }));
  EXPECT_FALSE(app::presets_ui::previewing());  // a failed preview forgets the preset
  app::presets_ui::reset_presets_state();
}

// The preset check's status is read only while the preset store is free: a frame drawn while
// another thread holds the store gets nothing instead of waiting for it.
TEST_F(PresetsView, TheIndexStatusIsReadOnlyWhileThePresetStoreIsFree) {
  const auto read = [&] { return app_reads.preset_index_status(); };
  const std::optional<Json> free = read();
  ASSERT_TRUE(free.has_value());
  EXPECT_TRUE(free->contains("running")) << free->dump();
  const auto store = presets::cmds::shared_of(*a_.engine).preset_store;
  std::lock_guard held(store->mutex());
  EXPECT_FALSE(std::async(std::launch::async, read).get());
}

}  // namespace

namespace {

TEST_F(PickerView, ADraggedSoundLandsOnTheRowUnderThePointerOnRelease) {
  const auto drag = [&](RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) { app::sounds_ui::drag_step(*a_.app); });
  };
  app::sounds_ui::request_sound_list(*a_.app);
  ASSERT_TRUE(a_.settle([&] { return sounds().entries.has_value(); }));
  // Keys is the first row (y 88 to 156 under the ruler and the marker strip), Vox the second.
  const SoundEntry kit = first_of("kit");
  sounds().dragged = kit;
  drag({{move(500, 100), down(500, 100)}});
  EXPECT_TRUE(sounds().dragged);  // held: nothing is sent
  EXPECT_TRUE(a_.sent().empty());
  drag({{up(500, 100)}});
  EXPECT_FALSE(sounds().dragged);
  EXPECT_TRUE(sent(a_.sent(), "sound_preview_stop"));
  ASSERT_TRUE(
      a_.settle([&] { return a_.app->status && a_.app->status->text.find("Keys") != std::string::npos; }));
  EXPECT_EQ(a_.app->status->text, kit.name + " added to Keys. Ctrl+Z takes it back.");

  // An effect over empty lanes adds nothing and says where effects go.
  sounds().dragged = first_of("effect");
  drag({{move(500, 400), down(500, 400)}});
  drag({{up(500, 400)}});
  EXPECT_FALSE(sounds().dragged);
  EXPECT_EQ(a_.app->status->text, "Drop an effect on the track it should go on.");
  EXPECT_TRUE(a_.sent().empty());
  // Released outside the lanes: the drag is simply over.
  sounds().dragged = kit;
  drag({{move(500, 10), down(500, 10)}});
  drag({{up(500, 10)}});
  EXPECT_FALSE(sounds().dragged);
  EXPECT_TRUE(a_.sent().empty());
  // An effect released on an insert slot the mixer drew this frame goes on that channel.
  auto& mix = a_.app->shared_views.mixer;
  const auto slot_drawn = [&] {
    mix.effect_slots = {{"master", 0, {600, 10, 700, 27}}};
    mix.effect_slots_time = a_.app->frame_time;
  };
  const std::size_t before = a_.app->project->master.chain.size();
  sounds().dragged = first_of("effect");
  slot_drawn();
  drag({{move(650, 20), down(650, 20)}});
  slot_drawn();
  drag({{up(650, 20)}});
  EXPECT_FALSE(sounds().dragged);
  ASSERT_TRUE(a_.settle([&] { return a_.app->project->master.chain.size() == before + 1; }));
}

}  // namespace

namespace {

TEST_F(PickerView, WhatsNewShowsFromTheActionAndGotItRemembersIt) {
  app::ux::state(*a_.app).news_seen = false;
  app::shortcuts::run_action(*a_.app, "whats_new");
  app::shortcuts::run_action(*a_.app, "whats_new");
  EXPECT_FALSE(app::sounds_ui::whats_new_shown(*a_.app));
  EXPECT_FALSE(app::ux::state(*a_.app).news_seen);
  app::shortcuts::run_action(*a_.app, "whats_new");
  ASSERT_TRUE(app::sounds_ui::whats_new_shown(*a_.app));
  const auto draw = [&](RawInput in) {
    a_.app->dt = 1.0 / 60;
    ui_.frame(in, [&](const app::views::Area&) {
      app::sounds_ui::whats_new_step(app::app::AppViewIo(*a_.app).io());
    });
  };
  for (int i = 0; i < 12; ++i) draw({});  // slid in after 0.14 s
  EXPECT_FLOAT_EQ(a_.app->shared_views.news.t, 1.0f);
  // "Got it" sits 36 above the bottom and 82 left of the right of the card at (12, 600 - 30 - 408).
  const float x = 12 + 380 - 82 + 20, y = 600 - 30 - 36 + 13;
  draw({{move(x, y)}});
  draw({{down(x, y)}});
  draw({{up(x, y)}});
  EXPECT_FALSE(app::sounds_ui::whats_new_shown(*a_.app));
  EXPECT_TRUE(app::ux::state(*a_.app).news_seen);
  EXPECT_EQ(app::ux::to_json(app::ux::state(*a_.app))["news_seen"], "0.3-create");
  for (int i = 0; i < 12; ++i) draw({});
  EXPECT_FLOAT_EQ(a_.app->shared_views.news.t, 0.0f);
  EXPECT_EQ(app::sounds_ui::news_items().size(), 6u);
}

}  // namespace

namespace {

// The sounds browser aims one-shots at a drum pad only while the pad's drum-sampler track is
// the selected track: the pad it was aimed at, else the pad the pointer touched on that track
// for half a second.
TEST(SoundsAim, TheAimHoldsOnlyOnTheSelectedDrumSamplerTrack) {
  model::Project project;
  for (const auto& [id, type] : {std::pair{"drums", "breaker"}, std::pair{"keys", "tide"}}) {
    model::Track t;
    t.id = id;
    t.kind = model::TrackKind::instrument;
    t.instrument = model::Plugin{};
    t.instrument->type = type;
    project.tracks.push_back(t);
  }
  const app::sounds_ui::PadAim snare{"drums", 38, "Snare pad"}, kick{"drums", 36, "Kick pad"};
  app::views::SoundsShared aimed;
  aimed.pad_aim = snare;
  app::views::SoundsShared keys_aim;
  keys_aim.pad_aim = app::sounds_ui::PadAim{"keys", 38, "Snare pad"};
  app::views::SoundsShared touched;
  touched.touched_pad = app::views::SoundsShared::TouchedPad{kick, 10.0};
  app::views::SoundsShared both = touched;
  both.pad_aim = snare;
  app::views::SoundsShared keys_touched;
  keys_touched.touched_pad = app::views::SoundsShared::TouchedPad{{"keys", 36, "Kick pad"}, 10.0};
  const struct {
    std::optional<std::string> selected;
    const app::views::SoundsShared& state;
    double now;
    std::optional<app::sounds_ui::PadAim> aim;
  } cases[] = {
      {"drums", aimed, 10.0, snare},
      {"keys", aimed, 10.0, std::nullopt},
      {std::nullopt, aimed, 10.0, std::nullopt},
      {"gone", aimed, 10.0, std::nullopt},
      {"keys", keys_aim, 10.0, std::nullopt},   // not a drum sampler
      {"drums", keys_aim, 10.0, std::nullopt},  // aimed at another track
      {"drums", touched, 10.0, kick},
      {"drums", touched, 10.49, kick},
      {"drums", touched, 10.5, std::nullopt},  // touched half a second ago: over
      {"keys", touched, 10.1, std::nullopt},
      {"drums", both, 10.1, snare},                // the explicit aim comes first
      {"keys", keys_touched, 10.1, std::nullopt},  // not a drum sampler
  };
  for (const auto& c : cases) {
    const auto got = app::sounds_ui::aimed_pad(project, c.selected, c.state, c.now);
    EXPECT_EQ(got, c.aim) << c.selected.value_or("none") << " at " << c.now;
  }
}

}  // namespace
