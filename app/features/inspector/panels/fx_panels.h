#pragma once
// The effect panels drawn as view objects: one record in the inspector state holds the panel
// objects (the equaliser's one, the others one per device), and each panel below is one line
// of the dispatcher's list. Main thread, inside a frame.

#include <memory>
#include <string>
#include <unordered_map>

#include "panels/geometry.h"

namespace app::views {
struct Snapshot;
class CommandSink;
}  // namespace app::views
namespace app::inspector {
struct InspectorState;
}
namespace app::inspector::eq {
class EqPanel;
}
namespace app::inspector::tonecast {
class TonecastPanel;
}
namespace app::inspector::videz {
struct VidezView;
}
namespace app::inspector::current {
class CurrentPanel;
}
namespace app::inspector::tide {
class TidePanel;
}
namespace app::inspector::sampled {
class SampledPanel;
}
namespace app::inspector::chop {
class ChopPanel;
}
namespace app::inspector::breaker {
class BreakerPanel;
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
class DoderPanel;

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
  // One for whichever Tonecast device the inspector shows.
  std::unique_ptr<tonecast::TonecastPanel> tonecast;
  // The Videz panel's memory, one for every Videz device.
  std::shared_ptr<videz::VidezView> videz;
  // One for every Current device: its view state is shared by them.
  std::unique_ptr<current::CurrentPanel> current;
  // One for every Tide device: its view state is shared, what belongs to a device is refreshed.
  std::unique_ptr<tide::TidePanel> tide;
  // One for whichever Vero, and one for whichever Chop or Salvage, the inspector shows.
  std::unique_ptr<sampled::SampledPanel> sampled;
  std::unique_ptr<chop::ChopPanel> chop;
  // One for every Breaker (its memory follows whichever the inspector shows).
  std::unique_ptr<breaker::BreakerPanel> breaker;
  // One for every Doder: the section a narrow panel shows is shared by them.
  std::unique_ptr<DoderPanel> doder;
};
// The inspector's effect panels, made on first use.
FxPanels& fx_panels(InspectorState& inspector);

// The panels of the dispatcher's list (a `PanelFn` each).
void eq_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void buscomp_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void saturation_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void shelf_eq_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void bass_harmonics_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void noise_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void tune_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void rider_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void voice_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void resonance_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);
void vocoder_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state);

// The Delete key for the panel shown: true when a panel took it (the equaliser's selected
// band while the pointer is over its graph).
bool fx_panel_delete_key(const views::Snapshot& snapshot, views::CommandSink& sink,
                         InspectorState& inspector);

}  // namespace app::inspector::panels
