#include "plugins/transport.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/processor.h"
#include "engine/tempo/tempo_map.h"

namespace plugins {

AhTransport transport(const dsp::BlockCtx& ctx) noexcept {
  AhTransport t{};
  const double rate = ctx.sample_rate > 0 ? static_cast<double>(ctx.sample_rate) : 48000.0;
  const double seconds = static_cast<double>(ctx.position) / rate;
  double tempo = ctx.bpm;
  std::uint32_t num = ctx.sig_num;
  std::uint32_t den = ctx.sig_den;
  double beat = 0;
  double bar_start = 0;
  if (ctx.tempo_map != nullptr) {
    beat = ctx.tempo_map->sec_to_beat(seconds);
    tempo = ctx.tempo_map->bpm_at_beat(beat);
    // The map's bar lookup allows 1e-9 itself, for the signature point and for the bar count,
    // so a position a hair before a bar line already lands in the bar that starts there.
    const tempo::BarPos bar = ctx.tempo_map->bar_pos(beat);
    bar_start = bar.start;
    num = bar.num;
    den = bar.den;
  } else {
    beat = seconds * tempo / 60.0;
    const double bar = std::max<std::uint32_t>(num, 1) * 4.0 / std::max<std::uint32_t>(den, 1);
    bar_start = bar * std::floor(beat / bar);
  }
  t.playing = ctx.playing ? 1 : 0;
  t.tempo = tempo;
  t.sig_num = static_cast<std::int32_t>(num);
  t.sig_den = static_cast<std::int32_t>(den);
  t.sample_pos = static_cast<std::int64_t>(ctx.position);
  t.ppq_pos = beat;
  t.bar_start = bar_start;
  return t;
}

}  // namespace plugins
