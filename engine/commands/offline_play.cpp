/*
 * Plays a list of timed events through one device, block by block, into a stereo buffer, and hands
 * a finished sound to the engine's preview player. The two steps are separate: rendering needs no
 * engine, and starting the preview only moves the samples over.
 */
#include "engine/commands/offline_play.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/preview.h"

namespace commands {

namespace {
constexpr std::size_t k_block = 512;
// Equal to -100 dB.
constexpr float k_silence = 0.00001f;
}  // namespace

Rendered play_offline(dsp::Processor& device, const std::vector<Timed>& events, std::size_t frames,
                      double rate, double bpm, std::optional<std::size_t> silence_after) {
  Rendered out;
  out.left.assign(frames, 0.0f);
  out.right.assign(frames, 0.0f);
  std::vector<dsp::MidiEvent> block_events;
  block_events.reserve(events.size());
  // At 48000 Hz this is 2400 frames, so it takes five silent blocks of 512 to pass it.
  const std::size_t silent_limit = std::size_t(0.05 * rate);
  std::size_t next = 0, silent = 0, done = 0;
  for (std::size_t at = 0; at < frames; at += k_block) {
    const std::size_t n = std::min(k_block, frames - at);
    block_events.clear();
    // Events must be sorted by frame, as next only moves forward. An event at frame 1000 falls in
    // the block starting at 512, with offset 488.
    for (; next < events.size() && events[next].frame < at + n; ++next) {
      const Timed& e = events[next];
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
    if (!silence_after) continue;
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    // A single louder block starts the count again.
    silent = peak < k_silence && at > *silence_after ? silent + n : 0;
    if (silent > silent_limit) break;
  }
  // Cuts off the frames that were not rendered after an early stop.
  out.left.resize(done);
  out.right.resize(done);
  return out;
}

util::Result<double> start_preview(engine::Engine& engine, Rendered sound, double rate) {
  auto& preview = engine.shared().preview;
  if (preview.count_in.load(std::memory_order_acquire)) return util::fail("a count-in is running");
  // Read before the moves below empty the vectors.
  const double seconds = double(sound.left.size()) / rate;
  auto buf = std::make_shared<sounds::preview::Buf>();
  buf->left = std::move(sound.left);
  buf->right = std::move(sound.right);
  preview.start(std::move(buf), false);
  return seconds;
}

}  // namespace commands
