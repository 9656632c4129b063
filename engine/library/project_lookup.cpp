/*
 * Resolves a text in two stages: first as a path on disk, then, if it holds no slash, as a project
 * name compared without regard to case. The name stage reads the project.json of the listed
 * folders on each call, so it costs far more than the path stage. project_arg puts this behind a
 * command's arguments and falls back to the open project, whose path it reads under the state
 * lock.
 */
#include "engine/library/project_lookup.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_store.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/unicode.h"

namespace fs = std::filesystem;

namespace library {

std::string join_list(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

util::Result<fs::path> find_project(Host& host, std::string_view text) {
  const util::Result<std::string> given = engine::command_path(text);
  if (!given) return util::fail(given.error());
  const fs::path expanded = *given;
  std::error_code ec;
  fs::file_status status = fs::status(expanded, ec);
  if (!ec && status.type() == fs::file_type::directory) return expanded;
  if (!ec && status.type() == fs::file_type::regular) return expanded.parent_path();
  // A slash in the text as given marks it as a path, so it fails here instead of being searched
  // for as a name.
  if (text.find('/') != std::string_view::npos) {
    return util::fail("cannot read " + expanded.string() + ": no such project folder");
  }

  struct Known {
    fs::path folder;
    std::string name;
  };
  std::vector<Known> projects;
  for (const auto& [folder, in_library] : project_folders(settings(host))) {
    // A folder whose project.json cannot be read or parsed drops out here, so it can neither match
    // nor be listed in the messages.
    if (auto project = read_project_file(folder)) projects.push_back({folder, project->name});
  }
  const std::string needle = util::unicode_lower(util::unicode_trim(text));
  // These point into projects, which must not grow from here on.
  std::vector<const Known*> matches;
  for (const Known& p : projects) {
    if (util::unicode_lower(p.name) == needle || util::unicode_lower(p.folder.filename().string()) == needle)
      matches.push_back(&p);
  }
  // Parts of names count only when no whole name matches: with projects "Song" and "Song 2",
  // "song" finds the first alone, while "son" finds both and is refused. Folder names are compared
  // whole only.
  if (matches.empty()) {
    for (const Known& p : projects) {
      if (util::unicode_lower(p.name).find(needle) != std::string::npos) matches.push_back(&p);
    }
  }
  if (matches.size() == 1) return matches.front()->folder;
  if (matches.size() > 1) {
    std::vector<std::string> folders;
    for (const Known* p : matches) folders.push_back(p->folder.string());
    return util::fail("several projects match '" + std::string(text) + "': " + join_list(folders) +
                      " \u2014 use the path");
  }
  std::vector<std::string> names;
  for (const Known& p : projects) names.push_back(p.name);
  return util::fail("no project '" + std::string(text) + "'. In the library: " + join_list(names));
}

util::Result<fs::path> project_arg(Host& host, const nlohmann::json& args) {
  if (args.is_object()) {
    auto it = args.find("path");
    // A missing, empty or non-text path falls through to the open project.
    if (it != args.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      auto folder = find_project(host, it->get<std::string>());
      if (!folder) return folder;
      // find_project accepts folders without a project, and the parent of any regular file, so
      // project.json is checked for here.
      if (!is_project_folder(*folder)) {
        return util::fail(folder->string() + " is not a project folder (no project.json)");
      }
      return folder;
    }
  }
  std::optional<std::string> open;
  {
    auto access = host.lock_state();
    open = access->project().path;
  }
  if (!open) {
    return util::fail(
        "the open project has not been saved yet \u2014 save it first (project_save), or give a path");
  }
  return fs::path(*open);
}

}  // namespace library
