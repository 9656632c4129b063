/*
 * Measures a clip phrase by phrase and gives each phrase its own clip gain. Pauses are found in
 * the audio as heard, with the clip gain applied, while levels are measured without it; the gain
 * is added back when the pieces and the answer are made. All of it runs inside one edit callback,
 * so the lookups, the measuring and the replacement see the same state. Each check that can fail
 * comes before replace_clip, the one place where the project is written.
 */
#include "engine/commands/even_out.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>

#include "engine/analysis/loudness.h"
#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/clip_regions.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/process/sound_regions.h"
#include "engine/stretch/render.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// These defaults apply when an argument is missing. The texts in audio_level_record quote -45,
// 300, 0.7 and 6, so a change here needs the same change there.
constexpr double k_level_threshold_db = -45;
constexpr double k_level_min_silence_ms = 300;
// Phrases keep a little more air around them than stripped regions: breaths lead into words.
constexpr double k_level_pad_ms = 90;
constexpr double k_level_strength = 0.7;
constexpr double k_level_max_change_db = 6;
constexpr double k_level_fade_in_s = 0.01;
constexpr double k_level_fade_out_s = 0.03;
// Below this a phrase is not heard at all (the absolute gate of the loudness measure).
constexpr double k_audible_lufs = -70;
// Phrases this far under the typical level are breaths or noise, not singing.
constexpr double k_sung_range_db = 12;
// The gated loudness needs some length; shorter phrases are measured by their power, set
// about where the loudness of a mid-range voice would read.
constexpr double k_loudness_min_s = 0.5;
constexpr double k_power_to_lufs_db = -0.7;

// One region of the clip, as sample offsets with `end` excluded. The list keeps the order of the
// regions, because the gains are later matched to the pieces by index.
struct Phrase {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  double level = 0;   // LUFS without the clip gain
  double change = 0;  // dB
};

// The same mono signal is passed as both channels of the loudness measure. At 48000 Hz, 24000
// samples or more take that path and shorter phrases take the mean power. The floor of 1e-12 keeps
// the logarithm finite: digital silence reads -120.7, well under the audible limit.
double phrase_level(std::span<const float> x, double rate) {
  if (static_cast<double>(x.size()) >= rate * k_loudness_min_s)
    return analysis::loudness(x, x, static_cast<float>(rate)).integrated_lufs;
  double sum = 0;
  for (float v : x) sum += double(v) * v;
  const double mean = sum / static_cast<double>(x.size() < 2 ? 1 : x.size());
  return 10.0 * std::log10(std::max(mean, 1e-12)) + k_power_to_lufs_db;
}

// The duration-weighted power mean of the levels of the phrases `in` accepts, in dB.
template <class Pred>
double typical_level(const std::vector<Phrase>& phrases, Pred in) {
  // Averaging is done on power, so loud phrases count for more: two equally long phrases at -10
  // and -20 dB give about -12.6, not -15. If no phrase is accepted, the two floors avoid a
  // division by zero and the result is -120.
  double power = 0;
  double weight = 0;
  for (const Phrase& p : phrases) {
    if (!in(p)) continue;
    const auto w = static_cast<double>(p.end - p.start);
    power += w * std::pow(10.0, p.level / 10.0);
    weight += w;
  }
  return 10.0 * std::log10(std::max(power / std::max(weight, 1.0), 1e-12));
}

}  // namespace

CmdResult cmd_even_out(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto id = req_str(args, "clip");
    if (!id) return util::fail(id.error());
    auto audio = engine::clip_audio(state, *id);
    if (!audio) return util::fail(audio.error());
    const auto& channels = audio->channels;
    const std::vector<float> mono =
        stretch::mono_mix(channels, 0, channels.empty() ? 0 : channels.front().size());
    auto place = engine::clip_place(state.project, *id);
    if (!place) return util::fail(place.error());
    // A copy, because replace_clip takes this clip's place in the project while its gain is still
    // needed for the answer.
    const model::Clip clip = state.project.tracks[place->first].clips[place->second];
    const double rate = state.sample_rate;

    // The silence threshold is compared with what the listener hears, so a clip turned down by 20
    // dB needs a correspondingly lower threshold to split in the same way.
    const std::vector<float> heard = heard_mono(channels, clip.gain_db);
    const auto setting = [&](const char* key, double fallback) {
      return static_cast<float>(arg_f64(args, key).value_or(fallback));
    };
    const SampleRegions regions = process::sound_regions(
        heard, static_cast<float>(rate), setting("threshold_db", k_level_threshold_db),
        setting("min_silence_ms", k_level_min_silence_ms), static_cast<float>(k_level_pad_ms));
    // A lone phrase would itself be the typical level, so there would be nothing to move it
    // toward.
    if (regions.size() < 2)
      return util::fail("found fewer than two phrases — nothing to even out (try a higher threshold_db)");

    std::vector<Phrase> phrases;
    for (const auto& [s, e] : regions) {
      phrases.push_back({s, e, phrase_level(std::span<const float>(mono).subspan(s, e - s), rate), 0});
    }
    const auto audible = [](const Phrase& p) { return p.level > k_audible_lufs; };
    if (std::none_of(phrases.begin(), phrases.end(), audible)) return util::fail("clip is silent");
    // Two passes keep breaths from dragging the target down. Equal phrases at -18, -18 and -40
    // first average about -19.7; the one at -40 is more than 12 dB under that and drops out, so
    // the second average is -18.
    const double typical_a = typical_level(phrases, audible);
    const auto sung = [&](const Phrase& p) { return audible(p) && p.level > typical_a - k_sung_range_db; };
    const double typical_b = typical_level(phrases, sung);

    const double strength = support::clamp(arg_f64(args, "strength").value_or(k_level_strength), 0.0, 1.0);
    // The sign is dropped so that the limits passed to clamp stay in order: -6 means the same as
    // 6.
    const double max_change = std::abs(arg_f64(args, "max_change_db").value_or(k_level_max_change_db));
    for (Phrase& p : phrases) {
      // With a typical level of -16 and strength 0.7, a phrase at -20 rises by 2.8 dB. One at -26
      // would rise by 7 and is held to 6, and one at -28 or lower keeps a change of 0.
      if (p.level > typical_b - k_sung_range_db)
        p.change = support::clamp((typical_b - p.level) * strength, -max_change, max_change);
    }

    std::vector<model::Clip> pieces =
        region_clips(clip, regions, rate, k_level_fade_in_s, k_level_fade_out_s);
    // Piece i must be the clip made from phrase i. The change is added to the clip's own gain, so
    // an earlier fader decision is kept, within -60 to 36 dB.
    for (std::size_t i = 0; i < pieces.size(); ++i)
      pieces[i].gain_db = support::clamp(clip.gain_db + phrases[i].change, -60.0, 36.0);
    replace_clip(state.project, *place, std::move(pieces));

    std::size_t sung_count = 0;
    // The extremes start inverted so that the first sung phrase sets both. There is at least one,
    // since the loudest audible phrase can't lie below the average of the audible ones.
    double lo_before = std::numeric_limits<double>::infinity(), hi_before = -lo_before;
    double lo_after = lo_before, hi_after = hi_before;
    double boost = 0, cut = 0;
    for (const Phrase& p : phrases) {
      boost = std::max(boost, p.change);
      cut = std::min(cut, p.change);
      if (!sung(p)) continue;
      ++sung_count;
      lo_before = std::min(lo_before, p.level);
      hi_before = std::max(hi_before, p.level);
      lo_after = std::min(lo_after, p.level + p.change);
      hi_after = std::max(hi_after, p.level + p.change);
    }
    return Json{{"phrases", phrases.size()},
                {"typical_level_lufs", util::rounded(typical_b + clip.gain_db, 2)},
                {"sung_phrases", sung_count},
                {"left_alone_as_breaths_or_noise", phrases.size() - sung_count},
                {"phrase_level_spread_db_before", util::rounded(hi_before - lo_before, 2)},
                {"phrase_level_spread_db_after", util::rounded(hi_after - lo_after, 2)},
                {"largest_boost_db", util::rounded(boost, 2)},
                {"largest_cut_db", util::rounded(cut, 2)}};
  });
}

// Only "clip" is required; the handler fills in the other settings itself.
Command audio_level_record() {
  using namespace schema;
  return {.spec = schema_object(
              "audio_level",
              "Even out a performance phrase by phrase (what an engineer does by riding the fader or cutting "
              "clip gain): splits the clip into phrases and sets each phrase's gain so quiet ones come up "
              "and loud ones come down toward the take's typical level. Non-destructive. Do this before "
              "compression so the compressor works evenly.",
              props({
                  {"clip", str(k_clip_id)},
                  {"strength", num("0–1: how far each phrase moves to the common level (default 0.7)")},
                  {"max_change_db", num("Largest gain change for any phrase (default 6)")},
                  {"threshold_db", num("Below this is a gap between phrases (default -45)")},
                  {"min_silence_ms", num("Shortest gap that separates phrases (default 300)")},
              }),
              {"clip"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_even_out(e, a); }};
}

}  // namespace commands
