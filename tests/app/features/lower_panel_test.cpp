// The lower panel's rules: which editor a selected clip opens in, the editor tab's label, each
// tab's least width and the inspector's width beside it.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/transport/top_bar.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using app::layout::LowerTab;
using app::views::ClipEditor;

class LowerPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Project p;
    auto add = [&p](std::string id, std::string inst, std::string clip, model::ClipKind kind) {
      model::Track t;
      t.id = std::move(id);
      t.kind = inst.empty() ? model::TrackKind::audio : model::TrackKind::instrument;
      if (!inst.empty()) {
        model::Plugin i;
        i.id = t.id + "_inst";
        i.type = std::move(inst);
        t.instrument = i;
      }
      model::Clip c = kind == model::ClipKind::midi ? model::Clip::midi("c", {}, 0, 1)
                                                    : model::Clip::audio("c", "a.wav", 0, 1);
      c.id = std::move(clip);
      t.clips.push_back(c);
      p.tracks.push_back(t);
    };
    add("drums", "breaker", "beat", model::ClipKind::midi);
    add("keys", "tide", "chords", model::ClipKind::midi);
    add("vox", "", "take", model::ClipKind::audio);
    project = std::move(p);
  }
  ClipEditor editor() const { return app::views::clip_editor(project, selection, st, audio_notes); }
  float inspector_width(float width) const {
    return app::views::lower_inspector_width(panels, st, editor(), width);
  }
  float need() const { return app::views::lower_tab_need(panels.lower_tab, editor()); }
  model::Project project;
  app::app::Selection selection;
  app::views::EditorShared st;
  app::layout::PanelState panels;
  bool audio_notes = false;
};

TEST_F(LowerPanel, TheSelectedClipChoosesTheEditorAndTheTabLabel) {
  struct Case {
    const char* clip;
    bool drums_piano, melodic_steps, notes;
    ClipEditor editor;
    const char* label;
  };
  const Case cases[] = {
      {"", false, false, false, ClipEditor::none, "Editor"},
      {"gone", false, false, false, ClipEditor::none, "Editor"},
      {"beat", false, false, false, ClipEditor::step_grid, "Step Grid"},
      {"beat", true, false, false, ClipEditor::piano_roll, "Piano Roll"},
      {"chords", false, false, false, ClipEditor::piano_roll, "Piano Roll"},
      {"chords", false, true, false, ClipEditor::step_grid, "Step Grid"},
      {"take", false, false, false, ClipEditor::audio, "Audio Editor"},
      {"take", false, false, true, ClipEditor::notes, "Audio Editor"},
  };
  for (const Case& c : cases) {
    selection.selected_clip = *c.clip ? std::optional<std::string>(c.clip) : std::nullopt;
    st.drums_in_piano_roll = c.drums_piano;
    st.melodic_in_step_grid = c.melodic_steps;
    audio_notes = c.notes;
    EXPECT_EQ(editor(), c.editor) << c.clip;
    EXPECT_EQ(app::views::editor_tab_label(c.editor), c.label) << c.clip;
  }
}

TEST_F(LowerPanel, NeedsAndTheInspectorWidth) {
  panels.inspector_open = true;
  panels.inspector_width = 470;
  panels.lower_tab = LowerTab::mixer;
  EXPECT_EQ(need(), 400);
  // 1000 wide on the mixer: beside it at its saved width, at most min(1000 - 400, 620).
  EXPECT_EQ(inspector_width(1000), 470);
  panels.inspector_width = 700;
  EXPECT_EQ(inspector_width(1000), 600);
  panels.inspector_open = false;
  EXPECT_EQ(inspector_width(1000), 0);

  // 1200 wide with an audio clip in the editor: 912 > 1200 - 450, so narrow: no inspector
  // beside it, and the whole panel once a device selection puts it in place.
  panels.inspector_open = true;
  panels.lower_tab = LowerTab::editor;
  selection.selected_clip = "take";
  EXPECT_EQ(need(), 912);
  EXPECT_EQ(inspector_width(1200), 0);
  st.inspector_in_place = true;
  EXPECT_EQ(inspector_width(1200), 1200);
  panels.lower_collapsed = true;
  EXPECT_EQ(inspector_width(1200), 0);

  selection.selected_clip.reset();
  EXPECT_EQ(need(), 620);
  panels.lower_tab = LowerTab::plugins;
  EXPECT_EQ(need(), 440);
  panels.lower_tab = LowerTab::reference;
  EXPECT_EQ(need(), 720);
}

TEST_F(LowerPanel, TheReferenceTabSaysWhenTheReferenceIsOnAir) {
  const nlohmann::json reference = {{"listening", "reference"}}, mix = {{"listening", "mix"}};
  EXPECT_EQ(app::views::reference_tab_label(project, reference), "Reference");  // no reference track
  project.references.emplace_back();
  EXPECT_EQ(app::views::reference_tab_label(project, reference), "Reference (on air)");
  EXPECT_EQ(app::views::reference_tab_label(project, mix), "Reference");
  EXPECT_EQ(app::views::reference_tab_label(project, nullptr), "Reference");
}

}  // namespace

namespace {

// The record button and the record key: a take or its count-in is stopped, an armed track
// records, and with nothing armed the status line says how to arm one.
TEST(TopBar, RecordTogglesTakeAndCountIn) {
  struct Case {
    bool recording, count_in, armed;
    std::vector<std::string> sink, requests;
  };
  const std::vector<Case> cases = {
      {false, false, true, {}, {"transport_record"}},
      {true, false, true, {"transport_stop"}, {}},
      {false, true, true, {"transport_stop"}, {}},
      {false, true, false, {"transport_stop"}, {}},
      {false, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    model::Project project = model::Project::new_("Song", 48000);
    project.tracks.push_back(model::Track::new_(model::TrackKind::audio, "Vox", 0));
    project.tracks.back().armed = c.armed;
    test_app::ViewWorld world(project);
    world.transport.recording = c.recording;
    world.transport.count_in = c.count_in;
    app::transport::toggle_record(world.io);
    std::vector<std::string> sent;
    for (const auto& [name, args] : world.sink.sent) sent.push_back(name);
    EXPECT_EQ(sent, c.sink) << c.recording << c.count_in << c.armed;
    EXPECT_EQ(world.requests.sent_names(), c.requests) << c.recording << c.count_in << c.armed;
  }
}

TEST(TopBar, KeyTextToggleWidthsAndCpuMeter) {
  EXPECT_EQ(app::transport::key_text("C", "major"), "C maj");
  EXPECT_EQ(app::transport::key_text("A", "minor"), "A min");
  EXPECT_EQ(app::transport::key_text("E", "minor pentatonic"), "E minor pen");
  EXPECT_EQ(app::transport::key_text("D", "dorian"), "D dorian");

  // Wide spare space: normal widths 84, 58, 62, 8 apart from R - 12; the meter 14 + 56 left of
  // Export.
  const auto wide = app::transport::top_bar_right(1600, 1000);
  EXPECT_EQ(wide.assistant, std::make_pair(1504.0f, 1588.0f));
  EXPECT_EQ(wide.audio, std::make_pair(1438.0f, 1496.0f));
  EXPECT_EQ(wide.export_, std::make_pair(1368.0f, 1430.0f));
  EXPECT_EQ(wide.cpu, std::optional<float>(1298.0f));
  // The voice pill goes with the meter while its left edge (1298 - 140) clears the cluster by 10.
  EXPECT_TRUE(wide.voice);
  EXPECT_TRUE(app::transport::top_bar_right(1600, 1148).voice);
  const auto meter_only = app::transport::top_bar_right(1600, 1149);
  EXPECT_TRUE(meter_only.cpu);
  EXPECT_FALSE(meter_only.voice);
  // Under 304 spare: narrow widths; the meter goes when it would come within 10 of the cluster.
  const auto narrow = app::transport::top_bar_right(1600, 1340);
  EXPECT_EQ(narrow.assistant, std::make_pair(1516.0f, 1588.0f));
  EXPECT_EQ(narrow.export_.first, 1516.0f - 8 - 48 - 8 - 52);
  EXPECT_FALSE(narrow.cpu);
  EXPECT_FALSE(narrow.voice);

  EXPECT_EQ(app::transport::cpu_fill_width(0.004f), 0.0f);  // a jittering idle load draws nothing
  EXPECT_EQ(app::transport::cpu_fill_width(0.5f), 28.0f);
  EXPECT_EQ(app::transport::cpu_fill_width(3.0f), 56.0f);
  EXPECT_EQ(app::transport::cpu_colour(0.5f), panels::theme::k_ok);
  EXPECT_EQ(app::transport::cpu_colour(0.51f), panels::theme::rgb(0xd9, 0xb8, 0x3c));
  EXPECT_EQ(app::transport::cpu_colour(0.81f), panels::theme::k_error);
}

}  // namespace

namespace {

// The top bar's windows as the application would answer: what is open, and what was asked.
struct TopBarRequests final : test_app::QuietRequests {
  using Window = app::views::AppRequests::Window;
  std::vector<std::string> asked;
  bool audio_open = false, exporting = true, files_open = false;
  void note(std::string s) { asked.push_back(std::move(s)); }
  bool window_open(Window w) const override {
    return w == Window::audio           ? audio_open
           : w == Window::export_dialog ? exporting
                                        : w == Window::files && files_open;
  }
  void set_window_open(Window w, bool open) override {
    note("window " + std::to_string(static_cast<int>(w)) + (open ? " open" : " closed"));
  }
  void send_requesting(std::string_view name, nlohmann::json, RequestingReply on_reply, bool) override {
    note("send " + std::string(name));
    last_reply = std::move(on_reply);
  }
  RequestingReply last_reply;
};

struct TopBarStatus final : app::views::CommandSink {
  std::vector<std::string> sent, status;
  void send(std::string_view name, nlohmann::json, Reply) override { sent.emplace_back(name); }
  void send_threaded(std::string_view name, nlohmann::json, Reply) override { sent.emplace_back(name); }
  void show_status(std::string text, bool) override { status.push_back(std::move(text)); }
};

// The bar opens and closes the application's windows by asking, and the transport commands that
// need an audio output open the audio settings when there is none.
TEST(TopBar, ItsTogglesAskTheApplicationAndPlayWithoutOutputOpensAudio) {
  using Window = app::views::AppRequests::Window;
  model::Project project;
  test_app::ViewWorldOf<TopBarRequests, TopBarStatus> w(project);
  test_app::HeadlessUi ui(1600, 200);
  const auto frame = [&](const app::shell::RawInput& in) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          app::transport::top_bar(w.io, {0, 0, 1600, 50});
        },
        0.5);
  };
  frame({{test_app::mods(0), test_app::move(5, 190)}});
  // The 1600-point bar: the files pill at 38..64, Play at 490..520 (the cluster from 457), the
  // Audio and Export toggles at 1438..1496 and 1368..1430.
  const struct {
    float x;
    std::string asked;
  } cases[] = {
      {51, "window " + std::to_string(static_cast<int>(Window::files)) + " open"},
      {1467, "window " + std::to_string(static_cast<int>(Window::audio)) + " open"},
      {1399, "window " + std::to_string(static_cast<int>(Window::export_dialog)) + " closed"},
      {505, "send transport_play"},
  };
  for (const auto& c : cases) {
    w.requests.asked.clear();
    frame({{test_app::move(c.x, 25), test_app::down(c.x, 25)}});
    frame({{test_app::up(c.x, 25)}});
    frame({{test_app::move(5, 190)}});
    EXPECT_EQ(w.requests.asked, std::vector<std::string>{c.asked}) << c.x;
  }
  ASSERT_TRUE(w.requests.last_reply);
  w.requests.asked.clear();
  w.requests.last_reply(w.sink, w.requests, util::fail("no audio output is open (transport_play)"));
  EXPECT_EQ(w.sink.status,
            std::vector<std::string>{"No audio output is open: choose one in the Audio settings."});
  EXPECT_EQ(w.requests.asked,
            std::vector<std::string>{"window " + std::to_string(static_cast<int>(Window::audio)) + " open"});
  // So is a missing input: the engine's text names its command, the window its own settings.
  w.requests.asked.clear();
  w.requests.last_reply(
      w.sink, w.requests,
      util::fail("no audio input is open — pick an input with audio_configure (your user may also "
                 "need access to the sound card)"));
  EXPECT_EQ(w.sink.status.back(), "No audio input is open: choose one in the Audio settings.");
  EXPECT_EQ(w.requests.asked,
            std::vector<std::string>{"window " + std::to_string(static_cast<int>(Window::audio)) + " open"});
  // Any other failure is only said.
  w.requests.asked.clear();
  w.requests.last_reply(w.sink, w.requests, util::fail("the engine is busy"));
  EXPECT_EQ(w.sink.status.back(), "the engine is busy");
  EXPECT_TRUE(w.requests.asked.empty());
}

// The position and TEMPO boxes are outlined on whole pixels: on a bar of odd width the centred
// cluster starts half a point off, and the outlines stroke the same pixel columns as on the
// bar one point narrower.
TEST(TopBar, TheCentredBoxesAreOutlinedOnWholePixels) {
  model::Project project;
  test_app::ViewWorldOf<TopBarRequests, TopBarStatus> w(project);
  test_app::HeadlessUi ui(1700, 200);
  // The leftmost vertex of the #0a0b0c border between x0 and x1, within the boxes' height.
  const auto border_left = [&](float bar_right, float x0, float x1) {
    ui.frame({}, [&](const app::views::Area&) { app::transport::top_bar(w.io, {0, 0, bar_right, 50}); });
    float left = 1e9f;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if ((v.col & 0x00ffffffu) == 0x0c0b0au && v.pos.x >= x0 && v.pos.x <= x1 && v.pos.y > 5 &&
            v.pos.y < 45)
          left = std::min(left, v.pos.x);
    return left;
  };
  // Wide bars: the cluster from 457 (1600) or 457.5 (1601); the position box 12 after the
  // metronome, the TEMPO box 10 after the 214-point position box.
  const struct {
    const char* box;
    float left;
  } cases[] = {{"position", 667}, {"tempo", 891}};
  for (const auto& c : cases) {
    const float whole = border_left(1600, c.left - 3, c.left + 3);
    const float half = border_left(1601, c.left - 3, c.left + 3.5f);
    ASSERT_LT(whole, 1e8f) << c.box;
    EXPECT_FLOAT_EQ(half - std::floor(half), whole - std::floor(whole)) << c.box;
  }
}

}  // namespace
