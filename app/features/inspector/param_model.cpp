/*
 * Pending values go into `param_edits` through set_param, which sends the same values as a
 * command, and param_value reads them back ahead of the project's own. prune_param_edits has to
 * run before the frame's reads, because param_value checks neither the age of an edit nor its
 * device. The isolation and reload replies share one path that marks the plugin status stale and
 * then reports the outcome in the status line.
 */
#include "app/features/inspector/param_model.h"

#include <fmt/format.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"

namespace app::inspector {

double param_value(const InspectorState& s, const model::Plugin& device, std::string_view name) {
  if (auto it = s.param_edits.find(name); it != s.param_edits.end()) return it->second.value;
  if (auto it = device.params.find(name); it != device.params.end()) return it->second;
  if (const dsp::ParamSpec* row = units::find_row(device.type, name)) return row->default_value;
  return 0.0;
}

std::string gesture_text(std::uint64_t gesture) { return fmt::format("ui-{}", gesture); }

void set_param(InspectorState& s, views::CommandSink& sink, double now, std::string_view target,
               std::string_view device_id, nlohmann::json params, std::optional<std::string> gesture) {
  if (params.is_object())
    for (auto it = params.begin(); it != params.end(); ++it) {
      // A string or boolean is still sent as it is but leaves no pending edit, so the panel goes
      // on showing the stored value until the project changes.
      if (!it->is_number()) continue;
      // A value that is no finite number goes as null, which the engine refuses in words.
      if (const double v = it->get<double>(); std::isfinite(v))
        s.param_edits.insert_or_assign(it.key(), ParamEdit{v, now});
      else
        *it = nullptr;
    }
  // `params` is moved here, so the loop that reads its keys and replaces non-finite values has to
  // come first.
  nlohmann::json args{{"target", target}, {"plugin", device_id}, {"params", std::move(params)}};
  if (gesture) args["gesture"] = *gesture;
  sink.send("fx_set", std::move(args));
}

void prune_param_edits(InspectorState& s, const model::Plugin& device, double now) {
  // Edits are keyed by parameter name alone; without this clearing, a second device with a
  // parameter of the same name would show the first one's value.
  if (device.id != s.param_edits_device) {
    s.param_edits.clear();
    s.param_edits_device = device.id;
  }
  std::erase_if(s.param_edits, [&](const auto& entry) {
    // The time limit ends an edit that the engine refused or altered: 5 set at second 10 and
    // stored as 4 shows as 5 until about 10.6, then as 4.
    if (now - entry.second.set_at >= 0.6) return true;
    auto stored = device.params.find(entry.first);
    return stored != device.params.end() && std::fabs(stored->second - entry.second.value) <= 1e-9;
  });
}

void set_plugin_isolation(views::CommandSink& sink, std::string_view target, const model::Plugin& device,
                          bool isolate) {
  sink.send_threaded_reporting(
      "fx_set", {{"target", target}, {"plugin", device.id}, {"isolate", isolate}},
      [name = device.name, isolate](views::CommandSink& s, const commands::CmdResult& r) {
        isolation_reply(name, isolate, s, r);
      });
}

namespace {

void status_reply(views::CommandSink& sink, const commands::CmdResult& result, std::string success) {
  // Runs before the result is looked at, so a failed command also makes the next status query read
  // afresh.
  mark_ext_status_stale();
  if (!result)
    sink.show_status(result.error(), true);
  else
    sink.show_status(std::move(success), false);
}

}  // namespace

void isolation_reply(const std::string& name, bool isolate, views::CommandSink& sink,
                     const commands::CmdResult& result) {
  status_reply(sink, result,
               isolate ? name + " now runs in its own process"
                       : name +
                             " now runs inside Tembrix: lowest overhead, but a crash in it would take the "
                             "session down");
}

void reload_reply(const std::string& name, views::CommandSink& sink, const commands::CmdResult& result) {
  status_reply(sink, result, name + " is running again with its last settings");
}

}  // namespace app::inspector
