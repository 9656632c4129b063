#pragma once
// The effect panels drawn as view objects (the equaliser so far): one record holds them for
// the inspector, and the dispatcher hands a device to `fx_panel` before its own table. Main
// thread, inside a frame.

#include <memory>
#include <string>
#include <unordered_map>

#include "panels/geometry.h"

namespace app::app {
struct App;
}
namespace app::inspector::eq {
class EqPanel;
}

namespace app::inspector::panels {

struct PanelCtx;
struct DevicePanelState;
class BassPanel;
class ResonancePanel;
class RetroPanel;
class RiderPanel;
class SaturationPanel;
class TubeEqPanel;
class TunePanel;
class VoicePanel;

struct FxPanels {
  FxPanels();
  ~FxPanels();
  std::unique_ptr<eq::EqPanel> eq;
  // Panels of their own per device, by device id (kept while the inspector lives; a few
  // kilobytes each).
  std::unordered_map<std::string, std::unique_ptr<SaturationPanel>> saturation;
  std::unordered_map<std::string, std::unique_ptr<TubeEqPanel>> tube_eq;
  std::unordered_map<std::string, std::unique_ptr<BassPanel>> bass;
  std::unordered_map<std::string, std::unique_ptr<RetroPanel>> retro;
  std::unordered_map<std::string, std::unique_ptr<TunePanel>> tune;
  std::unordered_map<std::string, std::unique_ptr<RiderPanel>> rider;
  std::unordered_map<std::string, std::unique_ptr<VoicePanel>> voice;
  std::unordered_map<std::string, std::unique_ptr<ResonancePanel>> resonance;
};
// The inspector's effect panels, made on first use.
FxPanels& fx_panels(app::App& app);

// Draws the panel of the device's type when it is one of these; false otherwise.
bool fx_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);

// The Delete key for the panel shown: true when a panel took it (the equaliser's selected
// band while the pointer is over its graph).
bool fx_panel_delete_key(app::App& app);

}  // namespace app::inspector::panels
