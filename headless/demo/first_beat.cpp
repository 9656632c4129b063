/*
 * Builds a starter project by sending commands to the engine in a fixed order: a new saved
 * project, a drum track, a loop over its clip, then a second save. The kit can be chosen
 * beforehand from the installed ones by the age of their kit.json, and a kit whose track cannot be
 * made is replaced by the built-in one.
 */
#include "headless/demo/first_beat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/dsp/breaker/library/kits.h"
#include "engine/engine/engine.h"
#include "headless/demo/keys_notes.h"

namespace fs = std::filesystem;

namespace app::demo {
namespace {

// Seconds since the epoch when kit.json was made (or last changed), or none.
std::optional<long double> made_at(const fs::path& file) {
  struct statx st {};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &st) != 0) return std::nullopt;
  // A zero return does not prove that a creation time exists: stx_mask tells which times the file
  // system really filled in.
  if ((st.stx_mask & STATX_BTIME) != 0) return st.stx_btime.tv_sec + st.stx_btime.tv_nsec / 1e9L;
  if ((st.stx_mask & STATX_MTIME) != 0) return st.stx_mtime.tv_sec + st.stx_mtime.tv_nsec / 1e9L;
  return std::nullopt;
}

util::Result<std::string> new_project(engine::Engine& engine) {
  // Only an error text containing "already exists" leads to the next name; any other error ends
  // the search, so the loop depends on that wording. With "First beat" and "First beat 2" taken,
  // the third round returns "First beat 3".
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
  for (dsp::breaker::library::KitInfo& k :
       dsp::breaker::library::installed(dsp::breaker::library::kits_root()))
    kits.push_back(InstalledKit{std::move(k.id), k.user, std::move(k.path)});
  return kits;
}

std::optional<KitChoice> pick_kit(const std::vector<InstalledKit>& kits) {
  // The pass over user kits is reached only when the first pass found nothing, so a newer user kit
  // cannot displace an older kit of the root. Within a pass, times 10, 20, 20 and none pick the
  // third kit.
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

KitChoice kit_choice_of(const std::vector<InstalledKit>& kits, const std::string& id) {
  bool user = false;
  for (const InstalledKit& k : kits) {
    if (k.id != id) continue;
    if (!k.user) return KitChoice{id, false};
    // The search goes on, because a kit of the root with the same id may follow and takes
    // precedence.
    user = true;
  }
  return KitChoice{id, user};
}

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
    // An error here is dropped on purpose of the fallback: track stays empty and the next block
    // tries the built-in kit.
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
  // This also turns away a reply that is no object before the clip is looked up in it.
  const std::optional<std::string> id = app::demo::result_id(*track);
  if (!id) return util::fail("the drum track was not made");
  reply.track = *id;
  if (auto clip = track->find("clip"); clip != track->end() && clip->is_string()) {
    reply.clip = clip->get<std::string>();
    if (auto looped = engine.command("loop_set", {{"clip", *reply.clip}}); !looped)
      return util::fail(looped.error());
  }
  // The save within project_new came before the track and the loop existed, so this one is needed
  // to include them.
  if (auto saved = engine.command("project_save", nlohmann::json::object()); !saved)
    return util::fail(saved.error());
  if (!kit) reply.note = note;
  return reply;
}

}  // namespace app::demo
