#include "engine/analytics/crash_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/analytics/alt_stacks.h"
#include "engine/analytics/client.h"
#include "engine/analytics/crash_line.h"
#include "engine/analytics/queue.h"
#include "engine/analytics_insight/crash_text.h"

namespace analytics {
namespace {

constexpr std::array<std::pair<int, const char*>, 5> k_fatal = {
    {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGILL, "SIGILL"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}}};

char g_last_path[4096];
std::atomic<bool> g_last_set{false};
char g_version[64];
struct sigaction g_old[NSIG];
std::terminate_handler g_old_terminate = nullptr;
// A fault while this thread already records one (terminate's abort, a fault in the hook)
// goes straight on to the earlier handler.
thread_local bool t_recording = false;

void write_last_crash(const CrashView& c) noexcept {
  if (!g_last_set.load(std::memory_order_acquire)) return;
  // On this thread's stack: threads that fault together each write a whole record of their own.
  char text[4096];
  std::size_t n = 0;
  using detail::put_json_string;
  using detail::put_raw;
  const bool ok =
      put_raw("{\"frames\":", text, sizeof text, n) && put_json_string(c.frames, text, sizeof text, n) &&
      put_raw(",\"in_app\":", text, sizeof text, n) && put_json_string(c.in_app, text, sizeof text, n) &&
      put_raw(",\"location\":", text, sizeof text, n) && put_json_string(c.location, text, sizeof text, n) &&
      put_raw(",\"message\":", text, sizeof text, n) && put_json_string(c.message, text, sizeof text, n) &&
      put_raw(",\"thread\":", text, sizeof text, n) && put_json_string(c.thread, text, sizeof text, n) &&
      put_raw(",\"version\":", text, sizeof text, n) && put_json_string(g_version, text, sizeof text, n) &&
      put_raw("}", text, sizeof text, n);
  if (!ok) return;
  detail::write_file(g_last_path, O_TRUNC, std::string_view(text, n));
}

// Builds the record of this fault in fixed buffers and writes it where it belongs.
void record_crash(const char* where, std::string_view raw_message) noexcept {
  char location[160], message[analytics::insight::k_message_cap], thread[48], frames[16 * 20 + 1];
  const std::size_t location_len = analytics::insight::location_into(where, 0, location, sizeof location);
  const std::size_t message_len = analytics::insight::sanitize_into(raw_message, message, sizeof message);
  std::size_t thread_len;
  if (syscall(SYS_gettid) == getpid()) {
    thread_len = analytics::insight::thread_word_into("main", thread, sizeof thread);
  } else {
    char name[17] = {0};
    prctl(PR_GET_NAME, name, 0, 0, 0);
    thread_len = analytics::insight::thread_word_into(std::string_view(name, strnlen(name, 16)), thread,
                                                      sizeof thread);
  }
  const std::size_t frames_len = analytics::insight::frames_into(frames, sizeof frames);
  // No symbolizer runs inside a signal handler; the offsets let the crash be placed later.
  const CrashView view{std::string_view(location, location_len),
                       {},
                       std::string_view(message, message_len),
                       std::string_view(thread, thread_len),
                       std::string_view(frames, frames_len)};
  write_last_crash(view);
  Client* client = global_client();
  if (client == nullptr || !client->enabled()) return;
  const detail::PreparedCrash* prepared = client->prepared_crash();
  if (prepared != nullptr) detail::append_crash_line(*prepared, view);
}

const char* signal_name(int sig) {
  for (const auto& [s, name] : k_fatal)
    if (s == sig) return name;
  return "SIGNAL";
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  if (!t_recording) {
    t_recording = true;
    char raw[64] = "fatal signal ";
    std::strncat(raw, signal_name(sig), sizeof raw - std::strlen(raw) - 1);
    record_crash(signal_name(sig), raw);
  }
  struct sigaction& old = g_old[sig];
  sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction != nullptr) {
    old.sa_sigaction(sig, info, context);
  } else if ((old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
  } else {
    // The default action: a re-raised signal stays pending until this handler returns, and a
    // hardware fault repeats on return; either way the process ends as it would have.
    signal(sig, SIG_DFL);
    raise(sig);
  }
  errno = saved;
}

void on_terminate() {
  if (!t_recording) {
    t_recording = true;
    const char* what = "";
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what = x.what();
      } catch (...) {
      }
    }
    record_crash("terminate", what);
  }
  if (g_old_terminate != nullptr) g_old_terminate();
  std::abort();
}

}  // namespace

void set_last_crash_path(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (text.size() >= sizeof g_last_path || text.find('\0') != std::string::npos) return;
  bool expected = false;
  static std::mutex once;
  std::lock_guard hold(once);
  if (g_last_set.load()) return;
  std::memcpy(g_last_path, text.c_str(), text.size() + 1);
  g_last_set.compare_exchange_strong(expected, true, std::memory_order_release);
}

void install_panic_hook() {
  static std::once_flag once;
  std::call_once(once, [] {
    analytics::insight::prepare_frames();
    // The usage client's version when it runs already, else this build's.
    const Client* client = global_client();
    const std::string version =
        client != nullptr ? client->options().app_version : std::string(build_version());
    std::strncpy(g_version, version.c_str(), sizeof g_version - 1);
    // A stack overflow leaves no stack to run on: the handler runs on a stack of its own, which
    // every thread started from here on is given too.
    give_alt_stack();
    struct sigaction sa {};
    sa.sa_sigaction = &on_fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (const auto& [sig, name] : k_fatal) sigaction(sig, &sa, &g_old[sig]);
    g_old_terminate = std::set_terminate(&on_terminate);
  });
}

nlohmann::json crash_json(const analytics::insight::CrashInfo& info, std::string_view version) {
  return nlohmann::json{{"frames", info.frames},   {"in_app", info.in_app}, {"location", info.location},
                        {"message", info.message}, {"thread", info.thread}, {"version", version}};
}

}  // namespace analytics
