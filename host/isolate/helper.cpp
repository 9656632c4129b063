#include "host/isolate/helper.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "engine/util/errno_text.h"
#include "engine/util/utf8.h"
#include "host/isolate/link.h"
#include "host/isolate/shm.h"
#include "host/main_jobs.h"
#include "host/plugin.h"
#include "host/scan/scan_one.h"
#include "host/sys/unix.h"
#include "native/ah.h"

namespace host::isolate::helper {
namespace {

using Json = nlohmann::json;
// Replies keep their keys in the order written (a parameter's keys in their documented order).
using Reply = nlohmann::ordered_json;
namespace sys = host::sys::unix;

std::atomic<bool> g_state_changed{false};

// The write end of the control socket, behind its lock.
struct Writer {
  int fd = -1;
  std::mutex mutex;
};

// One frame under the writer lock; a failed write ends the helper.
void send(Writer& writer, const Reply& json, const std::vector<std::uint8_t>& payload = {}) {
  std::lock_guard lock(writer.mutex);
  if (!write_frame(writer.fd, json, payload)) sys::exit_now(0);
}

struct Slot {
  std::atomic<Plugin*> plugin{nullptr};  // set once by "load"; never freed (the process ends by _exit)
};

std::uint32_t latency_of(Plugin* p) {
  return static_cast<std::uint32_t>(std::max(0, ah_plugin_latency(p->handle())));
}

// A request's fields: a value of the wrong type takes the default.
std::optional<std::uint64_t> whole_field(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

// The low 32 bits of a non-negative integer field.
std::uint32_t uint_field(const Json& o, const char* key, std::uint32_t fallback) {
  const auto v = whole_field(o, key);
  return v ? static_cast<std::uint32_t>(*v) : fallback;
}

double number_field(const Json& o, const char* key, double fallback) {
  auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flag_field(const Json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

// Serves audio rounds from the shared block for the rest of the process.
void audio_loop(std::shared_ptr<shm::Region> region, Plugin* plugin, std::uint32_t block, double rate,
                bool background) {
  pthread_setname_np(pthread_self(), "tembrix-audio");
  if (!background) {
    // The closest Linux has to a time-constraint thread; refused without the right, which is fine.
    sched_param sp{};
    sp.sched_priority = std::max(1, sched_get_priority_max(SCHED_FIFO) / 2);
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
  }
  (void)block, (void)rate;
  shm::Block& b = region->block();
  std::uint32_t last = b.done.load(std::memory_order_acquire);
  for (;;) {
    std::uint32_t req = b.request.load(std::memory_order_acquire);
    while (req == last) {
      b.helper_sleeping.store(1);
      req = b.request.load();
      if (req == last) shm::wait_on(b.request, last, 500'000'000);
      b.helper_sleeping.store(0);
      req = b.request.load(std::memory_order_acquire);
    }
    const std::uint32_t frames = std::min(b.frames, shm::k_max_frames);
    const std::uint32_t midi = std::min(b.midi_count, shm::k_max_midi);
    if (const std::uint32_t c = b.crash_countdown.load(); c != 0) {
      if (c == 1) std::abort();
      b.crash_countdown.store(c - 1);
    }
    if (b.delay_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(b.delay_ms));
    const std::uint32_t nparams = std::min(b.param_count, shm::k_max_params);
    for (std::uint32_t i = 0; i < nparams; ++i) {
      ah_plugin_set_param(plugin->handle(), static_cast<int>(b.param_changes[i].index),
                          b.param_changes[i].value);
    }
    float* channels[2] = {b.left, b.right};
    const auto t0 = std::chrono::steady_clock::now();
    const int processed = ah_plugin_process(plugin->handle(), channels, 2, static_cast<int>(frames),
                                            b.midi_events, static_cast<int>(midi), &b.transport);
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    b.helper_ns = ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
    b.output_valid = processed != 0 ? 1 : 0;
    b.done.store(req);
    if (b.client_waiting.exchange(0) != 0) shm::wake_one(b.done);
    last = req;
  }
}

void snapshot_loop(Slot* slot, Writer* writer) {
  pthread_setname_np(pthread_self(), "tembrix-snapshot");
  long base = 3000;
  // A decimal unsigned number, "+" allowed in front; anything else keeps the default.
  if (const char* env = std::getenv("TEMBRIX_HELPER_SNAPSHOT_MS")) {
    std::string_view text(env);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) base = v;
  }
  if (base == 0) return;
  long wait = base;
  std::uint64_t sent_hash = 0;
  std::optional<std::uint32_t> sent_latency;
  for (;;) {
    int countdown = 0;
    for (long slept = 0; slept < wait; slept += 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (g_state_changed.exchange(false)) {
        countdown = 3;
      } else if (countdown > 0 && --countdown == 0) {
        break;
      }
    }
    Plugin* p = slot->plugin.load();
    if (p == nullptr) continue;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> state = p->get_state();
    // Measured finer than the millisecond, so that a fetch of 35.7 ms backs off 3570 ms, not 3500.
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    // 100 times the fetch: at least the base interval, then at most 120 s (also when the base
    // is set above that).
    wait = std::min<long>(std::max<long>(static_cast<long>(took.count() / 10), base), 120000);
    if (!state.empty()) {
      std::uint64_t h = 0xcbf29ce484222325ull;
      for (std::uint8_t byte : state) h = (h ^ byte) * 0x100000001b3ull;
      if (h != sent_hash) {
        send(*writer, Reply{{"ev", "state"}}, state);
        sent_hash = h;
      }
    }
    const std::uint32_t lat = latency_of(p);
    if (!sent_latency || *sent_latency != lat) {
      send(*writer, Reply{{"ev", "latency"}, {"latency", lat}});
      sent_latency = lat;
    }
  }
}

// A request name as an error names it: in double quotes, with backslash escapes for quotes,
// backslashes and every control character (C0, DEL and C1), so that no raw control byte
// reaches a message.
std::string quoted_op(std::string_view op) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < op.size();) {
    const char32_t c = util::next_code_point(op, pos);
    if (c == U'"' || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7f && c <= 0x9f)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      util::append_utf8(out, c);
    }
  }
  return out + "\"";
}

std::string unknown_request(std::string_view op) { return "unknown request " + quoted_op(op); }

std::string title_field(const Json& req) {
  const auto it = req.find("title");
  return it != req.end() && it->is_string() ? it->get<std::string>() : std::string("Plugin");
}

// The editor requests, through the wrapper on the main thread; the capture's PNG goes back
// as the reply's payload.
util::Result<Reply> serve_editor(Plugin* p, const std::string& op, const Json& req,
                                 std::vector<std::uint8_t>& reply_payload) {
  if (op == "show_editor" || op == "editor_open_quiet") {
    auto r = op == "show_editor" ? p->show_editor(title_field(req)) : p->editor_open_quiet(title_field(req));
    if (!r) return util::fail(r.error());
    return Reply::object();
  }
  if (op == "hide_editor") {
    p->hide_editor();
    return Reply::object();
  }
  if (op == "editor_close_quiet") {
    p->editor_close_quiet();
    return Reply::object();
  }
  if (op == "editor_visible") return Reply{{"visible", p->editor_visible()}};
  if (op == "editor_windows") return Reply{{"windows", Reply(p->editor_windows())}};
  if (op == "editor_input") {
    const auto it = req.find("gesture");
    auto r = p->editor_input(it != req.end() ? *it : Json());
    if (!r) return util::fail(r.error());
    return r->is_object() ? Reply(*r) : Reply::object();
  }
  if (op == "editor_capture") {
    const auto scale = req.find("scale");
    const auto ocr = req.find("ocr");
    auto shot = p->editor_capture(scale != req.end() && scale->is_number() ? scale->get<double>() : 1.0);
    if (!shot) return util::fail(shot.error());
    Reply texts;  // null: no recognition ran
    if (ocr != req.end() && ocr->is_boolean() && ocr->get<bool>() && !shot->blank) {
      if (auto boxes = editor::ocr_png(shot->png)) {
        texts = Reply::array();
        for (const editor::TextBox& b : *boxes) texts.push_back(Reply(editor::to_json(b)));
      }
    }
    Reply reply{{"shot", Reply(editor::to_json(*shot))}, {"texts", std::move(texts)}};
    reply_payload = std::move(shot->png);
    return reply;
  }
  return util::fail(unknown_request(op));
}

// One request with a plugin loaded; the reply's fields, or the error text.
util::Result<Reply> serve(Plugin* p, const std::string& op, const Json& req,
                          const std::vector<std::uint8_t>& payload,
                          std::vector<std::uint8_t>& reply_payload) {
  if (op == "reset") {
    ah_plugin_reset(p->handle());
    return Reply::object();
  }
  if (op == "prepare") {
    const double rate = number_field(req, "sample_rate", 48000.0);
    p->prepare(uint_field(req, "block", 1024), rate);
    return Reply{{"latency", latency_of(p)}};
  }
  if (op == "params") return Reply{{"params", params_json(p->params())}, {"latency", latency_of(p)}};
  if (op == "programs") {
    const Programs pr = p->programs();
    return Reply{{"programs", {{"current", pr.current}, {"names", pr.names}}}};
  }
  if (op == "set_param") {
    const auto it = req.find("value");
    const float v = it != req.end() && it->is_number() ? it->get<float>() : 0.0f;
    ah_plugin_set_param(p->handle(), static_cast<int>(uint_field(req, "index", 0)), v);
    g_state_changed.store(true);
    return Reply::object();
  }
  if (op == "value_for_text") {
    const auto it = req.find("text");
    const std::optional<float> v = p->value_for_text(
        uint_field(req, "index", 0), it != req.end() && it->is_string() ? it->get<std::string>() : "");
    return Reply{{"value", v ? Reply(*v) : Reply()}};
  }
  if (op == "get_state") {
    reply_payload = p->get_state();
    return Reply::object();
  }
  if (op == "set_state") {
    p->set_state(payload);
    return Reply{{"latency", latency_of(p)}};
  }
  if (op == "set_offline") {
    ah_plugin_set_non_realtime(p->handle(), flag_field(req, "offline") ? 1 : 0);
    return Reply::object();
  }
  if (op == "set_program") {
    auto r = p->set_program(uint_field(req, "index", 0));
    g_state_changed.store(true);
    if (!r) return util::fail(r.error());
    return Reply{{"latency", latency_of(p)}};
  }
  if (op.rfind("editor_", 0) == 0 || op == "show_editor" || op == "hide_editor") {
    return serve_editor(p, op, req, reply_payload);
  }
  return util::fail(unknown_request(op));
}

// The "load" request: the one plugin of this helper, then its audio thread; the reply's
// fields (the loaded plugin's description) or the error text.
util::Result<Reply> load(const Json& req, Slot* slot, const std::shared_ptr<shm::Region>& region) {
  if (slot->plugin.load() != nullptr) return util::fail("a plugin is already loaded in this helper");
  if (!req.contains("uid") || !req["uid"].is_string()) return util::fail("load: no uid");
  const std::string uid = req["uid"].get<std::string>();
  if (const char* hook = std::getenv("TEMBRIX_HELPER_CRASH_ON_LOAD");
      hook != nullptr && util::mended_utf8(hook) == hook &&
      (std::string_view(hook) == "1" || uid.find(hook) != std::string::npos)) {
    std::abort();
  }
  const double rate = number_field(req, "sample_rate", 48000.0);
  const auto block = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(whole_field(req, "block").value_or(1024), 1, shm::k_max_frames));
  const bool background = flag_field(req, "background");
  // A plugin opened in the background (the preset lab's) runs the whole helper at the lowest
  // priority.
  if (background) (void)::setpriority(PRIO_PROCESS, 0, 20);
  auto loaded = Plugin::load(uid, block, rate);
  if (!loaded) return util::fail(loaded.error());
  // Kept for the life of the process: it ends through _exit, never through destructors.
  auto* keep = new std::shared_ptr<Plugin>(std::move(*loaded));
  Plugin* plugin = keep->get();
  const LoadedInfo& info = plugin->info();
  Reply reply{{"name", info.name},
              {"vendor", info.vendor},
              {"is_instrument", info.is_instrument},
              {"accepts_midi", info.accepts_midi},
              {"has_editor", info.has_editor},
              {"main_inputs", info.main_inputs},
              {"main_outputs", info.main_outputs},
              {"latency", latency_of(plugin)},
              {"params", params_json(plugin->loaded_params())}};
  slot->plugin.store(plugin);
  try {
    std::thread(audio_loop, region, plugin, block, rate, background).detach();
  } catch (const std::system_error& e) {
    return util::fail(util::os_error_text(e.code().value()));
  }
  return reply;
}

[[noreturn]] void control_loop(int fd, Writer* writer, std::shared_ptr<shm::Region> region, Slot* slot) {
  pthread_setname_np(pthread_self(), "tembrix-control");
  for (;;) {
    auto frame = read_frame(fd, state_payload_cap);
    if (!frame) sys::exit_now(0);
    const Json& req = frame->json;
    const bool is_obj = req.is_object();
    std::optional<std::uint64_t> id;
    if (is_obj && req.contains("id") && req["id"].is_number_unsigned()) id = req["id"].get<std::uint64_t>();
    const std::string op =
        is_obj && req.contains("op") && req["op"].is_string() ? req["op"].get<std::string>() : "";
    if (op == "quit") sys::exit_now(0);
    util::Result<Reply> result = Reply::object();
    std::vector<std::uint8_t> reply_payload;
    Plugin* p = slot->plugin.load();
    if (op == "load") {
      result = load(req, slot, region);
    } else if (p == nullptr) {
      result = util::fail("no plugin loaded");
    } else {
      result = serve(p, op, req, frame->payload, reply_payload);
    }
    if (!id) continue;
    if (result) {
      Reply reply = std::move(*result);
      reply["id"] = *id;
      reply["ok"] = true;
      send(*writer, reply, reply_payload);
    } else {
      send(*writer, Reply{{"id", *id}, {"ok", false}, {"error", result.error()}});
    }
  }
}

// A descriptor argument: a signed 32-bit decimal number, with an optional sign.
std::optional<int> descriptor_arg(std::string_view text) {
  // One sign at most: from_chars reads a "-" itself, so "+-3" must be turned away here.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Why the helper could not start: a command line it cannot read (exit status 2), or a block,
// descriptor or thread it could not set up (status 3).
struct StartError {
  enum class Kind { arguments, setup };
  Kind kind = Kind::setup;
  std::string message;
};

constexpr int exit_status(StartError::Kind kind) { return kind == StartError::Kind::arguments ? 2 : 3; }

// The control descriptor and the mapped shared block.
struct Started {
  int control = -1;
  std::shared_ptr<shm::Region> region;
};

// The helper's arguments (program, flag, control descriptor, block descriptor, ...), with the
// parent watch started.
std::variant<Started, StartError> parse_args(const std::vector<std::string>& args) {
  const std::optional<int> control = args.size() >= 4 ? descriptor_arg(args[2]) : std::nullopt;
  const std::optional<int> block_fd = args.size() >= 4 ? descriptor_arg(args[3]) : std::nullopt;
  if (!control || !block_fd) return StartError{StartError::Kind::arguments, "bad helper arguments"};
  auto region = shm::Region::open_fd(*block_fd);
  if (!region) return StartError{StartError::Kind::setup, region.error()};
  sys::watch_parent();
  return Started{*control, std::move(*region)};
}

// Start-up on the process main thread; returns the exit status only when start-up fails.
int run(const std::vector<std::string>& args) {
  if (std::getenv("TEMBRIX_HELPER_CRASH_REPORTS") == nullptr) sys::install_crash_exit();
  constexpr int k_setup_failed = exit_status(StartError::Kind::setup);
  if (ah_init(1) != 0) return k_setup_failed;
  auto parsed = parse_args(args);
  if (const StartError* failed = std::get_if<StartError>(&parsed)) {
    std::fprintf(stderr, "tembrix plugin helper: %s\n", failed->message.c_str());
    return exit_status(failed->kind);
  }
  auto [control, region] = std::get<Started>(std::move(parsed));
  // A second descriptor for writing, so that replies and events never wait on the reader.
  auto* writer = new Writer();
  writer->fd = ::fcntl(control, F_DUPFD_CLOEXEC, 3);
  if (writer->fd < 0) {
    ::close(control);
    return k_setup_failed;
  }
  auto* slot = new Slot();
  try {
    std::thread(snapshot_loop, slot, writer).detach();
  } catch (const std::system_error&) {
    // No snapshots: the program still fetches the state when it asks.
  }
  try {
    std::thread(control_loop, control, writer, std::move(region), slot).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "tembrix plugin helper: could not start the control thread: %s\n", e.what());
    return k_setup_failed;
  }
  // The main thread is JUCE's message thread: it runs the wrapper's jobs until the end.
  for (;;) {
    ah_run_message_loop(100);
    drain_main_calls();
  }
}

}  // namespace

std::optional<int> run_plugin_helper_if_requested(int argc, char** argv) {
  scan::run_scan_helper_if_requested(argc, argv);
  HELPER_MODE_READY.store(true, std::memory_order_release);
  if (argc < 2 || std::string_view(argv[1]) != "--tembrix-plugin-host") return std::nullopt;
  // A helper that could not start ends as every helper does: no static destructor runs after
  // the native layer was brought up.
  sys::exit_now(run(std::vector<std::string>(argv, argv + argc)));
}

}  // namespace host::isolate::helper
