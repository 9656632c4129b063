/*
 * Writes time-stamped copies of the open project into its backups folder and removes the oldest
 * beyond a limit. Both the timer thread and the safety copy go through autosave_now: the timer
 * unforced, so an unchanged project is skipped, the safety copy forced. The project is copied
 * under the state lock, compared with the last saved and autosaved snapshots under the library
 * lock, and written with neither held. After a successful write the snapshot is stored for the
 * next comparison.
 */
#include "engine/library/autosave.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "engine/library/atomic_write.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/saved_state.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

constexpr const char* k_nothing_changed = "nothing changed since the last save or autosave";

// "autosave-YYYYMMDD-HHMMSS.json", then "-2", "-3", ... while the name is taken.
fs::path autosave_name(const fs::path& folder, std::uint64_t time) {
  time_t t = static_cast<time_t>(time);
  struct tm local {};
  localtime_r(&t, &local);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "autosave-%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  fs::path candidate = folder / (std::string(stamp) + ".json");
  std::error_code ec;
  // The link itself is tested, so a dangling link also counts as taken. A second autosave within
  // one second gets "-2", a third "-3".
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) {
    candidate = folder / (std::string(stamp) + "-" + std::to_string(n) + ".json");
  }
  return candidate;
}

void name_this_thread(const char* name) {
#if defined(__APPLE__)
  pthread_setname_np(name);
#else
  // Linux keeps at most 15 characters of a thread's name.
  std::string shortened(name);
  // A longer name would be refused outright, not cut: "tembrix-autosave" has 16 characters and
  // becomes "tembrix-autosav".
  shortened.resize(std::min<std::size_t>(shortened.size(), 15));
  pthread_setname_np(pthread_self(), shortened.c_str());
#endif
}

}  // namespace

std::vector<json> backups_in(const fs::path& folder) {
  std::vector<std::pair<FileTime, fs::path>> found;
  for (fs::path& file : autosave_files(folder)) {
    // The time must be read before the path is moved into the pair.
    FileTime time = file_time(file);
    found.emplace_back(time, std::move(file));
  }
  newest_first(found);
  std::vector<json> out;
  out.reserve(found.size());
  for (const auto& [time, file] : found) out.push_back(autosave_file_json(file));
  return out;
}

bool autosave_is_newer(const fs::path& autosave, const fs::path& saved) {
  std::error_code ec;
  // Equal times count as not newer.
  return !fs::is_regular_file(saved, ec) || file_time(autosave) > file_time(saved);
}

util::Result<json> autosave_now(Host& host, bool force) {
  std::optional<fs::path> folder = backups_dir(host);
  if (!folder)
    return util::fail("nowhere to autosave: the project is unsaved and no settings folder is in use");
  // A setting of 0 keeps one file and 500 keeps 200, so pruning never starts at the newest entry.
  const std::uint64_t keep = std::clamp<std::uint64_t>(settings(host).autosave_keep, 1, 200);

  // As a save: the project is taken as a view under the state lock, then compared and
  // written without it.
  auto turn = host.lock_saves();
  bool plugins = false;
  std::shared_ptr<const ProjectView> view;
  {
    auto access = host.lock_state();
    plugins = access->has_plugin_states();
    // A forced run captures at once because it makes no comparison. An unforced run captures after
    // a change has been found, so a skipped run leaves the plugins alone.
    if (force && plugins) access->capture_plugin_states();
    view = access->view();
  }
  model::Project snapshot = view->project();
  if (!force) {
    {
      auto lock = host.lock_library();
      const engine::LibraryState& state = host.library_state();
      // Matching either snapshot is enough to skip; a snapshot that does not exist matches
      // nothing. With A saved and B autosaved, a project equal to A or to B is skipped and C is
      // written.
      bool changed = (!state.saved_snapshot || project_differs(snapshot, *state.saved_snapshot)) &&
                     (!state.autosaved_snapshot || project_differs(snapshot, *state.autosaved_snapshot));
      if (!changed) return json{{"skipped", true}, {"reason", k_nothing_changed}};
    }
    if (plugins) {
      {
        auto access = host.lock_state();
        access->capture_plugin_states();
        // The view is taken again to include the captured states; edits made since the comparison
        // come along with it.
        view = access->view();
      }
      snapshot = view->project();
    }
  }
  view.reset();
  const std::string text = model::write_project(snapshot);

  const std::uint64_t time = now_secs();
  const fs::path file = autosave_name(*folder, time);
  auto written = write_atomic(file, text);
  // Leaving here, before pruning, means a failed write costs no older autosave.
  if (!written) return util::fail(written.error());

  std::vector<json> listing = backups_in(*folder);
  std::uint64_t removed = 0;
  // The listing is newest first: with 5 files and keep at 3, entries 3 and 4 go.
  for (std::size_t i = keep; i < listing.size(); ++i) {
    fs::path old = listing[i]["file"].get<std::string>();
    // File times can place the new file past the limit, for instance after the clock was set back;
    // it must survive its own pruning.
    if (old == file) continue;
    std::error_code ec;
    if (fs::remove(old, ec) && !ec) ++removed;
  }
  const std::uint64_t kept = std::min<std::uint64_t>(listing.size(), keep);

  {
    auto lock = host.lock_library();
    engine::LibraryState& state = host.library_state();
    state.autosaved_snapshot = std::move(snapshot);
    state.last_autosave = time;
    state.last_autosave_file = file.string();
  }
  write_session(host);
  return json{{"file", file.string()},
              {"time", time},
              {"clock", clock(static_cast<std::int64_t>(time))},
              {"kept", kept},
              {"removed_old", removed}};
}

std::optional<json> backup_unsaved(Host& host) {
  if (!project_dirty(host)) return std::nullopt;
  {
    auto access = host.lock_state();
    // A project never saved and without tracks has nothing to lose, even if it counts as changed.
    if (access->project().tracks.empty() && !access->project().path) return std::nullopt;
  }
  // Forced, because a skipped result has no "file" to report as the backup.
  auto saved = autosave_now(host, true);
  if (saved) return json{{"unsaved_changes", true}, {"backup", (*saved)["file"]}};
  return json{{"unsaved_changes", true}, {"backup", nullptr}, {"backup_error", saved.error()}};
}

util::Result<std::optional<json>> backup_before_replacing(Host& host) {
  std::optional<json> backup = backup_unsaved(host);
  if (backup && backup->contains("backup_error")) {
    return util::fail("the open project has unsaved changes and their backup could not be written (" +
                      (*backup)["backup_error"].get<std::string>() +
                      "), so it stays open. Save the project (project_save), or free its backups folder, "
                      "then try again.");
  }
  return backup;
}

void start_autosave(const std::shared_ptr<Host>& host) {
  {
    // Test and set happen under one lock, so two callers cannot both start a thread.
    auto lock = host->lock_library();
    if (host->library_state().autosave_started) return;
    host->library_state().autosave_started = true;
  }
  // The thread holds the host weakly while it sleeps, so it does not keep the host alive between
  // checks.
  std::weak_ptr<Host> weak = host;
  try {
    std::thread([weak] {
      name_this_thread("tembrix-autosave");
      using steady = std::chrono::steady_clock;
      steady::time_point last = steady::now();
      for (;;) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::shared_ptr<Host> strong = weak.lock();
        if (!strong) return;
        std::shared_ptr<const void> engine_held = strong->keep_alive();
        if (!engine_held) return;
        Settings current = settings(*strong);
        steady::time_point now = steady::now();
        if (!current.autosave) {
          // Time spent switched off does not count: switching autosave on starts a full interval.
          last = now;
          continue;
        }
        // std::max would pass a NaN through, and no elapsed time compares as reaching it, so
        // autosave would never run. The floor of 0.05 minutes is 3 s.
        double minutes =
            std::isnan(current.autosave_minutes) ? 0.05 : std::max(current.autosave_minutes, 0.05);
        double elapsed = std::chrono::duration<double>(now - last).count();
        if (elapsed >= minutes * 60.0 && !strong->autosave_held_back()) {
          // Set before the attempt, so a failed or skipped run also waits a full interval. While
          // autosave is held back it stays unchanged, and the run comes at the first check after
          // release.
          last = now;
          (void)autosave_now(*strong, false);
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread autosave never runs in this process; nothing else depends on it.
  }
}

}  // namespace library
