/*
 * Turns band settings into what an equaliser graph shows, and pointer positions back into values
 * to store. A parameter map becomes BandCfg records, which give handle positions through the
 * EqAxes mappings. Curves take a fixed route: prewarp_freqs samples the width, the response
 * functions evaluate those samples, and curve_points spreads the results over the same x
 * positions. The hit tests, rounding and type rules serve the opposite direction, and band_key
 * names the parameters to write. Nothing is kept between calls except constant tables and a
 * pointer to the device's parameter list.
 */
#include "app/features/inspector/panels/eq_bands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/kit/inspector/param_units.h"
#include "engine/dsp/eq/eq.h"
#include "engine/dsp/registry.h"
#include "engine/theory/key_name.h"
#include "engine/util/rounding.h"

namespace app::inspector::eq {

namespace deq = ::dsp::eq;

// The position is the type index that gain_type, cut_type, q_class and type_for_freq test by
// number, so the order is fixed.
const std::array<const char*, 8> k_type_names = {"Bell",     "Low Shelf", "High Shelf", "Low Cut",
                                                 "High Cut", "Notch",     "Band Pass",  "Tilt"};
// Paired by position with k_slope_names; an entry added to one needs its partner in the other.
const std::array<double, 8> k_slopes = {6, 12, 18, 24, 36, 48, 72, 96};
const std::array<const char*, 8> k_slope_names = {"6 dB/oct",  "12 dB/oct", "18 dB/oct", "24 dB/oct",
                                                  "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct"};
const std::array<const char*, 5> k_place_names = {"Stereo", "Left", "Right", "Mid", "Side"};

std::string_view band_key(int band, int field) noexcept {
  // The device's own table names the keys: four globals, then ten rows per band.
  static const dsp::BuiltinInfo* info = dsp::builtin_info("eq");
  // Band 0's frequency is row 4 + 0 + 2 = 6, and band 1's on switch is row 4 + 10 + 0 = 14. A row
  // past the table gives an empty key.
  const std::size_t row = 4 + static_cast<std::size_t>(band) * k_fields + static_cast<std::size_t>(field);
  return info != nullptr && row < info->params.size() ? info->params[row].name : std::string_view();
}

void set_band_field(int band, dsp::ParamMap& edits, int field, double value) {
  edits.insert_or_assign(std::string(band_key(band, field)), value);
}

bool gain_type(int type) noexcept { return type == 0 || type == 1 || type == 2 || type == 7; }
bool cut_type(int type) noexcept { return type == 3 || type == 4; }
bool dynamic(const deq::BandCfg& b) noexcept {
  // The absolute value counts ranges that cut as well as ranges that boost.
  return gain_type(b.type.index) && std::fabs(b.dyn_range) > 0.05;
}

std::array<deq::BandCfg, deq::k_bands> read_bands(const dsp::ParamMap& params) {
  std::array<deq::BandCfg, deq::k_bands> out;
  for (int i = 0; i < deq::k_bands; ++i)
    out[static_cast<std::size_t>(i)] = deq::BandCfg::from_params(params, i);
  return out;
}

namespace {
constexpr double k_lo = 16, k_hi = 24000;
}

float EqAxes::x_of(double hz) const noexcept {
  // Logarithmic, so equal ratios take equal widths: about 620 Hz stands in the middle. The floor
  // of 1 Hz keeps the logarithm finite at 0; the result is not clamped to the graph.
  return g.left + g.width() * static_cast<float>(std::log(std::max(hz, 1.0) / k_lo) / std::log(k_hi / k_lo));
}
double EqAxes::hz_of(float x) const noexcept {
  // The inverse of x_of; the minimum width of 1 avoids a division by zero on a collapsed graph.
  return k_lo * std::pow(k_hi / k_lo, static_cast<double>(x - g.left) / std::max(g.width(), 1.0f));
}
float EqAxes::y_of(double db) const noexcept {
  // The 34 is 14 above plus 20 below. At height 234, hh is 100: 0 dB stands 114 below the top,
  // +range at 14 and −range at 214.
  const double hh = (g.height() - 34) / 2.0, mid = g.top + 14 + hh;
  return static_cast<float>(mid - db / range * hh);
}
double EqAxes::db_of(float y) const noexcept {
  const double hh = (g.height() - 34) / 2.0, mid = g.top + 14 + hh;
  // Positions beyond the ±range lines give values beyond the range, so callers clamp for
  // themselves.
  return hh > 0 ? (mid - y) / hh * range : 0.0;
}

double handle_db(const deq::BandCfg& b, double scale, double range) noexcept {
  return gain_type(b.type.index) ? std::clamp(b.gain * scale, -range, range) : 0.0;
}
Vec2 handle_pos(const EqAxes& a, const deq::BandCfg& b, double scale) noexcept {
  return {a.x_of(b.freq), a.y_of(handle_db(b, scale, a.range))};
}
Vec2 range_handle_pos(const EqAxes& a, const deq::BandCfg& b, double scale) noexcept {
  // Stands at the gain with the full dynamic range added: gain 6 and range −9 at scale 1 give −3
  // dB.
  return {a.x_of(b.freq), a.y_of(std::clamp((b.gain + b.dyn_range) * scale, -a.range, a.range))};
}

std::vector<double> prewarp_freqs(const EqAxes& a, double rate) {
  const int n = std::max(static_cast<int>(std::floor(a.g.width() / 2)), 32);
  std::vector<double> t(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float x = a.g.left + static_cast<float>(i) / static_cast<float>(n) * a.g.width();
    // The tangent runs off to infinity at half the rate. At 44100 Hz every position above about
    // 22046 Hz repeats that last value, so the curve ends flat.
    const double f = std::clamp(a.hz_of(x), 0.0, 0.4999 * rate);
    t[static_cast<std::size_t>(i)] = std::tan(std::numbers::pi * f / rate);
  }
  return t;
}

void band_response_db(const deq::BandCfg& band, double rate, double gain_db, std::span<const double> t,
                      std::span<double> out) {
  deq::BandCurve c;
  // The sections are designed once for this gain and then evaluated at each sample.
  c.count = deq::design(band, c.secs, rate, gain_db);
  for (std::size_t i = 0; i < t.size() && i < out.size(); ++i) out[i] = c.db_t(t[i]);
}

void total_response_db(std::span<const deq::BandCfg> bands, double scale, double rate,
                       std::span<const double> t, std::span<double> out, bool right) {
  std::fill(out.begin(), out.end(), 0.0);
  std::vector<double> one(t.size());
  for (const deq::BandCfg& b : bands) {
    if (!b.on || b.bypass) continue;
    const int p = b.place.index;
    // Placement 0 counts in both sums; the left/mid sum skips 2 and 4, the right/side sum skips 1
    // and 3.
    if (p != 0 && (right ? (p == 1 || p == 3) : (p == 2 || p == 4))) continue;
    band_response_db(b, rate, gain_type(b.type.index) ? b.gain * scale : 0.0, t, one);
    // Bands in series multiply their gains, which is a plain addition in dB.
    for (std::size_t i = 0; i < out.size() && i < one.size(); ++i) out[i] += one[i];
  }
}

std::vector<Vec2> curve_points(const EqAxes& a, std::span<const double> db) {
  std::vector<Vec2> pts(db.size());
  // A single value would otherwise divide by zero; it lands on the left edge.
  const std::size_t n = db.size() > 1 ? db.size() - 1 : 1;
  for (std::size_t i = 0; i < db.size(); ++i) {
    const float x = a.g.left + static_cast<float>(i) / static_cast<float>(n) * a.g.width();
    // Limits extreme values, such as the bottom of a notch, before they become coordinates.
    const float y = a.y_of(std::clamp(db[i], -200.0, 200.0));
    pts[i] = {x, std::clamp(y, a.g.top - 40, a.g.bottom + 40)};
  }
  return pts;
}

dsp::ParamMap reset_edits(const dsp::ParamMap& params, int band) {
  dsp::ParamMap map{{std::string(band_key(band, k_on)), 0.0},
                    {std::string(band_key(band, k_bypass)), 0.0},
                    {std::string(band_key(band, k_dyn_range)), 0.0}};
  auto solo = params.find("solo_band");
  // The parameter counts bands from 1, with 0 for none, so band index 2 matches a stored 3.
  if (solo != params.end() && std::lround(solo->second) == band + 1) map.insert_or_assign("solo_band", 0.0);
  return map;
}

double round_freq(double hz) noexcept {
  const double f = std::clamp(hz, 10.0, 30000.0);
  // Tenths are divided out, not multiplied back by 0.1, so 10.7 comes back as 10.7 exactly.
  if (f < 100) return util::round_to(f, 1);
  // For example 1234 becomes 1230 and 12345 becomes 12300.
  const double step = f >= 10000 ? 100 : f >= 1000 ? 10 : 1;
  return std::round(f / step) * step;
}

int type_for_freq(double hz) noexcept {
  // The outer limits are tested first: 20 Hz is also below 90 and would otherwise become a shelf.
  if (hz < 30) return 3;
  if (hz > 16000) return 4;
  if (hz < 90) return 1;
  if (hz > 9000) return 2;
  return 0;
}

double type_default_q(int type) noexcept { return deq::BandType{type}.default_q(); }
int q_class(int type) noexcept {
  if (type == 0 || type == 5 || type == 6) return 0;
  return type == 7 ? 1 : 2;
}

std::vector<std::pair<int, double>> type_change_fields(const deq::BandCfg& band, int type) {
  const int old = band.type.index;
  if (type == old) return {};
  std::vector<std::pair<int, double>> out{{k_type, static_cast<double>(type)}};
  // Bell to low cut sends type, Q and slope; low shelf to low cut keeps Q and sends type and
  // slope; low cut to high cut sends the type alone.
  if (q_class(type) != q_class(old)) out.emplace_back(k_q, type_default_q(type));
  if (cut_type(type) && !cut_type(old)) out.emplace_back(k_slope, 24.0);
  return out;
}

BandAdd band_add_args(int type, double hz, double gain) noexcept {
  BandAdd a;
  a.type = std::string(deq::BandType::names[static_cast<std::size_t>(std::clamp(type, 0, 7))]);
  a.freq = round_freq(hz);
  if (gain_type(type)) a.gain = std::round(std::clamp(gain, -30.0, 30.0) * 10) / 10;
  if (cut_type(type)) a.slope = 24;
  return a;
}

std::string note_of_hz(double hz) {
  // Written as a negation so that NaN is turned away too.
  if (!(hz > 0)) return {};
  // Note 69 is A4 at 440 Hz. 1000 Hz gives m = 83.21, so note 83 (B5) and +21 cents.
  const double m = 69 + 12 * std::log2(hz / 440);
  const double n = std::round(m);
  const int cents = static_cast<int>(std::lround((m - n) * 100));
  const int note = static_cast<int>(std::clamp(n, 0.0, 127.0));
  std::string name = theory::note_name(note);
  if (cents != 0) name += fmt::format(" {:+}c", cents);
  return name;
}

namespace {
float eq_dist(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

std::optional<int> nearest_handle(const EqAxes& a, std::span<const deq::BandCfg> bands, double scale,
                                  std::optional<int> selected, Vec2 at) noexcept {
  std::optional<int> best;
  float best_d = 12;
  for (int i = 0; i < static_cast<int>(bands.size()); ++i) {
    const deq::BandCfg& b = bands[static_cast<std::size_t>(i)];
    if (!b.on) continue;
    float d = eq_dist(handle_pos(a, b, scale), at);
    // The selected band is caught up to 14 points away and beats a rival that is less than 2
    // points nearer.
    if (selected == i) d -= 2;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

std::optional<int> range_handle_at(const EqAxes& a, std::span<const deq::BandCfg> bands, double scale,
                                   std::optional<int> selected, Vec2 at) noexcept {
  if (!selected || *selected < 0 || *selected >= static_cast<int>(bands.size())) return std::nullopt;
  const deq::BandCfg& b = bands[static_cast<std::size_t>(*selected)];
  if (!b.on || !dynamic(b)) return std::nullopt;
  // Where the two handles overlap the main one wins, so the gain stays reachable when the range is
  // small.
  if (eq_dist(range_handle_pos(a, b, scale), at) < 9 && eq_dist(handle_pos(a, b, scale), at) > 9)
    return selected;
  return std::nullopt;
}

std::uint32_t band_rgb(int band) noexcept {
  static constexpr std::uint32_t k_colours[] = {0xe3a545, 0x57b894, 0x5b8def, 0xd46a6a,
                                                0x9a7bd8, 0x4fb3c8, 0xd98ac0, 0xa8c256};
  // The unsigned cast keeps a negative index inside the table: −1 gives colour 7.
  return k_colours[static_cast<unsigned>(band) % 8];
}

std::string readout_text(const deq::BandCfg& b) {
  std::string s = panels::kit::fmt_hz(b.freq) + "  " + note_of_hz(b.freq);
  // The stored gain is shown without the scale that the handle's height includes. Notch and band
  // pass show neither gain nor slope.
  if (gain_type(b.type.index))
    s += "   " + panels::kit::show(units::k_db, b.gain);
  else if (cut_type(b.type.index))
    s += fmt::format("   {:.0f} dB/oct", b.slope);
  s += fmt::format("   Q {:.2f}", b.q);
  return s;
}

}  // namespace app::inspector::eq
