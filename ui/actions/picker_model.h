#pragma once
// The device picker's pure side: which entries fit an instrument or an effect picker, the
// rows of its list (search results or sections), the keyboard highlight, where the popup
// goes, and what choosing an entry does (the command, the status text). No toolkit here:
// the popup draws these rows and carries out the choice. Main thread only.

#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/actions/picker_target.h"
#include "ui/actions/sound_entry.h"

namespace model {
struct Project;
}

namespace app::picker {

using ::app::sounds_ui::SoundEntry;

// Hosted plugins have ids "ext:<uid>".
bool is_plugin(const SoundEntry& entry);
// Whether an entry of `kind` may be chosen: instruments "kit", "preset", "instrument"; effects
// "effect", "effect_preset" and, unless a device is being replaced, "chain".
bool kind_fits(bool instrument_mode, const PickerTarget& target, std::string_view kind);
// (vendor, format): the about text or "Other"; the last blank-separated word of the tags.
std::pair<std::string, std::string> vendor_and_format(const SoundEntry& entry);
// Lower-cased names compared byte-wise (a common prefix puts the shorter name first).
bool name_less_ci(const std::vector<SoundEntry>& entries, std::size_t a, std::size_t b);
// A header titled `title` and one entry row per index; nothing for no indices. A plugin row's
// detail is its format word; other rows have none.
void push_section(const std::vector<SoundEntry>& entries, std::string_view title,
                  const std::vector<std::size_t>& items, std::vector<PickerRow>& rows);

// The list for the target's query: search results (at most 80, best first) when the query
// holds a word, else the sections (no plugins card, recent, favourites, built-in, chains,
// preset categories, plugin vendors). `recent` is newest first.
std::vector<PickerRow> picker_rows(const PickerTarget& target, const std::vector<SoundEntry>& entries,
                                   const std::vector<std::string>& recent);

// Clamps the highlight to the selectable rows (0 when there are none) and returns the row
// index of the highlighted entry row, if any.
std::optional<std::size_t> clamp_highlight(PickerTarget& target, const std::vector<PickerRow>& rows);

// The popup's screen rectangle (x0, y0, x1, y1) below its anchor, or above it when it would
// run off the bottom. `scanning`: a scan runs or the footer asks to confirm one (taller footer).
std::array<float, 4> popup_rect(const std::array<float, 4>& screen, const std::array<float, 4>& anchor);
float footer_height(bool scanning_or_confirm);

// The title and the search placeholder of the popup.
std::string_view picker_title(const PickerTarget& target);
std::string_view search_placeholder(const PickerTarget& target);
// "Master", or the target track's name (empty when not found).
std::string target_name(const model::Project& project, std::string_view target);
// Text shown when the list has no rows: "Loading…" without a sound list, else the query.
std::string empty_list_text(bool list_loaded, std::string_view query);

// What choosing an entry does, beyond remembering it among the recent entries.
struct Choice {
  enum class Kind { fixture, replace, use_sound, add_plugin, set_instrument } kind = Kind::use_sound;
  std::string command;                 // replace, add_plugin, set_instrument: the command to send (threaded)
  nlohmann::json args;                 // its arguments
  std::string status;                  // fixture, set_instrument: the status message (not an error)
  bool skip_next_sound_usage = false;  // use_sound would count this pick a second time
  std::string usage_kind;              // "hosted" or "builtin"
};
Choice choose(const PickerTarget& target, const SoundEntry& entry);

// Success texts of the choice's replies.
std::string instrument_set_text(std::string_view name);
std::string replaced_text(const nlohmann::json& result, std::string_view name);

// Opening the picker for the selected track: the track's row index, or the status text that
// explains why not.
struct OpenForTrack {
  std::optional<std::size_t> row;
  std::string status;
};
OpenForTrack open_for_selected_track(const model::Project& project, const std::optional<std::string>& track,
                                     bool effect);
// The 120 × 18 anchor of that track's row in the arrangement (x0, y0, x1, y1 of its area).
std::array<float, 4> track_row_anchor(const std::array<float, 4>& arrangement, std::size_t row,
                                      float row_height, float scroll_y);

}  // namespace app::picker
