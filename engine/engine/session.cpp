// The engine side of the session: the settings file, the saved baseline and unsaved changes,
// the end of the session and the autosave thread.
#include "engine/engine/session.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/thread_name.h"
#include "engine/platform/folders.h"

namespace engine {

namespace {

constexpr auto k_autosave_wake = std::chrono::seconds(2);

std::optional<nlohmann::json> read_settings(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Whether autosave is on and its interval in minutes, as the settings say (autosave is on
// every 3 minutes unless the file says otherwise).
std::pair<bool, double> autosave_settings(const SessionRecord& record) {
  bool on = true;
  double minutes = 3.0;
  if (record.settings) {
    const nlohmann::json& s = *record.settings;
    if (auto it = s.find("autosave"); it != s.end() && it->is_boolean()) on = it->get<bool>();
    if (auto it = s.find("autosave_minutes"); it != s.end() && it->is_number()) minutes = it->get<double>();
  }
  return {on, minutes};
}

void run_autosave(const std::weak_ptr<Engine>& weak) {
  name_this_thread("tembrix-autosave");
  AutosaveClock clock(std::chrono::steady_clock::now());
  for (;;) {
    std::this_thread::sleep_for(k_autosave_wake);
    std::shared_ptr<Engine> engine = weak.lock();
    if (!engine) return;
    bool on = false;
    double minutes = 0;
    std::function<void(Engine&)> autosave;
    {
      auto [lock, record] = engine->lock_session();
      std::tie(on, minutes) = autosave_settings(*record);
      autosave = record->autosave_now;
    }
    const io::Shared& shared = engine->shared();
    const bool busy =
        shared.recording.load(std::memory_order_acquire) || shared.suspended.load(std::memory_order_acquire);
    if (clock.due(std::chrono::steady_clock::now(), on, minutes, busy) && autosave) autosave(*engine);
  }
}

}  // namespace

bool dirty_against(const std::optional<model::Project>& saved, const model::Project& project) {
  if (!saved) return !project.tracks.empty() || !project.master.chain.empty() || !project.assets.empty();
  // A new device rate or saving under another path is not by itself an unsaved change.
  model::Project baseline = *saved;
  baseline.sample_rate = project.sample_rate;
  baseline.path = project.path;
  return !(baseline == project);
}

bool AutosaveClock::due(Time now, bool on, double minutes, bool busy) {
  if (!on) {
    last_ = now;
    return false;
  }
  const double elapsed = now > last_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
  const double interval = (std::isnan(minutes) ? 0.05 : std::max(minutes, 0.05)) * 60.0;
  if (elapsed < interval || busy) return false;
  last_ = now;
  return true;
}

std::pair<std::unique_lock<std::mutex>, SessionRecord*> Engine::lock_session() {
  return {std::unique_lock(session_->mutex), &session_->record};
}

void Engine::use_settings_file(const std::filesystem::path& path) {
  auto [lock, record] = lock_session();
  record->settings = read_settings(path);
  record->settings_path = path;
}

void Engine::use_default_settings() { use_settings_file(platform::settings_file()); }

std::optional<std::filesystem::path> Engine::settings_folder() {
  auto [lock, record] = lock_session();
  if (!record->settings_path || !record->settings_path->has_parent_path()) return std::nullopt;
  return record->settings_path->parent_path();
}

void Engine::session_end() {
  if (auto folder = settings_folder()) {
    std::error_code ignored;
    std::filesystem::remove(*folder / "session.json", ignored);
  }
  auto [lock, record] = lock_session();
  record->session_active = false;
}

void Engine::assume_saved() {
  StateGuard state = lock_state();
  auto [lock, record] = lock_session();
  record->saved = state->project;
  record->autosaved.reset();
}

bool Engine::dirty_against(const model::Project& project) {
  auto [lock, record] = lock_session();
  return engine::dirty_against(record->saved, project);
}

bool Engine::project_dirty() {
  StateGuard state = lock_state();
  return dirty_against(state->project);
}

void Engine::start_autosave(const std::shared_ptr<Engine>& engine) {
  {
    auto [lock, record] = engine->lock_session();
    if (record->autosave_started) return;
    record->autosave_started = true;
  }
  try {
    std::thread(run_autosave, std::weak_ptr<Engine>(engine)).detach();
  } catch (const std::system_error&) {
    // Autosave then never runs in this process.
  }
}

}  // namespace engine
