/*
 * Synthesises a small bass instrument and saves it as FLAC files plus a manifest. write_bass
 * drives the work: pluck and noise render mono float buffers at 48 kHz, write_samples derives a
 * distorted, smoothed second signal from a buffer and queues both, and sample_of turns the
 * returned paths into manifest entries. The audio waits in memory until write, which saves the
 * queued files first and the manifest last. The random numbers start from fixed seeds, so the same
 * arguments render the same material again.
 */
#include "engine/dsp/sampled/fixture.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/xorshift.h"

namespace dsp::sampled::fixture {

namespace fs = std::filesystem;

namespace {

constexpr double k_rate = 48000;

// Whole samples in `seconds`, multiplied in single precision: 0.12 s is 5760 samples, where the
// float 0.12 widened to double first would give 5759.
std::size_t frames(float seconds) { return std::size_t(seconds * float(k_rate)); }

// Noise source over a 32-bit state. The state must start non-zero, since an xorshift step maps
// zero to zero and the noise would stand still; the callers below set the lowest bit of the seed
// for that.
struct Xorshift {
  std::uint32_t x;
  float white() {
    x = xorshift(x);
    // The upper 24 bits divided by 2^24 give [0, 1), stretched to [-1, 1): an upper part of
    // 12582912 gives 0.75 and so 0.5.
    return float(double(x >> 8) / 16777216.0 * 2 - 1);
  }
};

void normalise(std::vector<float>& out, float level) {
  // The tiny starting peak keeps the division below defined when the buffer is silent.
  float p = 0.000000001f;
  for (float v : out) p = std::max(p, std::fabs(v));
  for (float& v : out) v *= level / p;
}

// One dynamic step: an inclusive velocity span and the peak level and brightness to render it
// with. The table below runs upwards without gaps, and the layers built from it inherit that.
struct VelLayer {
  std::uint8_t lo, hi;
  float level, brightness;
};
constexpr VelLayer k_layers[3] = {{1, 50, 0.18f, 0.15f}, {51, 100, 0.38f, 0.5f}, {101, 127, 0.7f, 0.95f}};
constexpr std::uint8_t k_opens[4] = {28, 33, 38, 43};
constexpr const char* k_names[4] = {"E", "A", "D", "G"};

format::Articulation articulation(std::string id, std::string name, std::string kind) {
  format::Articulation a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.kind = std::move(kind);
  return a;
}

format::Layer full_layer(std::vector<format::Sample> rr) { return {{1, 127}, std::move(rr)}; }

}  // namespace

std::vector<float> noise(std::uint32_t seed, float seconds, float cutoff, float q, float decay, float level) {
  const std::size_t n = frames(seconds);
  std::vector<float> out(n);
  // Coefficients of a state-variable filter: g is the prewarped cutoff, k the damping. The cutoff
  // has to stay below 24000 Hz, where the tangent has its pole, and q must not be zero.
  const double g = std::tan(M_PI * cutoff / k_rate), k = 1.0 / q, h = 1.0 / (1 + g * (g + k));
  double s1 = 0, s2 = 0;
  Xorshift rng{(seed * 2654435761u) | 1u};
  for (std::size_t i = 0; i < n; ++i) {
    const double w = rng.white();
    // The band-pass output, computed from both states before either is advanced below.
    const double v = h * s1 + g * h * (w - s2);
    // A 1 ms rise (48 samples), a 5 ms fall at the end (240 samples) and an exponential that
    // reaches 1/e after `decay` seconds.
    out[i] = float(std::min((double(i) + 1) / 48, 1.0) * std::min(double(n - i) / 240, 1.0) *
                   std::exp(-double(i) / (k_rate * decay)) * v);
    s2 = 2 * (s2 + g * v) - s2;
    s1 = 2 * v - s1;
  }
  // Scaling comes last, so the peak is that of the filtered and faded signal, whatever gain the
  // filter has.
  normalise(out, level);
  return out;
}

// Sums decaying sine partials, adds the optional noise attack, then scales and fades the sum. The
// seed matters without the burst too, because it also picks the plucking point.
std::vector<float> pluck(bool noise_burst, std::uint32_t seed, float note, float cents, float seconds,
                         float brightness, float level) {
  const std::size_t n = frames(seconds);
  std::vector<float> out(n, 0.0f);
  // Note 69 is 440 Hz; note 28 with 0 cents gives about 41.2 Hz.
  const double f0 = 440 * std::pow(2.0, (note + cents / 100 - 69) / 12.0);
  // Keeps the partials under 21600 Hz, below half the sample rate, so they do not alias: at 880 Hz
  // there are 24, the highest at 21120 Hz.
  const int partials = std::min(int(std::floor(21600 / f0)), 48);
  // Plucking point as a fraction of the string: 0.18, 0.22 or 0.26. Partials with a node near it
  // come out weak through the sine below.
  const double p = 0.18 + (seed % 3) * 0.04;
  // Brighter strings lose less level and less decay time towards the high partials: r goes from
  // 2.2 to 1.1 and d from 1.2 to 0.6 as brightness goes from 0 to 1.
  const double r = 2.2 - 1.1 * brightness;
  const double d = 1.2 - 0.6 * brightness;
  // Decay time of the fundamental in seconds: 2.11 for note 28, and 1.6 from note 45 upwards.
  const double T = std::max(45 - double(note), 0.0) * 0.03 + 1.6;
  for (int k = 1; k <= partials; ++k) {
    const double a = std::fabs(std::sin(k * M_PI * p)) / std::pow(double(k), r);
    if (a < 0.0001) continue;
    const double decay = T / (1 + (k - 1) * 0.45 * d);
    const double q = std::exp(-1 / (decay * k_rate));
    const double w = 2 * M_PI * f0 * k / k_rate;
    // Multiplying by this unit rotation advances the phase by one sample and spares a sine call
    // per sample. The imaginary part starts at zero, so the partial does too.
    const std::complex<double> rot(std::cos(w), std::sin(w));
    std::complex<double> z(1, 0);
    double amp = a;
    for (std::size_t i = 0; i < n; ++i) {
      out[i] += float(amp * z.imag());
      z *= rot;
      amp *= q;
    }
  }
  if (noise_burst) {
    Xorshift rng{(seed * 747796405u + 2891336453u) | 1u};
    double y = 0;
    // The burst lasts 6 ms at most, smoothed by a one-pole low-pass that opens with brightness. It
    // is added before the peak is measured, so the scaling covers string and burst together.
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 288); ++i) {
      y += (0.15 + 0.6 * brightness) * (rng.white() - y);
      out[i] += float(y * 0.35 * (1 - double(i) / 288));
    }
  }
  float P = 0.000000001f;
  for (float v : out) P = std::max(P, std::fabs(v));
  // The fade-in takes 0.5 ms with the burst, which keeps its attack, and 4 ms without it. The
  // fades follow the scaling and can only lower a sample.
  const double A = noise_burst ? 24 : 192;
  for (std::size_t i = 0; i < n; ++i)
    out[i] =
        float(out[i] * (level / P) * std::min((double(i) + 1) / A, 1.0) * std::min(double(n - i) / 384, 1.0));
  return out;
}

MicFiles write_samples(const std::string& name, const std::vector<float>& di, std::vector<Pending>& pending) {
  std::vector<float> amp(di.size());
  double s = 0;
  for (std::size_t i = 0; i < di.size(); ++i) {
    // Soft clipping into a one-pole low-pass. The clipped value stays within ±0.5, and so does the
    // smoothed one.
    s += (0.5 * std::tanh(3 * double(di[i])) - s) * 0.25022292;
    amp[i] = float(s);
  }
  const std::string di_path = "samples/" + name + "-di.flac";
  const std::string amp_path = "samples/" + name + "-amp.flac";
  pending.push_back({di_path, di});
  pending.push_back({amp_path, std::move(amp)});
  return {{"di", di_path}, {"amp", amp_path}};
}

format::Sample sample_of(const MicFiles& files, float tune_cents) {
  format::Sample s;
  for (const auto& [mic, path] : files) s.files[mic] = path;
  s.tune_cents = tune_cents;
  return s;
}

util::Result<fs::path> write(const fs::path& folder, const format::Manifest& manifest,
                             const std::vector<Pending>& pending) {
  std::error_code ec;
  // Creates the instrument folder along with `samples`, which the queued paths lead into.
  fs::create_directories(folder / "samples", ec);
  if (ec) return util::fail(ec.message());
  for (const Pending& p : pending) {
    const std::vector<float> channels[1] = {p.samples};
    if (auto st = breaker::library::write_flac24((folder / p.path).string(), channels, 48000); !st)
      return util::fail(st.error());
  }
  // The manifest goes last because write_bass takes its presence as the sign of a finished
  // instrument: if an audio file fails in a new folder, the next call starts over.
  if (auto st = manifest.write(folder); !st) return util::fail(st.error());
  return folder;
}

util::Result<fs::path> write_bass(const fs::path& parent) {
  const fs::path folder = parent / "fixture-bass";
  if (format::is_file(format::manifest_path(folder))) return folder;
  std::vector<Pending> pending;
  format::Manifest m;
  m.id = "fixture-bass";
  m.name = "Fixture Bass";
  m.profile = "fretted";
  m.family = "bass";
  m.tags = {"test", "synthesized"};
  m.about = "Synthesized four-string bass for tests and screenshots.";
  m.license = "CC0-1.0";
  m.source = "Tembrix";
  m.outputs = {"di", "amp"};
  // From the open E string, 28, to fret 20 of the G string, 43 + 20 = 63. The keyswitches 24 to 26
  // lie below it and take no playable note.
  m.range = {28, 63};
  format::Fretted fretted;
  for (int s = 0; s < 4; ++s) fretted.strings.push_back({k_names[s], k_opens[s]});
  fretted.frets = 20;
  m.fretted = fretted;
  m.play = {{"blend", 0.25}, {"release_ms", 90}};
  m.made = {{"by", "fixture"}};

  // Recipe for one plucked articulation: `frets` must ascend for the key ranges below, and
  // `layers` holds indexes into k_layers.
  struct Plucked {
    const char* id;
    const char* name;
    std::vector<int> frets;
    std::vector<int> layers;
    int round_robins;
    float seconds, offset;
    std::uint8_t keyswitch;
  };
  const Plucked plucked[2] = {{"finger", "Fingered", {0, 5, 10, 15}, {0, 1, 2}, 2, 1.4f, 0, 24},
                              {"pick", "Pick", {0, 7, 14}, {1, 2}, 1, 1.0f, 0.35f, 25}};
  for (const Plucked& pa : plucked) {
    format::Articulation a = articulation(pa.id, pa.name, "sustain");
    a.keyswitch = pa.keyswitch;
    for (int s = 0; s < 4; ++s) {
      const int open = k_opens[s];
      for (std::size_t j = 0; j < pa.frets.size(); ++j) {
        const int f = pa.frets[j];
        format::Zone z;
        z.root = std::uint8_t(open + f);
        // Neighbouring zones split at the midpoint between their frets. Frets 0, 5, 10 and 15
        // cover 0..2, 3..7, 8..12 and 13..20, without gap or overlap.
        const int lo = j == 0 ? open : open + (pa.frets[j - 1] + f) / 2 + 1;
        const int hi = j + 1 == pa.frets.size() ? open + 20 : open + (f + pa.frets[j + 1]) / 2;
        z.keys = std::array<std::uint8_t, 2>{std::uint8_t(lo), std::uint8_t(hi)};
        z.position = format::Position{std::uint8_t(s), std::uint8_t(f)};
        for (std::size_t li = 0; li < pa.layers.size(); ++li) {
          const VelLayer& vl = k_layers[pa.layers[li]];
          format::Layer layer;
          // The lowest layer is widened down to velocity 1: the pick starts with the 51..100
          // layer, which becomes 1..100.
          layer.vel = {li == 0 ? std::uint8_t(1) : vl.lo, vl.hi};
          for (int r = 0; r < pa.round_robins; ++r) {
            // The second round robin is rendered 15 cents sharp, and the same figure goes into the
            // manifest as its tuning.
            const float cents = r == 1 ? 15.0f : 0.0f;
            // Distinct within an articulation. The layer adds a multiple of 3, so the velocity
            // layers of one spot share the plucking point.
            const auto seed = std::uint32_t(100 * s + 10 * int(j) + 3 * int(li) + r + 7);
            const auto di = pluck(true, seed, float(open + f), cents, pa.seconds,
                                  std::min(pa.offset + vl.brightness, 1.0f), vl.level);
            const std::string name = std::string(pa.id) + "-s" + std::to_string(s) + "-f" +
                                     std::to_string(f) + "-v" + std::to_string(li) + "-r" + std::to_string(r);
            layer.rr.push_back(sample_of(write_samples(name, di, pending), cents));
          }
          z.layers.push_back(std::move(layer));
        }
        a.zones.push_back(std::move(z));
      }
    }
    m.articulations.push_back(std::move(a));
  }

  format::Articulation dead = articulation("dead", "Dead note", "oneshot");
  dead.keyswitch = 26;
  for (int s = 0; s < 4; ++s) {
    const int open = k_opens[s];
    std::vector<format::Sample> rr;
    for (int r = 0; r < 2; ++r) {
      auto di = pluck(true, std::uint32_t(900 + 3 * s + r), float(open + 5), 0, 0.18f, 0.2f, 0.4f);
      const double n = double(di.size());
      for (std::size_t i = 0; i < di.size(); ++i)
        di[i] = float(di[i] * std::exp(-double(i) / 1200) * std::min((n - double(i)) / 200, 1.0));
      rr.push_back(
          sample_of(write_samples("dead-s" + std::to_string(s) + "-r" + std::to_string(r), di, pending), 0));
    }
    format::Zone z;
    z.root = std::uint8_t(open + 5);
    z.keys = std::array<std::uint8_t, 2>{std::uint8_t(open), std::uint8_t(open + 20)};
    z.position = format::Position{std::uint8_t(s), 5};
    z.layers.push_back(full_layer(std::move(rr)));
    dead.zones.push_back(std::move(z));
  }
  m.articulations.push_back(std::move(dead));

  // The interval leads from the sounding note to the one before it: a hammer on fret 3 comes from
  // fret 1, a pull from fret 5. The audio arguments do not depend on it, so both articulations
  // hold equal audio under different names.
  for (const auto& [id, interval] : {std::pair<std::string, int>{"hammer", -2}, {"pull", 2}}) {
    format::Articulation a =
        articulation(id, std::string(1, char(id[0] - 'a' + 'A')) + id.substr(1), "legato");
    a.for_ = "finger";
    a.via = id;
    for (int s = 0; s < 4; ++s) {
      const int open = k_opens[s];
      for (int f : {3, 10}) {
        const auto di = pluck(false, std::uint32_t(500 + 5 * s + f), float(open + f), 0, 1.2f, 0.35f, 0.4f);
        format::Zone z;
        z.root = std::uint8_t(open + f);
        // The zone at fret 3 covers frets 1 to 6, the one at fret 10 covers 7 to 20.
        z.keys = f == 3 ? std::array<std::uint8_t, 2>{std::uint8_t(open + 1), std::uint8_t(open + 6)}
                        : std::array<std::uint8_t, 2>{std::uint8_t(open + 7), std::uint8_t(open + 20)};
        z.position = format::Position{std::uint8_t(s), std::uint8_t(f)};
        z.from = std::uint8_t(open + f + interval);
        const std::string name = id + "-s" + std::to_string(s) + "-f" + std::to_string(f);
        z.layers.push_back(full_layer({sample_of(write_samples(name, di, pending), 0)}));
        a.zones.push_back(std::move(z));
      }
    }
    m.articulations.push_back(std::move(a));
  }

  format::Articulation release = articulation("release", "String release", "release");
  release.for_ = "finger";
  for (int s = 0; s < 4; ++s) {
    const auto di = noise(std::uint32_t(40 + s), 0.12f, 90.0f + 15.0f * float(s), 1.2f, 0.03f, 0.12f);
    format::Zone z;
    z.root = std::uint8_t(k_opens[s] + 5);
    z.position = format::Position{std::uint8_t(s), 5};
    z.layers.push_back(
        full_layer({sample_of(write_samples("release-s" + std::to_string(s), di, pending), 0)}));
    release.zones.push_back(std::move(z));
  }
  m.articulations.push_back(std::move(release));

  for (const auto& [id, on, seconds, cutoff] :
       {std::tuple<std::string, std::string, float, float>{"fret-noise", "shift", 0.09f, 2800.0f},
        {"slide-noise", "slide", 0.22f, 1600.0f}}) {
    std::string name = id;
    std::replace(name.begin(), name.end(), '-', ' ');
    format::Articulation a = articulation(id, name, "noise");
    a.on = on;
    const auto di = noise(77, seconds, cutoff, 3, 0.4f * seconds, 0.08f);
    format::Zone z;
    // These noises have no pitch, so the root is 0 and no keys are given.
    z.root = 0;
    z.layers.push_back(full_layer({sample_of(write_samples(id, di, pending), 0)}));
    a.zones.push_back(std::move(z));
    m.articulations.push_back(std::move(a));
  }
  return write(folder, m, pending);
}

}  // namespace dsp::sampled::fixture
