/*
 * Measures a stereo render and puts the result into numbers and words. `analyze` folds the
 * channels to mid and side, then takes the envelope of the mid signal before its spectrum and
 * pitch, because the pitch search starts from the envelope's peak. `fingerprint` goes its own way
 * from the same half-overlapping power frames and keeps raw dB levels instead. `combine` merges
 * the descriptions of several probes, and `words` compares a description with fixed thresholds.
 * The only state kept between calls is the analysis window, built once.
 */
#include "engine/presets/descriptors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fft.h"

namespace presets::descriptors {
namespace {

// The frame length is also written out as 2048.0F, 1023 and 1024 in the functions below, so a
// change here has to be made there too.
constexpr std::size_t k_frame = 2048;
constexpr std::size_t k_hop = 1024;

struct PowerFrames {
  std::vector<std::vector<float>> spectra;  // bins 0..1023
  std::vector<float> levels;                // RMS of the unwindowed frame
};

// Cuts the signal into frames that overlap by half. A signal shorter than one frame, even an empty
// one, gives a single zero-padded frame, so there is always at least one. A longer one loses the
// end that fills no frame: 3000 samples give one frame and leave the last 952 unused.
PowerFrames power_frames(std::span<const float> mid) {
  static const std::vector<float> window = [] {
    std::vector<float> w(k_frame);
    for (std::size_t i = 0; i < k_frame; ++i)
      w[i] = 0.5F - 0.5F * std::cos(2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / 2048.0F);
    return w;
  }();
  PowerFrames out;
  const std::size_t n = mid.size();
  std::vector<std::size_t> starts;
  if (n < k_frame) {
    starts.push_back(0);
  } else {
    for (std::size_t s = 0; s + k_frame <= n; s += k_hop) starts.push_back(s);
  }
  dsp::thread_safe_fft_planner();
  dsp::Fft fft(k_frame);
  for (const std::size_t s : starts) {
    std::complex<float>* buf = fft.cdata();
    float sq = 0.0F;
    for (std::size_t i = 0; i < k_frame; ++i) {
      const float x = s + i < n ? mid[s + i] : 0.0F;
      // Summed before the window is applied, so the level is that of the signal itself. Padding
      // still counts: 512 samples of 1.0 give sqrt(512 / 2048) = 0.5.
      sq += x * x;
      buf[i] = {x * window[i], 0.0F};
    }
    // The transform works in place: `buf` holds samples before this call and bins after it, so it
    // is filled again for every frame.
    fft.run();
    std::vector<float> p(k_frame / 2);
    // The input is real, so the upper half of the bins mirrors the lower one and is left out.
    for (std::size_t k = 0; k < k_frame / 2; ++k) p[k] = std::norm(buf[k]);
    out.spectra.push_back(std::move(p));
    out.levels.push_back(std::sqrt(sq / 2048.0F));
  }
  return out;
}

// The average distance from the mean: {1, 3} gives 1. Equal values give 0 whatever their size, so
// steps of a steady drift count as no deviation.
float mean_abs_dev(const std::vector<float>& d) {
  if (d.empty()) return 0.0F;
  float mean = 0.0F;
  for (float v : d) mean += v;
  mean /= static_cast<float>(d.size());
  float dev = 0.0F;
  for (float v : d) dev += std::fabs(v - mean);
  return dev / static_cast<float>(d.size());
}

}  // namespace

std::optional<float> Desc::get(std::string_view name) const {
  // Pairs each name with a member pointer; a field added to `Desc` can't be found by name until it
  // is listed here.
  const struct {
    std::string_view name;
    float Desc::*field;
  } k_fields[] = {
      {"brightness", &Desc::brightness}, {"centroid_hz", &Desc::centroid_hz},
      {"attack_ms", &Desc::attack_ms},   {"sustain", &Desc::sustain},
      {"low_end", &Desc::low_end},       {"width", &Desc::width},
      {"movement", &Desc::movement},     {"noisiness", &Desc::noisiness},
      {"pitched", &Desc::pitched},       {"loudness_db", &Desc::loudness_db},
      {"tail_s", &Desc::tail_s},
  };
  for (const auto& f : k_fields) {
    if (f.name == name) return this->*f.field;
  }
  return std::nullopt;
}

namespace {

// Attack, sustain and tail from the mid signal's 5 ms RMS envelope (`hop` samples a frame);
// returns the envelope's loudest frame.
std::size_t envelope_shape(Desc& d, const std::vector<float>& mid, std::size_t hop, float frame_s,
                           std::optional<std::size_t> held, float sr) {
  const std::size_t n = mid.size();
  std::vector<float> env;
  for (std::size_t s = 0; s < n; s += hop) {
    const std::size_t len = std::min(hop, n - s);
    float sq = 0.0F;
    for (std::size_t i = 0; i < len; ++i) sq += mid[s + i] * mid[s + i];
    // Divides by the frame's own length, so a short last frame doesn't read too quiet.
    env.push_back(std::sqrt(sq / static_cast<float>(len)));
  }
  std::size_t peak_i = 0;
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (env[i] > env[peak_i]) peak_i = i;
  }
  // The floor keeps the division for `sustain` defined when the mid signal is silent, as with two
  // channels in opposite phase.
  const float peak = std::max(env.empty() ? 0.0F : env[peak_i], 1e-9F);
  // Attack is the time from the first frame at 10 % of the peak to the first at 90 %, in whole
  // frames: frames 2 and 10 of 5 ms each give 40 ms.
  std::size_t i10 = 0, i90 = peak_i;
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (env[i] >= 0.1F * peak) {
      i10 = i;
      break;
    }
  }
  for (std::size_t i = 0; i < env.size(); ++i) {
    if (env[i] >= 0.9F * peak) {
      i90 = i;
      break;
    }
  }
  d.attack_ms = std::max(0.0F, static_cast<float>(i90 >= i10 ? i90 - i10 : 0) * frame_s * 1000.0F);
  std::size_t end = env.size();
  // Turns the release from samples into envelope frames: 48000 samples at 48 kHz with 240 to a
  // frame is about frame 200. The `min` covers a release past the end of the render.
  if (held) end = std::min(end, static_cast<std::size_t>(static_cast<float>(*held) / (sr * frame_s)));
  // Also guards the unsigned subtraction below. With fewer than three frames from the peak to the
  // end, `sustain` stays 0.
  if (end > peak_i + 2) {
    // Sustain is the mean of the last 15 % of the frames between peak and end, relative to the
    // peak. With the peak at 20 and the end at 200 that is 27 frames, 173 to 199.
    const auto k = static_cast<std::size_t>(std::max(static_cast<float>(end - peak_i) * 0.15F, 1.0F));
    float sum = 0.0F;
    for (std::size_t i = end - k; i < end; ++i) sum += env[i];
    d.sustain = std::clamp(sum / static_cast<float>(k) / peak, 0.0F, 1.0F);
  }
  if (held) {
    const auto r = static_cast<std::size_t>(static_cast<float>(*held) / (sr * frame_s));
    // Searches backwards for the last frame above 0.3 % of the peak, about -50 dB. If that is
    // frame 300 and the release was frame 200, the tail is 100 frames or 0.5 s. Without `held` the
    // tail stays 0.
    for (std::size_t i = env.size(); i-- > 0;) {
      if (env[i] >= 0.003F * peak) {
        d.tail_s = static_cast<float>(i >= r ? i - r : 0) * frame_s;
        break;
      }
    }
  }
  return peak_i;
}

// Centroid, brightness, low end, noisiness, loudness and movement from the power spectra of the
// frames whose level reaches 3 % of the loudest one's.
void spectral_shape(Desc& d, const std::vector<float>& mid, float sr) {
  const PowerFrames frames = power_frames(mid);
  const float highest =
      frames.levels.empty() ? 0.0F : *std::max_element(frames.levels.begin(), frames.levels.end());
  const float bw = sr / 2048.0F;
  // Bin limits for 12 kHz, 150 Hz and 40 Hz. At 48 kHz a bin is 23.4 Hz wide, which gives 512, 6
  // and 1. `first` is at least 1 to keep the DC bin out, and `top` is capped for low sample rates,
  // where 12 kHz lies past the last bin.
  const auto top_raw = static_cast<std::size_t>(12000.0F / bw);
  const std::size_t top = std::min<std::size_t>(top_raw, 1023);
  const auto low = static_cast<std::size_t>(150.0F / bw);
  const std::size_t first = std::max<std::size_t>(static_cast<std::size_t>(40.0F / bw), 1);
  std::vector<float> levels, centroids;
  double sum_w = 0, sum_s = 0, sum_all = 0, sum_low = 0, flat_sum = 0;
  std::size_t flat_count = 0;
  for (std::size_t f = 0; f < frames.spectra.size(); ++f) {
    if (frames.levels[f] < 0.03F * highest) continue;
    levels.push_back(frames.levels[f]);
    const std::vector<float>& p = frames.spectra[f];
    if (top_raw >= 2) {
      double s = 0, w = 0, l = 0;
      for (std::size_t j = 1; j < top; ++j) {
        s += p[j];
        // The sums over all frames give a centroid in which loud frames weigh more; the centroid
        // of each single frame is kept only for `movement`.
        w += static_cast<double>(j) * bw * p[j];
        if (j < low) l += p[j];
      }
      if (s > 0) {
        centroids.push_back(static_cast<float>(w / s));
        sum_w += w;
        sum_s += s;
      }
      sum_all += s;
      sum_low += l;
    }
    if (top > first) {
      double a = 0, g = 0;
      for (std::size_t j = first; j < top; ++j) {
        a += p[j];
        // The small offset keeps the logarithm finite for an empty bin.
        g += std::log(static_cast<double>(p[j]) + 1e-20);
      }
      a /= static_cast<double>(top - first);
      if (a > 0) {
        // Spectral flatness, the geometric mean over the arithmetic one: near 1 for white noise
        // and near 0 for a few pure tones.
        flat_sum += std::exp(g / static_cast<double>(top - first)) / a;
        ++flat_count;
      }
    }
  }
  d.centroid_hz = sum_s > 0 ? static_cast<float>(sum_w / sum_s) : 0.0F;
  // A logarithmic scale from 150 Hz to 6 kHz, the divisor being ln(40): 150 Hz gives 0, about 949
  // Hz gives 0.5, and 6 kHz or more gives 1.
  d.brightness = std::clamp(std::log(std::max(d.centroid_hz, 1.0F) / 150.0F) / 3.6888795F, 0.0F, 1.0F);
  d.low_end = sum_all > 0 ? static_cast<float>(sum_low / sum_all) : 0.0F;
  // The root spreads out small values: a mean flatness of 0.125 gives 0.5, and 0.5 already reaches
  // 1.
  d.noisiness =
      flat_count > 0
          ? static_cast<float>(std::min(1.0, std::sqrt(2.0 * flat_sum / static_cast<double>(flat_count))))
          : 0.0F;
  if (levels.empty()) {
    d.loudness_db = -180.0F;
  } else {
    float sq = 0.0F;
    for (float v : levels) sq += v * v;
    d.loudness_db = 20.0F * std::log10(std::max(std::sqrt(sq / static_cast<float>(levels.size())), 1e-9F));
  }
  if (centroids.size() >= 4) {
    std::vector<float> dc, dq;
    // Steps are taken between logarithms, so an octave counts the same at any pitch; the 20 Hz
    // floor stops tiny centroids from making huge steps.
    for (std::size_t i = 0; i + 1 < centroids.size(); ++i)
      dc.push_back(std::log(std::max(centroids[i + 1], 20.0F)) - std::log(std::max(centroids[i], 20.0F)));
    for (std::size_t i = 0; i + 1 < levels.size(); ++i)
      dq.push_back(std::log(std::max(levels[i + 1], 1e-9F)) - std::log(std::max(levels[i], 1e-9F)));
    // Only unevenness counts, since the mean step is removed first: a smooth sweep or an even fade
    // scores near 0. Mean deviations of 0.05 and 0.1 give 0.2 + 0.15 = 0.35.
    d.movement = std::clamp(4.0F * mean_abs_dev(dc) + 1.5F * mean_abs_dev(dq), 0.0F, 1.0F);
  }
}

// How pitched the sound is: the best normalised autocorrelation between 1.5 and 25 ms over
// 4096 samples from 50 ms after the envelope's peak; 0 for a signal too short or silent.
float pitchedness(const std::vector<float>& mid, std::size_t peak_i, float frame_s, float sr) {
  const std::size_t n = mid.size();
  const std::size_t win = std::min<std::size_t>(n, 4096);
  std::size_t start = static_cast<std::size_t>(sr * (frame_s * static_cast<float>(peak_i))) +
                      static_cast<std::size_t>(sr * 0.05F);
  // Moves the window back when it would run past the end; `win` is never more than `n`, so the
  // subtraction can't wrap.
  start = std::min(start, n - win);
  const std::span<const float> s(mid.data() + start, win);
  float energy = 0.0F;
  for (float v : s) energy += v * v;
  if (energy >= 1e-9F) {
    float best = 0.0F;
    // At 48 kHz the lags run from 72 to 1199 samples, roughly 667 down to 40 Hz. The cap at half
    // the window leaves at least half of it to compare.
    const auto lag_end = std::min(static_cast<std::size_t>(sr * 0.025F), win / 2);
    for (auto tau = static_cast<std::size_t>(sr * 0.0015F); tau < lag_end; ++tau) {
      float xy = 0.0F, xx = 0.0F, yy = 0.0F;
      for (std::size_t i = 0; i + tau < win; ++i) {
        xy += s[i] * s[i + tau];
        xx += s[i] * s[i];
        yy += s[i + tau] * s[i + tau];
      }
      // Each lag is normalised by the energy of the two stretches it compares, so longer lags,
      // which cover fewer samples, aren't marked down.
      best = std::max(best, xy / std::max(std::sqrt(xx * yy), 1e-12F));
    }
    return std::clamp(best, 0.0F, 1.0F);
  }
  return 0.0F;
}

}  // namespace

Desc analyze(std::span<const float> left, std::span<const float> right, std::optional<std::size_t> held,
             float sr) {
  Desc d;
  const std::size_t n = std::min(left.size(), right.size());
  std::vector<float> mid(n);
  double e_side = 0, e_mid = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mid[i] = (left[i] + right[i]) * 0.5F;
    const float side = (left[i] - right[i]) * 0.5F;
    e_side += static_cast<double>(side) * side;
    e_mid += static_cast<double>(mid[i]) * mid[i];
  }
  const double e = e_side + e_mid;
  // A render this quiet returns the default description, so its loudness reads -120 and the ratio
  // below never divides by zero.
  if (e < 1e-10) return d;
  // The side's share of the energy: equal channels give 0, sound in one channel only gives 0.5,
  // and opposite channels give 1.
  d.width = static_cast<float>(e_side / e);

  // At least one sample, or the envelope loop would never advance.
  const auto hop = std::max<std::size_t>(1, static_cast<std::size_t>(sr * 0.005F));
  const float frame_s = static_cast<float>(hop) / sr;
  const std::size_t peak_i = envelope_shape(d, mid, hop, frame_s, held, sr);
  spectral_shape(d, mid, sr);
  if (n >= 1024) d.pitched = pitchedness(mid, peak_i, frame_s, sr);
  return d;
}

// Tone, movement and noise are averaged, while width, loudness and tail take the largest value.
// Attack, sustain and pitch come from the first probe alone, so the order of the probes matters.
Desc combine(std::span<const Desc> probes) {
  Desc out;
  out.loudness_db = 0.0F;
  if (probes.empty()) return out;
  const auto count = static_cast<float>(probes.size());
  float bright = 0, centroid = 0, low = 0, move = 0, noise = 0;
  float width = 0.0F, loud = -120.0F, tail = 0.0F;
  for (const Desc& d : probes) {
    bright += d.brightness;
    centroid += d.centroid_hz;
    low += d.low_end;
    move += d.movement;
    noise += d.noisiness;
    if (!std::isnan(d.width)) width = std::max(width, d.width);
    if (!std::isnan(d.loudness_db)) loud = std::max(loud, d.loudness_db);
    if (!std::isnan(d.tail_s)) tail = std::max(tail, d.tail_s);
  }
  out.brightness = bright / count;
  out.centroid_hz = centroid / count;
  out.low_end = low / count;
  out.movement = move / count;
  out.noisiness = noise / count;
  out.attack_ms = probes[0].attack_ms;
  out.sustain = probes[0].sustain;
  out.pitched = probes[0].pitched;
  out.width = width;
  out.loudness_db = loud;
  out.tail_s = tail;
  return out;
}

// The length depends on the render: 24 bands, one level for each time chunk and the side level, so
// 33 values at most and 25 for an empty render.
std::vector<float> fingerprint(std::span<const float> left, std::span<const float> right, float sr) {
  const std::size_t n = std::min(left.size(), right.size());
  std::vector<float> mid(n);
  double side_sq = 0;
  for (std::size_t i = 0; i < n; ++i) {
    mid[i] = (left[i] + right[i]) * 0.5F;
    const float side = (left[i] - right[i]) * 0.5F;
    side_sq += static_cast<double>(side) * side;
  }
  const PowerFrames frames = power_frames(mid);
  float edges[25];
  // Edges from 40 Hz to 16 kHz, each about 1.28 times the one before; bins outside that range are
  // counted in no band.
  for (int i = 0; i <= 24; ++i) edges[i] = 40.0F * std::pow(400.0F, static_cast<float>(i) / 24.0F);
  double bands[24] = {};
  const float bin_hz = sr * (1.0F / 2048.0F);
  for (const std::vector<float>& p : frames.spectra) {
    for (std::size_t h = 1; h < 1024; ++h) {
      const float f = bin_hz * static_cast<float>(h);
      for (int b = 0; b < 24; ++b) {
        if (edges[b] <= f && f < edges[b + 1]) {
          bands[b] += p[h];
          break;
        }
      }
    }
  }
  std::vector<float> out;
  const double nframes = static_cast<double>(std::max<std::size_t>(frames.spectra.size(), 1));
  // The offset puts an empty band at -120 dB. At 48 kHz the second band, about 51 to 66 Hz, falls
  // between two bins and always reads that.
  for (double b : bands) out.push_back(static_cast<float>(10.0 * std::log10(b / nframes + 1e-12)));
  // Rounded up so that there are never more than eight chunks: 100 samples make seven of 13 and
  // one of 9, while 10 samples make five of 2.
  const std::size_t chunk = std::max<std::size_t>(1, (n + 7) / 8);
  for (std::size_t s = 0; s < n; s += chunk) {
    const std::size_t len = std::min(chunk, n - s);
    float sq = 0.0F;
    for (std::size_t i = 0; i < len; ++i) sq += mid[s + i] * mid[s + i];
    out.push_back(20.0F * std::log10(std::max(std::sqrt(sq / static_cast<float>(len)), 1e-9F)));
  }
  out.push_back(static_cast<float>(
      20.0 *
      std::log10(std::max(std::sqrt(side_sq / static_cast<double>(std::max<std::size_t>(n, 1))), 1e-9))));
  return out;
}

std::vector<std::string> words(const Desc& d, bool instrument) {
  std::vector<std::string> out;
  // The two limits lie at centroids of about 490 Hz and 1.5 kHz; a value between them adds no
  // word.
  if (d.brightness < 0.32F) {
    out.emplace_back("dark");
  } else if (d.brightness > 0.62F) {
    out.emplace_back("bright");
  }
  if (d.width > 0.12F) {
    out.emplace_back("wide");
  } else if (d.width < 0.01F) {
    out.emplace_back("mono");
  }
  if (instrument) {
    if (d.attack_ms > 120.0F) {
      out.emplace_back("slow attack");
    } else if (d.attack_ms < 12.0F) {
      out.emplace_back("punchy");
    }
    if (d.sustain > 0.6F) {
      out.emplace_back("sustained");
    } else if (d.sustain < 0.12F) {
      out.emplace_back("plucky");
    }
    if (d.pitched < 0.35F) out.emplace_back("percussive");
  } else if (d.tail_s > 0.8F) {
    out.emplace_back("long tail");
  }
  if (d.low_end > 0.45F) out.emplace_back("deep");
  if (d.noisiness > 0.45F) out.emplace_back("gritty");
  if (d.movement > 0.35F) out.emplace_back("evolving");
  return out;
}

}  // namespace presets::descriptors
