#include "engine/graph/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <span>

#include "engine/graph/automation_rt.h"
#include "engine/graph/chain.h"
#include "engine/graph/comp.h"
#include "engine/graph/lane_math.h"
#include "engine/graph/note_preview.h"
#include "engine/graph/plan.h"
#include "engine/graph/scratch.h"
#include "engine/tempo/tempo_map.h"

namespace graph {

namespace detail {
void count_busy(RtCounters* counters) noexcept {
  if (counters != nullptr) counters->busy_skips.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

namespace {

constexpr float k_half_pi = 1.57079632679489661923f;

// The stopped transport's rest. Below this level (about -140 dBFS, under the last bit of a
// 24-bit output) a block counts as silent; a track or the master that stayed silent this long
// while stopped has rung out. The hold outlasts the longest gap a built-in device can leave
// between an input and its echo (four beats of delay at 20 BPM is 12 s).
constexpr float k_quiet_level = 1.0e-7f;
constexpr double k_quiet_hold_seconds = 15.0;
// A new plan wakes every track for at least this long (an edit's own sound is heard), but a
// track whose chain it kept keeps the silence it had counted: a track that had rung out rests
// again soon, since nothing reached it that could leave a tail.
constexpr double k_quiet_wake_seconds = 1.0;

// The rest's holds at a plan's rate, in frames, and the block being rendered.
struct Holds {
  float rate;
  std::uint32_t full, wake, block;
};

// A chain whose devices all say how long a silence they can leave rests after the sum of
// those (a repeat of one device may pass through the next one's gap too), two blocks more
// (silence is counted a whole block at a time, and the echo may fall late in its block), the
// wake hold at least; any other chain after the full hold. The answers follow the devices'
// state (an instrument with a voice sounding does not say), so they are asked again after
// every block the track renders; a device busy elsewhere does not say.
std::uint32_t chain_hold(std::span<const NodePtr> chain, const NodePtr& instrument, const NodePtr& midi_fx,
                         const Holds& h) noexcept {
  float gap = 0;
  bool known = true;
  const auto visit = [&](const NodePtr& node) {
    if (!node || !known) return;
    const auto lock = pdc::render_lock(node->mutex, false);
    if (!lock.owns_lock()) {
      known = false;
      return;
    }
    if (!node->proc) return;
    const float g = node->proc->longest_silent_gap();
    if (!(g >= 0)) known = false;
    gap += g;
  };
  for (const NodePtr& node : chain) visit(node);
  visit(instrument);
  visit(midi_fx);
  if (!known) return h.full;
  const double frames = std::max(double(h.wake), double(gap) * double(h.rate) + 2.0 * double(h.block));
  return static_cast<std::uint32_t>(std::min(frames, double(h.full)));
}

// Brings the quiet counts up to date for a block: every activity that may feed a track zeroes
// them all, a new plan keeps each unchanged chain's count (short of the wake), a changed chain
// starts over.
void update_quiet(const Plan& plan, std::size_t count, bool wake, const Holds& h,
                  Scratch::Quiet& quiet) noexcept {
  const bool new_plan = quiet.plan != &plan;
  if (!new_plan && (!wake || quiet.awake)) return;
  const NodePtr none;
  for (std::size_t i = 0; i < count; ++i) {
    const PTrack& t = plan.tracks[i];
    if (t.rt)
      t.rt->quiet_hold.store(chain_hold(t.chain, t.instrument, t.midi_fx, h), std::memory_order_relaxed);
  }
  if (plan.master_rt)
    plan.master_rt->quiet_hold.store(chain_hold(plan.master_chain, none, none, h), std::memory_order_relaxed);
  const auto update = [&](TrackRt* rt, std::uint64_t chain) {
    if (rt == nullptr) return;
    std::uint32_t frames = rt->quiet_frames.load(std::memory_order_relaxed);
    if (wake || rt->quiet_chain.load(std::memory_order_relaxed) != chain) {
      frames = 0;
    } else {
      const std::uint32_t own = std::min(h.full, rt->quiet_hold.load(std::memory_order_relaxed));
      frames = std::min(frames, own - std::min(own, h.wake));
    }
    rt->quiet_frames.store(frames, std::memory_order_relaxed);
    rt->quiet_chain.store(chain, std::memory_order_relaxed);
  };
  for (std::size_t i = 0; i < count; ++i) update(plan.tracks[i].rt.get(), plan.tracks[i].pdc.signature);
  update(plan.master_rt.get(), plan.pdc.master_signature);
  quiet.plan = &plan;
  quiet.awake = wake;
}

void play_clip(const PClip& clip, std::uint64_t pos, std::size_t n, float* left, float* right) noexcept {
  const std::uint64_t end = clip.start + clip.len;
  const std::uint64_t from = std::max(pos, clip.start);
  const std::uint64_t to = std::min(pos + n, end);
  if (from >= to || !clip.audio || clip.audio->channels.empty()) return;
  const float* ch0 = clip.audio->channels[0].data();
  const float* ch1 = clip.audio->channels.size() > 1 ? clip.audio->channels[1].data() : ch0;
  // Fades only touch the first fade_in and last fade_out samples; the rest is a plain gain.
  const std::uint64_t plain_from = std::min(std::max(from, clip.start + clip.fade_in), to);
  const std::uint64_t plain_to = std::max(std::min(to, end - clip.fade_out), plain_from);
  auto faded = [&](std::uint64_t t) {
    const std::uint64_t d = t - clip.start;
    float g = clip.gain;
    if (d < clip.fade_in) {
      g *= clip.fade_in_power
               ? std::sin((static_cast<float>(d) + 0.5f) / static_cast<float>(clip.fade_in) * k_half_pi)
               : static_cast<float>(d) / static_cast<float>(clip.fade_in);
    }
    const std::uint64_t r = clip.len - d;
    if (r < clip.fade_out) {
      g *= clip.fade_out_power ? std::cos((static_cast<float>(clip.fade_out - r) + 0.5f) /
                                          static_cast<float>(clip.fade_out) * k_half_pi)
                               : static_cast<float>(r) / static_cast<float>(clip.fade_out);
    }
    const std::uint64_t s = d + clip.src_off;
    left[t - pos] += g * ch0[s];
    right[t - pos] += g * ch1[s];
  };
  for (std::uint64_t t = from; t < plain_from; ++t) faded(t);
  const float g = clip.gain;
  const std::size_t count = static_cast<std::size_t>(plain_to - plain_from);
  const float* s0 = ch0 + (plain_from - clip.start + clip.src_off);
  const float* s1 = ch1 + (plain_from - clip.start + clip.src_off);
  float* dl = left + (plain_from - pos);
  float* dr = right + (plain_from - pos);
  for (std::size_t k = 0; k < count; ++k) {
    dl[k] += g * s0[k];
    dr[k] += g * s1[k];
  }
  for (std::uint64_t t = plain_to; t < to; ++t) faded(t);
}

// Largest absolute sample. Works on the bit patterns with the sign cleared: for numbers
// that are not NaN their order as integers is their order as magnitudes, and an integer
// maximum vectorises where a float one would not. Signed, because every pattern with the
// sign cleared is a non-negative integer and a signed compare is one instruction in every
// vector set while an unsigned one is not.
inline std::int32_t magnitude_bits(float v) noexcept {
  std::int32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b & 0x7fffffff;
}

inline float from_bits(std::int32_t b) noexcept {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

float peak_of(const float* buf, std::size_t n) noexcept {
  std::int32_t m = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const std::int32_t b = magnitude_bits(buf[k]);
    m = b > m ? b : m;
  }
  return from_bits(m);
}

// Multiplies by a gain ramp from `start` to `target` (sample k, counting from 1, gets
// start + k * step; the last gets the target exactly) and returns the block's peak.
float ramp(float* buf, std::size_t n, float start, float target) noexcept {
  if (start == target) {
    std::int32_t m = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const float v = buf[k] * target;
      buf[k] = v;
      const std::int32_t b = magnitude_bits(v);
      m = b > m ? b : m;
    }
    return from_bits(m);
  }
  const float step = (target - start) / static_cast<float>(n);
  for (std::size_t k = 0; k + 1 < n; ++k) buf[k] *= start + static_cast<float>(k + 1) * step;
  if (n > 0) buf[n - 1] *= target;
  return peak_of(buf, n);
}

// Applies the fader and returns the block's peaks after it.
std::array<float, 2> fader(const Plan& plan, const PTrack& t, std::uint64_t pos, const BlockIn& in,
                           float* left, float* right, std::size_t n) noexcept {
  const bool silenced_by_solo = plan.any_solo && !t.solo && t.kind != k_bus && !t.cue;
  // The static gains, worked out only where they are used (automated faders have their own).
  const auto static_targets = [&]() -> std::array<float, 2> {
    float g = t.volume;
    if (t.mute || silenced_by_solo) g = 0.0f;
    float l = 0.0f, r = 0.0f;
    graph::automation_rt::lane_math::static_pan(t.pan, l, r);
    return {g * l, g * r};
  };
  auto lock = pdc::render_lock(t.rt->mutex, in.offline);
  if (!lock.owns_lock()) {
    detail::count_busy(in.counters);
    const auto [target_l, target_r] = static_targets();
    return {ramp(left, n, target_l, target_l), ramp(right, n, target_r, target_r)};
  }
  auto& last = t.rt->last_gain;
  if (t.automation && t.automation->has_fader()) {
    const bool restart = last[0] < 0 || in.reset;
    return t.automation->fader(pos, !silenced_by_solo, t.mute, last.data(), restart, left, right, n, t.volume,
                               t.pan);
  }
  const auto [target_l, target_r] = static_targets();
  const bool fresh = last[0] < 0 || last[1] < 0 || in.offline;
  const std::array<float, 2> peaks{ramp(left, n, fresh ? target_l : last[0], target_l),
                                   ramp(right, n, fresh ? target_r : last[1], target_r)};
  last = {target_l, target_r};
  return peaks;
}

// Marks the selected track, everything that feeds it and everything its keys read.
void select(const Plan& plan, std::uint64_t index, std::array<bool, k_max_tracks>& flags) noexcept {
  flags.fill(false);
  const std::size_t count = std::min(plan.tracks.size(), k_max_tracks);
  if (index >= count) return;
  flags[index] = true;
  auto mark_keys = [&](const PTrack& t) {
    for (const auto& d : t.pdc.devices) {
      if (d.key_kind != pdc::k_key_none && d.key_source < count) flags[d.key_source] = true;
    }
  };
  for (std::size_t i = count; i-- > 0;) {
    const PTrack& t = plan.tracks[i];
    if (flags[i]) {
      mark_keys(t);
      continue;
    }
    bool feeds = t.out_bus && *t.out_bus < count && flags[*t.out_bus];
    for (const auto& s : t.sends) feeds = feeds || (s.bus < count && flags[s.bus]);
    if (feeds) {
      flags[i] = true;
      mark_keys(t);
    }
  }
}

// Clears a track's pair for a block of n frames. A pair's right channel follows its left
// one, so one fill clears both: a short block's fills are so small that each costs mostly its
// start.
[[gnu::always_inline]] inline void clear_pair(Scratch& scratch, std::size_t i, std::size_t n) noexcept {
  std::fill(scratch.left(i), scratch.right(i) + n, 0.0f);
}

// Buses gather from the tracks before them, so theirs are cleared at the block's start with
// the outputs and the cue pairs; every other track's pair only ever holds its own signal and
// is cleared when its turn comes, while it is about to be used and stays in the cache.
[[gnu::always_inline]] inline void clear_block(const Plan& plan, std::size_t count, std::size_t n,
                                               Scratch& scratch, float* out_l, float* out_r) noexcept {
  if (n > 0) {
    for (std::size_t i = 0; i < count; ++i) {
      if (plan.tracks[i].kind == k_bus) clear_pair(scratch, i, n);
    }
    std::fill_n(out_l, n, 0.0f);
    std::fill_n(out_r, n, 0.0f);
  }
  scratch.cue.clear(n);
}

// The block's context as the devices read it: tempo and meter at `pos`, the transport.
[[gnu::always_inline]] inline dsp::BlockCtx block_ctx(const Plan& plan, std::uint64_t pos,
                                                      bool playing) noexcept {
  dsp::BlockCtx base;
  if (plan.tempo) {
    const auto meter = plan.tempo->at_sample(pos, plan.rate);
    base.bpm = meter.bpm;
    base.sig_num = meter.sig_num;
    base.sig_den = meter.sig_den;
  } else {
    base.bpm = plan.bpm;
    base.sig_num = plan.time_sig[0];
    base.sig_den = plan.time_sig[1];
  }
  base.position = pos;
  base.tempo_map = plan.tempo.get();
  base.sample_rate = plan.rate;
  base.playing = playing;
  return base;
}

// A track's or the master's silence, counted a block of n frames at a time while stopped.
[[gnu::always_inline]] inline void count_quiet(TrackRt* rt, bool silent, std::size_t n) noexcept {
  if (rt == nullptr) return;
  const std::uint32_t frames = rt->quiet_frames.load(std::memory_order_relaxed);
  rt->quiet_frames.store(
      silent ? frames + static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX - frames)) : 0,
      std::memory_order_relaxed);
}

// An audio track's sources: its clips and comps while playing, and its monitored input.
[[gnu::always_inline]] inline void audio_sources(const PTrack& t, std::uint64_t pos, bool playing,
                                                 std::size_t n, const BlockIn& in, float* L,
                                                 float* R) noexcept {
  if (playing) {
    for (const auto& clip : t.clips) play_clip(clip, pos, n, L, R);
    for (const auto& comp : t.comps) comp->render(pos, L, R, n);
  }
  if (t.monitor && !in.offline && !in.inputs.empty()) {
    const std::size_t a = t.input.empty() ? 0 : t.input[0];
    const std::size_t b = t.input.size() > 1 ? t.input[1] : a;
    if (a < in.inputs.size() && b < in.inputs.size()) {
      const std::size_t m = std::min({n, in.inputs[a].size(), in.inputs[b].size()});
      for (std::size_t k = 0; k < m; ++k) {
        L[k] += in.inputs[a][k];
        R[k] += in.inputs[b][k];
      }
    }
  }
}

// The track's sends into their buses: plain, through the send's delay tap, or automated.
[[gnu::always_inline]] inline void track_sends(const PTrack& t, std::uint64_t pos, pdc::TrackLine& line,
                                               const BlockIn& in, Scratch& scratch, const float* L,
                                               const float* R, std::size_t n) noexcept {
  for (std::size_t s = 0; s < t.sends.size(); ++s) {
    const PSend& send = t.sends[s];
    float* bus_l = scratch.left(send.bus);
    float* bus_r = scratch.right(send.bus);
    const pdc::SendPdc* sp = s < t.pdc.sends.size() ? &t.pdc.sends[s] : nullptr;
    if (sp == nullptr || !sp->tap) {
      for (std::size_t k = 0; k < n; ++k) {
        bus_l[k] += send.level * L[k];
        bus_r[k] += send.level * R[k];
      }
      continue;
    }
    auto tap_lock = pdc::render_lock(sp->tap->mutex, in.offline);
    if (!tap_lock.owns_lock()) {
      detail::count_busy(in.counters);
      continue;
    }
    if (t.automation && t.automation->has_send(s)) {
      t.automation->run_send(s, pos, line, sp->tap->value, sp->delay, in.offline, in.reset,
                             scratch.dry_left.data(), scratch.dry_right.data(), bus_l, bus_r, n);
    } else {
      sp->tap->value.add(line.ring, sp->delay, in.offline, bus_l, bus_r, n, send.level);
    }
  }
}

// The track's signal into its destination (the cue pair, its bus or the output), through its
// output delay tap where it has one.
[[gnu::always_inline]] inline void route_out(const PTrack& t, pdc::TrackLine& line, const BlockIn& in,
                                             Scratch& scratch, const float* L, const float* R, float* out_l,
                                             float* out_r, std::size_t n) noexcept {
  float* dst_l = out_l;
  float* dst_r = out_r;
  if (t.cue) {
    if (in.offline) return;
    const std::size_t p = t.cue_pair <= scratch.cue.extra_pairs ? t.cue_pair : 0;
    scratch.cue.used[p] = true;
    dst_l = scratch.cue.left[p].data();
    dst_r = scratch.cue.right[p].data();
  } else if (t.out_bus) {
    dst_l = scratch.left(*t.out_bus);
    dst_r = scratch.right(*t.out_bus);
  }
  if (t.pdc.out_tap) {
    auto out_lock = pdc::render_lock(t.pdc.out_tap->mutex, in.offline);
    if (!out_lock.owns_lock()) {
      detail::count_busy(in.counters);
      return;
    }
    t.pdc.out_tap->value.add(line.ring, t.pdc.out_delay, in.offline, dst_l, dst_r, n, 1.0f);
  } else {
    for (std::size_t k = 0; k < n; ++k) {
      dst_l[k] += L[k];
      dst_r[k] += R[k];
    }
  }
}

// The master: its chain, declick and gain, (heard only) the metronome, its peaks and rest,
// then (heard only) the first cue pair.
[[gnu::always_inline]] inline void master_out(const Plan& plan, std::uint64_t pos, bool playing,
                                              Scratch& scratch, const BlockIn& in, const dsp::BlockCtx& base,
                                              bool may_rest, const Holds& holds, float* out_l, float* out_r,
                                              std::size_t n) noexcept {
  detail::run_chain(plan.master_chain, plan.master_params, plan.pdc.master, plan.master_auto.get(), out_l,
                    out_r, n, base, scratch, in.offline, detail::probe_for(k_probe_master));
  if (plan.pdc.declick) {
    auto lock = pdc::render_lock(plan.pdc.declick->mutex, in.offline);
    if (lock.owns_lock()) {
      plan.pdc.declick->value.apply(plan.pdc.master_signature, out_l, out_r, n, in.offline);
    } else {
      detail::count_busy(in.counters);
    }
  }
  if (plan.master_auto && plan.master_auto->has_master_volume()) {
    plan.master_auto->master_gain(pos, in.reset, out_l, out_r, n);
  } else if (plan.master_gain != 1.0f) {
    for (std::size_t k = 0; k < n; ++k) {
      out_l[k] *= plan.master_gain;
      out_r[k] *= plan.master_gain;
    }
  }
  // The metronome is heard, never rendered into a file. It sounds late by the plan's total
  // latency, as the compensated tracks do, so it stays on their beats. The master's meters
  // show it with the rest of what is heard.
  if (!in.offline && plan.metronome && playing && plan.tempo) {
    scratch.click.render_mix(*plan.tempo, pos, plan.pdc.total, plan.click_gain[0], plan.click_gain[1],
                             {out_l, n}, {out_r, n}, plan.rate);
  }
  const float master_l = peak_of(out_l, n), master_r = peak_of(out_r, n);
  if (plan.master_rt) plan.master_rt->raise_peak(master_l, master_r);
  if (may_rest) {
    count_quiet(plan.master_rt.get(), std::max(master_l, master_r) < k_quiet_level, n);
    if (plan.master_rt)
      plan.master_rt->quiet_hold.store(chain_hold(plan.master_chain, {}, {}, holds),
                                       std::memory_order_relaxed);
  }
  if (in.offline) return;
  if (n > 0 && scratch.cue.used[0]) {
    for (std::size_t k = 0; k < n; ++k) {
      out_l[k] += scratch.cue.left[0][k];
      out_r[k] += scratch.cue.right[0][k];
    }
  }
}

// Whether every track and the master of a stopped block rest (`resting` of each one's counts):
// no track hosts a plugin (which may sound on its own) or monitors a present input, and the
// master hosts none.
template <class Resting>
bool whole_graph_rests(const Plan& plan, std::size_t count, bool inputs, const Resting& resting) noexcept {
  if (plan.master_hosted || !resting(plan.master_rt.get())) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const PTrack& t = plan.tracks[i];
    if (t.hosted || (t.monitor && inputs) || !resting(t.rt.get())) return false;
  }
  return true;
}

}  // namespace

void render_block(const Plan& plan, std::uint64_t pos, bool playing, Scratch& scratch, const BlockIn& in,
                  std::span<float> out_left, std::span<float> out_right) noexcept {
  const std::size_t n = std::min<std::size_t>(out_left.size(), k_max_block);
  const std::size_t count = std::min(plan.tracks.size(), k_max_tracks);
  float* out_l = out_left.data();
  float* out_r = out_right.data();
  scratch.use_block(n);
  scratch.sent = in.sent;
  scratch.counters = in.counters;
  const bool selecting = in.solo_tag != k_select_none;

  // While the transport is stopped, instruments, monitored input and effect tails still
  // sound; once a track's signal has stayed silent for the hold it is left out, until a live
  // note or a preview, a jump or the transport wakes every track again; a new plan (every edit
  // publishes one) wakes every track for at least the wake hold. A track that monitors input or
  // hosts a plugin (which may sound on its own) always renders, and so does a bus that
  // receives sound. Offline and selected renders neither rest nor touch the counts.
  const bool live_render = !in.offline && !selecting;
  const bool may_rest = !playing && live_render && n > 0;
  const float rest_rate = std::max(plan.rate, 1.0f);
  const auto hold = static_cast<std::uint32_t>(rest_rate * k_quiet_hold_seconds);
  const Holds holds{rest_rate, hold, static_cast<std::uint32_t>(rest_rate * k_quiet_wake_seconds),
                    static_cast<std::uint32_t>(n)};
  if (live_render) {
    const bool wake =
        !may_rest || in.reset || !in.live.empty() || (in.previews != nullptr && in.previews->pending());
    update_quiet(plan, count, wake, holds, scratch.quiet);
    if (may_rest) scratch.quiet.awake = false;
  }
  const auto resting = [&](const TrackRt* rt) {
    return rt != nullptr && rt->quiet_frames.load(std::memory_order_relaxed) >=
                                std::min(hold, rt->quiet_hold.load(std::memory_order_relaxed));
  };
  // Nothing can sound: every track and the master have rung out, none hosts a plugin or hears
  // its input, and nothing woke them above. The block is silence, and the graph is not run.
  if (may_rest && whole_graph_rests(plan, count, !in.inputs.empty(), resting)) {
    std::fill_n(out_l, n, 0.0f);
    std::fill_n(out_r, n, 0.0f);
    scratch.cue.clear(n);
    if (in.counters != nullptr) in.counters->rested_blocks.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  clear_block(plan, count, n, scratch, out_l, out_r);

  std::array<bool, k_max_tracks> flags;
  if (selecting) select(plan, in.solo_index, flags);

  const dsp::BlockCtx base = block_ctx(plan, pos, playing);
  bool any_rendered = false;

  for (std::size_t i = 0; i < count; ++i) {
    const PTrack& t = plan.tracks[i];
    if (t.kind != k_bus) clear_pair(scratch, i, n);
    if (selecting && !flags[i]) continue;
    float* L = scratch.left(i);
    float* R = scratch.right(i);
    if (may_rest && resting(t.rt.get()) && !t.hosted && !(t.monitor && !in.inputs.empty()) &&
        (t.kind != k_bus || std::max(peak_of(L, n), peak_of(R, n)) < k_quiet_level))
      continue;
    any_rendered = true;

    if (t.kind == k_audio) audio_sources(t, pos, playing, n, in, L, R);
    const bool gets_midi = t.kind == k_instrument || (t.kind == k_audio && t.steered);
    if (gets_midi) detail::deliver_midi(plan, t, pos, playing, n, scratch, in, L, R, base);

    const bool selected = selecting && i == in.solo_index;
    if (!(selected && in.solo_tag == k_select_before_chain)) {
      dsp::BlockCtx ctx = base;
      if (t.steered) ctx.events = scratch.midi;
      detail::run_chain(t.chain, t.chain_params, t.pdc.devices, t.automation.get(), L, R, n, ctx, scratch,
                        in.offline, detail::probe_for(i));
    }
    if (selected) {
      std::copy_n(L, n, out_l);
      std::copy_n(R, n, out_r);
      continue;
    }

    if (!t.pdc.line) continue;
    auto line_lock = pdc::render_lock(t.pdc.line->mutex, in.offline);
    if (!line_lock.owns_lock()) {
      detail::count_busy(in.counters);
      continue;
    }
    pdc::TrackLine& line = t.pdc.line->value;
    line.declick.apply(t.pdc.signature, L, R, n, in.offline);
    if (line.pre) line.pre->write(L, R, n);
    const float before_fader = may_rest ? std::max(peak_of(L, n), peak_of(R, n)) : 0.0f;
    const auto peaks = fader(plan, t, pos, in, L, R, n);
    t.rt->raise_peak(peaks[0], peaks[1]);
    if (may_rest) {
      count_quiet(t.rt.get(), std::max({before_fader, peaks[0], peaks[1]}) < k_quiet_level, n);
      t.rt->quiet_hold.store(chain_hold(t.chain, t.instrument, t.midi_fx, holds), std::memory_order_relaxed);
    }
    line.ring.write(L, R, n);

    track_sends(t, pos, line, in, scratch, L, R, n);
    route_out(t, line, in, scratch, L, R, out_l, out_r, n);
  }

  if (selecting || in.before_master) return;

  if (may_rest && !any_rendered && resting(plan.master_rt.get()) && !plan.master_hosted &&
      std::max(peak_of(out_l, n), peak_of(out_r, n)) < k_quiet_level)
    return;
  master_out(plan, pos, playing, scratch, in, base, may_rest, holds, out_l, out_r, n);
}

void render_master_block(const Plan& plan, std::uint64_t pos, bool playing, Scratch& scratch,
                         const BlockIn& in, std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = std::min<std::size_t>(left.size(), k_max_block);
  scratch.use_block(n);
  scratch.sent = in.sent;
  scratch.counters = in.counters;
  const float rate = std::max(plan.rate, 1.0f);
  const Holds holds{rate, static_cast<std::uint32_t>(rate * k_quiet_hold_seconds),
                    static_cast<std::uint32_t>(rate * k_quiet_wake_seconds), static_cast<std::uint32_t>(n)};
  master_out(plan, pos, playing, scratch, in, block_ctx(plan, pos, playing), false, holds, left.data(),
             right.data(), n);
}

}  // namespace graph
