/*
 * Synthesises a fixed, repeatable performance of plucked notes and measures signal level. A table
 * of events is narrowed to a register, each note is added into one shared buffer by a delay-line
 * string, and the whole buffer is then filtered once and scaled to its target level. The notes
 * share one noise state, so their order is part of the result: leaving out or moving one changes
 * the bursts of those after it.
 */
#include "engine/dsp/tonecast/excite.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/xorshift.h"

namespace tonecast::excite {
namespace {

// One pick stroke: MIDI notes in the order they are struck, the length in seconds, the damping
// from 0 to 1, and the delay in milliseconds between neighbouring strings. At 14 ms, the sixth
// string of a chord starts 70 ms after the first.
struct Event {
  std::vector<int> notes;
  float seconds;
  float mute;
  float strum_ms;
};

// The table is static because built_in keeps pointers to its events while it renders.
const std::vector<Event>& guitar_events() {
  static const std::vector<Event> events = {
      {{40}, 0.28f, 1.0f, 0},
      {{40}, 0.28f, 1.0f, 0},
      {{40, 47}, 0.30f, 0.9f, 0},
      {{43, 50}, 0.30f, 0.9f, 0},
      {{40, 47, 52}, 1.0f, 0, 6},
      {{45, 52, 57}, 1.0f, 0, 6},
      {{43, 50, 55}, 0.8f, 0, 6},
      {{45}, 0.30f, 0.95f, 0},
      {{47, 54}, 0.30f, 0.9f, 0},
      {{40, 47, 52, 56, 59, 64}, 1.3f, 0, 14},
      {{45, 52, 57, 60, 64}, 1.2f, 0, 14},
      {{50, 57, 62, 66}, 1.2f, 0, 14},
      {{52}, 0.6f, 0, 0},
      {{57}, 0.6f, 0, 0},
      {{62}, 0.7f, 0, 0},
      {{59, 64}, 0.8f, 0, 4},
      {{67}, 0.7f, 0, 0},
      {{71}, 0.7f, 0, 0},
      {{76}, 0.8f, 0, 0},
      {{81}, 0.8f, 0, 0},
  };
  return events;
}

const std::vector<Event>& bass_events() {
  static const std::vector<Event> events = {
      {{28}, 0.7f, 0, 0},    {{28}, 0.3f, 0.8f, 0}, {{31}, 0.6f, 0, 0}, {{33}, 0.7f, 0, 0},
      {{33}, 0.3f, 0.8f, 0}, {{35}, 0.5f, 0, 0},    {{36}, 0.7f, 0, 0}, {{38}, 0.6f, 0, 0},
      {{40}, 0.7f, 0, 0},    {{40}, 0.3f, 0.7f, 0}, {{43}, 0.6f, 0, 0}, {{45}, 0.6f, 0, 0},
      {{47}, 0.5f, 0, 0},    {{50}, 0.6f, 0, 0},    {{52}, 0.6f, 0, 0}, {{55}, 0.6f, 0, 0},
  };
  return events;
}

float note_hz(int note) { return 440.0f * std::exp2(float(note - 69) / 12.0f); }

float next_noise(std::uint32_t& state) {
  state = dsp::xorshift(state);
  return float(2.0 * double(state) / 4294967296.0 - 1.0);
}

}  // namespace

float active_rms_db(std::span<const float> x) {
  if (x.empty()) return -120;
  std::vector<double> power;
  power.reserve(x.size() / 1024 + 1);
  for (std::size_t at = 0; at < x.size(); at += 1024) {
    const std::size_t n = std::min<std::size_t>(1024, x.size() - at);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += double(x[at + i]) * x[at + i];
    power.push_back(sum / double(n));
  }
  std::vector<double> sorted = power;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  // The reference sits a twentieth of the way down the sorted blocks, so a few stray peaks can't
  // set the gate: with 100 blocks it is the sixth loudest, with fewer than 20 the loudest.
  const double floor = 0.001 * sorted[sorted.size() / 20];
  double mean = 0;
  std::size_t count = 0;
  for (const double p : power) {
    // The strict comparison drops digital silence too: if the reference block is zero the floor is
    // zero, and a zero block does not exceed it.
    if (p > floor) {
      mean += p;
      ++count;
    }
  }
  if (count == 0) return -200;
  return float(10 * std::log10(std::max(mean / double(count), 1e-20)));
}

// The filters start from rest on each call, so a performance has to go through in one piece;
// separate pieces would each restart the filter state at the join.
void pickup(std::span<float> x, bool bass, float rate) {
  dsp::Biquad lp, hp;
  lp.set(dsp::BiquadKind::LowPass, rate, bass ? 2600.0f : 3800.0f, bass ? 1.0f : 1.5f, 0);
  hp.set(dsp::BiquadKind::HighPass, rate, 25.0f, 0.707f, 0);
  for (float& v : x) v = hp.step(lp.step(v));
}

// A noise burst circulates in a delay line about one period long, losing level and treble on each
// trip. A note that runs past the buffer is cut at its end. The early returns come before any
// noise is drawn, so a skipped note leaves the generator where it was.
void pluck(std::span<float> buf, std::size_t offset, bool bass, std::uint32_t& noise, float rate, float freq,
           float level, float seconds, float mute) {
  if (offset >= buf.size() || freq <= 0 || rate <= 0) return;
  const double period = double(rate) / freq;
  const std::size_t whole = static_cast<std::size_t>(std::floor(period));
  const std::size_t line_len = static_cast<std::size_t>(std::ceil(period)) + 4;
  const std::size_t length = std::min<std::size_t>(
      static_cast<std::size_t>(std::max(0.0, std::floor(double(rate) * seconds))), buf.size() - offset);
  if (length == 0) return;

  // One period of noise is followed by one of zeros, which lets the two low-pass filters ring out
  // instead of stopping abruptly.
  std::vector<float> burst(2 * whole, 0.0f);
  const float two_pi = 2 * std::numbers::pi_v<float>;
  const float k1 = 1 - std::exp(-two_pi * 1.6f * freq / rate);
  const float fc = bass ? 1800.0f : 3000.0f;
  const float k2 = 1 - std::exp(-two_pi * fc * (1 - 0.6f * mute) / rate);
  const float scale = std::sqrt(float(period) / 40.0f);
  float y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < burst.size(); ++i) {
    const float x = i < whole ? next_noise(noise) : 0.0f;
    y1 += k1 * (x - y1);
    y2 += k2 * (y1 - y2);
    burst[i] = y2 * scale;
  }
  const std::size_t pick = static_cast<std::size_t>(std::floor(0.13 * period));
  // Subtracting a copy 13% of a period earlier notches the burst as the picking position does on a
  // string. The loop runs downwards so that burst[i - pick] is still unmodified when read.
  if (pick > 0)
    for (std::size_t i = whole; i-- > pick;) burst[i] -= burst[i - pick];

  const float r = std::clamp(std::pow(110.0f / freq, 0.25f), 0.5f, 1.6f);
  const float t60 = (bass ? 5.0f : 3.5f) * (1 - 0.93f * mute) * r;
  // Loop gain for one trip, set so the string falls 60 dB in t60 seconds. An open guitar note at
  // 110 Hz has r = 1 and t60 = 3.5, so 385 trips at about 0.982 each.
  const float g = std::pow(10.0f, float(-3.0 * period / (double(rate) * t60)));
  const float a = std::min(0.5f * mute + 0.18f, 0.8f);
  // The read distance is shortened on account of the loop filter's own lag. At 48 kHz, 440 Hz and
  // mute 0 the period is 109.09 and a is 0.18, giving 108.48: slot 108 blended with slot 109 at q
  // = 0.48.
  const double delay = period - 0.5 - 0.5 * a / std::max(1.0f - a, 0.2f);
  const std::size_t dw = static_cast<std::size_t>(std::max(0.0, std::floor(delay)));
  const float q = float(delay - std::floor(delay));
  const std::size_t tap = std::min<std::size_t>(
      static_cast<std::size_t>(std::floor((bass ? 0.17 : 0.21) * period)), line_len - 1);

  std::vector<float> line(line_len, 0.0f);
  std::vector<float> out(length);
  // Adding four line lengths keeps the unsigned index from going below zero, as back stays under
  // one length.
  const auto at = [&](std::size_t j, std::size_t back) { return line[(j + line_len * 4 - back) % line_len]; };
  float s = 0;
  for (std::size_t j = 0; j < length; ++j) {
    s = a * s + (1 - a) * ((1 - q) * at(j, dw % line_len) + q * at(j, (dw + 1) % line_len));
    const float v = g * s + (j < burst.size() ? burst[j] : 0.0f);
    line[j % line_len] = v;
    // Subtracting an earlier point of the string gives the comb colour of a pickup position; until
    // tap samples have passed, that slot still holds zero.
    out[j] = v - at(j, tap);
  }
  const std::size_t head = std::max<std::size_t>(std::min<std::size_t>(length, std::size_t(0.1f * rate)), 1);
  double sum = 0;
  for (std::size_t j = 0; j < head; ++j) sum += double(out[j]) * out[j];
  // The first 0.1 s is brought to an RMS of level × 0.1, so damped and ringing notes start equally
  // loud. The lower bound avoids dividing by zero.
  const float gain = level * 0.1f / std::max(float(std::sqrt(sum / double(head))), 1e-9f);
  for (std::size_t j = 0; j < length; ++j) buf[offset + j] += out[j] * gain;
}

// Only the first note of a chord decides. For a register of 82 to 330 Hz the limits are 49.2 and
// 561 Hz, so note 71 (494 Hz) stays and note 76 (659 Hz) goes.
std::vector<std::size_t> notes_in_register(std::span<const std::vector<int>> pitches,
                                           const std::optional<Register>& reg, std::size_t from,
                                           std::size_t to) {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < to; ++i) {
    const float f = note_hz(pitches[i].front());
    if (!reg || (f >= 0.6f * reg->first && f <= 1.7f * reg->second)) out.push_back(i);
  }
  return out;
}

Excitation built_in(bool bass, const std::optional<Register>& reg, float rate) {
  const std::vector<Event>& table = bass ? bass_events() : guitar_events();
  std::vector<const Event*> chosen;
  if (reg) {
    std::vector<std::vector<int>> pitches;
    pitches.reserve(table.size());
    for (const Event& e : table) pitches.push_back(e.notes);
    for (const std::size_t i : notes_in_register(pitches, reg, 0, table.size())) chosen.push_back(&table[i]);
  }
  // Also the path taken without a register, when nothing has been chosen yet.
  if (chosen.size() < 8) {
    chosen.clear();
    for (const Event& e : table) chosen.push_back(&e);
  }
  double total = 0;
  for (const Event* e : chosen) total += double(e->seconds) + 0.04;
  Excitation ex;
  ex.label = "built-in";
  ex.audio.assign(static_cast<std::size_t>(std::floor(double(rate) * total)) + 64, 0.0f);
  // A constant seed makes equal arguments give equal audio.
  std::uint32_t noise = 2654435769u;
  std::size_t c = 0;
  constexpr float accent[4] = {1.0f, 0.8f, 0.9f, 0.7f};
  const std::size_t fade = static_cast<std::size_t>(std::floor(0.02 * rate));
  const std::size_t gap = static_cast<std::size_t>(std::floor(0.04 * rate));
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    const Event& e = *chosen[k];
    const float n = float(e.notes.size());
    for (std::size_t i = 0; i < e.notes.size(); ++i) {
      // A later string starts later but is shortened by the same lag, so the strings of a chord
      // end together at the event's end.
      const float lag = e.strum_ms * float(i) * 0.001f;
      pluck(ex.audio, c + static_cast<std::size_t>(std::floor(rate * lag)), bass, noise, rate,
            note_hz(e.notes[i]), accent[k % 4] / std::sqrt(n), e.seconds - lag, e.mute);
    }
    const std::size_t len = static_cast<std::size_t>(std::floor(rate * e.seconds));
    const std::size_t m = std::min(fade, len);
    // Runs backwards from the event's last sample, which is multiplied by 0, up to nearly 1 at 20
    // ms before the end, so a string still ringing doesn't click into the gap.
    for (std::size_t i = 0; i < m && fade > 0; ++i) {
      const std::size_t idx = c + len - 1 - i;
      if (idx < ex.audio.size()) ex.audio[idx] *= float(i) / float(fade);
    }
    ex.segments.push_back({c, len, note_hz(e.notes.front())});
    c += len + gap;
  }
  pickup(ex.audio, bass, rate);
  // Measured after the pickup, since its filters change the level.
  const float gain = std::pow(10.0f, (-24 - active_rms_db(ex.audio)) / 20);
  for (float& v : ex.audio) v *= gain;
  return ex;
}

}  // namespace tonecast::excite
