/*
 * Gives library tests an in-memory library::Host and a scratch folder tree. FakeHost keeps one
 * State behind one mutex: lock_state hands out an Access that holds the lock for as long as it
 * lives, and the library works on the project, its histories and the plugin states through it.
 * read_project and edit take the same mutex, which is not recursive, so a thread must let go of
 * its Access before calling them. Counters in State show what was asked of the host. Scratch
 * points the environment at its own folders and has to exist before the tested code reads those
 * variables.
 */
#pragma once
// An engine stand-in for library tests: a project with undo and redo histories under a lock,
// counting what the library asks of it. Also a scratch home, settings and library folder.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/library/host.h"
#include "engine/model/project.h"
#include "tests/engine/platform/test_env.h"

namespace library_test {

class FakeHost : public library::Host {
 public:
  struct State {
    model::Project project = model::Project::new_("Untitled", 48000.0);
    std::vector<model::Project> undo;
    std::vector<model::Project> redo;
    double sample_rate = 48000.0;
    std::uint64_t generation = 0;
    int notified = 0;
    int installs = 0;
    int captures = 0;
    int devices_made = 0;
    int whole_walks = 0;                               // calls of each_history_project
    std::map<std::string, std::string> plugin_states;  // device id to state text
  };

  // A whole copy of the project; its thumbnail the same text as the access gives.
  class View : public library::ProjectView {
   public:
    // Takes its own copy, so a view stays readable and unchanged after the Access that made it has
    // released the lock.
    explicit View(model::Project project) : project_(std::move(project)) {}
    model::Project project() const override { return project_; }
    std::optional<std::string> thumbnail(const model::Project& project) const override {
      return "{\"name\":\"" + project.name + "\"}";
    }

   private:
    model::Project project_;
  };

  class Access : public library::StateAccess {
   public:
    Access(std::mutex& mutex, State& state) : lock_(mutex), state_(state) {}
    model::Project& project() override { return state_.project; }
    // Visits undo steps before redo steps and leaves out the open project. The counter lets a test
    // notice a walk over whole histories where heads would do.
    void each_history_project(const std::function<void(model::Project&)>& visit) override {
      ++state_.whole_walks;
      for (auto& p : state_.undo) visit(p);
      for (auto& p : state_.redo) visit(p);
    }
    // Every history project counts as a head of its own.
    void each_history_head(const std::function<void(model::Project&)>& visit) override {
      for (auto& p : state_.undo) visit(p);
      for (auto& p : state_.redo) visit(p);
    }
    void each_head(const std::function<void(model::Project&)>& visit, bool histories) override {
      visit(state_.project);
      if (histories) each_history_head(visit);
    }
    std::shared_ptr<const library::ProjectView> view() override {
      return std::make_shared<View>(state_.project);
    }
    double sample_rate() const override { return state_.sample_rate; }
    bool has_plugin_states() const override { return !state_.plugin_states.empty(); }
    // Copies the stored text into devices of the open project whose id matches; other devices keep
    // the state they had, and the histories are not touched.
    void capture_plugin_states() override {
      ++state_.captures;
      for (auto& track : state_.project.tracks) {
        for (auto& device : track.chain) {
          if (auto it = state_.plugin_states.find(device.id); it != state_.plugin_states.end()) {
            device.state = it->second;
          }
        }
      }
    }
    void changed_outside_edit() override {
      ++state_.generation;
      ++state_.notified;
    }
    void moved_outside_edit() override { changed_outside_edit(); }
    // The histories and plugin states belonged to the replaced project, so they go with it. The
    // host's sample rate, generation and notified count stay as they are.
    void install(model::Project project) override {
      ++state_.installs;
      state_.project = std::move(project);
      state_.undo.clear();
      state_.redo.clear();
      state_.plugin_states.clear();
    }
    std::optional<std::string> thumbnail(const model::Project& project) override {
      return "{\"name\":\"" + project.name + "\"}";
    }
    // Accepts whatever type it is given and numbers the ids dev1, dev2 and so on, so two devices
    // do not share one.
    util::Result<model::Plugin> builtin_device(std::string_view type, const dsp::ParamMap& params) override {
      model::Plugin device;
      device.id = "dev" + std::to_string(++state_.devices_made);
      device.type = std::string(type);
      device.name = std::string(type);
      device.params = params;
      return device;
    }
    void clear_history() override {
      state_.undo.clear();
      state_.redo.clear();
    }
    void drop_audio(const std::vector<std::string>&) override {}
    void adopt_sample_rate(double rate) override {
      // The host's rate and the project's rate are set together so that they agree.
      state_.sample_rate = rate;
      state_.project.sample_rate = rate;
    }

   private:
    std::unique_lock<std::mutex> lock_;
    State& state_;
  };

  std::unique_ptr<library::StateAccess> lock_state() override {
    // Building the Access waits until the mutex is free.
    return std::make_unique<Access>(mutex_, state_);
  }
  void read_project(const std::function<void(const model::Project&)>& read) override {
    std::lock_guard lock(mutex_);
    read(state_.project);
  }
  void stop_playback() override { playing = false; }
  // An undo step: the project before the change goes to the undo history.
  util::Status edit(const std::function<util::Status(model::Project&)>& change) override {
    std::lock_guard lock(mutex_);
    // Copied before the change runs, because a failing change may already have altered part of the
    // project; the copy is then put back and no undo step is made.
    model::Project before = state_.project;
    auto done = change(state_.project);
    if (!done) {
      state_.project = std::move(before);
      return done;
    }
    state_.undo.push_back(std::move(before));
    // After a new edit the undone steps no longer follow from the project, so redo is emptied.
    state_.redo.clear();
    return {};
  }
  bool audio_running() override { return false; }
  util::Status reconfigure_rate(std::uint32_t) override { return util::fail("no audio device"); }
  bool autosave_held_back() override { return held_back; }

  // Direct access for test set-up; not while the library runs on another thread.
  State& state() { return state_; }

  // Starts as true so that a call of stop_playback leaves a visible trace.
  std::atomic<bool> playing{true};
  std::atomic<bool> held_back{false};

 private:
  std::mutex mutex_;
  State state_;
};

// A scratch home with its own settings folder and library folder for one test.
class Scratch {
 public:
  Scratch() {
    // home(), settings_dir() and library_dir() build on root_, so it is set first. Just the home
    // folder is created here; the tested code meets the settings and library folders as not yet
    // existing.
    root_ = dir_.path();
    std::filesystem::create_directories(home());
    env_.set("HOME", home().c_str());
    env_.set("TEMBRIX_SETTINGS_DIR", settings_dir().c_str());
    env_.set("TEMBRIX_LIBRARY_DIR", library_dir().c_str());
    env_.set("TEMBRIX_TRASH_DIR", (root_ / "trash").c_str());
    env_.set("XDG_MUSIC_DIR", nullptr);
    env_.set("XDG_CONFIG_HOME", nullptr);
  }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path settings_dir() const { return root_ / "settings"; }
  std::filesystem::path library_dir() const { return root_ / "library"; }
  const std::filesystem::path& root() const { return root_; }

 private:
  platform_test::TempDir dir_;
  platform_test::EnvGuard env_;
  std::filesystem::path root_;
};

// Track names count from 1 and positions from 0: with tracks = 2 it gives "Track 1" at 0 and
// "Track 2" at 1.
inline model::Project project_with_tracks(const std::string& name, std::size_t tracks) {
  model::Project p = model::Project::new_(name, 48000.0);
  for (std::size_t i = 0; i < tracks; ++i) {
    p.tracks.push_back(model::Track::new_(model::TrackKind::audio, "Track " + std::to_string(i + 1), i));
  }
  return p;
}

}  // namespace library_test
