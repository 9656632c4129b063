/*
 * Answers the library's commands from one table in which each row joins a command's schema, the
 * function that runs it and notes on file reach, wording and usage. host_commands builds the table
 * once; specs copies the schemas out of it and dispatch looks names up in it, so both work from
 * the same rows. A few short handlers are written here, and the other rows pass the call on to
 * functions of the library. project_status, which needs both the project and the library state,
 * takes their locks one after the other.
 */
#include "engine/library/dispatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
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
#include "engine/usage/command_use.h"

namespace fs = std::filesystem;
using commands::CmdResult;
using commands::Json;

namespace library {

namespace {

// A time that was never recorded becomes null. A stored 0 stays the number 0, and optional_label
// then gives it the dash that `when` returns for 0.
Json optional_time(const std::optional<std::uint64_t>& time) { return time ? Json(*time) : Json(nullptr); }

Json optional_label(const std::optional<std::uint64_t>& time) {
  return time ? Json(when(static_cast<std::int64_t>(*time))) : Json(nullptr);
}

// Picks the target folder in this order: the path of the call, the folder the project already has,
// a folder in the library. An empty `path` counts as not given.
CmdResult project_save(Host& host, const Json& args) {
  std::optional<std::string> path;
  std::string name;
  // Both fields are copied out, because the path and settings work below runs after the read has
  // ended.
  host.read_project([&](const model::Project& project) {
    path = project.path;
    name = project.name;
  });
  fs::path target;
  if (auto given = commands::arg_str(args, "path", commands::Blank::empty_absent)) {
    auto place = engine::command_path(*given);
    // A path that cannot be resolved ends the call before anything is saved, instead of falling
    // back to the project's own folder.
    if (!place) return util::fail(place.error());
    target = project_dir_of(*place);
  } else if (path) {
    target = *path;
  } else {
    const std::vector<std::string> folders = settings(host).library_folders;
    // The first library folder of the settings is used, and default_library only when that list is
    // empty.
    fs::path base = folders.empty() ? default_library() : fs::path(engine::shellexpand(folders.front()));
    target = base / safe_name(name);
    // An untitled project must not land on another project of the same name: if the library
    // already holds a project folder for "Demo", free_folder_name supplies the target instead.
    if (is_project_folder(target)) target = free_folder_name(base, name);
  }
  // copy_only is false because this command also moves the session: after a save to another
  // `path`, work continues there.
  return save_project(host, target, /*copy_audio=*/true, /*copy_only=*/false, std::nullopt);
}

// Gathers the answer in three steps: the project's fields under the state lock, then the change
// flag and the settings through their own calls, then the library state under its lock. This
// function holds neither lock while it takes the other; keep it so when adding fields, because
// holding both would make the lock order matter.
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
  // Held until the returned JSON is built, because `state` is a reference into the data this lock
  // guards.
  auto lock = host.lock_library();
  const engine::LibraryState& state = host.library_state();
  // An infinite or NaN autosave_minutes has no JSON form and is reported as null.
  Json autosave{
      {"on", current.autosave},
      {"minutes", std::isfinite(current.autosave_minutes) ? Json(current.autosave_minutes) : Json(nullptr)},
      {"keep", current.autosave_keep},
      {"last", optional_time(state.last_autosave)},
      {"last_label", optional_label(state.last_autosave)},
      {"file", state.last_autosave_file ? Json(*state.last_autosave_file) : Json(nullptr)}};
  // saved_to_disk says only that the project has a folder, so it can be true together with
  // unsaved_changes. An untitled project gives a null path and saved_to_disk false.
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

// Changes the recent list in the settings and nothing else. A path that matches no entry is still
// answered as forgotten, so a repeated call gives the same result.
CmdResult project_forget(Host& host, const Json& args) {
  std::optional<std::string> path = commands::arg_str(args, "path", commands::Blank::empty_absent);
  if (!path) return commands::error("missing 'path'");
  const util::Result<std::string> given = engine::command_path(*path);
  if (!given) return commands::error(given.error());
  // The given path and each stored one are compared in canonical form, so that two spellings of
  // one folder match.
  const std::string canonical = canonical_text(*given);
  auto written = change_settings(host, [&](Settings& s) {
    // The plain text is compared as well, so an entry goes when its stored path is exactly what
    // the caller passed, whatever canonical_text makes of either. Every matching entry is removed,
    // not just the first.
    std::erase_if(s.recent,
                  [&](const Recent& r) { return r.path == *path || canonical_text(r.path) == canonical; });
  });
  if (!written) return commands::error(written.error());
  return Json{{"forgotten", *path}};
}

CmdResult project_backups(Host& host) {
  Json list = Json::array();
  // Without a backups folder the answer is an empty list, not an error.
  if (std::optional<fs::path> folder = backups_dir(host)) {
    for (Json& entry : backups_in(*folder)) list.push_back(std::move(entry));
  }
  return Json{{"backups", std::move(list)}};
}

// Clears the offer in memory under the library lock, after which project_status reports `recovery`
// as null. The answer is ok also when no offer was waiting.
CmdResult recovery_dismiss(Host& host) {
  auto lock = host.lock_library();
  host.library_state().recovery.reset();
  return Json{{"ok", true}};
}

}  // namespace

namespace {

// With the name "Demo" the line is New project "Demo", quotes included; when text_of gives null it
// is just New project.
std::string project_new_line(const commands::Json& args, const model::Project&) {
  using step_text::text_of;
  const std::string* title = text_of(args, "name");
  return "New project" + (title != nullptr ? " \"" + *title + "\"" : std::string());
}

// Shows `path` as the caller wrote it, so a project name given in place of a folder appears as
// that name.
std::string project_load_line(const commands::Json& args, const model::Project&) {
  using step_text::text_of;
  const std::string* path = text_of(args, "path");
  return "Load project " + (path != nullptr ? *path : std::string());
}

// One row per library command, in the catalogue's order: its entry, the function that
// answers it, where it may write and the assistant's line.
std::vector<HostCommand> library_rows() {
  using commands::schema_object;
  using namespace commands::schema;
  // Shared by the duplicate, rename and files rows, so that their optional `path` is explained in
  // the same words.
  constexpr std::string_view k_project_or_name =
      "Project folder, or a project's name in the library. Default: the open project.";
  std::vector<HostCommand> rows;
  rows.reserve(k_host_commands);
  // In each row schema_object takes the name, the description and the arguments, then the names of
  // the required ones and the read-only flag. The lambda in `run` captures nothing, so it converts
  // to the function pointer in HostCommand, and its declared return type turns the handler's
  // result into a CmdResult. Fields a row leaves out keep the defaults of HostCommand. This row is
  // marked starts_new because a successful call replaces the open project.
  rows.push_back(
      {.spec = schema_object(
           "project_new",
           "Start a new project (the open one is replaced; if it had unsaved changes they are written to a "
           "backup first and the result says where). Give tempo, key and a template to start a song in one "
           "call. With `location` or save=true the project folder is created and saved straight away; "
           "otherwise it is untitled until project_save.",
           props({
               {"name", str("Project name")},
               {"bpm", num("Tempo, 20–400")},
               {"key", str("Tonic, e.g. E, F#, Bb")},
               {"scale", str("major, minor, dorian, …")},
               {"time_sig", Json{{"type", "array"},
                                 {"items", Json{{"type", "integer"}}},
                                 {"minItems", 2},
                                 {"maxItems", 2},
                                 {"description", "e.g. [4,4]"}}},
               {"sample_rate", integer("44100, 48000, 96000 … Switches the audio device to this rate")},
               {"template", str("empty (default), singer-songwriter, band, beat, or a saved template's name "
                                "(templates_list)")},
               {"location", str("Folder to create the project folder in (default: the library folder)")},
               {"save", boolean("Create and save the project folder now, in the library")},
           }),
           {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return new_project(host, args); },
       .files = commands::Files::project,
       .describe = &project_new_line,
       .on_project = commands::OnProject::starts_new});
  // The reach is at_path because `path` may name a folder other than the project's own. The
  // assistant's line is fixed and leaves the path out. A call counts as the same usage feature as
  // project_save_as.
  rows.push_back(
      {.spec = schema_object("project_save",
                             "Save the project to its folder. Unsaved projects go to the library as <name>. "
                             "The file is replaced atomically, so a crash mid-save cannot damage it. `path` "
                             "saves to another folder and continues there (same as project_save_as).",
                             props({{"path", str("Project folder")}}), {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return project_save(host, args); },
       .files = commands::Files::at_path,
       .describe = [](const commands::Json&, const model::Project&) -> std::string {
         return "Save the project";
       },
       .feature = &usage::counts_as<analytics::FeatureKind::SaveProject>});
  // `location` and `path` can each name a folder beyond the open project, hence the reach outside.
  // No `describe` is set, so the generic line serves, and on_project stays at keeps because the
  // session goes on with the same content.
  rows.push_back(
      {.spec = schema_object(
           "project_save_as",
           "Save the open project under a new name or place and continue working in the new one (\"save this "
           "as a new version\"). The audio inside the old project folder is copied along unless "
           "copy_audio=false. as_copy=true writes the copy but keeps the current project open (\"save a "
           "copy\").",
           props({
               {"name", str("New project name (folder name)")},
               {"location",
                str("Folder to put it in (default: next to the current project, or the library)")},
               {"path", str("Or the exact new project folder")},
               {"copy_audio", boolean("Copy the project's own audio files into the new folder (default "
                                      "true). false = the new project keeps using the files where they are")},
               {"as_copy", boolean("Write a copy and stay in the current project (default false)")},
           }),
           {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return save_as(host, args); },
       .files = commands::Files::outside,
       .feature = &usage::counts_as<analytics::FeatureKind::SaveProject>});
  // The text of `path` goes to the handler unresolved, since it may be a folder, a file or a bare
  // project name. The row is marked opens because a successful call puts another project in place
  // of the open one.
  rows.push_back(
      {.spec = schema_object(
           "project_load",
           "Open a project: a folder, its project.json, or just its name as shown by projects_list. Audio "
           "that moved with the folder is found again. If the open project had unsaved changes they are "
           "written to a backup first.",
           props({{"path", str("Project folder, project.json, or a project name in the library")}}), {"path"},
           false),
       .run = [](Host& host, const Json& args) -> CmdResult { return load(host, args); },
       .files = commands::Files::project,
       .describe = &project_load_line,
       .on_project = commands::OnProject::opens});
  // Takes no arguments, but the lambda still needs the unnamed Json parameter to match the type of
  // `run`.
  rows.push_back(
      {.spec = schema_object(
           "project_status",
           "Where the open project lives, whether it has unsaved changes, when it was last saved and "
           "autosaved, and whether an autosave from a crashed session is waiting to be restored.",
           none(), {}, true),
       .run = [](Host& host, const Json&) -> CmdResult { return project_status(host); }});
  // The names in `enum` repeat the check inside `list`, so a new sort order has to be added in
  // both places. It also needs its own branch there, because the last else sorts by size.
  rows.push_back(
      {.spec = schema_object(
           "projects_list",
           "Every project in the library folders plus recently opened ones elsewhere: name, path, last "
           "modified / opened / created (unix seconds and a readable label), length, tempo, key, track "
           "count, sample rate, size on disk. Projects whose folder is gone are listed with `missing` true. "
           "Sorted by recent, this list is the way to find a song the user names loosely (\"the song from "
           "last night\") before calling project_load.",
           props({
               {"query", str("Only projects whose name contains this")},
               {"sort", Json{{"type", "string"},
                             {"enum", Json::array({"recent", "name", "created", "size"})},
                             {"description", "Default recent (last opened or modified first)"}}},
               {"thumbnails", boolean("Include each project's arrangement overview (large; for drawing)")},
           }),
           {}, true),
       .run = [](Host& host, const Json& args) -> CmdResult { return list(host, args); }});
  // The copy goes to a folder of its own, hence the reach outside, while the open project stays
  // open and on_project is left at keeps.
  rows.push_back(
      {.spec = schema_object(
           "project_duplicate",
           "Copy a project folder under a new name without opening it. with_audio=true (default) copies its "
           "audio so the copy stands alone; false copies only the project file, which keeps using the "
           "original's audio files (small, but it breaks if the original is removed).",
           props({
               {"path", str(k_project_or_name)},
               {"name", str("Name of the copy (default: \"<name> copy\")")},
               {"with_audio", boolean("Default true")},
           }),
           {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return duplicate(host, args); },
       .files = commands::Files::outside});
  // Reaches outside because audio links in other library projects are changed along with the
  // renamed folder. Only `name` is required; without `path` the open project is meant.
  rows.push_back({.spec = schema_object("project_rename",
                                        "Rename a project and its folder. Audio links inside it (and in "
                                        "other library projects that use its audio) are kept working.",
                                        props({{"path", str(k_project_or_name)}, {"name", str("New name")}}),
                                        {"name"}, false),
                  .run = [](Host& host, const Json& args) -> CmdResult { return rename(host, args); },
                  .files = commands::Files::outside});
  // `confirm` is not among the required names, so the schema admits a call without it and the
  // refusal is left to trash_project.
  rows.push_back(
      {.spec = schema_object(
           "project_trash",
           "Move a whole project folder to the Trash (recoverable there; never deleted outright). Refused "
           "unless confirm=true, and refused for the project that is open. Ask the user before confirming.",
           props({{"path", str("Project folder or name")}, {"confirm", boolean("Must be true")}}), {"path"},
           false),
       .run = [](Host& host, const Json& args) -> CmdResult { return trash_project(host, args); },
       .files = commands::Files::outside});
  // Neither path can be worked out from the other, so both are required: `missing` picks the
  // listed project and `path` gives its new place.
  rows.push_back(
      {.spec = schema_object("project_locate", "Tell the library where a missing project's folder went.",
                             props({
                                 {"missing", str("The old path shown by projects_list")},
                                 {"path", str("Where the project folder is now")},
                             }),
                             {"missing", "path"}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return locate(host, args); }});
  // The path is best passed exactly as projects_list shows it, because project_forget compares the
  // plain text as well as the canonical form.
  rows.push_back(
      {.spec = schema_object("project_forget",
                             "Drop a project from the recent list (for one that is missing for good). "
                             "Nothing on disk is touched.",
                             props({{"path", str("The path shown by projects_list")}}), {"path"}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return project_forget(host, args); }});
  // Flagged read-only although it acts on the desktop: showing a folder changes neither the
  // project nor the library.
  rows.push_back(
      {.spec = schema_object(
           "project_reveal", "Show a project folder (or a file inside the open project) in the file manager.",
           props({{"path", str("Folder or file; default: the open project's folder")}}), {}, true),
       .run = [](Host& host, const Json& args) -> CmdResult { return reveal_project(host, args); }});
  // Read-only, so it can show which audio is unused without the confirm step that project_cleanup
  // has.
  rows.push_back(
      {.spec = schema_object(
           "project_files",
           "What is in the project folder, grouped: project file, audio, bounces, references, backups, "
           "other. Each audio file comes with its size, length and sample rate and with what uses it "
           "(`used`, `used_by`: the clips, original takes, note edits or references that need it). The audio "
           "the project uses from outside its folder (external) and the missing files are listed as well, "
           "with the total size and how much of it is unused. This answers how big a project is.",
           props({{"path", str(k_project_or_name)}}), {}, true),
       .run = [](Host& host, const Json& args) -> CmdResult { return project_files(host, args); }});
  // The reach depends on the call: on_confirm sets the dry run, which moves nothing, apart from a
  // call with `confirm` true, which moves files to the Trash. The read-only flag belongs to the
  // command and not to a single call, so it stays false although the default only reports.
  rows.push_back({.spec = schema_object(
                      "project_cleanup",
                      "Find audio files in the project's audio folder that nothing uses any more (not by a "
                      "clip, an original take kept for revert, note editing, a reference, the undo history, "
                      "the last saved version, or another project) and move them to the Trash. A dry run by "
                      "default: it returns the files and their total size and moves nothing; only with "
                      "`confirm` true are they moved to the Trash. Not an undo step: the files are recovered "
                      "from the Trash. Show the list and the size to the user and ask before confirming.",
                      props({{"confirm", boolean("Default false = only report")}}), {}, false),
                  .run = [](Host& host, const Json& args) -> CmdResult { return cleanup(host, args); },
                  .files = commands::Files::on_confirm});
  // The default reach is enough, because the copies land in the open project's own audio folder
  // and the originals stay where they are. The row is not read-only even though dry_run only
  // lists.
  rows.push_back(
      {.spec = schema_object("project_collect",
                             "Make the project portable: copy every audio file it uses from outside its "
                             "folder into its audio folder and point the clips at the copies (one undo "
                             "step), then save. The originals are left where they are.",
                             props({
                                 {"dry_run", boolean("Only list what would be copied")},
                                 {"save", boolean("Save afterwards (default true)")},
                             }),
                             {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return collect_files(host, args); }});
  rows.push_back(
      {.spec = schema_object("project_autosave",
                             "Write an autosave of the current state into the project's backups folder now "
                             "(rolling history). The project file itself is not touched.",
                             props({{"force", boolean("Write even if nothing changed since the last one")}}),
                             {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult {
         // `force` counts as true when it is left out: a direct request writes an autosave even if
         // nothing changed since the last one. A caller that wants unchanged states skipped has to
         // pass false.
         return autosave_now(host, commands::arg_bool(args, "force").value_or(true));
       }});
  rows.push_back(
      {.spec = schema_object("project_backups", "The autosaves kept for the open project, newest first.",
                             none(), {}, true),
       .run = [](Host& host, const Json&) -> CmdResult { return project_backups(host); }});
  // Marked opens because the whole session is replaced, even when the autosave belongs to the
  // project that is already open. No argument is required, since a missing `backup` means the
  // latest.
  rows.push_back(
      {.spec = schema_object(
           "project_restore",
           "Bring back an autosave. For the open project this replaces the session as one undo step and "
           "leaves it unsaved; the project file changes only when the user saves. Also used to accept the "
           "recovery offered after a crash.",
           props({{"backup",
                   str("File name or path from project_backups / project_status, or \"latest\" (default)")}}),
           {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return restore(host, args); },
       .on_project = commands::OnProject::opens});
  // Not read-only although no file is touched: the call drops the offer from the library state.
  rows.push_back(
      {.spec = schema_object(
           "recovery_dismiss",
           "Decline the autosave offered after a crash. The autosave file stays in the backups folder.",
           none(), {}, false),
       .run = [](Host& host, const Json&) -> CmdResult { return recovery_dismiss(host); }});
  rows.push_back({.spec = schema_object(
                      "library_get",
                      "Library folders, autosave settings and whether the last project reopens at launch.",
                      none(), {}, true),
                  .run = [](Host& host, const Json&) -> CmdResult { return library_get(host); }});
  // No argument is required, so a call can change a single setting. `folders` replaces the whole
  // list while `add` and `remove` edit it. The order of the list matters, because project_save
  // puts untitled projects into the first folder.
  rows.push_back(
      {.spec = schema_object(
           "library_set",
           "Change where projects live and how they are protected. The first library folder is where new "
           "projects are created.",
           props({
               {"folders", Json{{"type", "array"},
                                {"items", Json{{"type", "string"}}},
                                {"description", "Replace the list of library folders"}}},
               {"add", str("Add a library folder")},
               {"remove", str("Stop listing a folder (nothing on disk is touched)")},
               {"reopen_last", boolean("Open the last project at launch instead of the Projects screen")},
               {"autosave", boolean("Timed autosave on/off")},
               {"autosave_minutes", num("Minutes between autosaves, 0.5–60")},
               {"autosave_keep", integer("Autosaves kept per project, 1–200")},
           }),
           {}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return library_set(host, args); }});
  // The names returned here are what the `template` argument of project_new accepts.
  rows.push_back(
      {.spec = schema_object("templates_list",
                             "Starting points for project_new: the built-in ones and those the user saved.",
                             none(), {}, true),
       .run = [](Host& host, const Json&) -> CmdResult { return templates_list(host); }});
  // The user's templates lie beyond the open project, so writing one needs the reach outside even
  // though the project itself is only read.
  rows.push_back({.spec = schema_object("template_save",
                                        "Save the open project's tracks, routing, effects, tempo and key as "
                                        "a template (no clips or audio).",
                                        props({{"name", str("Template name")}}), {"name"}, false),
                  .run = [](Host& host, const Json& args) -> CmdResult { return template_save(host, args); },
                  .files = commands::Files::outside});
  // As with project_trash, the schema requires only the name, and the check of `confirm` is left
  // to the handler, trash_template.
  rows.push_back(
      {.spec = schema_object("template_trash", "Move a saved template to the Trash. Needs confirm=true.",
                             props({{"name", str()}, {"confirm", boolean("Must be true")}}), {"name"}, false),
       .run = [](Host& host, const Json& args) -> CmdResult { return trash_template(host, args); },
       .files = commands::Files::outside});
  // Catches a row added or removed without changing k_host_commands, which also sizes the vector
  // in specs. The mismatch shows when the table is first used, not when it is compiled: 25 rows
  // against a count of 24 throw here.
  if (rows.size() != k_host_commands) throw std::logic_error("the library's rows and their count differ");
  return rows;
}

}  // namespace

const std::vector<HostCommand>& host_commands() {
  // A local static is initialised by one thread while others wait, so the first call may come from
  // any thread. If library_rows throws, nothing is stored and the next call tries again. The
  // vector is const, so references to its rows stay valid until the program ends.
  static const std::vector<HostCommand> rows = library_rows();
  return rows;
}

// The caller gets copies, so changing them does not affect what dispatch runs.
std::vector<commands::CmdSpec> specs() {
  std::vector<commands::CmdSpec> out;
  out.reserve(k_host_commands);
  for (const HostCommand& c : host_commands()) out.push_back(c.spec);
  return out;
}

// Finds the row by its exact, case-sensitive name and runs it on the caller's thread. `args` is
// not checked against the schema here, so handlers must cope with missing arguments themselves, as
// project_forget does for `path`. The row's files, describe, feature and on_project fields are not
// applied here either.
commands::ModuleAnswer dispatch(Host& host, std::string_view name, const Json& args) {
  for (const HostCommand& c : host_commands()) {
    // A handler that fails still returns a CmdResult, so its error counts as an answer; nullopt is
    // left for unknown names alone.
    if (c.spec.name == name) return c.run(host, args);
  }
  return std::nullopt;
}

}  // namespace library
