/*
 * Keeps the equaliser's parameter map in one normal form and answers which of its bands are in
 * use. The map is the only state: band edits are stored through set_field, which rounds, snaps and
 * clamps against the band's row in the parameter table, and get falls back to that row's default
 * for a missing key. merge and add_band first call migrate when needs_migration asks for it. After
 * that, claim_band translates the older cut and shelf keys into a band of the matching type, while
 * band_key parses the numbered keys.
 */
#include "engine/dsp/eq/band.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/dsp/eq/param_message.h"
#include "engine/dsp/param_tables.h"
#include "engine/util/ascii.h"

namespace dsp::eq {

namespace {

// The ten fields of a band, in the order of their rows in the parameter table.
enum Field { on, type, freq, gain, q, slope, place, dyn_thresh, dyn_range, bypass };
// Indexed by Field in key() and turned back into a Field in band_key, so this order, the enum's
// and the table's rows have to change together.
constexpr std::array<std::string_view, 10> k_fields = {"on",    "type",  "freq",       "gain",      "q",
                                                       "slope", "place", "dyn_thresh", "dyn_range", "bypass"};

// The table holds four device rows, then each band's ten rows in field order.
constexpr std::size_t k_head_rows = 4;

std::string key(int band_index, Field field) {
  // Appended piece by piece: GCC 12 at -O3 warns of a false overlap in chained string sums.
  std::string out(1, 'b');
  // Indices count from 0 and names from 1: index 0 with freq gives "b1_freq".
  out.append(std::to_string(band_index + 1));
  out.push_back('_');
  out.append(k_fields[field]);
  return out;
}

// Stores one field as the equaliser keeps it.
void set_field(ParamMap& params, int band_index, Field field, double value) {
  // The normal form is taken before the clamp. A NaN switch compares false and becomes 0, while a
  // NaN type or place survives the rounding and is replaced by the row's default further down.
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
  // For b2_gain the index is 1 and the field 3, so the row is 4 + 10 * 1 + 3 = 17.
  const ParamSpec& row = tables::eq_params[k_head_rows + 10 * static_cast<std::size_t>(band_index) + field];
  if (std::isnan(value)) value = row.default_value;  // clamping would keep it, and the document with it
  params.insert_or_assign(key(band_index, field), std::clamp(value, row.min, row.max));
}

constexpr const char* k_full = "all 24 EQ bands are in use — turn one off first (bN_on = 0)";

double get(const ParamMap& params, int band_index, Field field) {
  const ParamSpec& row = tables::eq_params[k_head_rows + 10 * static_cast<std::size_t>(band_index) + field];
  auto it = params.find(key(band_index, field));
  return it == params.end() ? row.default_value : it->second;
}

bool is_on(const ParamMap& params, int band_index) { return get(params, band_index, on) > 0.5; }

// get hands out a stored value as it is, and migrate copies known keys without clamping them, so
// the type is brought into 0..7 here before it is compared.
int type_of(const ParamMap& params, int band_index) {
  return static_cast<int>(std::clamp(std::round(get(params, band_index, type)), 0.0, 7.0));
}

// Writes all ten fields, so nothing of the band's earlier use remains. It also switches the band
// on; migrate sets the switch again afterwards where the old values call for an idle band.
void init_band(ParamMap& params, int i, int band_type, double frequency) {
  set_field(params, i, on, 1);
  set_field(params, i, type, band_type);
  set_field(params, i, freq, frequency);
  set_field(params, i, gain, 0);
  set_field(params, i, q, BandType{band_type}.default_q());
  set_field(params, i, slope, 12);
  set_field(params, i, place, 0);
  set_field(params, i, dyn_thresh, -30);
  set_field(params, i, dyn_range, 0);
  set_field(params, i, bypass, 0);
}

// The older fixed cut and shelf keys: prefix, home band index, type, default frequency.
struct Fixed {
  std::string_view prefix;
  int home;
  int band_type;
  double freq;
  bool shelf;
};
// Homes are indices from 0, so these four live in b4 to b7, behind the three bells that migrate
// places in b1 to b3.
constexpr Fixed k_fixed[] = {
    {"hp", 3, 3, 80, false}, {"ls", 4, 1, 120, true}, {"hs", 5, 2, 8000, true}, {"lp", 6, 4, 18000, false}};

// Finds the band an older key speaks of, in three steps: the first band that is on with the right
// type, else the home band if it is off, else the first band that is off. With b4 busy as a bell
// and b1 off, "hp_freq" therefore sets up b1 as a low cut. It fails only when all bands are on and
// none has the type.
util::Result<int> claim_band(ParamMap& params, const Fixed& f) {
  for (int i = 0; i < k_bands; ++i) {
    if (is_on(params, i) && type_of(params, i) == f.band_type) return i;
  }
  if (!is_on(params, f.home)) {
    // An idle home band that already has the type keeps its settings and stays off, so a caller
    // that needs it sounding must set the switch itself. One of another type is set up afresh,
    // which turns it on.
    if (type_of(params, f.home) != f.band_type) init_band(params, f.home, f.band_type, f.freq);
    return f.home;
  }
  for (int i = 0; i < k_bands; ++i) {
    if (!is_on(params, i)) {
      init_band(params, i, f.band_type, f.freq);
      return i;
    }
  }
  return util::fail(k_full);
}

// A band key "b<N>_<field>" with N in 1..24: the band index and field.
std::optional<std::pair<int, Field>> band_key(std::string_view k) {
  if (k.size() < 4 || k[0] != 'b') return std::nullopt;
  const std::size_t us = k.find('_');
  // At least one digit has to stand between the 'b' and the underscore. "b12_freq" gives n = 12
  // and returns index 11 with freq.
  if (us == std::string_view::npos || us < 2) return std::nullopt;
  int n = 0;
  for (std::size_t i = 1; i < us; ++i) {
    if (k[i] < '0' || k[i] > '9') return std::nullopt;
    n = std::min(n * 10 + (k[i] - '0'), 1000);  // any larger number is out of range alike
  }
  if (n < 1 || n > k_bands) return std::nullopt;
  const std::string_view field = k.substr(us + 1);
  for (std::size_t f = 0; f < k_fields.size(); ++f) {
    if (k_fields[f] == field) return std::pair{n - 1, static_cast<Field>(f)};
  }
  return std::nullopt;
}

}  // namespace

bool needs_migration(const ParamMap& params) {
  if (params.empty() || !params.contains("b1_on")) return true;
  for (std::string_view k :
       {"hp_on", "hp_freq", "ls_gain", "ls_freq", "hs_gain", "hs_freq", "lp_on", "lp_freq"}) {
    if (params.contains(k)) return true;
  }
  return false;
}

// Builds the new map beside the old one: table defaults first, then the known keys, then the
// values translated from older layouts over both. The old map is replaced only at the end because
// old() reads from it throughout.
void migrate(ParamMap& params) {
  ParamMap out;
  out.reserve(std::size(tables::eq_params));
  for (const ParamSpec& row : tables::eq_params)
    out.insert_or_assign(std::string(row.name), row.default_value);
  for (auto& [k, v] : out) {
    if (auto it = params.find(k); it != params.end()) v = it->second;
  }
  const auto old = [&](std::string_view k) -> std::optional<double> {
    auto it = params.find(k);
    return it == params.end() ? std::nullopt : std::optional<double>(it->second);
  };
  // Without "b1_on" the first three bands are bells that had no switch, so their gain decides:
  // b2_gain = 3 alone becomes a 1000 Hz bell that is on, and a gain within 0.01 dB of zero leaves
  // the band off. An empty map also comes this way and ends with these bells off.
  if (!params.contains("b1_on")) {
    constexpr double k_homes[] = {300, 1000, 3500};
    for (int i = 0; i < 3; ++i) {
      const double g = old(key(i, gain)).value_or(0);
      init_band(out, i, 0, old(key(i, freq)).value_or(k_homes[i]));
      set_field(out, i, gain, g);
      set_field(out, i, q, old(key(i, q)).value_or(1));
      set_field(out, i, on, std::abs(g) > 0.01 ? 1 : 0);
    }
  }
  if (!params.empty()) {
    for (const Fixed& f : k_fixed) {
      const std::string p(f.prefix);
      const std::optional<double> fr = old(p + "_freq");
      const std::optional<double> second = old(p + (f.shelf ? "_gain" : "_on"));
      // One of the two keys is enough to take over the home band, whatever it held. ls_gain = -2
      // alone gives a 120 Hz shelf that is on, whereas hp_freq = 100 alone gives a low cut that
      // stays off, since a cut needs its own switch.
      if (!fr && !second) continue;
      init_band(out, f.home, f.band_type, fr.value_or(f.freq));
      if (f.shelf) {
        const double g = second.value_or(0);
        set_field(out, f.home, gain, g);
        set_field(out, f.home, on, std::abs(g) > 0.01 ? 1 : 0);
      } else {
        set_field(out, f.home, on, second.value_or(0));
      }
    }
  }
  params = std::move(out);
}

util::Status merge(ParamMap& params, const ParamMap& edits) {
  if (needs_migration(params)) migrate(params);
  std::array<bool, k_bands> on_given{};
  std::array<bool, k_bands> touched{};
  // Band keys go last: an older key ("hp_freq") claims and sets up a band, and a band key
  // given beside it ("b4_slope") then changes that band rather than being set up over.
  for (const auto& [k, value] : edits) {
    // Held back for the second loop. A failure in this loop therefore returns before any band key
    // has been stored.
    if (band_key(k)) continue;
    const auto global =
        std::find_if(std::begin(tables::eq_params), std::begin(tables::eq_params) + k_head_rows,
                     [&key = k](const ParamSpec& row) { return row.name == key; });
    if (global != std::begin(tables::eq_params) + k_head_rows) {
      double v = value;
      if (global->unit == "bool" || global->unit == "band") v = std::round(v);
      if (std::isnan(v)) v = global->default_value;
      params.insert_or_assign(k, std::clamp(v, global->min, global->max));
      continue;
    }
    const Fixed* fixed = nullptr;
    if (k.size() > 3 && k[2] == '_') {
      for (const Fixed& f : k_fixed) {
        if (k.compare(0, 2, f.prefix) == 0) fixed = &f;
      }
    }
    const std::string_view suffix = fixed ? std::string_view(k).substr(3) : std::string_view();
    if (fixed && suffix == "freq") {
      auto claimed = claim_band(params, *fixed);
      if (!claimed) return util::fail(claimed.error());
      set_field(params, *claimed, freq, value);
    } else if (fixed && fixed->shelf && suffix == "gain") {
      auto claimed = claim_band(params, *fixed);
      if (!claimed) return util::fail(claimed.error());
      set_field(params, *claimed, gain, value);
      // A gain of practically zero does not switch the band off; it only fails to switch it on.
      if (std::abs(value) > 0.01) set_field(params, *claimed, on, 1);
    } else if (fixed && !fixed->shelf && suffix == "on") {
      if (value > 0.5) {
        auto claimed = claim_band(params, *fixed);
        if (!claimed) return util::fail(claimed.error());
        set_field(params, *claimed, on, 1);
      } else {
        // Switching off does not claim a band, so it cannot fail when all are in use. It stops the
        // first sounding band of the type and does nothing if there is none.
        for (int i = 0; i < k_bands; ++i) {
          if (is_on(params, i) && type_of(params, i) == fixed->band_type) {
            set_field(params, i, on, 0);
            break;
          }
        }
      }
    } else {
      return util::fail(bad_param_message(k));
    }
  }
  for (const auto& [k, value] : edits) {
    if (auto band = band_key(k)) {
      set_field(params, band->first, band->second, value);
      (band->second == on ? on_given : touched)[band->first] = true;
    }
  }
  for (int i = 0; i < k_bands; ++i) {
    // b3_gain = 2 alone turns band 3 on, while b3_gain = 2 with b3_on = 0 leaves it off. This
    // waits until both flags are complete, so the order of the keys does not matter.
    if (touched[i] && !on_given[i]) set_field(params, i, on, 1);
  }
  return {};
}

std::optional<BandType> BandType::from_name(std::string_view text) {
  std::string t;
  for (char c : util::ascii_lower(text)) {
    // Dropping everything but letters and digits turns "Low-Shelf" into "lowshelf", so the aliases
    // below must be written without separators.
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

bool row_listed(bool show_all, std::optional<int> next_free, const ParamMap& params, std::size_t row) {
  if (row < 4 || show_all) return true;
  // Row 4 is the first row of band 0 and row 243 the last of band 23; row 244 would give band 24
  // and is refused below.
  const int band = static_cast<int>((row - 4) / 10);
  if (band >= k_bands) return false;
  if (next_free && *next_free == band) return true;
  const auto it = params.find(key(band, on));
  return it != params.end() && it->second > 0.5;
}

util::Result<int> add_band(ParamMap& params, const BandCfg& band) {
  // An older or partial map becomes the full table first, so the bands it holds keep their
  // places and the free one is found among all 24.
  if (needs_migration(params)) migrate(params);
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

double snap_slope(double v) noexcept {
  constexpr double k_slopes[] = {6, 12, 18, 24, 36, 48, 72, 96};
  double best = k_slopes[0];
  for (double s : k_slopes) {
    // The strict comparison keeps the earlier, smaller slope on a tie: 30 is 6 away from both 24
    // and 36 and gives 24.
    if (std::abs(v - s) < std::abs(v - best)) best = s;
  }
  return best;
}

}  // namespace dsp::eq
