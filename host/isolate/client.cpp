#include "host/isolate/client.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/scan/driver.h"
#include "host/sys/unix.h"

extern char** environ;

namespace host::isolate::client {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr auto k_spin = std::chrono::microseconds(60);
// How a request that met no answer in time begins.
constexpr std::string_view k_no_answer = "plugin process did not answer '";

std::string os_error(int e) {
  return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")";
}

std::string seconds_text(std::chrono::milliseconds d) {
  const double s = static_cast<double>(d.count()) / 1000.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", s);
  return buf;
}

RemoteInfo read_info(const Json& j) {
  RemoteInfo r;
  r.name = j.value("name", std::string());
  r.vendor = j.value("vendor", std::string());
  r.is_instrument = j.value("is_instrument", false);
  r.accepts_midi = j.value("accepts_midi", false);
  r.has_editor = j.value("has_editor", false);
  r.main_inputs = j.value("main_inputs", 0u);
  r.main_outputs = j.value("main_outputs", 0u);
  r.latency = j.value("latency", 0u);
  if (auto it = j.find("params"); it != j.end()) {
    if (auto params = read_params(it->dump())) r.params = std::move(*params);
  }
  return r;
}

}  // namespace

std::string gone_text(const std::optional<ExitInfo>& exit) {
  return exit ? "plugin process " + exit->text : std::string("plugin process is gone");
}

std::optional<std::filesystem::path> helper_path() {
  return scan::find_helper(std::nullopt, "TEMBRIX_PLUGIN_HELPER");
}

std::variant<std::shared_ptr<RemotePlugin>, LoadError> RemotePlugin::load_guarded(
    std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
    double sample_rate, bool background) {
  return load_guarded(uid, max_block, std::move(on_exit), load_timeout, nullptr, sample_rate, background);
}

std::variant<std::shared_ptr<RemotePlugin>, LoadError> RemotePlugin::load_guarded(
    std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
    LoadGuard guard, double sample_rate, bool background) {
  auto helper = helper_path();
  if (!helper) return LoadError{std::string(uid) + ": no plugin helper executable available", std::nullopt};
  auto region = shm::Region::create();
  if (!region) return LoadError{std::string(uid) + ": " + region.error(), std::nullopt};
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    return LoadError{std::string(uid) + ": control socket: " + os_error(errno), std::nullopt};
  }
  // The child's ends, first moved above the numbers they must take, then put at 3 and 4
  // (dup2 clears close-on-exec on the copies only).
  const int child_sock = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
  const int child_block = ::fcntl((*region)->fd(), F_DUPFD_CLOEXEC, 10);
  ::close(sv[1]);
  // A process group of its own, so that whatever the plugin starts ends with the helper.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, child_sock, 3);
  posix_spawn_file_actions_adddup2(&fa, child_block, 4);
  const std::string exe = helper->string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--tembrix-plugin-host"),
                          const_cast<char*>("3"), const_cast<char*>("4"), nullptr};
  pid_t pid = -1;
  // The load's time runs from here: the helper's first answer includes its own start.
  const auto started = Clock::now();
  const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(child_sock);
  ::close(child_block);
  if (rc != 0) {
    ::close(sv[0]);
    return LoadError{std::string(uid) + ": could not start " + exe + ": " + os_error(rc), std::nullopt};
  }
  std::shared_ptr<RemotePlugin> p(new RemotePlugin());
  p->uid_ = std::string(uid);
  p->pid_ = pid;
  p->fd_ = sv[0];
  p->region_ = std::move(*region);
  p->on_exit_ = std::move(on_exit);
  p->link_ = std::thread(&RemotePlugin::link_loop, p.get());
  // The guard's reason, when it found one; it wins over whatever the load request gives.
  struct Verdict {
    std::mutex mutex;
    std::optional<std::string> reason;
    bool decided = false;  // the load has taken its answer: the watchdog may no longer kill
  };
  auto verdict = std::make_shared<Verdict>();
  if (guard) {
    std::weak_ptr<RemotePlugin> weak = p;
    try {
      std::thread([weak, guard = std::move(guard), verdict] {
        pthread_setname_np(pthread_self(), "tembrix-plugin-guard");
        for (;;) {
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          auto plugin = weak.lock();
          if (!plugin || !plugin->loading_.load(std::memory_order_acquire) || plugin->gone()) return;
          if (auto reason = guard(plugin->pid_)) {
            std::lock_guard lock(verdict->mutex);
            if (verdict->decided) return;
            verdict->reason = std::move(reason);
            plugin->kill_quietly();
            return;
          }
        }
      }).detach();
    } catch (const std::system_error&) {
      // No watchdog: the load runs unguarded.
    }
  }
  Json fields{{"uid", uid},
              {"sample_rate", sample_rate},
              {"block", std::min<std::uint32_t>(max_block, 4096)},
              {"background", background}};
  auto reply = p->request_until("load", fields, {}, started + load_timeout, load_timeout, nullptr);
  // A load not answered in time: the helper is of no use and is stopped, which is no crash.
  const bool unanswered = !reply && !p->gone() && reply.error().starts_with(k_no_answer);
  if (unanswered) p->kill_quietly();
  {
    std::lock_guard lock(verdict->mutex);
    verdict->decided = true;
    if (verdict->reason) {
      p->loading_.store(false);  // the watchdog ends at its next look
      p->close();
      return LoadError{std::string(uid) + ": " + *verdict->reason, std::nullopt};
    }
  }
  if (!reply) {
    std::optional<ExitInfo> exit;
    {
      std::unique_lock lock(p->mutex_);
      // A helper that died answers no more: wait for the link thread to learn how it ended.
      p->cv_.wait_for(lock, std::chrono::seconds(5), [&] { return p->exit_.has_value() || !p->gone(); });
      exit = p->exit_;
    }
    if (exit && !p->closing_.load() && !p->timed_out_.load()) {
      exit->while_loading = true;
      LoadError e{std::string(uid) + ": " + gone_text(exit), exit};
      p->close();
      return e;
    }
    p->close();
    // A refused load already names the uid (the wrapper's words); the link's own errors do not.
    const std::string prefix = std::string(uid) + ": ";
    return LoadError{reply.error().rfind(prefix, 0) == 0 ? reply.error() : prefix + reply.error(),
                     std::nullopt, unanswered};
  }
  p->info_ = read_info(*reply);
  p->latency_.store(p->info_.latency);
  p->loading_.store(false);
  return p;
}

RemotePlugin::~RemotePlugin() {
  close();
  // The last reference may go on the link thread itself (from the exit hook).
  if (link_.joinable()) {
    if (link_.get_id() == std::this_thread::get_id()) {
      link_.detach();
    } else {
      link_.join();
    }
  }
}

void RemotePlugin::link_loop() {
  pthread_setname_np(pthread_self(), "tembrix-plugin-link");
  for (;;) {
    auto frame = read_frame(fd_, [this](const Json& j) -> std::uint32_t {
      if (j.is_object() && j.value("ev", std::string()) == "state") return k_max_payload;
      if (j.is_object() && j.contains("id") && j["id"].is_number_unsigned()) {
        std::lock_guard lock(mutex_);
        auto it = ops_.find(j["id"].get<std::uint64_t>());
        if (it != ops_.end() && (it->second == "get_state" || it->second == "editor_capture"))
          return k_max_payload;
      }
      return 0;
    });
    if (!frame) break;
    const Json& j = frame->json;
    if (!j.is_object()) continue;
    if (j.contains("ev")) {
      const std::string ev = j.value("ev", std::string());
      if (ev == "state") {
        std::lock_guard lock(mutex_);
        last_state_ = std::move(frame->payload);
      } else if (ev == "latency") {
        latency_.store(j.value("latency", 0u));
      }
      continue;
    }
    if (!j.contains("id") || !j["id"].is_number_unsigned()) continue;
    const std::uint64_t id = j["id"].get<std::uint64_t>();
    if (j.contains("latency") && j["latency"].is_number_unsigned())
      latency_.store(j["latency"].get<std::uint32_t>());
    std::lock_guard lock(mutex_);
    auto it = waiters_.find(id);
    if (it == waiters_.end()) continue;
    it->second->frame = std::move(*frame);
    it->second->done = true;
    cv_.notify_all();
  }
  reap();
}

void RemotePlugin::reap() {
  int status = 0;
  // After "quit" or a broken socket the helper ends at once; one that does not is killed.
  const auto until = Clock::now() + std::chrono::seconds(2);
  pid_t r = 0;
  while ((r = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (r == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  // Whatever the plugin started goes with it.
  ::kill(-pid_, SIGKILL);
  ExitInfo info;
  info.text = sys::unix::exit_text(status);
  info.unexpected = !closing_.load() && !timed_out_.load();
  info.while_loading = loading_.load();
  // The hook first, so that whoever sees the link gone also sees what the hook recorded.
  if (on_exit_) on_exit_(info);
  {
    std::lock_guard lock(mutex_);
    exit_ = info;
    gone_.store(true, std::memory_order_release);
    cv_.notify_all();
  }
  // An audio round waiting for the helper learns at once that no answer will come.
  shm::wake_one(region_->block().done);
}

util::Result<Json> RemotePlugin::request(const std::string& op, Json fields,
                                         const std::vector<std::uint8_t>& payload,
                                         std::chrono::milliseconds timeout,
                                         std::vector<std::uint8_t>* reply_payload) {
  return request_until(op, std::move(fields), payload, Clock::now() + timeout, timeout, reply_payload);
}

util::Result<Json> RemotePlugin::request_until(const std::string& op, Json fields,
                                               const std::vector<std::uint8_t>& payload,
                                               Clock::time_point until, std::chrono::milliseconds said,
                                               std::vector<std::uint8_t>* reply_payload) {
  if (gone()) return util::fail(gone_text(exit_info()));
  auto waiter = std::make_shared<Waiter>();
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    waiters_[id] = waiter;
    ops_[id] = op;
  }
  fields["id"] = id;
  fields["op"] = op;
  util::Status sent;
  {
    std::lock_guard lock(write_mutex_);
    sent = write_frame(fd_, fields, payload);
  }
  std::unique_lock lock(mutex_);
  auto forget = [&] {
    waiters_.erase(id);
    ops_.erase(id);
  };
  if (!sent) {
    forget();
    if (gone()) return util::fail(gone_text(exit_));
    return util::fail("plugin process is not answering (" + sent.error() + ")");
  }
  cv_.wait_until(lock, until, [&] { return waiter->done || gone(); });
  forget();
  if (!waiter->done) {
    if (gone()) return util::fail(gone_text(exit_));
    // A busy machine may answer later: the link stays, the late reply is dropped.
    return util::fail(std::string(k_no_answer) + op + "' within " + seconds_text(said) + " s");
  }
  const Json& j = waiter->frame.json;
  if (!j.value("ok", false)) {
    return util::fail(j.contains("error") && j["error"].is_string()
                          ? j["error"].get<std::string>()
                          : std::string("plugin process refused the request"));
  }
  if (reply_payload != nullptr) *reply_payload = std::move(waiter->frame.payload);
  return j;
}

void RemotePlugin::set_param(std::uint32_t index, float value) {
  if (gone()) return;
  std::lock_guard lock(write_mutex_);
  (void)write_frame(fd_, Json{{"op", "set_param"}, {"index", index}, {"value", value}});
}

util::Result<std::vector<std::uint8_t>> RemotePlugin::get_state() {
  std::vector<std::uint8_t> bytes;
  auto r = request("get_state", Json::object(), {}, std::chrono::seconds(20), &bytes);
  if (!r) return util::fail(r.error());
  std::lock_guard lock(mutex_);
  last_state_ = bytes;
  return bytes;
}

util::Status RemotePlugin::set_state(std::span<const std::uint8_t> bytes) {
  auto r = request("set_state", Json::object(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  if (!r) return util::fail(r.error());
  return {};
}

std::optional<std::vector<std::uint8_t>> RemotePlugin::last_state() {
  std::lock_guard lock(mutex_);
  return last_state_;
}

void RemotePlugin::close() {
  if (closing_.exchange(true)) return;
  if (!gone()) {
    std::lock_guard lock(write_mutex_);
    (void)write_frame(fd_, Json{{"op", "quit"}});
  }
  ::shutdown(fd_, SHUT_RDWR);
  if (link_.joinable() && link_.get_id() != std::this_thread::get_id()) link_.join();
  ::close(fd_);
  fd_ = -1;
}

void RemotePlugin::kill_quietly() noexcept {
  timed_out_.store(true);
  if (gone()) return;
  // The whole group: a program the plugin started may hold the helper's socket open, and
  // the link would then never see the helper end.
  ::kill(pid_, SIGKILL);
  ::kill(-pid_, SIGKILL);
}

util::Result<std::vector<ParamInfo>> RemotePlugin::params() {
  auto r = request("params", Json::object(), {}, std::chrono::seconds(5));
  if (!r) return util::fail(r.error());
  const auto it = r->find("params");
  return read_params(it == r->end() ? std::string("null") : it->dump());
}

util::Result<std::optional<float>> RemotePlugin::value_for_text(std::uint32_t index, std::string_view text) {
  auto r = request("value_for_text", Json{{"index", index}, {"text", text}}, {}, std::chrono::seconds(5));
  if (!r) return util::fail(r.error());
  const auto it = r->find("value");
  if (it == r->end() || !it->is_number()) return std::optional<float>();
  return std::optional<float>(it->get<float>());
}

util::Result<Programs> RemotePlugin::programs() {
  auto r = request("programs", Json::object(), {}, std::chrono::seconds(10));
  if (!r) return util::fail(r.error());
  const auto it = r->find("programs");
  return read_programs(it == r->end() ? std::string("null") : it->dump());
}

util::Status RemotePlugin::set_program(std::uint32_t index) {
  auto r = request("set_program", Json{{"index", index}}, {}, std::chrono::seconds(20));
  if (!r) return util::fail(r.error());
  return {};
}

util::Status RemotePlugin::show_editor(std::string_view title) {
  auto r = request("show_editor", Json{{"title", title}}, {}, std::chrono::seconds(20));
  if (!r) return util::fail(r.error());
  return {};
}

util::Status RemotePlugin::editor_open_quiet(std::string_view title) {
  auto r = request("editor_open_quiet", Json{{"title", title}}, {}, std::chrono::seconds(20));
  if (!r) return util::fail(r.error());
  return {};
}

util::Result<Json> RemotePlugin::editor_input(const Json& gesture) {
  return request("editor_input", Json{{"gesture", gesture}}, {}, std::chrono::seconds(20));
}

util::Result<RemoteShot> RemotePlugin::editor_capture(double scale, bool ocr) {
  std::vector<std::uint8_t> png;
  auto r =
      request("editor_capture", Json{{"scale", std::isfinite(scale) ? Json(scale) : Json()}, {"ocr", ocr}},
              {}, std::chrono::seconds(20), &png);
  if (!r) return util::fail(r.error());
  const auto shot_it = r->find("shot");
  auto shot = editor::read_shot(shot_it == r->end() ? Json() : *shot_it);
  if (!shot) return util::fail(shot.error());
  RemoteShot out;
  out.shot = std::move(*shot);
  out.shot.png = std::move(png);
  // Text boxes that do not read are no failure: the capture stands without them.
  if (const auto t = r->find("texts"); t != r->end() && !t->is_null()) {
    if (auto boxes = editor::read_text_boxes(*t)) out.texts = std::move(*boxes);
  }
  return out;
}

Json RemotePlugin::editor_windows() {
  auto r = request("editor_windows", Json::object(), {}, std::chrono::seconds(5));
  if (!r) return Json();
  const auto it = r->find("windows");
  return it == r->end() ? Json() : *it;
}

void RemotePlugin::set_offline(bool offline) {
  (void)request("set_offline", Json{{"offline", offline}}, {}, std::chrono::seconds(5));
}

std::optional<ExitInfo> RemotePlugin::exit_info() {
  std::lock_guard lock(mutex_);
  return exit_;
}

void RemotePlugin::queue_param(std::uint32_t index, float value) noexcept {
  value = std::clamp(value, 0.0f, 1.0f);
  for (std::uint32_t i = 0; i < pending_count_; ++i) {
    if (pending_[i].index == index) {
      pending_[i].value = value;
      return;
    }
  }
  if (pending_count_ < shm::k_max_params) pending_[pending_count_++] = shm::ParamChange{index, value};
}

ProcessOutcome RemotePlugin::process(std::span<float> left, std::span<float> right,
                                     std::span<const AhMidiEvent> events, const AhTransport& transport,
                                     std::int64_t deadline_ns) noexcept {
  if (gone()) return ProcessOutcome::gone;
  shm::Block& b = region_->block();
  if (stalled_.load(std::memory_order_relaxed)) {
    if (b.done.load(std::memory_order_acquire) != last_request_) {
      missed_.fetch_add(1, std::memory_order_relaxed);
      return ProcessOutcome::late;
    }
    stalled_.store(false, std::memory_order_relaxed);
  }
  const std::size_t total = std::min(left.size(), right.size());
  bool all_valid = true;
  for (std::size_t at = 0; at < total || (total == 0 && at == 0); at += shm::k_max_frames) {
    if (total == 0) break;
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(total - at, shm::k_max_frames));
    std::memcpy(b.left, left.data() + at, n * sizeof(float));
    std::memcpy(b.right, right.data() + at, n * sizeof(float));
    std::uint32_t m = 0;
    for (const AhMidiEvent& e : events) {
      const auto off = static_cast<std::uint32_t>(e.offset);
      const bool last_round = at + n >= total;
      if (off < at || (!last_round && off >= at + n) || m >= shm::k_max_midi) continue;
      b.midi[m] = e;
      b.midi[m].offset = static_cast<std::int32_t>(off - at);
      ++m;
    }
    b.midi_count = m;
    std::memcpy(b.params, pending_, pending_count_ * sizeof(shm::ParamChange));
    b.param_count = pending_count_;
    pending_count_ = 0;
    b.frames = n;
    b.transport = transport;
    if (transport.playing != 0) {
      b.transport.sample_pos = transport.sample_pos + static_cast<std::int64_t>(at);
    }
    const std::uint32_t req = last_request_ + 1;
    last_request_ = req;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::nanoseconds(deadline_ns);
    b.request.store(req);
    if (b.helper_sleeping.load() != 0) shm::wake_one(b.request);
    // Spin briefly (the usual answer comes within microseconds), then sleep on the futex.
    std::uint32_t seen = b.done.load(std::memory_order_acquire);
    const auto spin = std::min<std::chrono::nanoseconds>(k_spin, std::chrono::nanoseconds(deadline_ns));
    while (seen != req && Clock::now() - start < spin) {
      __builtin_ia32_pause();
      seen = b.done.load(std::memory_order_acquire);
    }
    while (seen != req) {
      b.client_waiting.store(1);
      seen = b.done.load();
      if (seen == req) break;
      const auto left_ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
      if (left_ns <= 0 || gone()) {
        stalled_.store(true, std::memory_order_relaxed);
        missed_.fetch_add(1, std::memory_order_relaxed);
        return gone() ? ProcessOutcome::gone : ProcessOutcome::late;
      }
      shm::wait_on(b.done, seen, left_ns);
      seen = b.done.load(std::memory_order_acquire);
    }
    if (b.output_valid != 0) {
      std::memcpy(left.data() + at, b.left, n * sizeof(float));
      std::memcpy(right.data() + at, b.right, n * sizeof(float));
    } else {
      all_valid = false;
    }
  }
  return all_valid ? ProcessOutcome::processed : ProcessOutcome::unprocessed;
}

}  // namespace host::isolate::client
