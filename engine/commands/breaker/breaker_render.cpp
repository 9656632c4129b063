/*
 * Builds a sampler device outside the running engine and renders a sorted event list through it
 * into stereo buffers. A caller gets a device from fresh_breaker and hands it to play, which walks
 * the render in fixed blocks and passes along the events that fall in each. Both functions share
 * one block size, so play never sends a block larger than the device was prepared for.
 */
#include "engine/commands/breaker/breaker_render.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace commands::breaker {

namespace {
constexpr std::size_t k_block = 512;
constexpr float k_silence = 0.00001f;
}  // namespace

std::unique_ptr<dsp::breaker::sampler::Breaker> fresh_breaker(const std::optional<std::string>& state,
                                                              const dsp::ParamMap& params, double rate) {
  auto device = std::make_unique<dsp::breaker::sampler::Breaker>();
  device->prepare(float(rate), k_block);
  device->set_state(state);
  device->set_params(params);  // merges over the defaults and applies the kit-level values
  return device;
}

Rendered play(dsp::breaker::sampler::Breaker& device, const std::vector<Timed>& events, std::size_t frames,
              double rate, double bpm, bool stop_after_silence) {
  Rendered out;
  out.left.assign(frames, 0.0f);
  out.right.assign(frames, 0.0f);
  std::vector<dsp::MidiEvent> block_events;
  block_events.reserve(events.size());
  const std::size_t silent_limit = std::size_t(0.05 * rate);
  std::size_t next = 0, silent = 0, done = 0;
  for (std::size_t at = 0; at < frames; at += k_block) {
    const std::size_t n = std::min(k_block, frames - at);
    block_events.clear();
    for (; next < events.size() && events[next].frame < at + n; ++next) {
      const Timed& e = events[next];
      // The device takes offsets within the block: an event at frame 700 goes out in the block
      // starting at 512 with offset 188.
      block_events.push_back(
          {std::uint32_t(e.frame > at ? e.frame - at : 0), {e.status, e.note, e.velocity}, 3});
    }
    dsp::BlockCtx ctx;
    ctx.events = block_events;
    ctx.bpm = bpm;
    ctx.position = at;
    ctx.sample_rate = float(rate);
    ctx.playing = true;
    std::span<float> l(out.left.data() + at, n), r(out.right.data() + at, n);
    device.process(l, r, ctx);
    done = at + n;
    if (!stop_after_silence) continue;
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    // One loud block restarts the count. At 48000 Hz the limit is 2400 frames, so five quiet
    // blocks in a row (2560 frames) end the render.
    silent = peak < k_silence && at > 0 ? silent + n : 0;
    if (silent > silent_limit) break;
  }
  out.left.resize(done);
  out.right.resize(done);
  return out;
}

}  // namespace commands::breaker
