/*
 * Holds the pad and mic tables, hands out the kit-level one, and offers the two helpers that turn
 * tables into values and names into rows. A row's position is its index in PadValues or MicValues,
 * while kits and mixes refer to rows by name, so the tables are where the two meet.
 */
#include "engine/dsp/breaker/params.h"

#include "engine/dsp/param_tables.h"

namespace dsp::breaker {

// The table itself is defined with the other device tables. Its length must stay equal to
// kKitRows, because kit_level_param uses that constant as its bound when indexing here.
std::span<const ParamSpec> KIT_PARAMS() noexcept { return tables::breaker_params; }

// The order is relied on by number: spec_for reads index 2 as the mute. The defaults are all 0,
// and base() writes them out as {0, 0, 0}, so a changed default has to be changed there too.
constinit const ParamSpec MIC_PARAMS[kMicRows] = {
    {"level_db", -60, 12, 0, "dB", "mic level"},
    {"pan", -1, 1, 0, "", "mic balance -1 left ... 1 right"},
    {"mute", 0, 1, 0, "bool", "mute the mic"},
};

// Rows must stand in the same order as the `pad` enum, since code reads values through it. A new
// row needs its enum entry at the same position and a larger kPadRows; the compiler rejects too
// many rows but silently zero-fills missing ones. Minimum and maximum are also the limits that
// apply_settings clamps kit and mix values to.
constinit const ParamSpec PAD_PARAMS[kPadRows] = {
    {"level_db", -48, 12, 0, "dB", "pad level"},
    {"pan", -1, 1, 0, "", "-1 left ... 1 right"},
    {"tune_st", -24, 24, 0, "st",
     "pitch in semitones (resampled: lower is longer and darker, higher is shorter and brighter)"},
    {"cents", -100, 100, 0, "ct", "fine pitch"},
    {"start_ms", 0, 500, 0, "ms", "skip into the sample: cuts the attack, softens the hit"},
    {"attack_ms", 0, 200, 0, "ms", "fade-in; 0 keeps the full transient"},
    {"hold_ms", 0, 2000, 0, "ms", "time at full level before the decay starts"},
    {"decay_ms", 10, 10000, 10000, "ms",
     "time to fall 60 dB after the hold. 10000 = off (the sample's own tail). Shorter = tighter"},
    {"release_ms", 5, 4000, 150, "ms", "gated mode: fade after the note ends"},
    {"gated", 0, 1, 0, "bool",
     "0 one-shot (plays out whatever the note length), 1 gated (stops with the note, with release)"},
    {"lowpass_hz", 200, 20000, 20000, "Hz", "low-pass filter; 20000 = off. Lower = darker"},
    {"highpass_hz", 20, 5000, 20, "Hz", "high-pass filter; 20 = off. Higher = thinner, less boom"},
    {"resonance", 0, 1, 0, "", "filter resonance (both filters)"},
    {"drive", 0, 1, 0, "",
     "saturation amount (2x oversampled, last in the pad chain; sat_type sets its character): more = "
     "louder-sounding, grittier, rounder peaks"},
    {"vel_sens", 0, 1, 0.75, "",
     "how much velocity changes the level inside a velocity layer (layers already differ)"},
    {"reverse", 0, 1, 0, "bool", "play the sample backwards"},
    {"choke", -1, 16, -1, "group",
     "-1 as the kit says, 0 none, 1-16: a hit cuts every other pad in the same group (open hat in the closed "
     "hat's group)"},
    {"mute", 0, 1, 0, "bool", "mute the pad"},
    {"solo", 0, 1, 0, "bool", "solo the pad (every other pad is silent while any pad is soloed)"},
    {"room", 0, 1, 1, "",
     "how much of this pad goes to the room (the kit's room knob sets the overall amount)"},
    {"eq_low_hz", 30, 500, 100, "Hz", "pad EQ low shelf frequency"},
    {"eq_low_db", -18, 18, 0, "dB", "pad EQ low shelf gain: body and boom"},
    {"eq_mid1_hz", 40, 4000, 400, "Hz", "pad EQ first bell frequency (boxiness lives at 300-600 Hz)"},
    {"eq_mid1_db", -18, 18, 0, "dB", "pad EQ first bell gain"},
    {"eq_mid1_q", 0.3, 8, 1, "Q", "pad EQ first bell width"},
    {"eq_mid2_hz", 400, 16000, 3000, "Hz", "pad EQ second bell frequency (attack, crack, click: 2-5 kHz)"},
    {"eq_mid2_db", -18, 18, 0, "dB", "pad EQ second bell gain"},
    {"eq_mid2_q", 0.3, 8, 1, "Q", "pad EQ second bell width"},
    {"eq_high_hz", 1500, 18000, 8000, "Hz", "pad EQ high shelf frequency"},
    {"eq_high_db", -18, 18, 0, "dB", "pad EQ high shelf gain: air and sizzle"},
    {"comp_threshold_db", -48, 0, -12, "dB", "pad compressor threshold"},
    {"comp_ratio", 1, 20, 1, ":1", "pad compressor ratio; 1 = off"},
    {"comp_attack_ms", 0.1, 100, 10, "ms",
     "pad compressor attack: longer lets the hit through (punch), shorter flattens it"},
    {"comp_release_ms", 10, 1000, 120, "ms", "pad compressor release"},
    {"comp_makeup_db", 0, 24, 0, "dB", "pad compressor make-up gain"},
    {"trans_attack_db", -12, 12, 0, "dB", "transient shaper: more or less of the hit's front"},
    {"trans_sustain_db", -12, 12, 0, "dB", "transient shaper: longer or shorter ring after the hit"},
    {"sat_type", 0, 3, 0, "enum",
     "saturation character: 0 soft, 1 tape (warm, even harmonics), 2 tube (rounder, more even), 3 hard "
     "(clipped, aggressive)"},
    {"hit", 0, 8, 0, "enum",
     "which hit the pad plays: 0 cycles through its round robins (natural, like a drummer playing), 1-8 "
     "always "
     "plays that one hit (programmed beats: EDM, trap, hip-hop use the same sample every time)"},
};

// The starting point for each pad that base() builds, and the answer for notes a kit does not
// have. Zero would not do as a general default: `decay_ms` starts at 10000 (off) and `lowpass_hz`
// at 20000 (off).
PadValues pad_defaults() noexcept {
  PadValues v{};
  for (std::size_t i = 0; i < kPadRows; ++i) v[i] = PAD_PARAMS[i].default_value;
  return v;
}

// The index is valid only for the table passed in: "mute" is row 2 in MIC_PARAMS but row 17 in
// PAD_PARAMS. Case matters, and an unknown name gives none, which apply_mic uses to skip settings
// it does not know.
std::optional<std::size_t> row_named(std::span<const ParamSpec> rows, std::string_view name) noexcept {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return i;
  return std::nullopt;
}

}  // namespace dsp::breaker
