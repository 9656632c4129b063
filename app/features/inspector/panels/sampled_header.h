#pragma once
// What the sampled-instrument panel knows between frames and how it learns it: the device
// state turned into a load key and a load status, the header data built once a load is seen
// ready (status, subtitle, articulation labels, strings, keyswitches, keyboard range, frets,
// hero look), the live glows, the list of installed instruments with its two reply handlers,
// and the last failed command with the control it came from. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/features/inspector/panels/action_error.h"
#include "app/features/inspector/panels/sampled_art.h"
#include "engine/dsp/sampled/text.h"
#include "engine/util/cmd_result.h"

namespace model {
struct Plugin;
}
namespace dsp::sampled::load {
struct Inst;
}
namespace dsp::sampled::format {
struct Manifest;
}
namespace dsp::tap {
class FxTap;
}
namespace app::views {
class CommandSink;
}

namespace app::inspector::sampled {

using Inst = dsp::sampled::load::Inst;

struct InstrumentEntry {
  std::string name, path, family;
  sampled_art::KeyedSource thumb;
};

struct SampledPanelState {
  // Header data.
  bool seen = false;  // false: the next frame synchronises whatever the state text
  std::optional<std::string> last_state;
  std::uint64_t load_key = 0;  // 0: the state names no instrument folder
  std::shared_ptr<const Inst> inst;
  std::string status, subtitle;
  bool load_failed = false;  // the engine reports the load of `load_key` as failed
  std::vector<std::pair<std::size_t, std::string>> art_labels;  // articulation index, label
  std::vector<std::string> art_texts;  // the labels alone, in that order, as the picker takes them
  std::vector<std::string> string_names, string_choices, fret_labels;
  std::vector<std::pair<int, std::size_t>> keyswitches;  // note, articulation index
  std::uint8_t key_lo = 36, key_hi = 71;
  std::optional<sampled_art::HeroLook> hero;
  // Live display.
  std::array<float, 128> key_glow{};
  std::array<float, 8> string_glow{};
  std::array<int, 8> string_fret{};
  // Installed instruments: none until a reply came, and again to ask anew.
  std::optional<std::vector<InstrumentEntry>> instruments;
  bool list_requested = false;
  // One-shot: the instrument picker opens its list once the installed instruments are known.
  bool open_picker = false;
  sampled_art::ArtCache art;
  // The last failed command and the control it came from.
  panels::ActionSlot error = std::make_shared<std::optional<panels::ActionError>>();
};

// "C4" for 60, "C-1" for 0.
using dsp::sampled::note_name;
// The notes whose keyswitch entry names an articulation, rising: (note, articulation).
std::vector<std::pair<int, std::size_t>> keyswitch_notes(const Inst& inst);
// The articulation's name, with "  <note>" when it has a keyswitch.
std::string articulation_label(const Inst& inst, std::size_t index);
// "<i> <name>", the name of string S − i (choice 1 is the last string listed); the number alone
// past the known names.
std::string string_choice_label(std::size_t i, const std::vector<std::string>& names, std::size_t strings);
// The keyboard: from the C at or below the lowest of the range and the keyswitches, to the B at
// or above max(range high, that + 12), at most 127.
std::pair<std::uint8_t, std::uint8_t> keyboard_range(
    std::uint8_t low, std::uint8_t high, const std::vector<std::pair<int, std::size_t>>& switches);
// "BASS  ·  FRETTED  ·  4 STRINGS  ·  24 FRETS  ·  E1–G4".
std::string subtitle(const dsp::sampled::format::Manifest& manifest, std::size_t strings, int frets);
// "Loading 40%" for a progress of 0.4.
std::string loading_text(float progress);

// Follows the device state: a new state text gives a new load key; while no instrument is
// held the load status is asked again; a load seen ready builds the header data once.
void sync_header(SampledPanelState& st, const model::Plugin& device, double sample_rate);

// The live glows of the strings and keys from the tap (none: everything decays).
void update_glow(SampledPanelState& st, const dsp::tap::FxTap* tap);

// When the panel asks for its next frame: at once while a glow fades, the tap says the device is
// loading or a load is awaited; a slow poll while a failed load is shown (a retry may still
// bring the instrument); otherwise only when something else asks.
enum class NextFrame { when_asked, at_once, poll };
NextFrame next_frame(const SampledPanelState& st, const dsp::tap::FxTap* tap) noexcept;

// The entries of an `installed` list, in its order (texts that are missing count as empty).
std::vector<InstrumentEntry> instrument_entries(const nlohmann::json& installed);
// The reply of the instrument list: the list (empty after an error); the request flag clears.
void on_instruments_reply(SampledPanelState& st, const commands::CmdResult& result);
// The reply of an SFZ import: the status line says what came in, the new instrument is loaded
// on `track` and the list is asked for again; an error shows in the status line and beside
// the picker.
void on_sfz_import_reply(SampledPanelState& st, views::CommandSink& sink, const std::string& track,
                         const commands::CmdResult& result);

}  // namespace app::inspector::sampled
