/*
 * Turns a take group's segments into sample positions on the timeline, each with pointers into its
 * loaded audio, and reads takes back as sample buffers. Seconds go through one rounding helper and
 * decibels through one gain helper, so the comp and the mono reader place and scale audio by the
 * same rules. The offline render compiles a comp without clip gain and fades and plays it in
 * chunks, while the mono reader bypasses the comp and indexes the source directly.
 */
#include "engine/takes/comp_compile.h"

#include <algorithm>
#include <cmath>

#include "engine/graph/comp.h"
#include "engine/model/clip.h"
#include "engine/takes/take_group.h"

namespace takes::plan {

namespace {

// The loaded audio of a take, or null.
const graph::AudioSource* source_of(const Take& take, const graph::AudioTable& assets) {
  if (!take.asset) return nullptr;
  auto it = assets.find(*take.asset);
  // An entry can exist and still hold null, so both cases give null.
  return it == assets.end() || !it->second ? nullptr : it->second.get();
}

}  // namespace

std::int64_t samples(double seconds, double rate) {
  const double v = seconds * rate;
  // NaN and infinity become 0. The clamp then stays inside the 64-bit range, since llround has no
  // specified result beyond it.
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int64_t>(std::llround(std::clamp(v, -9.0e18, 9.0e18)));
}

float linear(double db) {
  // The negated test also sends NaN to 0. As an example above the limit, -20 dB gives 0.1.
  if (!(db > -60.0)) return 0.0f;
  return static_cast<float>(std::pow(10.0, db / 20.0));
}

std::shared_ptr<const PComp> compile(const model::Clip& clip, const TakeGroup& group,
                                     const graph::AudioTable& assets, bool plain, double rate) {
  auto comp = std::make_shared<PComp>();
  const double c = group_origin_offset(clip);
  const std::vector<Seg> segs = playing(group);
  if (!segs.empty() && !assets.empty()) {
    for (std::size_t k = 0; k < segs.size(); ++k) {
      const Seg& seg = segs[k];
      if (seg.take >= group.takes.size()) continue;
      const Take& take = group.takes[seg.take];
      auto it = take.asset ? assets.find(*take.asset) : assets.end();
      if (it == assets.end() || !it->second) continue;
      const graph::AudioPtr& src = it->second;
      PSeg p;
      p.frames = static_cast<std::int64_t>(src->frames());
      if (!src->channels.empty()) {
        p.left = src->channels[0].data();
        p.stereo = src->channels.size() >= 2;
        p.right = p.stereo ? src->channels[1].data() : p.left;
      }
      const std::int64_t h = samples(clip.start + take.start - c, rate);
      // origin is the timeline sample where source frame 0 would fall. With h at 96000 and an
      // offset of 24000 samples, origin is 72000, so the take's first sample reads frame 24000.
      // from and to then limit reading to where both the take and its source exist.
      p.origin = h - samples(take.offset, rate);
      const std::int64_t take_end = h + samples(take.length, rate);
      p.from = std::max(h, p.origin);
      p.to = std::min(take_end, p.origin + p.frames);
      p.start = samples(clip.start + seg.start - c, rate);
      p.end = samples(clip.start + seg.end - c, rate);
      p.xfade_in = std::max<std::int64_t>(samples(seg.xfade, rate), 0);
      // A segment fades out over the next one's crossfade, so both sides of a cut share one
      // length; the last has none.
      p.xfade_out = k + 1 < segs.size() ? std::max<std::int64_t>(samples(segs[k + 1].xfade, rate), 0) : 0;
      p.gain = linear(take.gain_db);
      p.src = src;
      comp->segs.push_back(std::move(p));
    }
  }
  // The words are folded in segment order, so reordering segments changes the hash. The source's
  // address stands for its audio.
  std::uint64_t h = 14695981039346656037ull;
  auto fold = [&h](std::uint64_t w) { h = (h ^ w) * 1099511628211ull; };
  for (const PSeg& p : comp->segs) {
    fold(static_cast<std::uint64_t>(p.start));
    fold(static_cast<std::uint64_t>(p.end));
    fold(static_cast<std::uint64_t>(p.origin));
    fold(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p.src.get())));
    fold(static_cast<std::uint64_t>(p.xfade_in));
  }
  comp->fingerprint = h;
  comp->start = static_cast<std::uint64_t>(std::max<std::int64_t>(samples(clip.start, rate), 0));
  comp->length = static_cast<std::uint64_t>(std::max<std::int64_t>(samples(clip.length, rate), 0));
  comp->fade_in_power = clip.fade_in_power;
  comp->fade_out_power = clip.fade_out_power;
  if (plain) {
    comp->gain = 1.0f;
  } else {
    comp->gain = linear(clip.gain_db);
    // Needs comp->length set above: a fade longer than the clip is cut to the clip's length, and a
    // negative one becomes 0.
    auto fade = [&](double seconds) {
      return std::min<std::uint64_t>(
          static_cast<std::uint64_t>(std::max<std::int64_t>(samples(seconds, rate), 0)), comp->length);
    };
    comp->fade_in = fade(clip.fade_in);
    comp->fade_out = fade(clip.fade_out);
  }
  return comp;
}

bool has_unflattened_takes(const model::Clip& clip) { return clip.takes && !clip.takes->flat_at; }

std::vector<std::vector<float>> render_clip(const model::Clip& clip, const TakeGroup& group,
                                            const graph::AudioTable& assets, double rate) {
  const auto comp = compile(clip, group, assets, true, rate);
  const std::size_t n = comp->length;
  std::vector<float> left(n, 0.0f);
  std::vector<float> right(n, 0.0f);
  constexpr std::size_t k_chunk = 4096;
  // 10000 samples go out as 4096, 4096 and 1808.
  for (std::size_t at = 0; at < n; at += k_chunk) {
    comp->render(comp->start + at, left.data() + at, right.data() + at, std::min(k_chunk, n - at));
  }
  const bool stereo =
      std::any_of(comp->segs.begin(), comp->segs.end(), [](const PSeg& s) { return s.stereo; });
  std::vector<std::vector<float>> out;
  out.push_back(std::move(left));
  if (stereo) out.push_back(std::move(right));
  return out;
}

std::vector<float> take_mono(const TakeGroup& group, std::size_t k, const graph::AudioTable& assets,
                             double from, double to, double rate) {
  const double span = std::max(to - from, 0.0);
  std::vector<float> out(static_cast<std::size_t>(std::max<std::int64_t>(samples(span, rate), 0)), 0.0f);
  if (k >= group.takes.size()) return out;
  const Take& take = group.takes[k];
  const graph::AudioSource* src = source_of(take, assets);
  if (src == nullptr || src->channels.empty()) return out;
  const float g = linear(take.gain_db);
  const std::int64_t s0 = samples(take.start, rate);
  const std::int64_t s1 = samples(take.start + take.length, rate);
  // Added to a group sample, this gives the source frame. With a start of 2 s, an offset of 0.5 s
  // and 48000 Hz it is -72000, so sample 96000 reads frame 24000.
  const std::int64_t shift = samples(take.offset - take.start, rate);
  const std::int64_t i0 = samples(from, rate);
  const auto frames = static_cast<std::int64_t>(src->frames());
  const bool stereo = src->channels.size() >= 2;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const std::int64_t i = i0 + static_cast<std::int64_t>(j);
    const std::int64_t f = i + shift;
    // Samples outside the take or its source keep the zero they were filled with.
    if (i < s0 || i >= s1 || f < 0 || f >= frames) continue;
    const auto at = static_cast<std::size_t>(f);
    out[j] = stereo ? g * ((src->channels[0][at] + src->channels[1][at]) * 0.5f) : g * src->channels[0][at];
  }
  return out;
}

}  // namespace takes::plan
