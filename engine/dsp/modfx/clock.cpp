#include "engine/dsp/modfx/clock.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/tempo/tempo_map.h"

namespace dsp::modfx {

Clock::Block Clock::block(const BlockCtx& ctx, std::size_t frames, float rate, float rate_hz,
                          float sync_beats) noexcept {
  Block out;
  const double n = static_cast<double>(frames);
  if (sync_beats > 0) {
    const double tempo = ctx.bpm >= 20 ? ctx.bpm : 20;  // also a tempo that is not a number
    const double per_frame = tempo / 60.0 / rate;
    double song_beat;
    if (ctx.playing) {
      const double position = static_cast<double>(ctx.position);
      song_beat =
          ctx.tempo_map != nullptr ? ctx.tempo_map->sec_to_beat(position / rate) : per_frame * position;
    } else {
      song_beat = beat;
    }
    beat = song_beat + per_frame * n;
    free_step = 0;
    out.start = frac(song_beat / sync_beats);
    out.step = per_frame / sync_beats;
  } else {
    out.step = static_cast<double>(rate_hz) / rate;  // the step in full precision, like the synced one
    if (out.step != free_step) {
      // A new free-running stretch from the present phase; its phase is computed from its
      // start and a frame count so long runs do not drift.
      free_base = phase;
      free_step = out.step;
      free_count = 0;
    }
    out.start = frac(free_base + out.step * static_cast<double>(free_count));
    free_count += frames;
  }
  phase = frac(out.start + out.step * n);
  out.rate_hz = static_cast<float>(rate * out.step);
  return out;
}

std::string note_name(double beats) {
  struct Entry {
    double beats;
    const char* text;
  };
  static constexpr Entry kNames[] = {{0.125, "1/32"}, {0.25, "1/16"},     {1.0 / 3, "1/8 T"}, {0.5, "1/8"},
                                     {0.75, "1/8 D"}, {2.0 / 3, "1/4 T"}, {1, "1/4"},         {1.5, "1/4 D"},
                                     {2, "1/2"},      {4, "1 bar"},       {8, "2 bars"},      {16, "4 bars"}};
  for (const Entry& e : kNames) {
    if (std::abs(beats - e.beats) <= 0.004) return e.text;
  }
  return fmt::format("{} beats", beats);
}

}  // namespace dsp::modfx
