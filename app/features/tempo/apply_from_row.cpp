/*
 * Lays out and draws a row of chips of which one is current. The layout works from label widths
 * alone and needs no frame; the drawing function measures the labels, asks it for the rectangles
 * and turns a click into a new index.
 */
#include "app/features/tempo/apply_from_row.h"

#include <imgui.h>

#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"

namespace app::tempo_ui {

namespace {
constexpr float k_spacing = 3, k_height = 20, k_label_pad = 16, k_label_size = 10.5f;
}  // namespace

std::vector<panels::Rect> apply_from_row_rects(panels::Vec2 origin, const std::vector<float>& label_widths) {
  std::vector<panels::Rect> rects;
  rects.reserve(label_widths.size());
  float x = origin.x;
  for (float w : label_widths) {
    // A label 20 wide starting at x 100 ends at 136, and the next chip starts at 139.
    const float right = x + w + k_label_pad;
    rects.push_back({x, origin.y, right, origin.y + k_height});
    x = right + k_spacing;
  }
  return rects;
}

panels::Rect apply_from_row(panels::Vec2 origin, const std::vector<std::string>& labels,
                            std::size_t& current) {
  std::vector<float> widths;
  widths.reserve(labels.size());
  for (const std::string& l : labels) widths.push_back(panels::widgets::text_width(l, k_label_size));
  const std::vector<panels::Rect> rects = apply_from_row_rects(origin, widths);
  panels::Rect row{origin.x, origin.y, origin.x, origin.y};
  for (std::size_t i = 0; i < rects.size(); ++i) {
    // The chips share one name, so the index is what tells them apart.
    ImGui::PushID(static_cast<int>(i));
    if (widgets::chip("chip", rects[i], labels[i], i == current, panels::theme::k_accent).clicked)
      current = i;
    ImGui::PopID();
    row.right = rects[i].right;
    row.bottom = rects[i].bottom;
  }
  return row;
}

}  // namespace app::tempo_ui
