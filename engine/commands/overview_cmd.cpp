/*
 * Measures each track and the master of a project in one go and answers with one JSON object.
 * track_rows copies the tracks under the read lock, then mix_overview renders them one after
 * another and hands the samples to entry. entry asks active, which builds on second_levels, for
 * the seconds where the signal plays, joins them into one excerpt and passes that to the analysis.
 * Levels are thus taken where a part plays, so a sparse part is not pulled down by its rests.
 * command_list offers the handler together with its argument schema.
 */
#include "engine/commands/overview_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/loudness.h"
#include "engine/analysis/numbers.h"
#include "engine/analysis/true_peak.h"
#include "engine/commands/analysis_source.h"
#include "engine/engine/engine.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace overview_cmd {

using commands::Json;

namespace {

constexpr const char* k_note =
    "mono_drop_db is the level a part loses on a single speaker (0 mono, about -3 normal stereo, below -4 "
    "the two sides are cancelling: narrow it or check polarity). On the master, song_lufs is the whole "
    "song's integrated loudness (the number to master to); lufs is measured where the track plays, after its "
    "inserts and before its fader; at_fader_lufs adds the fader. Buses read the sum of what feeds them.";

// The answer's key first, the analysis report's key second. entry silently leaves out a band whose
// second name is not in the report, so a renamed report key has to be changed here too.
constexpr std::pair<const char*, const char*> k_short_bands[] = {
    {"sub", "sub_20_60"},  {"bass", "bass_60_250"},     {"lowmid", "low_mid_250_500"},
    {"mid", "mid_500_2k"}, {"himid", "high_mid_2k_5k"}, {"pres", "presence_5k_10k"},
    {"air", "air_10k_20k"}};

// A number of the analysis at `path`, one decimal, or null.
Json read1(const Json& report, std::initializer_list<const char*> path) {
  // Walks down one key per step without copying the report; a missing key or a value that is not
  // an object on the way ends in null instead of an exception.
  const Json* at = &report;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
  }
  return at->is_number() ? util::rounded(at->get<double>(), 1) : Json(nullptr);
}

Json number_prop(const char* description) { return Json{{"type", "number"}, {"description", description}}; }

std::string kind_text(model::TrackKind kind) {
  switch (kind) {
    case model::TrackKind::audio:
      return "audio";
    case model::TrackKind::instrument:
      return "instrument";
    case model::TrackKind::bus:
      return "bus";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new kind is added.
  return "audio";
}

}  // namespace

// Mean power per second over both channels, in dB. A second past the end of a channel adds neither
// energy nor samples, so channels of unequal length are still averaged correctly.
std::vector<double> second_levels(std::span<const float> left, std::span<const float> right,
                                  std::size_t per_second, std::size_t seconds) {
  std::vector<double> out(seconds);
  for (std::size_t i = 0; i < seconds; ++i) {
    double e = 0.0;
    std::size_t taken = 0;
    for (std::span<const float> ch : {left, right}) {
      const std::size_t from = std::min(i * per_second, ch.size());
      const std::size_t to = std::min((i + 1) * per_second, ch.size());
      for (std::size_t j = from; j < to; ++j) e += double(ch[j]) * ch[j];
      taken += to - from;
    }
    // The small term keeps the logarithm finite: a silent second comes out as -140 dB, a constant
    // 0.1 as -20 dB. The divisor is at least 1 for a second that holds no samples.
    out[i] = 10.0 * std::log10(e / double(std::max<std::size_t>(taken, 1)) + 1e-14);
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> active(std::span<const float> left,
                                                        std::span<const float> right, float sample_rate) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // A rate that is zero, negative or not finite becomes 0 and ends the search below; without this
  // the cast and the divisions by h would be undefined.
  const auto h =
      static_cast<std::size_t>(std::isfinite(sample_rate) && sample_rate > 0.0f ? sample_rate : 0.0f);
  if (h == 0 || left.size() < h / 2) return out;
  // Rounded up, so a started last second counts: 100000 frames at 48000 give 3 seconds. The
  // shorter channel decides.
  const std::size_t seconds = std::min((left.size() + h - 1) / h, (right.size() + h - 1) / h);
  const std::vector<double> level = second_levels(left, right, h, seconds);
  if (level.empty()) return out;
  const double top = *std::max_element(level.begin(), level.end());
  for (std::size_t i = 0; i < seconds; ++i) {
    // A second plays when it is above -65 dB and within 35 dB of the loudest one. With a loudest
    // second of -20 dB the limit is -55 dB; with one of -40 dB the fixed -65 dB takes over.
    if (!(level[i] > -65.0 && level[i] > top - 35.0)) continue;
    // The stored end is exclusive. After seconds 3 and 4 the stretch is (3, 5); second 7 still
    // extends it to (3, 8), while second 8 would start a new one.
    if (!out.empty() && i <= out.back().second + 2) {
      out.back().second = i + 1;
    } else {
      out.emplace_back(i, i + 1);
    }
  }
  return out;
}

std::optional<Json> entry(std::span<const float> left, std::span<const float> right, float sample_rate,
                          double offset) {
  const auto stretches = active(left, right, sample_rate);
  if (stretches.empty()) return std::nullopt;
  const auto h = static_cast<std::size_t>(sample_rate);
  std::vector<float> gl, gr;
  for (const auto& [a, e] : stretches) {
    // Joins the stretches into one excerpt, leaving out the longer rests. It stops at 90 s in
    // total, and the size tests cover a last second that is only partly there.
    for (std::size_t i = a * h; i < e * h && i < left.size() && i < right.size() && gl.size() < 90 * h; ++i) {
      gl.push_back(left[i]);
      gr.push_back(right[i]);
    }
    if (gl.size() >= 90 * h) break;
  }
  const Json report = analysis::analyze(gl, gr, sample_rate);
  if (!report.is_object()) return std::nullopt;

  std::string plays;
  for (std::size_t i = 0; i < stretches.size() && i < 8; ++i) {
    if (i > 0) plays += ", ";
    // Song seconds, cut to whole numbers: stretch (3, 8) of a render starting at 30 reads "33-38".
    plays += std::to_string(static_cast<long long>(offset + double(stretches[i].first))) + "-" +
             std::to_string(static_cast<long long>(offset + double(stretches[i].second)));
  }
  if (stretches.size() >= 9) plays += ", ...";

  double mono = 0.0, stereo = 0.0;
  for (std::size_t i = 0; i < gl.size(); ++i) {
    // Compares the power of the mono sum (l + r) / 2 with the mean power of the two channels.
    // Equal channels give 0 dB, a signal on one side only about -3 dB, and opposite channels sum
    // to nothing and land on the -40 dB floor below.
    const float sum = gl[i] + gr[i];
    mono += 0.5 * double(sum) * 0.5 * double(sum);
    stereo += 0.5 * (double(gl[i]) * gl[i] + double(gr[i]) * gr[i]);
  }
  const double drop =
      std::max(analysis::round_to(10.0 * std::log10((mono + 1e-15) / (stereo + 1e-15)), 1), -40.0);

  Json bands = Json::object();
  if (report.contains("spectrum") && report["spectrum"].contains("band_share_db")) {
    const Json& shares = report["spectrum"]["band_share_db"];
    for (const auto& [short_name, name] : k_short_bands) {
      if (shares.contains(name) && shares[name].is_number()) {
        bands[short_name] = std::max(analysis::round_to(shares[name].get<double>(), 1), -90.0);
      }
    }
  }
  return Json{{"bands", std::move(bands)},
              {"crest_db", read1(report, {"loudness", "crest_db"})},
              {"flags", flag_ids(report)},
              {"lufs", read1(report, {"loudness", "integrated_lufs"})},
              {"mono_drop_db", drop},
              {"peak_db", read1(report, {"loudness", "true_peak_dbtp"})},
              {"plays", plays},
              {"width", read1(report, {"stereo", "width"})}};
}

Json flag_ids(const Json& report) {
  Json flags = Json::array();
  if (report.contains("flags")) {
    for (const Json& f : report["flags"]) {
      // Entries without an id are passed over, so the answer holds nothing but ids.
      if (f.contains("id") && f["id"] != "noisy") flags.push_back(f["id"]);
    }
  }
  return flags;
}

std::vector<TrackRow> track_rows(engine::Engine& engine) {
  std::vector<TrackRow> rows;
  // The rows are copies, so the guard can go at the return and is not held through the long
  // renders that follow.
  const engine::ReadGuard st = engine.read_state();
  for (const model::Track& t : st->project.tracks)
    rows.push_back({t.id, t.name, kind_text(t.kind), t.volume_db, t.mute});
  return rows;
}

namespace {

// The "tracks" argument as a filter: its text items, lower-cased; none without an array (an
// array without texts selects no track).
std::optional<std::vector<std::string>> track_filter(const Json& args) {
  if (!args.contains("tracks") || !args["tracks"].is_array()) return std::nullopt;
  std::vector<std::string> filter;
  for (const Json& item : args["tracks"])
    if (item.is_string()) filter.push_back(util::unicode_lower(item.get<std::string>()));
  return filter;
}

}  // namespace

commands::CmdResult mix_overview(engine::Engine& engine, const Json& args) {
  std::optional<double> start, end;
  std::optional<std::vector<std::string>> filter;
  if (args.is_object()) {
    if (args.contains("start") && args["start"].is_number()) start = args["start"].get<double>();
    if (args.contains("end") && args["end"].is_number()) end = args["end"].get<double>();
    filter = track_filter(args);
  }
  const double offset = start.value_or(0.0);
  Json tracks = Json::array();
  for (const TrackRow& row : track_rows(engine)) {
    if (filter) {
      const std::string n = util::unicode_lower(row.name), id = util::unicode_lower(row.id);
      // A filter text has to equal the whole name or id, apart from case; part of a name does not
      // match.
      if (std::none_of(filter->begin(), filter->end(),
                       [&](const std::string& f) { return f == n || f == id; }))
        continue;
    }
    auto src = commands::analyze_source(engine, row.id, start, end, true);
    // A track that cannot be rendered is missing from the answer, while one that renders but plays
    // nowhere is listed as silent below.
    if (!src) continue;
    auto e = entry(src->left, src->right, src->sample_rate, offset);
    if (!e) {
      tracks.push_back({{"track", row.name}, {"kind", row.kind}, {"silent", true}});
      continue;
    }
    Json t = std::move(*e);
    t["track"] = row.name;
    t["kind"] = row.kind;
    t["fader_db"] = util::rounded(row.volume_db, 1);
    // Without a measured loudness there is no at_fader_lufs at all. Otherwise the fader's dB are
    // simply added: -18.2 LUFS with the fader at -6 gives -24.2.
    if (t["lufs"].is_number()) {
      t["at_fader_lufs"] =
          row.mute ? Json("muted") : util::rounded(t["lufs"].get<double>() + row.volume_db, 1);
    }
    tracks.push_back(std::move(t));
  }
  // Stays null when the master cannot be rendered or is silent. The track filter has no effect on
  // it.
  Json master = nullptr;
  if (auto src = commands::analyze_source(engine, "master", start, end, true)) {
    if (auto e = entry(src->left, src->right, src->sample_rate, offset)) {
      master = std::move(*e);
      // Taken over the entire render, unlike lufs, which covers at most 90 s of the playing
      // seconds. The peak is replaced for the same reason: the loudest moment may lie outside the
      // excerpt.
      master["song_lufs"] =
          util::rounded(analysis::loudness(src->left, src->right, src->sample_rate).integrated_lufs, 1);
      const float p = std::max(analysis::true_peak(src->left), analysis::true_peak(src->right));
      // The lower bound keeps the logarithm finite, at -180 dB.
      master["peak_db"] = util::rounded(20.0 * std::log10(std::max(double(p), 1e-9)), 1);
    }
  }
  return commands::CmdResult(
      Json{{"tracks", std::move(tracks)}, {"master", std::move(master)}, {"note", k_note}});
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "mix_overview";
  s.description =
      "Measure every track at once: for each, where it plays in the song (seconds), loudness where it is "
      "playing before the fader (lufs) and at the fader (at_fader_lufs, what it contributes to the mix), "
      "peak, crest, energy share per band (sub, bass, lowmid, mid, himid, pres, air, in dB) and flagged "
      "problems, plus the same for the master. Use it first when asked to mix or balance, and again after a "
      "round of changes, instead of calling analyze track by track. Tracks are measured after their inserts. "
      "analyze still gives the full detail for one target.";
  s.schema = Json{{"type", "object"},
                  {"properties",
                   {{"tracks",
                     {{"type", "array"},
                      {"items", {{"type", "string"}}},
                      {"description", "Only these tracks (ids or names). Default: every track with audio"}}},
                    {"start", number_prop("Seconds: only look at this stretch of the song")},
                    {"end", number_prop("Seconds")}}},
                  {"required", Json::array()},
                  {"additionalProperties", false}};
  s.read_only = true;
  return {{.spec = std::move(s), .handler = &::commands::call<&mix_overview>, .renders = true}};
}

}  // namespace overview_cmd
