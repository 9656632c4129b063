#pragma once
// The sound library's rules that need no window: where a sound goes when it is used (the
// default target of the sounds browser, the picker and the palette), the arguments of
// "sound_add", the texts of its reply, the browser's filter chips, its rows, its empty states
// and the footer's kind label. Main thread only; pure.

#include <array>
#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/actions/sound_entry.h"

namespace model {
struct Project;
}

namespace app::sounds_ui {

// A drum pad a one-shot would go on.
struct PadAim {
  std::string track;
  int pad = 0;        // 0..255
  std::string label;  // "<pad name> pad"
  bool operator==(const PadAim&) const = default;
};

// Where a sound goes: a track id, "master", or none for a new track; the start in seconds;
// the text of the control that offers it.
struct UseTarget {
  std::optional<std::string> track;
  double start = 0;
  std::string label;
  bool operator==(const UseTarget&) const = default;
};

// The default place for `entry`, from the selected track (looked up in `project`), the
// transport position (seconds) and the aimed pad, if any.
UseTarget use_target(const model::Project& project, const std::optional<std::string>& selected_track,
                     double position, const std::optional<PadAim>& aim, const SoundEntry& entry);

// The n-th (0-based) word of `text`, words being separated by blanks, tabs or line breaks; ""
// past the last.
std::string_view word_at(std::string_view text, std::size_t n);

// Whether a hosted plugin's preset is an instrument's (its tags' second word is "instrument").
bool is_instrument_preset(const SoundEntry& entry);

// {"id", "start" (null when not finite), "track"?, "pad"?, "part"?}.
nlohmann::json sound_add_args(const SoundEntry& entry, const std::optional<std::string>& track,
                              std::optional<int> pad, const std::optional<std::string>& part, double start);
// Kinds that may be downloaded first ("Getting <name>…" while they come).
bool may_download(std::string_view kind);

// The status text of a successful "sound_add": `where` is "the master" or the name of the
// result's track in the engine's project.
std::string added_text(std::string_view kind, std::string_view name, const nlohmann::json& result,
                       std::string_view where);

// What a "sound_list" reply says beyond its items.
struct ListFacts {
  std::vector<std::string> folders;
  bool library_loading = false;
  unsigned library_count = 0;
};
ListFacts list_facts(const nlohmann::json& result);

// The browser's filter chips, in display order. "*" admits the favourites; no kinds admit all.
struct SoundFilter {
  std::string_view label;
  std::vector<std::string_view> kinds;
};
const std::array<SoundFilter, 11>& sound_filters();
inline constexpr int k_filter_audio = 8;
inline constexpr int k_filter_favourites = 9;
inline constexpr int k_filter_plugins = 10;
bool filter_admits(int filter, const SoundEntry& entry);

// A score for `words` (0 with none), or none when the entry does not match: a name match
// scores +60 over a match of the name, category, tags and kind together.
std::optional<int> match_sound(const std::vector<std::string>& words, const SoundEntry& entry);

// One row of the browser's list: a category header with its count, or a sound.
struct SoundRow {
  bool header = false;
  std::string category;   // header
  std::size_t count = 0;  // header: matches of that category
  std::size_t entry = 0;  // sound: index into the entries
  bool operator==(const SoundRow&) const = default;
};
// Search results best first (no headers), or the admitted entries in list order with a
// header before each run of one category.
std::vector<SoundRow> sound_rows(const std::vector<SoundEntry>& entries, int filter, std::string_view search);

// The empty list's title and note ("" = none).
struct EmptyText {
  std::string title;
  std::string note;
};
EmptyText empty_sounds_text(bool loading, std::string_view search, int filter, unsigned library_count,
                            bool library_loading, std::string_view library_address);

// The footer's kind label and detail line of a selected sound.
std::string kind_label(const SoundEntry& entry);
std::string detail_text(const SoundEntry& entry, std::string_view library_address);

}  // namespace app::sounds_ui
