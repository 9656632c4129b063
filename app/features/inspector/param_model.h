#pragma once
// The pending parameter edits of the device the inspector shows. A panel draws from the
// project snapshot, but an edit reaches the snapshot only after the command thread ran it and
// the engine published a new project; until then the edited value is kept here, so a knob does
// not jump back for the frames in between. Main thread only (inside the frame update).

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/features/editors/kit_field.h"
#include "app/features/inspector/ext_params.h"
#include "engine/util/cmd_result.h"
#include "panels/geometry.h"

namespace model {
struct Plugin;
}

namespace app::views {
class CommandSink;
struct LearnShared;
struct InspectorShared;
}  // namespace app::views

namespace app::inspector::community {
struct Panel;

// Where the last community panel was drawn, in pixels, and the type it belongs to.
struct LastPanel {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string type;
};
}  // namespace app::inspector::community

namespace app::inspector {

namespace panels {
struct DevicePanelState;
struct FxPanels;
}  // namespace panels

// One pending edit: the value sent and the frame time it was recorded at.
struct ParamEdit {
  double value = 0;
  double set_at = 0;
};

// Hashes and compares names as text views, so lookups by a view allocate nothing.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
struct NameEq {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};
using ParamEdits = std::unordered_map<std::string, ParamEdit, NameHash, NameEq>;

// The inspector's own record (its view object owns it).
struct InspectorState {
  // `learn` and `shared`: the application's shared learn target and inspector switches; they
  // outlive the record.
  InspectorState(views::LearnShared& learn, views::InspectorShared& shared) : learn(learn), shared(shared) {}

  // The control waiting for a MIDI control to be moved (the knobs' menus set it).
  views::LearnShared& learn;
  // The floating panel switch others set as well.
  views::InspectorShared& shared;

  // The edits of one device only: the one `param_edits_device` names.
  ParamEdits param_edits;
  std::string param_edits_device;
  // The device panel's number field being dragged or typed in: its identity and its record.
  std::optional<std::pair<std::uint32_t, editors::KitFieldRecord>> field;
  // The panel rectangle last reported (in pixels), for the test hook.
  std::optional<::panels::Rect> panel_rect;
  // Hosted plugins' parameter lists, the one request in flight and the list's filter text.
  std::unordered_map<std::string, ExtParamList> ext_params;
  std::optional<std::string> ext_params_pending;
  std::string ext_param_filter;
  // The dispatcher's per-device states (made on first need).
  std::unordered_map<std::string, std::shared_ptr<panels::DevicePanelState>> panel_states;
  // The effect panels that are view objects (made on first need).
  std::shared_ptr<panels::FxPanels> fx_panels;
  // Community plugins' panels by device id, loaded the first time the device shows and kept.
  std::unordered_map<std::string, std::shared_ptr<community::Panel>> community_panels;
  // Where the last of them was drawn (Plugin Studio cuts its pictures from there).
  std::optional<community::LastPanel> last_community_panel;
};

// The value a panel shows: the pending edit, else the stored value, else the built-in table's
// default, else 0. Allocates nothing.
double param_value(const InspectorState& state, const model::Plugin& device, std::string_view name);

// Records a pending edit (at frame time `now`) for every finite number in `params` and sends
// "fx_set" {"target", "plugin", "params", "gesture" when given} to the device `device_id`, a
// value that is no finite number as null; a refused edit shows in the status line.
void set_param(InspectorState& state, views::CommandSink& sink, double now, std::string_view target,
               std::string_view device_id, nlohmann::json params,
               std::optional<std::string> gesture = std::nullopt);

// Once per frame for the device shown, before any panel reads: another device drops every
// edit; an edit 0.6 s old at frame time `now`, or matched by the stored value within 1e-9, is
// dropped.
void prune_param_edits(InspectorState& state, const model::Plugin& device, double now);

// The gesture text of a drag number: "ui-<n>".
std::string gesture_text(std::uint64_t gesture);

// Moves a hosted plugin into (or out of) its own process, on a thread of its own.
void set_plugin_isolation(views::CommandSink& sink, std::string_view target, const model::Plugin& device,
                          bool isolate);
// Replies of the isolation and reload commands: the status line says what happened.
void isolation_reply(const std::string& name, bool isolate, views::CommandSink& sink,
                     const commands::CmdResult& result);
void reload_reply(const std::string& name, views::CommandSink& sink, const commands::CmdResult& result);
// Forgets the time of the last hosted-plugin status refresh, so the next query reads at once.
void mark_ext_status_stale();

}  // namespace app::inspector
