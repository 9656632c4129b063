/*
 * Brings an autosave back as the open project without writing to its project.json. The file is
 * chosen, read and parsed before the open project is touched, so a bad choice changes nothing. A
 * backup of the project already open goes in as an edit; any other replaces the open project
 * through install_project, after that one has been backed up. Both ways then clear the recovery
 * record and write the session.
 */
#include "engine/library/restore.h"

#include <system_error>

#include "engine/catalog/args.h"
#include "engine/library/assets_use.h"
#include "engine/library/autosave.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/project_lookup.h"
#include "engine/library/session.h"
#include "engine/model/project_file.h"
#include "engine/platform/shellexpand.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// An existing file wins over the word "latest" and over a listed name, which must match exactly,
// case included.
util::Result<fs::path> choose(Host& host, const std::string& backup, const std::optional<json>& recovery) {
  const util::Result<std::string> given = engine::command_path(backup);
  if (!given) return util::fail(given.error());
  const fs::path expanded = *given;
  std::error_code ec;
  if (fs::is_regular_file(expanded, ec)) return expanded;
  std::vector<json> listing;
  if (std::optional<fs::path> folder = backups_dir(host)) listing = backups_in(*folder);
  if (backup == "latest") {
    // An autosave named by the recovery record goes before the first entry of the listing.
    if (recovery && recovery->is_object() && recovery->contains("autosave") &&
        (*recovery)["autosave"].is_string()) {
      return fs::path((*recovery)["autosave"].get<std::string>());
    }
    if (!listing.empty()) return fs::path(listing.front()["file"].get<std::string>());
    return util::fail("there are no autosaves for this project");
  }
  std::vector<std::string> names;
  for (const json& entry : listing) {
    if (entry["name"] == backup) return fs::path(entry["file"].get<std::string>());
    names.push_back(entry["name"].get<std::string>());
  }
  return util::fail("no autosave '" + backup + "'. Available: " + join_list(names));
}

}  // namespace

util::Result<json> restore(Host& host, const json& args) {
  std::optional<json> recovery;
  {
    // The record is copied so the library lock is free again before choose runs: backups_dir takes
    // the state lock and then the library lock, and holding the latter here would reverse that
    // order.
    auto lock = host.lock_library();
    recovery = host.library_state().recovery;
  }
  auto file = choose(
      host, commands::arg_str(args, "backup", commands::Blank::empty_absent).value_or("latest"), recovery);
  if (!file) return util::fail(file.error());

  auto text = read_text_file(*file);
  if (!text) return util::fail(text.error());
  auto parsed = model::read_project(*text);
  if (!parsed) return util::fail("that autosave cannot be read: " + parsed.error());
  model::Project project = std::move(*parsed);

  std::optional<fs::path> origin;
  // For /music/Song/backups/a.json the origin is /music/Song, provided it holds a project.json. A
  // file from elsewhere has no origin and opens as a project never saved.
  if (file->parent_path().filename() == "backups" && is_project_folder(file->parent_path().parent_path())) {
    origin = file->parent_path().parent_path();
  }
  std::vector<std::string> missing;
  // Taken before the reset, because relink_assets needs the folder the autosave was written with
  // as well as the present one.
  const std::optional<std::string> stored = project.path;
  project.path.reset();
  if (origin) {
    project.path = origin->string();
    missing = relink_assets(project, *origin, stored).missing;
  }
  const std::uint64_t modified = modified_time(*file);

  if (origin && is_open_project(host, *origin)) {
    // The open project keeps its sample rate; everything else comes from the autosave.
    auto edited = host.edit([&project](model::Project& open) -> util::Status {
      project.sample_rate = open.sample_rate;
      open = project;
      return {};
    });
    if (!edited) return util::fail(edited.error());
  } else {
    // A failed backup ends the restore before install_project can replace the open project.
    auto backup = backup_before_replacing(host);
    if (!backup) return util::fail(backup.error());
    // The saved copy is what project.json holds, not the autosave, so the restored project is
    // compared with the file on disk.
    std::optional<model::Project> baseline;
    if (origin) {
      if (auto read = read_project_file(*origin)) {
        read->path = origin->string();
        baseline = std::move(*read);
      }
    }
    const bool has_baseline = baseline.has_value();
    install_project(host, project, std::move(baseline));
    // Without a baseline, install_project records the restored project itself as the saved copy;
    // clearing that keeps it from passing as saved.
    if (!has_baseline) {
      auto lock = host.lock_library();
      host.library_state().saved_snapshot.reset();
    }
    if (origin) (void)remember_recent(host, origin->string(), project.name);
  }
  {
    // Must follow install_project, which clears last_autosave_file.
    auto lock = host.lock_library();
    host.library_state().recovery.reset();
    host.library_state().last_autosave_file = file->string();
  }
  write_session(host);

  auto access = host.lock_state();
  const model::Project& open = access->project();
  return json{{"restored", file->string()},
              {"from", when(static_cast<std::int64_t>(modified))},
              {"clock", clock(static_cast<std::int64_t>(modified))},
              {"name", open.name},
              {"path", open.path ? json(*open.path) : json(nullptr)},
              {"tracks", open.tracks.size()},
              {"unsaved_changes", true},
              {"missing_audio", missing},
              {"note", "The project file has not been changed. Save to keep this version."}};
}

}  // namespace library
