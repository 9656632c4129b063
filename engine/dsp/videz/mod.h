#pragma once
// Videz's 195-row parameter table and the text services around it: row kinds, lookup by
// name, reading with defaults, merging with clamping and suggestions, and turning written
// values ("on", "saw", "1/8d", "-6 dB") into numbers.
//
// Pure functions over the constant table; the name index is built once on first use and
// read without locking afterwards, so any thread may call anything here. None of it runs on
// the audio thread except `kind` and the row constants.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/dsp/param_spec.h"
#include "engine/dsp/param_tables.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::videz {

inline constexpr std::size_t kRows = 195;

// The rows in table order; the index is the parameter's identity inside the device.
inline constexpr const ParamSpec (&SPECS)[kRows] = tables::videz_params;
std::span<const ParamSpec> specs() noexcept;

// How a row stores values: stepped, switch and choice rows are rounded, halves away from 0.
enum class Kind : std::uint8_t { Continuous, Stepped, Switch, Choice };

// Row numbers the device and the pattern code read directly.
namespace row {
inline constexpr std::size_t level_db = 0, voicing = 1, priority = 2, glide_ms = 3, glide_mode = 4,
                             glide_curve = 5, bend_range = 6, modwheel = 7, age = 8, transpose = 9, tune = 10,
                             env_trigger = 11;
// Oscillator n (0..2) starts at osc + osc_stride * n: wave, shape, octave, semi, fine.
inline constexpr std::size_t osc = 12, osc_stride = 5;
inline constexpr std::size_t osc2_sync = 27, osc3_lfo = 28, osc3_keytrack = 29, sub_octave = 30,
                             sub_wave = 31, noise_type = 32;
inline constexpr std::size_t mix_osc1 = 33, mix_osc2 = 34, mix_osc3 = 35, mix_sub = 36, mix_noise = 37,
                             feedback = 38;
inline constexpr std::size_t cutoff = 39, resonance = 40, slope = 41, drive = 42, keytrack = 43,
                             env_amount = 44, bass_comp = 45, filter_velocity = 46;
// Envelope rows from fenv (filter) and aenv (amplifier): attack, decay, sustain, release,
// loop, velocity.
inline constexpr std::size_t fenv = 47, aenv = 53;
// LFO n (0..1) starts at lfo + 4 n: shape, rate, sync, retrig.
inline constexpr std::size_t lfo = 59;
// Modulation slot n (0..5) starts at mod + 4 n: src, dst, amount, wheel.
inline constexpr std::size_t mod = 67;
inline constexpr std::size_t arp_on = 91, arp_mode = 92, arp_octaves = 93, arp_rate = 94, arp_gate = 95,
                             arp_swing = 96, arp_latch = 97;
inline constexpr std::size_t seq_on = 98, seq_rate = 99, seq_length = 100, seq_gate = 101, seq_swing = 102,
                             seq_latch = 103;
// Step k (0..15) starts at step + 5 k: note, on, tie, accent, glide.
inline constexpr std::size_t step = 104;
inline constexpr std::size_t out_drive = 184, delay_on = 185, delay_sync = 186, delay_ms = 187,
                             delay_feedback = 188, delay_mix = 189, delay_tone = 190, spring_on = 191,
                             spring_decay = 192, spring_mix = 193, spring_tone = 194;
}  // namespace row

// Beats of the sync choices "off", "4/1" … "1/32" (index 0 has none and reads 0).
inline constexpr double kSyncBeats[14] = {0,       16,   8,   4,       2,    1.5,     1,
                                          2.0 / 3, 0.75, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};
// Beats of the step-rate choices "1/4" … "1/32".
inline constexpr double kStepBeats[7] = {1, 0.75, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125};

Kind kind(std::size_t row) noexcept;

// The value rounded half away from zero unless the row is continuous, after clamping.
double stored(std::size_t row, double value) noexcept;

// Lowercased, keeping only ASCII letters, digits, "/" and "-".
std::string normalize(std::string_view text);

std::optional<std::size_t> index(std::string_view name) noexcept;

// The map's value under the row's name, or the row's default. No clamping.
double value(const ParamMap& params, std::size_t row) noexcept;

// Writes each entry of `patch` (in key order) into `params`, clamped and rounded; stops at
// the first bad entry, keeping what it wrote before.
util::Status merge(ParamMap& params, const ParamMap& patch);

std::optional<std::span<const std::string_view>> enum_names(std::size_t row) noexcept;
util::Result<double> enum_value(std::size_t row, std::string_view text);

// None when `name` is no parameter; else the number the text stands for (not clamped).
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text);
// string_value as the text reader of Videz's rows (ParamSpec::text).
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

// Every row at its default.
ParamMap defaults();

// The choice name of a value (rounded half away from zero, negatives as 0), or "?" past
// the list's end.
std::string_view choice_name(std::size_t row, double value) noexcept;

}  // namespace dsp::videz
