#pragma once
// Test material for kit extraction: drum loops mixed at 44.1 kHz from the hydrogen-drumkits
// samples (kick, snare and closed hat of one stereo kit) at known times, with each drum's own
// track as its true stem; and the generated splitter models.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/media/decode.h"
#include "engine/media/resample.h"

namespace extract_test {

using Channels = std::vector<std::vector<float>>;

inline const std::filesystem::path k_kit_dir = "/usr/share/hydrogen/data/drumkits/ForzeeStereo";

struct Sample {
  Channels audio;      // stereo at 44.1 kHz
  std::size_t attack;  // first sample above a tenth of the peak
};

// The sample cut to `seconds` with a 20 ms fade: these kit samples ring on with room swells
// that a detector rightly hears as new strokes, so the loop uses them gated, as one-shots.
inline Sample load_sample(const std::string& file, double seconds) {
  auto d = media::decode(k_kit_dir / file);
  if (!d) return {Channels(2), 0};
  Channels ch = media::resample(std::move(d->channels), d->sample_rate, 44100.0);
  if (ch.size() == 1) ch.push_back(ch[0]);
  const std::size_t keep = static_cast<std::size_t>(seconds * 44100.0), fade = 882;
  for (auto& c : ch) {
    c.resize(std::min(c.size(), keep));
    for (std::size_t i = 0; i < fade && i < c.size(); ++i)
      c[c.size() - 1 - i] *= static_cast<float>(i) / fade;
  }
  float peak = 0;
  for (const auto& c : ch)
    for (float v : c) peak = std::max(peak, std::fabs(v));
  std::size_t attack = 0;
  while (attack < ch[0].size() && std::fabs(ch[0][attack]) <= 0.1f * peak &&
         std::fabs(ch[1][attack]) <= 0.1f * peak)
    ++attack;
  return {std::move(ch), attack};
}

// Classes as the stems order them.
enum Drum { kick = 0, snare = 1, hat = 3 };

struct Loop {
  Channels mix;
  std::vector<Channels> stems;                   // eight, the true ones (silent where no drum plays)
  std::vector<std::vector<std::size_t>> onsets;  // per class, the attack positions
};

// `bars` bars of 2 s: kick on beats 1 and 3, snare on 2 and 4, closed hats on the off-beat
// eighths; every second stroke a little softer.
inline Loop make_loop(int bars, bool stereo = true) {
  const Sample k = load_sample("Kick-0.wav", 0.25), s = load_sample("Snare-0.wav", 0.3),
               h = load_sample("HiHatClosed-0.wav", 0.15);
  const std::size_t n = static_cast<std::size_t>(bars) * 88200 + 44100;
  Loop loop;
  loop.stems.assign(8, Channels(stereo ? 2 : 1, std::vector<float>(n, 0.0f)));
  loop.onsets.assign(6, {});
  auto place = [&](Drum d, const Sample& smp, double at_s, float gain) {
    const std::size_t at = static_cast<std::size_t>(at_s * 44100.0);
    for (std::size_t c = 0; c < loop.stems[d].size(); ++c)
      for (std::size_t i = 0; i < smp.audio[c].size() && at + i < n; ++i) {
        const float v = stereo ? smp.audio[c][i] : 0.5f * (smp.audio[0][i] + smp.audio[1][i]);
        loop.stems[d][c][at + i] += gain * v;
      }
    loop.onsets[d].push_back(at + smp.attack);
  };
  for (int b = 0; b < bars; ++b) {
    const double t0 = 0.25 + 2.0 * b;
    for (int beat = 0; beat < 4; ++beat) {
      const float g = beat % 2 == 0 ? 0.8f : 0.65f;
      place(beat % 2 == 0 ? kick : snare, beat % 2 == 0 ? k : s, t0 + 0.5 * beat, g);
      place(hat, h, t0 + 0.5 * beat + 0.25, beat % 2 == 0 ? 0.5f : 0.4f);
    }
  }
  loop.mix.assign(stereo ? 2 : 1, std::vector<float>(n, 0.0f));
  for (const auto& st : loop.stems)
    for (std::size_t c = 0; c < st.size(); ++c)
      for (std::size_t i = 0; i < n; ++i) loop.mix[c][i] += st[c][i];
  return loop;
}

// The generated models in `dir` (with `extra` arguments to the script); false when the
// script failed.
inline bool write_models(const std::filesystem::path& dir, const std::string& extra = "") {
  const std::string cmd =
      std::string(TEMBRIX_PYTHON) + " " + TEMBRIX_MODEL_SCRIPT + " '" + dir.string() + "' " + extra;
  return std::system(cmd.c_str()) == 0;
}

}  // namespace extract_test
