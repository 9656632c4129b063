/*
 * Draws the projects view as one full-screen ImGui window, a fixed bar above a scrolling body, and
 * turns a click in either into a home action. The drawing code does not act on a choice: it keeps
 * it in a local until the window has ended, then hands it to the request interface. The search
 * text lives in the home state, so the bar writes it and the body, which gets the same state, can
 * read it. The body is a replaceable function held in a process-wide slot.
 */
#include "app/app/projects/home_host.h"

#include <imgui.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/app/projects/projects_home.h"
#include "app/app/projects/welcome.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "panels/widgets.h"

namespace app::projects_ui {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr float k_header = 50;
constexpr double k_pending_repaint = 0.05;  // seconds, while replies are pending

BodyFn& body_slot() {
  // Process-wide: a seam only tests set, in place of the projects home's body.
  static BodyFn body;
  return body;
}

}  // namespace

std::optional<std::string> back_label(const model::Project& project) {
  if (!project.path && project.tracks.empty()) return std::nullopt;
  std::size_t count = 0, pos = 0, cut = 0;
  const std::string& name = project.name;
  // The walk goes by code point so that the cut falls between characters; cut is the byte offset
  // where the 30th character starts. A name of 30 characters stays whole, while one of 31 becomes
  // 29 and the ellipsis, which is again 30.
  while (pos < name.size()) {
    if (count == 29) cut = pos;
    (void)util::next_code_point(name, pos);
    ++count;
  }
  if (count >= 31) return "Back to " + name.substr(0, cut) + "\u2026";
  return "Back to " + name;
}

void register_body(BodyFn body) { body_slot() = std::move(body); }

void projects_home_screen(const views::ViewIo& io, HomeState& state, panels::Rect screen) {
  projects_ui::beat_wait_step(io, state);
  std::optional<firstrun::HomeAction> chosen;
  // A root window of its own over the whole screen, as the main layout has.
  ImGui::SetNextWindowPos(ImVec2(screen.left, screen.top));
  ImGui::SetNextWindowSize(ImVec2(screen.width(), screen.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("home_root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  views::child_area("home", screen, [&](const views::Area& a) {
    ImDrawList* p = a.painter;
    const float L = screen.left, T = screen.top, R = screen.right;
    p->AddRectFilled(ImVec2(L, T), ImVec2(R, screen.bottom), theme::packed(theme::k_window));
    p->AddRectFilled(ImVec2(L, T), ImVec2(R, T + k_header), theme::packed(theme::k_bar));
    p->AddRectFilled(ImVec2(L, T + k_header - 1), ImVec2(R, T + k_header), theme::packed(theme::k_line));
    const float mid = T + k_header / 2;
    pw::caps(p, pw::k_left_center, "TEMBRIX", theme::k_text, {L + 16, mid - 6});
    pw::paint_text(p, pw::k_left_center, "Projects", theme::k_text_dim, {L + 16, mid + 8}, 11);

    float x = L + 110;
    // The home's own button family, left to right from the mark.
    auto button = [&](const char* id, const std::string& label, const char* tip) {
      // The button is placed by its right edge, so that edge is worked out from the label: text 60
      // wide at x = 110 gives 196. x then moves 8 past the drawn rectangle, so the order of the
      // calls below is the order on screen.
      const float right = x + pw::text_width(label, 12) + 26;
      const widgets::Response r = firstrun::project_button(right, mid, 26, id, label, k_secondary);
      if (tip != nullptr) widgets::hover_text(r, tip);
      x = r.rect.right + 8;
      return r.clicked;
    };
    if (auto back = back_label(io.snap.project))
      if (button("back", *back, nullptr))
        chosen = firstrun::HomeAction{firstrun::HomeAction::Kind::Hide, {}, {}, {}};
    if (button("new", "New Project", "Ctrl-N"))
      chosen = firstrun::HomeAction{firstrun::HomeAction::Kind::New, {}, {}, {}};
    if (button("other", "Open Other\u2026", "Open a project folder from anywhere (Ctrl-O)"))
      chosen = firstrun::HomeAction{firstrun::HomeAction::Kind::OpenOther, {}, {}, {}};
    if (button("library", "Library\u2026", "Where projects live, autosave"))
      chosen = firstrun::HomeAction{firstrun::HomeAction::Kind::Library, {}, {}, {}};
    if (button("cloud", "Cloud\u2026", "Backed-up projects and shared mixes"))
      chosen = firstrun::HomeAction{firstrun::HomeAction::Kind::Cloud, {}, {}, {}};

    const float search_w = 240;
    // The field sits 16 from the right edge but gives way to the buttons in a narrow window: with
    // R = 1000 it starts at 744, unless x + 8 is larger.
    ImGui::SetCursorScreenPos(ImVec2(std::max(x + 8, R - 16 - search_w), mid - 11));
    ImGui::SetNextItemWidth(search_w);
    char buf[256];
    // The copy is cut to 255 bytes and a terminator. state.search is replaced when the field
    // reports an edit, so a longer text set elsewhere keeps its length until someone types.
    std::snprintf(buf, sizeof buf, "%s", state.search.c_str());
    if (ImGui::InputTextWithHint("##home_search", "Search projects", buf, sizeof buf)) state.search = buf;

    ImGui::SetCursorScreenPos(ImVec2(L, T + k_header));
    if (ImGui::BeginChild("projects_body", ImVec2(R - L, screen.bottom - T - k_header), false)) {
      const ImVec2 o = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
      const views::Area body{
          {o.x, o.y, o.x + s.x, o.y + s.y}, {o.x, o.y, o.x + s.x, o.y + s.y}, ImGui::GetWindowDrawList()};
      std::optional<firstrun::HomeAction> c =
          body_slot() ? body_slot()(io, state, body) : firstrun::projects_home(io, state, body);
      // The body comes later in the frame: its choice replaces one the bar made before it.
      if (c) chosen = std::move(c);
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
  });
  ImGui::End();
  // Carried out after the window has ended, since an action may change the state that the drawing
  // above was reading.
  if (chosen) io.requests.carry_out_home_action(*chosen);
  if (io.requests.replies_pending()) io.sink.request_repaint_after(k_pending_repaint);
}

}  // namespace app::projects_ui
