#pragma once
// "Make a beat" of the first-run screen: a saved project "First beat" at 90 bpm with one drum
// track that already holds a four-bar pattern, looped and ready to play. The projects home
// runs it on a background thread; the "beat" screenshot fixture runs it at start-up.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace app::demo {

// An installed drum kit as the kit library lists it.
struct InstalledKit {
  std::string id;
  bool user = false;
  std::filesystem::path folder;  // holds kit.json
};

// The kit a first beat plays.
struct KitChoice {
  std::string id;
  bool user = false;
  bool operator==(const KitChoice&) const = default;
};

// What the starter made.
struct BeatReply {
  std::string track;                // the drum track's id
  std::string kit;                  // the kit id, "user" for a user kit, "synth" for the built-in kit
  std::optional<std::string> clip;  // the pattern clip's id, when the track came with one
  std::optional<std::string> note;  // the caller's note, passed back only when no kit was given
};

// The installed kits as the kit library lists them: the kits root's own kits, then its user
// kits. Any thread.
std::vector<InstalledKit> installed_kits();

// The newest kit that is not a user kit, else the newest user kit, else none. Newest is the
// latest creation time of its kit.json (its modification time where the creation time cannot
// be read); a kit.json with neither ranks below all; among equal times the later-listed wins.
std::optional<KitChoice> pick_kit(const std::vector<InstalledKit>& kits);
// pick_kit over installed_kits().
std::optional<KitChoice> fixture_kit_names();
// The choice for a kit known by its id: a user kit when only the user kits list it (an id that
// the root lists too is the root's kit, as pick_kit prefers it); an id no installed kit has is
// taken as a kit of the root.
KitChoice kit_choice_of(const std::vector<InstalledKit>& kits, const std::string& id);

// track_create {type drums, name Drums, sound, pattern Boom Bap}: its result or error as is.
util::Result<nlohmann::json> add_drum_track(engine::Engine& engine, const std::string& sound);

// Makes and saves the project "First beat" (or "First beat 2" … "First beat 99" when taken)
// at 90 bpm with a drum track playing the kit ("breaker:<id>", falling back to the built-in
// "kit:Dusty" when that fails or no kit is given), loops its pattern clip and saves. Blocks;
// any thread. Errors: the commands' own texts, "Could not find a free name for the new
// project", "the drum track was not made". The project stays open even when a later step
// fails.
util::Result<BeatReply> first_beat_project(engine::Engine& engine, const std::optional<KitChoice>& kit,
                                           const std::optional<std::string>& note);

}  // namespace app::demo
