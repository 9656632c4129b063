/*
 * Builds the JSON elements that the library commands list, and picks the files that belong in
 * them. Folder contents come from scan_names and are chosen by file name alone, in the order it
 * gives; newest_first then sorts on times the caller has paired with the paths. Files that cannot
 * be read show up as zeros or nulls, so one bad file does not cost the whole list.
 */
#include "engine/library/listings.h"

#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/library/dates.h"
#include "engine/library/paths.h"
#include "engine/platform/shellexpand.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  // The size test comes first because the subtraction would wrap for a text shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

FileTime file_time(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool is_autosave_file(const fs::path& path) {
  const std::string name = path.filename().string();
  // Searching backwards from position 0 tests the beginning only. The prefix ends in "-" and the
  // tail starts with ".", so the two cannot overlap.
  return name.rfind("autosave-", 0) == 0 && ends_with(name, ".json");
}

std::vector<fs::path> autosave_files(const fs::path& folder) {
  std::vector<fs::path> out = scan_names(folder);
  std::erase_if(out, [](const fs::path& p) { return !is_autosave_file(p); });
  return out;
}

void newest_first(std::vector<std::pair<FileTime, fs::path>>& files) {
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second > b.second;
  });
}

json autosave_file_json(const fs::path& path) {
  // A time before 1970 is raised to 0, which keeps the unsigned cast below from wrapping.
  const std::int64_t time = std::max<std::int64_t>(file_time(path).secs, 0);
  std::error_code ec;
  // On failure the returned size is a huge marker value, so `ec` decides whether it is used.
  const std::uintmax_t bytes = fs::file_size(path, ec);
  return json{{"file", path.string()},
              {"name", path.has_filename() ? json(path.filename().string()) : json(nullptr)},
              {"time", static_cast<std::uint64_t>(time)},
              {"clock", clock(time)},
              {"when", when(time)},
              {"bytes", ec ? 0 : static_cast<std::uint64_t>(bytes)}};
}

std::vector<std::pair<std::string, fs::path>> json_files(const fs::path& folder) {
  std::vector<std::pair<std::string, fs::path>> out;
  for (const fs::path& entry : scan_names(folder)) {
    const std::string file = entry.filename().string();
    const std::size_t dot = file.rfind('.');
    // "a.b.json" gives the name "a.b"; ".json" is left out because its only dot is at position 0.
    if (dot == std::string::npos || dot == 0 || file.compare(dot, std::string::npos, ".json") != 0) continue;
    out.emplace_back(file.substr(0, dot), entry);
  }
  return out;
}

json template_json(const TemplateRow& row) {
  return json{{"name", row.name},
              {"title", row.title},
              {"about", row.about},
              {"tracks", row.tracks},
              {"builtin", true}};
}

json folder_json(const std::string& text) {
  // engine::shellexpand takes "~/..." only; "~" alone is the home folder itself.
  const std::string expanded = text == "~" ? engine::shellexpand("~/") : engine::shellexpand(text);
  std::error_code ec;
  // The overload with an error code gives false for a path that cannot be examined, where the
  // other would throw.
  return json{{"path", text}, {"exists", fs::is_directory(expanded, ec)}};
}

json file_group_json(std::span<const std::string_view> ids, std::span<const std::string_view> labels,
                     std::vector<json> files) {
  json out = json::array();
  const std::size_t count = std::min({ids.size(), labels.size(), files.size()});
  for (std::size_t i = 0; i < count; ++i) {
    std::uint64_t bytes = 0;
    std::size_t records = 0;
    if (files[i].is_array()) {
      // Counts every element, including those without a usable "bytes".
      records = files[i].size();
      for (const json& record : files[i]) {
        if (!record.is_object()) continue;
        auto it = record.find("bytes");
        if (it == record.end()) continue;
        // The unsigned case comes first: it takes values beyond the signed range, and the integer
        // test below would match them too.
        if (it->is_number_unsigned()) {
          bytes += it->get<std::uint64_t>();
        } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
          bytes += static_cast<std::uint64_t>(it->get<std::int64_t>());
        }
      }
    }
    out.push_back(json{{"id", ids[i]},
                       {"label", labels[i]},
                       {"count", records},
                       {"bytes", bytes},
                       {"files", std::move(files[i])}});
  }
  return out;
}

json cleanup_file_json(const json& record) {
  json out = json::object();
  for (const char* key : {"name", "rel", "bytes", "duration", "modified_label"}) {
    // A record that is not an object yields null for each key.
    auto it = record.is_object() ? record.find(key) : record.end();
    out[key] = record.is_object() && it != record.end() ? *it : json(nullptr);
  }
  return out;
}

json collected_json(std::string_view name, std::string_view from) {
  return json{{"name", name}, {"from", from}};
}

}  // namespace library
