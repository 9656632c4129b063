#pragma once
// A region on a track's timeline: an audio clip plays a stretch of an asset, a MIDI clip
// carries notes and controller events. The clip's own times are seconds.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/chord_mark.h"
#include "engine/model/ctl.h"
#include "engine/model/note.h"
#include "engine/model/stretch.h"
#include "engine/model/takes.h"
#include "engine/model/tune.h"

namespace model {

enum class ClipKind : std::uint8_t { audio, midi };
inline constexpr std::array<std::string_view, 2> k_clip_kind_names = {"audio", "midi"};
constexpr std::string_view to_string(ClipKind k) { return k_clip_kind_names[static_cast<std::size_t>(k)]; }
constexpr const auto& enum_spellings(ClipKind) { return k_clip_kind_names; }

struct Clip {
  std::string id;
  std::string name;
  ClipKind kind = ClipKind::audio;
  double start = 0.0;   // timeline seconds
  double length = 0.0;  // seconds; 0 or less is not played
  bool muted = false;
  std::optional<std::string> asset;  // audio clips: the asset played
  double offset = 0.0;               // seconds into the asset
  double gain_db = 0.0;
  double fade_in = 0.0;
  double fade_out = 0.0;
  std::optional<std::string> original_asset;  // before the first processed rendering
  std::optional<double> original_offset;
  std::vector<Note> notes;
  std::optional<TuneState> tune;
  std::optional<stretch::StretchState> stretch;
  std::optional<takes::TakeGroup> takes;
  std::vector<current::ChordMark> chords;
  bool fade_in_power = false;  // equal-power fade; false is equal gain
  bool fade_out_power = false;
  std::vector<Ctl> ctl;

  bool operator==(const Clip&) const = default;

  // A new MIDI clip owning `notes`; start and length in seconds.
  static Clip midi(std::string name, std::vector<Note> notes, double start, double length);
  // A new audio clip playing the asset with id `asset`.
  static Clip audio(std::string name, std::string asset, double start, double length);
};

}  // namespace model
