#pragma once
// What one frame of an effect panel view object draws from and sends to: the panel context
// (the snapshot, the command sink, the inspector's pending edits and MIDI learn, the device and
// its tap), the device's panel memory and the panel rectangle. Main thread, inside a frame.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/kit/views/view_context.h"
#include "engine/model/param_map.h"
#include "panels/geometry.h"

namespace app::inspector {
struct InspectorState;
}

namespace app::inspector::panels {

struct PanelCtx;
struct DevicePanelState;

struct FxFrame {
  const PanelCtx& ctx;
  DevicePanelState& memory;
  ::panels::Rect rect;
};

// Records a pending edit for every finite value and sends them as one "fx_set" to the device
// (a value that is not finite goes as null, for the engine's merge to decide).
void send_edits(views::CommandSink& sink, InspectorState& inspector, double now, std::string_view track,
                std::string_view device, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture);
// The same for the frame's device.
void send_edits(const FxFrame& f, const dsp::ParamMap& params, std::optional<std::uint64_t> gesture = {});

}  // namespace app::inspector::panels
