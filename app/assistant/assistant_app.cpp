// The assistant panel's side in the application: its record, what it may use of the application
// in this run, and the entries of the frame loop and of requests from elsewhere.
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/view_sink.h"
#include "app/assistant/assistant_view.h"
#include "engine/platform/folders.h"

namespace app::assistant_ui {

AssistantView& view_state(app::App& app) { return app.view_states.of<AssistantView>(); }

Services services_of(app::App& app) {
  Services services;
  services.engine = app.engine;
  services.host = app.host.get();
  services.repaint = [ui = app.ui] { ui->request_repaint(); };
  services.keychain_allowed = !app.scripted();
  services.offline = app.scripted();
  if (app.scripted()) services.user_settings_file = platform::settings_file();
  services.profile = app.startup.assistant_profile;
  const nlohmann::json& devices = app::audio_state(app).audio_devices;
  services.audio_devices = devices.is_null() ? nullptr : &devices;
  return services;
}

void ask_assistant(app::App& app, std::string text) {
  app.panels.assistant_open = true;
  view_state(app).queued_request = std::move(text);
}

bool request_running(app::App& app) {
  AssistantView& view = view_state(app);
  if (view.queued_request) return true;
  std::lock_guard lock(view.chat->mutex);
  return view.chat->busy;
}

void talk_frame(app::App& app) { talk_frame(app::AppViewIo(app).io(), view_state(app)); }

}  // namespace app::assistant_ui

