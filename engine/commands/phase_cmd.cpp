/*
 * Renders two tracks over the same range, finds how far one lies behind the other and whether they
 * cancel, and turns the numbers into a sentence of advice. phase_check folds both renders to mono,
 * picks one window of at most 20 s where both are active and passes it to compare_in, which tries
 * each shift in a given range. is_far_mic narrows that range and also adds a remark in advice. A
 * positive shift means that b is later, and advice depends on that sign to name the track to
 * delay.
 */
#include "engine/commands/phase_cmd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/numbers.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/analysis_source.h"
#include "engine/util/job_stop.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace phase_cmd {

using commands::Json;

namespace {

std::string advice(const Comparison& c, double shift_ms, const std::string& a, const std::string& b) {
  // The tests below run from strongest finding to weakest and the first match wins, so their order
  // is part of the result.
  const double c0 = c.correlation, cs = c.correlation_at_best;
  if (std::fabs(c0) < 0.12 && std::fabs(cs) < 0.2)
    return "these two are not the same source: nothing to align";
  if (c0 >= 0.2) return "they add together as they are: leave them";
  // A flip is enough unless shifting gains at least 0.25 in correlation. At -0.6 unshifted, a best
  // value of 0.7 still means flip, while 0.9 goes on to the delay advice.
  if (c0 <= -0.2 && std::fabs(cs) < std::fabs(c0) + 0.25) {
    return "they are cancelling: flip the polarity of one (fx_add utility with polarity 1 on '" + b + "')";
  }
  if (std::fabs(cs) >= 0.4 && std::fabs(shift_ms) >= 0.15) {
    // The earlier track gets the delay. A best shift of 48 samples at 48000 Hz is 1.00 ms with b
    // late, so the utility goes on a.
    const std::string& later = c.best_shift > 0 ? b : a;
    const std::string& earlier = c.best_shift > 0 ? a : b;
    const std::string ms = fmt::format("{:.2f}", std::fabs(shift_ms));
    std::string text = "'" + later + "' arrives " + ms + " ms after '" + earlier + "': a utility on '" +
                       earlier + "' with delay_ms " + ms + " lines them up";
    if (cs < 0.0) text += ", and flip the polarity of one of them (polarity 1)";
    if (is_far_mic(a) || is_far_mic(b)) {
      text += ". The far mic hears the whole kit: check the other close mics against it afterwards";
    }
    return text;
  }
  if (c0 < -0.12) {
    return "they are cancelling a little: flip the polarity of one (fx_add utility with polarity 1 on '" + b +
           "') and keep it if the pair measures louder";
  }
  return "they neither help nor fight much as they are: leave them";
}

}  // namespace

bool is_far_mic(std::string_view name) {
  const std::string low = util::unicode_lower(name);
  // Matched anywhere in the lower-cased name, so "Drums OH" is caught by " oh".
  for (const char* word : {"overhead", "room", "amb", "_oh", "oh_", " oh"}) {
    if (low.find(word) != std::string::npos) return true;
  }
  return false;
}

// A value that is not text counts as missing. The text is not looked up here; an unknown track
// shows when it is rendered.
util::Result<std::string> required_track(const Json& args, std::string_view key) {
  if (args.is_object()) {
    const auto it = args.find(std::string(key));
    if (it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return util::fail(std::string(key) + " is required: a track id or name");
}

// Normalised correlation over the common length of both signals. Empty input returns the zeros of
// a fresh Comparison.
Comparison compare_in(std::span<const float> a, std::span<const float> b, std::int64_t lo, std::int64_t hi) {
  Comparison c;
  const std::size_t n = std::min(a.size(), b.size());
  if (n == 0) return c;
  double ea = 0.0, eb = 0.0, dot = 0.0, sum = 0.0, diff = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    ea += double(a[k]) * a[k];
    eb += double(b[k]) * b[k];
    dot += double(a[k]) * b[k];
    const double s = a[k] + b[k], d = a[k] - b[k];
    sum += s * s;
    diff += d * d;
  }
  // One norm from the full energies serves all shifts, so their values can be compared. The lower
  // bound prevents a division by zero on silence.
  const double norm = std::max(std::sqrt(ea * eb), 1e-12);
  c.correlation = dot / norm;
  c.correlation_at_best = c.correlation;
  if (hi >= lo) {
    const auto len = static_cast<std::int64_t>(n);
    // Each shift costs a pass over the window: 20 s at 48000 Hz and 10 ms either way make 961
    // passes of up to 960000 products. A stop request therefore ends the search between passes,
    // keeping the best shift so far.
    for (std::int64_t s = lo; s <= hi && !util::stop_requested(); ++s) {
      const std::int64_t from = std::max<std::int64_t>(0, -s);
      // The overlap in a for which k + s is inside b. With 100 samples, s = 3 runs k from 0 to 97
      // and s = -3 from 3 to 100.
      const std::int64_t to = std::min(len - std::max<std::int64_t>(s, 0), len - s);
      double x = 0.0;
      for (std::int64_t k = from; k < to; ++k)
        x += double(a[static_cast<std::size_t>(k)]) * b[static_cast<std::size_t>(k + s)];
      x /= norm;
      // Magnitudes are compared, so an inverted match can win too. The margin lets the unshifted
      // position, or the first shift found, win a tie.
      if (std::fabs(x) > std::fabs(c.correlation_at_best) + 1e-9) {
        c.correlation_at_best = x;
        c.best_shift = s;
      }
    }
  }
  // Both terms carry a floor, so identical signals give a large positive number and exact
  // opposites a large negative one, not an infinity.
  c.sum_vs_flip_db = 10.0 * std::log10((sum + 1e-12) / (diff + 1e-12));
  return c;
}

commands::CmdResult phase_check(engine::Engine& engine, const Json& args) {
  auto a = required_track(args, "a");
  if (!a) return commands::CmdResult(util::fail(a.error()));
  auto b = required_track(args, "b");
  if (!b) return commands::CmdResult(util::fail(b.error()));
  std::optional<double> start, end;
  if (args.is_object()) {
    if (args.contains("start") && args["start"].is_number()) start = args["start"].get<double>();
    if (args.contains("end") && args["end"].is_number()) end = args["end"].get<double>();
  }
  auto ra = commands::analyze_source(engine, *a, start, end, true);
  if (!ra) return commands::CmdResult(util::fail(ra.error()));
  auto rb = commands::analyze_source(engine, *b, start, end, true);
  if (!rb) return commands::CmdResult(util::fail(rb.error()));
  const float sr = ra->sample_rate;
  const std::vector<float> ma = analysis::to_mono(ra->left, ra->right, 0, ra->left.size());
  const std::vector<float> mb = analysis::to_mono(rb->left, rb->right, 0, rb->left.size());
  const std::size_t n = std::min(ma.size(), mb.size());
  const auto second = static_cast<std::size_t>(sr);
  // The window is 20 s or all of the shorter signal; less than half a second is refused.
  const std::size_t m = std::min(static_cast<std::size_t>(sr * 20.0f), n);
  if (m < second / 2)
    return commands::CmdResult(util::fail("those two tracks do not overlap for long enough to compare"));

  // The 20 s window where the quieter of the two is loudest, every 16th sample.
  const std::size_t step = 5 * std::max<std::size_t>(second, 1);
  // Window starts lie 5 s apart, and the first start is valid because m is at most n.
  std::size_t g = 0;
  double best = -1.0;
  for (std::size_t v = 0; v + m <= n; v += step) {
    double ea = 0.0, eb = 0.0;
    for (std::size_t k = 0; 16 * k < m; ++k) {
      ea += double(ma[v + 16 * k]) * ma[v + 16 * k];
      eb += double(mb[v + 16 * k]) * mb[v + 16 * k];
    }
    // Ranking by the weaker track avoids a window where one plays alone. On a tie the earlier
    // window stays.
    if (std::min(ea, eb) > best) {
      best = std::min(ea, eb);
      g = v;
    }
  }
  if (best < 1e-7)
    return commands::CmdResult(util::fail("one of those tracks is silent where the other plays"));

  // About 10 ms in samples, 480 at 48000 Hz.
  const auto r = static_cast<std::int64_t>(sr * 0.01f);
  const bool far_a = is_far_mic(*a), far_b = is_far_mic(*b);
  std::int64_t lo = -r, hi = r;
  // A far mic hears the source later than a close one. With only a far, b may only be earlier, so
  // positive shifts are shut out; with only b far it is the reverse. This keeps a chance match in
  // the wrong direction from winning.
  if (far_a && !far_b) hi = 0;
  if (!far_a && far_b) lo = 0;
  const Comparison c =
      compare_in(std::span<const float>(ma).subspan(g, m), std::span<const float>(mb).subspan(g, m), lo, hi);
  const double shift_ms = double(c.best_shift) * 1000.0 / double(sr);
  const double offset = start.value_or(0.0);
  // Back to song seconds: a window at sample 240000 of a 48000 Hz render starting at 10 s is
  // reported as "15-35".
  const double from = offset + double(g) / double(sr), to = offset + double(g + m) / double(sr);
  return commands::CmdResult(Json{{"a", *a},
                                  {"advice", advice(c, shift_ms, *a, *b)},
                                  {"b", *b},
                                  {"best_shift_ms", util::rounded(shift_ms, 2)},
                                  {"compared_s", fmt::format("{:.0f}-{:.0f}", from, to)},
                                  {"correlation", util::rounded(c.correlation, 2)},
                                  {"correlation_at_best_shift", util::rounded(c.correlation_at_best, 2)},
                                  {"sum_vs_flip_db", util::rounded(c.sum_vs_flip_db, 2)}});
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "phase_check";
  s.description =
      "Compare two tracks that recorded the same source (snare top and bottom, kick in and out, a DI and its "
      "amp, a close mic and a room mic, a doubled bass) for polarity and timing. Returns how they correlate "
      "as they are, sum_vs_flip_db (how much louder they are added than with one flipped: negative means "
      "they are cancelling), the shift in ms at which they line up best, and a plain recommendation: leave "
      "them, flip one (fx_add utility with polarity 1), or delay the earlier one (utility delay_ms). "
      "Unrelated parts report that there is nothing to align.";
  s.schema =
      Json{{"type", "object"},
           {"properties",
            {{"a", ::commands::schema_prop("string", "First track (id or name)")},
             {"b", ::commands::schema_prop("string", "Second track")},
             {"start", ::commands::schema_prop(
                           "number", "Seconds: start of the stretch to compare (default: where both play)")},
             {"end", ::commands::schema_prop("number", "Seconds")}}},
           {"required", {"a", "b"}},
           {"additionalProperties", false}};
  s.read_only = true;
  return {{.spec = std::move(s), .handler = &::commands::call<&phase_check>, .renders = true}};
}

}  // namespace phase_cmd
