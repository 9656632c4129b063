/*
 * Auditions one note of a track's instrument without touching the project. The command copies the
 * device and sample rate under the state lock, then lets the lock go before the slow part. The
 * copy is rendered offline by a sampler of its own, block by block, until the tail dies away or
 * the time runs out. The finished audio is then moved into a buffer that the preview plays.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/args.h"
#include "engine/commands/sampled/sampled_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/sampled/player.h"
#include "engine/dsp/sampled/text.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/sounds/preview.h"

namespace commands::sampled {

namespace {

// Longest wait for the instrument's samples before an audition gives up, in seconds.
constexpr double k_audition_wait_s = 60;
// The sampler is prepared for this block size, so no later block may be longer; the last one may
// be shorter.
constexpr std::size_t k_block = 512;
// A released note that stays below this for 50 ms has ended.
constexpr float k_silence = 0.00001f;

}  // namespace

// `seconds` places the note-off and `total_seconds` caps the buffer. The note-off is sent only if
// it falls inside the buffer, so `seconds` must be the smaller of the two.
util::Result<Rendered> render_note(const model::Plugin& device, int note, int velocity,
                                   std::optional<int> string, double rate, double seconds,
                                   double total_seconds) {
  dsp::sampled::player::Sampler sampler;
  sampler.prepare(float(rate), k_block);
  sampler.set_state(device.state);
  dsp::ParamMap params = device.params;
  // Each string is played on its own MIDI channel, which needs this parameter on. It is set in the
  // local copy, so the device keeps its own setting.
  if (string) params.insert_or_assign("chan_strings", 1.0);
  sampler.set_params(params);
  if (sampler.wanted_key() != 0 && !sampler.wait_loaded(k_audition_wait_s))
    return util::fail("the instrument is still loading");
  const std::size_t frames = std::size_t(total_seconds * rate);
  const std::size_t release = std::size_t(seconds * rate);
  Rendered out;
  out.left.assign(frames, 0.0f);
  out.right.assign(frames, 0.0f);
  const std::uint8_t channel = std::uint8_t(string.value_or(0) & 15);
  // At 48000 Hz this is 2400 frames. Silence is counted in whole blocks of 512, so it takes five
  // quiet blocks (2560 frames) to stop.
  const std::size_t silent_limit = std::size_t(rate * 0.05);
  std::size_t silent = 0, done = 0;
  for (std::size_t at = 0; at < frames; at += k_block) {
    const std::size_t n = std::min(k_block, frames - at);
    std::vector<dsp::MidiEvent> events;
    if (at == 0)
      events.push_back({0, {std::uint8_t(0x90 | channel), std::uint8_t(note), std::uint8_t(velocity)}, 3});
    // The event offset counts from the block's start. At 48000 Hz a release after 1 s is frame
    // 48000, in the block starting at 47616, so its offset is 384.
    if (release >= at && release < at + n)
      events.push_back(
          {std::uint32_t(release - at), {std::uint8_t(0x80 | channel), std::uint8_t(note), 0}, 3});
    dsp::BlockCtx ctx;
    ctx.events = events;
    ctx.bpm = 120;
    ctx.position = at;
    ctx.sample_rate = float(rate);
    ctx.playing = true;
    std::span<float> l(out.left.data() + at, n), r(out.right.data() + at, n);
    sampler.process(l, r, ctx);
    done = at + n;
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    // Quiet blocks count only once the release has passed, so a slow attack cannot end the render
    // early. One louder block starts the count again.
    silent = peak < k_silence && at > release ? silent + n : 0;
    if (silent > silent_limit) break;
  }
  out.left.resize(done);
  out.right.resize(done);
  return out;
}

CmdResult audition(engine::Engine& engine, const Json& args) {
  model::Plugin device;
  double rate = 48000;
  {
    auto st = engine.lock_state();
    auto track = req_str(args, "track");
    if (!track) return util::fail(track.error());
    auto resolved = resolve_track(st->project, track.value());
    if (!resolved) return util::fail(resolved.error());
    const model::Track* t = st->project.track(resolved.value());
    if (t == nullptr) return util::fail("track vanished");
    const model::Plugin* vero = core_of(*t);
    if (vero == nullptr) return util::fail("track '" + t->name + "' has no Vero");
    device = *vero;
    rate = st->sample_rate;
  }
  const auto note_arg = arg_f64(args, "note");
  if (!note_arg) return util::fail("note is required");
  const int note = int(std::clamp(std::round(*note_arg), 0.0, 127.0));
  // The lower limit is 1 because a MIDI note-on with velocity 0 means note-off.
  const int velocity = int(std::trunc(std::clamp(arg_f64(args, "velocity").value_or(100), 1.0, 127.0)));
  const double seconds = std::clamp(arg_f64(args, "seconds").value_or(1), 0.05, 8.0);
  std::optional<int> string;
  // Strings count from 1 and channels from 0: string 6 becomes channel 5, and 17 or more becomes
  // channel 15.
  if (const auto s = arg_f64(args, "string"))
    string = std::min(int(std::clamp(std::round(*s), 1.0, 255.0)) - 1, 15);
  auto rendered = render_note(device, note, velocity, string, rate, seconds, seconds + 3);
  if (!rendered) return util::fail(rendered.error());
  auto& preview = engine.shared().preview;
  if (preview.count_in.load(std::memory_order_acquire)) return util::fail("a count-in is running");
  // The length must be read before the sample vectors are moved away below.
  const double length = double(rendered->left.size()) / rate;
  auto buf = std::make_shared<sounds::preview::Buf>();
  buf->left = std::move(rendered->left);
  buf->right = std::move(rendered->right);
  preview.start(std::move(buf), false);
  return Json{{"note", note},
              {"note_name", dsp::sampled::note_name(note)},
              {"velocity", velocity},
              {"seconds", num(std::round(length * 100) / 100)}};
}

}  // namespace commands::sampled
