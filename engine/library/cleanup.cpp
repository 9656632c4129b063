/*
 * Picks the unused audio out of the project_files report and either describes what would go or
 * moves it to the Trash. The path keys of the files that really moved then decide which assets
 * leave the project, its history and the saved snapshot, so these stay in step with the disk. No
 * lock is held while files are reported and moved; afterwards the records are changed under the
 * state lock, with the library lock taken inside it.
 */
#include "engine/library/cleanup.h"

#include <set>

#include "engine/catalog/args.h"
#include "engine/library/assets_use.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/saved_state.h"
#include "engine/library/trash_ops.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// Removes the assets stored at any of the path keys; returns their ids.
std::vector<std::string> drop_assets_at(model::Project& project, const std::set<std::string>& keys) {
  // Several assets may be stored at one file; all of them go, and each id is copied before its
  // entry is erased.
  std::vector<std::string> ids;
  std::erase_if(project.assets, [&](const auto& entry) {
    if (!keys.contains(path_key(entry.second.path))) return false;
    ids.push_back(entry.first);
    return true;
  });
  return ids;
}

}  // namespace

util::Result<json> cleanup(Host& host, const json& args) {
  std::optional<std::string> open;
  {
    auto access = host.lock_state();
    open = access->project().path;
  }
  if (!open) return util::fail("the project has not been saved yet, so it has no audio folder to clean");
  auto report = project_files(host, json::object());
  if (!report) return report;

  std::vector<json> candidates;
  for (const json& group : (*report)["groups"]) {
    if (group["id"] != "audio") continue;
    for (const json& file : group["files"]) {
      // Only a "used" of exactly false: a record that does not say is kept.
      if (auto used = file.find("used"); used != file.end() && used->is_boolean() && *used == false)
        candidates.push_back(file);
    }
  }
  std::uint64_t bytes = 0;
  bool in_history = false;
  for (const json& c : candidates) {
    // A size that is not an unsigned number adds nothing to the total.
    if (c["bytes"].is_number_unsigned()) bytes += c["bytes"].get<std::uint64_t>();
    // One file that the undo history still refers to is enough to have the whole history cleared.
    in_history = in_history || (c.contains("in_undo_history") && c["in_undo_history"] == true);
  }
  const bool dirty = project_dirty(host);

  // A missing "confirm" counts as a dry run; moving files takes an explicit true.
  if (commands::arg_bool(args, "confirm") != true) {
    json would = json::array();
    for (const json& c : candidates) {
      would.push_back(cleanup_file_json(c));
    }
    std::string note;
    // The notes are tried in the order in which they matter: nothing to do, then unsaved changes,
    // which block the move, then the loss of the undo history.
    if (candidates.empty()) {
      note = "Nothing to clean up: every file in the audio folder is in use.";
    } else if (dirty) {
      note =
          "Nothing was moved. Save the project first (project_save); then confirm=true moves these to the "
          "Trash.";
    } else if (in_history) {
      note =
          "Nothing was moved. With confirm=true these go to the Trash and the undo history is cleared (undo "
          "could otherwise bring back clips whose audio is gone). The files are recovered from the Trash, "
          "not with undo.";
    } else {
      note =
          "Nothing was moved. With confirm=true these go to the Trash; that is not an undo step, the files "
          "are recovered from the Trash.";
    }
    return json{{"dry_run", true},
                {"would_trash", std::move(would)},
                {"count", candidates.size()},
                {"bytes", bytes},
                {"size", human_size(bytes)},
                {"clears_undo_history", in_history},
                {"unsaved_changes", dirty},
                {"note", note}};
  }
  // Tested before the unsaved changes, so a confirmed run with nothing to move succeeds even when
  // the project is not saved.
  if (candidates.empty())
    return json{{"trashed", 0}, {"bytes", 0}, {"size", "0 bytes"}, {"files", json::array()}};
  if (dirty) {
    return util::fail(
        "nothing was moved: the project has unsaved changes, and the saved file may still use these files. "
        "Save first (project_save), then run project_cleanup again.");
  }

  const std::optional<fs::path> trash = trash_override(host);
  const fs::path audio = fs::path(*open) / "audio";
  std::set<std::string> trashed;
  std::uint64_t moved_bytes = 0;
  json files = json::array();
  json failed = json::array();
  for (const json& c : candidates) {
    const std::string path = c["path"].get<std::string>();
    // The report's grouping is not relied on alone: a path outside the audio folder is passed
    // over, neither moved nor listed as failed.
    if (!is_inside(path, audio)) continue;
    const std::string key = path_key(path);
    auto moved = move_to_trash(path, trash);
    // One failure does not stop the rest. The file's key stays out of the set, so its asset stays
    // in the project.
    if (!moved) {
      failed.push_back(moved.error());
      continue;
    }
    if (c["bytes"].is_number_unsigned()) moved_bytes += c["bytes"].get<std::uint64_t>();
    trashed.insert(key);
    files.push_back(c["rel"]);
  }

  {
    // State lock first, library lock within it: code that nests them the other way round could
    // deadlock with this.
    auto access = host.lock_state();
    std::vector<std::string> ids = drop_assets_at(access->project(), trashed);
    if (in_history) access->clear_history();
    // Projects held by the history lose the same assets, so that stepping to one does not bring
    // back an asset whose file is in the Trash.
    access->each_history_head([&trashed](model::Project& past) { drop_assets_at(past, trashed); });
    access->drop_audio(ids);
    {
      auto lock = host.lock_library();
      engine::LibraryState& state = host.library_state();
      // The saved snapshot loses the assets too, so the removal by itself creates no difference
      // between it and the project.
      if (state.saved_snapshot) drop_assets_at(*state.saved_snapshot, trashed);
      for (const std::string& id : ids) state.audio_files.erase(id);
    }
    // Only files that nothing plays went: the render plan in play stands as it is.
    access->moved_outside_edit();
  }
  // Braced entries are evaluated left to right, so the count is read before the list is moved out;
  // "trashed" must stay ahead of "files".
  json result{
      {"trashed", files.size()},
      {"bytes", moved_bytes},
      {"size", human_size(moved_bytes)},
      {"files", std::move(files)},
      {"recover", "The files are in the Trash; put them back into the project's audio folder to restore."}};
  if (!failed.empty()) result["failed"] = std::move(failed);
  return result;
}

}  // namespace library
