/*
 * Answers the commands that repoint a recent entry and reveal a project, and hands trash moves to
 * the platform layer. Both commands check their arguments and the disk first and return the first
 * failure as an error, so the recent entry is changed, or the file manager asked, only once the
 * target has been found.
 */
#include "engine/library/trash_ops.h"

#include <system_error>

#include "engine/catalog/args.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/settings_cmds.h"
#include "engine/platform/folders.h"
#include "engine/platform/launch.h"
#include "engine/platform/shellexpand.h"
#include "engine/platform/trash.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

// Links are followed, so one whose target is gone counts as missing; the error code overload keeps
// a failed lookup from throwing.
bool exists_followed(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

}  // namespace

util::Result<std::optional<fs::path>> move_to_trash(const fs::path& path,
                                                    const std::optional<fs::path>& folder) {
  return platform::move_to_trash(path, folder);
}

std::optional<fs::path> trash_override(Host& host) {
  auto lock = host.lock_library();
  return host.library_state().trash_override;
}

util::Result<json> locate(Host& host, const json& args) {
  std::optional<std::string> missing = commands::arg_str(args, "missing", commands::Blank::empty_absent);
  if (!missing) return util::fail("missing 'missing'");
  std::optional<std::string> path = commands::arg_str(args, "path", commands::Blank::empty_absent);
  if (!path) return util::fail("missing 'path'");
  const util::Result<std::string> given = engine::command_path(*path);
  if (!given) return util::fail(given.error());
  const fs::path folder = project_dir_of(*given);
  if (!is_project_folder(folder))
    return util::fail(folder.string() + " is not a project folder (no project.json)");
  // A project file that cannot be read does not stop the repointing: the folder's own name then
  // stands in for the project's.
  auto project = read_project_file(folder);
  const std::string name = project ? project->name : folder.filename().string();
  auto written = relocate_recent(host, *missing, folder.string(), name);
  if (!written) return util::fail(written.error());
  return json{{"path", folder.string()}, {"name", name}};
}

util::Result<json> reveal_project(Host& host, const json& args) {
  fs::path target;
  if (auto given = commands::arg_str(args, "path", commands::Blank::empty_absent)) {
    auto place = engine::command_path(*given);
    if (!place) return util::fail(place.error());
    target = *place;
  } else {
    // The path is copied out so that the state lock ends with the inner block, before the disk and
    // the file manager are touched.
    std::optional<std::string> open;
    {
      auto access = host.lock_state();
      open = access->project().path;
    }
    if (!open) return util::fail("the project has not been saved yet, so it has no folder");
    target = *open;
  }
  if (!exists_followed(target)) return util::fail(target.string() + " does not exist");
  auto shown = platform::reveal(target);
  if (!shown) return util::fail(shown.error());
  return json{{"revealed", target.string()}};
}

}  // namespace library
