#pragma once
// What the library needs of the engine that holds the open project. The engine implements
// the state access (its state lock, undo histories, device states, render plan and listener);
// the library record and its lock live here, beside it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/library/library_state.h"
#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

// The open project as it stood when the view was taken, for reading after the state lock is
// released: edits made since do not reach it.
class ProjectView {
 public:
  virtual ~ProjectView() = default;
  // An independent copy of the project.
  virtual model::Project project() const = 0;
  // The thumbnail record of `project` (made from this view) as compact JSON text, drawn from
  // the decoded audio as it stood; none when the engine has none.
  virtual std::optional<std::string> thumbnail(const model::Project& project) const = 0;
};

// The engine's working state while its state lock is held; the lock is released when this
// object goes.
class StateAccess {
 public:
  virtual ~StateAccess() = default;
  virtual model::Project& project() = 0;
  // Every project of the undo and redo histories, changeable in place. Each is made whole and
  // taken again: costly for a large project with a long history.
  virtual void each_history_project(const std::function<void(model::Project&)>& visit) = 0;
  // The heads of the projects of the undo and redo histories (their own settings, master and
  // asset table; no tracks), changeable in place. Entries share heads: `visit` runs once for
  // each distinct head, which must come out the same for the same head, and the entries that
  // held it all take the result. Their tracks are neither copied nor compared.
  virtual void each_history_head(const std::function<void(model::Project&)>& visit) = 0;
  // The head of the open project (`visit` must leave its tracks alone) and, with `histories`,
  // as each_history_head those of its undo and redo histories, changed with `visit`. Called
  // before anything else in its hold changes the project.
  virtual void each_head(const std::function<void(model::Project&)>& visit, bool histories) = 0;
  // The open project as it stands now, cheap to take (its pieces are shared with the undo
  // history, not copied); made whole by the view, off the lock. Taken before anything else in
  // its hold but capture_plugin_states changes the project, and nothing changes it after.
  virtual std::shared_ptr<const ProjectView> view() = 0;
  virtual double sample_rate() const = 0;
  // Whether the engine keeps state texts of hosted devices, and writing them into the
  // device records of the project.
  virtual bool has_plugin_states() const = 0;
  virtual void capture_plugin_states() = 0;
  // After the library changed the open project outside the edit wrapper: raise the generation,
  // publish the undo depth and tell the listener.
  virtual void changed_outside_edit() = 0;
  // As changed_outside_edit, after a change that leaves what plays as it was (the folder, the
  // project's name, where its audio files lie): the render plan in play stands as it is.
  virtual void moved_outside_edit() = 0;
  // Makes `project` the open project: empty histories, per-project tables cleared, the audio
  // cache pruned to its assets, the render plan rebuilt, play positions at 0. Does not tell
  // the listener (the caller does, through changed_outside_edit, once the library is in step).
  virtual void install(model::Project project) = 0;
  // The thumbnail record of a project as compact JSON text, or none when the engine has none.
  virtual std::optional<std::string> thumbnail(const model::Project& project) = 0;
  // A new built-in device record by type name, the given parameters merged into its defaults.
  virtual util::Result<model::Plugin> builtin_device(std::string_view type, const dsp::ParamMap& params) = 0;
  // Empties the undo and redo histories.
  virtual void clear_history() = 0;
  // Forgets the decoded audio of these assets (their files are gone).
  virtual void drop_audio(const std::vector<std::string>& asset_ids) = 0;
  // While no audio device runs: the engine and the open project take this rate at once; the
  // caches that depend on the rate are emptied.
  virtual void adopt_sample_rate(double rate) = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // The engine state lock, taken with timed waits that run the main pump between attempts.
  virtual std::unique_ptr<StateAccess> lock_state() = 0;
  // The state lock for reading only: `read` sees the open project and must not change it. A
  // read leaves the entry the last edit kept trusted (commands/edit.h).
  virtual void read_project(const std::function<void(const model::Project&)>& read) = 0;
  // Any thread: stops playback (the audio side's playing flag).
  virtual void stop_playback() = 0;
  // Any thread: a recording or an offline render is running, so autosave waits.
  virtual bool autosave_held_back() = 0;
  // Changes the open project through the engine's edit wrapper: one undo step, the render plan
  // and the listener brought in step. Takes the state lock; the change runs under it.
  virtual util::Status edit(const std::function<util::Status(model::Project&)>& change) = 0;
  // Any thread: whether an audio output device is running, and asking it to switch its rate
  // (blocks until the audio side answers; no lock held).
  virtual bool audio_running() = 0;
  virtual util::Status reconfigure_rate(std::uint32_t rate) = 0;
  // Keeps the engine behind this host alive while a background thread works with it; null
  // once the engine is gone.
  virtual std::shared_ptr<const void> keep_alive() {
    return std::shared_ptr<const void>(this, [](const void*) {});
  }

  // One save or autosave at a time, so that files are written in the order their projects were
  // taken. Taken before the state lock; waits in 2 ms slices that run `pump` between.
  std::unique_lock<std::timed_mutex> lock_saves() {
    std::unique_lock<std::timed_mutex> lock(saves_mutex_, std::defer_lock);
    while (!lock.try_lock_for(std::chrono::milliseconds(2))) pump();
    return lock;
  }

  // The library lock and the record it guards. Never wait for the state lock while holding it.
  std::unique_lock<std::mutex> lock_library() { return std::unique_lock<std::mutex>(library_mutex_); }
  // Caller holds lock_library().
  engine::LibraryState& library_state() { return library_; }

 protected:
  // Runs the jobs that wait for the main thread (plugin work), while a save waits its turn.
  virtual void pump() {}

 private:
  std::timed_mutex saves_mutex_;
  std::mutex library_mutex_;
  engine::LibraryState library_;
};

}  // namespace library
