#include "engine/dsp/eq/band.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/dsp/param_tables.h"
#include "engine/util/ascii.h"

namespace dsp::eq {

namespace {

// The ten fields of a band, in the order of their rows in the parameter table.
enum Field { on, type, freq, gain, q, slope, place, dyn_thresh, dyn_range, bypass };
constexpr std::array<std::string_view, 10> k_fields = {"on",    "type",  "freq",       "gain",      "q",
                                                       "slope", "place", "dyn_thresh", "dyn_range", "bypass"};

// The table holds four device rows, then each band's ten rows in field order.
constexpr std::size_t k_head_rows = 4;

std::string key(int band_index, Field field) {
  // Appended piece by piece: GCC 12 at -O3 warns of a false overlap in chained string sums.
  std::string out(1, 'b');
  out.append(std::to_string(band_index + 1));
  out.push_back('_');
  out.append(k_fields[field]);
  return out;
}

// The nearest slope the filters have; of two equally near the smaller.
double snap_slope(double v) {
  constexpr double k_slopes[] = {6, 12, 18, 24, 36, 48, 72, 96};
  double best = k_slopes[0];
  for (double s : k_slopes) {
    if (std::abs(v - s) < std::abs(v - best)) best = s;
  }
  return best;
}

// Stores one field as the equaliser keeps it.
void set_field(ParamMap& params, int band_index, Field field, double value) {
  switch (field) {
    case on:
    case bypass:
      value = value > 0.5 ? 1.0 : 0.0;
      break;
    case type:
    case place:
      value = std::round(value);
      break;
    case slope:
      value = snap_slope(value);
      break;
    default:
      break;
  }
  const ParamSpec& row = tables::eq_params[k_head_rows + 10 * static_cast<std::size_t>(band_index) + field];
  if (std::isnan(value)) value = row.default_value;  // clamping would keep it, and the document with it
  params.insert_or_assign(key(band_index, field), std::clamp(value, row.min, row.max));
}

}  // namespace

std::optional<BandType> BandType::from_name(std::string_view text) {
  std::string t;
  for (char c : util::ascii_lower(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) t += c;
  }
  struct Alias {
    std::string_view name;
    int index;
  };
  static constexpr Alias k_aliases[] = {{"bell", 0},     {"peak", 0},     {"peaking", 0},   {"ls", 1},
                                        {"lowshelf", 1}, {"hs", 2},       {"highshelf", 2}, {"hp", 3},
                                        {"hpf", 3},      {"lowcut", 3},   {"highpass", 3},  {"lp", 4},
                                        {"lpf", 4},      {"highcut", 4},  {"lowpass", 4},   {"notch", 5},
                                        {"bp", 6},       {"bandpass", 6}, {"tilt", 7},      {"tiltshelf", 7}};
  for (const Alias& a : k_aliases) {
    if (t == a.name) return BandType{a.index};
  }
  return std::nullopt;
}

double BandType::default_q() const noexcept {
  switch (index) {
    case 0:
    case 6:
      return 1.0;
    case 5:
      return 4.0;
    case 7:
      return 0.5;
    default:
      return 0.7071067811865476;  // 1/sqrt(2): shelves and cuts without a resonant bump
  }
}

std::optional<Place> Place::from_name(std::string_view text) {
  const std::string t = util::ascii_lower(text);
  struct Alias {
    std::string_view name;
    int index;
  };
  static constexpr Alias k_aliases[] = {{"stereo", 0}, {"st", 0},   {"both", 0},  {"left", 1}, {"l", 1},
                                        {"right", 2},  {"r", 2},    {"mid", 3},   {"m", 3},    {"center", 3},
                                        {"centre", 3}, {"side", 4}, {"sides", 4}, {"s", 4}};
  for (const Alias& a : k_aliases) {
    if (t == a.name) return Place{a.index};
  }
  return std::nullopt;
}

std::optional<int> first_free(const ParamMap& params) {
  for (int i = 0; i < k_bands; ++i) {
    auto it = params.find(key(i, on));
    if (it == params.end() || it->second < 0.5) return i;
  }
  return std::nullopt;
}

util::Result<int> add_band(ParamMap& params, const BandCfg& band) {
  const std::optional<int> free = first_free(params);
  if (!free) return util::fail("all 24 EQ bands are in use — turn one off first (bN_on = 0)");
  const int i = *free;
  set_field(params, i, type, band.type.index);
  set_field(params, i, freq, band.freq);
  set_field(params, i, gain, band.gain);
  set_field(params, i, q, band.q);
  set_field(params, i, slope, band.slope);
  set_field(params, i, place, band.place.index);
  set_field(params, i, dyn_thresh, band.dyn_thresh);
  set_field(params, i, dyn_range, band.dyn_range);
  set_field(params, i, bypass, band.bypass ? 1.0 : 0.0);
  set_field(params, i, on, 1.0);  // a band being added is on, whatever the record says
  return i + 1;
}

}  // namespace dsp::eq
