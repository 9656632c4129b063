#pragma once
// The device-panel dispatcher: keeps a small state per device between frames (its metering
// tap and scratch values), paints the panel background and draws the panel of the device's
// type, or the generic panel for a type without one of its own. A type's panel is one line of
// the list in device_panel.cpp. Main thread, inside a frame.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/features/inspector/panels/spectrum_view.h"
#include "panels/geometry.h"

namespace app::views {
struct Snapshot;
class CommandSink;
class EngineReads;
class AppRequests;
}  // namespace app::views
namespace app::inspector {
struct InspectorState;
}
namespace model {
struct Plugin;
struct Project;
}  // namespace model
namespace dsp::tap {
class FxTap;
}

namespace app::inspector::panels {

using ::panels::Rect;

struct PanelCtx;

struct DevicePanelState {
  std::shared_ptr<dsp::tap::FxTap> tap;
  std::uint64_t tap_generation = 0;  // the snapshot generation the tap was fetched at
  float held_level = 0;              // a level a panel holds or smooths from frame to frame
  float scratch[16] = {};            // owned by the panel that uses them
  std::vector<float> trace;          // a ring's newest values, rewritten each frame
  SpectrumView spectrum_a;           // a panel's input spectrum
  SpectrumView spectrum_b;           // and its output spectrum
  // The two spectra by number, for panels that pick one by their tap's ring: 0 is
  // `spectrum_a`, anything else `spectrum_b`.
  SpectrumView& spectrum(std::size_t i) { return i == 0 ? spectrum_a : spectrum_b; }
};

// A device type's own panel: draws `ctx.device` into `rect`; `state` is the device's own,
// kept between frames.
using PanelFn = void (*)(const PanelCtx& ctx, Rect rect, DevicePanelState& state);

// The panel of a type (compared byte for byte), or null: that type gets the generic panel.
PanelFn own_panel(std::string_view type) noexcept;

// How Expand opens a type's panel in a window of its own.
enum PanelWindow : unsigned {
  k_large_window = 1u << 0,    // a large window: an instrument's or a rig's whole face
  k_shared_window = 1u << 1,   // one window for every type that shares it, keeping its place and size
  k_window_at_left = 1u << 2,  // first opened nearer the top left corner
};

// The `PanelWindow` flags of a type's panel (0 for a type without a panel of its own).
unsigned panel_window(std::string_view type) noexcept;

// Draws the panel of `device` (on `track`, "master" for the master chain) in `rect`: the
// device's state (made on first need) and its metering tap, the background, then the panel
// of its type.
void device_panel(const views::Snapshot& snapshot, views::CommandSink& sink, const views::EngineReads& engine,
                  InspectorState& inspector, Rect rect, std::string_view track, const model::Plugin& device,
                  views::AppRequests* requests = nullptr);

// The number of per-device states kept (at most 64 after a frame).
std::size_t panel_state_count(const InspectorState& inspector);

}  // namespace app::inspector::panels
