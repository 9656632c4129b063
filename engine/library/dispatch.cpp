#include "engine/library/dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/catalog/args.h"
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
#include "engine/step_text/step_text.h"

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
  if (auto given = commands::arg_str(args, "path", commands::Blank::empty_absent)) {
    auto place = engine::command_path(*given);
    if (!place) return util::fail(place.error());
    target = project_dir_of(*place);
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
  std::optional<std::string> path = commands::arg_str(args, "path", commands::Blank::empty_absent);
  if (!path) return commands::error("missing 'path'");
  const util::Result<std::string> given = engine::command_path(*path);
  if (!given) return commands::error(given.error());
  const std::string canonical = canonical_text(*given);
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

namespace {

std::string project_new_line(const commands::Json& args, const model::Project&) {
  using step_text::text_of;
  const std::string* title = text_of(args, "name");
  return "New project" + (title != nullptr ? " \"" + *title + "\"" : std::string());
}

std::string project_load_line(const commands::Json& args, const model::Project&) {
  using step_text::text_of;
  const std::string* path = text_of(args, "path");
  return "Load project " + (path != nullptr ? *path : std::string());
}

constexpr std::array<HostCommand, k_host_commands> k_library_commands = {{
    {"project_new", [](Host& host, const Json& args) -> CmdResult { return new_project(host, args); },
     commands::Files::project, &project_new_line},
    {"project_save", [](Host& host, const Json& args) -> CmdResult { return project_save(host, args); },
     commands::Files::at_path,
     [](const commands::Json&, const model::Project&) -> std::string { return "Save the project"; }},
    {"project_save_as", [](Host& host, const Json& args) -> CmdResult { return save_as(host, args); },
     commands::Files::outside},
    {"project_load", [](Host& host, const Json& args) -> CmdResult { return load(host, args); },
     commands::Files::project, &project_load_line},
    {"project_status", [](Host& host, const Json&) -> CmdResult { return project_status(host); }},
    {"projects_list", [](Host& host, const Json& args) -> CmdResult { return list(host, args); }},
    {"project_duplicate", [](Host& host, const Json& args) -> CmdResult { return duplicate(host, args); },
     commands::Files::outside},
    {"project_rename", [](Host& host, const Json& args) -> CmdResult { return rename(host, args); },
     commands::Files::outside},
    {"project_trash", [](Host& host, const Json& args) -> CmdResult { return trash_project(host, args); },
     commands::Files::outside},
    {"project_locate", [](Host& host, const Json& args) -> CmdResult { return locate(host, args); }},
    {"project_forget", [](Host& host, const Json& args) -> CmdResult { return project_forget(host, args); }},
    {"project_reveal", [](Host& host, const Json& args) -> CmdResult { return reveal_project(host, args); }},
    {"project_files", [](Host& host, const Json& args) -> CmdResult { return project_files(host, args); }},
    {"project_cleanup", [](Host& host, const Json& args) -> CmdResult { return cleanup(host, args); },
     commands::Files::on_confirm},
    {"project_collect", [](Host& host, const Json& args) -> CmdResult { return collect_files(host, args); }},
    {"project_autosave",
     [](Host& host, const Json& args) -> CmdResult {
       return autosave_now(host, commands::arg_bool(args, "force").value_or(true));
     }},
    {"project_backups", [](Host& host, const Json&) -> CmdResult { return project_backups(host); }},
    {"project_restore", [](Host& host, const Json& args) -> CmdResult { return restore(host, args); }},
    {"recovery_dismiss", [](Host& host, const Json&) -> CmdResult { return recovery_dismiss(host); }},
    {"library_get", [](Host& host, const Json&) -> CmdResult { return library_get(host); }},
    {"library_set", [](Host& host, const Json& args) -> CmdResult { return library_set(host, args); }},
    {"templates_list", [](Host& host, const Json&) -> CmdResult { return templates_list(host); }},
    {"template_save", [](Host& host, const Json& args) -> CmdResult { return template_save(host, args); },
     commands::Files::outside},
    {"template_trash", [](Host& host, const Json& args) -> CmdResult { return trash_template(host, args); },
     commands::Files::outside},
}};

}  // namespace

const std::array<HostCommand, k_host_commands>& host_commands() { return k_library_commands; }

commands::ModuleAnswer dispatch(Host& host, std::string_view name, const Json& args) {
  for (const HostCommand& c : k_library_commands) {
    if (c.name == name) return c.run(host, args);
  }
  return std::nullopt;
}

}  // namespace library
