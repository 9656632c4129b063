#pragma once
// The equaliser's bands as its parameter map holds them: 24 bands of ten fields each, keyed
// "b<N>_<field>" (b1_on … b24_bypass). Band types and placements by name, the first free
// band, and adding a band. Pure functions on a map the caller owns; any thread.

#include <array>
#include <optional>
#include <string_view>

#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::eq {

inline constexpr int k_bands = 24;

// A band's filter type, an index 0..7 into `names`.
struct BandType {
  static constexpr std::array<std::string_view, 8> names = {"bell",     "low_shelf", "high_shelf", "low_cut",
                                                            "high_cut", "notch",     "band_pass",  "tilt"};
  int index = 0;

  // Case and separators do not count: "Low-Shelf", "low_shelf" and "LOW SHELF" are one type,
  // and the usual short names (hp, lpf, peaking …) are taken too.
  static std::optional<BandType> from_name(std::string_view text);
  // The width a band of this type starts with when none is given.
  double default_q() const noexcept;
};

// The channels a band works on, an index 0..4 into `names`.
struct Place {
  static constexpr std::array<std::string_view, 5> names = {"stereo", "left", "right", "mid", "side"};
  int index = 0;

  // Case does not count, separators do ("m/s" is none).
  static std::optional<Place> from_name(std::string_view text);
};

// One band's settings.
struct BandCfg {
  double freq = 1000;
  double gain = 0;
  double q = 1;
  double slope = 12;        // dB per octave
  double dyn_thresh = -30;  // dB
  double dyn_range = 0;     // dB; 0 is a static band
  BandType type;
  Place place;
  bool on = true;
  bool bypass = false;

  // The band (index 0..23) as the map holds it, missing keys at their defaults. Allocates
  // nothing.
  static BandCfg from_params(const ParamMap& params, int band_index) noexcept;
};

// The first band index (0..23) whose on switch is off (a missing one counts as off), or none
// when all 24 are on.
std::optional<int> first_free(const ParamMap& params);

// Whether `fx_params` lists parameter row `row` of an equaliser: the four globals always,
// every row when `show_all`, and the rows of the next free band and of every band that is
// on (a missing on switch counts as off).
bool row_listed(bool show_all, std::optional<int> next_free, const ParamMap& params, std::size_t row);

// The nearest slope (dB per octave) the filters have; of two equally near the smaller.
double snap_slope(double v) noexcept;

// Turns on the first free band with `band`'s settings and returns its number (1..24). Each
// value is stored as the equaliser keeps it: switches as 0 or 1, type and place rounded, the
// slope snapped to one the filters have, everything clamped into its parameter's range.
// Fails, changing nothing, when every band is on.
util::Result<int> add_band(ParamMap& params, const BandCfg& band);

// True when the map is empty, lacks "b1_on", or holds one of the older fixed cut and shelf
// keys (hp_on, hp_freq, ls_gain, ls_freq, hs_gain, hs_freq, lp_on, lp_freq).
bool needs_migration(const ParamMap& params);

// Rewrites a map of an older layout as the full 244-row map: known keys kept, the three bells
// of the first layout and the fixed cut and shelf keys moved into their home bands, every
// other key dropped.
void migrate(ParamMap& params);

// Merges edits in key order. Band keys store through the band rules (switches, rounded
// choices, snapped slopes, clamps); setting any field of a band but `on` switches the band
// on unless the same edit gives its on value. The older fixed keys claim a band of their
// type. Fails on an unknown key or when no band is free; edits before the failing key stay.
util::Status merge(ParamMap& params, const ParamMap& edits);

}  // namespace dsp::eq
