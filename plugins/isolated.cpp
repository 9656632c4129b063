/*
 * Relays the engine's calls to a helper process through a link object, and keeps here what has to
 * outlive that helper: the last state, the parameter rows, the status and the counts. start loads
 * a helper and publishes its link twice: as an owning pointer under `link_mutex_` for the control
 * calls, and as a raw atomic pointer for the audio thread, which takes no lock. Control calls copy
 * the owning pointer and talk to the helper after releasing that mutex. reload withdraws both
 * pointers, keeps the old helper's state, closes it, runs start again and sends the state to the
 * new helper.
 */
#include "plugins/isolated.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/dsp/processor.h"
#include "engine/util/utf8.h"
#include "host/isolate/client.h"
#include "plugins/crashlog.h"
#include "plugins/hosted.h"
#include "plugins/transport.h"

namespace plugins::isolated {

namespace client = host::isolate::client;

namespace {
constexpr std::size_t k_max_events = 256;
constexpr auto k_load_timeout = std::chrono::seconds(90);
// Both limits are in nanoseconds: at least 0.3 ms for a live block, and 20 s for a block rendered
// offline.
constexpr std::int64_t k_min_deadline_ns = 300'000;
constexpr std::int64_t k_offline_deadline_ns = 20'000'000'000;
}  // namespace

// Held by shared pointer, because the exit hook keeps its own reference and may run when the
// Isolated is gone. The mutex guards `status`, which is empty after a successful load; the
// counters are atomic. `missed_closed` sums the missed blocks of links that reload has closed.
struct Isolated::Vero {
  std::mutex mutex;
  std::optional<std::pair<engine::ExtState, std::string>> status;
  std::atomic<std::uint32_t> crashes{0};
  std::atomic<std::uint64_t> missed_closed{0};
};

std::optional<std::filesystem::path> helper_path() { return client::helper_path(); }

// Read once, at the first call; later changes to the variable have no effect. "0.7" gives 0.7, "2"
// and "inf" give 0.95, "-1" gives 0.05, and "50%" gives 0.5 because of the trailing character.
double budget() {
  static const double value = [] {
    const char* env = std::getenv("TEMBRIX_ISOLATE_BUDGET");
    if (env == nullptr || *env == '\0' || util::mended_utf8(env) != env) return 0.5;
    // Digits with a fraction and an exponent, or an infinity; no hexadecimal form.
    if (std::strpbrk(env, "xX") != nullptr) return 0.5;
    char* end = nullptr;
    const double v = std::strtod(env, &end);
    // strtod skips leading blanks, so they are refused by hand. NaN is refused too: it compares
    // false with both limits and would pass through the clamp.
    if (end == env || *end != '\0' || std::isspace(static_cast<unsigned char>(*env)) || std::isnan(v))
      return 0.5;
    return std::clamp(v, 0.05, 0.95);
  }();
  return value;
}

namespace {

std::mutex g_instances_mutex;
// Weak pointers, so that being listed does not keep a plugin or its helper alive. Guarded by the
// mutex above.
std::vector<std::weak_ptr<Isolated>> g_instances;

void remember(const std::shared_ptr<Isolated>& p) {
  std::lock_guard lock(g_instances_mutex);
  std::erase_if(g_instances, [](const std::weak_ptr<Isolated>& w) { return w.expired(); });
  g_instances.push_back(p);
}

}  // namespace

std::vector<std::shared_ptr<Isolated>> instances() {
  std::lock_guard lock(g_instances_mutex);
  std::erase_if(g_instances, [](const std::weak_ptr<Isolated>& w) { return w.expired(); });
  std::vector<std::shared_ptr<Isolated>> out;
  // The last owner may let go between the pruning and this loop, so each lock is tested again. The
  // returned pointers keep their plugins alive for as long as the caller holds them.
  for (const auto& w : g_instances)
    if (auto p = w.lock()) out.push_back(std::move(p));
  return out;
}

void Isolated::debug_crash_in(std::uint32_t rounds) {
  // 0 would switch the countdown off; the soonest crash is the next round.
  if (auto l = link()) l->crash_after(std::max<std::uint32_t>(rounds, 1));
}

util::Result<std::shared_ptr<Isolated>> Isolated::open(std::string_view uid, std::string_view name,
                                                       bool instrument, std::uint32_t max_block,
                                                       std::shared_ptr<crashlog::CrashLog> crashes,
                                                       double sample_rate) {
  // The constructor is private, which rules out make_shared.
  std::shared_ptr<Isolated> p(new Isolated());
  p->uid_ = std::string(uid);
  p->name_ = std::string(name);
  p->instrument_.store(instrument);
  p->max_block_ = max_block;
  p->sample_rate_ = sample_rate;
  p->crashes_ = std::move(crashes);
  p->vero_ = std::make_shared<Vero>();
  // Without a crash log the count is 0 and the load is tried. After two crashes in a row no helper
  // is started here; reload calls start directly and so gets past this check.
  const std::uint32_t row = p->crashes_ ? p->crashes_->get(uid).load_crashes_in_a_row : 0;
  if (row >= 2) {
    p->vero_->status = {engine::ExtState::held,
                        p->name_ + " crashed while loading the last " + std::to_string(row) +
                            " times, so it was left switched off. Reload to try it again."};
    remember(p);
    return p;
  }
  // Listed only once opened: a plugin whose helper could not be started is dropped unseen.
  if (auto started = p->start(); !started) return util::fail(started.error());
  remember(p);
  return p;
}

// The audio thread's pointer is withdrawn first. The link is moved out under the lock but closed
// after it, so `link_mutex_` is not held while the helper shuts down.
Isolated::~Isolated() {
  live_.store(nullptr);
  std::shared_ptr<client::RemotePlugin> link;
  {
    std::lock_guard lock(link_mutex_);
    link = std::move(link_);
    retired_.clear();
  }
  if (link) link->close();
}

// Static, with all it needs passed in, so it does not depend on the Isolated still existing. An
// expected exit is ignored, and a crash while loading is left to start, which would otherwise
// count it a second time.
void Isolated::report_crash(Vero& vero, const std::shared_ptr<crashlog::CrashLog>& crashes,
                            const std::string& uid, const std::string& name, const client::ExitInfo& exit) {
  if (!exit.unexpected || exit.while_loading) return;
  vero.crashes.fetch_add(1);
  if (crashes) crashes->record_crash(uid, false, exit.text);
  {
    std::lock_guard lock(vero.mutex);
    vero.status = {engine::ExtState::crashed, name + " crashed: its process " + exit.text + "."};
  }
  std::fprintf(stderr, "tembrix: plugin '%s' crashed: its process %s\n", name.c_str(), exit.text.c_str());
}

// Has three outcomes. A loaded plugin has its link published; a crash while loading also returns
// success, but with no link and a status that tells of it; a failure without exit information
// returns an error. Callers that need a running helper must therefore check link() as well.
util::Status Isolated::start() {
  // The hook captures copies and not `this`, since it runs on another thread and can come after
  // the destructor.
  std::shared_ptr<Vero> vero = vero_;
  std::shared_ptr<crashlog::CrashLog> crashes = crashes_;
  const std::string uid = uid_, name = name_;
  // Runs on the link thread once the helper has ended; a crash while loading is start's.
  auto on_exit = [vero, crashes, uid, name](const client::ExitInfo& exit) {
    report_crash(*vero, crashes, uid, name, exit);
  };
  auto loaded =
      client::RemotePlugin::load_guarded(uid_, max_block_, on_exit, k_load_timeout, sample_rate_, false);
  if (auto* err = std::get_if<client::LoadError>(&loaded)) {
    if (err->stopped) {
      // Not a crash: what the plugin shows until it is reloaded (an insert fails at once).
      std::lock_guard lock(vero_->mutex);
      vero_->status = {engine::ExtState::unresponsive,
                       name_ + " did not answer while loading, so it was stopped. Reload tries it again."};
    }
    if (!err->exit) return util::fail(err->message);
    const std::string how = err->exit->text;
    vero_->crashes.fetch_add(1);
    if (crashes_) crashes_->record_crash(uid_, true, how);
    {
      std::lock_guard lock(vero_->mutex);
      vero_->status = {engine::ExtState::crashed, name_ + " crashed while loading: its process " + how + "."};
    }
    std::fprintf(stderr, "tembrix: plugin '%s' crashed while loading: its process %s\n", name_.c_str(),
                 how.c_str());
    return {};
  }
  auto link = std::get<std::shared_ptr<client::RemotePlugin>>(std::move(loaded));
  if (crashes_) crashes_->record_loaded(uid_);
  // Set before `live_` is stored below: an audio thread that sees the new link then also sees the
  // matching flag.
  instrument_.store(link->info().is_instrument, std::memory_order_relaxed);
  {
    std::lock_guard lock(params_mutex_);
    params_ = to_ext_params(link->info().params);
  }
  {
    std::lock_guard lock(vero_->mutex);
    vero_->status.reset();
  }
  // `link_` takes ownership before `live_` is set, so the raw pointer is published only when
  // something here owns the link.
  std::lock_guard lock(link_mutex_);
  if (link_) retired_.push_back(link_);
  link_ = link;
  live_.store(link.get());
  return {};
}

// The returned copy keeps the link object alive for the caller even if reload replaces it
// meanwhile; the helper behind it may still end at any moment.
std::shared_ptr<client::RemotePlugin> Isolated::link() const {
  std::lock_guard lock(link_mutex_);
  return link_;
}

void Isolated::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept {
  // Read once, so the whole block uses one link. If reload swaps links during the block, the old
  // one is parked in `retired_` and not destroyed at once, because this pointer may still be in
  // use.
  client::RemotePlugin* link = live_.load(std::memory_order_acquire);
  bool ok = false;
  if (link != nullptr) {
    std::array<AhMidiEvent, k_max_events> events;
    const std::size_t n = std::min(ctx.events.size(), k_max_events);
    for (std::size_t i = 0; i < n; ++i) {
      const dsp::MidiEvent& e = ctx.events[i];
      events[i] = AhMidiEvent{static_cast<std::int32_t>(e.offset), {e.data[0], e.data[1], e.data[2]}, e.len};
    }
    const AhTransport t = transport(ctx);
    const double rate = std::max(1.0, static_cast<double>(ctx.sample_rate));
    // For 512 frames at 48000 Hz and a budget of 0.5 the wait is about 5.33 ms. For 16 frames it
    // would be about 0.17 ms, which the next step raises to 0.3 ms. The floor of 1 on the rate
    // avoids a division by zero.
    std::int64_t deadline =
        static_cast<std::int64_t>(budget() * static_cast<double>(left.size()) / rate * 1e9);
    deadline = std::max(deadline, k_min_deadline_ns);
    if (offline_.load(std::memory_order_relaxed)) deadline = k_offline_deadline_ns;
    ok = link->process(left, right, std::span(events.data(), n), t, deadline) ==
         client::ProcessOutcome::Processed;
  }
  // Reached with no link as well as with a block the helper did not finish in time. An instrument
  // is silenced; an effect's buffers are not touched here, so without a link its input passes
  // through.
  if (!ok && instrument_.load(std::memory_order_relaxed)) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
  }
}

// Waits up to 5 seconds for the helper, and the answer is ignored. The catch is needed because an
// exception that leaves a noexcept function ends the application.
void Isolated::reset() noexcept {
  try {
    if (auto l = link()) (void)l->request("reset", nlohmann::json::object(), {}, std::chrono::seconds(5));
  } catch (...) {
    // Out of memory while asking: the plugin keeps its tails, nothing worse.
  }
}

// The flag is kept here as well as sent, because process picks its deadline from it.
void Isolated::set_offline(bool offline) noexcept {
  offline_.store(offline);
  try {
    if (auto l = link()) l->set_offline(offline);
  } catch (...) {
  }
}

void Isolated::set_param_rt(std::uint32_t index, double value) noexcept {
  if (client::RemotePlugin* link = live_.load(std::memory_order_acquire))
    link->queue_param(index, static_cast<float>(value));
}

// Values are limited to 0..1, so 1.5 is sent as 1. While the helper is down the change is dropped
// and is not added to the saved state.
void Isolated::set_param(std::uint32_t index, double value) {
  // Over the request line, ahead of any later request: the helper has it before it answers.
  if (auto l = link(); l && !l->is_gone())
    l->set_param(index, std::clamp(static_cast<float>(value), 0.0f, 1.0f));
}

// A crash does not clear `live_`; reload and the destructor do. After a crash this is therefore
// what the old link still reports, and with no link published it is 0.
std::uint32_t Isolated::latency() const noexcept {
  client::RemotePlugin* link = live_.load(std::memory_order_acquire);
  return link != nullptr ? link->latency() : 0;
}

// The helper is asked before `params_mutex_` is taken. If it is down or does not answer, the rows
// from the last successful answer or load are returned, so the list survives a crash.
std::vector<engine::ExtParam> Isolated::params() {
  if (auto l = link(); l && !l->is_gone()) {
    if (auto list = l->params()) {
      std::vector<engine::ExtParam> fresh = to_ext_params(*list);
      std::lock_guard lock(params_mutex_);
      params_ = std::move(fresh);
    }
  }
  std::lock_guard lock(params_mutex_);
  return params_;
}

std::optional<double> Isolated::value_for_text(std::uint32_t index, std::string_view text) {
  auto l = running_link();
  if (!l) return std::nullopt;
  auto r = l->value_for_text(index, text);
  // Two ways to have no value: the request failed, or it succeeded and the text has no value for
  // this parameter.
  if (!r || !*r) return std::nullopt;
  return static_cast<double>(**r);
}

std::optional<engine::ExtStatus> Isolated::status() {
  engine::ExtStatus s;
  s.isolated = true;
  s.crashes = vero_->crashes.load();
  auto l = link();
  // Counts across reloads: 3 missed on closed links and 2 on the present one give 5.
  s.missed_blocks = vero_->missed_closed.load() + (l ? l->missed() : 0);
  // Tested before the plain running case, because a stalled helper has not ended and would
  // otherwise be reported as ok.
  if (l && !l->is_gone() && l->is_stalled()) {
    s.state = engine::ExtState::unresponsive;
    s.detail = name_ + " stopped answering. Reload restarts it with its last settings.";
  } else if (l && !l->is_gone()) {
    s.state = engine::ExtState::ok;
  } else {
    std::lock_guard lock(vero_->mutex);
    if (vero_->status) {
      s.state = vero_->status->first;
      s.detail = vero_->status->second;
    } else {
      // Used when no helper runs and no status text has been stored.
      s.state = engine::ExtState::crashed;
      s.detail = name_ + " crashed: its process ended.";
    }
  }
  if (l && !l->is_gone()) s.pid = static_cast<std::uint32_t>(l->pid());
  return s;
}

std::vector<std::uint8_t> Isolated::get_state() {
  // The helper is asked with no lock held; the answer (or its last snapshot) is kept.
  std::optional<std::vector<std::uint8_t>> fresh;
  if (auto l = link()) {
    if (auto got = l->get_state()) {
      fresh = std::move(*got);
    } else {
      fresh = l->last_state();
    }
  }
  std::lock_guard lock(state_mutex_);
  // Replaced only when there is something newer, so a helper that ended without a snapshot does
  // not erase the state kept from an earlier call. With no state at all the answer is empty.
  if (fresh) saved_state_ = std::move(*fresh);
  return saved_state_.value_or(std::vector<std::uint8_t>{});
}

// Empty input is ignored and so cannot wipe the saved state. The bytes are stored before they are
// sent: if the helper is down or refuses them, the next reload can still try them.
void Isolated::set_state(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(state_mutex_);
    saved_state_ = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }
  if (auto l = link()) {
    if (auto r = l->set_state(bytes); !r) {
      std::fprintf(stderr, "tembrix: restoring '%s': %s\n", name_.c_str(), r.error().c_str());
    }
  }
}

util::Status Isolated::reload() {
  // Held to the end, so two reloads cannot run at once and start two helpers. It is separate from
  // `link_mutex_`, which other control calls need meanwhile.
  std::lock_guard reload_lock(reload_mutex_);
  std::shared_ptr<client::RemotePlugin> old;
  {
    std::lock_guard lock(link_mutex_);
    // Frees the link parked by the previous reload. From the store to `live_` below until start
    // publishes a new link, blocks run as if the plugin were down.
    retired_.clear();
    old = std::move(link_);
    live_.store(nullptr);
  }
  if (old) {
    // The answer is dropped here on purpose: the state is taken from last_state next, which also
    // serves a helper that has ended or stalled and is therefore not asked.
    if (!old->is_gone() && !old->is_stalled()) (void)old->get_state();
    if (auto last = old->last_state()) {
      std::lock_guard lock(state_mutex_);
      saved_state_ = std::move(*last);
    }
    // Carried over before the link goes, otherwise the missed blocks in the status would fall back
    // to those of the new link.
    vero_->missed_closed.fetch_add(old->missed());
    old->close();
    std::lock_guard lock(link_mutex_);
    retired_.push_back(std::move(old));
  }
  if (auto started = start(); !started) return started;
  // start also succeeds when the plugin crashed while loading, so the missing link is what shows
  // it; the stored status text then becomes the error.
  auto l = link();
  if (!l) {
    std::lock_guard lock(vero_->mutex);
    return util::fail(vero_->status ? vero_->status->second : std::string("it did not start"));
  }
  // Sent from a copy: no request to the helper waits while the state lock is held.
  std::optional<std::vector<std::uint8_t>> saved;
  {
    std::lock_guard lock(state_mutex_);
    saved = saved_state_;
  }
  // If the restore fails, an error is returned although the new helper keeps running and its link
  // stays published.
  if (saved && !saved->empty()) {
    if (auto r = l->set_state(*saved); !r) {
      return util::fail("it started, but its settings could not be restored: " + r.error());
    }
  }
  return {};
}

void Isolated::show_editor(std::string_view title) {
  // A link whose helper has ended still answers, with how it ended.
  auto l = link();
  if (!l) {
    std::fprintf(stderr, "tembrix: '%s' is not running; reload it first\n", name_.c_str());
    return;
  }
  if (auto r = l->show_editor(title); !r)
    std::fprintf(stderr, "tembrix: plugin window: %s\n", r.error().c_str());
}

std::shared_ptr<plugdrive::EditorDriver> Isolated::editor_driver() { return shared_from_this(); }

std::shared_ptr<client::RemotePlugin> Isolated::running_link() const {
  auto l = link();
  return l && !l->is_gone() ? l : nullptr;
}

std::string Isolated::not_running() const { return "'" + name_ + "' is not running; reload it first"; }

util::Result<engine::ExtPrograms> Isolated::programs() {
  // Down or not answering: no programs.
  auto l = running_link();
  // Reported as a successful answer with current -1 and no names, not as an error.
  if (!l) return engine::ExtPrograms{-1, {}};
  auto p = l->programs();
  if (!p) return engine::ExtPrograms{-1, {}};
  return engine::ExtPrograms{p->current, std::move(p->names)};
}

util::Status Isolated::set_program(std::uint32_t index) {
  auto l = link();
  if (!l) return util::fail("'" + name_ + "' is not running");
  if (auto r = l->set_program(index); !r) return r;
  // The chosen program is the state a reload restores.
  if (auto got = l->get_state()) {
    std::lock_guard lock(state_mutex_);
    saved_state_ = std::move(*got);
  }
  return {};
}

util::Status Isolated::open_quiet(std::string_view title) {
  auto l = running_link();
  if (!l) return util::fail(not_running());
  return l->editor_open_quiet(title);
}

// Waits up to 10 seconds for the helper and ignores the outcome, since there is no way to report
// it.
void Isolated::close_quiet() {
  if (auto l = running_link())
    (void)l->request("editor_close_quiet", nlohmann::json::object(), {}, std::chrono::seconds(10));
}

util::Result<plugdrive::Shot> Isolated::capture(bool text_wanted, double scale) {
  auto l = running_link();
  if (!l) return util::fail(not_running());
  // The text search is part of the request, so its boxes come back with the image; the plugin
  // inside the application runs that search itself after the capture.
  auto r = l->editor_capture(scale, text_wanted);
  if (!r) return util::fail(r.error());
  return to_drive_shot(std::move(r->shot), std::move(r->texts));
}

util::Result<nlohmann::json> Isolated::input(const nlohmann::json& gesture) {
  auto l = running_link();
  if (!l) return util::fail(not_running());
  return l->editor_input(gesture);
}

util::Result<nlohmann::json> Isolated::windows() {
  auto l = running_link();
  if (!l) return nlohmann::json();
  // A request that fails reads as no windows.
  auto windows = l->editor_windows();
  return windows ? std::move(*windows) : nlohmann::json();
}

}  // namespace plugins::isolated
