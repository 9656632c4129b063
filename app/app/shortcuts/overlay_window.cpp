#include "app/app/shortcuts/overlay_window.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app/app.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/overlay_layout.h"

namespace app::shortcuts {
namespace {

namespace theme = panels::theme;

constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46);

// Caps of one binding ending at `right`; returns the leftmost cap's left edge.
float binding_caps(const KeyBinding& b, float right, float y) {
  const std::vector<std::string> parts = binding_parts(b);
  float x = right;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    x -= widgets::tag_pill_width(*it);
    widgets::tag_pill({x, y}, *it, false);
    x -= 3;
  }
  return x + 3;
}

// One row: the title without a trailing ellipsis, the bindings right-aligned, "or" between.
void overlay_row(ImDrawList* p, float left, float right, float y, std::string_view title,
                 const std::vector<KeyBinding>& bindings) {
  std::string t(title);
  while (t.ends_with("\u2026")) t.resize(t.size() - 3);
  const float cy = y + 12;
  const ImVec2 ts = ImGui::CalcTextSize(t.c_str());
  p->AddText(ImVec2(left, cy - ts.y / 2), theme::packed(theme::k_text), t.c_str());
  float x = right - 28;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it != bindings.rbegin()) {
      const ImVec2 os = ImGui::CalcTextSize("or");
      x -= 5 + os.x;
      p->AddText(ImVec2(x, cy - os.y / 2), theme::packed(theme::k_text_faint), "or");
      x -= 5;
    }
    x = binding_caps(*it, x, cy);
  }
}

}  // namespace

OverlayState& overlay_state(app::App& app) { return app.view_states.of<OverlayState>(); }
const OverlayState& overlay_state(const app::App& app) { return app.view_states.read<OverlayState>(); }

void shortcuts_overlay(const views::ViewIo& io, OverlayState& state) {
  if (!state.open) return;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float cw = vp->WorkSize.x, ch = vp->WorkSize.y;
  const std::vector<OverlayGroup> groups = overlay_groups();
  std::vector<float> heights;
  for (const OverlayGroup& g : groups) heights.push_back(g.height());
  const ColumnSplit split = overlay_columns(heights, cw, ch);
  const float col_w = std::min((cw - 120) / static_cast<float>(split.columns.size()), 330.0f);
  const float card_w = static_cast<float>(split.columns.size()) * col_w + 56;
  const float card_h = std::min(ch - 40, split.tallest + 100);
  const float l = vp->WorkPos.x + (cw - card_w) / 2, top = vp->WorkPos.y + (ch - card_h) / 2;

  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::Begin("keys_overlay_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(vp->WorkPos, ImVec2(vp->WorkPos.x + cw, vp->WorkPos.y + ch), IM_COL32(0, 0, 0, 132));
  p->AddRectFilled(ImVec2(l, top + 14), ImVec2(l + card_w, top + card_h + 14), IM_COL32(0, 0, 0, 170 / 3),
                   11);
  p->AddRectFilled(ImVec2(l, top), ImVec2(l + card_w, top + card_h), theme::packed(k_fill), 9);
  p->AddRect(ImVec2(l, top), ImVec2(l + card_w, top + card_h), theme::packed(k_outline), 9, 0, 1);
  const ImVec2 title = ImGui::CalcTextSize("Keyboard Shortcuts");
  p->AddText(ImVec2(l + 28, top + 30 - title.y / 2), theme::packed(theme::k_text), "Keyboard Shortcuts");
  // Top right: how to peek, and the palette's keys.
  float x = l + card_w - 28;
  if (const Action* pal = find_action("palette"); pal != nullptr && !pal->bindings.empty())
    x = binding_caps(pal->bindings.front(), x, top + 30);
  const char* hint = "Hold ? to peek  \u00b7  run anything by name with";
  const ImVec2 hs = ImGui::CalcTextSize(hint);
  p->AddText(ImVec2(x - 6 - hs.x, top + 30 - hs.y / 2), theme::packed(theme::k_text_dim), hint);
  p->AddLine(ImVec2(l + 28, top + 56), ImVec2(l + card_w - 28, top + 56), theme::packed(theme::k_divider));

  p->PushClipRect(ImVec2(l, top + 57), ImVec2(l + card_w, top + card_h), true);
  for (std::size_t c = 0; c < split.columns.size(); ++c) {
    const float cl = l + 28 + static_cast<float>(c) * col_w;
    float y = top + 74;
    for (std::size_t gi : split.columns[c]) {
      const OverlayGroup& g = groups[gi];
      panels::widgets::caps(p, panels::widgets::k_left_center, std::string(g.name), theme::k_accent,
                            {cl, y + 4});
      float ry = y + 22;
      for (std::string_view id : g.ids) {
        const Action* a = find_action(id);
        overlay_row(p, cl, cl + col_w, ry, a->title, a->bindings);
        ry += 24;
      }
      if (g.name == "Assistant") {
        // The talk key's one cap, as the assistant's voice settings have it ("off" for none).
        overlay_row(p, cl, cl + col_w, ry, "Talk to the Assistant (hold)", {});
        const std::string talk = io.requests.talk_key_label();
        widgets::tag_pill({cl + col_w - 28 - widgets::tag_pill_width(talk), ry + 12}, talk, false);
        ry += 24;
      }
      y = ry + 12;
    }
  }
  p->PopClipRect();
  const bool clicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  if (clicked) state.open = false;
}

}  // namespace app::shortcuts
