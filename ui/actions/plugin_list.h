#pragma once
// The plugin browser's rules that need no window: which sound-list entries it lists (built-in
// and hosted instruments and effects), its kind filter and search, its status texts, the
// label of its use button and its columns. Pure; main thread.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions/scan_status.h"
#include "ui/actions/sound_entry.h"

namespace model {
struct Project;
}

namespace app::browser {

enum class PluginFilter : std::uint8_t { all = 0, effects = 1, instruments = 2 };

// Indices of the entries of kind "effect" or "instrument" that pass the filter and whose name,
// about text and tags hold the query's words; sound-list order.
std::vector<std::size_t> plugin_list(const std::vector<sounds_ui::SoundEntry>& entries, PluginFilter filter,
                                     std::string_view query);
// Whether `id` names an effect or instrument entry of the list.
bool listed_device(const std::vector<sounds_ui::SoundEntry>& entries, std::string_view id);

// The hosted plugins the scan status counts ("count"; 0 when absent or not a whole number).
long long plugin_count(const picker::PluginScanStatus* status);

// The header's status text: the long one ("<n> plugin<s> found (last scanned <when>)", or
// "<n> found" when narrow) and the short one ("<n> found · <when>").
std::string status_long(const picker::PluginScanStatus* status, bool narrow);
std::string status_short(const picker::PluginScanStatus* status);

// The use button's label for `entry` with the selected track (none: no track selected).
std::string use_label(const model::Project& project, const std::optional<std::string>& selected,
                      const sounds_ui::SoundEntry& entry);

// (vendor, format) as a row shows them: a hosted plugin's about text ("Other" when empty) and
// the tags' last word; "Tembrix" and "Built-in" for built-in devices.
std::pair<std::string, std::string> row_vendor_format(const sounds_ui::SoundEntry& entry);

// Where the five columns start, as fractions of the width less 24 (above 1: hidden).
std::array<float, 5> column_fractions(bool narrow);
inline bool is_narrow(float width) { return width < 760; }

// The text under the built-ins when no plugin is known.
std::string empty_plugins_text(const picker::PluginScanStatus* status);

}  // namespace app::browser
