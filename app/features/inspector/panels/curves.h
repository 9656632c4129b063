#pragma once
// The pure functions behind the panels' pictures: point generators of the curves, the
// modulation curves and the value texts of special knobs. No drawing, no state; any thread.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "panels/geometry.h"

namespace app::inspector::panels {

using ::panels::Rect;
using ::panels::Vec2;

// Static gain curve of a compressor: the output level (dB) for an input level x (dB) with
// threshold, ratio (below 1 counts as 1), knee width and make-up, all in dB.
double comp_curve_db(double x, double threshold, double ratio, double knee, double makeup) noexcept;
// 161 points of the curve over inputs lo..hi drawn in `r` (both axes lo..hi), heights kept
// within r.top − 20 … r.bottom + 20.
std::vector<Vec2> comp_curve_point(Rect r, double lo, double hi, double threshold, double ratio, double knee,
                                   double makeup);
// 25 points of the knee part around `centre` over `width` dB, without the height clamp.
std::vector<Vec2> knee_points(Rect r, double lo, double hi, double centre, double width, double threshold,
                              double ratio, double knee, double makeup);

// The clipper's transfer of an input level x ≥ 0 (linear): knee k = clamp(shape, 0, 1) ×
// ceiling; below 1e-6 a hard clip, else x up to ceiling − k and a tanh knee above, never
// above the ceiling.
double clip_transfer(double x, double ceiling, double shape) noexcept;

// Two cycles of the synth's wave (0 saw, 1 square, 2 sine, other triangle), n + 1 points.
std::vector<Vec2> osc_wave_points(Rect r, int wave, int n);
// An oscilloscope line across `r`: n samples (at least 2) from `trigger` on, scaled by `peak`
// so that the peak reaches 0.42 of r's height from its middle.
std::vector<Vec2> scope_points(Rect r, std::span<const float> samples, std::size_t trigger, std::size_t n,
                               float peak);

// Eight gate patterns of sixteen steps (1 open).
extern const std::array<std::array<std::uint8_t, 16>, 8> GATE_PATTERNS;
// 601 points of the level over `cycles` cycles; `pump` picks the pump shapes, else the gate's.
std::vector<Vec2> pump_gate_points(Rect r, bool pump, int shape, double depth, double cycles);
// 81 points of the upward/downward gain against input level of a band squasher.
std::vector<Vec2> band_gain_points(Rect r, double y0, double depth);
// 101 points of a decay line (−60 dB at `decay` seconds; flat while `hold`).
std::vector<Vec2> decay_line_points(Rect r, double span, double window, double decay, bool hold);
// The halo of a pitched-up tail: 101 points at τ = i / 100 × span, level −60 τ / decay −
// 24 (1 − amount) − 14 e^(−4τ / decay) dB, mapped as the decay line.
std::vector<Vec2> decay_envelope_points(Rect r, double span, double window, double decay, double amount);
// The distortion picture over `box` (x −1…1 across its width, y −1…1 up its height): the unity
// line, 201 points; the transfer y = clamp(x (1 − mix) + shape(x) × mix, −1.1, 1.1) of the
// device's static curve for a type and drive, 201 points for x from −1 to 1 (the whole curve)
// or, wide, 61 points for x from −range to range (the part in use, range the input peak).
std::vector<Vec2> diagonal_points(Rect box);
std::vector<Vec2> drive_curve_points(Rect box, int type, double drive_db, double mix);
std::vector<Vec2> drive_curve_points_wide(Rect box, int type, double drive_db, double mix, double range);
// Where a frequency shifter moves a partial at `hz` by `shift` Hz: up only, or up and down as
// a ring modulator does; only what lies inside (0, top) Hz, up first.
std::vector<double> moved_partials(double hz, double shift, bool ring, double top);

// A logarithmic frequency axis across x0..x1 from fmin to fmax (Hz).
struct FreqAxis {
  float x0 = 0, x1 = 1;
  double fmin = 20, fmax = 20000;
};
// One line of a frequency grid: at `x`, brighter at a power of ten; `label` empty when the
// line carries no number.
struct FreqLine {
  float x = 0;
  bool decade = false;
  std::string label;
};
// The grid of a logarithmic frequency axis over `r`, in drawing order: the powers of ten from
// 10 Hz to 10 kHz strictly inside the axis's range, then their multiples 2..9 strictly inside.
// Numbers ("20", "500", "2k", "20k") stand at lines of 20 Hz … 20 kHz that leave 26 points to
// r's right edge: at every decade, and at the multiples 2 and 5 when r is at least 260 points
// wide, 3 as well when it is wider than 520.
std::vector<FreqLine> freq_lines(Rect r, const FreqAxis& axis);
// 141 points of the Tide filter's response (mode, cutoff, resonance) at 48 kHz for
// f = 20 × 1000^(j / 140) Hz: across on `axis`, up from r's bottom −36 … +24 dB (clamped).
std::vector<Vec2> filter_response_points(Rect r, const FreqAxis& axis, std::uint32_t mode, double cutoff,
                                         double resonance);
// One filter section's coefficients (already divided by a0).
struct Section {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};
// The summed response in dB of `sections` at the frequency each position maps to (capped at
// 0.49 × the sample rate); 0 with no sections.
std::vector<float> biquad_chain_db(std::span<const Section> sections, double sample_rate,
                                   const FreqAxis& axis, std::span<const float> positions);
// A filter to design: kind as the device's Biquad kinds, frequency (Hz), gain (dB), Q.
struct FilterSpec {
  std::uint8_t kind = 0;
  float freq = 1000, gain = 0, q = 0.707f;
};
// Designs each filter as the devices do and returns `biquad_chain_db` of them.
std::vector<float> filter_response_db(std::span<const FilterSpec> filters, double sample_rate,
                                      std::span<const float> positions, const FreqAxis& axis);

// The synth envelope picture: decay points for steps 1..24 and release points for 1..24 over
// a total time; x from `r.left`, levels 0..1 up from `r.bottom`.
std::vector<Vec2> decay_curve_points(Rect r, double attack, double decay, double sustain, double total);
std::vector<Vec2> release_curve_points(Rect r, double attack, double decay, double hold, double release,
                                       double sustain, double total);

// A length in beats as a note text: "1 bar", "2 bars", "1/4", "1/8." (dotted), else
// "<b> beats" with two decimals.
std::string note_length_label(double beats);

// Knob texts of special parameters (the panels pass these by name; none keeps state).
std::string fmt_width_pct(double v);
std::string fmt_early(double v);
std::string fmt_hz2(double v);
std::string fmt_rate(double v);
std::string fmt_count(double v);
std::string fmt_signed_pct(double v);
std::string fmt_ms_tenths(double v);
std::string fmt_ms(double v);
std::string fmt_degrees(double v);
std::string fmt_micros(double v);
std::string fmt_hard_soft(double v);
std::string fmt_mono_below(double v);
std::string fmt_off_pct(double v);
std::string fmt_pct(double v);
std::string fmt_secs_hundredths(double v);
std::string fmt_secs(double v);
// Axis labels of the modulation pictures: the flanger's delays ("0" at zero) and the
// phaser's frequencies.
std::string fmt_axis_ms(float v);
std::string fmt_axis_hz(float v);

// Modulation curves: x the LFO position in cycles, c the channel (0 left, 1 right).
float phaser_sweep(float center, float depth, float spread_deg, int c, float x) noexcept;
float flanger_delay(float delay, float depth, float spread_deg, bool through_zero, int c, float x) noexcept;
// The chorus's delay (ms) of channel c at LFO position x: the right channel a quarter cycle
// after the left, never below 0.5 ms.
float chorus_delay(float delay, float depth, int c, float x) noexcept;
// n points (at least 2) of channel c's delay across `r` over `cycles` LFO cycles, the delay
// drawn from r's bottom (lo ms) to its top (hi ms), clamped.
std::vector<Vec2> chorus_delay_points(Rect r, float delay, float depth, int c, int n, float cycles, float lo,
                                      float hi);
float tremolo_gain(int shape, float mix, float depth, float phase_deg, int c, float x) noexcept;

// The generic panel's label of a parameter name: "_ms", "_db", "_hz", "_s" suffixes dropped,
// underscores as spaces, capitals.
std::string generic_label(std::string name);

}  // namespace app::inspector::panels

namespace app::inspector::classic {

// The clipper's transfer curve: 161 points for inputs 0 … X (linear) at ceiling c and shape s,
// drawn in `r` with both axes 0 … R. This thread keeps the last list with its six key values
// (compared bit for bit) and hands out a copy while the key is unchanged.
std::vector<::panels::Vec2> clip_curve(std::span<const double, 6> key, double X, double c, double s,
                                       ::panels::Rect r, double R);

}  // namespace app::inspector::classic
