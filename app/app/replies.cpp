/*
 * Carries command replies into the application's state: the device lists, the selection and the
 * status line. One flag stands for both device-list requests, and only the audio reply lowers it.
 * An audio-setup reply, good or bad, ends by asking for the lists again, since even a failed
 * change may leave them out of date.
 */
#include "app/app/replies.h"

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/export_window.h"
#include "app/app/view_sink.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/transport/top_bar.h"
#include "app/kit/app/usage.h"

namespace app::app {

void on_audio_devices(App& app, const commands::CmdResult& result) {
  // Lowered before the result is looked at: if a failed request left it up, request_device_lists
  // would return early from then on.
  audio_state(app).device_lists_requested = false;
  if (result) audio_state(app).audio_devices = result.value();
}

void on_midi_devices(App& app, const commands::CmdResult& result) {
  if (!result) return;
  audio_state(app).midi_inputs.clear();
  const nlohmann::json& v = result.value();
  if (!v.is_object()) return;
  auto inputs = v.find("inputs");
  if (inputs == v.end() || !inputs->is_array()) return;
  for (const auto& name : *inputs)
    if (name.is_string()) audio_state(app).midi_inputs.push_back(name.get<std::string>());
}

void request_device_lists(App& app) {
  if (audio_state(app).device_lists_requested) return;
  // Raised before the sends, so a further call is turned away while the audio reply is still due.
  audio_state(app).device_lists_requested = true;
  send_command_threaded(app, "audio_devices", nlohmann::json::object(), &on_audio_devices);
  send_command_threaded(app, "midi_devices", nlohmann::json::object(), &on_midi_devices);
}

void on_transport_reply(App& app, const commands::CmdResult& result) {
  AppSink sink(app);
  AppRequestSink requests(app);
  transport::transport_reply(sink, requests, result);
}

void on_audio_setup_reply(App& app, const commands::CmdResult& result) {
  // An error in the status line is also counted as shown there.
  if (!result) app.show_status(result.error(), true);
  request_device_lists(app);
}

void on_kit_loaded(App& app, const commands::CmdResult& result) {
  if (!result) return;
  if (app.project && app.project->path) send_command(app, "project_save", nlohmann::json::object());
  app.show_status("The drum kit is in: your beat plays it now", false);
}

ReplyFn select_added_device(std::string track) {
  // The track id is moved into the callback, which runs after this function has returned. A reply
  // without a text "id" leaves the selection alone.
  return [track = std::move(track)](App& app, const commands::CmdResult& result) {
    if (!result || !result.value().is_object()) return;
    auto id = result.value().find("id");
    if (id == result.value().end() || !id->is_string()) return;
    select_device(app, track, id->get<std::string>());
  };
}

void select_device(App& app, const std::string& track, const std::string& device) {
  select_device_on(app.selection, track, device);
  app.panels.inspector_open = true;
  // A narrow lower panel shows the inspector instead of its tab.
  app.shared_views.editor.inspector_in_place = true;
}

}  // namespace app::app
