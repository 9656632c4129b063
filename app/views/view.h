#pragma once
// The views kit: the regions of the main window and the one table of views that draw them.
// A view is a function that draws one region from the application state's newest snapshot
// (`App::project`) and changes the project only by sending commands; it never edits the
// project. Views get a child area whose rectangle is their region, clipped by the window.
//
// Adding a view: write its source file under app/views/ (or its own folder for a large
// view, split by feature), and register it in app/views/registry.cpp for its slot.

#include <cstdint>
#include <functional>

#include "panels/geometry.h"

struct ImDrawList;

namespace app::app {
struct App;
}

namespace app::views {

// A child drawing area: its rectangle and clip rectangle in window points, and its painter.
struct Area {
  panels::Rect rect;
  panels::Rect clip;
  ImDrawList* painter = nullptr;
};

// The regions of the main window that views fill.
enum class Slot : std::uint8_t {
  sounds,
  project_files,
  assistant,
  assistant_rail,
  arrangement,
  lower,
  inspector,
  // The lower panel's tabs' contents, which the lower panel hosts.
  lower_mixer,
  lower_editor,
  lower_plugins,
  lower_reference,
  count
};

using DrawFn = void (*)(app::App& app, const Area& area);

// Main thread, before the first frame. Replaces the view of a slot.
void register_view(Slot slot, DrawFn draw);
// The view of a slot (a quiet placeholder until one is registered).
DrawFn view(Slot slot);
// Registers the views this build has; called once by the application object.
void register_views();

// Opens a child area `id` at `rect` (clipped by the current area), runs `draw` in it and closes
// it. Regions narrower or lower than 2 points are not drawn.
void child_area(const char* id, panels::Rect rect, const std::function<void(const Area&)>& draw);

}  // namespace app::views
