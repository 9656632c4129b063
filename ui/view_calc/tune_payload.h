#pragma once
// The JSON payloads of note-level tuning and of track sends: the tune state and its note
// edits as the `audio_tune` arguments (keys in table order; compact text has no spaces),
// a send of the mixer, and the detected pitch notes read back from the engine's reply.

#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/track.h"
#include "engine/model/tune.h"

namespace app::notes {

// The key and scale choices of the vocal notes editor, in list order.
inline constexpr std::array<std::string_view, 12> k_keys = {"C",  "C#", "D",  "D#", "E",  "F",
                                                            "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::array<std::string_view, 11> k_scales = {
    "major",      "minor",          "dorian",           "phrygian",         "lydian",
    "mixolydian", "harmonic minor", "major pentatonic", "minor pentatonic", "blues",
    "chromatic"};

nlohmann::ordered_json serialize_tune_state(const model::TuneState& state);
std::string serialize_tune_state_compact(const model::TuneState& state);
// The analysis key of an audio clip: its asset id, offset, length and start (six decimals) and
// its compact tune state ("null" without one), joined by "|". Clips with the same key need the
// same note analysis; gain and fades do not change it, moving the clip does.
std::string tune_state_json(const model::Clip& clip);
nlohmann::ordered_json note_edit_value(const model::NoteEdit& edit);
std::string note_edit_compact(const model::NoteEdit& edit);

struct PitchNow {
  double start = 0;
  double end = 0;
  float midi = 0;
};

struct PitchEdit {
  std::optional<double> pitch;
  double start_shift = 0;
  double end_shift = 0;
};

struct PitchNote {
  std::optional<PitchNow> now;
  std::optional<PitchEdit> edit;
  std::uint64_t index = 0;
  double start = 0;
  double end = 0;
  float sung_midi = 0;
  float cents_from_key_note = 0;
  std::string nearest_in_key;
  float drift_cents = 0;
  float vibrato_cents = 0;
  std::vector<float> curve;  // a non-number entry reads as NaN
};

// One pitch note per element of the reply's "notes" array; lenient: what is missing or of
// another type takes its default.
std::vector<PitchNote> read_pitch_notes(const nlohmann::json& notes);

}  // namespace app::notes

namespace app::mixer {

nlohmann::ordered_json send_value(const model::TrackSend& send);

}  // namespace app::mixer
