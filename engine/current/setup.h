#pragma once
// What a Current device plays, from its parameters and its state text: the key it plays in,
// its voicing settings and its 24 chord slots. Pure functions of their inputs; any thread but
// the audio thread (they allocate).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/current_state.h"
#include "engine/model/param_map.h"
#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"
#include "engine/theory/voicing.h"

namespace current {

namespace library {
struct SetDef;
struct Producer;
}  // namespace library

// Rows of the device's parameter table, by position.
enum Row : std::size_t {
  k_key,
  k_scale,
  k_voicing,
  k_voices,
  k_bass,
  k_top,
  k_register,
  k_range_lo,
  k_range_hi,
  k_lead,
  k_complexity,
  k_base_note,
  k_layout,
  k_outside,
  k_mode,
  k_velocity,
  k_accent,
  k_strum_ms,
  k_strum_dir,
  k_humanize_ms,
  k_humanize_vel,
  k_latch,
  k_arp,
  k_arp_rate,
  k_arp_octaves,
  k_arp_gate,
  k_arp_pattern,
  k_row_count
};

// The name and default of each row, in table order (the device registry's table holds the
// same names and defaults with their ranges and help texts).
struct RowDefault {
  const char* name;
  double value;
};
extern const RowDefault k_rows[k_row_count];

struct SlotInfo {
  theory::ChordSym chord;
  std::string role;  // "main", "rich", "colour" or "rich colour"
  unsigned index = 0;
  unsigned number = 0;
  voicing::Style style = voicing::Style::Close;
};

struct Setup {
  std::vector<SlotInfo> slots;  // 24, in index order
  const library::SetDef* set = nullptr;
  theory::Key key;
  voicing::VoiceCfg cfg;
};

// Halves away from zero; what every whole-number parameter is read with.
long round_half(double v);

// The parameter under the row's name, else its default.
double param(const dsp::ParamMap& params, std::size_t row);
theory::Key key_of(const dsp::ParamMap& params, const State& state);
// "Match song key": the set's scale on the song's tonic, or on its relative minor or major.
theory::Key fit_key(const theory::Key& set_key, const theory::Key& song_key);
voicing::VoiceCfg voice_cfg(const dsp::ParamMap& params, const library::SetDef& set);
// A producer voicing as settings: voice leading on, any tone on top.
voicing::VoiceCfg producer_cfg(const library::Producer& producer);
Setup setup(const dsp::ParamMap& params, const State& state);

// The spelling of pitch class `pc` as the tonic of scale `scale`: as the signature of its
// major key, or of the relative major for scales with a minor third.
theory::Pitch key_spelling(int pc, std::size_t scale);

}  // namespace current
