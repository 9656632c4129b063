#pragma once
// The panel of a community (WebAssembly) plugin in the inspector body: an automatic panel of
// one knob per parameter of the plugin's table, its values normalised 0..1 on the wire as the
// plugin host expects. Main thread, except `last_panel`, which any thread may read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/inspector/ext_params.h"
#include "panels/geometry.h"

namespace app::views {
class CommandSink;
}
namespace app::inspector {
struct InspectorState;
}
namespace model {
struct Plugin;
}
namespace dsp {
struct ParamSpec;
}

namespace app::inspector::community {

// Where the last community panel was drawn, in pixels, and the type it belongs to.
struct LastPanel {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string type;
};
std::optional<LastPanel> last_panel();

// Sends parameter values of a community device as one "fx_set", each value normalised into
// 0..1 from its row's range (names without a row are skipped).
void send_changes(views::CommandSink& sink, std::string_view track, const model::Plugin& device,
                  std::span<const dsp::ParamSpec> specs,
                  const std::vector<std::pair<std::string, double>>& values,
                  std::optional<std::string> gesture);

// Draws the panel in `rect` from the parameter table and the values the plugin last reported;
// an edit marks the inspector's parameter list of the device for a fresh read.
void community_panel(views::CommandSink& sink, InspectorState& inspector, ::panels::Rect rect,
                     std::string_view track, const model::Plugin& device,
                     std::span<const dsp::ParamSpec> specs, const std::vector<ExtParam>& rows);

}  // namespace app::inspector::community
