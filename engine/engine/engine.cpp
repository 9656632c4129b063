#include "engine/engine/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>

#include "engine/engine/command_gesture.h"
#include "engine/engine/command_table.h"
#include "engine/engine/edit_reach.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/recorder.h"
#include "engine/engine/render_jobs.h"
#include "engine/engine/time_args.h"
#include "engine/engine/track_lookup.h"
#include "engine/graph/node.h"
#include "engine/reference/monitor.h"

namespace engine {

Engine::Engine(double sample_rate, EngineServices services)
    : shared_(io::Shared::create(static_cast<float>(sample_rate))),
      render_jobs_(std::make_unique<RenderJobs>()),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      services_(std::move(services)) {
  state_.sample_rate = sample_rate;
  state_.services = &services_;
  state_.project = model::Project::new_("Untitled", sample_rate);
}

Engine::~Engine() {
  // The render jobs run commands on this engine: they stop first, the main pump running
  // meanwhile for a job that waits for work of this thread.
  render_jobs_->stop(main_pump_.load(std::memory_order_acquire));
  alive_->store(false, std::memory_order_release);
  if (recorder_) recorder_->wake_recorder();
  io_.stop();
  delete main_pump_.exchange(nullptr);
  // What the layers above kept with the engine goes before the rest of it.
  std::map<std::type_index, std::shared_ptr<void>> owned;
  {
    std::lock_guard lock(owned_mutex_);
    owned.swap(owned_);
  }
}

std::shared_ptr<void> Engine::own_slot(std::type_index type,
                                       const std::function<std::shared_ptr<void>()>& make) {
  std::lock_guard lock(owned_mutex_);
  auto it = owned_.find(type);
  if (it != owned_.end()) return it->second;
  if (!make) return nullptr;
  return owned_.emplace(type, make()).first->second;
}

void Engine::run_main_pump() {
  if (auto* pump = main_pump_.load(std::memory_order_acquire)) (*pump)();
}

StateGuard Engine::lock_bookkeeping() {
  std::unique_lock lock(state_mutex_, std::try_to_lock);
  while (!lock.owns_lock()) {
    if (lock.try_lock_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(2))) break;
    run_main_pump();
    if (lock.try_lock()) break;
  }
  return StateGuard(std::move(lock), state_);
}

StateGuard Engine::lock_state() {
  StateGuard state = lock_bookkeeping();
  ++state->holds;
  return state;
}

std::optional<StateGuard> Engine::try_lock_bookkeeping() {
  std::unique_lock lock(state_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return std::nullopt;
  return StateGuard(std::move(lock), state_);
}

std::optional<StateGuard> Engine::try_lock_state() {
  std::optional<StateGuard> state = try_lock_bookkeeping();
  if (state) ++(*state)->holds;
  return state;
}

ReadGuard Engine::read_state() { return ReadGuard(lock_bookkeeping()); }

std::optional<ReadGuard> Engine::try_read_state() {
  std::optional<StateGuard> state = try_lock_bookkeeping();
  if (!state) return std::nullopt;
  return ReadGuard(std::move(*state));
}

void Engine::set_listener(Listener listener) {
  Listener old;
  std::lock_guard lock(listener_mutex_);
  old.swap(listener_);
  listener_ = std::move(listener);
}

void Engine::notify_listener(EngineState& state) {
  undo_depth_.store(state.undo.size(), std::memory_order_relaxed);
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_(state.plans, state.project);
}

void Engine::set_main_pump(std::function<void()> pump) {
  auto* fresh = new std::function<void()>(std::move(pump));
  std::function<void()>* expected = nullptr;
  if (!main_pump_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
}

void Engine::set_plugin_host(std::shared_ptr<PluginHost> host) {
  std::shared_ptr<PluginHost> old;
  StateGuard state = lock_state();
  old.swap(state->plugin_host);
  state->plugin_host = std::move(host);
}

model::Project Engine::project() {
  ReadGuard state = read_state();
  return state->project;
}

Engine::TapAnswer Engine::try_fx_tap(std::string_view device_id) {
  auto state = try_read_state();
  if (!state) return TapAnswer{true, nullptr};
  auto it = (*state)->taps.find(device_id);
  return TapAnswer{false, it == (*state)->taps.end() ? nullptr : it->second};
}

std::optional<std::vector<std::pair<std::string, std::optional<ExtStatus>>>> Engine::try_ext_statuses() {
  auto state = try_read_state();
  if (!state) return std::nullopt;
  std::vector<std::pair<std::string, std::optional<ExtStatus>>> out;
  for (auto& [id, plugin] : (*state)->ext) out.emplace_back(id, plugin ? plugin->status() : std::nullopt);
  return out;
}

std::optional<ExtStatus> ext_status(const EngineState& state, std::string_view device_id) {
  auto it = state.ext.find(device_id);
  if (it == state.ext.end() || !it->second) return std::nullopt;
  return it->second->status();
}

std::string answer_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

const commands::Command* find_command(const EngineServices& services, std::string_view name) {
  return services.commands ? services.commands->find(name) : nullptr;
}

// The record a call runs. An alias of a command whose argument keys are rewritten ("fx_get")
// is another spelling of a call with named arguments: with arguments that are no object it
// names no command.
const commands::Command* command_for(const EngineServices& services, std::string_view name,
                                     const nlohmann::json& args) {
  const commands::Command* command = find_command(services, name);
  if (command != nullptr && command->rewrite != nullptr && !args.is_object() && command->spec.name != name)
    return nullptr;
  return command;
}

// The call's arguments under the keys the record's handler reads.
nlohmann::json canonical_args(const commands::Command& command, nlohmann::json args) {
  if (command.rewrite == nullptr) return args;
  if (auto rewritten = command.rewrite(args)) return std::move(*rewritten);
  return args;
}

// The module edge: a library exception out of a handler becomes an error answer.
util::Error failed(std::string_view name, const std::exception& e) {
  return util::fail("command '" + std::string(name) + "' failed: " + e.what());
}

// The handler's own warnings (an export's left-out devices, say) come first; what the state
// collected during the command follows, each text once.
void add_state_warnings(nlohmann::json& value, std::vector<std::string> warnings) {
  if (!value.is_object()) return;
  nlohmann::json& list = value["warnings"];
  if (!list.is_array()) list = nlohmann::json::array();
  for (std::string& text : warnings) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
  }
}

// The commands running on this thread, innermost first, with the gesture each carries.
struct GestureScope {
  GestureScope(const Engine& engine, const std::optional<std::string>& gesture) noexcept
      : engine(&engine), gesture(&gesture), outer(t_running) {
    t_running = this;
  }
  ~GestureScope() { t_running = outer; }
  GestureScope(const GestureScope&) = delete;
  GestureScope& operator=(const GestureScope&) = delete;

  const Engine* engine;
  const std::optional<std::string>* gesture;
  const GestureScope* outer;
  static thread_local const GestureScope* t_running;
};

thread_local const GestureScope* GestureScope::t_running = nullptr;

}  // namespace

const std::optional<std::string>* command_gesture(const Engine& engine) noexcept {
  for (const GestureScope* s = GestureScope::t_running; s != nullptr; s = s->outer)
    if (s->engine == &engine) return s->gesture;
  return nullptr;
}

template <class Answer, class Dispatch, class AddWarnings>
util::Result<Answer> Engine::run_command(std::string_view name, nlohmann::json args, Dispatch dispatch,
                                         AddWarnings add_warnings) {
  if (args.is_null()) args = nlohmann::json::object();
  const commands::Command* command = command_for(services_, name, args);
  if (command == nullptr) return commands::unknown_command(name);
  auto normalised = commands::timeline_cmds::time_range(*this, canonical_args(*command, std::move(args)),
                                                        command->from_is_time);
  if (!normalised) return util::fail(normalised.error());
  nlohmann::json norm = std::move(normalised.value());
  std::optional<std::string> gesture;
  if (norm.is_object()) {
    auto it = norm.find("gesture");
    if (it != norm.end() && it->is_string()) gesture = it->get<std::string>();
  }
  // The gesture belongs to this call alone: a command another thread runs meanwhile has its own.
  const GestureScope running(*this, gesture);
  // A command that fails takes its warnings with it, so the next reply tells only of its own.
  const std::size_t warned_before = lock_bookkeeping()->warnings.size();
  util::Result<Answer> result = [&]() -> util::Result<Answer> {
    try {
      const ReachScope reach(*this, command->spec.name, command->reach, norm, &state_.index);
      return dispatch(*command, norm);
    } catch (const std::exception& e) {
      return failed(name, e);
    }
  }();
  shared_->wake();  // whatever the command changed is heard from the next period on
  std::vector<std::string> warnings;
  {
    StateGuard state = lock_bookkeeping();
    undo_depth_.store(state->undo.size(), std::memory_order_relaxed);
    if (!result) {
      if (state->warnings.size() > warned_before) state->warnings.resize(warned_before);
      return result;
    }
    warnings.swap(state->warnings);
    if (command->tells_listener) notify_listener(*state);
  }
  if (!warnings.empty()) add_warnings(result.value(), std::move(warnings));
  if (command->learn != nullptr && shared_->midi_control.learning()) {
    const auto from_midi = norm.is_object() ? norm.find("from_midi") : norm.end();
    const bool by_controller = norm.is_object() && from_midi != norm.end() && *from_midi == true;
    if (services_.learn_touch != nullptr && !by_controller) {
      if (auto target = command->learn(*this, norm)) services_.learn_touch(*this, *target);
    }
  }
  return result;
}

commands::CmdResult Engine::command(std::string_view name, nlohmann::json args) {
  return run_command<nlohmann::json>(
      name, std::move(args),
      [this](const commands::Command& c, const nlohmann::json& a) {
        return c.handler(*this, c.spec.name, a);
      },
      &add_state_warnings);
}

util::Result<std::string> Engine::command_text(std::string_view name, nlohmann::json args) {
  return run_command<std::string>(
      name, std::move(args),
      [this](const commands::Command& c, const nlohmann::json& a) -> util::Result<std::string> {
        if (c.text != nullptr) return c.text(*this, a);
        commands::CmdResult value = c.handler(*this, c.spec.name, a);
        if (!value) return util::fail(value.error());
        return answer_text(*value);
      },
      [](std::string& text, std::vector<std::string> warnings) {
        // Warnings are rare: the text is read back into a value to take them in key order.
        if (text.empty() || text.front() != '{') return;
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (!value.is_object()) return;
        add_state_warnings(value, std::move(warnings));
        text = answer_text(value);
      });
}

commands::CmdResult Engine::dispatch(std::string_view name, const nlohmann::json& args) try {
  const commands::Command* command = command_for(services_, name, args);
  if (command == nullptr) return commands::unknown_command(name);
  const nlohmann::json canonical = canonical_args(*command, args);
  const ReachScope reach(*this, command->spec.name, command->reach, canonical, &state_.index);
  commands::CmdResult result = command->handler(*this, command->spec.name, canonical);
  shared_->wake();
  return result;
} catch (const std::exception& e) {
  shared_->wake();
  return failed(name, e);
}

std::shared_ptr<const pdc::LatencyInfo> Engine::latency() { return shared_->plan.published()->pdc.info; }

bool Engine::refresh_latency() {
  if (shared_->suspended.load(std::memory_order_acquire)) return false;
  // The watch may publish a plan but never changes the project, so its hold is not counted.
  auto state = try_lock_bookkeeping();
  if (!state) return false;
  const auto info = latency();
  // A built-in device's latency follows the parameters the audio side handed it after the
  // plan that carried them was laid out.
  const auto moved = [&info](const std::string& id, std::uint64_t now) {
    auto it = info->devices.find(id);
    return it != info->devices.end() && pdc::cap_delay(now) != it->second;
  };
  EngineState& s = **state;
  // The built-in devices are read only when one of them noted a new latency since the
  // published plan was compiled or since this watch last found that plan current.
  const std::uint64_t moves = graph::latency_moves();
  const bool builtin_held =
      (moves == s.latency_seen && s.plans == s.latency_seen_plans) ||
      (moves == s.compiled.latency_moves && s.compiled.plan == shared_->plan.published());
  bool changed = false;
  for (auto it = s.nodes.begin(); !builtin_held && !changed && it != s.nodes.end(); ++it) {
    const auto& [id, node] = *it;
    changed = node && !s.ext.contains(id) && moved(id, node->latency.load());
  }
  for (const auto& [id, plugin] : s.ext) {
    changed = changed || (plugin && moved(id, plugin->latency()));
  }
  if (!changed) {
    s.latency_seen = moves;
    s.latency_seen_plans = s.plans;
    return false;
  }
  publish_plan(s, *shared_);
  notify_listener(s);
  return true;
}

util::Result<Bounce> Engine::bounce(std::optional<std::string_view> track, double start, double end) {
  OfflineTap tap;
  double rate = 48000;
  {
    const ReadGuard state = read_state();
    rate = state->sample_rate;
    if (track) {
      auto id = find_track(state->project, *track);
      if (!id) return util::fail(id.error());
      tap.track_id = std::move(id.value());
    }
  }
  const std::uint64_t from = frame_at(start, rate);
  return render_offline(*this, SessionMode::bounce, tap, from, std::max(from, frame_at(end, rate)));
}

void Engine::put_audio(const std::string& asset_id, graph::AudioPtr audio) {
  StateGuard state = lock_state();
  state->audio[asset_id] = std::move(audio);
  publish_plan(*state, *shared_);
  reference::sync_playback(state->project, state->sample_rate, state->audio, shared_->monitor);
}

void Engine::forget_audio() {
  StateGuard state = lock_state();
  state->audio.clear();
  // The Tonecast target sections are mixed from that audio.
  state->targets->targets_clear();
  publish_plan(*state, *shared_);
  reference::sync_playback(state->project, state->sample_rate, state->audio, shared_->monitor);
}

void publish_plan(EngineState& state, io::Shared& shared) {
  publish_plan(state, shared, compile_session(state.project, state.sample_rate, state));
}

void publish_plan(EngineState& state, io::Shared& shared, graph::PlanPtr plan) {
  shared.plan.publish(std::move(plan));
  ++state.plans;
  shared.wake();
}

}  // namespace engine
