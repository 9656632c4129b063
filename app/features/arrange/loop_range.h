#pragma once
// The loop band along the top of the ruler: drawing a new loop, dragging either edge, moving
// the whole loop (keeping its length in beats) and switching it on or off. One `transport_set`
// when a gesture ends. The gesture steps are pure; the panel feeds them the pointer.

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "app/features/arrange/timeline.h"
#include "engine/tempo/tempo_map.h"

struct ImDrawList;

namespace model {
struct Project;
}
namespace app::views {
struct Snapshot;
class CommandSink;
}  // namespace app::views

namespace app::arrange {

struct ArrangeState;

struct LoopDrag {
  enum class Mode { draw, start_edge, end_edge, move } mode = Mode::draw;
  double anchor = 0;
  double start_at_press = 0;
  double beats = 0;  // move: the loop's length in beats
  double a = 0, b = 0;
};

using SnapFn = std::function<double(double)>;

// The gesture a press at x (Shift held or not) begins.
LoopDrag loop_begin(const model::Project& project, const ::tempo::TempoMap& map, const TimeView& view,
                    float x, bool shift, const SnapFn& snap);
// The gesture after the pointer moved to x.
void loop_update(LoopDrag& drag, const ::tempo::TempoMap& map, const TimeView& view, float x,
                 const SnapFn& snap);
// The `transport_set` arguments the gesture's end sends, or none.
std::optional<nlohmann::json> loop_end_args(const LoopDrag& drag, const model::Project& project);
// "<bar>.<beat> – <bar>.<beat>  ·  <n> bars" (or "<beats> beats").
std::string loop_tip(const ::tempo::TempoMap& map, double start, double end);

// The band's part of the ruler for one frame: hover, gesture, double-click toggle, drawing.
// `ruler_*`: the ruler area's response this frame. Returns whether the band owns the pointer
// (a press in the band's zone): then the ruler does not seek.
// The gesture lives in the arrangement's state.
bool loop_band(ArrangeState& state, const views::Snapshot& snapshot, views::CommandSink& sink,
               ImDrawList* painter, const TimeView& view, float top, float bottom,
               const ::tempo::TempoMap& map, bool ruler_hovered, bool ruler_held, bool ruler_clicked,
               bool ruler_double);

}  // namespace app::arrange
