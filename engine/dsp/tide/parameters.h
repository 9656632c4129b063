#pragma once
// The Tide parameter table and everything derived from it: control kinds, knob curves, the
// rack layout, choice names, modulation sources and destinations, and the layer between a
// sparse parameter map (name -> value, defaults omitted) and the table: lookup, parsing of
// user text, merging with validation, the in-use rule and the JSON view of rows.
// Pure functions over static data; the lookup lists are built once on first use and are
// then read-only, so any thread may call anything here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/param_spec.h"
#include "engine/dsp/param_tables.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::tide {

inline constexpr std::size_t kRows = 501;
// The 501 rows; their order is the index order of every array of Tide values.
inline constexpr std::span<const ParamSpec, kRows> PARAMS{dsp::tables::tide_params};

// First rows of the repeated sections (instance N adds the stride times N - 1).
inline constexpr std::size_t kOscBase = 19, kOscStride = 18;
inline constexpr std::size_t kSubBase = 73, kNoiseBase = 79;
inline constexpr std::size_t kFilterBase = 86, kFilterStride = 8;
inline constexpr std::size_t kEnvBase = 102, kEnvStride = 8;
inline constexpr std::size_t kLfoBase = 134, kLfoStride = 25;
inline constexpr std::size_t kModBase = 234, kModStride = 4, kModSlots = 32;

// Rows the device reads by number (global rows, and offsets within the repeated sections).
namespace row {
inline constexpr std::size_t level_db = 0, voices = 1, mode = 2, glide_ms = 3, glide_legato = 4,
                             bend_range = 5, pitch = 6, fine = 7, velocity_amp = 8, routing = 9,
                             filter_balance = 10, macro1 = 11, chaos_rate = 15, mpe_bend_range = 16,
                             mono_below = 17, soft_clip = 18;
// Oscillator section offsets.
inline constexpr std::size_t osc_on = 0, osc_table = 1, osc_pos = 2, osc_octave = 3, osc_semi = 4,
                             osc_fine = 5, osc_level = 6, osc_pan = 7, osc_phase = 8, osc_phase_rand = 9,
                             osc_unison = 10, osc_detune = 11, osc_blend = 12, osc_width = 13, osc_warp = 14,
                             osc_warp_amt = 15, osc_warp_src = 16, osc_route = 17;
inline constexpr std::size_t sub_on = 73, sub_shape = 74, sub_octave = 75, sub_level = 76, sub_pan = 77,
                             sub_route = 78;
inline constexpr std::size_t noise_on = 79, noise_type = 80, noise_level = 81, noise_pan = 82,
                             noise_width = 83, noise_color = 84, noise_route = 85;
// Filter, envelope and LFO section offsets.
inline constexpr std::size_t flt_on = 0, flt_type = 1, flt_cutoff = 2, flt_res = 3, flt_drive = 4,
                             flt_keytrack = 5, flt_morph = 6, flt_mix = 7;
inline constexpr std::size_t env_attack = 0, env_hold = 1, env_decay = 2, env_sustain = 3, env_release = 4,
                             env_attack_curve = 5, env_decay_curve = 6, env_release_curve = 7;
inline constexpr std::size_t lfo_shape = 0, lfo_rate = 1, lfo_sync = 2, lfo_retrig = 3, lfo_poly = 4,
                             lfo_phase = 5, lfo_fade = 6, lfo_smooth = 7, lfo_steps = 8, lfo_s1 = 9;
}  // namespace row

inline constexpr std::size_t RACK_BASE = 362;
inline constexpr std::size_t kRackUnits = 17;
inline constexpr std::array<std::size_t, 18> RACK_OFFSETS = {0,  14, 20, 27,  35,  42,  51,  61,  72,
                                                             80, 92, 97, 104, 111, 118, 121, 131, 139};
inline constexpr std::array<std::string_view, 17> RACK_UNITS = {
    "dist",    "filter",    "chorus",  "phaser",    "flanger", "eq",   "comp", "delay", "reverb",
    "shimmer", "dimension", "shifter", "resonator", "gate",    "tape", "wah",  "pump"};

inline constexpr std::size_t kSources = 23;
inline constexpr std::array<std::string_view, kSources> SOURCES = {
    "none",   "env1",     "env2",     "env3",       "env4",     "lfo1",          "lfo2",      "lfo3",
    "lfo4",   "velocity", "keytrack", "aftertouch", "modwheel", "pitchbend",     "random",    "macro1",
    "macro2", "macro3",   "macro4",   "chaos",      "follower", "note_pressure", "note_slide"};

enum class ControlKind : std::uint8_t { Continuous, Stepped, Toggle, Choice };
// 0 linear, 1 logarithmic, 2 cubic: how a row maps a knob position 0..1 to its value.
enum class Curve : std::uint8_t { Linear, Log, Cubic };

ControlKind control_kind(std::size_t row) noexcept;
Curve curve_of(std::size_t row) noexcept;
float pos_of_value(std::size_t row, float value) noexcept;
float value_of_pos(std::size_t row, float pos) noexcept;
// The value at knob position `pos` (clamped to 0..1) along a curve from lo to hi.
float curve_value(Curve kind, float lo, float hi, float pos) noexcept;

// The 146 modulation destination rows, in choice order (choice k is DESTINATIONS[k - 1]).
std::span<const std::uint16_t> destinations() noexcept;
inline constexpr std::size_t kDestinations = 146;

// Length in beats of the sync choices 1..15 (index 0, "off", has none and reads 0).
inline constexpr std::array<float, 16> kNoteBeats = {0.0f,   16.0f, 8.0f,        4.0f,  2.0f, 4.0f / 3.0f,
                                                     1.5f,   1.0f,  2.0f / 3.0f, 0.75f, 0.5f, 1.0f / 3.0f,
                                                     0.375f, 0.25f, 1.0f / 6.0f, 0.125f};

// Lowercased with only ASCII letters and digits kept: 'Saw Up' and 'SAW-UP' give 'sawup'.
std::string match_key(std::string_view text);

std::optional<std::size_t> index(std::string_view name) noexcept;
double value(const ParamMap& map, std::size_t row) noexcept;

// Applies `edits` in name order: clamps, rounds whole-number rows, caps choices, drops
// values equal to the default. Stops at the first failing edit (the earlier ones stay).
util::Status merge(ParamMap& target, const ParamMap& edits);

// None when `name` is not a row; else the value the text stands for, or the error text.
std::optional<util::Result<double>> string_value(std::string_view name, std::string_view text);
// string_value as the text reader of Tide's rows (ParamSpec::text).
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

std::optional<std::span<const std::string>> enum_names(std::size_t row);
util::Result<double> enum_value(std::size_t row, std::string_view text);

struct ActiveMod {
  std::uint32_t slot = 0;         // 0..31
  std::uint32_t source = 0;       // 1..22
  std::uint32_t destination = 0;  // row number
  double amount = 0;
  std::uint32_t via = 0;  // 0 none
};
std::optional<ActiveMod> read_slot(const ParamMap& map, std::size_t slot);
std::vector<ActiveMod> collect_mods(const ParamMap& map);

using InUse = std::array<bool, kRows>;
InUse in_use(const ParamMap& map);
bool automatable(std::size_t row, std::size_t excluded_first, std::size_t excluded_last, bool all,
                 const InUse& used) noexcept;

// One row as JSON text (keys ascending) and the rows in use (or all) as a JSON array text.
std::string param_json(const ParamMap& map, std::size_t row);
std::string params_view(const ParamMap& map, bool all);

// Adds, updates or (amount 0) removes one modulation route in `map`: the slot number 1..32
// written or cleared, 0 when there was nothing to remove, or the error text.
util::Result<std::uint32_t> set_mod(ParamMap& map, std::string_view source, std::string_view destination,
                                    std::optional<std::string_view> via, double amount);

std::array<std::uint8_t, kRackUnits> rack_order(const ParamMap& map);
// The same rule over the 17 position values in unit order; allocates nothing (audio thread).
std::array<std::uint8_t, kRackUnits> order_by_position(
    const std::array<double, kRackUnits>& positions) noexcept;
bool unit_on(const ParamMap& map, std::size_t unit) noexcept;

}  // namespace dsp::tide
