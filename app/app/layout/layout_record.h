#pragma once
// The window's layout remembered per project: panel sizes and flags, the lower tab, the
// arrangement's zoom, scroll and track height and the mixer's toggles, kept as one record per
// project (keyed by its folder, or "untitled") in the UX state's "layouts" and saved after a
// pause.

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace app::app {
struct App;
}

namespace app::layout {

// Seconds a changed layout must stay unchanged before it is written.
inline constexpr double k_layout_pause = 1.2;

// The key of the current project: its folder path, or "untitled".
std::string project_key(const app::App& app);
// The record of the layout in force.
nlohmann::json layout_record(const app::App& app);
// Applies a record; wrong types count as absent, numbers are clamped to their ranges.
void apply_layout_record(app::App& app, const nlohmann::json& record);
// The first step of each frame: loads the layout when the project changed, else saves a change
// that stayed for the pause with no pointer button held.
void layout_step(app::App& app, bool pointer_held);

}  // namespace app::layout
