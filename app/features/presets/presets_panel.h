#pragma once
// The presets panel under a hosted plugin in the inspector: the plugin's presets from every
// source the preset commands know, searched, stepped through, loaded with a click, auditioned
// on their own, the current settings kept as a preset, the background check started or
// stopped, and for a plugin that keeps its sounds in its own browser, that browser read or
// searched by name. It keeps nothing of its own between frames but the shared presets record
// (ui/actions/presets_state.h). Main thread.

#include <string>

#include "panels/geometry.h"

struct ImDrawList;

namespace app::views {
struct Snapshot;
class CommandSink;
class EngineReads;
}  // namespace app::views

namespace app::presets_ui {

// Draws the panel in `rect` from `top` down for the device `plugin` on `track`, and acts on
// its clicks.
void presets_panel(const views::Snapshot& snapshot, views::CommandSink& sink,
                   const views::EngineReads& engine, panels::Rect rect, const std::string& track,
                   const std::string& plugin, float top);

// Loads a preset ("previous" and "next" step): "Loading <label>…", then "preset_load".
void load_preset(views::CommandSink& sink, const std::string& track, const std::string& plugin,
                 const std::string& id, const std::string& label);

// Reads the plugin's own preset browser ("Reading the plugin's own browser…", then
// "preset_browse_read"), or with a text looks for it there ("Looking in the plugin's own
// browser…", then "preset_find_in_plugin"); the plugin's last browse note goes.
void browse_in_plugin(views::CommandSink& sink, const std::string& track, const std::string& plugin,
                      const std::string& query);

// Paints a preset's source badge ending at `right`, centred on `mid`, in the verified look when
// `verified`; returns its left edge.
float paint_preset_badge(ImDrawList* p, const std::string& label, bool verified, float right, float mid);

}  // namespace app::presets_ui
