#pragma once
// One entry of the application's sound list: the answer of the engine's "sound_list" command,
// as the device picker, the palette and the sound browser read it. Main thread only.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace app::sounds_ui {

struct SoundEntry {
  std::string id;  // "ext:<uid>" is a hosted plugin
  std::string name;
  std::string kind{};      // "instrument", "kit", "preset", "effect", "effect_preset", "chain", "audio" ...
  std::string category{};  // preset category
  std::string tags{};      // blank-separated; a plugin's last word is its format ("VST3", "AU")
  std::string about{};     // a plugin's vendor
  bool favorite = false;
  bool previewable = false;
  bool operator==(const SoundEntry&) const = default;
};

// The "items" of a sound_list reply, one entry per element, in order. Missing or mistyped fields
// read as empty or false, as do all fields of an element that is not an object; a reply without
// "items" gives no entries.
std::vector<SoundEntry> sound_entries_from_reply(const nlohmann::json& reply);

}  // namespace app::sounds_ui
