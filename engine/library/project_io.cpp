#include "engine/library/project_io.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "engine/library/atomic_write.h"
#include "engine/library/dates.h"
#include "engine/library/host.h"
#include "engine/library/paths.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/model/project_file.h"
#include "engine/platform/regular_file.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

namespace {

constexpr std::size_t k_recent_max = 30;

using CopyMap = std::map<std::string, std::string>;

void repoint(model::Project& project, const CopyMap& copies) {
  for (auto& [id, asset] : project.assets) {
    if (auto it = copies.find(asset.path); it != copies.end()) asset.path = it->second;
  }
}

// The audio files that belong with the open project: those of its assets and, unless only a
// copy is saved, those of every project of its undo and redo histories; sorted, each once.
std::set<std::string> audio_files(StateAccess& access, bool copy_only) {
  std::set<std::string> files;
  for (const auto& [id, asset] : access.project().assets) files.insert(asset.path);
  if (!copy_only) {
    access.each_history_head([&files](model::Project& past) {
      for (const auto& [id, asset] : past.assets) files.insert(asset.path);
    });
  }
  return files;
}

// Copies `files` that lie in one of the `sources` folders into the target folder; the map
// says where each went. Errors end the save; copies made so far stay.
util::Status gather_audio(const std::set<std::string>& files, const std::vector<fs::path>& sources,
                          const fs::path& target, CopyMap& copies, std::uint64_t& copied_bytes) {
  for (const std::string& file : files) {
    const fs::path* source = nullptr;
    for (const fs::path& candidate : sources) {
      if (is_inside(file, candidate)) {
        source = &candidate;
        break;
      }
    }
    if (!source || is_inside(file, target)) continue;
    std::error_code ec;
    fs::file_status status = fs::status(file, ec);
    if (ec || status.type() != fs::file_type::regular) continue;

    std::string key = path_key(file);
    std::string source_key = path_key(*source);
    while (!source_key.empty() && source_key.back() == '/') source_key.pop_back();
    fs::path destination = key.size() > source_key.size() + 1 ? target / key.substr(source_key.size() + 1)
                                                              : target / "audio" / fs::path(file).filename();
    fs::create_directories(destination.parent_path(), ec);
    if (ec) return util::fail(ec.message());

    std::uintmax_t size = fs::file_size(file, ec);
    if (ec) continue;
    fs::file_status there = fs::symlink_status(destination, ec);
    if (!ec && there.type() != fs::file_type::not_found) {
      std::error_code size_ec;
      if (there.type() == fs::file_type::regular && fs::file_size(destination, size_ec) == size && !size_ec) {
        copies[file] = destination.string();
        continue;
      }
      destination = free_file_name(destination.parent_path(), destination.filename().string());
    }
    fs::copy_file(file, destination, fs::copy_options::none, ec);
    if (ec) return util::fail("cannot copy " + file + ": " + ec.message());
    copied_bytes += size;
    copies[file] = destination.string();
  }
  return {};
}

}  // namespace

// The project is taken as a view under the state lock and written without it, so edits go on
// while the file is made and flushed; the open project and its histories then follow the
// saved one under the lock again. Saves and autosaves take their turns one at a time.
util::Result<json> save_project(Host& host, const fs::path& folder, bool copy_audio, bool copy_only,
                                const std::optional<std::string>& name) {
  std::error_code ec;
  // The outermost folder this save makes: a save that fails removes it with all it put there.
  std::optional<fs::path> made;
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
    made = p;
  fs::create_directories(folder, ec);
  if (ec) return util::fail("cannot create " + folder.string() + ": " + ec.message());
  const auto failed = [&made](const std::string& why) {
    std::error_code ignored;
    if (made) fs::remove_all(*made, ignored);
    return util::fail(why);
  };

  const fs::path file = folder / "project.json";
  auto turn = host.lock_saves();
  std::shared_ptr<const ProjectView> view;
  std::vector<fs::path> sources;
  std::set<std::string> files;
  bool moves = name.has_value();  // the open project and its histories change
  {
    auto access = host.lock_state();
    access->capture_plugin_states();
    view = access->view();
    const model::Project& project = access->project();
    // Every project of the histories lies where the open one does: a save, a rename and a
    // load take them all along.
    moves = moves || project.path != folder.string();
    if (project.path && path_key(*project.path) == path_key(folder)) copy_audio = false;
    if (copy_audio) {
      if (project.path) sources.emplace_back(*project.path);
      sources.push_back(default_library() / "_unsaved");
      files = audio_files(*access, copy_only);
    }
  }

  CopyMap copies;
  std::uint64_t copied_bytes = 0;
  if (copy_audio) {
    auto gathered = gather_audio(files, sources, folder, copies, copied_bytes);
    if (!gathered) return failed(gathered.error());
  }

  model::Project copy = view->project();
  repoint(copy, copies);
  copy.path = folder.string();
  if (name) copy.name = *name;
  // The thumbnail reads the decoded audio while the text is made and written.
  std::future<std::optional<std::string>> thumbnail;
  try {
    thumbnail = std::async(std::launch::async, [&view, &copy] { return view->thumbnail(copy); });
  } catch (const std::system_error&) {
    thumbnail = std::async(std::launch::deferred, [&view, &copy] { return view->thumbnail(copy); });
  }
  std::string text = model::write_project(copy);

  std::optional<std::size_t> interruption;
  {
    auto lock = host.lock_library();
    interruption = host.library_state().save_interruption;
    host.library_state().save_interruption.reset();
  }
  auto written = write_atomic(file, text, interruption);
  std::optional<std::string> drawn = thumbnail.get();
  if (!written) return failed(written.error());

  if (drawn) (void)write_atomic(folder / ".tembrix" / "thumbnail.json", *drawn);
  view.reset();

  if (copy_only) {
    return json{{"saved", file.string()},
                {"path", folder.string()},
                {"name", copy.name},
                {"copy", true},
                {"audio_copied_bytes", copied_bytes}};
  }

  // Edits made while the file was written stay in the open project (it then has unsaved
  // changes: it differs from the saved copy); only the folder, name and moved files follow.
  const auto follow = [&](model::Project& p) {
    repoint(p, copies);
    p.path = folder.string();
    if (name) p.name = *name;
  };
  std::string saved_name;
  // The copy written becomes the saved one; the one it replaces is freed after the locks.
  std::optional<model::Project> saved = std::move(copy);
  {
    auto access = host.lock_state();
    access->each_head(follow, moves || !copies.empty() || access->project().path != folder.string());
    saved_name = saved->name;
    {
      auto lock = host.lock_library();
      engine::LibraryState& state = host.library_state();
      std::swap(state.saved_snapshot, saved);
      state.autosaved_snapshot.reset();
      state.last_saved = now_secs();
      state.last_autosave_file.reset();
    }
    access->moved_outside_edit();
  }

  json result{{"saved", file.string()},
              {"path", folder.string()},
              {"name", saved_name},
              {"audio_copied_bytes", copied_bytes}};
  (void)remember_recent(host, folder.string(), saved_name);
  write_session(host);
  return result;
}

util::Result<std::string> read_text_file(const fs::path& file) {
  util::Result<std::string> text = platform::read_regular_file(file);
  if (!text) return util::fail("cannot read " + file.string() + ": " + text.error());
  return text;
}

util::Result<model::Project> read_project_file(const fs::path& folder) {
  auto text = read_text_file(folder / "project.json");
  if (!text) return util::fail(text.error());
  auto project = model::read_project(*text);
  if (!project) return util::fail("not an Tembrix project: " + project.error());
  return std::move(*project);
}

void remove_stale_project_temporaries(const fs::path& folder) {
  remove_stale_temporaries(folder);
  remove_stale_temporaries(folder / ".tembrix");
}

void install_project(Host& host, model::Project project, std::optional<model::Project> baseline) {
  // A save in progress finishes with the project it took before another replaces it.
  auto turn = host.lock_saves();
  host.stop_playback();
  auto access = host.lock_state();
  project.sample_rate = access->sample_rate();
  std::optional<std::string> folder = project.path;
  access->install(std::move(project));
  // The saved copy is the project as installed: devices stored in an older parameter layout
  // come in as today's, which is no change of the user's.
  if (!baseline) baseline = access->project();
  {
    auto lock = host.lock_library();
    engine::LibraryState& state = host.library_state();
    state.saved_snapshot = std::move(baseline);
    std::uint64_t modified = folder ? modified_time(fs::path(*folder) / "project.json") : 0;
    state.last_saved = modified != 0 ? std::optional<std::uint64_t>(modified) : std::nullopt;
    state.autosaved_snapshot.reset();
    state.last_autosave.reset();
    state.last_autosave_file.reset();
  }
  access->changed_outside_edit();
}

bool is_open_project(Host& host, const fs::path& path) {
  std::optional<std::string> folder;
  host.read_project([&folder](const model::Project& project) { folder = project.path; });
  return folder && path_key(*folder) == path_key(path);
}

util::Status remember_recent(Host& host, const std::string& folder, const std::string& name) {
  return change_settings(host, [&](Settings& settings) {
    auto& recent = settings.recent;
    recent.erase(
        std::remove_if(recent.begin(), recent.end(), [&](const Recent& r) { return r.path == folder; }),
        recent.end());
    recent.insert(recent.begin(), Recent{folder, name, now_secs()});
    if (recent.size() > k_recent_max) recent.resize(k_recent_max);
  });
}

std::optional<fs::path> backups_dir(Host& host) {
  std::optional<fs::path> out;
  // For a project never saved the settings folder is read while the project is still held, so
  // a save in between cannot leave its autosaves in the unsaved folder; the library lock is
  // taken inside the state lock, never the other way round.
  host.read_project([&](const model::Project& project) {
    if (project.path) {
      out = fs::path(*project.path) / "backups";
      return;
    }
    auto lock = host.lock_library();
    if (auto folder = settings_folder(host.library_state())) out = *folder / "unsaved-backups";
  });
  return out;
}

}  // namespace library
