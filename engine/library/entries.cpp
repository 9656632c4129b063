/*
 * Builds the projects list by turning folders into entries and entries into JSON. `list` checks
 * the sort, copies the settings once, lets list_projects build one entry per known folder, then
 * filters, sorts and passes each entry to entry_json. Project files are read through a cache keyed
 * by file path and shared between threads, so an unchanged project.json is not parsed again. A
 * missing or unreadable project stays in the list with fewer fields and does not fail the call.
 */
#include "engine/library/entries.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/catalog/args.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "engine/library/thumbnail.h"
#include "engine/util/json_depth.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// A stored thumbnail older than the project file by more than this is recomputed (seconds).
constexpr std::uint64_t k_thumbnail_slack = 2;

// Returns nullopt alike for a file that is absent, too old, unreadable or not JSON, so the caller
// has one fallback: computing the thumbnail.
std::optional<json> stored_thumbnail(const fs::path& folder, std::uint64_t modified) {
  const fs::path file = folder / ".tembrix" / "thumbnail.json";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  // For a project modified at 100, a thumbnail from 98 is still used (98 + 2 is not below 100) and
  // one from 97 is not.
  if (modified_time(file) + k_thumbnail_slack < modified) return std::nullopt;
  auto text = read_text_file(file);
  if (!text) return std::nullopt;
  json value = util::read_json(*text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The projects list reads every project file each time it is built; a file whose identity,
// size and change time (nanoseconds) are unchanged is not parsed again. Any thread.
struct CachedRead {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  // A read sets one of these two: the parsed project or the reason it failed. Failures are cached
  // too.
  std::optional<model::Project> project;
  std::optional<std::string> error;
};

// Held for the lookup and for the store, but not while a file is parsed. Two threads may therefore
// parse the same file at once, and the later store stays.
std::mutex g_read_cache_mutex;
std::unordered_map<std::string, CachedRead>& read_cache() {
  static std::unordered_map<std::string, CachedRead> cache;
  return cache;
}

std::int64_t nanos(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void read_entry_project(const fs::path& folder, Entry& entry) {
  const fs::path file = folder / "project.json";
  struct stat st {};
  // The stat comes before the read: if the file changes in between, the cached stamps are already
  // old and the next call parses again. The other order could pair old content with new stamps.
  const bool known = ::stat(file.c_str(), &st) == 0;
  if (known) {
    std::lock_guard lock(g_read_cache_mutex);
    auto it = read_cache().find(file.string());
    if (it != read_cache().end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        it->second.size == st.st_size && it->second.mtime_ns == nanos(st.st_mtim) &&
        it->second.ctime_ns == nanos(st.st_ctim)) {
      entry.project = it->second.project;
      entry.unreadable = it->second.error;
      return;
    }
  }
  if (auto project = read_project_file(folder)) {
    entry.project = std::move(*project);
  } else {
    entry.unreadable = project.error();
  }
  // Without a stat there are no stamps to compare later, so the result is not cached.
  if (!known) return;
  std::lock_guard lock(g_read_cache_mutex);
  read_cache()[file.string()] =
      CachedRead{st.st_dev,         st.st_ino,     st.st_size,      nanos(st.st_mtim),
                 nanos(st.st_ctim), entry.project, entry.unreadable};
}

std::size_t recent_position(const Entry& entry, const std::vector<Recent>& recent) {
  for (std::size_t i = 0; i < recent.size(); ++i) {
    if (recent[i].path == entry.path) return i;
  }
  // One past the last position, so an entry that is not in the list sorts behind those that are.
  return recent.size();
}

}  // namespace

// The keys are canonical, matching the lookup in build_entry. If two recent items lead to one
// folder, the later one in the list wins.
RecentMap recent_map(const std::vector<Recent>& recent) {
  RecentMap map;
  for (const Recent& r : recent) map[canonical_text(r.path)] = {r.opened, r.name};
  return map;
}

// The name comes from the project file if it could be read, else from the recent list, else from
// the folder. A missing project returns early, with its times on disk and its size left at their
// defaults.
Entry build_entry(const fs::path& folder, bool in_library, const RecentMap& recent) {
  Entry entry;
  // A folder named in another encoding is listed (and sent as JSON) as valid text.
  entry.path = util::mended_utf8(folder.native());
  entry.in_library = in_library;
  if (auto it = recent.find(canonical_text(folder)); it != recent.end()) {
    entry.opened = it->second.first;
    entry.name = it->second.second;
  } else {
    entry.name = util::mended_utf8(folder.filename().native());
  }
  if (!is_project_folder(folder)) {
    entry.missing = true;
    return entry;
  }
  read_entry_project(folder, entry);
  if (entry.project) entry.name = entry.project->name;
  entry.modified = modified_time(folder / "project.json");
  entry.created = created_time(folder).value_or(0);
  entry.size_bytes = dir_size(folder);
  return entry;
}

std::vector<Entry> list_projects(const Settings& settings) {
  const RecentMap recent = recent_map(settings.recent);
  std::vector<Entry> out;
  for (const auto& [folder, in_library] : project_folders(settings)) {
    out.push_back(build_entry(folder, in_library, recent));
  }
  return out;
}

// The fields come in stages: a missing project gets the first group, an unreadable one also its
// times, size and error, a readable one everything. `open_folder` must already be canonical, since
// only the entry's side is converted here.
json entry_json(const Entry& entry, const std::optional<std::string>& open_folder, bool thumbnails) {
  json out{{"name", entry.name},
           {"path", entry.path},
           {"missing", entry.missing},
           {"in_library", entry.in_library},
           {"open", open_folder && *open_folder == canonical_text(entry.path)},
           {"opened", entry.opened},
           {"opened_label", when(static_cast<std::int64_t>(entry.opened))}};
  if (entry.missing) return out;
  out["modified"] = entry.modified;
  out["created"] = entry.created;
  out["modified_label"] = when(static_cast<std::int64_t>(entry.modified));
  out["created_label"] = when(static_cast<std::int64_t>(entry.created));
  out["size_bytes"] = entry.size_bytes;
  if (entry.unreadable) out["unreadable"] = *entry.unreadable;
  if (!entry.project) return out;
  const model::Project& p = *entry.project;
  std::size_t clips = 0;
  double end = 0.0;
  for (const model::Track& track : p.tracks) {
    clips += track.clips.size();
    for (const model::Clip& clip : track.clips) end = std::max(end, clip.start + clip.length);
  }
  // Rounded to hundredths: an end at 12.346 gives 1234.6, then 1235, then 12.35. A project without
  // clips has length 0.
  out["length_s"] = std::isfinite(end) ? json(std::round(end * 100.0) / 100.0) : json(nullptr);
  out["bpm"] = util::finite_or_null(p.bpm);
  out["key"] = p.key;
  out["scale"] = p.scale;
  out["time_sig"] = json::array({p.time_sig.first, p.time_sig.second});
  out["tracks"] = p.tracks.size();
  out["clips"] = clips;
  out["sample_rate"] = util::finite_or_null(p.sample_rate);
  if (thumbnails) {
    std::optional<json> stored = stored_thumbnail(entry.path, entry.modified);
    out["thumbnail"] = stored ? std::move(*stored) : thumbnail(p, nullptr, p.sample_rate);
  }
  return out;
}

// Ranks by the later of opened and modified: a project opened at 100 and modified at 300 comes
// before one with both at 200. Equal times fall back to the place in the recent list.
bool recent_order(const Entry& a, const Entry& b, const std::vector<Recent>& recent) {
  std::uint64_t ka = std::max(a.opened, a.modified);
  std::uint64_t kb = std::max(b.opened, b.modified);
  if (ka != kb) return ka > kb;
  return recent_position(a, recent) < recent_position(b, recent);
}

bool name_order(const Entry& a, const Entry& b) {
  return util::unicode_lower(a.name) < util::unicode_lower(b.name);
}

// `lowered` must already be in lower case. The folder's name counts as well, because it can differ
// from the name stored in the project.
bool matches_name(const Entry& entry, const std::string& lowered) {
  if (entry.missing) return false;
  return util::unicode_lower(entry.name) == lowered ||
         util::unicode_lower(fs::path(entry.path).filename().string()) == lowered;
}

util::Result<json> list(Host& host, const json& args) {
  const std::string sort = commands::arg_str(args, "sort", commands::Blank::empty_absent).value_or("recent");
  // An unknown sort is refused before any project is read from disk.
  if (sort != "recent" && sort != "name" && sort != "created" && sort != "size") {
    return util::fail("unknown sort '" + sort + "' \u2014 use recent, name, created or size");
  }
  const Settings current = settings(host);
  std::vector<Entry> entries = list_projects(current);
  if (auto query = commands::arg_str(args, "query", commands::Blank::empty_absent)) {
    const std::string needle = util::unicode_lower(*query);
    std::erase_if(entries, [&](const Entry& e) {
      return util::unicode_lower(e.name).find(needle) == std::string::npos &&
             util::unicode_lower(e.path).find(needle) == std::string::npos;
    });
  }
  if (sort == "recent") {
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const Entry& a, const Entry& b) { return recent_order(a, b, current.recent); });
  } else if (sort == "name") {
    std::stable_sort(entries.begin(), entries.end(), name_order);
  } else if (sort == "created") {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.created > b.created; });
  } else {
    // Only "size" can arrive here, because other names were refused above.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.size_bytes > b.size_bytes; });
  }
  std::optional<std::string> open;
  {
    // The lock covers just the copy of the path; canonical_text and the building of the JSON run
    // without it.
    auto access = host.lock_state();
    open = access->project().path;
  }
  if (open) open = canonical_text(*open);
  const bool thumbnails = commands::arg_bool(args, "thumbnails").value_or(false);
  json projects = json::array();
  for (const Entry& entry : entries) projects.push_back(entry_json(entry, open, thumbnails));
  return json{{"library_folders", current.library_folders},
              {"count", entries.size()},
              {"projects", std::move(projects)}};
}

}  // namespace library
