/*
 * Carries out the commands that load, save under a new place, duplicate, rename and trash whole
 * project folders. Each one checks its arguments and the target first, then changes the disk, and
 * only after that brings the recent list, the session and the records in memory into step, so an
 * early failure leaves those as they were. Paths inside project files are moved from one folder to
 * another with rebase_json_paths, paths in memory with rebase_project_paths. Where several locks
 * are held, the save lock comes first, then the state lock, then the library lock.
 */
#include "engine/library/manage.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "engine/catalog/args.h"
#include "engine/library/assets_use.h"
#include "engine/library/atomic_write.h"
#include "engine/library/autosave.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"
#include "engine/library/project_lookup.h"
#include "engine/library/saved_state.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library/trash_ops.h"
#include "engine/model/project_file.h"
#include "engine/platform/shellexpand.h"
#include "engine/util/json_depth.h"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace library {

namespace {

util::Result<ordered_json> parse_project_json(const std::string& text) {
  // Depth is checked on the raw text, before a value exists, because rebase_json_paths later
  // recurses once per level.
  if (util::json_too_deep(text) != std::string_view::npos)
    return util::fail("not an Tembrix project: " + util::json_depth_error());
  try {
    // The ordered type keeps the keys in the file's order, so a rewritten file does not come out
    // shuffled.
    return ordered_json::parse(text);
  } catch (const ordered_json::exception& e) {  // a syntax error, or a number beyond a double
    return util::fail(std::string("not an Tembrix project: ") + e.what());
  }
}

// Where the parser stopped, as "<what> at line <l> column <c>": `at` counts the bytes read,
// the last of them the one it stopped on (lines and columns count from 1).
std::string complaint_at(const std::string& text, std::string_view what, std::size_t at) {
  const std::size_t upto = std::min(at, text.size());
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < upto; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// A project file read for rewriting in place; a broken one is reported with where it breaks.
util::Result<ordered_json> parse_for_rewrite(const std::string& text) {
  // `deep` is an offset from 0 while complaint_at takes a count of bytes read, hence the 1 added
  // below.
  if (const std::size_t deep = util::json_too_deep(text); deep != std::string_view::npos)
    return util::fail(complaint_at(text, util::json_depth_error(), deep + 1));
  try {
    return ordered_json::parse(text);
  } catch (const ordered_json::parse_error& e) {
    // The library's own text reads "[json.exception.parse_error.N] parse error at line L,
    // column C: <what>"; only <what> is kept, the place is counted here.
    std::string_view what = e.what();
    // `what` only views the exception's text, so it must be used inside this handler. If either
    // marker is absent, the text is kept whole.
    if (const std::size_t column = what.find("column "); column != std::string_view::npos) {
      if (const std::size_t colon = what.find(": ", column); colon != std::string_view::npos)
        what.remove_prefix(colon + 2);
    }
    return util::fail(complaint_at(text, what, e.byte));
  } catch (const ordered_json::exception& e) {  // a number beyond a double
    return util::fail(e.what());
  }
}

// The text to store: the project file's own form when the value reads as a project, else the
// value pretty-printed as it stands.
std::string project_text(const ordered_json& value) {
  const std::string dumped = value.dump(2);
  // Reading the dumped text back through the model tests whether it is a valid project. If it is
  // not, the value is still stored, so a rename or duplicate does not drop content that the model
  // cannot read.
  if (auto project = model::read_project(dumped)) return model::write_project(*project);
  return dumped + "\n";
}

// Writes project.json of a folder, honouring the save fault injection.
util::Status write_project_json(Host& host, const fs::path& folder, const std::string& text) {
  std::optional<std::size_t> interruption;
  {
    // The interruption is taken and cleared under one hold of the library lock, so it strikes a
    // single write. The lock is released before the disk is touched.
    auto lock = host.lock_library();
    interruption = host.library_state().save_interruption;
    host.library_state().save_interruption.reset();
  }
  return write_atomic(folder / "project.json", text, interruption);
}

// Compares the folders after links are resolved, which needs both to exist. If either cannot be
// resolved, only identical text counts as the same folder.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea;
  std::error_code eb;
  fs::path ca = fs::canonical(a, ea);
  fs::path cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return a.string() == b.string();
}

// Moves the project's own path and its asset paths from one folder to another. Paths outside
// `from` stay as they are, so audio kept elsewhere is still found.
void rebase_project_paths(model::Project& project, const std::string& from, const std::string& to) {
  if (project.path) {
    if (auto moved = rebase_path(*project.path, from, to)) project.path = *moved;
  }
  for (auto& [id, asset] : project.assets) {
    if (auto moved = rebase_path(asset.path, from, to)) asset.path = *moved;
  }
}

// The recent entries under `from` move to `to`; the entry of `from` itself takes `name`.
util::Status rename_recent(Host& host, const std::string& from, const std::string& to,
                           const std::string& name) {
  return change_settings(host, [&](Settings& s) {
    for (Recent& r : s.recent) {
      if (auto moved = rebase_path(r.path, from, to)) {
        // This test needs the old path, so it must run before the path is replaced on the next
        // line.
        if (r.path == from) r.name = name;
        r.path = *moved;
      }
    }
  });
}

// Drops every recent entry of the folder: its exact text, or its path key `key`.
util::Status forget_recent(Host& host, const std::string& folder, const std::string& key) {
  return change_settings(host, [&](Settings& s) {
    // The key also catches entries that spell the same folder differently. The caller passes it in
    // because it has to be worked out before the folder is gone.
    std::erase_if(s.recent, [&](const Recent& r) { return r.path == folder || path_key(r.path) == key; });
  });
}

}  // namespace

// Moves every string value under the old folder, at any depth and whatever its key, and returns
// how many changed. With "/m/Song" renamed to "/m/Tune", "/m/Song/a.wav" becomes "/m/Tune/a.wav".
// Object keys are left alone, since the loop visits values only. A caller can take a result of 0
// to mean that the file needs no rewrite.
std::size_t rebase_json_paths(ordered_json& value, std::string_view old_folder, std::string_view new_folder) {
  if (value.is_string()) {
    if (auto moved = rebase_path(value.get_ref<const std::string&>(), old_folder, new_folder)) {
      value = *moved;
      return 1;
    }
    return 0;
  }
  std::size_t changed = 0;
  if (value.is_array() || value.is_object()) {
    for (auto& item : value) changed += rebase_json_paths(item, old_folder, new_folder);
  }
  return changed;
}

// Copies a folder tree and returns the bytes copied. A failure stops the copy and leaves what was
// already written, so the caller has to remove the partial tree.
util::Result<std::uint64_t> copy_tree(const fs::path& from, const fs::path& to,
                                      const std::vector<std::string>& skip) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return util::fail("cannot copy " + from.string() + ": " + ec.message());
  std::uint64_t total = 0;
  for (const fs::path& entry : scan_names(from)) {
    const std::string name = entry.filename().string();
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    // The status is that of the entry itself, not of a link's target. Links are therefore neither
    // folders nor regular files here and are left out, which also keeps the recursion from
    // following a link in a circle.
    fs::file_status status = fs::symlink_status(entry, ec);
    if (ec) continue;
    if (status.type() == fs::file_type::directory) {
      // The skip list is empty for subfolders: names are skipped at the top level only, so a
      // nested "backups" folder is copied.
      auto copied = copy_tree(entry, to / name, {});
      if (!copied) return copied;
      total += *copied;
    } else if (status.type() == fs::file_type::regular) {
      fs::copy_file(entry, to / name, fs::copy_options::overwrite_existing, ec);
      if (ec) return util::fail("cannot copy " + entry.string() + ": " + ec.message());
      // A size that cannot be read adds 0; the copy itself still counts as done.
      std::uintmax_t size = fs::file_size(to / name, ec);
      total += ec ? 0 : static_cast<std::uint64_t>(size);
    }
  }
  return total;
}

util::Result<json> load(Host& host, const json& args) {
  if (!commands::arg_str(args, "path", commands::Blank::empty_absent)) return util::fail("missing 'path'");
  auto folder = project_arg(host, args);
  if (!folder) return util::fail(folder.error());
  // The new project is read in full before the open one is touched, so a broken file leaves the
  // open project in place.
  auto read = read_project_file(*folder);
  if (!read) return util::fail(read.error());
  remove_stale_project_temporaries(*folder);
  model::Project project = std::move(*read);
  // Kept before `path` is overwritten below, because relinking needs both the folder the file
  // names and the folder it was found in.
  const std::optional<std::string> stored = project.path;
  const Relinked relinked = relink_assets(project, *folder, stored);
  project.path = folder->string();

  // The open project is about to be replaced, so a failed backup ends the load while it is still
  // there.
  auto backup = backup_before_replacing(host);
  if (!backup) return util::fail(backup.error());
  // Relinked paths count as saved: the project as installed is the saved copy.
  install_project(host, std::move(project));

  std::string name;
  std::size_t tracks = 0;
  {
    // `project` has been moved from, so its name and track count are read from the open project.
    // The scope releases the state lock before the recent list and the session are written.
    auto access = host.lock_state();
    name = access->project().name;
    tracks = access->project().tracks.size();
  }
  (void)remember_recent(host, folder->string(), name);
  write_session(host);

  json result{{"loaded", name}, {"tracks", tracks}, {"path", folder->string()}};
  if (relinked.count > 0) result["relinked_audio"] = relinked.count;
  if (!relinked.missing.empty()) result["missing_audio"] = relinked.missing;
  std::vector<json> autosaves = backups_in(*folder / "backups");
  // Only the first listed backup is compared with project.json, and it is merely reported; loading
  // it is left to the caller.
  if (!autosaves.empty() &&
      autosave_is_newer(autosaves.front()["file"].get<std::string>(), *folder / "project.json")) {
    result["newer_autosave"] = autosaves.front();
  }
  // The outer result says that the backup step succeeded, the inner value whether there is a
  // backup to report.
  if (*backup) result["previous_project"] = **backup;
  return result;
}

// Saves the open project into another folder, as a copy or as its new home. An explicit "path"
// decides the folder outright. Otherwise it is a folder named after the project inside "location",
// else beside the open project, else in the first library folder, else in the default library.
util::Result<json> save_as(Host& host, const json& args) {
  std::optional<std::string> open;
  std::string current;
  {
    // Path and name are copied out in one short hold, so the lock is free while paths are worked
    // out and save_project runs.
    auto access = host.lock_state();
    open = access->project().path;
    current = access->project().name;
  }
  const bool as_copy = commands::arg_bool(args, "as_copy").value_or(false);
  const std::optional<std::string> name = commands::arg_str(args, "name", commands::Blank::empty_absent);
  fs::path target;
  std::string new_name;
  if (auto path = commands::arg_str(args, "path", commands::Blank::empty_absent)) {
    auto given = engine::command_path(*path);
    if (!given) return util::fail(given.error());
    target = project_dir_of(*given);
    // Without a name the project takes the name of its target folder, and keeps its current name
    // if the path has no last component.
    new_name = name ? *name : !target.filename().empty() ? target.filename().string() : current;
  } else {
    // "Song" saved as a copy without a name becomes "Song copy".
    new_name = name ? *name : as_copy ? current + " copy" : current;
    fs::path location;
    if (auto given = commands::arg_str(args, "location", commands::Blank::empty_absent)) {
      auto place = engine::command_path(*given);
      if (!place) return util::fail(place.error());
      location = *place;
    } else if (open) {
      // For an open project at "/m/Song" the location is "/m", so the new folder lies beside it.
      location = fs::path(*open).parent_path();
    } else if (const Settings s = settings(host); !s.library_folders.empty()) {
      location = engine::shellexpand(s.library_folders.front());
    } else {
      location = default_library();
    }
    target = location / safe_name(new_name);
  }
  // Must come before the check below: the open project's own folder usually holds a project too,
  // and the user would be told to pick another name instead of being pointed to project_save.
  if (open && canonical_text(*open) == canonical_text(target)) {
    return util::fail(
        "that is where the project already lives \u2014 give a different name or location (or use "
        "project_save)");
  }
  if (is_project_folder(target)) {
    return util::fail("a project already exists at " + target.string() + " \u2014 pick another name");
  }
  auto saved =
      save_project(host, target, commands::arg_bool(args, "copy_audio").value_or(true), as_copy, new_name);
  if (!saved) return saved;
  // `current` was read before the save, so it names the project that stays open.
  if (as_copy) (*saved)["kept_open"] = current;
  return saved;
}

// Copies a project as it is stored on disk, not as it stands in memory; unsaved edits of the open
// project are therefore not in the copy, and the result warns about that.
util::Result<json> duplicate(Host& host, const json& args) {
  auto source = project_arg(host, args);
  if (!source) return util::fail(source.error());
  auto text = read_text_file(*source / "project.json");
  if (!text) return util::fail(text.error());
  auto parsed = parse_project_json(*text);
  if (!parsed) return util::fail(parsed.error());
  ordered_json& document = *parsed;
  const std::string old_name =
      document.is_object() && document.contains("name") && document["name"].is_string()
          ? document["name"].get<std::string>()
          : "Project";
  const fs::path parent = source->parent_path();
  if (parent.empty()) return util::fail("project has no parent folder");
  const std::optional<std::string> name = commands::arg_str(args, "name", commands::Blank::empty_absent);
  fs::path target;
  if (name) {
    target = parent / safe_name(*name);
    if (exists_no_follow(target))
      return util::fail(target.string() + " already exists \u2014 pick another name");
  } else {
    // Without a given name a taken folder name is no error: a free one is derived from the old
    // project name.
    target = free_folder_name(parent, old_name + " copy");
  }
  // Taking the name from the chosen folder keeps the two alike when free_folder_name had to alter
  // it.
  const std::string display = name ? *name : target.filename().string();
  const bool with_audio = commands::arg_bool(args, "with_audio").value_or(true);

  // The copy is built beside the target under a temporary name and renamed into place once
  // whole, so a failure leaves no half copy under the project's name.
  const fs::path temp = temp_sibling(target);
  // Removes the partial copy and returns the first error. A failure of the removal itself is
  // ignored, so it cannot hide the real reason.
  auto give_up = [&temp](const std::string& why) {
    std::error_code ec;
    fs::remove_all(temp, ec);
    return util::fail(why);
  };
  std::uint64_t copied_bytes = 0;
  if (with_audio) {
    // project.json is left out because it is written below with its new name and paths.
    auto copied = copy_tree(*source, temp, {"backups", "project.json"});
    if (!copied) return give_up(copied.error());
    copied_bytes = *copied;
    // Read before the first rebase, which may itself rewrite "path".
    const std::string stored =
        document.is_object() && document.contains("path") && document["path"].is_string()
            ? document["path"].get<std::string>()
            : std::string();
    // Paths are moved to the final folder, not the temporary one, because the tree is renamed
    // there before anyone opens it.
    rebase_json_paths(document, source->string(), target.string());
    // A folder moved by hand still holds paths of its former place. If it lies at "/m/Song" but
    // its file says "/old/Song", the first pass misses "/old/Song/a.wav" and this one moves it to
    // the copy.
    if (!stored.empty() && !same_folder(stored, *source))
      rebase_json_paths(document, stored, target.string());
  } else {
    std::error_code ec;
    // No paths are rebased in this branch, so the copy goes on using the audio in the source
    // folder, as the note in the result says.
    fs::create_directories(temp, ec);
    if (ec) return give_up(ec.message());
    // The thumbnail is a convenience: errors here and in the copy below do not fail the duplicate.
    fs::create_directories(temp / ".tembrix", ec);
    if (!ec) fs::copy_file(*source / ".tembrix" / "thumbnail.json", temp / ".tembrix" / "thumbnail.json", ec);
  }
  if (document.is_object()) {
    document["name"] = display;
    document["path"] = target.string();
  }
  auto written = write_project_json(host, temp, project_text(document));
  if (!written) return give_up(written.error());
  std::error_code ec;
  // Both names lie in the same parent, so the finished copy appears under its real name in one
  // step.
  fs::rename(temp, target, ec);
  if (ec) return give_up("cannot create " + target.string() + ": " + ec.message());
  sync_parent(target);

  json result{{"path", target.string()},
              {"name", display},
              {"with_audio", with_audio},
              {"copied_bytes", copied_bytes}};
  if (!with_audio) {
    result["note"] = "the copy plays audio from " + source->string() +
                     "; keep that project, or run project_collect in the copy to make it stand alone";
  }
  if (is_open_project(host, *source) && project_dirty(host)) {
    result["warning"] = "the open project has unsaved changes; the copy is of the last saved version";
  }
  return result;
}

// Renames a project's folder and its project file, then moves the paths that other projects, the
// open project, its histories and the recent list hold into it. Failures up to the rewrite of its
// own file end the command; later ones are only reported, because the folder has moved by then.
util::Result<json> rename(Host& host, const json& args) {
  auto source_arg = project_arg(host, args);
  if (!source_arg) return util::fail(source_arg.error());
  const fs::path source = *source_arg;
  const std::optional<std::string> name = commands::arg_str(args, "name", commands::Blank::empty_absent);
  if (!name) return util::fail("missing 'name'");
  const fs::path parent = source.parent_path();
  if (parent.empty()) return util::fail("project has no parent folder");
  const fs::path target = parent / safe_name(*name);
  // The new name may lead back to the same folder, and the existence check must not refuse that.
  const bool same = same_folder(source, target);
  if (!same && exists_no_follow(target))
    return util::fail(target.string() + " already exists \u2014 pick another name");
  // Collected while the folder still has its old name, which is the one the other projects' files
  // refer to.
  const std::vector<ProjectUsingAudio> users = projects_using_audio(host, source);
  // A save of the open project writes into its folder: none runs while the folder moves.
  auto turn = host.lock_saves();
  // Asked before the move, while the open project's path and the folder on disk still agree.
  const bool was_open = is_open_project(host, source);
  const std::string from = source.string();
  const std::string to = target.string();

  std::error_code ec;
  // If the new name gives the folder name it already has, only the project file is rewritten.
  if (source != target) {
    fs::rename(source, target, ec);
    if (ec) return util::fail("cannot rename the folder: " + ec.message());
  }
  // The folder has its new name; its project file must follow, or the folder goes back.
  auto rewrite_own = [&]() -> util::Status {
    auto text = read_text_file(target / "project.json");
    if (!text) return util::fail(text.error());
    auto parsed = parse_for_rewrite(*text);
    if (!parsed) return util::fail(parsed.error());
    rebase_json_paths(*parsed, from, to);
    if (parsed->is_object()) {
      (*parsed)["name"] = *name;
      (*parsed)["path"] = to;
    }
    return write_project_json(host, target, project_text(*parsed));
  };
  if (auto rewritten = rewrite_own(); !rewritten) {
    // Stays clear when no folder was moved or the move back succeeds; only a failed move back
    // leads to the longer message.
    std::error_code back;
    if (source != target) fs::rename(target, source, back);
    if (back) {
      return util::fail(rewritten.error() + "; the folder is now " + to + " and could not be renamed back (" +
                        back.message() + "), and its project.json still names " + from);
    }
    return util::fail(rewritten.error() + "; nothing was renamed");
  }
  sync_parent(target);

  json relinked_in = json::array();
  json not_relinked = json::array();
  for (const ProjectUsingAudio& other : users) {
    const fs::path file = fs::path(other.folder) / "project.json";
    auto text = read_text_file(file);
    auto parsed = text ? parse_project_json(*text) : util::Result<ordered_json>(util::fail(text.error()));
    if (!parsed) {
      // One unreadable project does not stop the others; it is reported by name so the user can
      // relink it.
      not_relinked.push_back(other.name + ": " + parsed.error());
      continue;
    }
    // A file in which nothing changed is neither written nor listed as relinked.
    if (rebase_json_paths(*parsed, from, to) == 0) continue;
    if (auto written = write_atomic(file, project_text(*parsed)); !written) {
      not_relinked.push_back(other.name + ": " + written.error());
      continue;
    }
    relinked_in.push_back(other.name);
  }

  {
    auto access = host.lock_state();
    // Done even when another project was renamed, since the open one may use audio from that
    // folder. Only the name below depends on `was_open`.
    rebase_project_paths(access->project(), from, to);
    // Without this an undo would bring back asset paths into a folder that no longer exists.
    access->each_history_head([&](model::Project& past) { rebase_project_paths(past, from, to); });
    if (was_open) access->project().name = *name;
    {
      // Taken inside the state lock, the order the library record requires.
      auto lock = host.lock_library();
      engine::LibraryState& state = host.library_state();
      if (state.saved_snapshot) {
        // The saved copy changes along with the open project, so the rename alone does not make
        // the two differ.
        rebase_project_paths(*state.saved_snapshot, from, to);
        if (was_open) state.saved_snapshot->name = *name;
      }
      for (auto& [id, file] : state.audio_files) {
        if (auto moved = rebase_path(file, from, to)) file = *moved;
      }
      if (state.last_autosave_file) {
        if (auto moved = rebase_path(*state.last_autosave_file, from, to)) state.last_autosave_file = *moved;
      }
    }
    // Still under the state lock, so the listener is told once the project, its histories and the
    // record agree.
    access->moved_outside_edit();
  }
  (void)rename_recent(host, from, to, *name);
  write_session(host);
  json result{{"path", to}, {"name", *name}, {"was", from}, {"relinked_in", std::move(relinked_in)}};
  if (!not_relinked.empty()) result["not_relinked"] = std::move(not_relinked);
  return result;
}

// Moves a project folder to the Trash, but only with an explicit confirmation. Every check comes
// before the move, and the size and users are gathered first so that both the refusal and the
// result can name them.
util::Result<json> trash_project(Host& host, const json& args) {
  const std::optional<std::string> path = commands::arg_str(args, "path", commands::Blank::empty_absent);
  if (!path) return util::fail("missing 'path'");
  auto folder = find_project(host, *path);
  if (!folder) return util::fail(folder.error());
  if (!is_project_folder(*folder)) {
    return util::fail(folder->string() +
                      " is not a project folder (no project.json) \u2014 nothing was touched");
  }
  if (is_open_project(host, *folder)) {
    return util::fail("that project is open \u2014 open or start another project first, then trash it");
  }
  const std::uint64_t bytes = dir_size(*folder);
  std::vector<std::string> names;
  // Has to run before the move, while the folder is still where the other projects expect it.
  for (const ProjectUsingAudio& user : projects_using_audio(host, *folder)) names.push_back(user.name);
  // An absent "confirm" compares unequal to true just as false does, so leaving it out also
  // refuses.
  if (commands::arg_bool(args, "confirm") != true) {
    const std::string users =
        names.empty() ? "" : "; these projects use its audio and would lose it: " + join_list(names);
    return util::fail("not moved: project_trash needs confirm=true. It would move " + folder->string() +
                      " (" + human_size(bytes) + ") to the Trash" + users + ". Ask the user first.");
  }
  // Worked out while the path still leads to the folder; after the move there is nothing left to
  // resolve.
  const std::string key = path_key(*folder);
  auto moved = move_to_trash(*folder, trash_override(host));
  // The recent entry is dropped only after a successful move, so a failed one leaves the project
  // listed.
  if (!moved) return util::fail(moved.error());
  (void)forget_recent(host, folder->string(), key);
  // "in_trash" is null when the move succeeded but gave no new place for the folder.
  return json{{"trashed", folder->string()},
              {"bytes", bytes},
              {"in_trash", *moved ? json((*moved)->string()) : json(nullptr)},
              {"recover", "It is in the Trash; drag it back to restore."},
              {"projects_that_used_its_audio", names}};
}

}  // namespace library
