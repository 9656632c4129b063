#pragma once
// The application's own readers of Plugin Studio folders inside the community plugins
// folder: the slug rule, which folders are studio plugins, the panel files' change time and
// the body of a gallery submission. None writes to the folder.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace studio {

// A regular file's whole content; none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Whether the text is well-formed UTF-8.
bool is_utf8(std::string_view text);
// A file's JSON; null when it cannot be read or is not JSON.
nlohmann::json read_json(const std::filesystem::path& path);

// Lower-case ASCII letters, digits and single dashes, at most 40 characters; "my-plugin" when
// nothing is left.
std::string plugin_slug(std::string_view name);

struct PluginEntry {
  std::string slug;
  std::string name;
};
// A folder with both studio.json and plugin.json; its display name from plugin.json.
std::optional<PluginEntry> studio_plugin_entry(const std::filesystem::path& folder);

// Seconds and nanoseconds since 1970; (0, 0) for none.
using FileTime = std::pair<std::int64_t, std::uint32_t>;
FileTime file_time(const std::filesystem::path& path);
// The newest of panel.json and the entries of assets.
FileTime panel_files_time(const std::filesystem::path& folder);

// The submission body: assets, kind, name, panel, slug, source, summary.
nlohmann::json read_plugin_project(const std::filesystem::path& folder, const std::string& slug,
                                   const std::string& summary);

}  // namespace studio
