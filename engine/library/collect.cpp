/*
 * Copies the used audio files that lie outside the project folder into its audio folder, then
 * points the assets at the copies and, unless told not to, saves. The files are chosen under the
 * state lock and copied without it, and the assets are changed in a single edit at the end. A map
 * from old path to new path links copying and editing, and it also ensures that a file shared by
 * several assets is copied once.
 */
#include "engine/library/collect.h"

#include <map>
#include <system_error>

#include "engine/catalog/args.h"
#include "engine/library/assets_use.h"
#include "engine/library/host.h"
#include "engine/library/listings.h"
#include "engine/library/paths.h"
#include "engine/library/project_io.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace library {

util::Result<json> collect_files(Host& host, const json& args) {
  std::optional<std::string> open;
  {
    auto access = host.lock_state();
    open = access->project().path;
  }
  if (!open) return util::fail("save the project first (project_save): files are collected into its folder");
  const fs::path folder = *open;

  // Whole assets are copied out, since the project may change once the lock is released.
  std::vector<model::Asset> to_copy;
  json missing = json::array();
  {
    auto access = host.lock_state();
    const model::Project& project = access->project();
    const AssetUsers users = used_assets(project);
    for (const auto& [id, asset] : project.assets) {
      // Unused assets are passed over before the file is tested, so an unused file that is gone
      // does not make the project count as not portable.
      if (!users.contains(id) || is_inside(asset.path, folder)) continue;
      // A file that cannot be opened is missing, as the files report counts it.
      if (readable_file(asset.path)) {
        to_copy.push_back(asset);
      } else {
        missing.push_back(asset.path);
      }
    }
  }
  std::uint64_t bytes = 0;
  for (const model::Asset& asset : to_copy) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(asset.path, ec);
    // A size that cannot be read adds nothing and does not stop the run.
    if (!ec) bytes += static_cast<std::uint64_t>(size);
  }

  // Returns before the audio folder is created, so a dry run leaves the disk as it was.
  if (commands::arg_bool(args, "dry_run") == true) {
    json would = json::array();
    for (const model::Asset& asset : to_copy) would.push_back(collected_json(asset.name, asset.path));
    return json{{"dry_run", true}, {"would_copy", std::move(would)}, {"count", to_copy.size()},
                {"bytes", bytes},  {"size", human_size(bytes)},      {"missing", missing}};
  }

  const fs::path audio = folder / "audio";
  std::error_code ec;
  fs::create_directories(audio, ec);
  if (ec) return util::fail(ec.message());

  std::optional<std::size_t> interruption;
  {
    auto lock = host.lock_library();
    interruption = host.library_state().copy_interruption;
    // Taken and cleared in one step under the lock, so the simulated failure affects a single run.
    // A value of 2 lets two copies succeed and fails the third.
    host.library_state().copy_interruption.reset();
  }
  std::map<std::string, std::string> rewrite;
  std::vector<fs::path> made;
  json files = json::array();
  // Copies made before a failed copy stay in the audio folder; the project is only repointed
  // once every copy is in place, so it is unchanged by a run that stops part way.
  for (const model::Asset& asset : to_copy) {
    if (rewrite.contains(asset.path)) continue;
    std::string file_name = fs::path(asset.path).filename().string();
    if (file_name.empty()) file_name = asset.id + ".wav";
    // Looked up just before each copy, when the earlier ones are already on disk, so two sources
    // both called "kick.wav" do not compete for one name.
    const fs::path target = free_file_name(audio, file_name);
    if (interruption && made.size() == *interruption) {
      ec = std::make_error_code(std::errc::io_error);
    } else {
      // With no options set, a target that already exists is an error and is not overwritten.
      fs::copy_file(asset.path, target, fs::copy_options::none, ec);
    }
    if (ec) {
      // A copy that failed part way is not a copy; it is not left under the target's name.
      std::error_code partial;
      fs::remove(target, partial);
      return util::fail("cannot copy " + asset.path + ": " + ec.message());
    }
    made.push_back(target);
    json copied = collected_json(asset.name, asset.path);
    copied["to"] = target.string();
    files.push_back(std::move(copied));
    rewrite[asset.path] = target.string();
  }
  if (!rewrite.empty()) {
    auto edited = host.edit([&rewrite](model::Project& project) -> util::Status {
      for (auto& [id, asset] : project.assets) {
        // Matched by the exact old path text, so an asset that was given another path during the
        // copying is left alone.
        if (auto it = rewrite.find(asset.path); it != rewrite.end()) asset.path = it->second;
      }
      return {};
    });
    if (!edited) return util::fail(edited.error());
  }
  json result{{"collected", made.size()}, {"bytes", bytes},     {"size", human_size(bytes)},
              {"files", files},           {"missing", missing}, {"portable", missing.empty()}};
  // A missing "save" counts as yes; an explicit false, or a run without copies, skips saving.
  if (commands::arg_bool(args, "save") != false && !made.empty()) {
    auto saved = save_project(host, folder, true, false, std::nullopt);
    // The copies and the edit stand even when saving fails.
    if (!saved) return util::fail(saved.error());
    result["saved"] = true;
  }
  return result;
}

}  // namespace library
