/*
 * Folds every stem and the mix to one channel, asks the onset detector where each stem strikes,
 * and turns each onset of the first six stems into a slice with measurements taken from that stem,
 * the mix and the other stems. A second pass per class then scores the slices, since the score
 * needs the loudest peak of the class. Slices that are too short or nearly silent are dropped. All
 * positions are sample indices at 44.1 kHz into buffers at least as long as the first stem.
 */
#include "engine/content/extract/hits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/content/extract/onset.h"
#include "engine/content/extract/slice.h"
#include "engine/dsp/fft.h"
#include "engine/util/utf8.h"

namespace content::extract::hits {
using dsp::Fft;

namespace {

// Longest slice per class, in samples at 44.1 kHz and in class order: 52920 is 1.2 s for a kick,
// 154350 is 3.5 s for a cymbal.
constexpr std::array<uint64_t, 6> k_longest{52920, 52920, 79380, 44100, 154350, 52920};

// Twenty bands equally wide in log frequency from 30 Hz to 20 kHz; the divisor is ln(20000 / 30).
// 1000 Hz gives 20 × 3.507 / 6.502 = 10.8, so band 10. Anything under 30 Hz lands in band 0, and
// above 20 kHz the result is 20 or more, which the caller must drop.
std::size_t band_of(double hz) {
  return static_cast<std::size_t>(std::floor(20.0 * std::log(std::max(hz / 30.0, 1.0)) / 6.502290170873972));
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Seconds from the loudest 256-sample block to the first later one below a tenth of its RMS (20 dB
// down), or to the slice's end if none falls that low. Ten blocks give 2560 / 44100 = 0.058 s.
double decay_of(const std::vector<float>& s, uint64_t start, uint64_t len) {
  std::vector<float> rms;
  for (uint64_t at = 0; at < len; at += 256) {
    const uint64_t n = std::min<uint64_t>(256, len - at);
    float sum = 0;
    for (uint64_t i = 0; i < n; ++i) sum += s[start + at + i] * s[start + at + i];
    rms.push_back(std::sqrt(sum / static_cast<float>(n)));
  }
  float u = 0;
  for (float v : rms) u = std::max(u, v);
  if (u <= 0) return 0.0;
  std::size_t q = 0;
  while (rms[q] != u) ++q;
  std::size_t d = rms.size() - q;
  for (std::size_t j = q; j < rms.size(); ++j)
    if (rms[j] < 0.1f * u) {
      d = j - q;
      break;
    }
  return static_cast<double>(d) * 256.0 / 44100.0;
}

}  // namespace

const char* class_name(std::size_t cls) {
  static constexpr std::array<const char*, 6> names{"kick", "snare", "tom", "hat", "cymbal", "perc"};
  return cls < names.size() ? names[cls] : "other";
}

// The average of the channels, as long as the first one; a shorter channel counts as silence past
// its end.
std::vector<float> mono(const Channels& channels) {
  if (channels.empty()) return {};
  const std::size_t n = channels[0].size();
  const float inv = 1.0f / static_cast<float>(channels.size());
  std::vector<float> out(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    float s = 0;
    for (const auto& c : channels) s += i < c.size() ? c[i] : 0.0f;
    out[i] = s * inv;
  }
  return out;
}

std::array<double, k_bands> band_energies(const float* x, std::size_t count) {
  // The smallest power of two that holds the samples, at most 2048. A count of 2205 therefore
  // reads only the first 2048 samples, and a shorter input is padded with zeros.
  std::size_t n = 1;
  while (n < count && n < 2048) n *= 2;
  Fft fft(n, false);
  const float pi = std::numbers::pi_v<float>;
  for (std::size_t i = 0; i < n; ++i) {
    const float w = 0.5f - 0.5f * std::cos(2.0f * pi * static_cast<float>(i) / static_cast<float>(n));
    fft.cdata()[i] = {i < std::min(count, n) ? x[i] * w : 0.0f, 0.0f};
  }
  fft.run();
  std::array<double, k_bands> e{};
  // Bin 0 is skipped, so a constant offset adds nothing of its own bin to the bands.
  for (std::size_t j = 1; j < n / 2; ++j) {
    const std::size_t b = band_of(static_cast<double>(j) * 44100.0 / static_cast<double>(n));
    if (b < k_bands) {
      const auto c = fft.cdata()[j];
      e[b] += c.real() * c.real() + c.imag() * c.imag();
    }
  }
  return e;
}

std::vector<Hit> find_hits(const std::vector<Channels>& stems, const Channels& mix) {
  std::vector<std::vector<float>> s;
  for (const auto& st : stems) s.push_back(mono(st));
  std::vector<float> mixed = mono(mix);
  // Missing stems and a short mix read as silence.
  while (s.size() < 8) s.emplace_back(s.empty() ? mixed.size() : s[0].size(), 0.0f);
  const std::size_t length = s[0].size();
  for (auto& m : s) m.resize(length, 0.0f);
  if (mixed.size() < length) mixed.resize(length, 0.0f);

  const auto onsets = onset::detect(s, mixed);
  std::vector<Hit> out;
  // Only six classes yield hits; the remaining stems still count as foreign sound in the isolation
  // below.
  for (std::size_t c = 0; c < std::min<std::size_t>(onsets.size(), 6); ++c) {
    const std::vector<float>& x = s[c];
    const uint64_t len_x = x.size();
    const auto& list = onsets[c];
    const std::size_t first_hit = out.size();
    for (std::size_t k = 0; k < list.size(); ++k) {
      const uint64_t o = list[k];
      // The slice begins 66 samples (1.5 ms) before the onset to keep the attack, and ends no
      // later than the next slice's start.
      const uint64_t start = o > 66 ? o - 66 : 0;
      const uint64_t next = k + 1 < list.size() ? (list[k + 1] > 66 ? list[k + 1] - 66 : 0) : len_x;
      const uint64_t limit = std::min({next, start + k_longest[c], len_x});
      // Under 30 ms of room is too little for a hit. Adding to start, not subtracting from limit,
      // keeps the unsigned values from wrapping.
      if (limit < start + 1323) continue;
      const float floor = slice::floor_at(x, o);
      const auto [end, died] = slice::plan_end(x, o, limit, floor);
      if (end <= start) continue;
      const uint64_t len = end - start;
      float peak = 0;
      for (uint64_t i = start; i < end; ++i) peak = std::max(peak, std::fabs(x[i]));
      // Also keeps the logarithm for peak_db finite.
      if (peak <= 0.00001f) continue;
      Hit h;
      h.cls = c;
      h.start = start;
      h.len = len;
      h.decay_s = decay_of(x, start, len);
      const uint64_t l50 = std::min<uint64_t>(len, 2205);
      const auto se = band_energies(x.data() + start, l50);
      const auto me = band_energies(mixed.data() + start, l50);
      double total = 0;
      for (double v : se) total += v;
      total += 1e-15;
      // Mean of the stem-to-mix energy ratio per band, each capped at 1 and weighted by the stem's
      // energy there. With 80 % of the energy in a band at ratio 1 and 20 % at ratio 0.25, share
      // is 0.85.
      double share = 0;
      for (std::size_t b = 0; b < k_bands; ++b)
        share += se[b] / total * std::min(1.0, se[b] / (me[b] + 1e-15));
      h.share = clamp01(share);
      if (died) {
        h.tail = 1.0;
      } else {
        // The end is planned again without the next onset as a limit, so tail is the kept part of
        // the natural length: 11025 of 44100 samples gives 0.25.
        const uint64_t nat = slice::plan_end(x, o, std::min(start + k_longest[c], len_x), floor).first;
        h.tail =
            std::min(static_cast<double>(len) / static_cast<double>(std::max<uint64_t>(nat - start, 1)), 1.0);
      }
      const auto sh = band_energies(x.data() + start, len);
      double st = 0;
      for (double v : sh) st += v;
      st += 1e-12;
      // The small addend holds an empty band at −6.
      for (std::size_t b = 0; b < k_bands; ++b) h.shape[b] = std::log10(sh[b] / st + 0.000001);
      // The window for sound before the hit reaches back about 125 ms, but starts at least 60 ms
      // after the previous onset so that its attack is not measured. A high bleed_db means a quiet
      // lead-in; with 1024 samples or fewer to measure, 20 dB is assumed.
      uint64_t lo = o > 5534 ? o - 5534 : 0;
      if (k > 0) lo = std::max(lo, list[k - 1] + 2646);
      const uint64_t hi = o > 242 ? o - 242 : 0;
      if (hi > lo + 1024) {
        double a = 0, b = 0;
        for (uint64_t i = 0; i < l50; ++i) a += static_cast<double>(x[start + i]) * x[start + i];
        for (uint64_t i = lo; i < hi; ++i) b += static_cast<double>(x[i]) * x[i];
        a /= static_cast<double>(l50);
        b /= static_cast<double>(hi - lo);
        h.bleed_db = 20.0 * std::log10(std::sqrt(a) / std::sqrt(b + 1e-12));
      } else {
        h.bleed_db = 20.0;
      }
      double e = 0, other = 0;
      for (uint64_t i = 0; i < len; ++i) {
        // The first 150 ms count in full and the rest at 0.3, so overlap in the ring-out costs
        // less than overlap at the attack.
        const double w = i < 6615 ? 1.0 : 0.3;
        e += w * x[start + i] * x[start + i];
        for (std::size_t j = 0; j < s.size(); ++j)
          if (j != c) other += w * s[j][start + i] * s[j][start + i];
      }
      h.iso_db = 10.0 * std::log10((e + 1e-12) / (other + 1e-12));
      h.from_mix = h.iso_db > 25.0;
      // Fades of 10 to 80 ms for a hit that died away, 4 to 12 ms for one cut short.
      h.fade_out = died ? std::clamp<uint64_t>(len / 4, 441, 3528) : std::clamp<uint64_t>(len / 10, 176, 529);
      h.fade_in = std::max<uint64_t>(o - start, 8);
      h.peak_db = 20.0 * std::log10(static_cast<double>(peak));
      out.push_back(h);
    }
    double top = -1e300;
    for (std::size_t i = first_hit; i < out.size(); ++i) top = std::max(top, out[i].peak_db);
    for (std::size_t i = first_hit; i < out.size(); ++i) {
      Hit& h = out[i];
      const double rel = clamp01((h.peak_db - top + 24.0) / 24.0);
      // The factors multiply, but each except share has a floor above zero, so only a share of 0
      // can cancel a hit. A peak 12 dB under the class's loudest has rel 0.5 and a factor of 0.65.
      h.score = std::pow(h.share, 1.5) * (0.4 + 0.6 * h.tail) * (0.3 + 0.7 * rel) *
                (0.4 + 0.6 * clamp01(h.bleed_db / 30.0)) * (0.25 + 0.75 * clamp01((h.iso_db + 6.0) / 30.0));
    }
  }
  if (const char* env = std::getenv("BREAKER_EXTRACT_DUMP");
      env != nullptr && util::mended_utf8(env) == env) {
    std::ofstream f(env, std::ios::binary | std::ios::trunc);
    if (f) f << hits_json(out);
  }
  return out;
}

std::string hits_json(const std::vector<Hit>& hits) {
  std::string out = "[";
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const Hit& h = hits[i];
    nlohmann::ordered_json j;
    j["class"] = h.cls;
    j["start"] = h.start;
    j["len"] = h.len;
    j["peak_db"] = h.peak_db;
    j["share"] = h.share;
    j["tail"] = h.tail;
    j["decay_s"] = h.decay_s;
    j["score"] = h.score;
    j["bleed_db"] = h.bleed_db;
    j["iso_db"] = h.iso_db;
    j["from_mix"] = h.from_mix;
    if (i > 0) out += ',';
    out += j.dump();
  }
  return out + "]";
}

}  // namespace content::extract::hits
