#pragma once
// The panel of a community (WebAssembly) plugin in the inspector body: the panel its folder's
// panel.json describes (knobs, sliders, switches, choices, labels, values, pictures and
// stages, in the file's colours and pictures), fitted into the body; without a folder, or
// with a panel.json that does not decode or pass its checks, the automatic panel
// (`panel_spec::automatic`: the plugin's name and one knob per parameter), drawn the same way.
// Values go out as "fx_set", normalised 0..1 on the wire as the plugin host expects. Main
// thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/inspector/ext_params.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/widgets/pictures.h"
#include "engine/panel_spec/community.h"
#include "engine/util/result.h"
#include "panels/geometry.h"

namespace app::views {
class CommandSink;
}
namespace model {
struct Plugin;
}
namespace dsp {
struct ParamSpec;
}

namespace app::inspector::community {

// Where the last community panel was drawn in the inspector that keeps `state`, in pixels, and
// the type it belongs to.
std::optional<LastPanel> last_panel(const InspectorState& state);

// A community plugin's panel as loaded: its description (designed or automatic), the pictures
// it names (none for the automatic panel) and the values it sent that the plugin has not
// reported back yet.
struct Panel {
  ::panel_spec::Spec spec;
  struct Art {
    widgets::Picture picture;
    std::string key;  // the texture's name: the file and a digest of its bytes
  };
  std::map<std::string, Art, std::less<>> pictures;  // by name in the assets folder
  struct Pending {
    double value = 0, at = 0;
  };
  std::map<std::string, Pending, std::less<>> pending;

  // Loads the panel of the plugin folder `folder`: panel.json decoded and checked against the
  // plugin's parameters and the PNG pictures of its assets folder. The failure names the first
  // fault, after "panel.json: " (a missing file too).
  static util::Result<Panel> from_folder(const std::filesystem::path& folder,
                                         const std::vector<std::string>& params);

  // What the panel draws with in one frame: where its edits go, the device and its parameter
  // table, the values the plugin last reported and the frame's time.
  struct Host {
    views::CommandSink& sink;
    std::string_view track;
    const model::Plugin& device;
    std::span<const dsp::ParamSpec> specs;
    const std::vector<ExtParam>& rows;
    double now = 0;
  };
  // Draws the panel in `rect`, fitted into it. The changed controls go out as "fx_set" with
  // their gesture (`send_changes`); whether any did in this frame.
  bool show(const Host& host, ::panels::Rect rect);
};

// Where a panel of `width` × `height` points stands in `room`: as large as fits (at most
// twice its size), centred.
::panels::Rect fitted(float width, float height, ::panels::Rect room) noexcept;

// A value as the community host writes it: no decimals from 100, one from 10, else two, then a
// space and the unit unless it is empty, "enum" or "bool".
std::string value_text(double value, std::string_view unit);

// Sends parameter values of a community device as one "fx_set", each value normalised into
// 0..1 from its row's range (names without a row are skipped).
void send_changes(views::CommandSink& sink, std::string_view track, const model::Plugin& device,
                  std::span<const dsp::ParamSpec> specs,
                  const std::vector<std::pair<std::string, double>>& values,
                  std::optional<std::string> gesture);

// Draws the panel in `rect` from the parameter table and the values the plugin last reported;
// `folder` is the plugin's folder (none when the plugin has none). An edit marks the
// inspector's parameter list of the device for a fresh read.
void community_panel(views::CommandSink& sink, InspectorState& inspector, ::panels::Rect rect,
                     std::string_view track, const model::Plugin& device,
                     std::span<const dsp::ParamSpec> specs, const std::vector<ExtParam>& rows,
                     const std::optional<std::filesystem::path>& folder, double now);

}  // namespace app::inspector::community
