#pragma once
// The engine's session record: where the settings file lives and what it holds, the project
// as last saved and as last autosaved (unsaved changes, autosave due), the crash-recovery
// offer and two flags. The library's session commands read and fill it through
// Engine::lock_session; the session lock is taken alone or after the engine lock, never
// before it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/model/project.h"

namespace engine {

class Engine;

struct SessionRecord {
  std::optional<std::filesystem::path> settings_path;
  // The settings file's JSON object as read; none when the file was missing, unreadable or
  // not an object. The library turns it into its settings record.
  std::optional<nlohmann::json> settings;
  std::optional<model::Project> saved;      // the saved baseline
  std::optional<model::Project> autosaved;  // the project at the last autosave
  std::optional<nlohmann::json> recovery;   // the crash-recovery offer of this run
  bool session_active = false;              // this run's session file exists
  bool autosave_started = false;
  // The library's autosave, run by the autosave thread when one is due (outside this lock);
  // the thread skips it while none is installed.
  std::function<void(Engine&)> autosave_now;
};

// The session lock and the record behind it.
struct Session {
  std::mutex mutex;
  SessionRecord record;
};

// Whether `project` has changes that `saved` (the baseline, if any) does not have. Without a
// baseline only a project with tracks, master devices or assets counts as changed; with one,
// the sample rate and the path are not compared.
bool dirty_against(const std::optional<model::Project>& saved, const model::Project& project);

// The autosave thread's clock, checked after each 2-second sleep.
class AutosaveClock {
 public:
  using Time = std::chrono::steady_clock::time_point;
  explicit AutosaveClock(Time start) : last_(start) {}

  // True when an autosave is due now: autosave on, the interval (the minutes, at least 0.05;
  // a NaN counts as 0.05) passed since the last one or since autosave was switched on, and
  // no recording or offline work (`busy`) in the way. A due autosave restarts the interval.
  bool due(Time now, bool on, double minutes, bool busy);

 private:
  Time last_;
};

}  // namespace engine
