/*
 * Judges the session file an earlier run left behind and keeps this run's own file current.
 * session_begin has to read the old file before write_session replaces it, and it marks the
 * session active first because write_session does nothing otherwise. The library lock is held only
 * while state is copied or set, not during file access.
 */
#include "engine/library/session.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/library/atomic_write.h"
#include "engine/library/autosave.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/settings_store.h"
#include "engine/platform/process.h"
#include "engine/util/json_depth.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

constexpr const char* k_session_file = "session.json";

// A file that is missing, does not parse or holds something other than an object gives nullopt, so
// a damaged session file leads to no offer instead of an error at start-up.
std::optional<json> read_json_object(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  json doc = util::read_json(text.str());
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

std::optional<json> recovery_offer(const json& old) {
  std::uint32_t old_pid = 0;
  if (auto it = old.find("pid"); it != old.end() && it->is_number_unsigned()) {
    // A pid that is missing, negative or not a whole number stays 0; a larger one is cut to its
    // low 32 bits, so 4294967297 reads as 1.
    old_pid = static_cast<std::uint32_t>(it->get<std::uint64_t>() & 0xFFFFFFFFu);
  }
  if (old_pid == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
  if (platform::pid_alive(old_pid)) return std::nullopt;

  auto autosave = old.find("autosave");
  if (autosave == old.end() || !autosave->is_string()) return std::nullopt;
  const fs::path file = autosave->get<std::string>();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::uint64_t time = modified_time(file);

  json project = nullptr;
  if (auto it = old.find("project"); it != old.end() && it->is_string()) {
    project = *it;
    // The project's text is its folder, hence the added file name. A project that had no folder
    // was written as null: it skips this comparison, and its autosave is offered whenever the file
    // exists.
    if (!autosave_is_newer(file, fs::path(it->get<std::string>()) / "project.json")) return std::nullopt;
  }
  json name = nullptr;
  if (auto it = old.find("name"); it != old.end()) name = *it;
  const auto signed_time = static_cast<std::int64_t>(time);
  return json{{"autosave", file.string()}, {"time", time},       {"clock", clock(signed_time)},
              {"when", when(signed_time)}, {"project", project}, {"name", name}};
}

}  // namespace

std::optional<json> session_begin(Host& host) {
  std::optional<fs::path> folder = settings_folder(host);
  if (!folder) return std::nullopt;
  std::optional<json> offer;
  if (auto old = read_json_object(*folder / k_session_file)) offer = recovery_offer(*old);
  {
    auto lock = host.lock_library();
    host.library_state().session_active = true;
    host.library_state().recovery = offer;
  }
  // From here on the old run's file is replaced, and the offer lives only in the library state and
  // the return value.
  write_session(host);
  return offer;
}

void write_session(Host& host) {
  std::optional<fs::path> folder;
  std::optional<std::string> autosave;
  {
    // The values are copied out and the lock released before read_project, because project_dirty
    // takes the state lock first and the library lock second.
    auto lock = host.lock_library();
    const engine::LibraryState& state = host.library_state();
    if (!state.session_active) return;
    folder = settings_folder(state);
    autosave = state.last_autosave_file;
  }
  if (!folder) return;
  std::optional<std::string> project;
  std::string name;
  host.read_project([&](const model::Project& open) {
    project = open.path;
    name = open.name;
  });
  json session{{"autosave", autosave ? json(*autosave) : json(nullptr)},
               {"name", name},
               {"pid", static_cast<std::uint32_t>(::getpid())},
               {"project", project ? json(*project) : json(nullptr)},
               {"updated", now_secs()}};
  // A folder or name that is not UTF-8 is written mended rather than ending the writing thread.
  (void)write_atomic(*folder / k_session_file, session.dump(-1, ' ', false, json::error_handler_t::replace));
}

void session_end(Host& host) {
  // settings_folder takes the library lock itself, so it runs before the lock below.
  if (std::optional<fs::path> folder = settings_folder(host)) {
    std::error_code ec;
    fs::remove(*folder / k_session_file, ec);
  }
  auto lock = host.lock_library();
  host.library_state().session_active = false;
}

}  // namespace library
