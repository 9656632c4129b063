#pragma once
// Step patterns: a few lanes, each one MIDI pitch with a velocity per step, on a grid of
// steps (a sixteenth note by default) with swing; the eight named drum patterns; rendering a
// pattern into the notes of a MIDI clip, reading a clip back as a pattern, and writing one
// into a clip of an instrument track. Times: clip starts and lengths are seconds, notes and
// steps are beats (quarter notes) from the clip's start. Pure functions on values; `write`
// changes the project it is given (callers hold the engine lock inside an edit).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/note.h"
#include "engine/util/result.h"

namespace model {
struct Project;
struct Track;
}  // namespace model

namespace sounds::pattern {

struct Lane {
  std::uint8_t pitch = 36;
  std::vector<std::uint8_t> steps;  // velocity per step, 0 a rest
  double gate = 1.0;                // note length in steps before the 0.96 factor
};

struct PresetLane {
  std::string_view sound;  // a drum pad name
  std::string_view steps;  // a step text
};

// One named drum pattern.
struct Preset {
  std::string_view name;
  std::string_view tags;
  std::string_view about;
  std::span<const PresetLane> lanes;
  double swing = 50;
};

struct Pattern {
  std::vector<Lane> lanes;
  double step = 0.25;        // beats
  std::uint32_t steps = 16;  // cycle length in steps
  double swing = 50;         // 50 straight .. 75; odd steps are late by step * (swing / 50 - 1)

  static Pattern from_preset(const Preset& preset);
  // The notes of a clip `clip_beats` long, sorted by start and then pitch.
  std::vector<model::Note> notes(double clip_beats) const;
};

// The eight named patterns in table order: Backbeat, Four on the Floor, Boom Bap, Half-Time,
// Trap Hats, Shuffle, Breakbeat, Ballad.
extern const std::span<const Preset> PRESETS;

// A starter pattern by a loose name: the name itself in any case, else the first name that
// contains the text (so "" finds Backbeat); else the unknown-pattern message.
util::Result<const Preset*> find_preset(std::string_view text);
// "no pattern '<text>'. Patterns: <the eight names>".
std::string unknown_preset(std::string_view text);

// The drum sound name of a note on the built-in drum kit (35..59 where named), or none.
std::optional<std::string_view> drum_name(std::uint8_t note);

// "X" 122, "x" 100, "o" 58, anything else a rest.
std::vector<std::uint8_t> parse_steps(std::string_view text);
// "." 0, "o" 1..70, "x" 71..111, "X" 112 and above.
std::string step_text(std::span<const std::uint8_t> steps);
std::vector<Lane> lanes_of_preset(const Preset& preset);

// A clip measured on the tempo map: its length in beats and the bar length in beats at its
// start.
struct Frame {
  double beats = 0;
  double bar_beats = 4;
};
Frame clip_frame(const model::Project& project, double start, double length);

struct Read {
  Pattern pattern;
  bool exact = false;  // the pattern reproduces the notes exactly
};
// Reads notes back as a pattern on a grid of `step` beats; `cycle` fixes the cycle length,
// none finds it (doubling from one bar).
Read read(const std::vector<model::Note>& notes, std::optional<std::uint32_t> cycle, double clip_beats,
          double step, double bar_beats);

// Whether a track's instrument is a built-in drum device ("drums" or "breaker").
bool is_drum_track(const model::Track& track);

// The index of the track's MIDI clip that starts within 1 ms of `start`, the clip a pattern
// given no clip id rewrites; none when there is no such clip.
std::optional<std::size_t> midi_clip_at(const model::Track& track, double start);

// Writes the pattern into the MIDI clip `clip_id` of the track, else into its MIDI clip that
// starts within 1 ms of `start` (midi_clip_at), else into a new clip ("Beat" on a drum track, "Pattern"
// elsewhere). `bars` sets the clip's length. Returns the clip's id.
util::Result<std::string> write(model::Project& project, std::string_view track_id,
                                std::optional<std::string_view> clip_id, std::optional<std::uint64_t> bars,
                                const Pattern& pattern, double start, bool merge);

}  // namespace sounds::pattern
