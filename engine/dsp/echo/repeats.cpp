#include "engine/dsp/echo/repeats.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/echo/heads.h"
#include "engine/dsp/minmax.h"

namespace dsp::echo {

std::vector<Repeat> repeats(const ParamMap& params, double bpm, double max_secs) {
  const double sync = param_or(params, "sync", 0.0);
  const double o = sync > 0.0 ? sync * 60.0 / std::max(bpm, 1.0) : param_or(params, "time_ms", 350.0) * 0.001;
  const float step_db = params.contains("feedback")
                            ? fx::level_db(dsp::fmaxf(fx::read(params, "feedback", 0.35f), 1e-6f))
                            : -9.118639f;
  const int style = fx::read_choice(params, "style", 0, 0, 4);
  const bool ping_pong = style == 4 || (style != 3 && fx::read(params, "ping_pong", 0.0f) > 0.5f);
  const double feel = param_or(params, "feel", 0.0) / 100.0;

  std::vector<Repeat> out;
  if (style != 3) {
    double t = 0.0;
    for (std::uint32_t k = 0; k < 256; ++k) {
      t += k % 2 == 0 ? o * (1.0 + feel) : o * (1.0 - feel);
      const float level = step_db * static_cast<float>(k);
      if (level < -70.0f || t > max_secs) break;
      out.push_back({t, level, k, !ping_pong || k % 2 == 0, !ping_pong || k % 2 == 1});
    }
    return out;
  }
  // Space echo: every head of a cycle sounds at one level (all scaled by 1 / sqrt(heads));
  // each trip round the loop, which feeds back from the farthest head, costs one step.
  const Heads& heads = kHeads[fx::read_choice(params, "heads", 6, 0, 6)];
  const float head_db = fx::level_db(1.0f / std::sqrt(static_cast<float>(heads.count)));
  const double period = o * heads.mult[static_cast<std::size_t>(heads.count - 1)];
  // Within the registry's ranges fewer than 160 cycles reach -70 dB; the bound keeps a map
  // value outside them (no delay time with full feedback) from looping for ever.
  for (std::uint32_t c = 0; c < 256; ++c) {
    const double base = period * c;
    const float level = head_db + step_db * static_cast<float>(c);
    if (level < -70.0f || base > max_secs) break;
    for (int h = 0; h < heads.count; ++h) {
      const double t = base + o * heads.mult[static_cast<std::size_t>(h)];
      if (t <= max_secs) out.push_back({t, level, c, true, true});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Repeat& a, const Repeat& b) { return a.time < b.time; });
  return out;
}

}  // namespace dsp::echo
