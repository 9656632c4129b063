/*
 * Answers one command with a JSON picture of the take in progress. The handler copies the live
 * recording once and works only on that copy, reducing each track's stored minimum and maximum
 * columns to the number asked for. Level, clipping and silence come from the stored columns
 * themselves, so they do not depend on that number. The command list ties the handler to the
 * schema of its single argument.
 */
#include "engine/commands/record_live_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/catalog/args.h"
#include "engine/engine/engine.h"
#include "engine/engine/rec_live.h"
#include "engine/util/json_number.h"

namespace commands::rec_live {

using commands::Json;

commands::CmdResult record_live(engine::Engine& engine, const Json& args) {
  std::size_t bins = 120;
  // The columns asked for: a whole number, capped at 2000; anything else keeps 120.
  if (const auto b = commands::arg_whole(args, "bins"))
    bins = static_cast<std::size_t>(std::min<std::uint64_t>(*b, 2000));
  // One copy serves the whole report, so a take that grows meanwhile cannot change the figures
  // half-way.
  const engine::LiveCopy c = engine.live()->snapshot();
  Json tracks = Json::array();
  for (const engine::CopyTrack& t : c.tracks) {
    const std::size_t cols = t.mins.size();
    const std::size_t n = std::min(bins, cols);
    float peak = 0.0f;
    for (std::size_t i = 0; i < cols; ++i) peak = std::max({peak, std::abs(t.mins[i]), std::abs(t.maxs[i])});
    // Zero has no logarithm, so an empty or all-zero track reads -120 dB, which also counts as
    // silent below. A peak of 0.5 gives about -6.0.
    const double db = peak > 0 ? 20.0 * std::log10(static_cast<double>(peak)) : -120.0;
    Json mins = Json::array();
    Json maxs = Json::array();
    for (std::size_t i = 0; i < n; ++i) {
      // Splits the stored columns without gaps or overlap: 10 columns in 4 bins give 0-2, 2-5, 5-7
      // and 7-10, end excluded. As n is at most cols, no bin is empty.
      const std::size_t a = i * cols / n;
      const std::size_t b = std::min(std::max((i + 1) * cols / n, a + 1), cols);
      // Starting both at zero keeps the centre line inside each column.
      float lo = 0.0f;
      float hi = 0.0f;
      for (std::size_t k = a; k < b; ++k) {
        lo = std::min(lo, t.mins[k]);
        hi = std::max(hi, t.maxs[k]);
      }
      mins.push_back(util::rounded(lo, 3));
      maxs.push_back(util::rounded(hi, 3));
    }
    tracks.push_back(Json{{"track", t.id},
                          {"peak_db", util::rounded(db, 1)},
                          {"clipping", peak >= 0.999f},
                          {"silent", db < -60.0},
                          {"min", std::move(mins)},
                          {"max", std::move(maxs)}});
  }
  const bool looping = c.loop_start && !c.passes.empty();
  // The rate is held to at least 1 in the division, so a rate of zero cannot make the length
  // infinite.
  return commands::CmdResult(
      Json{{"recording", c.recording},
           {"start", util::rounded(c.start, 3)},
           {"length", util::rounded(static_cast<double>(c.length) / std::max(c.sample_rate, 1.0), 3)},
           {"sample_rate", util::finite_or_null(c.sample_rate)},
           {"pass",
            {{"index", c.passes.size()},
             {"start", looping ? util::rounded(*c.loop_start, 3) : util::rounded(c.start, 3)},
             {"from_frame", c.passes.empty() ? 0 : c.passes.back()}}},
           {"bin_frames", engine::k_bin_frames},
           {"tracks", std::move(tracks)}});
}

CommandList command_list() {
  return {{.spec =
               commands::CmdSpec{
                   "record_live",
                   "The take being recorded right now, as it comes in: for each armed audio track its "
                   "waveform so far (min/max in `bins` columns) and peak level, where its clip starts on the "
                   "timeline and how long it is. Use it to check a take is coming in (levels, clipping, "
                   "silence on a wrong input) without stopping. recording=false when nothing is being "
                   "recorded (the last take's numbers are kept until the next one).",
                   Json{{"type", "object"},
                        {"properties",
                         {{"bins",
                           {{"type", "integer"},
                            {"description",
                             "Columns of waveform per track (default 120, max 2000; 0 = levels only)"}}}}},
                        {"required", Json::array()},
                        {"additionalProperties", false}},
                   true},
           .handler = &call<&record_live>}};
}

}  // namespace commands::rec_live
