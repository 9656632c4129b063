/*
 * Works out what in a project uses each audio asset, and builds on that answer a report of the
 * files in a project folder and a repair of asset paths that no longer open. Users are first
 * gathered by asset id, then regrouped by path key, the common form in which files on disk, assets
 * and other projects are compared. For an open project the report works on copies of the live
 * state and its undo history; a closed one is read from its folder and has no history. The repair
 * changes only the project object it is given.
 */
#include "engine/library/assets_use.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "engine/dsp/tonecast/rig.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/project_lookup.h"
#include "engine/library/settings_store.h"
#include "engine/media/decode.h"
#include "engine/model/project_file.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

using FileUsers = std::map<std::string, std::vector<std::string>, std::less<>>;

// Every string value under each top-level key but the project's own identity and asset table,
// keys in sorted order, with the key it was first met under.
void collect_strings(const json& value, const std::string& top,
                     std::unordered_map<std::string, std::string>& out) {
  if (value.is_string()) {
    // emplace keeps the first key a string was met under. As keys come in sorted order, an id
    // found under both "references" and "tracks" is put down to "references".
    out.emplace(value.get<std::string>(), top);
  } else if (value.is_array() || value.is_object()) {
    for (const json& item : value) collect_strings(item, top, out);
  }
}

std::string setting_text(const std::string& key) {
  if (key == "tracks") return "a track setting";
  if (key == "references") return "a reference song";
  return "the project's " + key;
}

std::uint64_t file_bytes(const fs::path& path) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(path, ec);
  // A file that vanished or cannot be examined counts as 0 bytes rather than failing the whole
  // report.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Groups by the first folder of a path relative to the project, which must not be empty:
// "audio/takes/a.wav" is "audio", "project.json" is "project", but "old/project.json" is "other".
// Each result must be one of the ids in project_files, because only those groups reach the report.
const char* group_of(const fs::path& relative) {
  auto it = relative.begin();
  if (std::next(it) == relative.end()) return relative == "project.json" ? "project" : "other";
  const std::string top = it->string();
  if (top == "audio") return "audio";
  if (top == "bounces" || top == "exports") return "bounces";
  if (top == "references") return "references";
  if (top == "backups") return "backups";
  return "other";
}

}  // namespace

bool readable_file(const std::string& path) {
  // The regular-file test is needed beside the open, since on some systems a directory can be
  // opened for reading too.
  std::error_code ec;
  // A file the program may not open counts as gone, so a readable copy can take its place.
  return fs::is_regular_file(path, ec) && std::ifstream(path, std::ios::binary).is_open();
}

bool is_audio_name(const std::string& name) {
  std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension, so ".wav" is no audio name while
  // "take.1.WAV" is.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = util::ascii_lower(name.substr(dot + 1));
  for (const char* known : {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "aac", "caf"}) {
    if (ext == known) return true;
  }
  return false;
}

// Collects users in three passes: clips, then settings for the assets no clip uses, then captured
// rigs. An asset used by a clip therefore does not list the settings that also name it. A result
// without an entry for an asset means that none of the passes found a use.
AssetUsers used_assets(const model::Project& project) {
  AssetUsers users;
  for (const model::Track& track : project.tracks) {
    for (const model::Clip& clip : track.clips) {
      const std::string where = "\"" + clip.name + "\" on " + track.name;
      if (clip.asset) users[*clip.asset].push_back("clip " + where);
      if (clip.original_asset) users[*clip.original_asset].push_back("original take of " + where);
      if (clip.tune && !clip.tune->source_asset.empty())
        users[clip.tune->source_asset].push_back("note edits of " + where);
    }
  }
  // The settings pass writes the whole project out as JSON and parses it again, so it is skipped
  // when clips already account for every asset.
  bool all_used = std::all_of(project.assets.begin(), project.assets.end(),
                              [&](const auto& entry) { return users.contains(entry.first); });
  if (!all_used) {
    json whole = json::parse(model::write_project(project));
    std::unordered_map<std::string, std::string> strings;
    for (auto& [key, value] : whole.items()) {
      // The asset table holds each asset's id and path; searching it would make every asset look
      // used.
      if (key == "path" || key == "name" || key == "assets") continue;
      collect_strings(value, key, strings);
    }
    for (const auto& [id, asset] : project.assets) {
      if (users.contains(id)) continue;
      auto found = strings.find(id);
      // A setting may name an asset by its id or by its file path; the id is tried first.
      if (found == strings.end()) found = strings.find(asset.path);
      if (found != strings.end()) users[id].push_back(setting_text(found->second));
    }
  }
  // A captured rig names its target section only inside its device's state text; its mark
  // comes after the settings that name the asset.
  tonecast::mark_assets(project, users);
  // A clip can name an id that the asset table lacks. Dropping those leaves only keys that exist
  // in `project.assets`.
  std::erase_if(users, [&](const auto& entry) { return !project.assets.contains(entry.first); });
  return users;
}

// Two assets may point at one file; their users are then joined in one list, in the order of the
// asset table. A file whose assets have no users gets no entry, so a key's presence means the file
// is used.
FileUsers users_by_file(const model::Project& project) {
  FileUsers out;
  AssetUsers users = used_assets(project);
  for (const auto& [id, asset] : project.assets) {
    auto it = users.find(id);
    if (it == users.end()) continue;
    auto& list = out[path_key(asset.path)];
    list.insert(list.end(), it->second.begin(), it->second.end());
  }
  return out;
}

std::vector<ProjectUsingAudio> projects_using_audio(Host& host, const fs::path& folder) {
  std::vector<ProjectUsingAudio> out;
  const std::string key = path_key(folder);
  for (const auto& [candidate, in_library] : project_folders(settings(host))) {
    // The folder being reported on is skipped, as its own uses are counted separately; a project
    // that cannot be read is passed over below.
    if (path_key(candidate) == key || !is_project_folder(candidate)) continue;
    auto project = read_project_file(candidate);
    if (!project) continue;
    ProjectUsingAudio found{candidate.string(), project->name, {}};
    AssetUsers users = used_assets(*project);
    for (const auto& [id, asset] : project->assets) {
      // Listing a file is not enough: the other project must also use the asset, and the file must
      // lie inside `folder`.
      if (users.contains(id) && is_inside(asset.path, folder)) found.files.insert(path_key(asset.path));
    }
    if (!found.files.empty()) out.push_back(std::move(found));
  }
  return out;
}

util::Result<json> project_files(Host& host, const json& args) {
  auto chosen = project_arg(host, args);
  if (!chosen) return util::fail(chosen.error());
  const fs::path folder = *chosen;
  const bool open = is_open_project(host, folder);

  model::Project project;
  std::vector<model::Project> history;
  if (open) {
    // `access` lives until the end of this block, so the project and its past states are copied
    // here, and the slow file scanning and decoding below run without it.
    auto access = host.lock_state();
    project = access->project();
    access->each_history_project([&history](model::Project& past) { history.push_back(past); });
  } else {
    auto read = read_project_file(folder);
    if (!read) return util::fail(folder.string() + " cannot be read as a project");
    project = std::move(*read);
  }

  const AssetUsers users = used_assets(project);
  const FileUsers file_users = users_by_file(project);
  std::set<std::string> history_files;
  for (const model::Project& past : history) {
    for (const auto& [key, list] : users_by_file(past)) history_files.insert(key);
  }
  const std::vector<ProjectUsingAudio> others = projects_using_audio(host, folder);
  std::map<std::string, const model::Asset*> asset_at;
  // Points into `project.assets`, so `project` must not change while this map is used. If two
  // assets share a file, the later one supplies the details.
  for (const auto& [id, asset] : project.assets) asset_at[path_key(asset.path)] = &asset;

  std::vector<std::pair<fs::path, fs::path>> files;
  walk_files(folder, fs::path(), files);

  static constexpr std::string_view k_group_ids[] = {"project",    "audio",   "bounces",
                                                     "references", "backups", "other"};
  // Labels match the ids above by position; a new group needs an entry at the same place in both.
  static constexpr std::string_view k_group_labels[] = {"Project",    "Audio",   "Bounces",
                                                        "References", "Backups", "Other files"};
  std::map<std::string, json, std::less<>> grouped;
  // Every group starts as an empty array, so one without files still appears and the lookup by id
  // at the end always succeeds.
  for (std::string_view id : k_group_ids) grouped[std::string(id)] = json::array();
  std::uint64_t unused_count = 0;
  std::uint64_t unused_bytes = 0;

  for (const auto& [full, relative] : files) {
    const char* group = group_of(relative);
    const std::uint64_t modified = modified_time(full);
    json entry{{"name", full.filename().string()},
               {"rel", relative.string()},
               {"path", full.string()},
               {"bytes", file_bytes(full)},
               {"modified", modified},
               {"modified_label", when(static_cast<std::int64_t>(modified))}};
    if (is_audio_name(full.filename().string())) {
      const std::string key = path_key(full);
      // A file in the asset table is described from its stored details, which spares a decode.
      // Other audio files are decoded, and one that fails to decode is listed without duration,
      // rate or channels.
      if (auto it = asset_at.find(key); it != asset_at.end()) {
        const model::Asset& asset = *it->second;
        // Rounded to milliseconds, 12.34567 becomes 12.346; a value that is not finite becomes
        // null, as JSON has no number for it.
        entry["duration"] = std::isfinite(asset.duration) ? json(std::round(asset.duration * 1000.0) / 1000.0)
                                                          : json(nullptr);
        entry["sample_rate"] = util::finite_or_null(asset.sample_rate);
        entry["channels"] = asset.channels;
        entry["asset"] = asset.id;
      } else if (auto decoded = media::decode(full)) {
        const double frames =
            decoded->channels.empty() ? 0.0 : static_cast<double>(decoded->channels.front().size());
        // 66150 frames at 44100 Hz give 1.5 seconds; a rate of 0 gives NAN, which is reported as
        // null.
        const double seconds = decoded->sample_rate > 0 ? frames / decoded->sample_rate : NAN;
        entry["duration"] =
            std::isfinite(seconds) ? json(std::round(seconds * 1000.0) / 1000.0) : json(nullptr);
        entry["sample_rate"] = decoded->sample_rate;
        // The source's own count: the decoded audio keeps at most its first two channels.
        entry["channels"] = decoded->source_channels;
      }
      std::vector<std::string> used_by;
      if (auto it = file_users.find(key); it != file_users.end()) used_by = it->second;
      for (const ProjectUsingAudio& other : others) {
        if (other.files.contains(key)) used_by.push_back("project \"" + other.name + "\"");
      }
      // Removes neighbouring repeats only, as when clips of the same name follow each other on a
      // track; the order of the list is kept.
      used_by.erase(std::unique(used_by.begin(), used_by.end()), used_by.end());
      // Nothing uses the file now, but undoing could bring back a state that does. It still counts
      // as unused below.
      if (used_by.empty() && history_files.contains(key)) entry["in_undo_history"] = true;
      entry["used"] = !used_by.empty();
      entry["used_by"] = used_by;
      // Only the "audio" group adds to the unused totals: an unused bounce or reference is marked
      // unused in its entry but not summed.
      if (used_by.empty() && std::string(group) == "audio") {
        ++unused_count;
        unused_bytes += entry["bytes"].get<std::uint64_t>();
      }
    }
    grouped[group].push_back(std::move(entry));
  }

  json external = json::array();
  json missing = json::array();
  std::uint64_t external_bytes = 0;
  bool portable = true;
  // Sorts assets by where their file is. Readable files inside the folder were covered above,
  // those outside go to `external`, and unreadable ones go to `missing` only if something uses
  // them. With a used 3 MB file and an unused 5 MB file outside, both are listed, but
  // `external_bytes` is 3 MB and only the used one makes the project not portable.
  for (const auto& [id, asset] : project.assets) {
    auto it = users.find(id);
    const bool has_users = it != users.end();
    const json used_by = has_users ? json(it->second) : json::array();
    if (readable_file(asset.path)) {
      if (is_inside(asset.path, folder)) continue;
      const std::uint64_t bytes = file_bytes(asset.path);
      if (has_users) {
        external_bytes += bytes;
        portable = false;
      }
      external.push_back(json{{"asset", id},
                              {"name", asset.name},
                              {"path", asset.path},
                              {"bytes", bytes},
                              {"duration", util::finite_or_null(asset.duration)},
                              {"sample_rate", util::finite_or_null(asset.sample_rate)},
                              {"channels", asset.channels},
                              {"used", has_users},
                              {"used_by", used_by}});
    } else if (has_users) {
      portable = false;
      missing.push_back(
          json{{"asset", id}, {"name", asset.name}, {"path", asset.path}, {"used_by", used_by}});
    }
  }

  std::vector<json> group_files;
  // Taken in the order of `k_group_ids`, since the map itself is sorted by name and would put
  // "audio" first.
  for (std::string_view id : k_group_ids) group_files.push_back(std::move(grouped.find(id)->second));
  json group_list = file_group_json(k_group_ids, k_group_labels, std::move(group_files));
  const std::uint64_t total = dir_size(folder);
  return json{{"path", folder.string()},
              {"name", project.name},
              {"open", open},
              {"total_bytes", total},
              {"total_size", human_size(total)},
              {"groups", std::move(group_list)},
              {"external", std::move(external)},
              {"external_bytes", external_bytes},
              {"missing", std::move(missing)},
              {"unused_audio",
               {{"count", unused_count}, {"bytes", unused_bytes}, {"size", human_size(unused_bytes)}}},
              {"portable", portable}};
}

// Points each asset whose file no longer opens at the first candidate that does. Without one, a
// used asset keeps its old path and is reported in `missing`, while an unused one is removed from
// the project.
Relinked relink_assets(model::Project& project, const fs::path& folder,
                       const std::optional<std::string>& old_folder) {
  Relinked out;
  // Must come before any path changes: settings can name an asset by its path, and a relinked
  // asset would no longer match them.
  const AssetUsers users = used_assets(project);
  std::vector<std::string> dropped;
  for (auto& [id, asset] : project.assets) {
    if (readable_file(asset.path)) continue;
    std::vector<fs::path> candidates;
    if (old_folder) {
      // Tried first because it starts from the whole old path, while the candidates below keep
      // only the file name and could meet a different file of that name.
      if (auto moved = rebase_path(asset.path, *old_folder, folder.string())) candidates.emplace_back(*moved);
    }
    const fs::path name = fs::path(asset.path).filename();
    // An empty path, or one ending in a slash, has no file name to look for.
    if (!name.empty()) {
      candidates.push_back(folder / "audio" / name);
      candidates.push_back(folder / "references" / name);
      candidates.push_back(folder / name);
    }
    auto found = std::find_if(candidates.begin(), candidates.end(),
                              [](const fs::path& c) { return readable_file(c.string()); });
    if (found != candidates.end()) {
      asset.path = found->string();
      ++out.count;
    } else if (users.contains(id)) {
      out.missing.push_back(asset.path);
    } else {
      dropped.push_back(id);
    }
  }
  // Erased after the loop, as removing entries from the table while it is being walked would
  // invalidate the iteration.
  for (const std::string& id : dropped) project.assets.erase(id);
  return out;
}

}  // namespace library
