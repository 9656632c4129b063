/*
 * Draws the contents of a modulation popup with ImGui and appends what the user changed to the
 * caller's list, applying nothing itself. The caller passes in the current depth on every frame,
 * so a row shows a new value once the caller has taken the change over. Added and dragged depths
 * both stay away from 0, which leaves the remove button as the one control that reports exactly 0.
 */
#include "app/features/editors/popup_bodies.h"

#include <imgui.h>

#include <cmath>

#include "app/features/inspector/panels/tide_names.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/tide/patch_text.h"
#include "panels/widgets.h"

namespace app::editors {

namespace theme = panels::theme;
namespace pw = panels::widgets;
namespace tide = inspector::tide;

double new_source_depth(std::uint32_t source) noexcept { return tide::source_is_lfo(source) ? 0.2 : 0.3; }

double dragged_depth(double previous, double next) noexcept {
  if (std::abs(next) >= 0.005) return next;
  // An exact 0 has no direction of its own and borrows the previous one: -0.4 dragged to 0 gives
  // -0.005, dragged to 0.003 it gives 0.005.
  const double sign = next != 0 ? next : previous;
  return std::signbit(sign) ? -0.005 : 0.005;
}

void mod_caption(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Dummy moves the cursor, so the position is read before it.
  ImGui::Dummy(ImVec2(pw::text_width(text, 10), 14));
  pw::paint_text(ImGui::GetWindowDrawList(), pw::k_left_center, text, theme::rgb(0x51, 0x70, 0x77),
                 {at.x, at.y + 7}, 10);
}

void mod_source_list(const std::function<bool(std::uint32_t)>& in_use, std::vector<ModChange>& changes) {
  for (const tide::modview::SourceGroup& g : tide::modview::source_groups()) {
    mod_caption(g.caption);
    for (const std::uint32_t s : g.sources) {
      // The source number keeps the ids apart even if two labels are equal.
      ImGui::PushID(static_cast<int>(s));
      ImGui::BeginDisabled(in_use(s));
      if (ImGui::Button(tide::modview::source_label(s).c_str())) {
        changes.emplace_back(s, new_source_depth(s));
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndDisabled();
      ImGui::PopID();
    }
  }
}

void mod_row(std::uint32_t source, double depth, std::size_t destination_row,
             std::vector<ModChange>& changes) {
  ImGui::PushID(static_cast<int>(source));
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const theme::Color c = tide::source_colour(source);
  ::app::widgets::hairline_outline(p, {at.x, at.y, at.x + 62, at.y + 18}, theme::packed(c), 3);
  pw::text_clipped(p, {at.x + 4, at.y, at.x + 58, at.y + 18}, tide::modview::source_label(source), c, 10.5f);
  ImGui::Dummy(ImVec2(62, 18));
  ImGui::SameLine();
  float value = static_cast<float>(depth);
  ImGui::SetNextItemWidth(120);
  // The empty format hides ImGui's own number, as the depth is written beside the slider.
  if (ImGui::SliderFloat("##depth", &value, -1, 1, ""))
    changes.emplace_back(source, dragged_depth(depth, static_cast<double>(value)));
  ImGui::SameLine();
  const ImVec2 t = ImGui::GetCursorScreenPos();
  pw::text_clipped(p, {t.x, t.y, t.x + 58, t.y + 18}, dsp::tide::patch::depth_text(destination_row, depth),
                   theme::k_text_dim, 10.5f);
  ImGui::Dummy(ImVec2(58, 18));
  ImGui::SameLine();
  if (ImGui::SmallButton("\u00d7")) changes.emplace_back(source, 0.0);
  if (ImGui::IsItemHovered()) ::app::widgets::tooltip("Remove this modulation");
  ImGui::PopID();
}

}  // namespace app::editors
