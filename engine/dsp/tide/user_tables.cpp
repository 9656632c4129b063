/*
 * Turns spectra into packed user wavetable records and back, and makes such spectra from lists of
 * partials or from a pitched recording. from_spectra_harm and spectra are a pair: one writes each
 * harmonic as 4 bytes, the other reads the same layout, so a change to either must be made in
 * both. to_json and from_json carry the record without decoding it; limits on frames and harmonics
 * are applied where the numbers are used. The last functions decode a record, normalise its frames
 * and pass them to the table and display builders. Nothing here keeps state between calls.
 */
#include "engine/dsp/tide/user_tables.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/base64/base64.h"
#include "engine/dsp/constants.h"

namespace dsp::tide::recipes {

namespace {

std::size_t clamp_frames(std::size_t f) { return std::clamp<std::size_t>(f, 1, 32); }
// Bin 0 is DC and is never packed, which leaves harmonics 1 to 1023 of a 1024-bin spectrum.
std::size_t clamp_harm(std::size_t h) { return std::clamp<std::size_t>(h, 1, 1023); }

// Low byte first, so 0x1234 is stored as 34 12; bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

}  // namespace

UserTable UserTable::from_spectra_harm(std::string name, std::string about,
                                       std::span<const tables::Spectrum> spectra, std::size_t harm) {
  UserTable t;
  t.name = std::move(name);
  t.about = std::move(about);
  const std::size_t h = clamp_harm(harm);
  t.harm = h;
  t.frames = spectra.empty() ? 1 : std::min<std::size_t>(spectra.size(), 32);
  // With no spectra the record has one frame and empty data, which spectra() reads back as a
  // single silent frame.
  if (spectra.empty()) return t;
  // The tiny floor keeps the division below defined when every bin is silent; all amplitudes then
  // pack as 0.
  float peak = 1e-9f;
  for (const auto& s : spectra) {
    const std::size_t top = std::min(h, s.empty() ? 0 : s.size() - 1);
    for (std::size_t n = 1; n <= top; ++n) peak = std::max(peak, std::abs(s[n]));
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::size_t(t.frames) * h * 4);
  for (std::size_t f = 0; f < t.frames; ++f) {
    const auto& s = spectra[f];
    for (std::size_t n = 1; n <= h; ++n) {
      // A spectrum shorter than h is padded with zero bins, so every frame takes exactly h records
      // and offsets can be computed.
      const std::complex<float> bin = n < s.size() ? s[n] : std::complex<float>{};
      const float rel = std::clamp(std::abs(bin) / peak, 0.0f, 1.0f);
      const auto amp = std::min<std::uint32_t>(std::uint32_t(std::round(rel * 65535.0f)), 65535);
      // atan2 gives -pi to pi; the stored fraction needs 0 to one turn, so negative angles are
      // raised by a turn.
      float phase = std::fmod(std::atan2(bin.imag(), bin.real()), kTwoPi);
      if (phase < 0) phase += kTwoPi;
      // A quarter turn gives about 16384. A phase that rounds up to a full turn would give 65536,
      // which the modulo wraps to 0, the same angle.
      const auto ph = std::uint32_t(std::int64_t(phase / kTwoPi * 65536.0f)) % 65536u;
      put16(bytes, amp);
      put16(bytes, ph);
    }
  }
  t.data = base64::encode(bytes);
  return t;
}

std::vector<tables::Spectrum> UserTable::spectra() const {
  // Failed decoding leaves an empty byte list, so every record fails the length test below and its
  // bin stays zero.
  const std::vector<std::uint8_t> bytes = base64::decode(data).value_or(std::vector<std::uint8_t>{});
  const std::size_t f_count = clamp_frames(frames), h = clamp_harm(harm);
  std::vector<tables::Spectrum> out(f_count, tables::Spectrum(tables::kBins));
  for (std::size_t f = 0; f < f_count; ++f) {
    for (std::size_t n = 1; n <= h; ++n) {
      // Records lie frame by frame from harmonic 1: with h = 3, frame 1, harmonic 2 starts at byte
      // 4 * (3 + 2 - 1) = 16.
      const std::size_t at = 4 * (f * h + n - 1);
      if (at + 4 > bytes.size()) break;
      // Amplitude divides by 65535 so that the top code is exactly 1; phase divides by 65536
      // because that code would already be the next turn.
      const float a = float(bytes[at] | (bytes[at + 1] << 8)) / 65535.0f;
      const float phi = float(bytes[at + 2] | (bytes[at + 3] << 8)) * kTwoPi / 65536.0f;
      out[f][n] = {a * std::cos(phi), a * std::sin(phi)};
    }
  }
  return out;
}

nlohmann::ordered_json to_json(const UserTable& t) {
  // ordered_json keeps insertion order; the plain json type would sort the keys.
  nlohmann::ordered_json j;
  j["name"] = t.name;
  j["about"] = t.about;
  j["frames"] = t.frames;
  j["harm"] = t.harm;
  j["data"] = t.data;
  return j;
}

util::Result<UserTable> from_json(const nlohmann::json& value) {
  // The compact form: the five values in their order.
  nlohmann::json j = value;
  // Rewritten as an object so that both forms pass the same checks. An array of any other length
  // stays an array and is refused next.
  if (value.is_array() && value.size() == 5)
    j = {{"name", value[0]},
         {"about", value[1]},
         {"frames", value[2]},
         {"harm", value[3]},
         {"data", value[4]}};
  if (!j.is_object()) return util::fail("a user wavetable is an object");
  UserTable t;
  // Presence is checked for all five keys before any type, so a missing field is reported ahead of
  // a wrong type.
  for (const char* key : {"name", "about", "frames", "harm", "data"})
    if (!j.contains(key)) return util::fail(std::string("missing field `") + key + "`");
  for (const char* key : {"name", "about", "data"})
    if (!j[key].is_string()) return util::fail(std::string("field `") + key + "` has the wrong type");
  // Parsed from text, 8 passes while -1 and 8.0 are refused.
  for (const char* key : {"frames", "harm"})
    if (!j[key].is_number_unsigned())
      return util::fail(std::string("field `") + key + "` has the wrong type");
  t.name = j["name"].get<std::string>();
  t.about = j["about"].get<std::string>();
  t.data = j["data"].get<std::string>();
  // Kept as written; used as 1..32 and 1..1023.
  t.frames = j["frames"].get<std::uint64_t>();
  t.harm = j["harm"].get<std::uint64_t>();
  return t;
}

std::vector<tables::Spectrum> partial_spectra(std::span<const std::vector<float>> keys, std::size_t frames) {
  const std::size_t f_count = std::max<std::size_t>(frames, 1);
  std::vector<tables::Spectrum> out(f_count, tables::Spectrum(tables::kBins));
  if (keys.empty()) return out;
  // n counts from 1 and the list from 0, so n must not be 0. Harmonics past the end of a short
  // list read as silent.
  const auto amp = [&](std::size_t k, std::size_t n) {
    return n - 1 < keys[k].size() ? keys[k][n - 1] : 0.0f;
  };
  for (std::size_t i = 0; i < f_count; ++i) {
    for (std::size_t n = 1; n <= 256; ++n) {
      float a;
      if (keys.size() == 1) {
        a = amp(0, n);
      } else {
        // The frame's place among the keys: with 3 keys and 5 frames, frame 3 gives 3 / 4 * 2 =
        // 1.5, halfway between keys 1 and 2.
        const float p = f_count == 1 ? 0.0f : float(i) / float(f_count - 1) * float(keys.size() - 1);
        // The last frame lands on the last key; capping k one below it gives u = 1 and keeps k + 1
        // in range.
        const std::size_t k = std::min<std::size_t>(std::size_t(std::floor(p)), keys.size() - 2);
        const float u = p - float(k);
        a = amp(k, n) + u * (amp(k + 1, n) - amp(k, n));
      }
      tables::add_amp(out[i], n, a);
    }
  }
  return out;
}

namespace {

// A voiced pitch-track value: where it lies in the samples and its fundamental.
struct Point {
  double position;
  float f0;
};

// The pitch track's values between 30 Hz and 2 kHz, in order, each at its hop's sample.
std::vector<Point> voiced_points(std::span<const float> pitch, std::size_t hop) {
  std::vector<Point> points;
  for (std::size_t i = 0; i < pitch.size(); ++i)
    if (pitch[i] > 30.0f && pitch[i] < 2000.0f) points.push_back({double(i) * double(hop), pitch[i]});
  return points;
}

}  // namespace

// Each frame takes four periods around a voiced point, stretched to 4096 samples. Four whole
// cycles then fill the transform, so harmonic h falls on bin 4h whatever the pitch.
util::Result<std::vector<tables::Spectrum>> resynth_spectra_harm(std::span<const float> samples,
                                                                 std::span<const float> pitch,
                                                                 std::size_t hop, std::size_t frames,
                                                                 std::size_t harm, float sample_rate) {
  const std::vector<Point> points = voiced_points(pitch, hop);
  if (points.size() <= 3)
    return util::fail(
        "no steady pitch found: this needs a sung or played note (one voice, not a chord or drums)");
  const std::size_t f_count = clamp_frames(frames);
  constexpr std::size_t kN = 4096;
  std::vector<std::complex<float>> buf(kN);
  std::vector<tables::Spectrum> out;
  const std::size_t v = points.size();
  for (std::size_t j = 0; j < f_count; ++j) {
    // Point (v - 1) * p with p = 0.5 for one frame, else 0.1 + 0.8 j / (F - 1), in whole
    // numbers: in floats an exact product such as 63 can come out a hair below and pick 62.
    const std::size_t pick =
        f_count == 1 ? (v - 1) / 2 : ((f_count - 1) + 8 * j) * (v - 1) / (10 * (f_count - 1));
    // With 64 voiced points and 5 frames the picks are 6, 18, 31, 44 and 56.
    const Point& pt = points[pick];
    const double period = double(sample_rate) / double(pt.f0);
    const double start = pt.position - 2.0 * period;
    // A window that would leave the recording is skipped, so the result can hold fewer frames than
    // asked for. The 2 extra samples leave room for the i0 + 1 read.
    if (start < 0 || start + 4.0 * period + 2.0 >= double(samples.size())) continue;
    for (std::size_t k = 0; k < kN; ++k) {
      const double at = start + 4.0 * period * double(k) / double(kN);
      const auto i0 = std::size_t(at);
      const float u = float(at - double(i0));
      const float s = samples[i0] + u * (samples[i0 + 1] - samples[i0]);
      // A Hann window spreads a steady harmonic only one bin to each side, which stays clear of
      // its neighbours four bins away.
      const float w = 0.5f - 0.5f * std::cos(kTwoPi * float(k) / float(kN));
      buf[k] = {s * w, 0.0f};
    }
    tables::fft(buf, false);
    const float ref = std::arg(buf[4]);
    // Harmonics stop at 0.45 of the sample rate: at 48 kHz a 250 Hz note keeps 86 at most.
    const std::size_t m = std::min<std::size_t>({std::size_t(0.45f * sample_rate / pt.f0), harm, 1023});
    tables::Spectrum frame(tables::kBins);
    for (std::size_t h = 1; h <= m && 4 * h < kN; ++h) {
      const float mag = std::abs(buf[4 * h]);
      // Moving a wave in time turns harmonic h by h times the fundamental's turn. Taking off h *
      // ref therefore keeps the waveform's shape and puts the fundamental of every frame at the
      // same phase, -pi/2.
      const float phase = std::arg(buf[4 * h]) - float(h) * ref - std::numbers::pi_v<float> / 2.0f;
      frame[h] = std::polar(mag, phase);
    }
    out.push_back(std::move(frame));
  }
  if (out.empty()) return util::fail("the pitched part of this audio is too short to cut into periods");
  return out;
}

}  // namespace dsp::tide::recipes

namespace dsp::tide::tables {

namespace {
// The table and the display both start from these frames, so the panel draws the same levels that
// are played.
std::vector<Spectrum> normalised(const recipes::UserTable& table) {
  std::vector<Spectrum> s = table.spectra();
  for (auto& frame : s) frame = normalise(std::move(frame));
  return s;
}
}  // namespace

std::shared_ptr<const Table> get_user(const recipes::UserTable& table) { return build(normalised(table)); }

std::shared_ptr<const Display> display_user(const recipes::UserTable& table) {
  return build_display(normalised(table));
}

}  // namespace dsp::tide::tables
