/*
 * Gives the profiles their shared steps. A velocity is shaped into level, gain and small random
 * offsets; release and noise samples start as extra voices that belong to no key; held notes are
 * let go. Random draws advance state that Cx holds by reference, so the sequence outlives one
 * context.
 */
#include "engine/dsp/sampled/profile/profile.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/xorshift.h"

namespace dsp::sampled::profile {

float Cx::random() noexcept {
  rng = xorshift(rng);
  return unipolar(rng);
}

Shaped Cx::shape(float velocity, bool timing) noexcept {
  const float c = std::max(play.vel_curve, -1.0f);
  // Exponent of the velocity curve: 0 keeps the velocity, 1 gives a square root, so 32 becomes
  // about 64, and larger values stay there.
  const float e = c > 1 ? 0.5f : std::pow(2.0f, -c);
  float v = 127.0f * std::pow(velocity / 127.0f, e);
  const float h = play.humanize;
  if (h > 0) v += h * (2 * random() - 1) * 10;
  Shaped out;
  out.velocity = std::clamp(v, 1.0f, 127.0f);
  out.gain = out.velocity / 127.0f * 0.45f + 0.55f;
  if (timing && h > 0) {
    out.delay = std::uint32_t(random() * 0.006f * h * voices.rate);
    out.cents = (2 * random() - 1) * 3 * h;
  }
  return out;
}

std::size_t Cx::fire(bool release, load::On trigger, int note, std::uint8_t string, float velocity,
                     float level) noexcept {
  if (level <= 0.0005f || art >= inst.arts.size()) return 0;
  const auto& list = release ? inst.release_for[art] : inst.noise_for[art];
  std::size_t started = 0;
  for (std::size_t a : list) {
    const load::Art& other = inst.arts[a];
    if (!release && other.on != trigger) continue;
    if (other.zones.empty()) continue;
    std::size_t best = 0;
    int best_score = 0;
    for (std::size_t z = 0; z < other.zones.size(); ++z) {
      const load::Zone& zone = other.zones[z];
      int score = std::abs(int(zone.root) - note);
      // A zone on another string costs more than any distance between two MIDI notes, so it is
      // picked only when no zone fits the string.
      if (string < 128 && zone.string < 128 && zone.string != string) score += 200;
      if (z == 0 || score < best_score) best = z, best_score = score;
    }
    const load::Zone& zone = other.zones[best];
    // Outside the zone's range the sample plays at its root, so it isn't transposed.
    const int played = zone.lo <= note && note <= zone.hi ? note : zone.root;
    voice::StartReq req;
    req.art = a;
    req.zone = best;
    req.velocity = velocity;
    req.gain = level;
    req.note = std::uint8_t(std::clamp(played, 0, 127));
    req.owner = 255;
    req.string = string;
    if (voices.start(inst, req)) ++started;
  }
  return started;
}

void release_voice(Cx& cx, std::size_t i) noexcept {
  voice::Voice& v = cx.voices.voices[i];
  v.held = false;
  if (load::sustaining(v.kind) && !v.released) cx.voices.release(i, cx.play.release_ms);
}

}  // namespace dsp::sampled::profile
