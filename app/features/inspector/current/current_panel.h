#pragma once
// The Current chord device's panel as a view object: the header (set stepping, the set name
// with its browser, Chords or Scale lock, Match song key, scale and key, genre and moods) and
// the body (chord cells, trigger map, NOW PLAYING, VOICING, PLAYING, ARPEGGIATOR and
// PROGRESSIONS), or the chord-set browser over the body. One object serves every Current
// device; its view state is shared by them. Main thread, inside a frame.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "panels/geometry.h"

namespace app::inspector::panels {
struct PanelCtx;
struct DevicePanelState;
}  // namespace app::inspector::panels

namespace app::inspector::current {

struct CurrentView;

// The body's layout below the header: compact (cells and trigger map only) below 380 points.
bool compact_body(float height) noexcept;
// The room kept right of the set name button for the other header controls.
float header_room(float width) noexcept;
// Whether the trigger map's chord names need two lines on their keys: when one of them does
// not fit `width` at `least` points. Main thread: it measures with the interface's face.
bool two_line_names(std::span<const std::string> names, float width, float least);
// A chord symbol as two lines, split where a reader splits it: before the bass note, else
// before the first alteration, else before the extension's number ("Cmaj9#11" as "Cmaj9" and
// "#11", "Gmaj13" as "Gmaj" and "13"). A symbol with no such place stays on the first line.
std::pair<std::string_view, std::string_view> chord_lines(std::string_view name);

class CurrentPanel {
 public:
  CurrentPanel();
  void draw(const panels::PanelCtx& ctx, ::panels::Rect rect);
  CurrentView& view() noexcept { return *view_; }

 private:
  std::shared_ptr<CurrentView> view_;
};

}  // namespace app::inspector::current

namespace app::inspector::panels {
// The dispatcher's entry.
void current_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
}  // namespace app::inspector::panels
