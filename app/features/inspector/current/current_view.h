#pragma once
// What the Current chord device's panel keeps between frames and the pure readings it draws
// from: the cached reading of the shown device (its chord set and key map), the view state all
// Current devices share (browser, filters, scrolls, audition, glow, suggestions), and the
// filters, texts and key-to-slot arithmetic of its views. Main thread; no toolkit here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/current/slot_rows.h"

namespace model {
struct Plugin;
}
namespace current::library {
struct SetDef;
struct ProgDef;
}  // namespace current::library

namespace app::inspector::current {

inline constexpr std::size_t k_slots = 24;

// One chord slot of the key map.
struct KeyMapRow {
  std::string name, numeral, function;
  std::vector<std::uint8_t> notes;
  std::vector<std::string> note_names;
  std::string kind;          // "diatonic", "secondary", "passing", "chromatic" or "borrowed"
  std::uint8_t trigger = 0;  // the MIDI note that plays it
};

// The cached reading of the device shown, rebuilt only when its parameters or state change.
struct DeviceView {
  std::string name, slug, genre, moods, about;
  std::vector<KeyMapRow> rows;  // by chord slot
  std::uint64_t hash = 0;
  std::size_t scale = 0;  // 0..11
  bool pads = false;
  std::uint8_t key = 0;  // tonic pitch class
  std::uint8_t base_note = 48;
};

struct CurrentView {
  bool browser_open = false;
  std::string set_search;
  bool mood_on = false;
  std::size_t mood = 0;
  std::size_t genre_row = 0;
  float set_scroll = 0;
  std::string prog_search;
  std::optional<std::string> prog_genre;
  float prog_scroll = 0;
  std::optional<std::string> prog_playing;
  bool audition_on = false;
  std::size_t audition_slot = 0;
  std::optional<std::uint32_t> audition_holder;  // the widget that holds the audition
  std::optional<std::size_t> last_slot;
  std::array<float, k_slots> glow{};
  std::uint64_t suggest_hash = 0;
  std::optional<std::size_t> suggest_slot;
  std::vector<std::pair<std::size_t, std::string>> suggestions;
  DeviceView device;
  // The progressions' chords moved into the device's key, by library index, and the key they
  // were moved for (scale × 12 + tonic): made again only when the key changes.
  struct FittedProgression {
    std::string chords, key;
  };
  std::vector<FittedProgression> fitted;
  std::size_t fitted_for = SIZE_MAX;
  // The last command that failed, shown beside the control it came from (by its id salt).
  std::string error_where, error_text;
};

// Rebuilds `view` from the device when the hash of its parameters and state text differs
// from the view's, or the view holds no rows. Never fails: a state that does not read plays
// the default set.
void refresh_view(DeviceView& view, const model::Plugin& device);
// The hash `refresh_view` keys on.
std::uint64_t device_hash(const model::Plugin& device);

// The carried chord sets that pass the genre ("all": any), the mood word and the search
// (blank: none), in stored order.
std::vector<const ::current::library::SetDef*> filter_sets(
    const std::vector<::current::library::SetDef>& sets, std::string_view genre,
    const std::optional<std::string>& mood, const std::optional<std::string>& search);
std::vector<const ::current::library::ProgDef*> filter_progressions(
    const std::vector<::current::library::ProgDef>& progs, const std::optional<std::string>& genre,
    const std::optional<std::string>& search);
// The text when it holds anything but white space.
std::optional<std::string> non_blank(std::string_view text);

// "C4" for 60; pitch names with sharps and flats as the device writes them.
using voicing::note_name;

// Value texts under the knobs.
std::string value_text_set_or_number(double v);
std::string value_text_register(double v);
std::string value_text_velocity(double v);
std::string value_text_octaves(double v);
std::string value_text_percent(double v);

// The slot a trigger key plays on the keyboard from `base_note` (two octaves), or none.
std::optional<std::size_t> key_slot(int note, int base_note);
// The slot pad 0..15 plays; 16..23 go on to the slots no pad reaches (the second octave's
// last white keys, then its black keys), so every one of the 24 slots has one pad index.
std::size_t pad_slot(std::size_t pad);

// Glow of each slot after this frame's sounding flags; true while it still moves.
bool animate_glow(std::array<float, k_slots>& glow, const std::array<bool, k_slots>& sounding);

// The index the chord-set step buttons pick: found at `index` among `count`, previous or next;
// the first set when the current one is not in the library.
std::size_t step_set(std::optional<std::size_t> index, std::size_t count, bool next);

// The scale table: the name sent and the label shown.
struct ScaleRow {
  const char* name;
  const char* label;
};
extern const std::array<ScaleRow, 12> k_scales;
extern const std::array<const char*, 12> k_key_names;

}  // namespace app::inspector::current
