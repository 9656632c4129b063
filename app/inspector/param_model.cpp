/*
 * Gives panels the parameter values to draw and sends their changes as commands. set_param notes
 * each number in a shared map of edits before sending, and param_value reads that map ahead of the
 * device's stored values, so a control shows the new value while the command is under way.
 * prune_param_edits then drops edits that the stored values have caught up with. Edits are keyed
 * by parameter name alone, so it also clears them when the device changes.
 */
#include "app/inspector/param_model.h"

#include <fmt/format.h>

#include <cmath>

#include "app/app/app.h"
#include "app/inspector/param_units.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"

namespace app::inspector {

InspectorState& state(app::App& app) { return app.view_states.of<InspectorState>(); }

double param_value(app::App& app, const model::Plugin& device, std::string_view name) {
  const InspectorState& s = state(app);
  if (auto it = s.param_edits.find(name); it != s.param_edits.end()) return it->second.value;
  if (auto it = device.params.find(name); it != device.params.end()) return it->second;
  if (const dsp::ParamSpec* row = units::find_row(device.type, name)) return row->default_value;
  return 0.0;
}

std::string gesture_text(std::uint64_t gesture) { return fmt::format("ui-{}", gesture); }

void set_param(app::App& app, std::string_view target, const model::Plugin& device, nlohmann::json params,
               std::optional<std::string> gesture) {
  InspectorState& s = state(app);
  // Runs before `params` is moved into the command below. Values that are not numbers are still
  // sent, but leave no edit behind.
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it)
      if (it->is_number())
        s.param_edits.insert_or_assign(it.key(), ParamEdit{it->get<double>(), app.frame_time});
  nlohmann::json args{{"target", target}, {"plugin", device.id}, {"params", std::move(params)}};
  if (gesture) args["gesture"] = *gesture;
  app::send_command(app, "fx_set", std::move(args));
}

void prune_param_edits(app::App& app, const model::Plugin& device) {
  InspectorState& s = state(app);
  if (device.id != s.param_edits_device) {
    s.param_edits.clear();
    s.param_edits_device = device.id;
  }
  // An edit ends when the stored value matches it or after 0.6 s, whichever comes first. One set
  // at 10.0 to 0.5 while the device keeps 0.4 is gone by about 10.6, and the control falls back to
  // 0.4.
  std::erase_if(s.param_edits, [&](const auto& entry) {
    if (app.frame_time - entry.second.set_at >= 0.6) return true;
    auto stored = device.params.find(entry.first);
    // A parameter the device does not store yet keeps its edit until the time limit.
    return stored != device.params.end() && std::fabs(stored->second - entry.second.value) <= 1e-9;
  });
}

void set_plugin_isolation(app::App& app, std::string_view target, const model::Plugin& device, bool isolate) {
  app::send_command_threaded(app, "fx_set", {{"target", target}, {"plugin", device.id}, {"isolate", isolate}},
                             [name = device.name, isolate](app::App& a, const commands::CmdResult& r) {
                               isolation_reply(name, isolate, a, r);
                             });
}

namespace {

void status_reply(app::App& app, const commands::CmdResult& result, std::string success) {
  // Marked stale on failure as well as on success.
  mark_ext_status_stale();
  if (!result)
    app.show_status(result.error(), true);
  else
    app.show_status(std::move(success), false);
}

}  // namespace

void isolation_reply(const std::string& name, bool isolate, app::App& app,
                     const commands::CmdResult& result) {
  status_reply(app, result,
               isolate ? name + " now runs in its own process"
                       : name +
                             " now runs inside Tembrix: lowest overhead, but a crash in it would take the "
                             "session down");
}

void reload_reply(const std::string& name, app::App& app, const commands::CmdResult& result) {
  status_reply(app, result, name + " is running again with its last settings");
}

}  // namespace app::inspector
