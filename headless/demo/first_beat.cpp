#include "headless/demo/first_beat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/engine/engine.h"
#include "engine/platform/folders.h"
#include "engine/util/json_depth.h"
#include "headless/demo/keys_notes.h"

namespace fs = std::filesystem;

namespace app::demo {
namespace {

// The kits folder. The Breaker kit library names the same place; this listing stands in for
// it until the two meet.
fs::path kits_root() {
  if (const char* dir = std::getenv("TEMBRIX_KITS_DIR"); dir != nullptr && *dir != '\0') return dir;
  return platform::library_dir() / "Kits";
}

void list_kits(const fs::path& dir, bool user, std::vector<InstalledKit>& out) {
  std::error_code ec;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;  // staging folders are never kits
    std::error_code e2;
    if (it->is_directory(e2) && fs::is_regular_file(it->path() / "kit.json", e2))
      folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : folders) {
    InstalledKit kit{f.filename().string(), user, f};
    // A kit names itself in kit.json; a file that does not read leaves the folder's name.
    try {
      std::ifstream in(f / "kit.json");
      const nlohmann::json j = util::read_json(std::string(std::istreambuf_iterator<char>(in), {}));
      if (j.is_object() && j.contains("id") && j["id"].is_string()) kit.id = j["id"].get<std::string>();
    } catch (const std::exception&) {
    }
    out.push_back(std::move(kit));
  }
}

// Seconds since the epoch when kit.json was made (or last changed), or none.
std::optional<long double> made_at(const fs::path& file) {
  struct statx st {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return std::nullopt;
  if ((st.stx_mask & STATX_BTIME) != 0) return st.stx_btime.tv_sec + st.stx_btime.tv_nsec / 1e9L;
  if ((st.stx_mask & STATX_MTIME) != 0) return st.stx_mtime.tv_sec + st.stx_mtime.tv_nsec / 1e9L;
  return std::nullopt;
}

util::Result<std::string> new_project(engine::Engine& engine) {
  for (int n = 1; n <= 99; ++n) {
    const std::string name = n == 1 ? std::string("First beat") : "First beat " + std::to_string(n);
    commands::CmdResult made = engine.command("project_new", {{"name", name}, {"bpm", 90.0}, {"save", true}});
    if (made) return name;
    if (made.error().find("already exists") == std::string::npos) return util::fail(made.error());
  }
  return util::fail("Could not find a free name for the new project");
}

}  // namespace

std::vector<InstalledKit> installed_kits() {
  std::vector<InstalledKit> kits;
  const fs::path root = kits_root();
  list_kits(root, false, kits);
  list_kits(root / "user", true, kits);
  return kits;
}

std::optional<KitChoice> pick_kit(const std::vector<InstalledKit>& kits) {
  for (bool user : {false, true}) {
    const InstalledKit* best = nullptr;
    std::optional<long double> best_time;
    for (const InstalledKit& k : kits) {
      if (k.user != user) continue;
      const std::optional<long double> t = made_at(k.folder / "kit.json");
      // Later-listed kits win ties; a kit without a time only beats nothing.
      if (best == nullptr || (t && (!best_time || *t >= *best_time)) || (!t && !best_time)) {
        best = &k;
        best_time = t;
      }
    }
    if (best != nullptr) return KitChoice{best->id, best->user};
  }
  return std::nullopt;
}

std::optional<KitChoice> fixture_kit_names() { return pick_kit(installed_kits()); }

util::Result<nlohmann::json> add_drum_track(engine::Engine& engine, const std::string& sound) {
  return engine.command("track_create",
                        {{"type", "drums"}, {"name", "Drums"}, {"sound", sound}, {"pattern", "Boom Bap"}});
}

util::Result<BeatReply> first_beat_project(engine::Engine& engine, const std::optional<KitChoice>& kit,
                                           const std::optional<std::string>& note) {
  if (auto made = new_project(engine); !made) return util::fail(made.error());

  BeatReply reply;
  std::optional<nlohmann::json> track;
  if (kit) {
    if (auto chosen = add_drum_track(engine, "breaker:" + kit->id)) {
      track = std::move(*chosen);
      reply.kit = kit->user ? "user" : kit->id;
    }
  }
  if (!track) {
    auto dusty = add_drum_track(engine, "kit:Dusty");
    if (!dusty) return util::fail(dusty.error());
    track = std::move(*dusty);
    reply.kit = "synth";
  }
  const std::optional<std::string> id = app::demo::result_id(*track);
  if (!id) return util::fail("the drum track was not made");
  reply.track = *id;
  if (auto clip = track->find("clip"); clip != track->end() && clip->is_string()) {
    reply.clip = clip->get<std::string>();
    if (auto looped = engine.command("loop_set", {{"clip", *reply.clip}}); !looped)
      return util::fail(looped.error());
  }
  if (auto saved = engine.command("project_save", nlohmann::json::object()); !saved)
    return util::fail(saved.error());
  if (!kit) reply.note = note;
  return reply;
}

}  // namespace app::demo
