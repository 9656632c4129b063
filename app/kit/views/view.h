#pragma once
// The views kit: the regions of the main window and the view objects that draw them.
// A view object draws one region each frame from its frame's view io (the newest snapshot, the
// command sink, the engine's reads, the application's requests and the state views share) and
// owns the record it keeps between frames; it changes the project only by sending commands,
// never by editing it. Views get a child area whose rectangle is their region, clipped by the
// window.
//
// Adding a view: write it in its feature's folder under app/ and make it for its slot in
// app/app/views/registry.cpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "panels/geometry.h"

struct ImDrawList;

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

struct ViewIo;  // app/features/views/view_io.h

class View {
 public:
  virtual ~View() = default;
  // Main thread, each frame the region shows.
  virtual void draw(const ViewIo& io, const Area& area) = 0;
};

// The views of one application, one per slot. Main thread only.
class ViewTable {
 public:
  // Replaces the view of a slot (none: the slot draws nothing).
  void set(Slot slot, std::unique_ptr<View> view);
  // The view of a slot (a quiet placeholder until one is set).
  View& at(Slot slot);
  // The view of a slot when it is a `V`, else null.
  template <class V>
  V* find(Slot slot) {
    return dynamic_cast<V*>(views_[static_cast<std::size_t>(slot)].get());
  }
  template <class V>
  const V* find(Slot slot) const {
    return dynamic_cast<const V*>(views_[static_cast<std::size_t>(slot)].get());
  }
  // The view of a slot when it is a `V`; else a `V` made with its defaults is set there first.
  template <class V>
  V& find_or_make(Slot slot) {
    if (V* view = find<V>(slot)) return *view;
    auto made = std::make_unique<V>();
    V& view = *made;
    set(slot, std::move(made));
    return view;
  }

 private:
  // What an empty slot draws: nothing.
  class Placeholder final : public View {
   public:
    void draw(const ViewIo&, const Area&) override {}
  };
  std::array<std::unique_ptr<View>, static_cast<std::size_t>(Slot::count)> views_;
  Placeholder quiet_;
};

// Opens a child area `id` at `rect` (clipped by the current area), runs `draw` in it and closes
// it. Regions narrower or lower than 2 points are not drawn.
void child_area(const char* id, panels::Rect rect, const std::function<void(const Area&)>& draw);

}  // namespace app::views
