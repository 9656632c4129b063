// The assistant panel's side in the application: what it may use of the application in this
// run, and the entries of the frame loop and of requests from elsewhere, over the record of the
// panel's view object.
#include "app/app/assistant/assistant_app.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/audio_window.h"
#include "app/app/view_sink.h"
#include "app/features/assistant/assistant_view.h"
#include "engine/platform/folders.h"

namespace app::assistant {

namespace {

AssistantUi& record_of(app::App& app) { return assistant_panel(app.view_table).record(); }

}  // namespace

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

void send_request(app::App& app, std::string text) {
  app.panels.assistant_open = true;
  record_of(app).queued_request = std::move(text);
}

namespace {

// Whether a request from elsewhere waits for the panel, or `flag` of the chat state is set;
// false before the panel's view is made.
bool queued_or(const app::App& app, bool ::assistant::ChatState::*flag) {
  const auto* panel = app.view_table.find<AssistantPanelView>(views::Slot::assistant);
  if (panel == nullptr) return false;
  const AssistantUi& view = panel->record();
  if (view.queued_request) return true;
  std::lock_guard lock(view.chat->mutex);
  return (*view.chat).*flag;
}

}  // namespace

bool request_running(const app::App& app) { return queued_or(app, &::assistant::ChatState::busy); }

bool busy(const app::App& app) { return queued_or(app, &::assistant::ChatState::connection_check_running); }

void talk_frame(app::App& app) { talk_frame(app::AppViewIo(app).io(), record_of(app)); }

}  // namespace app::assistant
