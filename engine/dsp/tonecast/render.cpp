/*
 * Plays audio through a rig offline, and uses that to set the loudness of an imported capture.
 * render turns the rig and ten knob values into Settings, then either feeds blocks to the player
 * from LearnedRt::make or, when that returns none, runs a bare Chan and applies cabinet and level
 * to the whole buffer. render_pre runs a channel on the rig's own gain values and takes no knobs.
 * Rig::from_nam measures a probe through render.
 */
#include "engine/dsp/tonecast/render.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/tonecast/bridge.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/chan.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/tonecast.h"

namespace tonecast::rig {
namespace {

constexpr std::uint32_t k_render_block = 4096;

}  // namespace

std::array<float, 10> default_knobs() {
  std::array<float, 10> p{};
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = float(dsp::tables::tonecast_params[i].default_value);
  return p;
}

std::vector<float> render_pre(const Rig& rig, std::span<const float> input, float rate) {
  Settings s;
  // These values come straight from the rig, so they are limited here: a stored gain of 100 dB
  // plays as 80.
  s.gain_db = std::clamp(float(rig.gain_db), -12.0f, 80.0f);
  s.tight_hz = std::clamp(float(rig.tight_hz), 15.0f, 500.0f);
  s.push_db = float(rig.push_db);
  s.sag = float(rig.sag);
  s.low_clean = float(rig.low_clean);
  const Voicing& v = Voicing::find(rig.instrument, rig.voicing);
  Chan chan(rate);
  chan.configure(s, v, rig.instrument);
  std::vector<float> out(input.size());
  for (std::size_t i = 0; i < input.size(); i += Chan::k_tick_run)
    chan.tick_run(input.data() + i, out.data() + i, std::min(Chan::k_tick_run, input.size() - i), s, v);
  return out;
}

std::vector<float> render(const Rig& rig, const std::array<float, 10>& params, std::span<const float> input,
                          float rate) {
  const Settings s = apply_params(params, rig);
  const Voicing& v = Voicing::find(rig.instrument, rig.voicing);
  std::unique_ptr<LearnedRt> player = LearnedRt::make(rig, rate, k_render_block);
  if (!player) {
    Chan chan(rate);
    // Cabinet and output level are taken out of the channel because both are applied to the
    // finished buffer below; left in, they would count twice.
    Settings dry = s;
    dry.cab_blend = 0;
    dry.out = 1;
    chan.configure(dry, v, rig.instrument);
    std::vector<float> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) out[i] = chan.process_sample(input[i], dry, v);
    if (s.cab_blend > 0.0005f) {
      const std::vector<float> ir =
          cab::min_phase(rig.chain.cab_db(rig.cab_db), cab::cab_taps(rig.instrument, rate), rate);
      const std::vector<float> wet = cab::convolve(out, ir);
      for (std::size_t i = 0; i < std::min(out.size(), wet.size()); ++i)
        out[i] = s.cab_blend * wet[i] + (1 - s.cab_blend) * out[i];
    }
    for (float& x : out) x *= s.out;
    return out;
  }
  Chan& chan = player->chans[0];
  chan.configure(s, v, rig.instrument);
  Bridge* bridge = player->bridges[0].get();
  const std::size_t lead = bridge ? bridge->latency() : 0;
  std::vector<float> out;
  out.reserve(input.size());
  std::vector<float> block(k_render_block);
  // The input is followed by `lead` zeros to push the bridge's delayed tail out, and the first
  // `lead` outputs are dropped. With 5000 samples and a lead of 100, blocks of 4096 and 1004 run
  // and 5000 aligned samples remain.
  for (std::size_t start = 0; start < input.size() + lead; start += k_render_block) {
    const std::size_t n = std::min<std::size_t>(k_render_block, input.size() + lead - start);
    for (std::size_t j = 0; j < n; ++j) block[j] = start + j < input.size() ? input[start + j] : 0.0f;
    if (bridge != nullptr) {
      const std::span<float> m = bridge->up(block.data(), n);
      chan.run(m.data(), m.size(), s, s, v);
      bridge->down(m, block.data(), n);
    } else {
      chan.run(block.data(), n, s, s, v);
    }
    for (std::size_t j = 0; j < n; ++j)
      if (start + j >= lead) out.push_back(block[j]);
  }
  out.resize(input.size());
  return out;
}

}  // namespace tonecast::rig

namespace tonecast {

Rig Rig::from_nam(tonecast::nam::Capture capture, Instrument instrument, std::optional<bool> cab) {
  Rig r = linear(instrument);
  r.name = capture.name;
  r.level_db = 0;
  // With `cab` unset, a capture that has a cabinet gets a flat 0 dB curve so that two cabinets are
  // not stacked; one without keeps the curve from linear(). has_cab must be asked before the
  // capture is moved.
  if (!cab.value_or(!capture.has_cab())) r.cab_db.assign(k_curve_points, 0.0f);
  r.nam = std::move(capture);
  std::vector<float> probe = excite::built_in(instrument == Instrument::bass, std::nullopt, 48000).audio;
  const double measured = excite::active_rms_db(probe);
  const float scale = static_cast<float>(std::pow(10.0, (-24 - measured) / 20));
  for (float& x : probe) x *= scale;
  const double o = excite::active_rms_db(rig::render(r, rig::default_knobs(), probe, 48000));
  // A probe scaled to -24 dB that comes out at -14 gets level_db -6, landing on -20. Silence or a
  // non-finite reading leaves the level at 0.
  r.level_db = std::isfinite(o) && o > -199 ? std::clamp(-20 - o, -36.0, 36.0) : 0.0;
  return r;
}

}  // namespace tonecast
