#include "engine/commands/tone_net.h"

#include <cmath>
#include <cstring>

#include "engine/commands/tone_fix_cmd.h"

namespace tone_fix_cmd {

namespace {

constexpr std::size_t k_bands = 55;

double band_centre(std::size_t j) { return 30.0 * std::pow(2.0, (static_cast<double>(j) + 0.5) / 6.0); }

// The weights are set rather than trained: each complaint gets a contrast unit (the level
// of its range against an octave of neighbours either side, which is 0 dB for any smooth
// spectral tilt), a constant unit that carries its ordinary level, and a lean unit (upper
// half of the range against the lower half) for the frequency. The complaint's one-hot input
// opens its units (a +40 bias step) and holds the others far below zero, where GELU is 0;
// open units sit above +4, where GELU is the identity to within 1e-4. The second layer
// passes contrast and constant through and clamps the lean to the range's half-width with
// two steep units.
std::vector<float> build_weights() {
  std::vector<float> w(k_net_weights, 0.0f);
  const std::size_t in = k_net_inputs, hid = k_net_hidden;
  float* w1 = w.data();
  float* b1 = w1 + in * hid;
  float* w2 = b1 + hid;
  float* b2 = w2 + hid * hid;
  float* w3 = b2 + hid;
  float* b3 = w3 + k_net_outputs * hid;
  (void)b3;
  constexpr float k_open = 40.0f, k_floor = 12.0f, k_steep = 10.0f;
  for (std::size_t c = 0; c < k_complaints.size(); ++c) {
    const Complaint& row = k_complaints[c];
    const double sign = row.boost ? -1.0 : 1.0;
    std::vector<std::size_t> inside, around, lower, upper;
    const double centre = std::sqrt(row.low_hz * row.high_hz);
    for (std::size_t j = 0; j < k_bands; ++j) {
      const double f = band_centre(j);
      if (f >= row.low_hz && f <= row.high_hz) {
        inside.push_back(j);
        (f < centre ? lower : upper).push_back(j);
      } else if (f >= row.low_hz / 2.0 && f <= row.high_hz * 2.0) {
        around.push_back(j);
      }
    }
    // Inputs are (level - max) / 40 + 1, so 4 × a difference of inputs is tens of dB.
    const std::size_t a = 3 * c, k = 3 * c + 1, f = 3 * c + 2;
    for (std::size_t j : inside) w1[a * in + j] += static_cast<float>(sign * 4.0 / inside.size());
    for (std::size_t j : around) w1[a * in + j] -= static_cast<float>(sign * 4.0 / around.size());
    // Lean: 0.1 octave per dB, toward more of the complaint.
    for (std::size_t j : upper) w1[f * in + j] += static_cast<float>(sign * 4.0 / upper.size());
    for (std::size_t j : lower) w1[f * in + j] -= static_cast<float>(sign * 4.0 / lower.size());
    for (std::size_t u : {a, k, f}) {
      w1[u * in + k_bands + c] = k_open;
      b1[u] = k_floor - k_open;
    }
    // Layer 2: contrast and constant copied; the lean v = F - K clamped to ±h.
    const double h = std::log2(row.high_hz / row.low_hz) / 2.0;
    const std::size_t ca = 4 * c, ck = 4 * c + 1, p = 4 * c + 2, q = 4 * c + 3;
    w2[ca * hid + a] = 1.0f;
    w2[ck * hid + k] = 1.0f;
    for (std::size_t u : {p, q}) {
      w2[u * hid + f] = k_steep;
      w2[u * hid + k] = -k_steep + k_open / k_floor;
    }
    b2[p] = static_cast<float>(k_steep * h) - k_open;
    b2[q] = static_cast<float>(-k_steep * h) - k_open;
    // Outputs: estimate / 10 = contrast + ordinary / 10; octaves = clamp(lean).
    w3[0 * hid + ca] = 1.0f;
    w3[0 * hid + ck] = static_cast<float>(-1.0 + row.ordinary_db / 10.0 / k_floor);
    w3[1 * hid + p] = 1.0f / k_steep;
    w3[1 * hid + q] = -1.0f / k_steep;
    w3[1 * hid + ck] = static_cast<float>(-h / k_floor);
  }
  return w;
}

std::vector<std::uint8_t> encode(const std::vector<float>& w) {
  std::vector<std::uint8_t> out(w.size() * 4);
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &w[i], 4);
    for (int b = 0; b < 4; ++b)
      out[i * 4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
  }
  return out;
}

}  // namespace

std::span<const std::uint8_t> net_table() {
  static const std::vector<std::uint8_t> table = encode(build_weights());
  return table;
}

float gelu(float x) {
  const float zf = x / std::sqrt(2.0f);
  const double z = zf, t = 1.0 / (1.0 + 0.3275911 * std::fabs(z));
  const double poly =
      t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const double e = 1.0 - poly * std::exp(-z * z);
  const double erf = z < 0.0 ? -e : e;
  return static_cast<float>(0.5 * x * (1.0 + erf));
}

std::array<float, k_net_outputs> run_net(std::span<const float, k_net_inputs> input) {
  const std::span<const std::uint8_t> bytes = net_table();
  std::vector<float> w(k_net_weights);
  for (std::size_t i = 0; i < w.size(); ++i) {
    std::uint32_t bits = 0;
    for (int b = 0; b < 4; ++b)
      bits |= static_cast<std::uint32_t>(bytes[i * 4 + static_cast<std::size_t>(b)]) << (8 * b);
    std::memcpy(&w[i], &bits, 4);
  }
  const std::size_t in = k_net_inputs, hid = k_net_hidden;
  const float* w1 = w.data();
  const float* b1 = w1 + in * hid;
  const float* w2 = b1 + hid;
  const float* b2 = w2 + hid * hid;
  const float* w3 = b2 + hid;
  const float* b3 = w3 + k_net_outputs * hid;
  std::vector<float> h1(hid), h2(hid);
  for (std::size_t u = 0; u < hid; ++u) {
    float s = b1[u];
    for (std::size_t i = 0; i < in; ++i) s += w1[u * in + i] * input[i];
    h1[u] = gelu(s);
  }
  for (std::size_t u = 0; u < hid; ++u) {
    float s = b2[u];
    for (std::size_t i = 0; i < hid; ++i) s += w2[u * hid + i] * h1[i];
    h2[u] = gelu(s);
  }
  std::array<float, k_net_outputs> out{};
  for (std::size_t o = 0; o < k_net_outputs; ++o) {
    float s = b3[o];
    for (std::size_t i = 0; i < hid; ++i) s += w3[o * hid + i] * h2[i];
    out[o] = s;
  }
  return out;
}

}  // namespace tone_fix_cmd
