#include "host/isolate/client.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include "engine/util/errno_text.h"
#include "host/isolate/helper.h"
#include "host/scan/driver.h"
#include "host/sys/unix.h"

extern char** environ;

namespace host::isolate::client {
namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t k_spin_ns = 60'000;          // spin this long before sleeping
constexpr std::int64_t k_tail_ns = 200'000;         // and again in the last stretch before the deadline
constexpr std::int64_t k_max_wait_ns = 20'000'000;  // no single wait is longer
constexpr std::uint64_t k_stall_ns = 750'000'000;   // a round outstanding this long: stalled
constexpr std::int64_t k_offline_deadline_ns = 20'000'000'000;
// How a request that met no answer in time begins.
constexpr std::string_view k_no_answer = "plugin process did not answer '";

// A hint to the processor inside a spin-wait: x86's pause, Arm's yield, nothing elsewhere.
inline void spin_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// Whole seconds as they are ("90"); a time-out below a second keeps its fraction ("0.3").
std::string seconds_text(std::chrono::milliseconds d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(d.count()) / 1000.0);
  return buf;
}

// The low 32 bits of a field that is a non-negative integer; none for anything else.
std::optional<std::uint32_t> low_u32(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_unsigned()) return std::nullopt;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// The reply to "load": every field but "latency" (0) and "params" (none) required.
util::Result<RemoteInfo> read_info(const Json& j) {
  RemoteInfo r;
  auto text = [&](const char* key, std::string& out) -> util::Status {
    const auto it = j.find(key);
    if (it == j.end()) return util::fail(fmt::format("missing field `{}`", key));
    if (!it->is_string()) return util::fail(fmt::format("field `{}` is not a string", key));
    out = it->get<std::string>();
    return {};
  };
  auto flag = [&](const char* key, bool& out) -> util::Status {
    const auto it = j.find(key);
    if (it == j.end()) return util::fail(fmt::format("missing field `{}`", key));
    if (!it->is_boolean()) return util::fail(fmt::format("field `{}` is not a boolean", key));
    out = it->get<bool>();
    return {};
  };
  auto count = [&](const char* key, std::uint32_t& out, bool required) -> util::Status {
    const auto it = j.find(key);
    if (it == j.end() && !required) return {};
    if (it == j.end()) return util::fail(fmt::format("missing field `{}`", key));
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 0xffffffffu)
      return util::fail(fmt::format("field `{}`: expected an integer from 0 to 4294967295", key));
    out = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    return {};
  };
  if (!j.is_object()) return util::fail(std::string("the plugin's description is not an object"));
  for (util::Status st : {text("name", r.name), text("vendor", r.vendor),
                          flag("is_instrument", r.is_instrument), flag("accepts_midi", r.accepts_midi),
                          flag("has_editor", r.has_editor), count("main_inputs", r.main_inputs, true),
                          count("main_outputs", r.main_outputs, true), count("latency", r.latency, false)})
    if (!st) return util::fail(st.error());
  if (auto it = j.find("params"); it != j.end() && !it->is_null()) {
    auto params = read_params(it->dump());
    if (!params) return util::fail(params.error());
    r.params = std::move(*params);
  }
  return r;
}

}  // namespace

std::string gone_text(const std::optional<ExitInfo>& exit) {
  return exit ? "plugin process " + exit->text : std::string("plugin process is gone");
}

std::optional<std::filesystem::path> helper_path() {
  if (const char* env = std::getenv("TEMBRIX_PLUGIN_HELPER"); env != nullptr)
    return std::filesystem::path(env);
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || self.empty()) return std::nullopt;
  if (helper::HELPER_MODE_READY.load(std::memory_order_acquire)) return self;
  return scan::sibling_helper(self);
}

namespace {

// After "quit" or a broken socket the helper ends at once; one that does not is killed after
// 60 looks 5 ms apart. True when `pid` was reaped, its wait status in `status`.
bool wait_or_kill(pid_t pid, int& status) {
  pid_t r = 0;
  for (int look = 0; look < 60; ++look) {
    r = ::waitpid(pid, &status, WNOHANG);
    if (r != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (r == pid) return true;
  ::kill(pid, SIGKILL);
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return r == pid;
}

// A started helper: its process, the program's end of its socket, and when it was started.
struct Spawned {
  pid_t pid = -1;
  int fd = -1;
  Clock::time_point started;
};

// Starts the helper at `helper` with its socket end on descriptor 3 and the shared block on 4.
util::Result<Spawned> spawn_helper(const std::filesystem::path& helper, const shm::Region& region) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    return util::fail("control socket: " + util::os_error_text(errno));
  }
  // The child's ends, first moved to 16 or above, clear of the numbers they must take, then
  // put at 3 and 4 (dup2 clears close-on-exec on the copies only).
  const int child_sock = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 16);
  const int sock_error = errno;
  const int child_block = child_sock < 0 ? -1 : ::fcntl(region.fd(), F_DUPFD_CLOEXEC, 16);
  const int block_error = errno;
  ::close(sv[1]);
  // Without both copies the helper would find other descriptors, or none, on 3 and 4.
  if (child_sock < 0 || child_block < 0) {
    if (child_sock >= 0) ::close(child_sock);
    ::close(sv[0]);
    return util::fail("could not start " + helper.string() + ": " +
                      util::os_error_text(child_sock < 0 ? sock_error : block_error));
  }
  // A process group of its own, so that whatever the plugin starts ends with the helper.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, child_sock, 3);
  posix_spawn_file_actions_adddup2(&fa, child_block, 4);
  // Standard input and output on the null device, standard error shared; no other descriptor.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&fa, 5);
  const std::string exe = helper.string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>("--tembrix-plugin-host"),
                          const_cast<char*>("3"), const_cast<char*>("4"), nullptr};
  pid_t pid = -1;
  // The load's time runs from here: the helper's first answer includes its own start.
  const Clock::time_point started = Clock::now();
  const int rc = ::posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(child_sock);
  ::close(child_block);
  if (rc != 0) {
    ::close(sv[0]);
    return util::fail("could not start " + exe + ": " + util::os_error_text(rc));
  }
  return Spawned{pid, sv[0], started};
}

}  // namespace

std::variant<std::shared_ptr<RemotePlugin>, LoadError> RemotePlugin::load_guarded(
    std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
    double sample_rate, bool background) {
  return load_guarded(uid, max_block, std::move(on_exit), load_timeout, nullptr, sample_rate, background);
}

std::variant<std::shared_ptr<RemotePlugin>, LoadError> RemotePlugin::load_guarded(
    std::string_view uid, std::uint32_t max_block, ExitHook on_exit, std::chrono::milliseconds load_timeout,
    LoadGuard guard, double sample_rate, bool background) {
  auto helper = helper_path();
  if (!helper) return LoadError{"no plugin helper executable available", std::nullopt};
  auto region = shm::Region::create();
  if (!region) return LoadError{region.error(), std::nullopt};
  auto spawned = spawn_helper(*helper, **region);
  if (!spawned) return LoadError{spawned.error(), std::nullopt};
  const pid_t pid = spawned->pid;
  const int fd = spawned->fd;
  const Clock::time_point started = spawned->started;
  // A helper that stops reading holds a writer at most this long.
  const timeval send_limit{2, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  std::shared_ptr<RemotePlugin> p(new RemotePlugin());
  p->uid_ = std::string(uid);
  p->pid_ = pid;
  p->fd_ = fd;
  p->region_ = std::move(*region);
  p->on_exit_ = std::move(on_exit);
  try {
    p->link_ = std::thread(&RemotePlugin::link_loop, p.get());
  } catch (const std::system_error& e) {
    // Nobody else would reap the helper: it is told to quit (as the plugin goes) and reaped here.
    LoadError failed{util::os_error_text(e.code().value()), std::nullopt};
    p.reset();
    int status = 0;
    (void)wait_or_kill(pid, status);
    return failed;
  }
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
          if (!plugin || !plugin->loading_.load(std::memory_order_acquire) || plugin->is_gone()) return;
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
  const bool unanswered = !reply && !p->is_gone() && reply.error().starts_with(k_no_answer);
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
      p->cv_.wait_for(lock, std::chrono::seconds(5), [&] { return p->exit_.has_value() || !p->is_gone(); });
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
  auto info = read_info(*reply);
  if (!info) {
    p->close();
    return LoadError{std::string(uid) + ": bad plugin info: " + info.error(), std::nullopt};
  }
  p->info_ = std::move(*info);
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
      if (j.is_object() && j.contains("ev") && j["ev"] == "state") return k_max_payload;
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
    const bool has_id = j.contains("id") && j["id"].is_number_unsigned();
    if (!has_id) {
      if (!j.contains("ev") || !j["ev"].is_string()) continue;
      const std::string ev = j["ev"].get<std::string>();
      if (ev == "state") {
        std::lock_guard lock(mutex_);
        last_state_ = std::move(frame->payload);
      } else if (ev == "latency") {
        latency_.store(low_u32(j, "latency").value_or(0));
      }
      continue;
    }
    const std::uint64_t id = j["id"].get<std::uint64_t>();
    std::lock_guard lock(mutex_);
    auto it = waiters_.find(id);
    // A reply nobody waits for (a late one, or an id never given) changes nothing: its
    // latency may be older than what the plugin has reported since.
    if (it == waiters_.end()) continue;
    if (auto latency = low_u32(j, "latency")) latency_.store(*latency);
    it->second->frame = std::move(*frame);
    it->second->done = true;
    cv_.notify_all();
  }
  reap();
}

void RemotePlugin::reap() {
  int status = 0;
  const bool reaped = wait_or_kill(pid_, status);
  // Whatever the plugin started goes with it.
  ::kill(-pid_, SIGKILL);
  ExitInfo info;
  if (reaped && WIFSIGNALED(status)) info.signal = WTERMSIG(status);
  if (reaped && WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    // The helper's own crash exit ends with 128 + the signal.
    if (code >= 129 && code <= 159) {
      info.signal = code - 128;
    } else {
      info.code = code;
    }
  }
  info.text = sys::unix::exit_text(info.signal, info.code);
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
  if (is_gone()) return util::fail(gone_text(exit_info()));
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
    if (is_gone()) return util::fail(gone_text(exit_));
    return util::fail("plugin process is not answering (" + sent.error() + ")");
  }
  cv_.wait_until(lock, until, [&] { return waiter->done || is_gone(); });
  forget();
  if (!waiter->done) {
    if (is_gone()) return util::fail(gone_text(exit_));
    // A busy machine may answer later: the link stays, the late reply is dropped.
    return util::fail(std::string(k_no_answer) + op + "' within " + seconds_text(said) + " s");
  }
  const Json& j = waiter->frame.json;
  const auto ok = j.find("ok");
  if (ok == j.end() || *ok != true) {
    return util::fail(j.contains("error") && j["error"].is_string()
                          ? j["error"].get<std::string>()
                          : std::string("plugin process refused the request"));
  }
  if (reply_payload != nullptr) *reply_payload = std::move(waiter->frame.payload);
  return j;
}

void RemotePlugin::set_param(std::uint32_t index, float value) {
  if (is_gone() || stalled_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(write_mutex_);
  (void)write_frame(fd_, Json{{"op", "set_param"}, {"index", index}, {"value", value}});
}

util::Result<std::vector<std::uint8_t>> RemotePlugin::get_state() {
  std::vector<std::uint8_t> bytes;
  auto r = request("get_state", Json::object(), {}, std::chrono::seconds(15), &bytes);
  if (!r) return util::fail(r.error());
  std::lock_guard lock(mutex_);
  last_state_ = bytes;
  return bytes;
}

util::Status RemotePlugin::set_state(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  auto r = request("set_state", Json::object(), copy, std::chrono::seconds(30));
  if (!r) return util::fail(r.error());
  // The plugin now holds these settings: they are the last known ones.
  std::lock_guard lock(mutex_);
  last_state_ = std::move(copy);
  return {};
}

std::optional<std::vector<std::uint8_t>> RemotePlugin::last_state() {
  std::lock_guard lock(mutex_);
  return last_state_;
}

void RemotePlugin::close() {
  if (closing_.exchange(true)) return;
  if (!is_gone()) {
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
  if (is_gone()) return;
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

util::Result<Json> RemotePlugin::editor_windows() {
  auto r = request("editor_windows", Json::object(), {}, std::chrono::seconds(5));
  if (!r) return util::fail(r.error());
  const auto it = r->find("windows");
  return it == r->end() ? Json() : *it;
}

void RemotePlugin::set_offline(bool offline) {
  // The audio path takes the offline deadline at once, reachable helper or not.
  offline_.store(offline, std::memory_order_release);
  (void)request("set_offline", Json{{"offline", offline}}, {}, std::chrono::seconds(5));
}

std::optional<ExitInfo> RemotePlugin::exit_info() {
  std::lock_guard lock(mutex_);
  return exit_;
}

void RemotePlugin::queue_param(std::uint32_t index, float value) noexcept {
  value = std::clamp(value, 0.0f, 1.0f);
  const std::uint32_t count = pending_count_.load(std::memory_order_relaxed);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (pending_params_[i].index == index) {
      pending_params_[i].value = value;
      return;
    }
  }
  if (count < shm::k_max_params) {
    pending_params_[count] = shm::ParamChange{index, value};
    pending_count_.store(count + 1, std::memory_order_relaxed);
  }
}

LinkStats RemotePlugin::stats() const noexcept {
  return LinkStats{rounds_.load(std::memory_order_relaxed), missed_.load(std::memory_order_relaxed),
                   wait_total_ns_.load(std::memory_order_relaxed),
                   wait_max_ns_.load(std::memory_order_relaxed),
                   helper_total_ns_.load(std::memory_order_relaxed)};
}

ProcessOutcome RemotePlugin::process(std::span<float> left, std::span<float> right,
                                     std::span<const AhMidiEvent> events, const AhTransport& transport,
                                     std::int64_t deadline_ns) noexcept {
  if (is_gone()) return ProcessOutcome::Gone;
  shm::Block& b = region_->block();
  const std::size_t frames = std::min(left.size(), right.size());
  if (frames == 0) return ProcessOutcome::Processed;
  const bool offline = offline_.load(std::memory_order_relaxed);
  const std::int64_t deadline = offline ? k_offline_deadline_ns : deadline_ns;
  auto since = [](Clock::time_point from) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count();
    return ns > 0 ? static_cast<std::uint64_t>(ns) : std::uint64_t{0};
  };
  ProcessOutcome outcome = ProcessOutcome::Processed;
  for (std::size_t start = 0; start < frames;) {
    const std::uint32_t prev = last_request_;
    const std::uint64_t elapsed = since(created_);
    if (b.done.load(std::memory_order_acquire) != prev) {
      // The helper is still on an earlier round.
      if (elapsed - last_post_ns_ > k_stall_ns) stalled_.store(true, std::memory_order_relaxed);
      missed_.fetch_add(1, std::memory_order_relaxed);
      return ProcessOutcome::Late;
    }
    if (stalled_.load(std::memory_order_relaxed)) stalled_.store(false, std::memory_order_relaxed);
    const std::size_t n = std::min<std::size_t>(frames - start, shm::k_max_frames);
    const std::size_t end = start + n;
    std::memcpy(b.left, left.data() + start, n * sizeof(float));
    std::memcpy(b.right, right.data() + start, n * sizeof(float));
    std::uint32_t count = 0;
    for (const AhMidiEvent& e : events) {
      if (count >= shm::k_max_midi) break;
      // Offsets beyond the block land on its last frame.
      const std::size_t at = std::min<std::size_t>(static_cast<std::uint32_t>(e.offset), frames - 1);
      if (at < start || at >= end) continue;
      b.midi_events[count] = e;
      b.midi_events[count].offset = static_cast<std::int32_t>(at - start);
      ++count;
    }
    // Every change waiting when the block starts goes with its first round.
    const std::uint32_t m = std::min(pending_count_.exchange(0), shm::k_max_params);
    std::memcpy(b.param_changes, pending_params_, m * sizeof(shm::ParamChange));
    b.param_count = m;
    b.transport = transport;
    if (start != 0 && (transport.playing & 1) != 0) {
      b.transport.sample_pos = transport.sample_pos + static_cast<std::int64_t>(start);
    }
    b.frames = static_cast<std::uint32_t>(n);
    b.midi_count = count;
    const std::uint32_t seq = prev + 1;
    last_request_ = seq;
    last_post_ns_ = elapsed;
    b.request.store(seq);
    if (b.helper_sleeping.load() != 0) shm::wake_one(b.request);
    const auto t0 = Clock::now();
    bool finished = b.done.load(std::memory_order_acquire) == seq;
    while (!finished) {
      const auto e = static_cast<std::int64_t>(since(t0));
      if (e >= deadline || is_gone()) {
        missed_.fetch_add(1, std::memory_order_relaxed);
        if (offline) stalled_.store(true, std::memory_order_relaxed);
        return is_gone() ? ProcessOutcome::Gone : ProcessOutcome::Late;
      }
      if (e < k_spin_ns) {
        spin_pause();
        finished = b.done.load(std::memory_order_acquire) == seq;
        continue;
      }
      b.client_waiting.store(1);
      const std::uint32_t d = b.done.load();
      if (d == seq) break;
      const std::int64_t remaining = deadline - e;
      if (remaining <= k_tail_ns) {
        spin_pause();
        finished = b.done.load(std::memory_order_acquire) == seq;
        continue;
      }
      // No single wait is long: the end of the link and the deadline are looked at again.
      shm::wait_on(b.done, d, std::max<std::int64_t>(1000, std::min(remaining - k_tail_ns, k_max_wait_ns)));
      finished = b.done.load(std::memory_order_acquire) == seq;
    }
    const std::uint64_t r = since(t0);
    rounds_.fetch_add(1, std::memory_order_relaxed);
    wait_total_ns_.fetch_add(r, std::memory_order_relaxed);
    for (std::uint64_t max = wait_max_ns_.load(std::memory_order_relaxed);
         r > max && !wait_max_ns_.compare_exchange_weak(max, r, std::memory_order_relaxed);) {
    }
    helper_total_ns_.fetch_add(b.helper_ns, std::memory_order_relaxed);
    if (b.output_valid != 0) {
      std::memcpy(left.data() + start, b.left, n * sizeof(float));
      std::memcpy(right.data() + start, b.right, n * sizeof(float));
    } else {
      outcome = ProcessOutcome::Unprocessed;
    }
    start = end;
  }
  return outcome;
}

}  // namespace host::isolate::client
