#pragma once
// The crash hook: a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or std::terminate
// on any thread writes the crash record to last-crash.json in the settings folder and, while
// usage sharing is on and the client runs, appends its "crash" entry to crash.jsonl, which the
// next start queues for sending. Then the handler that was there before runs.
//
// The hook runs inside a signal handler: it neither allocates nor locks. Everything it needs
// (paths, version, the prepared entry) is set up beforehand; the texts are built in fixed
// buffers and written with write(2).

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/analytics_insight/crash_info.h"

namespace analytics {

// Where last-crash.json goes; the first call wins. Before the hook is installed. Main thread.
void set_last_crash_path(const std::filesystem::path& path);
// Installs the hook, keeping the handlers it replaces to run after it. Once, at start-up, after
// set_last_crash_path and before other threads start (each thread started later has a stack
// for the handler, see alt_stacks.h); the version recorded is the usage client's when
// init_global ran before, else this build's. Main thread.
void install_panic_hook();

// The last-crash.json object: "frames", "in_app", "location", "message", "thread", "version".
nlohmann::json crash_json(const analytics::insight::CrashInfo& info, std::string_view version);

}  // namespace analytics
