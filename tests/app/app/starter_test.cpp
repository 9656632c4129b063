// The starter of an empty project: its layout at several lane sizes, the cards running their
// actions through the raw-input hook, the assistant field and the beat builder's result.
#include "app/features/arrange/starter.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <map>

#include "app/app/app.h"
#include "app/app/arrange/starter_app.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/assistant/assistant_view.h"
#include "app/kit/app/usage.h"
#include "app/kit/widgets/draw.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;
namespace ar = app::arrange;

// Works on the returned rectangles alone, so no window or frame is needed. The lanes start at
// (100, 50) and the positions are checked against each other, not against the origin.
TEST(StarterLayout, CardsAndFieldFollowTheLanesSize) {
  struct Case {
    float width, height;
    float card_width;
    // At width 820 five cards of 146.4 and four gaps of 10 take 772, leaving 24 on each side. At
    // 500 the card stops shrinking at 104, so the row takes 560 and overflows; at 1200 it stops
    // growing at 172. The last case keeps the first width and lowers only the height, which shows
    // that compact follows height and leaves the card width alone.
    bool compact;
  } cases[] = {
      {820, 600, 146.4f, false}, {500, 600, 104, false}, {1200, 600, 172, false}, {820, 320, 146.4f, true}};
  for (const Case& c : cases) {
    const ar::StarterLayout s = ar::starter_layout({100, 50, 100 + c.width, 50 + c.height});
    EXPECT_NEAR(s.card_width, c.card_width, 1e-3) << c.width;
    EXPECT_EQ(s.compact, c.compact) << c.height;
    EXPECT_NEAR(s.row_left, s.cx - (5 * s.card_width + 40) / 2, 1e-3);  // centred, even when it overflows
    EXPECT_FLOAT_EQ(s.card_top - s.title_y, c.compact ? 30 : 58);
    EXPECT_FLOAT_EQ(s.card_height, c.compact ? 86 : 112);
    EXPECT_FLOAT_EQ(s.ask_box.top, s.card_top + s.card_height + 22);
    EXPECT_FLOAT_EQ(s.ask_box.height(), 34);
    // The field is as wide as the card row up to 620: 560 for cards of 104, but 620 for cards of
    // 146.4, whose row is 772.
    EXPECT_NEAR(s.ask_box.width(), std::min(5 * s.card_width + 40, 620.0f), 1e-3);
  }
  // With the lanes' top at 0, title_y is itself the gap above the title.
  EXPECT_FLOAT_EQ(ar::starter_layout({0, 0, 820, 320}).title_y, 22);
  EXPECT_FLOAT_EQ(ar::starter_layout({0, 0, 820, 600}).title_y, 150);
  EXPECT_FLOAT_EQ(ar::starter_layout({0, 0, 820, 340}).title_y, 26);
}

// Draws the starter over a recorded app, one frame per call. Both lanes_ and pick_ are read anew
// in each frame, so a test may change them between frames, but must then compute its layout from
// the same lanes_ or its clicks miss.
class Starter : public ::testing::Test {
 protected:
  void frame(app::shell::RawInput in) {
    ui_.frame(in, [&](const app::views::Area& area) {
      ar::starter(app::app::AppViewIo(*a_.app).io(), test_app::arrangement_view(*a_.app).record(),
                  area.painter, lanes_, pick_);
    });
  }
  // Press and release go in separate frames, so that the starter is drawn once with the button
  // held. The pointer then leaves for (5, 5), outside the lanes, and nothing stays hovered for the
  // next step.
  void click(float x, float y) {
    frame({{mods(0), move(x, y), down(x, y)}});
    frame({{up(x, y)}});
    frame({{move(5, 5)}});
  }
  void SetUp() override { frame({{move(5, 5)}}); }  // the window exists before the first click

  // In place of the desktop's file chooser.
  ar::StarterPickFiles pick_ = [] { return std::vector<std::string>{}; };
  test_app::HeadlessUi ui_{1000, 700};
  test_app::RecordedApp a_;
  panels::Rect lanes_{100, 40, 1000, 700};
};

TEST_F(Starter, TheInstrumentCardRunsItsAction) {
  const ar::StarterLayout s = ar::starter_layout(lanes_);
  // Cards repeat every card_width + 10, so index 1 is the second card and half a width more is its
  // centre. The click 80 below card_top falls inside a card of either height, 86 or 112.
  const float x = s.row_left + (s.card_width + 10) * 1 + s.card_width / 2;
  click(x, s.card_top + 80);
  const auto sent = a_.sent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].name, "track_create");  // the New Instrument Track action
  EXPECT_EQ(sent[0].args.value("type", ""), "instrument");
}

TEST_F(Starter, TheDropCardUsesThePickerAndImportsNothingWhenCancelled) {
  const ar::StarterLayout s = ar::starter_layout(lanes_);
  const float x = s.row_left + (s.card_width + 10) * 3 + s.card_width / 2;
  int asked = 0;
  // Replaces the fixture's picker with one that counts its calls; the empty list it returns stands
  // for a cancelled choice.
  pick_ = [&asked] {
    ++asked;
    return std::vector<std::string>{};
  };
  click(x, s.card_top + 80);  // cancelled
  // The click spans three frames, so a count of 1 also shows that the picker is not called again
  // while the button is held or after its release.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Starter, TheAssistantTakesANonBlankPromptWithItsSpaces) {
  ar::ArrangeState& st = test_app::arrangement_view(*a_.app).record();
  app::app::AppRequestSink requests(*a_.app);
  // A reference into the assistant view's own record, so the checks below see what a later click
  // queues without fetching it again.
  std::optional<std::string>& asked =
      app::assistant::assistant_panel(a_.app->view_table).record().queued_request;
  asked.reset();
  st.starter_prompt = "   ";
  EXPECT_FALSE(ar::starter_ask(requests, st));
  EXPECT_FALSE(asked);
  const ar::StarterLayout s = ar::starter_layout(lanes_);
  // Half of the field's height of 34 is 17, which puts the click on the button's middle line.
  click(s.ask_box.right - 30, s.ask_box.top + 17);  // the disabled button
  EXPECT_FALSE(asked);
  st.starter_prompt = "  boom bap in F minor";
  // Closed beforehand, so that finding it open below proves that asking opened it.
  a_.app->panels.assistant_open = false;
  click(s.ask_box.right - 30, s.ask_box.top + 17);
  EXPECT_EQ(asked, "  boom bap in F minor");
  EXPECT_TRUE(st.starter_prompt.empty());
  EXPECT_TRUE(a_.app->panels.assistant_open);
  // Without an assistant the prompt waits in its field.
  test_app::QuietRequests without;
  st.starter_prompt = "ballad";
  EXPECT_FALSE(ar::starter_ask(without, st));
  EXPECT_EQ(st.starter_prompt, "ballad");
}

// In narrow lanes the subtitle and the closing hint wrap: every line is centred on the lanes.
TEST_F(Starter, WrappedTextsCentreEachLine) {
  lanes_ = {100, 40, 480, 700};
  const ar::StarterLayout s = ar::starter_layout(lanes_);
  struct Block {
    panels::theme::Color colour;
    float top, size;
  } blocks[] = {{panels::theme::k_text_dim, s.title_y + 24, 12},
                {panels::theme::k_text_faint, s.ask_box.bottom + 14.5f, 11}};
  for (const Block& b : blocks) {
    std::map<int, std::pair<float, float>> lines;  // line: glyphs' left and right
    // The vertices are read inside the callback, right after drawing, because ImGui clears its
    // draw lists when the next frame begins.
    ui_.frame({{move(5, 5)}}, [&](const app::views::Area& area) {
      ar::starter(app::app::AppViewIo(*a_.app).io(), test_app::arrangement_view(*a_.app).record(),
                  area.painter, lanes_, pick_);
      const ImU32 want = app::widgets::col(b.colour);
      for (const ImDrawVert& v : area.painter->VtxBuffer) {
        if (v.col != want || v.pos.y < b.top - 2 || v.pos.y > b.top + 3 * b.size) continue;
        auto [it, fresh] =
            lines.try_emplace(static_cast<int>((v.pos.y - b.top) / (1.42f * b.size)), v.pos.x, v.pos.x);
        it->second = {std::min(it->second.first, v.pos.x), std::max(it->second.second, v.pos.x)};
      }
    });
    // Without two lines the text did not wrap, and the centring check would say nothing about
    // wrapped lines.
    ASSERT_GE(lines.size(), 2u) << b.size;
    for (const auto& [line, x] : lines)
      EXPECT_NEAR((x.first + x.second) / 2, s.cx, 1.5f) << "line " << line << " at " << b.size << " pt";
  }
}

TEST_F(Starter, KeyPillsOfANarrowCardStayClearOfItsIcon) {
  // The narrowest cards: the Instrument card's "Ctrl+Shift+T" would reach over its icon.
  for (const panels::Rect lanes : {panels::Rect{100, 40, 1000, 700}, panels::Rect{100, 40, 560, 700}}) {
    lanes_ = lanes;
    const ar::StarterLayout s = ar::starter_layout(lanes_);
    int pills = 0;
    ui_.frame({{move(5, 5)}}, [&](const app::views::Area& area) {
      ar::starter(app::app::AppViewIo(*a_.app).io(), test_app::arrangement_view(*a_.app).record(),
                  area.painter, lanes_, pick_);
      const ImU32 fill = app::widgets::col(panels::theme::k_chip);
      for (const ImDrawVert& v : area.painter->VtxBuffer) {
        // Keeps vertices in the chip colour within the top 40 points of the cards, where the icons
        // are too.
        if (v.col != fill || v.pos.y < s.card_top || v.pos.y > s.card_top + 40) continue;
        ++pills;
        // A vertex does not tell which card it belongs to, so it is held against all five icons.
        // Each icon's area runs from 12 to 38 points right of its card's left edge and down to 38
        // below its top.
        for (int i = 0; i < 5; ++i) {
          const float x = s.row_left + static_cast<float>(i) * (s.card_width + 10);
          EXPECT_FALSE(v.pos.x > x + 12 && v.pos.x < x + 38 && v.pos.y < s.card_top + 38)
              << "a pill over card " << i << "'s icon at lanes " << lanes.right - lanes.left;
        }
      }
    });
    // Counts vertices rather than whole pills; zero would mean that the loop above compared
    // nothing.
    EXPECT_GT(pills, 0) << lanes.right - lanes.left;
  }
}

TEST_F(Starter, AMadeBeatIsSelectedAndAnnounced) {
  app::app::App& app = *a_.app;
  // Each value set here is the opposite of what is expected afterwards, so a check cannot pass
  // merely because on_beat_made left the state alone.
  app::projects_ui::home_state(app).show_home = true;
  app.selection.selected_clips = {"x"};
  app.selection.selected_device = app::app::DeviceRef{"t", "d"};
  app.panels.lower_collapsed = true;
  app.shared_views.arrange.peaks.failed["a"] = 1;
  // Reset here and again after the coach checks, to keep their first-run notes apart from other
  // tests.
  app::app::reset_usage_state();
  ar::on_beat_made(app, {"t1", "Beat", std::string("c1"), std::string("basement-tape"), std::nullopt});
  // The first-run step is recorded (a second note finds it done) and the coach says what to do.
  EXPECT_FALSE(app::app::note_beat_started(app.shared_views.first_run, "t1", std::nullopt));
  EXPECT_EQ(app::app::coach_hint(app.shared_views.first_run), "Press Space to hear your beat");
  app::app::App other;
  EXPECT_EQ(app::app::coach_hint(other.shared_views.first_run), std::nullopt)
      << "another window's coach stays quiet";
  app::app::reset_usage_state();
  EXPECT_FALSE(app::projects_ui::home_state(app).show_home);
  EXPECT_TRUE(app.shared_views.arrange.fit_pending);
  EXPECT_EQ(app.selection.selected_track, "t1");
  EXPECT_EQ(app.selection.selected_clip, "c1");
  EXPECT_TRUE(app.selection.selected_clips.empty());
  EXPECT_FALSE(app.selection.selected_device);
  EXPECT_EQ(app.panels.lower_tab, app::layout::LowerTab::editor);
  EXPECT_FALSE(app.panels.lower_collapsed);
  EXPECT_TRUE(app.shared_views.arrange.peaks.failed.empty());
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "Your beat is ready: press Space to play it, click the grid to change it");
  EXPECT_FALSE(app.status->error);
  // The last field carries the failure's reason: when it is set, the status becomes an error that
  // quotes it, replacing the success message.
  ar::on_beat_made(app, {"", "", std::nullopt, std::nullopt, std::string("no kit")});
  EXPECT_EQ(app.status->text, "The beat could not be made: no kit");
  EXPECT_TRUE(app.status->error);
}

}  // namespace
