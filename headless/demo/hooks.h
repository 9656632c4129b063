#pragma once
// Hooks of scripted demo and test runs, each switched on by an environment variable and doing
// nothing without it:
//   TEMBRIX_DEMO_EXT (with _TRACK, _CRASH)  a hosted plugin added to the demo song, and its
//                                           isolated helper process made to crash
//   TEMBRIX_DEMO_FX_SET                     parameters of the first community plugin panel shown
//   TEMBRIX_DEMO_PANEL_RECT                 where that panel sits, for cropping screenshots

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class Engine;
}

namespace app::demo {

// Main thread at start-up, after the demo song was built (whether or not that succeeded):
// fx_add {target, type} with type $TEMBRIX_DEMO_EXT on $TEMBRIX_DEMO_EXT_TRACK (else the first
// track, else ""); prints "demo: added <name as JSON> to <target>: --fx '<type>'" on standard
// output or "tembrix: demo plugin: <error>" on standard error. With $TEMBRIX_DEMO_EXT_CRASH the
// isolated instances of that plugin crash on their next audio round, then 300 ms pass.
void demo_ext_plugin(engine::Engine& engine);

// The (name, value) pairs of a TEMBRIX_DEMO_FX_SET text: pieces split at ",", each "name =
// value" with blanks trimmed; pieces without "=", without a name or whose value is no finite
// number are skipped.
std::vector<std::pair<std::string, double>> fx_set_pieces(std::string_view text);
// Once per process, when $TEMBRIX_DEMO_FX_SET holds a non-empty UTF-8 text: `send` is called
// with each pair in order (the community panel's send_changes for its device). Main thread.
void demo_fx_set(const std::function<void(const std::string& name, double value)>& send);

// "tmb-panel-rect <left> <top> <right> <bottom>": the rectangle in points shrunk by 8 points
// on each side, times the pixels per point, truncated.
std::string panel_rect_line(float left, float top, float right, float bottom, float pixels_per_point);
// Once per process, when $TEMBRIX_DEMO_PANEL_RECT is set (any value): the line on standard error.
void print_panel_rect(float left, float top, float right, float bottom, float pixels_per_point);

}  // namespace app::demo
