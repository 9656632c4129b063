#include "engine/library_engine/engine_host.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "engine/commands/edit.h"
#include "engine/commands/plugin_states.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/new_device.h"
#include "engine/engine/snapshot.h"
#include "engine/library/dispatch.h"
#include "engine/library/host.h"
#include "engine/library/thumbnail.h"

namespace library {

namespace {

std::string thumbnail_text(const model::Project& project, const graph::AudioTable& audio, double rate) {
  DecodedAudio decoded;
  for (const auto& [id, source] : audio) {
    if (source) decoded.emplace(id, &source->channels);
  }
  return library::thumbnail(project, &decoded, rate).dump();
}

// An undo entry of the project as it stood, with the decoded audio (shared, never changed)
// its thumbnail draws from.
class EngineView : public ProjectView {
 public:
  EngineView(engine::Snapshot entry, graph::AudioTable audio, double rate)
      : entry_(std::move(entry)), audio_(std::move(audio)), rate_(rate) {}
  model::Project project() const override { return entry_.restore(); }
  std::optional<std::string> thumbnail(const model::Project& project) const override {
    return thumbnail_text(project, audio_, rate_);
  }

 private:
  engine::Snapshot entry_;
  graph::AudioTable audio_;
  double rate_;
};

class EngineAccess : public StateAccess {
 public:
  EngineAccess(std::shared_ptr<engine::Engine> engine)
      : engine_(std::move(engine)), state_(engine_->lock_state()) {
    // The entry the last edit kept equals the project while nobody else has held the lock
    // since (commands/edit.h).
    kept_holds_ = state_->kept && state_->kept_at + 1 == state_->holds;
  }

  model::Project& project() override { return state_->project; }

  void each_history_project(const std::function<void(model::Project&)>& visit) override {
    for (auto* history : {&state_->undo, &state_->redo}) {
      const engine::Snapshot* like = nullptr;
      for (engine::Snapshot& entry : *history) {
        model::Project past = entry.restore();
        visit(past);
        entry = engine::Snapshot::take(past, like);
        like = &entry;
      }
    }
  }

  void each_history_head(const std::function<void(model::Project&)>& visit) override {
    // Each distinct head as it was, beside the entry that took its visited form.
    std::vector<std::pair<engine::Snapshot, engine::Snapshot>> done;
    for (auto* history : {&state_->undo, &state_->redo}) {
      for (engine::Snapshot& entry : *history) {
        auto it = std::find_if(done.begin(), done.end(),
                               [&entry](const auto& d) { return d.first.same_head(entry); });
        if (it == done.end()) {
          model::Project head = entry.head();
          visit(head);
          engine::Snapshot now = entry.with_head(head);
          done.emplace_back(entry, now);
          if (!now.same_head(entry)) entry = std::move(now);
          continue;
        }
        if (!it->second.same_head(entry)) entry = entry.with_head_of(it->second);
      }
    }
  }

  void each_head(const std::function<void(model::Project&)>& visit, bool histories) override {
    engine::EngineState& s = *state_;
    visit(s.project);
    if (histories) each_history_head(visit);
    // The kept entry follows, so it still equals the project for the next edit.
    if (kept_holds_ && s.kept->track_count() == s.project.tracks.size()) {
      model::Project head = s.kept->head();
      visit(head);
      s.kept = s.kept->with_head(head);
      s.kept_at = s.holds;
    }
    kept_holds_ = false;
  }

  std::shared_ptr<const ProjectView> view() override {
    engine::EngineState& s = *state_;
    if (!kept_holds_ || s.kept->track_count() != s.project.tracks.size()) {
      // Taken like the entry the last edit kept (or the newest undo entry): only the pieces
      // changed since are new, the rest is shared. It then stands for the project until
      // someone changes it, so the next edit need not compare the whole project again.
      const engine::Snapshot* like = s.kept ? &*s.kept : s.undo.empty() ? nullptr : &s.undo.back();
      s.kept = engine::Snapshot::take(s.project, like);
    }
    s.kept_at = s.holds;
    kept_holds_ = false;
    return std::make_shared<EngineView>(*s.kept, s.audio, s.sample_rate);
  }

  double sample_rate() const override { return state_->sample_rate; }
  // Only running hosted plugins hold states that the records may lack.
  bool has_plugin_states() const override { return !state_->ext.empty(); }
  void capture_plugin_states() override {
    if (state_->ext.empty()) return;
    commands::capture_plugin_states(*state_);
    kept_holds_ = false;
  }

  // The engine counts its generations by published plans, so a change the library made in
  // place (a save's new paths) is published before the listener hears of it.
  void changed_outside_edit() override {
    if (!installed_) engine::publish_plan(*state_, engine_->shared());
    installed_ = false;
    engine_->notify_listener(*state_);
  }

  void moved_outside_edit() override {
    if (!installed_) engine::publish_plan(*state_, engine_->shared(), engine_->shared().plan.published());
    installed_ = false;
    engine_->notify_listener(*state_);
  }

  void install(model::Project project) override {
    // Devices stored in an older parameter layout come in as today's.
    const auto upgrade = [](std::vector<model::Plugin>& chain) {
      for (model::Plugin& p : chain) {
        if (p.kind == model::PluginKind::builtin) dsp::upgrade_stored_params(p.type, p.params);
      }
    };
    for (model::Track& t : project.tracks) upgrade(t.chain);
    upgrade(project.master.chain);
    state_->project = std::move(project);
    kept_holds_ = false;
    state_->undo.clear();
    state_->redo.clear();
    std::set<std::string, std::less<>> ids;
    for (const auto& [id, asset] : state_->project.assets) ids.insert(id);
    std::erase_if(state_->audio, [&ids](const auto& entry) { return !ids.contains(entry.first); });
    // The devices start afresh from the records: a project opened again has the same device
    // ids, and its plugins must come up with the states in the file, not the ones running.
    state_->nodes.clear();
    state_->signatures.clear();
    state_->taps.clear();
    state_->ext.clear();
    state_->state_hashes.clear();
    state_->known_states.clear();
    engine::sync_graph(*state_, engine_->shared());
    engine_->shared().position.store(0, std::memory_order_release);
    engine_->shared().seek.store(0, std::memory_order_release);
    engine_->shared().wake();
    installed_ = true;  // sync_graph published the new project's plan
  }

  std::optional<std::string> thumbnail(const model::Project& project) override {
    return thumbnail_text(project, state_->audio, state_->sample_rate);
  }

  util::Result<model::Plugin> builtin_device(std::string_view type, const dsp::ParamMap& params) override {
    auto made = engine::builtin_plugin(*state_, type, params);
    if (!made) return util::fail(made.error());
    return std::move(made->record);
  }

  void clear_history() override {
    state_->undo.clear();
    state_->redo.clear();
  }

  void drop_audio(const std::vector<std::string>& asset_ids) override {
    for (const std::string& id : asset_ids) state_->audio.erase(id);
  }

  void adopt_sample_rate(double rate) override {
    state_->sample_rate = rate;
    state_->project.sample_rate = rate;
    kept_holds_ = false;
    // Decoded audio is held at the engine rate; it is decoded again for the new one.
    state_->audio.clear();
    engine_->shared().sample_rate.store(static_cast<std::uint32_t>(rate), std::memory_order_release);
    engine::sync_graph(*state_, engine_->shared());
  }

 private:
  std::shared_ptr<engine::Engine> engine_;
  engine::StateGuard state_;
  bool installed_ = false;
  bool kept_holds_ = false;  // the kept entry equals the project
};

class EngineHost : public Host {
 public:
  explicit EngineHost(std::weak_ptr<engine::Engine> engine) : engine_(std::move(engine)) {}

  // Callers reach the engine through a live reference (a command in progress, or the autosave
  // thread's keep_alive), so the engine is there.
  std::unique_ptr<StateAccess> lock_state() override {
    return std::make_unique<EngineAccess>(engine_.lock());
  }

  void read_project(const std::function<void(const model::Project&)>& read) override {
    auto engine = engine_.lock();
    engine::ReadGuard state = engine->read_state();
    read(state->project);
  }

  void stop_playback() override {
    if (auto engine = engine_.lock()) engine->shared().playing.store(false, std::memory_order_release);
  }

  bool autosave_held_back() override {
    auto engine = engine_.lock();
    return engine && (engine->shared().recording.load(std::memory_order_acquire) ||
                      engine->shared().suspended.load(std::memory_order_acquire));
  }

  std::shared_ptr<const void> keep_alive() override { return engine_.lock(); }

  util::Status edit(const std::function<util::Status(model::Project&)>& change) override {
    auto engine = engine_.lock();
    if (!engine) return util::fail("the engine is gone");
    auto done = commands::edit(*engine, [&change](engine::EngineState& state) -> commands::CmdResult {
      auto changed = change(state.project);
      if (!changed) return util::fail(changed.error());
      return commands::Json::object();
    });
    if (!done) return util::fail(done.error());
    return {};
  }

  bool audio_running() override {
    auto engine = engine_.lock();
    return engine && engine->shared().output_open.load(std::memory_order_acquire);
  }

  util::Status reconfigure_rate(std::uint32_t rate) override {
    auto engine = engine_.lock();
    if (!engine) return util::fail("the engine is gone");
    auto done = engine->dispatch("audio_configure", commands::Json{{"sample_rate", rate}});
    if (!done) return util::fail(done.error());
    return {};
  }

 protected:
  void pump() override {
    if (auto engine = engine_.lock()) engine->run_main_pump();
  }

 private:
  std::weak_ptr<engine::Engine> engine_;
};

}  // namespace

void attach(const std::shared_ptr<engine::Engine>& engine) {
  // The engine keeps its host and releases it when it goes.
  engine->own<EngineHost>([&engine] { return std::make_shared<EngineHost>(engine); });
}

std::shared_ptr<Host> host_of(engine::Engine& engine) { return engine.owned<EngineHost>(); }

}  // namespace library

namespace commands::library {

namespace {

// The record of the library's command at `I`: the engine's host answers it, and an engine no
// host is attached to does not know it.
template <std::size_t I>
commands::CmdResult on_host(engine::Engine& engine, std::string_view name, const commands::Json& args) {
  std::shared_ptr<::library::Host> host = ::library::host_of(engine);
  if (!host) return commands::unknown_command(name);
  return ::library::host_commands()[I].run(*host, args);
}

// One record per library command, in the rows' order (the catalogue's), each answered by the
// engine's host and reaching, counted and changing the open project as its row says.
template <std::size_t... I>
commands::CommandList library_records(std::index_sequence<I...>) {
  return {commands::Command{.spec = ::library::host_commands()[I].spec,
                            .handler = &on_host<I>,
                            .files = ::library::host_commands()[I].files,
                            .describe = ::library::host_commands()[I].describe,
                            .feature = ::library::host_commands()[I].feature,
                            .on_project = ::library::host_commands()[I].on_project}...};
}

}  // namespace

commands::CommandList command_list() {
  return library_records(std::make_index_sequence<::library::k_host_commands>{});
}

}  // namespace commands::library
