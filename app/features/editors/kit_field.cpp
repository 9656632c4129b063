/*
 * Wraps a number field so that one drag yields a series of snapped values under one gesture name.
 * The caller's record is made when the field becomes active and dropped when it finishes or goes
 * idle, so two fields cannot share a record: the idle one would clear it.
 */
#include "app/features/editors/kit_field.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/kit/inspector/param_units.h"
#include "app/kit/views/dark_field.h"
#include "panels/widgets.h"

namespace app::pattern_ui {

namespace pw = panels::widgets;

std::optional<std::pair<double, std::string>> kit_field(std::optional<editors::KitFieldRecord>& rec,
                                                        std::string_view id, panels::Rect rect,
                                                        std::uint8_t kind, bool proportional, double value,
                                                        double min, double max, double now) {
  double edited = rec ? rec->value : value;
  // A value of 500 moves 4 per point, and the floor lets a value of 0 move at all; a plain 0..100
  // range moves 0.25.
  const double speed = proportional ? std::max(std::abs(edited) * 0.008, 0.001) : (max - min) / 400;
  // The widget's identity is the surrounding window's, the caller's id and "kit_field".
  ImGui::PushID("kit_field");
  const views::FieldResponse r = views::kit_field_shown(id, rect, edited, min, max, static_cast<float>(speed),
                                                        inspector::panels::kit::show(kind, edited));
  ImGui::PopID();
  // The working value keeps what the drag made of it, so steps finer than the unit's add up;
  // what is reported is snapped to the unit.
  const double working = std::clamp(edited, min, max);
  edited = std::clamp(inspector::units::snap_to_unit(kind, working), min, max);
  if ((r.active || r.finished) && !rec) rec = editors::KitFieldRecord{value, pw::next_gesture(), value, now};
  if (!rec) return std::nullopt;
  const std::string gesture = "ui-" + std::to_string(rec->gesture);
  if (r.finished) {
    const editors::KitFieldRecord done = *rec;
    rec.reset();
    // A release that leaves the value as it was reports nothing.
    if (std::abs(edited - done.last_value) > 1e-9 || std::abs(edited - value) > 1e-9)
      return std::pair{edited, gesture};
    return std::nullopt;
  }
  if (!r.active) {
    rec.reset();
    return std::nullopt;
  }
  rec->value = working;
  // Without a mouse drag, an active field reports only when it finishes.
  if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && now - rec->last_time >= 0.033 &&
      std::abs(edited - rec->last_value) > 1e-9) {
    rec->last_value = edited;
    rec->last_time = now;
    return std::pair{edited, gesture};
  }
  return std::nullopt;
}

}  // namespace app::pattern_ui
