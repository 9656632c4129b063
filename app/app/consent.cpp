#include "app/app/consent.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "app/app/usage.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"

namespace app::app {
namespace {

struct ConsentMirror {
  std::mutex lock;
  ConsentState state;
};

ConsentMirror& mirror() {
  static ConsentMirror m;
  return m;
}

}  // namespace

ConsentState consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  return m.state;
}

void load_consent(const library::Settings& settings, bool ask) {
  std::optional<bool> chosen;
  if (auto it = settings.extra.find("analytics"); it != settings.extra.end() && it->second.is_object()) {
    auto c = it->second.find("consent");
    if (c != it->second.end() && c->is_boolean()) chosen = c->get<bool>();
  }
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.sharing = chosen.value_or(false);
  m.state.notice_due = ask && !chosen;
}

void request_privacy() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.privacy_requested = true;
}

void clear_privacy_request() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state.privacy_requested = false;
}

util::Status save_usage_sharing(library::Host& host, bool on) {
  {
    ConsentMirror& m = mirror();
    std::lock_guard hold(m.lock);
    m.state.sharing = on;
    m.state.notice_due = false;
  }
  if (on) record_usage_event({"consent", {{"sharing", "true"}}});
  return library::change_settings(host, [on](library::Settings& s) {
    nlohmann::json& section = s.extra["analytics"];
    if (!section.is_object()) section = nlohmann::json::object();
    section["consent"] = on;
  });
}

void reset_consent() {
  ConsentMirror& m = mirror();
  std::lock_guard hold(m.lock);
  m.state = {};
}

}  // namespace app::app
