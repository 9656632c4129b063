/*
 * Works out a device's key, voicing settings and chord slots, with setup() driving the rest. The
 * key is settled first, because the set's chords and the custom chord texts are both read in it.
 * voice_cfg() then lays parameters over the set's producer voicing, and param() fills gaps from
 * k_rows. Slots are appended in a fixed order, since the richer ones are compared with plain ones
 * already in the list.
 */
#include "engine/current/setup.h"

#include <algorithm>
#include <cmath>

#include "engine/current/library.h"
#include "engine/current/suggest.h"
#include "engine/theory/function.h"
#include "engine/util/unicode.h"

namespace current {

// Looked up by position through Row, so both orders must match. The defaults for voicing, voices,
// bass, register and range fall below the thresholds in voice_cfg(), which leaves the producer's
// values in force.
const RowDefault k_rows[k_row_count] = {
    {"key", 9},          {"scale", 4},       {"voicing", 0},  {"voices", 0},      {"bass", -1},
    {"top", 0},          {"register", 0},    {"range_lo", 0}, {"range_hi", 0},    {"lead", 1},
    {"complexity", 2},   {"base_note", 48},  {"layout", 0},   {"outside", 1},     {"mode", 0},
    {"velocity", 0},     {"accent", 0},      {"strum_ms", 0}, {"strum_dir", 0},   {"humanize_ms", 0},
    {"humanize_vel", 0}, {"latch", 0},       {"arp", 0},      {"arp_rate", 0.25}, {"arp_octaves", 1},
    {"arp_gate", 0.6},   {"arp_pattern", 6},
};

namespace {

long clamp_round(double v, long lo, long hi) { return std::clamp(round_half(v), lo, hi); }

voicing::Style wider(voicing::Style s) {
  using voicing::Style;
  switch (s) {
    case Style::Close:
    case Style::Shell:
      return Style::Open;
    case Style::Open:
    case Style::Drop2:
    case Style::Drop3:
      return Style::Spread;
    default:
      return s;
  }
}

// The same pitch classes, whatever their order.
bool same_pcs(const theory::ChordSym& a, const theory::ChordSym& b) {
  std::vector<std::uint8_t> x = a.pcs();
  std::vector<std::uint8_t> y = b.pcs();
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

std::uint8_t byte(long v) { return static_cast<std::uint8_t>(std::clamp(v, 0L, 255L)); }

}  // namespace

long round_half(double v) {
  // Casting NaN or infinity to an integer is undefined, so they read as 0.
  if (!std::isfinite(v)) return 0;
  return static_cast<long>(std::round(std::clamp(v, -1e15, 1e15)));
}

double param(const dsp::ParamMap& params, std::size_t row) {
  const RowDefault& r = k_rows[row];
  const auto it = params.find(r.name);
  return it != params.end() ? it->second : r.value;
}

theory::Pitch key_spelling(int pc, std::size_t scale) {
  pc = theory::wrap(pc, 12);
  // With a minor third the relative major decides: C (0) gives 3, E flat major, hence flat names,
  // while A (9) gives 0, C major, hence sharp names.
  const int m = theory::SCALES[scale].has(3) ? (pc + 3) % 12 : pc;
  const bool flat = m == 1 || m == 3 || m == 5 || m == 6 || m == 8 || m == 10;
  return flat ? theory::FLAT_NAMES[static_cast<std::size_t>(pc)]
              : theory::SHARP_NAMES[static_cast<std::size_t>(pc)];
}

theory::Key key_of(const dsp::ParamMap& params, const State& state) {
  const int p = static_cast<int>(clamp_round(param(params, k_key), 0, 11));
  const auto s = static_cast<std::size_t>(clamp_round(param(params, k_scale), 0, 11));
  if (state.tonic) {
    // The stored spelling counts only if the whole trimmed text is one pitch that agrees with the
    // key parameter; otherwise the spelling is derived.
    const std::string_view text = util::unicode_trim(*state.tonic);
    if (const auto read = theory::Pitch::parse_prefix(text);
        read && read->bytes == text.size() && read->pitch.pc() == p) {
      return theory::Key{s, read->pitch};
    }
  }
  return theory::Key{s, key_spelling(p, s)};
}

theory::Key fit_key(const theory::Key& set_key, const theory::Key& song_key) {
  const bool set_minor = set_key.row().minor_type();
  const bool song_minor = song_key.row().minor_type();
  if (set_minor == song_minor) return theory::Key{set_key.scale, song_key.tonic};
  // For a minor set and a song in C major, 0 - 3 = -3, which key_spelling() wraps to 9, the tonic
  // A.
  const int pc = song_key.tonic.pc() + (set_minor ? -3 : 3);
  return theory::Key{set_key.scale, key_spelling(pc, set_key.scale)};
}

voicing::VoiceCfg producer_cfg(const library::Producer& p) {
  voicing::VoiceCfg cfg;
  cfg.rootless = p.rootless;
  cfg.style = p.style;
  cfg.voices = p.voices;
  cfg.range_lo = p.range_lo;
  cfg.range_hi = p.range_hi;
  cfg.register_ = p.register_;
  cfg.bass = p.bass;
  cfg.lead = 1;
  cfg.top = 0;
  return cfg;
}

voicing::VoiceCfg voice_cfg(const dsp::ParamMap& params, const library::SetDef& set) {
  const library::Producer& p = set.voicing ? *set.voicing : library::producer("piano");
  voicing::VoiceCfg cfg = producer_cfg(p);
  const long v = round_half(param(params, k_voicing));
  // Values 1 to 7 select a style one below in the enum; others keep the producer's. Choosing a
  // style also clears rootless, except for 4 and 6.
  if (v >= 1 && v <= 7) {
    cfg.style = static_cast<voicing::Style>(v - 1);
    if (v != 4 && v != 6) cfg.rootless = 0;
  }
  if (const long r = round_half(param(params, k_voices)); r >= 3) cfg.voices = byte(std::min(r, 6L));
  if (const long r = round_half(param(params, k_bass)); r >= 0) cfg.bass = byte(std::min(r, 2L));
  cfg.top = byte(clamp_round(param(params, k_top), 0, 9));
  if (const long r = round_half(param(params, k_register)); r >= 36) {
    // The range moves with the register: from register 60 and range 48 to 72, a value of 66 gives
    // 54 to 78. The range parameters come later so that they win.
    const long shift = r - p.register_;
    cfg.range_lo = byte(std::clamp(p.range_lo + shift, 24L, 96L));
    cfg.range_hi = byte(std::clamp(p.range_hi + shift, 36L, 115L));
    cfg.register_ = byte(r);
  }
  if (const long r = round_half(param(params, k_range_lo)); r >= 24) cfg.range_lo = byte(r);
  if (const long r = round_half(param(params, k_range_hi)); r >= 36) cfg.range_hi = byte(r);
  if (cfg.range_hi < cfg.range_lo + 12) cfg.range_hi = byte(std::min(cfg.range_lo + 12, 127));
  cfg.register_ = std::clamp(cfg.register_, cfg.range_lo, cfg.range_hi);
  cfg.lead = param(params, k_lead) > 0.5 ? 1 : 0;
  return cfg;
}

Setup setup(const dsp::ParamMap& params, const State& state) {
  Setup out;
  const library::SetDef* set = state.set ? library::find_set(*state.set) : nullptr;
  if (set == nullptr) set = &library::sets().front();
  out.set = set;
  out.key = key_of(params, state);
  library::SetChords chords = set->chords(out.key);
  for (std::size_t i = 0; i < state.custom.size() && i < 12; ++i) {
    if (!state.custom[i]) continue;
    auto read = suggest::chord_arg(*state.custom[i], out.key);
    if (!read) continue;
    if (i < 7) {
      chords.main[i] = read.value();
      // The set's own rich chord no longer fits a replaced main chord, so one is derived. Rich
      // colour chords are built from chords.colour below and follow by themselves.
      chords.rich[i] = theory::enrich(read.value(), out.key, 1);
    } else {
      chords.colour[i - 7] = read.value();
    }
  }
  const auto level = static_cast<std::uint8_t>(clamp_round(param(params, k_complexity), 0, 4));
  out.cfg = voice_cfg(params, *set);
  const voicing::Style s = out.cfg.style;
  const voicing::Style w = wider(s);
  const auto slot = [&](const theory::ChordSym& chord, const char* role, unsigned number,
                        voicing::Style style) {
    // The index is the size before the push: main 0 to 6, rich 7 to 13, colour 14 to 18, rich
    // colour 19 to 23. The lookups below and trigger_note() depend on it.
    out.slots.push_back(SlotInfo{chord, role, static_cast<unsigned>(out.slots.size()), number, style});
  };
  for (unsigned i = 0; i < 7; ++i) slot(theory::complexity(chords.main[i], out.key, level), "main", i + 1, s);
  for (unsigned i = 0; i < 7; ++i) {
    theory::ChordSym rich = theory::complexity(chords.rich[i], out.key, level);
    // Compared after complexity(), which can leave both chords with equal pitch classes; the rich
    // slot then takes the wider style.
    const bool same = same_pcs(rich, out.slots[i].chord);
    slot(std::move(rich), "rich", i + 1, same ? w : s);
  }
  for (unsigned i = 0; i < 5; ++i)
    slot(theory::complexity(chords.colour[i], out.key, level), "colour", i + 1, s);
  for (unsigned i = 0; i < 5; ++i) {
    theory::ChordSym rich = theory::complexity(theory::enrich(chords.colour[i], out.key, 1), out.key, level);
    const bool same = same_pcs(rich, out.slots[14 + i].chord);
    slot(std::move(rich), "rich colour", i + 1, same ? w : s);
  }
  return out;
}

}  // namespace current
