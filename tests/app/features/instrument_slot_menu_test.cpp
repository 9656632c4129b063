// The instrument slot's context menu through the raw-input hook over a real engine: a secondary
// click on the slot opens it; "Show in Inspector" selects the instrument, "Choose Instrument…"
// opens the picker for the track; a track without an instrument offers only the latter.
#include "app/features/arrange/instrument_slot_menu.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app/picker/picker_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/picker/picker.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using app::shell::RawInput;
namespace ti = app::track_inserts;

class SlotMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    if (!track().instrument) a_.setup("track_set_instrument", {{"track", keys_}, {"type", "synth"}});
    frame({{test_app::move(5, 590)}});
  }
  const model::Track& track() const { return a_.app->project->tracks.at(0); }
  void frame(RawInput in, const model::Track* t = nullptr) {
    ui_.frame(in, [&](const app::views::Area&) {
      ti::instrument_slot(app::app::AppViewIo(*a_.app).io(), {100, 100, 250, 118}, t ? *t : track(), "hdr");
    });
  }
  // A row and the point under it: the slot menu's rows have no detail line.
  static float pitch() { return app::widgets::menu_item_height("") + 1 + GImGui->Style.ItemSpacing.y; }
  // Opens the menu with a secondary click; the rows' count.
  std::size_t open(const model::Track* t = nullptr) {
    frame({{test_app::move(160, 109)}}, t);
    frame({{test_app::down(160, 109, 1)}}, t);
    frame({{test_app::up(160, 109, 1)}}, t);
    frame({{test_app::move(160, 109)}}, t);
    ImGuiContext& g = *GImGui;
    if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr) return 0;
    popup_ = g.OpenPopupStack.back().Window;
    return static_cast<std::size_t>(std::lround(popup_->ContentSize.y / pitch()));
  }
  void click_row(std::size_t k, const model::Track* t = nullptr) {
    const float x = popup_->DC.CursorStartPos.x + 150;
    const float y = popup_->DC.CursorStartPos.y + static_cast<float>(k) * pitch() + 13;
    frame({{test_app::move(x, y)}}, t);
    frame({{test_app::down(x, y)}}, t);
    frame({{test_app::up(x, y)}}, t);
  }

  test_app::HeadlessUi ui_{1200, 600};
  test_app::RecordedApp a_;
  std::string keys_;
  ImGuiWindow* popup_ = nullptr;
};

TEST_F(SlotMenu, ShowInInspectorAndChooseInstrument) {
  ASSERT_EQ(open(), 3u) << "Open Window, Show in Inspector, Choose Instrument…";
  click_row(1);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->device, track().instrument->id);
  ASSERT_EQ(open(), 3u);
  click_row(2);
  ASSERT_TRUE(app::picker::state(*a_.app).target);
  EXPECT_EQ(app::picker::state(*a_.app).target->target, keys_);
}

TEST_F(SlotMenu, ATrackWithoutAnInstrumentOffersOnlyChoosing) {
  model::Track bare = track();
  bare.instrument.reset();
  EXPECT_EQ(open(&bare), 1u);
}

}  // namespace
