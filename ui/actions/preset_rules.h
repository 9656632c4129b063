#pragma once
// The presets panel's rules that need no window: the badge of a preset's source, the search,
// the footer's count line and the status texts of the preset commands' replies. Pure.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace app::presets_ui {

// "FXP", "NKS", "PROG", "BROWSER", "AU", "MINE", "VST3", or the file type's first six
// characters in upper case.
std::string preset_badge_text(std::string_view source, std::string_view file_type);

// Whether every word is in the preset's name, folder, tags (as JSON text), sounds and source.
bool preset_matches_words(const nlohmann::json& preset, const std::vector<std::string>& words);
// Indices of the presets of a "preset_list" reply that match `search`.
std::vector<std::size_t> filtered_presets(const nlohmann::json& list, std::string_view search);

// Counts of a reply: presets, described by sound, not checked yet.
struct PresetCounts {
  std::size_t total = 0, described = 0, unchecked = 0;
};
PresetCounts preset_counts(const nlohmann::json& list);
// "<n> presets · <d> described by sound[ · <u> not checked yet]", or the no-presets text.
std::string preset_footer_text(const PresetCounts& counts);

// Success texts of the replies.
std::string loaded_text(const nlohmann::json& result);
std::string saved_text(const nlohmann::json& result);
std::string browse_result_text(const nlohmann::json& result);
std::string preview_result_text(const nlohmann::json& result);
// The browse note kept after a failed browse.
std::string browse_note_text(std::string_view error);

}  // namespace app::presets_ui
