#include "engine/library/dispatch.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/library/args.h"
#include "engine/library/assets_use.h"
#include "engine/library/autosave.h"
#include "engine/library/cleanup.h"
#include "engine/library/collect.h"
#include "engine/library/dates.h"
#include "engine/library/entries.h"
#include "engine/library/host.h"
#include "engine/library/manage.h"
#include "engine/library/new_project.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/restore.h"
#include "engine/library/saved_state.h"
#include "engine/library/settings_cmds.h"
#include "engine/library/settings_store.h"
#include "engine/library/templates.h"
#include "engine/library/trash_ops.h"
#include "engine/platform/shellexpand.h"

namespace fs = std::filesystem;
using commands::CmdResult;
using commands::Json;

namespace library {

namespace {

Json optional_time(const std::optional<std::uint64_t>& time) { return time ? Json(*time) : Json(nullptr); }

Json optional_label(const std::optional<std::uint64_t>& time) {
  return time ? Json(when(static_cast<std::int64_t>(*time))) : Json(nullptr);
}

CmdResult project_save(Host& host, const Json& args) {
  std::optional<std::string> path;
  std::string name;
  {
    auto access = host.lock_state();
    path = access->project().path;
    name = access->project().name;
  }
  fs::path target;
  if (auto given = text_arg(args, "path")) {
    target = project_dir_of(engine::command_path(*given));
  } else if (path) {
    target = *path;
  } else {
    const std::vector<std::string> folders = settings(host).library_folders;
    fs::path base = folders.empty() ? default_library() : fs::path(engine::shellexpand(folders.front()));
    target = base / safe_name(name);
    if (is_project_folder(target)) target = free_folder_name(base, name);
  }
  return save_project(host, target, /*copy_audio=*/true, /*copy_only=*/false, std::nullopt);
}

CmdResult project_status(Host& host) {
  std::string name;
  std::optional<std::string> path;
  std::size_t tracks = 0;
  {
    auto access = host.lock_state();
    name = access->project().name;
    path = access->project().path;
    tracks = access->project().tracks.size();
  }
  const bool dirty = project_dirty(host);
  const Settings current = settings(host);
  auto lock = host.lock_library();
  const engine::LibraryState& state = host.library_state();
  Json autosave{
      {"on", current.autosave},
      {"minutes", std::isfinite(current.autosave_minutes) ? Json(current.autosave_minutes) : Json(nullptr)},
      {"keep", current.autosave_keep},
      {"last", optional_time(state.last_autosave)},
      {"last_label", optional_label(state.last_autosave)},
      {"file", state.last_autosave_file ? Json(*state.last_autosave_file) : Json(nullptr)}};
  return Json{{"name", name},
              {"path", path ? Json(*path) : Json(nullptr)},
              {"saved_to_disk", path.has_value()},
              {"unsaved_changes", dirty},
              {"tracks", tracks},
              {"last_saved", optional_time(state.last_saved)},
              {"last_saved_label", optional_label(state.last_saved)},
              {"autosave", std::move(autosave)},
              {"recovery", state.recovery ? *state.recovery : Json(nullptr)}};
}

CmdResult project_forget(Host& host, const Json& args) {
  std::optional<std::string> path = text_arg(args, "path");
  if (!path) return commands::error("missing 'path'");
  const std::string canonical = canonical_text(*path);
  auto written = change_settings(host, [&](Settings& s) {
    std::erase_if(s.recent,
                  [&](const Recent& r) { return r.path == *path || canonical_text(r.path) == canonical; });
  });
  if (!written) return commands::error(written.error());
  return Json{{"forgotten", *path}};
}

CmdResult project_backups(Host& host) {
  Json list = Json::array();
  if (std::optional<fs::path> folder = backups_dir(host)) {
    for (Json& entry : backups_in(*folder)) list.push_back(std::move(entry));
  }
  return Json{{"backups", std::move(list)}};
}

CmdResult recovery_dismiss(Host& host) {
  auto lock = host.lock_library();
  host.library_state().recovery.reset();
  return Json{{"ok", true}};
}

}  // namespace

commands::ModuleAnswer dispatch(Host& host, std::string_view name, const Json& args) {
  if (name == "project_save") return project_save(host, args);
  if (name == "project_status") return project_status(host);
  if (name == "project_forget") return project_forget(host, args);
  if (name == "project_backups") return project_backups(host);
  if (name == "recovery_dismiss") return recovery_dismiss(host);
  if (name == "project_autosave") return autosave_now(host, bool_arg(args, "force").value_or(true));
  if (name == "project_new") return new_project(host, args);
  if (name == "project_load") return load(host, args);
  if (name == "projects_list") return list(host, args);
  if (name == "project_save_as") return save_as(host, args);
  if (name == "project_duplicate") return duplicate(host, args);
  if (name == "project_rename") return rename(host, args);
  if (name == "project_trash") return trash_project(host, args);
  if (name == "project_locate") return locate(host, args);
  if (name == "project_reveal") return reveal_project(host, args);
  if (name == "project_files") return project_files(host, args);
  if (name == "project_cleanup") return cleanup(host, args);
  if (name == "project_collect") return collect_files(host, args);
  if (name == "project_restore") return restore(host, args);
  if (name == "library_get") return CmdResult(library_get(host));
  if (name == "library_set") return library_set(host, args);
  if (name == "templates_list") return CmdResult(templates_list(host));
  if (name == "template_save") return template_save(host, args);
  if (name == "template_trash") return trash_template(host, args);
  return std::nullopt;
}

}  // namespace library
