#include "app/app/shortcuts/overlay_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app/app.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"
#include "ui/actions/overlay_layout.h"

namespace app::shortcuts {
namespace {

namespace theme = panels::theme;

constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46);

constexpr float k_open_seconds = 0.14f;

// Caps of one binding ending at `right`; returns the leftmost cap's left edge.
float binding_caps(const KeyBinding& b, float right, float y) {
  return widgets::key_caps(binding_parts(b), right, y);
}

// One row: the title without a trailing ellipsis, the bindings right-aligned, "or" between.
void overlay_row(ImDrawList* p, float left, float right, float y, std::string_view title,
                 const std::vector<KeyBinding>& bindings) {
  using namespace panels::widgets;
  std::string t(title);
  while (t.ends_with("\u2026")) t.resize(t.size() - 3);
  const float cy = y + 12;
  paint_text(p, k_left_center, t, theme::k_text, {left, cy}, 12);
  float x = right - 28;
  for (auto it = bindings.rbegin(); it != bindings.rend(); ++it) {
    if (it != bindings.rbegin())
      x = paint_text(p, k_right_center, "or", theme::k_text_faint, {x - 5, cy}, 10).left - 5;
    x = binding_caps(*it, x, cy);
  }
}

}  // namespace

OverlayState& overlay_state(app::App& app) { return app.view_states.of<OverlayState>(); }
const OverlayState& overlay_state(const app::App& app) { return app.view_states.read<OverlayState>(); }

void shortcuts_overlay(const views::ViewIo& io, OverlayState& state) {
  // It fades in and out: drawn while the animation has not reached 0.
  const float t = widgets::animate_bool("keys_overlay", state.open, k_open_seconds);
  if (t <= 0) return;
  if (t < 1) io.sink.request_repaint();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float cw = vp->WorkSize.x, ch = vp->WorkSize.y;
  const std::vector<OverlayGroup> groups = overlay_groups();
  std::vector<float> heights;
  for (const OverlayGroup& g : groups) heights.push_back(g.height());
  const ColumnSplit split = overlay_columns(heights, cw, ch);
  const float col_w = std::min((cw - 120) / static_cast<float>(split.columns.size()), 330.0f);
  const float card_w = static_cast<float>(split.columns.size()) * col_w + 56;
  const float card_h = std::min(ch - 40, split.tallest + 100);
  const float rise = 1 - t;
  // Centred on whole points, so that the card's 1-point outline and rule stay sharp at rest.
  const float l = std::round(vp->WorkPos.x + (cw - card_w) / 2),
              top = std::round(vp->WorkPos.y + (ch - card_h) / 2) + 10 * rise * rise * rise;

  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  // Fading out it takes no input: the window under it has the pointer again.
  ImGui::Begin("keys_overlay_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse | (state.open ? 0 : ImGuiWindowFlags_NoInputs));
  ImDrawList* p = ImGui::GetWindowDrawList();
  using namespace panels::widgets;
  p->AddRectFilled(vp->WorkPos, ImVec2(vp->WorkPos.x + cw, vp->WorkPos.y + ch),
                   widgets::col(theme::rgb(0, 0, 0), static_cast<int>(std::lround(132 * t))));
  widgets::popup_card(p, l, top, l + card_w, card_h, k_fill, k_outline);
  ::panels::widgets::paint_text(p, k_left_center, "Keyboard Shortcuts", theme::k_text, {l + 28, top + 30}, 18,
                                600);
  // Top right: how to peek, and the palette's keys.
  float x = l + card_w - 28;
  if (const Action* pal = find_action("palette"); pal != nullptr && !pal->keys.empty())
    x = binding_caps(pal->keys.front(), x, top + 30);
  paint_text(p, k_right_center, "Hold ? to peek  \u00b7  run anything by name with", theme::k_text_dim,
             {x - 6, top + 30}, 11);
  const float rule = widgets::hairline_at(top + 56);
  p->AddLine(ImVec2(l + 28, rule), ImVec2(l + card_w - 28, rule), theme::packed(theme::k_divider));

  p->PushClipRect(ImVec2(l, top + 57), ImVec2(l + card_w, top + card_h), true);
  for (std::size_t c = 0; c < split.columns.size(); ++c) {
    const float cl = l + 28 + static_cast<float>(c) * col_w;
    float y = top + 74;
    for (std::size_t gi : split.columns[c]) {
      const OverlayGroup& g = groups[gi];
      // The header's text sits 4 points below the group's top.
      panels::widgets::caps(p, panels::widgets::k_left_top, std::string(g.name), theme::k_accent,
                            {cl, y + 4});
      float ry = y + 22;
      for (std::string_view id : g.ids) {
        const Action* a = find_action(id);
        overlay_row(p, cl, cl + col_w, ry, a->title, a->keys);
        ry += 24;
      }
      if (g.name == "Assistant") {
        // The talk key's one cap, as the assistant's voice settings have it ("off" for none).
        overlay_row(p, cl, cl + col_w, ry, "Talk to the Assistant (hold)", {});
        widgets::tag_pill({cl + col_w - 28, ry + 12}, io.requests.talk_key_label(), false, true);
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
  if (clicked && state.open) state.open = false;
}

}  // namespace app::shortcuts
