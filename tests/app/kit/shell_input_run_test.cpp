// The window's frame loop against real X events: what a user does within one of the loop's
// waits (a chord, a press and the move after it, keys typed as a field opens) reaches the
// toolkit's frames as it happened, also when the frames come slowly.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/shell/shell.h"
#include "app/kit/widgets/widgets.h"
#include "tests/app/x_input.h"
#include "tests/support/xvfb.h"

namespace {

// What the frames showed.
struct Seen {
  int z_with_ctrl = 0;
  int z_alone = 0;
  std::optional<ImVec2> pressed_at;
  ImVec2 rest;                         // the pointer before the press
  std::vector<bool> double_clicks;     // per click of the slow frames: whether it was a double's second
  std::optional<std::string> entered;  // the field's text when Return ended it
  std::string renamed;                 // the inline name field's text
  bool held_for_the_field = false;     // keys were the opening field's before it had the focus
};

// Runs a script: at frame n, `acts[n]` sends its events, which the loop reads in its next wait
// (all of them in one). Every frame asks for the next; `slow` frames take 200 ms each.
class Probe : public app::shell::Application {
 public:
  Probe(std::shared_ptr<app::shell::Context> ui, std::map<int, std::function<void(Probe&)>> acts, Seen& seen)
      : ui_(std::move(ui)), acts_(std::move(acts)), seen_(seen) {}

  void update(const app::shell::FrameInfo& frame) override {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(frame.width, frame.height));
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
    if (ImGui::IsKeyPressed(GLFW_Z, false)) ++(io.KeyCtrl ? seen_.z_with_ctrl : seen_.z_alone);
    if (ImGui::IsMouseClicked(0) && !seen_.pressed_at) seen_.pressed_at = io.MousePos;
    if (slow && ImGui::IsMouseClicked(0)) seen_.double_clicks.push_back(ImGui::IsMouseDoubleClicked(0));
    if (enter_field) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      if (!enter_focused) ImGui::SetKeyboardFocusHere();
      enter_focused = true;
      ImGui::SetNextItemWidth(200);
      if (ImGui::InputText("##enter", enter_text, sizeof enter_text, ImGuiInputTextFlags_EnterReturnsTrue))
        seen_.entered = enter_text;
    }
    if (name_field) {
      if (app::widgets::field_opening()) seen_.held_for_the_field = true;
      (void)app::widgets::inline_name_field("name", {20, 60, 220, 80}, seen_.renamed, name_focus_given);
    }
    ImGui::End();
    if (slow) ::usleep(200 * 1000);
    if (const auto act = acts_.find(frames_); act != acts_.end()) act->second(*this);
    if (frames_ == acts_.rbegin()->first) ui_->close();
    ++frames_;
    ui_->request_repaint();
  }
  bool persist_ids() const override { return false; }

  bool slow = false;
  bool enter_field = false;
  bool enter_focused = false;
  char enter_text[64] = {};
  bool name_field = false;
  bool name_focus_given = false;

 private:
  static constexpr int GLFW_Z = 90;
  std::shared_ptr<app::shell::Context> ui_;
  std::map<int, std::function<void(Probe&)>> acts_;
  Seen& seen_;
  int frames_ = 0;
};

// The events of one step are sent while the frame is still being made; the pause lets the
// server hand them all to the window before the loop's next wait.
void settle() { ::usleep(60 * 1000); }

TEST(ShellInput, WhatComesWithinOneWaitReachesTheFramesAsItHappened) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  test_support::Xvfb screen;
  ASSERT_TRUE(screen.open("1280x800x24"));
  ::setenv("DISPLAY", screen.name().c_str(), 1);
  test_app::XInput x(screen.name());
  ASSERT_TRUE(x.ok());
  Seen seen;
  std::map<int, std::function<void(Probe&)>> acts = {
      // The pointer into the window: its keyboard focus follows the pointer.
      {2, [&](Probe&) { x.move(300, 300), settle(); }},
      // Ctrl+Z tapped: the chord's four events in one wait.
      {5,
       [&](Probe&) {
         x.hold("Control_L", true), x.hold("z", true), x.hold("z", false), x.hold("Control_L", false);
         settle();
       }},
      {8, [&](Probe&) { x.move(100, 100), settle(); }},
      // A press and the start of a drag in one wait: the press is where it went down.
      {9, [&](Probe&) { seen.rest = ImGui::GetIO().MousePos; }},
      {10, [&](Probe&) { x.button(true), x.move(160, 100), settle(); }},
      {12, [&](Probe&) { x.button(false), settle(); }},
      // Well after that click, and elsewhere.
      {13, [&](Probe&) { x.move(400, 300), ::usleep(400 * 1000); }},
      // A double-click while each frame takes 200 ms: its four changes show in four frames.
      {14,
       [&](Probe& p) {
         p.slow = true;
         for (bool down : {true, false, true, false}) x.button(down), ::usleep(30 * 1000);
         settle();
       }},
      {22, [&](Probe& p) { p.slow = false, p.enter_field = true; }},
      // The last characters and the Return after them in one wait.
      {26,
       [&](Probe&) {
         for (const char* k : {"a", "b", "Return"}) x.key(k, 0);
         settle();
       }},
      // A field asked to open, and typed into before it has the focus.
      {30,
       [&](Probe& p) {
         p.name_field = true;
         for (const char* k : {"x", "y"}) x.key(k, 0);
         settle();
       }},
      {40, [](Probe&) {}},
  };
  app::shell::WindowSettings window;
  window.title = "probe";
  window.width = 1100;
  window.height = 700;
  window.min_width = 400;
  window.min_height = 300;
  const auto ran = app::shell::run(window, [&](const std::shared_ptr<app::shell::Context>& ui) {
    return std::make_unique<Probe>(ui, acts, seen);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(seen.z_with_ctrl, 1);
  EXPECT_EQ(seen.z_alone, 0);
  ASSERT_TRUE(seen.pressed_at);
  EXPECT_EQ(seen.pressed_at->x, seen.rest.x);
  EXPECT_EQ(seen.pressed_at->y, seen.rest.y);
  EXPECT_EQ(seen.double_clicks, (std::vector<bool>{false, true}));
  EXPECT_EQ(seen.entered, std::optional<std::string>("ab"));
  EXPECT_EQ(seen.renamed, "xy");
  EXPECT_TRUE(seen.held_for_the_field);
}

}  // namespace
