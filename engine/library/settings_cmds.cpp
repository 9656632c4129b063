/*
 * Answers the commands that show and change the library settings, and moves a recent entry to a
 * project's new folder. Changes go through change_settings, which edits a copy under the library
 * lock, stores it and writes the file. library_set checks and expands its arguments before it
 * enters that step. Folders are compared through path_key, so two spellings with the same key
 * count as one folder.
 */
#include "engine/library/settings_cmds.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/catalog/args.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/settings_store.h"
#include "engine/platform/shellexpand.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// Applies a checked library_set and writes the settings: the new folder list, the folder to
// add (unless listed) and to remove (only while more than one is listed), the flags and
// numbers of `args`.
util::Status update_settings(Host& host, const std::optional<std::vector<std::string>>& folders,
                             const std::optional<std::string>& add, const std::optional<std::string>& remove,
                             const json& args) {
  const std::optional<double> minutes = commands::arg_f64(args, "autosave_minutes");
  const std::optional<double> keep = commands::arg_f64(args, "autosave_keep");
  // The function runs while change_settings holds the library lock, so it works on `s` alone and
  // does not call settings or library_get, which take that lock themselves.
  return change_settings(host, [&](Settings& s) {
    // The order matters: replace, add, then remove. With only /a listed, adding /b and removing /a
    // in one call leaves /b; removing first would find a single folder and skip the removal.
    if (folders) s.library_folders = *folders;
    if (add) {
      const std::string& text = *add;
      const std::string key = path_key(text);
      bool listed =
          std::any_of(s.library_folders.begin(), s.library_folders.end(),
                      [&](const std::string& f) { return path_key(engine::shellexpand(f)) == key; });
      if (!listed) s.library_folders.push_back(text);
    }
    // With a single folder listed, the request to remove it is passed over without an error.
    if (remove && s.library_folders.size() > 1) {
      const std::string key = path_key(*remove);
      std::erase_if(s.library_folders,
                    [&](const std::string& f) { return path_key(engine::shellexpand(f)) == key; });
    }
    if (auto v = commands::arg_bool(args, "reopen_last")) s.reopen_last = *v;
    if (auto v = commands::arg_bool(args, "autosave")) s.autosave = *v;
    if (minutes) s.autosave_minutes = *minutes;
    // The cast drops the fraction, so 10.9 keeps 10. library_set has limited the value to 1 to
    // 200, which always fits.
    if (keep) s.autosave_keep = static_cast<std::uint64_t>(*keep);
  });
}

}  // namespace

json library_get(Host& host) {
  // settings takes and releases the library lock, so the lock below is a second one, and the
  // listing is built from the copy with no lock held.
  const Settings current = settings(host);
  std::optional<fs::path> file;
  {
    auto lock = host.lock_library();
    file = host.library_state().settings_path;
  }
  json folders = json::array();
  for (const std::string& folder : current.library_folders) folders.push_back(folder_json(folder));
  json recent = json::array();
  for (const Recent& r : current.recent) recent.push_back(recent_json(r));
  return json{{"folders", std::move(folders)},
              {"new_projects_go_to",
               current.library_folders.empty() ? json(nullptr) : json(current.library_folders.front())},
              {"reopen_last", current.reopen_last},
              {"autosave", current.autosave},
              {"autosave_minutes",
               std::isfinite(current.autosave_minutes) ? json(current.autosave_minutes) : json(nullptr)},
              {"autosave_keep", current.autosave_keep},
              {"recent", std::move(recent)},
              {"settings_file", file ? json(file->string()) : json(nullptr)}};
}

util::Result<json> library_set(Host& host, const json& args) {
  const std::optional<double> minutes = commands::arg_f64(args, "autosave_minutes");
  // Written as "not inside the range" so that NaN, for which both comparisons are false, is
  // refused too.
  if (minutes && !(*minutes >= 0.5 && *minutes <= 60.0))
    return util::fail("autosave_minutes must be 0.5\u201360");
  const std::optional<double> keep = commands::arg_f64(args, "autosave_keep");
  if (keep && !(*keep >= 1.0 && *keep <= 200.0)) return util::fail("autosave_keep must be 1\u2013200");
  std::optional<std::vector<std::string>> folders;
  // A "folders" that is not a list counts as absent. Items that are not texts are skipped, so [1,
  // "/a"] gives one folder, while [1] ends in the refusal below.
  if (args.is_object() && args.contains("folders") && args["folders"].is_array()) {
    folders.emplace();
    for (const json& item : args["folders"]) {
      if (!item.is_string()) continue;
      util::Result<std::string> folder = expand_folder(item.get<std::string>());
      if (!folder) return util::fail(folder.error());
      folders->push_back(std::move(*folder));
    }
    if (folders->empty()) return util::fail("at least one library folder is needed");
  }
  std::optional<std::string> add;
  if (const std::optional<std::string> given =
          commands::arg_str(args, "add", commands::Blank::empty_absent)) {
    util::Result<std::string> folder = expand_folder(*given);
    if (!folder) return util::fail(folder.error());
    std::error_code ec;
    // A folder that already exists is not an error; `ec` is set when the path cannot be made into
    // a folder.
    fs::create_directories(*folder, ec);
    if (ec) return util::fail("cannot use " + *given + ": " + ec.message());
    add = std::move(*folder);
  }
  std::optional<std::string> remove;
  if (const std::optional<std::string> given =
          commands::arg_str(args, "remove", commands::Blank::empty_absent)) {
    util::Result<std::string> folder = engine::command_path(*given);
    if (!folder) return util::fail(folder.error());
    remove = std::move(*folder);
  }
  auto written = update_settings(host, folders, add, remove, args);
  if (!written) return util::fail(written.error());
  return library_get(host);
}

util::Status relocate_recent(Host& host, const std::string& old_folder, const std::string& new_folder,
                             const std::string& name) {
  return change_settings(host, [&](Settings& s) {
    auto& recent = s.recent;
    const std::string new_key = path_key(new_folder);
    // The new entry takes the old one's place among the entries that stay: an older entry of the
    // new folder ahead of it goes without moving it a place further on.
    std::size_t position = 0;
    std::size_t staying = 0;
    // These starting values stand when no entry has the old folder: the new entry then goes to the
    // front with the current time.
    std::uint64_t opened = now_secs();
    for (const Recent& r : recent) {
      if (r.path == old_folder) {
        position = staying;
        opened = r.opened;
        break;
      }
      // With A, new, old, B in the list, only A is counted before the old entry is found, so
      // position is 1. The erase leaves A, B, and the insert gives A, new, B.
      if (path_key(r.path) != new_key) ++staying;
    }
    std::erase_if(recent,
                  [&](const Recent& r) { return r.path == old_folder || path_key(r.path) == new_key; });
    // position counts only entries that the erase keeps, so it is an index into the shortened
    // list.
    position = std::min(position, recent.size());
    recent.insert(recent.begin() + static_cast<std::ptrdiff_t>(position), Recent{new_folder, name, opened});
  });
}

}  // namespace library
