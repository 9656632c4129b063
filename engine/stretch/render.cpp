/*
 * Turns source channels into stretched and pitch-shifted output by running one of three engines. A
 * mono mix of the channels yields the attacks, which are pulled onto nearby warp pins and handed
 * to whichever engine runs. The poly and rhythmic paths work on a map whose output side is scaled
 * by the pitch ratio, and resampling then brings the result back to the wanted length. The mono
 * path takes the unscaled map, because its pitch-synchronous step shifts pitch by itself. Empty
 * input and the case where nothing moves are settled before any analysis.
 */
#include "engine/stretch/render.h"

#include <algorithm>
#include <cmath>

#include "engine/analysis/pitch.h"
#include "engine/analysis/transients.h"
#include "engine/process/psola.h"
#include "engine/stretch/pvoc.h"
#include "engine/stretch/resample.h"
#include "engine/stretch/rhythmic.h"

namespace stretch {

namespace {

// Attacks closer than this to a warp marker are moved onto it, so a pinned hit is
// protected exactly where the user put the marker.
std::vector<std::uint64_t> snap_to_pins(std::vector<std::uint64_t> transients,
                                        std::span<const std::uint64_t> pins, float sample_rate) {
  const auto reach = static_cast<std::uint64_t>(0.03f * sample_rate);
  for (std::uint64_t& t : transients) {
    std::uint64_t best = 0;
    // Starting at the reach and comparing strictly means a pin exactly that far away does not
    // pull: at 48 kHz one 1439 samples off does, one 1440 off does not. Of two equally near pins
    // the first listed wins.
    std::uint64_t best_d = reach;
    bool found = false;
    for (std::uint64_t p : pins) {
      const std::uint64_t d = p > t ? p - t : t - p;
      if (d < best_d) {
        best_d = d;
        best = p;
        found = true;
      }
    }
    if (found) t = best;
  }
  // Two attacks near one pin now hold the same position. Sorting puts equals side by side, as
  // unique needs, and keeps the list ascending for the engines.
  std::sort(transients.begin(), transients.end());
  transients.erase(std::unique(transients.begin(), transients.end()), transients.end());
  return transients;
}

// The mono engine: pitch-synchronous overlap-add along the map, attacks protected (4 ms before
// and 30 ms after each play at the source's speed), every pitch frame shifted by P, formants
// kept unless asked to move with the pitch. Channels keep max(N, S) samples.
Channels render_mono(const Channels& channels, const TimeMap& map, std::size_t N, double P, bool formant,
                     const std::vector<float>& mono, std::span<const std::uint64_t> transients,
                     float sample_rate) {
  const std::size_t S = channels.front().size();
  const analysis::PitchTrack track = analysis::pitch_track(mono, sample_rate);
  const pvoc::Protected kept =
      pvoc::protect(map, transients, std::trunc(0.004 * sample_rate), std::trunc(0.03 * sample_rate),
                    static_cast<double>(S), static_cast<double>(N));
  process::TunePlan plan;
  plan.f0 = track.hz;
  plan.hop = track.hop;
  plan.ratio.assign(track.hz.size(), static_cast<float>(P));
  plan.formant_ratio = formant ? 1.0f : static_cast<float>(P);
  for (const auto& [src, dst] : kept.anchors)
    plan.time_map.emplace_back(static_cast<float>(src), static_cast<float>(dst));
  // The larger of the two lengths, because when the output is shorter than the source, resizing to
  // N would cut off material the time map still refers to.
  const std::size_t frames = std::max(N, S);
  Channels out;
  out.reserve(channels.size());
  for (const auto& channel : channels) {
    std::vector<float> padded = channel;
    padded.resize(frames, 0.0f);
    std::vector<float> shifted = process::psola(padded, plan, sample_rate);
    if (shifted.size() < N) shifted.resize(N, 0.0f);
    out.push_back(std::move(shifted));
  }
  return out;
}

}  // namespace

std::size_t longest_fft(float sample_rate) {
  std::size_t m = 1024;
  const float need = 0.085f * 0.75f * sample_rate;
  while (static_cast<float>(m) < need) m *= 2;
  return m;
}

std::vector<float> mono_mix(const Channels& channels, std::size_t first, std::size_t end) {
  std::vector<float> out(end > first ? end - first : 0, 0.0f);
  if (channels.empty()) return out;
  for (const auto& ch : channels) {
    const std::size_t upto = std::min(end, ch.size());
    for (std::size_t f = first; f < upto; ++f) out[f - first] += ch[f];
  }
  // The divisor counts every channel, including one that ended before the range did.
  const auto count = static_cast<float>(channels.size());
  for (float& v : out) v /= count;
  return out;
}

Channels render(const Channels& channels, const TimeMap& map, std::size_t out_frames,
                const RenderParams& params, float sample_rate) {
  const std::size_t C = channels.size();
  const std::size_t S = C == 0 ? 0 : channels.front().size();
  const std::size_t N = out_frames;
  if (C == 0 || N == 0 || S == 0) return Channels(C, std::vector<float>(N, 0.0f));
  const double semis = std::clamp(params.pitch, -24.0, 24.0);
  const double P = std::pow(2.0, semis / 12.0);
  const bool shifted = std::abs(P - 1.0) > 0.000001;
  const bool identity = !shifted && N == S &&
                        std::all_of(map.points.begin(), map.points.end(),
                                    [](const auto& p) { return std::abs(p.first - p.second) < 0.5; });
  if (identity) return channels;

  const std::vector<float> mono = mono_mix(channels, 0, S);
  const float sensitivity = params.resolved == Mode::rhythmic ? 1.2f : 0.8f;
  const std::vector<std::uint64_t> transients =
      snap_to_pins(analysis::onset::transients(mono, sample_rate, sensitivity), params.pins, sample_rate);

  // Stretch P times longer, then read back P times faster: the timing stays, the pitch moves.
  std::size_t Lp = N;
  TimeMap stretched = map;
  if (shifted) {
    // An octave up with N = 48000 gives P = 2 and Lp = 96000, which resample reads at step 2 back
    // into 48000 samples. The floor of 1 matters for tiny outputs: N = 1 at P = 0.25 would round
    // to 0.
    Lp = std::max<std::size_t>(static_cast<std::size_t>(round_half_away(P * static_cast<double>(N))), 1);
    for (auto& p : stretched.points) p.second = round_half_away(p.second * P);
    // Ties the map's end to the buffer length even when the floor of 1 applied. The map must hold
    // at least one point here.
    stretched.points.back().second = static_cast<double>(Lp);
  }
  Channels out;
  if (params.resolved == Mode::mono)
    return render_mono(channels, map, N, P, params.formant, mono, transients, sample_rate);
  if (params.resolved == Mode::rhythmic) {
    out = rhythmic::render(channels, stretched, Lp, transients, sample_rate);
  } else {
    // Poly (and auto, should it ever come this far).
    const std::size_t m = longest_fft(sample_rate);
    // Three sizes for two edges, longest first, as pvoc::render requires. At 48 kHz they are 4096,
    // 2048 and 1024, so the shared hop is 256.
    const std::size_t sizes[] = {m, m / 2, m / 4};
    const double edges[] = {380.0, 1900.0};
    out = pvoc::render(channels, stretched, Lp, sizes, edges, sample_rate, transients);
  }
  if (shifted) {
    for (auto& ch : out) ch = resample(ch, N, P);
  }
  return out;
}

}  // namespace stretch
