#include "engine/dsp/sampled/voice.h"

#include <algorithm>
#include <cmath>

namespace dsp::sampled::voice {

namespace {

// Fewer free voices than this before a start fades one more voice, so the next notes find
// a voice without a hard cut.
constexpr std::size_t k_reserve = 4;

// Catmull-Rom read of stored channel `c` at `pos`. The per-frame call into Pcm::sample_at
// costs more than the arithmetic at 64 voices, so frames well inside the sample are read here
// from the same block-scaled data; reads near the ends go through sample_at, which zero-pads.
// It stays a call: inlined into the general path's frame loop it costs more than the call.
[[gnu::noinline]] float read(const load::Pcm& pcm, std::size_t c, double pos) noexcept {
  // Positions from 1 up are truncated to the frame below (a floor without a library call).
  if (!(pos >= 1.0)) return pcm.sample_at(c, pos);
  const std::int64_t i = std::int64_t(pos);
  const double fl = double(i);
  if (i + 2 >= std::int64_t(pcm.frames)) return pcm.sample_at(c, pos);
  const std::int16_t* x = pcm.samples.data() + c * pcm.frames + std::size_t(i - 1);
  const float* scale = pcm.scales.data() + c * pcm.blocks;
  const std::size_t b0 = std::size_t(i - 1) / breaker::pcm::BLOCK,
                    b3 = std::size_t(i + 2) / breaker::pcm::BLOCK;
  float p0, p1, p2, p3;
  if (b0 == b3) {
    const float s = scale[b0];
    p0 = s * float(x[0]), p1 = s * float(x[1]), p2 = s * float(x[2]), p3 = s * float(x[3]);
  } else {
    p0 = scale[std::size_t(i - 1) / breaker::pcm::BLOCK] * float(x[0]);
    p1 = scale[std::size_t(i) / breaker::pcm::BLOCK] * float(x[1]);
    p2 = scale[std::size_t(i + 1) / breaker::pcm::BLOCK] * float(x[2]);
    p3 = scale[b3] * float(x[3]);
  }
  const float t = float(pos - fl);
  return p1 + t * (0.5f * (p2 - p0) +
                   t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
}

const load::Smp* sample_of(const load::Zone& zone, std::uint16_t layer, std::uint16_t pick) noexcept {
  if (layer >= zone.layers.size()) return nullptr;
  const auto& smps = zone.layers[layer].smps;
  return pick < smps.size() ? &smps[pick] : nullptr;
}

std::uint16_t next_pick(std::array<std::uint16_t, k_rr_counters>& rr, const load::Layer& layer) noexcept {
  const std::size_t count = layer.smps.size();
  if (count < 2) return 0;
  std::uint16_t& c = rr[layer.index & (k_rr_counters - 1)];
  const std::uint16_t pick = std::uint16_t(c % count);
  c = pick + 1u == count ? 0 : std::uint16_t(pick + 1);
  return pick;
}

// The steps of Voices::render, each always inlined into it.

// One read of the voice: a sample's stored output and its weight.
struct Read {
  const load::Pcm* pcm;
  float w;
  bool mono;
};
using Reads = std::array<Read, 4>;

// The reads of the voice's layers (at most two) into the two outputs; returns how many.
[[gnu::always_inline]] inline std::size_t gather_reads(const load::Smp* const (&smp)[2], const Voice& v,
                                                       std::array<float, 2> out_gain, Reads& reads) noexcept {
  std::size_t n_reads = 0;
  for (int j = 0; j < 2; ++j) {
    if (smp[j] == nullptr) continue;
    const float g = v.layer_gain[std::size_t(j)] * smp[j]->gain;
    for (int o = 0; o < 2; ++o) {
      const load::Pcm* pcm = smp[j]->pcm[std::size_t(o)].get();
      const float w = g * out_gain[std::size_t(o)];
      if (pcm == nullptr || w == 0) continue;
      reads[n_reads++] = {pcm, w, pcm->channels < 2};
    }
  }
  return n_reads;
}

// A batch of frames gathered for the steady path: the four neighbours of each frame, their
// scale, and the interpolated values.
constexpr std::size_t k_batch = 64;
struct Lane {
  alignas(16) std::int16_t r0[k_batch], r1[k_batch], r2[k_batch], r3[k_batch];
  alignas(16) float q[k_batch], ss[k_batch];
};

// The Catmull-Rom values of the first m frames of the batch at the fractions tt.
[[gnu::always_inline]] inline void interpolate(Lane& ln, const float* tt, std::size_t m) noexcept {
  for (std::size_t j = 0; j < m; ++j) {
    const float p0 = float(ln.r0[j]), p1 = float(ln.r1[j]), p2 = float(ln.r2[j]), p3 = float(ln.r3[j]),
                t = tt[j];
    const float y = p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                                      t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
    ln.q[j] = y * ln.ss[j];
  }
}

// Steady state (one read of a mono or stereo sample at a constant gain `wa`, pitch fixed, a
// step of `inc` frames): a tight loop from frame k up to the first frame that needs the
// general path (loop crossfade, sample end at `limit`, block end). Advances pos and k.
[[gnu::always_inline]] inline void steady_run(const load::Pcm& pcm, double limit, float wa, double inc,
                                              double& pos_io, std::size_t& k_io, std::size_t n,
                                              float& peak_io, float* out_l, float* out_r) noexcept {
  // The moving state in locals: the output stores could alias what the references name.
  double pos = pos_io;
  std::size_t k = k_io;
  float peak = peak_io;
  const bool two = pcm.channels == 2;
  const std::int16_t* data = pcm.samples.data();
  const std::int16_t* data2 = two ? data + pcm.frames : data;
  const float* scales = pcm.scales.data();
  const float* scales2 = two ? scales + pcm.blocks : scales;
  // Gather the four neighbours of each frame first, then interpolate the batch: the
  // interpolation has no dependency from frame to frame and vectorises.
  Lane lanes[2];
  alignas(16) float tt[k_batch];
  struct Straddle {
    std::size_t j;
    double pos;
  };
  std::array<Straddle, k_batch> straddle;
  while (k < n && pos >= 0.0 && pos < limit) {
    std::size_t n_straddle = 0;
    // Frames that certainly stay below the limit need no test inside the gather.
    const double avail = (limit - pos) / inc;
    const std::size_t safe = avail > 2 ? std::size_t(avail) - 1 : 0;
    const std::size_t m = std::min({k_batch, n - k, safe});
    if (m == 0) break;
    const std::size_t first = k;
    Lane& a = lanes[0];
    Lane& b = lanes[1];
    const float* ql = a.q;
    const float* qr = two ? b.q : a.q;
    if (inc == 1.0 && pos == double(std::size_t(pos))) {
      // Whole frames at the sample's own speed: the curve passes through the stored values,
      // so no neighbours are read (the same numbers the interpolation gives at t = 0).
      const std::size_t i0 = std::size_t(pos);
      for (std::size_t j = 0; j < m; ++j) {
        const std::size_t i = i0 + j;
        a.q[j] = float(data[i]) * (scales[i / breaker::pcm::BLOCK] * wa);
      }
      if (two)
        for (std::size_t j = 0; j < m; ++j) {
          const std::size_t i = i0 + j;
          b.q[j] = float(data2[i]) * (scales2[i / breaker::pcm::BLOCK] * wa);
        }
      pos += double(m);
      k += m;
      for (std::size_t j = 0; j < m; ++j) {
        out_l[first + j] += ql[j];
        out_r[first + j] += qr[j];
        peak = std::max(peak, std::fabs(ql[j]));
      }
      continue;
    }
    for (std::size_t j = 0; j < m; ++j) {
      const std::size_t i = std::size_t(pos);
      tt[j] = float(pos - double(i));
      if (i == 0) {
        // The first frame has no neighbour before it: read exactly after the batch.
        a.r0[j] = a.r1[j] = a.r2[j] = a.r3[j] = 0;
        b.r0[j] = b.r1[j] = b.r2[j] = b.r3[j] = 0;
        a.ss[j] = b.ss[j] = 0;
        straddle[n_straddle++] = {j, pos};
      } else {
        const std::int16_t* x = data + i - 1;
        a.r0[j] = x[0], a.r1[j] = x[1], a.r2[j] = x[2], a.r3[j] = x[3];
        const std::size_t b0 = (i - 1) / breaker::pcm::BLOCK;
        a.ss[j] = scales[b0] * wa;
        if (two) {
          const std::int16_t* y = data2 + i - 1;
          b.r0[j] = y[0], b.r1[j] = y[1], b.r2[j] = y[2], b.r3[j] = y[3];
          b.ss[j] = scales2[b0] * wa;
        }
        // Four frames across two scale blocks are read exactly after the batch.
        if ((i + 2) / breaker::pcm::BLOCK != b0) straddle[n_straddle++] = {j, pos};
      }
      pos += inc;
    }
    k += m;
    interpolate(a, tt, m);
    if (two) interpolate(b, tt, m);
    for (std::size_t e = 0; e < n_straddle; ++e) {
      a.q[straddle[e].j] = read(pcm, 0, straddle[e].pos) * wa;
      if (two) b.q[straddle[e].j] = read(pcm, 1, straddle[e].pos) * wa;
    }
    for (std::size_t j = 0; j < m; ++j) {
      out_l[first + j] += ql[j];
      out_r[first + j] += qr[j];
      peak = std::max(peak, std::fabs(ql[j]));
    }
  }
  pos_io = pos;
  k_io = k;
  peak_io = peak;
}

// Where the voice's sample loops and ends.
struct Span {
  bool looped;
  double len, xfade, fade_from, loop_end, stop;
};

// The voice's levels and pitch that stay put through the block.
struct Fixed {
  double glide, target, bend_now;
  float release_coef, fade_step, gain;
  bool released;
};

// The voice's moving state, kept in render's locals: the output stores could alias the
// voice's floats, which would make the compiler reload them every frame.
struct Moving {
  double pos, step;
  float env, attack_step, fade_level, peak;
  bool gliding, active;
};

// The general path from frame k, frame by frame: every read with the loop crossfade, the
// attack, release and fade, and the glide.
[[gnu::always_inline]] inline void general_run(const Reads& reads, std::size_t n_reads, const Span& sp,
                                               const Fixed& fx, Moving& mv, std::size_t k, std::size_t n,
                                               float* out_l, float* out_r) noexcept {
  const bool looped = sp.looped;
  const double len = sp.len, xfade = sp.xfade, fade_from = sp.fade_from, stop = sp.stop;
  const double glide = fx.glide, target = fx.target, bend_now = fx.bend_now;
  const float release_coef = fx.release_coef, fade_step = fx.fade_step, gain = fx.gain;
  const bool released = fx.released;
  double pos = mv.pos, step = mv.step;
  float env = mv.env, attack_step = mv.attack_step, fade_level = mv.fade_level, peak = mv.peak;
  bool gliding = mv.gliding, active = mv.active;
  for (; k < n; ++k) {
    if (!looped && pos >= stop) {
      active = false;
      break;
    }
    float L = 0, R = 0;
    const bool blend = looped && pos > fade_from;
    const float u = blend ? float((pos - fade_from) / xfade) : 0.0f;
    for (std::size_t r = 0; r < n_reads; ++r) {
      const Read& rd = reads[r];
      float l = read(*rd.pcm, 0, pos);
      float rr_ = rd.mono ? l : read(*rd.pcm, 1, pos);
      if (blend) {
        const float l2 = read(*rd.pcm, 0, pos - len);
        const float r2 = rd.mono ? l2 : read(*rd.pcm, 1, pos - len);
        l = (1 - u) * l + u * l2;
        rr_ = (1 - u) * rr_ + u * r2;
      }
      L += rd.w * l;
      R += rd.w * rr_;
    }
    if (attack_step > 0) {
      env += attack_step;
      if (env >= 1) env = 1, attack_step = 0;
    }
    if (released) env *= release_coef;
    if (fade_step > 0) {
      fade_level -= fade_step;
      if (fade_level <= 0) {
        active = false;
        break;
      }
    }
    const float a = fade_level * gain * env;
    out_l[k] += L * a;
    out_r[k] += R * a;
    pos += bend_now * step;
    if (looped && pos >= sp.loop_end) pos -= len;
    if (gliding) {
      step *= glide;
      if ((glide > 1 && step >= target) || (glide < 1 && step <= target)) {
        step = target;
        gliding = false;
      }
    }
    peak = std::max(peak, std::fabs(L * a));
    if (released && env < 0.0001f) {
      active = false;
      break;
    }
  }
  mv = {pos, step, env, attack_step, fade_level, peak, gliding, active};
}

}  // namespace

std::optional<std::size_t> Voices::steal_candidate(std::optional<std::size_t> skip,
                                                   bool unfaded_only) const noexcept {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < k_voices; ++i) {
    const Voice& v = voices[i];
    if (!v.active || (skip && *skip == i) || (unfaded_only && v.fade_step != 0)) continue;
    if (!best) {
      best = i;
      continue;
    }
    const Voice& b = voices[*best];
    if (v.released != b.released) {
      if (v.released) best = i;
    } else if (v.level < b.level) {
      best = i;
    }
  }
  return best;
}

std::optional<std::size_t> Voices::start(const load::Inst& inst, const StartReq& req) noexcept {
  if (req.art >= inst.arts.size()) return std::nullopt;
  const load::Art& art = inst.arts[req.art];
  if (req.zone >= art.zones.size()) return std::nullopt;
  const load::Zone& zone = art.zones[req.zone];
  if (zone.layers.empty()) return std::nullopt;
  const float vel = std::clamp(req.velocity, 1.0f, 127.0f);
  const int v = int(std::lround(vel));
  std::size_t l = zone.layers.size();
  for (std::size_t i = 0; i < zone.layers.size(); ++i)
    if (zone.layers[i].lo <= v && v <= zone.layers[i].hi) {
      l = i;
      break;
    }
  if (l == zone.layers.size()) l = v < zone.layers.front().lo ? 0 : zone.layers.size() - 1;
  const load::Layer& primary = zone.layers[l];
  std::optional<std::size_t> second;
  float t = 0;
  if (l + 1 < zone.layers.size() && vel > float(primary.hi) + 0.5f - 6) {
    t = std::clamp((vel - (float(primary.hi) - 5.5f)) / 12.0f, 0.0f, 1.0f);
    if (t > 0) second = l + 1;
  } else if (l > 0 && vel < float(primary.lo) - 0.5f + 6) {
    t = std::clamp(((float(primary.lo) + 5.5f) - vel) / 12.0f, 0.0f, 1.0f);
    if (t > 0) second = l - 1;
  }
  const std::uint16_t pick0 = next_pick(rr, primary);
  const std::uint16_t pick1 = second ? next_pick(rr, zone.layers[*second]) : 0;
  const load::Smp& s = primary.smps[pick0];
  const double p = std::pow(2.0, (double(req.note) - double(zone.root) + double(req.cents) / 100.0) / 12.0);
  const double step = s.ratio * p;

  std::size_t free = 0;
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < k_voices; ++i)
    if (!voices[i].active) {
      ++free;
      if (!chosen) chosen = i;
    }
  if (!chosen) chosen = steal_candidate(std::nullopt, false);
  if (free < k_reserve) {
    if (auto other = steal_candidate(chosen, true)) {
      fade(*other, 0.005f);
      voices[*other].held = false;
    }
  }
  Voice& out = voices[*chosen];
  out = Voice{};
  out.layer_gain = second ? std::array<float, 2>{std::sqrt(1 - t), std::sqrt(t)} : std::array<float, 2>{1, 0};
  out.pos = s.start + std::min(double(std::max(req.skip_ms, 0.0f)) * 0.001 * rate, (s.end - s.start) * 0.5);
  out.step = out.target_step = step;
  out.glide = 1.0;
  out.serial = ++serial;
  out.layer = {std::uint16_t(l), std::uint16_t(second.value_or(0))};
  out.pick = {pick0, pick1};
  out.gain = req.gain;
  const float a = std::max(req.attack_ms, 0.0f) * 0.001f * rate;
  if (a >= 1) {
    out.env = 0;
    out.attack_step = 1 / a;
  }
  out.delay = req.delay;
  out.art = std::uint16_t(req.art);
  out.zone = std::uint16_t(req.zone);
  out.layer_count = second ? 2 : 1;
  out.note = req.note;
  out.owner = req.owner;
  out.string = req.string < 128 ? std::int8_t(req.string) : std::int8_t(-1);
  out.kind = art.kind;
  out.active = true;
  out.held = true;
  return chosen;
}

void Voices::render(std::size_t i, const load::Inst& inst, std::array<float, 2> out_gain,
                    std::span<float> left, std::span<float> right) noexcept {
  Voice& v = voices[i];
  if (v.art >= inst.arts.size() || v.zone >= inst.arts[v.art].zones.size() || v.layer_count == 0) {
    v.active = false;
    v.level = 0;
    return;
  }
  const load::Zone& zone = inst.arts[v.art].zones[v.zone];
  const load::Smp* smp[2] = {sample_of(zone, v.layer[0], v.pick[0]),
                             v.layer_count == 2 ? sample_of(zone, v.layer[1], v.pick[1]) : nullptr};
  if (smp[0] == nullptr) {
    v.active = false;
    v.level = 0;
    return;
  }
  const load::Smp& s1 = *smp[0];
  const bool looped = s1.looped && load::sustaining(v.kind);
  const double len = s1.loop_end - s1.loop_start;
  const double xfade = std::min(len * 0.25, 512.0);
  const double fade_from = s1.loop_end - xfade;
  Reads reads{};
  const std::size_t n_reads = gather_reads(smp, v, out_gain, reads);

  const std::size_t n = left.size();
  const std::uint32_t d = std::uint32_t(std::min<std::size_t>(v.delay, n));
  v.delay -= d;
  const double stop = s1.end - 1;
  Moving mv{v.pos, v.step, v.env, v.attack_step, v.fade_level, 0, v.glide != 1, true};
  const Fixed fx{v.glide, v.target_step, bend, v.release_coef, v.fade_step, v.gain, v.released};
  float* out_l = left.data();
  float* out_r = right.data();
  std::size_t k = d;
  if (n_reads == 1 && mv.attack_step == 0 && !fx.released && fx.fade_step == 0 && !mv.gliding &&
      (reads[0].pcm->channels == 1 || reads[0].pcm->channels == 2)) {
    const load::Pcm& pcm = *reads[0].pcm;
    const double limit = std::min(looped ? fade_from : stop, double(pcm.frames) - 3);
    steady_run(pcm, limit, reads[0].w * mv.fade_level * fx.gain * mv.env, fx.bend_now * mv.step, mv.pos, k, n,
               mv.peak, out_l, out_r);
  }
  general_run(reads, n_reads, {looped, len, xfade, fade_from, s1.loop_end, stop}, fx, mv, k, n, out_l, out_r);
  v.pos = mv.pos;
  v.step = mv.step;
  if (!mv.gliding) v.glide = 1;
  v.env = mv.env;
  v.attack_step = mv.attack_step;
  v.fade_level = mv.fade_level;
  v.active = mv.active;
  v.level = v.active ? 0.7f * v.level + 0.3f * mv.peak : 0.0f;
}

void Voices::release(std::size_t i, float release_ms) noexcept {
  Voice& v = voices[i];
  if (!load::sustaining(v.kind)) return;
  v.released = true;
  v.release_coef = float(std::exp(std::log(0.001) / (std::max(double(release_ms), 1.0) * 0.001 * rate)));
}

void Voices::fade(std::size_t i, float seconds) noexcept {
  Voice& v = voices[i];
  v.fade_step = std::max(v.fade_step, 1.0f / (seconds * rate));
}

}  // namespace dsp::sampled::voice
