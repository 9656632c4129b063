/*
 * Computes the curves, levels and texts that device panels show, without drawing anything itself.
 * The point builders map a value range onto a rectangle whose y grows downward and return a new
 * vector. Formulas such as chorus_delay give a single value, so that a panel can place a live dot
 * on a curve built from the same formula. The compressor and drive variants each share one private
 * helper, which keeps them in agreement. The state kept between calls is the per-thread slot in
 * clip_curve.
 */
#include "app/features/inspector/panels/curves.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

#include "app/kit/inspector/param_units.h"
#include "engine/dsp/biquad.h"
#include "engine/dsp/tide/filters.h"
#include "engine/dsp/tide/rack/dist.h"

namespace app::inspector::panels {
namespace {

constexpr float k_pi = std::numbers::pi_v<float>;

float frac(float y) noexcept { return y - std::floor(y); }

// 101 points at τ = i / 100 × span: x is τ over `window` across the width, y the level (dB)
// from 0 at the top to −60 at the bottom; in 32-bit floats, as every curve here.
template <class Level>
std::vector<Vec2> level_points(Rect r, double span, double window, Level level_at) {
  std::vector<Vec2> out;
  out.reserve(101);
  const auto s = static_cast<float>(span), w = static_cast<float>(window);
  for (int i = 0; i <= 100; ++i) {
    const float tau = static_cast<float>(i) / 100.0f * s;
    const float level = level_at(tau);
    // x is not clamped: a span longer than the window runs past the right edge, and a shorter one
    // ends before it.
    out.push_back(
        {r.left + tau / w * r.width(), r.top + std::clamp(level / -60.0f, 0.0f, 1.0f) * r.height()});
  }
  return out;
}

// A percent with no decimals that never shows "-0".
std::string pct(double v) {
  const double p = std::round(v * 100.0);
  return fmt::format("{:.0f} %", p == 0 ? 0.0 : p);
}

}  // namespace

namespace {

// The soft-knee curve in the precision of its arguments: the point generators work in 32-bit
// floats, the readouts in 64-bit.
template <class T>
T comp_curve(T x, T threshold, T ratio, T knee, T makeup) noexcept {
  // d is how far the input lies above the threshold, and k the share of that excess taken away; a
  // ratio below 1 counts as 1, so the curve never expands.
  const T d = x - threshold;
  const T k = T(1) - T(1) / std::max(ratio, T(1));
  T g = 0;
  // Inside the knee the reduction grows with the square and meets the straight line at its upper
  // end. With ratio 4 and knee 6, d = 0 gives 0.56 dB and d = 3 gives 2.25 dB, the same as d · k.
  // Testing knee first avoids a division by zero.
  if (knee > 0 && T(2) * std::fabs(d) <= knee)
    g = k * (d + knee / 2) * (d + knee / 2) / (2 * knee);
  else if (d > 0)
    g = d * k;
  return x - g + makeup;
}

}  // namespace

double comp_curve_db(double x, double threshold, double ratio, double knee, double makeup) noexcept {
  return comp_curve(x, threshold, ratio, knee, makeup);
}

// Both axes use the range lo to hi, so an untouched signal is the diagonal. From -60 to 0 with
// threshold -24, ratio 4 and no knee, input -12 gives -21: 0.8 of the width and 0.65 of the
// height. hi must differ from lo.
std::vector<Vec2> comp_curve_point(Rect r, double lo, double hi, double threshold, double ratio, double knee,
                                   double makeup) {
  std::vector<Vec2> out;
  out.reserve(161);
  const auto l = static_cast<float>(lo), span = static_cast<float>(hi - lo);
  const auto t = static_cast<float>(threshold), q = static_cast<float>(ratio);
  const auto k = static_cast<float>(knee), m = static_cast<float>(makeup);
  for (int i = 0; i <= 160; ++i) {
    const float x = l + static_cast<float>(i) / 160.0f * span;
    const float y = comp_curve(x, t, q, k, m);
    const float px = r.left + (x - l) / span * r.width();
    const float py = r.bottom - (y - l) / span * r.height();
    // Lets the curve leave the box by up to 20 points, so its slope at the edge stays right for
    // moderate overshoot while far values remain bounded.
    out.push_back({px, std::clamp(py, r.top - 20, r.bottom + 20)});
  }
  return out;
}

// Samples only the stretch of the given width around centre. It lies on the line of
// comp_curve_point when range and curve settings are the same; y is not clamped here.
std::vector<Vec2> knee_points(Rect r, double lo, double hi, double centre, double width, double threshold,
                              double ratio, double knee, double makeup) {
  std::vector<Vec2> out;
  out.reserve(25);
  const auto l = static_cast<float>(lo), span = static_cast<float>(hi - lo);
  const auto c = static_cast<float>(centre), w = static_cast<float>(width);
  const auto t = static_cast<float>(threshold), q = static_cast<float>(ratio);
  const auto k = static_cast<float>(knee), m = static_cast<float>(makeup);
  for (int i = 0; i <= 24; ++i) {
    const float x = c - w / 2 + static_cast<float>(i) / 24.0f * w;
    const float y = comp_curve(x, t, q, k, m);
    out.push_back({r.left + (x - l) / span * r.width(), r.bottom - (y - l) / span * r.height()});
  }
  return out;
}

double clip_transfer(double x, double c, double shape) noexcept {
  const double k = std::clamp(shape, 0.0, 1.0) * c;
  // With almost no knee the curve is a hard clip, which also avoids dividing by a k of zero.
  if (k < 0.000001) return std::min(x, c);
  const double t = c - k;
  return std::min(x <= t ? x : t + k * std::tanh((x - t) / k), c);
}

std::vector<Vec2> osc_wave_points(Rect r, int wave, int n) {
  std::vector<Vec2> out;
  n = std::max(n, 1);
  out.reserve(static_cast<std::size_t>(n) + 1);
  const float cy = (r.top + r.bottom) / 2;
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    // Two cycles fill the width. At the right edge the phase wraps to 0, so the last point has the
    // same value as the first.
    const float p = frac(2 * t);
    float v;
    switch (wave) {
      case 0:
        v = 2 * p - 1;
        break;
      case 1:
        v = p < 0.5f ? 1.0f : -1.0f;
        break;
      case 2:
        v = std::sin(2 * k_pi * p);
        break;
      default:
        v = 4 * std::fabs(p - 0.5f) - 1;
    }
    out.push_back({r.left + t * r.width(), cy - 0.42f * r.height() * v});
  }
  return out;
}

// Draws n samples from trigger across the whole width, with ±peak at 0.42 of the height from the
// middle. The caller must keep trigger + n within samples, n at 2 or more and peak nonzero.
std::vector<Vec2> scope_points(Rect r, std::span<const float> samples, std::size_t trigger, std::size_t n,
                               float peak) {
  std::vector<Vec2> out;
  out.reserve(n);
  const float middle = (r.top + r.bottom) / 2;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back({r.left + r.width() * static_cast<float>(i) / static_cast<float>(n - 1),
                   middle - 0.42f * r.height() * samples[trigger + i] / peak});
  return out;
}

// One row per gate shape with sixteen steps, where nonzero means open. pump_gate_points limits its
// row index to 0 to 7, so a change in the number of rows must be made there too.
const std::array<std::array<std::uint8_t, 16>, 8> GATE_PATTERNS = {{
    {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1},
    {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1},
    {1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0},
    {1, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1, 0},
    {1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1},
    {1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1, 0},
}};

std::vector<Vec2> pump_gate_points(Rect r, bool pump, int shape, double depth, double cycles) {
  std::vector<Vec2> out;
  out.reserve(601);
  for (int i = 0; i <= 600; ++i) {
    const float t = i / 600.0f;
    // The factor keeps the last point inside the last cycle: with 4 cycles it ends at 3.9996,
    // where a full 4 would wrap to 0 and draw a false jump at the right edge.
    const float u = t * 0.9999f * static_cast<float>(cycles);
    const float e = frac(u);
    float level;
    if (pump) {
      float g;
      switch (shape) {
        case 0:
          g = std::pow(std::min(1.6f * e, 1.0f), 1.6f);
          break;
        case 1:
          g = std::clamp((e - 0.3f) * 4, 0.0f, 1.0f);
          break;
        case 2:
          g = e * e;
          break;
        case 3:
          g = std::pow(1 - e, 1.5f);
          break;
        case 4:
          g = std::sin(k_pi * e) * std::sin(k_pi * e);
          break;
        case 5:
          g = e < 0.5f ? 1.0f : 0.0f;
          break;
        default:
          g = 0.5f + 0.5f * std::cos(2 * k_pi * e);
      }
      // g is the shape's opening from 0 to 1, and depth sets how far a closed gate falls: at depth
      // 0.7, g = 0 leaves a level of 0.3.
      level = 1 - (1 - g) * static_cast<float>(depth);
    } else {
      // In gate mode each unit of u is one pattern step, repeating after sixteen. An open step
      // sounds for its first 80 percent, which leaves a gap between neighbouring open steps.
      const int step = static_cast<int>(std::floor(u)) % 16;
      const int pattern = std::clamp(shape, 0, 7);
      level = GATE_PATTERNS[pattern][step] != 0 && e < 0.8f ? 1.0f : 1.0f - static_cast<float>(depth);
    }
    out.push_back({r.left + t * r.width(), r.bottom - level * r.height()});
  }
  return out;
}

std::vector<Vec2> band_gain_points(Rect r, double y0, double depth) {
  std::vector<Vec2> out;
  out.reserve(81);
  const auto base = static_cast<float>(y0), amount = static_cast<float>(depth);
  for (int i = 0; i <= 80; ++i) {
    const float l = static_cast<float>(i) - 80.0f;
    // Below -34 dB quiet input is lifted by 0.6 dB per dB, at most 18, and the lift fades out from
    // -60 down to -80. At -60 it is 15.6 dB; at -64 the full 18 is scaled by 0.8 to 14.4.
    const float up = std::min(std::max(-34 - l, 0.0f) * 0.6f, 18.0f) * std::clamp((l + 80) / 20, 0.0f, 1.0f);
    // Above -16 dB loud input is lowered by 0.75 dB per dB, reaching -12 at 0 dB.
    const float down = -0.75f * std::max(l + 16, 0.0f);
    const float gain = amount * (up + down);
    // A gain of 18 dB moves the line by half the height, upward from y0.
    out.push_back({r.left + (l + 80) / 80 * r.width(), base - 0.5f * r.height() * gain / 18});
  }
  return out;
}

std::vector<Vec2> decay_line_points(Rect r, double span, double window, double decay, bool hold) {
  const auto d = static_cast<float>(decay);
  // Reaches -60 dB exactly at the decay time; while held, the line stays at the top.
  return level_points(r, span, window, [&](float tau) { return hold ? 0.0f : -60.0f * tau / d; });
}

std::vector<Vec2> decay_envelope_points(Rect r, double span, double window, double decay, double amount) {
  const auto d = static_cast<float>(decay), a = static_cast<float>(amount);
  return level_points(r, span, window, [&](float tau) {
    // Starts at -14 dB for an amount of 1 and at -38 dB for 0. The exponential part dies away
    // early, so the line first falls more slowly than the plain decay.
    return -60.0f * tau / d - 24.0f * (1.0f - a) - 14.0f * std::exp(-4.0f * tau / d);
  });
}

std::vector<FreqLine> freq_lines(Rect r, const FreqAxis& axis) {
  std::vector<FreqLine> out;
  // Written as negated tests so that NaN limits also give an empty list.
  if (!(axis.fmin > 0) || !(axis.fmax > axis.fmin)) return out;
  const double span = std::log(axis.fmax / axis.fmin);
  const float width = r.width();
  auto add = [&](double f, bool decade, bool numbered) {
    if (!(f > axis.fmin && f < axis.fmax)) return;
    // Rounding and adding a half puts the line on a pixel centre, which keeps it sharp.
    const float x =
        std::round(axis.x0 + (axis.x1 - axis.x0) * static_cast<float>(std::log(f / axis.fmin) / span)) + 0.5f;
    FreqLine line{x, decade, {}};
    // The label needs 26 points of room to the right of its line.
    if (numbered && f >= 20 && f <= 20000 && x + 26 < r.right)
      line.label = f >= 1000 ? fmt::format("{}k", f / 1000) : fmt::format("{}", f);
    out.push_back(std::move(line));
  };
  constexpr double k_decades[] = {10, 100, 1000, 10000};
  for (double d : k_decades) add(d, true, true);
  for (double d : k_decades)
    for (int j = 2; j <= 9; ++j)
      add(d * j, false, ((j == 2 || j == 5) && width >= 260) || (j == 3 && width > 520));
  return out;
}

std::vector<Vec2> filter_response_points(Rect r, const FreqAxis& axis, std::uint32_t mode, double cutoff,
                                         double resonance) {
  std::vector<Vec2> out;
  out.reserve(141);
  const dsp::tide::filter::FilterParams fp{
      mode, static_cast<float>(cutoff), static_cast<float>(resonance), 0, 0, 1};
  const auto fmin = static_cast<float>(axis.fmin);
  const float span = std::log(static_cast<float>(axis.fmax) / fmin);
  for (int j = 0; j <= 140; ++j) {
    // Always samples 20 Hz to 20 kHz in equal ratios, whatever the axis shows; a narrower axis
    // therefore gets points outside its x range.
    const float f = 20 * std::pow(1000.0f, static_cast<float>(j) / 140.0f);
    const float db = dsp::tide::filter::response_db(fp, 48000, f);
    const float u = std::log(std::max(f, 1.0f) / fmin) / span;
    // The height covers -36 to +24 dB, so 0 dB lies at 0.6 of it.
    out.push_back(
        {axis.x0 + (axis.x1 - axis.x0) * u, r.bottom - std::clamp((db + 36) / 60, 0.0f, 1.0f) * r.height()});
  }
  return out;
}

std::vector<double> moved_partials(double hz, double shift, bool ring, double top) {
  std::vector<double> out;
  for (const double f : {hz + shift, hz - shift}) {
    // Results outside the open range 0 to top are dropped: with ring modulation, 440 moved by 500
    // leaves only 940, because -60 is no frequency.
    if (f > 0 && f < top) out.push_back(f);
    if (!ring) break;  // without ring modulation the partial only moves up
  }
  return out;
}

std::vector<Vec2> diagonal_points(Rect box) {
  std::vector<Vec2> out;
  out.reserve(201);
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  for (int i = 0; i <= 200; ++i) {
    const float x = 2.0f * static_cast<float>(i) / 200.0f - 1.0f;
    out.push_back({cx + x * box.width() / 2, cy - std::clamp(x, -1.1f, 1.1f) * box.height() / 2});
  }
  return out;
}

namespace {

// The transfer for x from −range to range in n + 1 points.
std::vector<Vec2> drive_curve(Rect box, int type, double drive_db, double mix, double range, int n) {
  std::vector<Vec2> out;
  n = std::max(n, 1);
  out.reserve(static_cast<std::size_t>(n) + 1);
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const auto m = static_cast<float>(mix), r = static_cast<float>(range);
  // A negative type becomes 0 before the cast, which would otherwise wrap it to a huge number.
  const auto kind = static_cast<std::uint32_t>(std::max(type, 0));
  for (int i = 0; i <= n; ++i) {
    // The box spans ±1, so a range above 1 puts points outside it at both sides.
    const float x = r * (2.0f * static_cast<float>(i) / static_cast<float>(n) - 1.0f);
    const float shaped = dsp::tide::fx::dist_shape(kind, x, static_cast<float>(drive_db));
    // Mix blends the straight input with the shaped one. The limit of 1.1 lets the curve pass the
    // box's edge by 5 percent of the height.
    const float y = std::clamp(x * (1 - m) + shaped * m, -1.1f, 1.1f);
    out.push_back({cx + x * box.width() / 2, cy - y * box.height() / 2});
  }
  return out;
}

}  // namespace

std::vector<Vec2> drive_curve_points(Rect box, int type, double drive_db, double mix) {
  return drive_curve(box, type, drive_db, mix, 1, 200);
}

std::vector<Vec2> drive_curve_points_wide(Rect box, int type, double drive_db, double mix, double range) {
  return drive_curve(box, type, drive_db, mix, range, 60);
}

std::vector<float> biquad_chain_db(std::span<const Section> sections, double sr, const FreqAxis& axis,
                                   std::span<const float> positions) {
  std::vector<float> out;
  out.reserve(positions.size());
  const double span = std::max(static_cast<double>(axis.x1 - axis.x0), 1e-9);
  for (float x : positions) {
    // Undoes the logarithmic axis: each x position becomes a frequency, held below half the sample
    // rate.
    const double f = std::min(axis.fmin * std::pow(axis.fmax / axis.fmin, (x - axis.x0) / span), 0.49 * sr);
    const double w = 2 * std::numbers::pi * f / sr;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    double db = 0;
    for (const Section& s : sections) {
      const std::complex<double> n =
          static_cast<double>(s.b0) + static_cast<double>(s.b1) * z1 + static_cast<double>(s.b2) * z2;
      const std::complex<double> d = 1.0 + static_cast<double>(s.a1) * z1 + static_cast<double>(s.a2) * z2;
      // Sections in series multiply their responses, so their decibels add. The floors keep the
      // logarithm and the division finite.
      db += 10 * std::log10(std::max(std::norm(n) / std::max(std::norm(d), 1e-20), 1e-20));
    }
    out.push_back(static_cast<float>(db));
  }
  return out;
}

std::vector<float> filter_response_db(std::span<const FilterSpec> filters, double sr,
                                      std::span<const float> positions, const FreqAxis& axis) {
  std::vector<Section> sections;
  sections.reserve(filters.size());
  for (const FilterSpec& f : filters) {
    dsp::Biquad b;
    b.set(static_cast<dsp::BiquadKind>(f.kind), static_cast<float>(sr), f.freq, f.q, f.gain);
    // Section holds coefficients with a0 already 1, the form biquad_chain_db assumes.
    sections.push_back({b.b0, b.b1, b.b2, b.a1, b.a2});
  }
  return biquad_chain_db(sections, sr, axis, positions);
}

std::vector<Vec2> decay_curve_points(Rect r, double a, double d, double s, double total) {
  std::vector<Vec2> out;
  // Starts at i = 1, so the peak at time a itself is not among the points. The last one lies 1.8
  // percent of the way from s to 1 above the sustain: for s = 0.5, about 0.509.
  for (int i = 1; i <= 24; ++i) {
    const double t = a + i / 24.0 * d;
    const double level = s + std::exp(-4.0 * i / 24.0) * (1 - s);
    out.push_back({r.left + static_cast<float>(t / total) * r.width(),
                   r.bottom - static_cast<float>(level) * r.height()});
  }
  return out;
}

std::vector<Vec2> release_curve_points(Rect r, double a, double d, double hold, double rel, double s,
                                       double total) {
  std::vector<Vec2> out;
  for (int i = 1; i <= 24; ++i) {
    const double t = a + d + hold + i / 24.0 * rel;
    // exp(-6.9) is about 0.001, so the release ends 60 dB below the sustain level.
    const double level = s * std::exp(-6.9 * i / 24.0);
    out.push_back({r.left + static_cast<float>(t / total) * r.width(),
                   r.bottom - static_cast<float>(level) * r.height()});
  }
  return out;
}

// Takes a length in quarter-note beats and tries bars, plain fractions, then dotted ones. 8 gives
// "2 bars", 0.5 gives "1/8", and 0.75 fails 4 / b = 5.33 but gives 6 / b = 8, so "1/8."; 5 fits
// none and reads "5.00 beats".
std::string note_length_label(double b) {
  auto whole = [](double v, long& n) {
    n = std::lround(v);
    // The small tolerance accepts lengths that floating-point division left just off a whole
    // number.
    return std::isfinite(v) && std::fabs(v - static_cast<double>(n)) <= 1e-6;
  };
  long n = 0;
  if (b >= 4 && whole(b / 4, n)) return n == 1 ? std::string("1 bar") : fmt::format("{} bars", n);
  if (b > 0 && whole(4 / b, n)) return fmt::format("1/{}", n);
  if (b > 0 && whole(6 / b, n)) return fmt::format("1/{}.", n);
  return fmt::format("{:.2f} beats", b);
}

std::string fmt_width_pct(double v) { return v < 0.005 ? "mono" : pct(v); }
std::string fmt_early(double v) { return v < 0.02 ? "tail only" : v > 0.98 ? "early only" : pct(v); }
std::string fmt_hz2(double v) { return fmt::format("{:.2f} Hz", v); }
std::string fmt_rate(double v) { return v < 1 ? fmt::format("{:.2f} Hz", v) : fmt::format("{:.1f} Hz", v); }
std::string fmt_count(double v) {
  // Rounds halves away from zero, so 2.5 shows 3; the format alone would round to the even 2.
  return fmt::format("{:.0f}", v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}
std::string fmt_signed_pct(double v) {
  const double p = std::round(v * 100.0);
  // Replaces a rounded -0 with 0, so a tiny negative value reads "+0 %".
  return fmt::format("{:+.0f} %", p == 0 ? 0.0 : p);
}
std::string fmt_ms_tenths(double v) { return fmt::format("{:.1f} ms", v); }
std::string fmt_ms(double v) {
  if (v < 10) return fmt::format("{:.2f} ms", v);
  return v < 100 ? fmt::format("{:.1f} ms", v) : fmt::format("{:.0f} ms", v);
}
std::string fmt_degrees(double v) { return fmt::format("{:.0f}\u00b0", v); }
std::string fmt_micros(double v) { return fmt::format("{:.0f} \u00b5s", v); }
std::string fmt_hard_soft(double v) { return v < 0.02 ? "hard" : v > 0.98 ? "soft" : pct(v); }
std::string fmt_mono_below(double v) { return v < 20 ? "off" : panels::kit::fmt_hz(v); }
std::string fmt_off_pct(double v) { return v < 0.005 ? "off" : pct(v); }
std::string fmt_pct(double v) { return pct(v); }
std::string fmt_secs_hundredths(double v) { return fmt::format("{:.2f} s", v); }
std::string fmt_secs(double v) { return v < 10 ? fmt::format("{:.1f} s", v) : fmt::format("{:.0f} s", v); }
std::string fmt_axis_ms(float v) {
  // An axis value that should be zero may be a tiny remainder of float steps, which would print as
  // "0.0 ms" or "-0.0 ms".
  return std::fabs(v) < 0.0001f ? std::string("0") : fmt::format("{:.1f} ms", v);
}
std::string fmt_axis_hz(float v) { return panels::kit::fmt_hz(v); }

float phaser_sweep(float center, float depth, float spread_deg, int c, float x) noexcept {
  const float u = frac(x + static_cast<float>(c) * spread_deg / 360.0f);
  // Sweeps up to 2.5 octaves each way, starting at the lowest point. Centre 1000 and depth 1 go
  // from about 177 Hz at x = 0 to 5657 Hz at x = 0.5.
  return center * std::exp2(depth * 2.5f * std::sin(2 * k_pi * u - k_pi / 2));
}

float flanger_delay(float delay, float depth, float spread_deg, bool through_zero, int c, float x) noexcept {
  const float u = frac(x + static_cast<float>(c) * spread_deg / 360.0f);
  // A triangle from -1 at the cycle's start to 1 at its middle. Through zero it swings the delay
  // to both signs; otherwise delay 5 and depth 0.8 move between 5 and 1 ms.
  const float t = 1 - 4 * std::fabs(u - 0.5f);
  if (through_zero) return delay * depth * t;
  return std::max(delay * (1 - depth * (0.5f * t + 0.5f)), 0.02f);
}

float chorus_delay(float delay, float depth, int c, float x) noexcept {
  // Channel 1 runs a quarter cycle ahead: at x = 0, delay 7 and depth 3 give 7 ms for channel 0
  // and 10 for channel 1. The delay never falls below 0.5 ms.
  return std::max(delay + depth * std::sin(6.2831853f * (x + 0.25f * static_cast<float>(c))), 0.5f);
}

// n must be at least 2, as the positions are spaced by n - 1 to reach both edges.
std::vector<Vec2> chorus_delay_points(Rect r, float delay, float depth, int c, int n, float cycles, float lo,
                                      float hi) {
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float u = static_cast<float>(i) / static_cast<float>(n - 1);
    const float ms = chorus_delay(delay, depth, c, cycles * u);
    out.push_back({r.left + u * r.width(),
                   r.bottom - std::clamp((ms - lo) / std::max(hi - lo, 1e-6f), 0.0f, 1.0f) * r.height()});
  }
  return out;
}

float tremolo_gain(int shape, float mix, float depth, float phase_deg, int c, float x) noexcept {
  const float u = frac(x + static_cast<float>(c) * phase_deg / 360.0f);
  float e;
  switch (std::clamp(shape, 0, 3)) {
    case 0:
      e = std::sin(2 * k_pi * u - k_pi / 2);
      break;
    case 1:
      e = 1 - 4 * std::fabs(u - 0.5f);
      break;
    case 2:
      e = u < 0.5f ? 1.0f : -1.0f;
      break;
    default:
      e = 1 - 2 * u;
  }
  // e runs from -1 to 1, and the gain only ever dips from 1: with mix 1 and depth 0.6, e = -1
  // gives 0.4.
  return 1 - mix * depth * (1 - e) / 2;
}

std::string generic_label(std::string name) {
  // Each suffix is stripped repeatedly, but earlier ones are not tried again: "x_s_ms" becomes
  // "X", while "x_ms_s" becomes "X MS".
  for (const char* suffix : {"_ms", "_db", "_hz", "_s"}) {
    const std::string s(suffix);
    while (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
      name.erase(name.size() - s.size());
  }
  for (char& ch : name)
    ch = ch == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return name;
}

}  // namespace app::inspector::panels

namespace app::inspector::classic {

std::vector<::panels::Vec2> clip_curve(std::span<const double, 6> key, double X, double c, double s,
                                       ::panels::Rect r, double R) {
  struct Slot {
    std::array<std::uint64_t, 6> key{};
    std::vector<::panels::Vec2> points;
  };
  thread_local Slot slot;
  std::array<std::uint64_t, 6> bits{};
  // Compares bit patterns, so a NaN matches itself and cannot force a new computation on each
  // call.
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = std::bit_cast<std::uint64_t>(key[i]);
  // The key alone decides reuse, so it must change whenever an argument that shapes the points
  // does. The empty test stops a slot that has held nothing yet from counting as a hit.
  if (slot.key == bits && !slot.points.empty()) return slot.points;
  slot.points.clear();
  slot.points.reserve(161);
  for (int i = 0; i <= 160; ++i) {
    const double v = X * i / 160;
    // Mirrors the positive transfer for negative input; a negative X draws left of and below the
    // box's lower left corner, which is the origin.
    const double y = std::copysign(panels::clip_transfer(std::fabs(v), c, s), v);
    slot.points.push_back(
        {r.left + r.width() * static_cast<float>(v / R), r.bottom - r.height() * static_cast<float>(y / R)});
  }
  slot.key = bits;
  return slot.points;
}

}  // namespace app::inspector::classic
