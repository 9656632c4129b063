#include "app/kit/inspector/drag_value.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/kit/views/context_states.h"
#include "app/kit/widgets/value_entry.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

// How long a released value stays on screen without the project showing it.
constexpr double k_hold_seconds = 0.5;
// The hold lasts up to and including its end; the frame that lets it go comes just after.
constexpr double k_hold_end_margin = 0.001;

struct DragState {
  bool active = false;
  std::uint64_t gesture = 0;
  double start = 0;
  double current = 0;
  double last_sent = 0;
  double last_time = 0;
  std::optional<double> held_value;
  double released_at = 0;
};

// Per control identity, kept by the window's toolkit context. Entries are tiny and controls
// few, and an idle entry is dropped as soon as nothing is held.
struct DragStates {
  std::unordered_map<std::uint32_t, DragState> by_id;
};
std::unordered_map<std::uint32_t, DragState>& states() {
  return ::app::views::context_states().of<DragStates>().by_id;
}

}  // namespace

DragInput drag_input(std::uint32_t id, bool held) {
  const ImGuiIO& io = ImGui::GetIO();
  DragInput in;
  in.id = id;
  // A press with Ctrl held opens the control's typed field; it never drags.
  in.held = held && !::app::widgets::entry_press();
  in.press = {io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  in.pointer = {io.MousePos.x, io.MousePos.y};
  in.shift = io.KeyShift;
  in.now = ImGui::GetTime();
  return in;
}

std::optional<double> hold_ends_in(double now) {
  std::optional<double> soonest;
  for (const auto& [id, s] : states()) {
    // A hold already over waits for its control's next frame to be dropped; it asks for none.
    if (s.active || !s.held_value || now - s.released_at > k_hold_seconds) continue;
    const double due = s.released_at + k_hold_seconds + k_hold_end_margin - now;
    if (!soonest || due < *soonest) soonest = due;
  }
  return soonest;
}

DragOutcome drag_value(const DragInput& in, kit::Fmt kind, const DragMapping& mapping, double min, double max,
                       double stored) {
  auto& map = states();
  auto it = map.find(in.id);
  DragOutcome out;
  out.shown = stored;
  if (it == map.end()) {
    if (!in.held) return out;
    it = map.emplace(in.id, DragState{}).first;
  }
  DragState& s = it->second;
  if (in.held) {
    if (!s.active) {
      s = DragState{};
      s.active = true;
      s.gesture = ::panels::widgets::next_gesture();
      s.start = stored;
      s.current = stored;
      s.last_sent = stored;
      s.last_time = in.now;
    }
    double proposed = mapping(s.start, in.press, in.pointer, in.shift);
    if (kind != units::k_raw) proposed = units::snap_to_unit(kind, proposed);
    proposed = std::clamp(proposed, min, max);
    if (std::isnan(proposed)) proposed = s.current;
    s.current = proposed;
    out.shown = proposed;
    out.active = true;
    out.gesture = s.gesture;
    if (std::fabs(proposed - s.last_sent) > 1e-12 && in.now - s.last_time >= 0.033) {
      out.throttled_value = proposed;
      s.last_sent = proposed;
      s.last_time = in.now;
    }
    return out;
  }
  if (s.active) {
    s.active = false;
    out.gesture = s.gesture;
    if (std::fabs(s.current - s.start) > 1e-12) {
      out.final_value = s.current;
      s.held_value = s.current;
      s.released_at = in.now;
      out.shown = s.current;
      out.holding = true;
      return out;
    }
    map.erase(it);
    return out;
  }
  // The released value stays on screen until the project's value comes within 1e-9 of it or
  // more than 0.5 s have passed.
  if (s.held_value && std::fabs(stored - *s.held_value) >= 1e-9 && in.now - s.released_at <= k_hold_seconds) {
    out.shown = *s.held_value;
    out.gesture = s.gesture;
    out.holding = true;
    return out;
  }
  map.erase(it);
  return out;
}

}  // namespace app::inspector::panels
