#pragma once
// What Vocal Tune corrects to, apart from the signal: the voice ranges its pitch detector
// searches, its scales by index, the twelve-note target mask, the words its enumerated
// parameters take, and how the project's key and scale reach it. Pure functions over a
// parameter map; any thread. Only with_project allocates (engine side).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/dsp/param_spec.h"
#include "engine/model/param_map.h"

namespace dsp::tune {

struct VoiceRange {
  std::string_view name;
  std::string_view label;
  float low_hz;
  float high_hz;
  float lookahead_ms;  // in mix mode
};
extern const std::array<VoiceRange, 4> VOICE_RANGES;

struct TuneScale {
  std::string_view name;
  std::string_view label;
  std::span<const std::uint8_t> steps;  // semitones above the key; empty for "custom"
};
// 0 major … 12 melodic minor, 13 custom (the note_* switches).
extern const std::array<TuneScale, 14> SCALES;
inline constexpr int k_custom_scale = 13;

// Per absolute pitch class (0 = C): 0 never a target, 1 a target, 2 a target that a voice
// settling on it passes through uncorrected.
using NoteMask = std::array<std::uint8_t, 12>;

// The number a text stands for as the value of an enumerated or switch parameter of the
// Tune ("Alto / Tenor", "Bb", "natural minor", "yes"), or none.
std::optional<double> enum_value(std::string_view name, std::string_view value);

// 0 … 13 for a scale name ("Natural minor", "pentatonic"), or none.
std::optional<int> scale_index(std::string_view text);

// The key (0..11) and scale (0..13) a Tune with these parameters corrects to, given the
// project's key and scale texts.
std::pair<int, int> resolve_key(const ParamMap& params, std::string_view project_key,
                                std::string_view project_scale);

NoteMask resolve_mask(const ParamMap& params, std::string_view project_key, std::string_view project_scale);

// The mask of a key and scale; a custom scale reads the note_* switches of `params`.
NoteMask mask_of(int key, int scale, const ParamMap& params) noexcept;

// Look-ahead in samples: 0 in live mode (or without a mode).
std::uint32_t latency_of(const ParamMap& params, float sample_rate) noexcept;

// A copy of `params` with the hidden keys _pkey (the project key's pitch class, -1 when it
// does not read) and _pscale (its scale index, 2 when it does not read). Engine thread.
ParamMap with_project(const ParamMap& params, std::string_view project_key, std::string_view project_scale);

// Parameter reading shared by the Tune and the devices that borrow its rules: half away
// from zero, then clamped.
int rounded(double value, int lo, int hi) noexcept;
bool switch_on(double value) noexcept;

// enum_value as the text reader of the device's rows (ParamSpec::text); a word it does not
// know is no number.
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

}  // namespace dsp::tune
