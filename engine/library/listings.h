#pragma once
// The elements of the library commands' lists (autosaves, templates, library folders, file
// groups, clean-up and collect entries) and the rules that decide which files belong to them.
// Plain functions; none keeps state and none fails (unreadable entries are left out).

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library {

// A file's modification time, ordered by whole seconds, then nanoseconds.
struct FileTime {
  std::int64_t secs = 0;
  std::int64_t nanos = 0;

  auto operator<=>(const FileTime&) const = default;
};

// Modification time (links followed); {0, 0} when unknown.
FileTime file_time(const std::filesystem::path& path);

// A last component beginning "autosave-" and ending ".json" ("autosave-.json" counts).
bool is_autosave_file(const std::filesystem::path& path);
// The entries of the folder that are autosave files, in the folder's listing order.
std::vector<std::filesystem::path> autosave_files(const std::filesystem::path& folder);
// Newest first; equal times put the path that compares larger (component by component) first.
void newest_first(std::vector<std::pair<FileTime, std::filesystem::path>>& files);
// {"file", "name", "time", "clock", "when", "bytes"}: "name" null for a path without a last
// component, "time" whole seconds (0 unknown), "clock" local HH:MM, "bytes" 0 when unreadable.
nlohmann::json autosave_file_json(const std::filesystem::path& path);

// The (name without ".json", path) of each entry named "<non-empty name>.json" (exactly lower
// case), in the folder's listing order.
std::vector<std::pair<std::string, std::filesystem::path>> json_files(const std::filesystem::path& folder);

// One built-in template as the templates list shows it.
struct TemplateRow {
  const char* name;
  const char* title;
  const char* about;
  std::vector<const char*> tracks;  // track names in order
};
// {"name", "title", "about", "tracks", "builtin": true}.
nlohmann::json template_json(const TemplateRow& row);

// {"path": the text as stored, "exists": true when, after a leading "~" is expanded, it names
// an existing folder}.
nlohmann::json folder_json(const std::string& text);

// One {"id", "label", "count", "bytes", "files"} per group, the three lists walked in step and
// stopped at the shortest. "bytes" adds the non-negative integer "bytes" of the records.
nlohmann::json file_group_json(std::span<const std::string_view> ids,
                               std::span<const std::string_view> labels, std::vector<nlohmann::json> files);

// {"name", "rel", "bytes", "duration", "modified_label"} copied from a file record, null where
// the record lacks the key.
nlohmann::json cleanup_file_json(const nlohmann::json& record);

// {"name": the name of what was copied, "from": the path copied from}.
nlohmann::json collected_json(std::string_view name, std::string_view from);

}  // namespace library
