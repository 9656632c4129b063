#pragma once
// The equaliser panel's band arithmetic: band keys, the graph's axes, the drawn curves (from
// the device's own section design), the values its gestures send and the note name of a
// frequency. Pure functions, no drawing; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/eq/band.h"
#include "engine/model/param_map.h"
#include "panels/geometry.h"

namespace app::inspector::eq {

using ::panels::Rect;
using ::panels::Vec2;

inline constexpr int k_fields = 10;
// Field numbers of a band, as the band commands address them.
inline constexpr int k_on = 0, k_type = 1, k_freq = 2, k_gain = 3, k_q = 4, k_slope = 5, k_place = 6,
                     k_dyn_thresh = 7, k_dyn_range = 8, k_bypass = 9;

// The parameter key of field `field` (0..9) of band `band` (0..23): "b<band + 1>_<field>".
std::string_view band_key(int band, int field) noexcept;
// Writes field `field` of band `band` into `edits` (replacing what it held).
void set_band_field(int band, dsp::ParamMap& edits, int field, double value);

// Gain types (bell, shelves, tilt) take a gain; cut types (low and high cut) a slope.
bool gain_type(int type) noexcept;
bool cut_type(int type) noexcept;
// A gain type whose dynamic range is more than 0.05 dB.
bool dynamic(const dsp::eq::BandCfg& band) noexcept;

// The 24 bands of a parameter map, band 1 first.
std::array<dsp::eq::BandCfg, dsp::eq::k_bands> read_bands(const dsp::ParamMap& params);

// The graph's axes over G: 16 Hz … 24 kHz across, ±range dB up with +range 14 below the top
// and −range 20 above the bottom (where the frequency labels go).
struct EqAxes {
  Rect g;
  double range = 12;
  float x_of(double hz) const noexcept;
  double hz_of(float x) const noexcept;
  float y_of(double db) const noexcept;
  double db_of(float y) const noexcept;
};

// The gain a handle stands at: gain · scale within ±range for a gain type, else 0.
double handle_db(const dsp::eq::BandCfg& band, double scale, double range) noexcept;
// Where a band's handle and its dynamic range handle stand.
Vec2 handle_pos(const EqAxes& axes, const dsp::eq::BandCfg& band, double scale) noexcept;
Vec2 range_handle_pos(const EqAxes& axes, const dsp::eq::BandCfg& band, double scale) noexcept;

// The curve's sampling over G: n = max(⌊W / 2⌋, 32) steps, the prewarped t = tan(π f / rate)
// of each of the n + 1 positions (f kept below the Nyquist frequency).
std::vector<double> prewarp_freqs(const EqAxes& axes, double rate);
// A band's response (dB) at each t for `gain_db`, from the device's own design.
void band_response_db(const dsp::eq::BandCfg& band, double rate, double gain_db, std::span<const double> t,
                      std::span<double> out);
// What the device does to a mono signal: the sum of every band that is on and not bypassed, at
// gain · scale (placed bands count on their side only; `right` picks the right/side sum).
void total_response_db(std::span<const dsp::eq::BandCfg> bands, double scale, double rate,
                       std::span<const double> t, std::span<double> out, bool right = false);
// Points of dB values at the positions: y clamped to G.top − 40 … G.bottom + 40.
std::vector<Vec2> curve_points(const EqAxes& axes, std::span<const double> db);

// The edits that take a band out of use: on, bypass and dynamic range 0, and listening off
// when it listens to this band. The other fields keep their values.
dsp::ParamMap reset_edits(const dsp::ParamMap& params, int band);

// A frequency as the gestures store it: within 10 … 30000 Hz, to 100 Hz from 10 kHz, 10 Hz
// from 1 kHz, 1 Hz from 100 Hz, else 0.1 Hz.
double round_freq(double hz) noexcept;
// The type a double-click on empty graph space adds at a frequency.
int type_for_freq(double hz) noexcept;
// The width a type starts with and its width class (a type change within one class keeps Q).
double type_default_q(int type) noexcept;
int q_class(int type) noexcept;
// The fields a type change sends (type, and Q and slope when the class or cut-ness changes).
std::vector<std::pair<int, double>> type_change_fields(const dsp::eq::BandCfg& band, int type);
// The arguments of "eq_band_add" (without target and plugin): type name, rounded frequency,
// the gain of a gain type (within ±30, to 0.1) and slope 24 for a cut.
struct BandAdd {
  std::string type;
  double freq = 1000;
  std::optional<double> gain, slope;
};
BandAdd band_add_args(int type, double hz, double gain) noexcept;

// The note nearest to a frequency with its offset in cents: "B5 +21c", "A4"; "" at 0 Hz or less.
// Notes above 127 are named G9 with the cents of the unclamped note.
std::string note_of_hz(double hz);

// The handle nearest to `at` among the bands that are on, closer than 12 points (the selected
// band's distance counts 2 less; on a tie the lower band).
std::optional<int> nearest_handle(const EqAxes& axes, std::span<const dsp::eq::BandCfg> bands, double scale,
                                  std::optional<int> selected, Vec2 at) noexcept;
// The selected dynamic band when `at` is within 9 of its range handle and not within 9 of its
// main handle.
std::optional<int> range_handle_at(const EqAxes& axes, std::span<const dsp::eq::BandCfg> bands, double scale,
                                   std::optional<int> selected, Vec2 at) noexcept;

// Band colours by index (mod 8).
std::uint32_t band_rgb(int band) noexcept;

// Menu and strip texts.
extern const std::array<const char*, 8> k_type_names;   // "Bell" … "Tilt"
extern const std::array<double, 8> k_slopes;            // 6 … 96 dB/oct
extern const std::array<const char*, 8> k_slope_names;  // "6 dB/oct" …
extern const std::array<const char*, 5> k_place_names;  // "Stereo" … "Side"
// The read-out over a handle: "<Hz>  <note>   <gain or slope>   Q <q>".
std::string readout_text(const dsp::eq::BandCfg& band);

}  // namespace app::inspector::eq
