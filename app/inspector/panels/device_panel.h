#pragma once
// The device-panel dispatcher: keeps a small state per device between frames (its metering
// tap and scratch values), paints the panel background and draws the panel of the device's
// type, or the generic panel for a type without one of its own. Main thread, inside a frame.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/inspector/panels/spectrum_view.h"
#include "panels/geometry.h"

namespace app::app {
struct App;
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

struct DevicePanelState {
  std::shared_ptr<dsp::tap::FxTap> tap;
  std::uint64_t tap_generation = 0;  // the snapshot generation the tap was fetched at
  float held_level = 0;              // a level a panel holds or smooths from frame to frame
  float scratch[16] = {};            // owned by the panel that uses them
  SpectrumView spectra[2];           // a panel's input and output spectra
};

// The panel kinds the dispatcher knows.
enum class PanelKind : std::uint8_t {
  generic,
  compressor,
  synth,
  gate,
  clipper,
  fet,
  opto,
  transient,
  limiter,
  drums,
  phaser,
  flanger,
  tremolo,
  delay,
  reverb,
  multiband,
  chorus,
  imager,
  deesser,
  amp,
  halftime
};
// The panel a type gets (compared byte for byte; any other type gets the generic panel).
PanelKind panel_kind(std::string_view type) noexcept;

// Draws the panel of `device` (on `track`, "master" for the master chain) in `rect`.
void device_panel(app::App& app, Rect rect, std::string_view track, const model::Plugin& device);

// The number of per-device states kept (at most 64 after a frame).
std::size_t panel_state_count(app::App& app);

}  // namespace app::inspector::panels
