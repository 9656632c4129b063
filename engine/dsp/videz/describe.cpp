/*
 * Turns a parameter map of the instrument into JSON whose strings a person can read, and lists the
 * factory presets with optional filters. describe reads each setting by row number through value,
 * takes the wording of choices from choice_name, and uses the small formatters below for numbers
 * and units. Parts that are switched off or have no effect are mostly left out of the text, so a
 * missing entry carries meaning. changed_params supplies the raw differences from the defaults
 * that go in beside the prose. presets_json is independent of the rest and works on the preset
 * table alone.
 */
#include "engine/dsp/videz/describe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/dsp/videz/presets.h"
#include "engine/dsp/words.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace dsp::videz::patch {
namespace {

using nlohmann::json;

std::string two(double v) { return fmt::format("{:.2f}", v); }
std::string signed_two(double v) { return fmt::format("{:+.2f}", v); }
// Gives the shortest digits that read back as the same double, so 2.5 stays "2.5" where two would
// print "2.50".
std::string plain(double v) { return fmt::format("{}", v); }
// The unit is chosen before rounding: 350.4 gives "350 ms" and 1250 gives "1.25 s".
std::string time_text(double ms) {
  if (ms < 1000) return fmt::format("{} ms", std::llround(ms));
  return fmt::format("{:.2f} s", ms / 1000);
}
std::string hz_text(double hz) {
  if (hz < 1000) return fmt::format("{} Hz", std::llround(hz));
  return fmt::format("{:.2f} kHz", hz / 1000);
}

}  // namespace

// Walks the specs rather than the input, so names without a spec are dropped and a parameter
// absent from the map counts as unchanged.
ParamMap changed_params(const ParamMap& params) {
  ParamMap out;
  for (const ParamSpec& r : specs()) {
    const auto it = params.find(r.name);
    // The comparison is negated on purpose: a NaN fails the <= test and is therefore reported as
    // changed, while plain rounding noise up to 1e-9 is ignored.
    if (it != params.end() && !(std::abs(it->second - r.default_value) <= 1e-9))
      out.insert_or_assign(std::string(r.name), it->second);
  }
  return out;
}

json describe(const ParamMap& m, const std::optional<std::string>& preset) {
  const auto v = [&](std::size_t r) { return value(m, r); };
  const auto name = [&](std::size_t r) { return std::string(choice_name(r, v(r))); };

  json oscs = json::array();
  for (std::size_t k = 0; k < 3; ++k) {
    // Each oscillator owns a run of osc_stride rows: +0 and +2 are named choices, +3 is semitones
    // and +4 is cents. The three levels sit in consecutive rows from mix_osc1, hence the + k
    // there.
    const std::size_t b = row::osc + row::osc_stride * k;
    std::string t = fmt::format("osc{} {} {}'", k + 1, name(b), name(b + 2));
    // The shape value is mentioned only from choice 3 of the first row upwards.
    if (v(b) >= 3) t += " shape " + two(v(b + 1));
    // plain writes no plus sign, so it is added here; a negative value brings its own minus. 2.5
    // becomes "+2.5 st".
    if (v(b + 3) != 0) t += " " + std::string(v(b + 3) > 0 ? "+" : "") + plain(v(b + 3)) + " st";
    if (v(b + 4) != 0) t += fmt::format(" {:+d} ct", int(std::lround(v(b + 4))));
    if (k == 1 && v(row::osc2_sync) > 0.5) t += ", hard-synced to osc1";
    if (k == 2 && v(row::osc3_lfo) > 0.5) t += ", low range (modulator)";
    if (k == 2 && v(row::osc3_keytrack) < 0.5) t += ", keyboard off";
    t += ", level " + two(v(row::mix_osc1 + k));
    oscs.push_back(t);
  }
  // Unlike the oscillators, which are listed even at level 0, these sources appear only above 0,
  // so the array can be empty.
  json mixer = json::array();
  if (v(row::mix_sub) > 0)
    mixer.push_back(
        fmt::format("sub {} oct {} {}", name(row::sub_octave), name(row::sub_wave), two(v(row::mix_sub))));
  if (v(row::mix_noise) > 0)
    mixer.push_back(fmt::format("{} noise {}", name(row::noise_type), two(v(row::mix_noise))));
  if (v(row::feedback) > 0) mixer.push_back("feedback (overdrive loop) " + two(v(row::feedback)));

  const std::string filter = fmt::format(
      "ladder {} dB, cutoff {}, resonance {}{}, drive {}, keytrack {}, envelope {}{}", name(row::slope),
      hz_text(v(row::cutoff)), two(v(row::resonance)), v(row::resonance) >= 0.89 ? " (self-oscillating)" : "",
      two(v(row::drive)), name(row::keytrack), signed_two(v(row::env_amount)),
      v(row::bass_comp) > 0.5 ? ", bass kept" : "");
  // Both envelopes share one layout of six rows from b: attack, decay, sustain, release, loop
  // switch, velocity amount. Only sustain and velocity are not times.
  const auto env = [&](std::size_t b) {
    std::string t = fmt::format("A {} D {} S {} R {}", time_text(v(b)), time_text(v(b + 1)), two(v(b + 2)),
                                time_text(v(b + 3)));
    if (v(b + 4) > 0.5) t += ", looping";
    if (v(b + 5) > 0) t += ", velocity " + two(v(b + 5));
    return t;
  };

  json mods = json::array();
  bool lfo_used[2] = {false, false};
  for (std::size_t n = 0; n < 6; ++n) {
    const std::size_t b = row::mod + 4 * n;
    // A slot counts only with a source, a destination and a nonzero depth. Skipping it here also
    // keeps its LFO from being marked as used.
    if (!(v(b) > 0 && v(b + 1) > 0 && v(b + 2) != 0)) continue;
    const double dst = std::round(v(b + 1));
    std::string depth;
    // The stored depth is scaled to the destination's unit: 0.5 reads "+12.00 st" for destinations
    // 1 and 2, "+2.50 oct" for 3, and "+0.50" for the others.
    if (dst == 1 || dst == 2) {
      depth = signed_two(v(b + 2) * 24) + " st";
    } else if (dst == 3) {
      depth = signed_two(v(b + 2) * 5) + " oct";
    } else {
      depth = signed_two(v(b + 2));
    }
    std::string t = name(b) + " -> " + name(b + 1) + " " + depth;
    if (v(b + 3) > 0.5) t += " x mod wheel";
    mods.push_back(t);
    // Sources 1 and 2 are the two LFOs. The flags decide what the LFO list below contains, so this
    // loop has to finish first.
    const double src = std::round(v(b));
    if (src == 1) lfo_used[0] = true;
    if (src == 2) lfo_used[1] = true;
  }
  json lfos = json::array();
  for (std::size_t i = 0; i < 2; ++i) {
    if (!lfo_used[i]) continue;
    const std::size_t b = row::lfo + 4 * i;
    // Choice 0 of the third row means free running, shown in Hz; any higher choice is shown by
    // name and the Hz value is ignored.
    const std::string rate = v(b + 2) > 0 ? name(b + 2) : two(v(b + 1)) + " Hz";
    std::string t = fmt::format("lfo{} {} {}", i + 1, name(b), rate);
    if (v(b + 3) > 0.5) t += ", restarts per note";
    lfos.push_back(t);
  }
  json output = json::array();
  if (v(row::out_drive) > 0) output.push_back("output drive " + two(v(row::out_drive)));
  if (v(row::delay_on) > 0.5) {
    // As with the LFOs, a sync choice above 0 takes the place of the time in milliseconds.
    const std::string time = v(row::delay_sync) > 0 ? name(row::delay_sync) : time_text(v(row::delay_ms));
    output.push_back(fmt::format("tape delay {} feedback {} mix {}", time, two(v(row::delay_feedback)),
                                 two(v(row::delay_mix))));
  }
  if (v(row::spring_on) > 0.5)
    output.push_back(
        fmt::format("spring decay {} mix {}", two(v(row::spring_decay)), two(v(row::spring_mix))));
  const std::string glide = v(row::glide_ms) <= 0
                                ? "off"
                                : fmt::format("{} {}, {}", time_text(v(row::glide_ms)),
                                              name(row::glide_curve), name(row::glide_mode));
  const std::string voicing =
      v(row::voicing) > 0.5
          ? "duo (two notes: low on osc1/osc3/sub, high on osc2)"
          : fmt::format("mono, {} note priority, envelopes {}", name(row::priority), name(row::env_trigger));
  // changed_params lets NaN and infinity through, and JSON has no number for either, so they pass
  // through finite_or_null first.
  json changed = json::object();
  for (const auto& [k, x] : changed_params(m)) changed[k] = util::finite_or_null(x);
  json out = {{"instrument", "Videz"},
              {"preset", preset ? json(*preset) : json(nullptr)},
              {"voicing", voicing},
              {"glide", glide},
              {"oscillators", oscs},
              {"mixer", mixer},
              {"filter", filter},
              {"filter_env", env(row::fenv)},
              {"amp_env", env(row::aenv)},
              {"mods", mods},
              {"lfos", lfos},
              {"output", output},
              {"level_db", util::finite_or_null(v(row::level_db))},
              {"age", util::finite_or_null(v(row::age))},
              {"changed", changed}};
  // The "arp" and "seq" keys exist only while the switch is on, so a reader must test for them,
  // whereas the keys above are present in every result.
  if (v(row::arp_on) > 0.5) {
    std::string t = fmt::format("{} {} oct, {} gate {}", name(row::arp_mode), plain(v(row::arp_octaves)),
                                name(row::arp_rate), two(v(row::arp_gate)));
    if (v(row::arp_swing) > 0) t += " swing " + two(v(row::arp_swing));
    if (v(row::arp_latch) > 0.5) t += ", latched";
    out["arp"] = t;
  }
  if (v(row::seq_on) > 0.5)
    out["seq"] = fmt::format("{} steps of {}, gate {}: {}", plain(v(row::seq_length)), name(row::seq_rate),
                             two(v(row::seq_gate)), pattern_text(m));
  return out;
}

// An unknown category is an error that names the valid ones, but a query that matches nothing
// succeeds with count 0.
util::Result<json> presets_json(const std::optional<std::string>& category,
                                const std::optional<std::string>& query) {
  std::optional<std::string> cat;
  if (category) {
    // Lowered once so that the exact comparison with CATEGORIES accepts any case; the error
    // message keeps the caller's spelling.
    cat = util::unicode_lower(*category);
    if (std::find(presets::CATEGORIES.begin(), presets::CATEGORIES.end(), *cat) == presets::CATEGORIES.end())
      return util::fail("no category '" + *category + "'. Categories: " + presets::category_list());
  }
  const auto words = lowercase_words(query.value_or(""));
  // Indexing creates a category's entry at its first match and push_back makes it an array, so
  // categories without matches have no key here.
  json by = json::object();
  std::size_t count = 0;
  for (const presets::Preset& p : presets::all()) {
    if (cat && !util::ascii_equal_ci(p.category, *cat)) continue;
    std::string tags;
    for (const std::string& t : p.tags) tags += (tags.empty() ? "" : " ") + t;
    // Spaces between the fields keep a word from matching across the end of one and the start of
    // the next.
    const std::string text = util::unicode_lower(p.name + " " + p.about + " " + p.category + " " + tags);
    // Every word must occur somewhere in the text, in any order and also inside longer words:
    // "bas" finds "bass". With no words the test is true and the preset is kept.
    if (!std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return text.find(w) != std::string::npos; }))
      continue;
    ++count;
    by[p.category].push_back({{"name", p.name}, {"about", p.about}, {"tags", tags}});
  }
  // The full category list is returned whatever the filters were, while count covers only the
  // presets that passed.
  json cats = json::array();
  for (std::string_view c : presets::CATEGORIES)
    cats.push_back({{"name", c}, {"about", presets::category_about(c)}});
  return json{{"count", count}, {"categories", cats}, {"presets", by}};
}

}  // namespace dsp::videz::patch
