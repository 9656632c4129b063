#pragma once
// Made-up hosted plugins, plugin presets and a made-up plugin scan status, so the device picker,
// the plugin browser and the preset lists show the same content on every computer in screenshot
// runs. They only change what the lists show: a made-up plugin is never added to a track.
// Pure but for reading TEMBRIX_PLUGIN_FIXTURE.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions/sound_entry.h"

namespace app::capture {

// TEMBRIX_PLUGIN_FIXTURE when set, valid UTF-8 and not empty; else "demo" in a test run (a
// screenshot or benchmark run); else none. "demo" and "scanning" list the made-up plugins and
// presets, "empty" lists none and reads never scanned; any other value lists none and reads as
// "demo"'s finished scan.
std::optional<std::string> plugin_fixture_mode(bool test_run);

// Removes every hosted plugin ("ext:") and plugin preset ("pp:") from the list, keeping the
// order of the rest; in mode "demo" or "scanning" the eight made-up plugins and then the ten
// made-up presets follow.
void fixture_plugins(std::vector<sounds_ui::SoundEntry>& items, std::string_view mode);

// The plugin scan status of the mode, shaped like the "plugins_status" reply.
nlohmann::json fixture_scan_result(std::string_view mode);

sounds_ui::SoundEntry fixture_plugin_item(int n, std::string_view name, std::string_view vendor,
                                          std::string_view format, bool instrument);
sounds_ui::SoundEntry fixture_preset_item(int n, std::string_view name, std::string_view plugin,
                                          std::string_view source, bool instrument, std::string_view words);
std::vector<sounds_ui::SoundEntry> fixture_presets();

}  // namespace app::capture
