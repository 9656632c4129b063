#include "engine/library/settings_store.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/library/atomic_write.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/platform/folders.h"

namespace fs = std::filesystem;

namespace library {

void use_settings_file(Host& host, const fs::path& path) {
  if (path.has_parent_path()) remove_stale_temporaries(path.parent_path());
  std::optional<Settings> loaded;
  bool unusable = false;
  std::error_code ec;
  bool present = fs::exists(fs::symlink_status(path, ec));
  if (present) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad() || !in.is_open()) {
      unusable = true;
    } else if (auto read = read_settings(text.str())) {
      loaded = std::move(*read);
    } else {
      unusable = true;
    }
  }
  auto lock = host.lock_library();
  engine::LibraryState& state = host.library_state();
  state.settings = std::move(loaded);
  state.settings_path = path;
  state.settings_unusable = unusable;
}

void use_default_settings(Host& host) { use_settings_file(host, platform::settings_file()); }

Settings settings(Host& host) {
  auto lock = host.lock_library();
  engine::LibraryState& state = host.library_state();
  if (!state.settings) state.settings = Settings::defaults();
  return *state.settings;
}

std::optional<fs::path> settings_folder(const engine::LibraryState& state) {
  if (!state.settings_path || !state.settings_path->has_parent_path()) return std::nullopt;
  return state.settings_path->parent_path();
}

std::optional<fs::path> settings_folder(Host& host) {
  auto lock = host.lock_library();
  return settings_folder(host.library_state());
}

util::Status write_settings_file(engine::LibraryState& state) {
  if (!state.settings_path) return {};
  const fs::path& path = *state.settings_path;
  if (state.settings_unusable) {
    // The file could not be read as settings; its text is the user's and may hold other
    // owners' keys, so it moves aside instead of being overwritten.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
      fs::path aside = free_file_name(path.parent_path(), path.stem().string() + ".unreadable.json");
      fs::rename(path, aside, ec);
      if (ec) return util::fail("cannot keep the unreadable " + path.string() + " aside: " + ec.message());
    }
    state.settings_unusable = false;
  }
  Settings record = state.settings ? *state.settings : Settings::defaults();
  std::string text;
  try {
    text = write_settings(record);
  } catch (const nlohmann::json::exception& e) {
    // A text that is not UTF-8 (a folder name from the disk) has no JSON form; the record stays
    // in memory and the file as it was, and the answer is the writer's own message.
    return util::fail(e.what());
  }
  return write_atomic(path, text);
}

util::Status change_settings(Host& host, const std::function<void(Settings&)>& change) {
  auto lock = host.lock_library();
  engine::LibraryState& state = host.library_state();
  Settings copy = state.settings ? *state.settings : Settings::defaults();
  change(copy);
  state.settings = std::move(copy);
  return write_settings_file(state);
}

}  // namespace library
