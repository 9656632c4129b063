/*
 * Translates a slot's knob values into a device type and parameter map, builds the matching
 * processors and runs them over audio in place. `Slot::engine` is the single source of that
 * translation: `Slot::make` takes the type from it, while `Running::unit` and `Running::update`
 * take the parameters. Units are tied to their slots by id, so each block looks its slot up again
 * in the chain it is given and obeys that slot's current on flag. `Drive` and `Eq3` are
 * implemented here, and the other types come from the device registry.
 */
#include "engine/dsp/tonecast/units.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/registry.h"

namespace tonecast::chain {
namespace {

// Searches pre before post, so if an id occurred in both, the pre slot would win. Null means the
// chain no longer has the slot, and callers then leave the unit alone.
const Slot* slot_by_id(const Chain& chain, std::uint32_t id) noexcept {
  for (const Slot& s : chain.pre)
    if (s.id == id) return &s;
  for (const Slot& s : chain.post)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

// An unknown kind falls through every branch and returns an empty type, which `make` turns into
// null. Knobs divided by 100 are percentages that the device takes as a fraction.
std::pair<std::string, dsp::ParamMap> Slot::engine() const {
  const std::string& k = kind;
  const auto g = [this](std::string_view knob) { return get(knob); };
  dsp::ParamMap m;
  std::string type;
  if (k == "overdrive") {
    type = "overdrive";
    m = {{"drive", g("drive")}, {"tone", g("tone")}, {"level", g("level")}};
  } else if (k == "fuzz") {
    type = "fuzz";
    m = {{"fuzz", g("fuzz")}, {"tone", g("tone")}, {"level", g("level")}};
  } else if (k == "graphic_eq") {
    type = "graphic_eq";
    m = {{"low", g("low")}, {"mid", g("mid")}, {"high", g("high")}};
  } else if (k == "squeeze") {
    type = "compressor";
    // One knob moves three values together, so more sustain means a lower threshold, a higher
    // ratio and more makeup. At sustain 5, s is 0.5: threshold -22 dB, ratio 6, makeup 7 dB plus
    // the level knob.
    const double s = g("sustain") / 10;
    m = {{"threshold_db", -36 * s - 4},
         {"ratio", 4 * s + 4},
         {"attack_ms", g("attack")},
         {"release_ms", 180},
         {"knee_db", 8},
         {"makeup_db", 14 * s + g("level")},
         {"mix", 1}};
  } else if (k == "gate") {
    type = "gate";
    m = {{"threshold_db", g("threshold")},
         {"range_db", -70},
         {"attack_ms", 0.5},
         {"hold_ms", 25},
         {"release_ms", g("release")}};
  } else if (k == "chorus") {
    type = "chorus";
    // The depth knob's 0 to 100 spans 0 to 6 ms, so 50 gives 3 ms.
    m = {{"rate_hz", g("rate")},
         {"depth_ms", g("depth") * 6 / 100},
         {"delay_ms", 9},
         {"feedback", 0},
         {"mix", g("mix") / 100}};
  } else if (k == "phaser") {
    type = "phaser";
    m = {{"stages", 4},
         {"rate_hz", g("rate")},
         {"sync", 0},
         {"depth", g("depth") / 100},
         {"feedback", g("feedback") / 100},
         {"center_hz", 900},
         {"spread", 60},
         {"mix", 0.5}};
  } else if (k == "flanger") {
    type = "flanger";
    m = {{"delay_ms", 3},
         {"rate_hz", g("rate")},
         {"sync", 0},
         {"depth", g("depth") / 100},
         {"feedback", g("feedback") / 100},
         {"through_zero", 0},
         {"spread", 40},
         {"mix", 0.5}};
  } else if (k == "tremolo") {
    type = "tremolo";
    m = {{"rate_hz", g("rate")}, {"sync", 0}, {"depth", g("depth") / 100}, {"shape", 0}, {"phase", 0},
         {"smooth_ms", 2},       {"mix", 1}};
  } else if (k == "echo") {
    type = "delay";
    m = {{"time_ms", g("time")}, {"sync", 0},        {"feedback", g("feedback") / 100},
         {"low_cut", 120},       {"high_cut", 5500}, {"mix", g("mix") / 100},
         {"style", 1},           {"width", 1.2}};
  } else if (k == "hall") {
    type = "reverb";
    m = {{"size", g("size") / 100}, {"decay_s", g("decay")}, {"mix", g("mix") / 100}, {"algo", 2},
         {"low_cut", 180},          {"high_cut", 9000},      {"predelay_ms", 18}};
  }
  return {type, std::move(m)};
}

std::unique_ptr<dsp::Processor> Slot::make() const {
  // The type decides the class, not the slot's kind: "squeeze" becomes "compressor" and "echo"
  // becomes "delay" before the registry sees them.
  const std::string type = engine().first;
  if (type.empty()) return nullptr;
  if (type == "overdrive") return std::make_unique<Drive>(false);
  if (type == "fuzz") return std::make_unique<Drive>(true);
  if (type == "graphic_eq") return std::make_unique<Eq3>();
  return dsp::create(type);
}

void Drive::prepare(float sample_rate, std::uint32_t) {
  rate_ = sample_rate;
  // Both sides get identical oversamplers and filters here, and the reset that follows clears
  // their state, which the shared-side shortcut in `process` depends on.
  for (Side& s : sides_) s.over.set(2, sample_rate);
  tone_filters();
  reset();
}

void Drive::tone_filters() noexcept {
  using K = dsp::BiquadKind;
  for (Side& s : sides_) {
    if (fuzz_) {
      s.pre.set(K::HighPass, rate_, 60, 0.7f, 0);
      s.lp900.set(K::LowPass, rate_, 900, 0.6f, 0);
      s.hp1100.set(K::HighPass, rate_, 1100, 0.6f, 0);
      s.tone.set(K::LowPass, rate_, 9000, 0.7f, 0);
    } else {
      s.pre.set(K::HighPass, rate_, 720, 0.5f, 0);
      s.mid.set(K::Peak, rate_, 750, 0.8f, 4);
      // The square gives the dark end of the knob finer control: 900 Hz at 0, 2425 Hz at half,
      // 7000 Hz at full.
      s.tone.set(K::LowPass, rate_, 900 + 6100 * tone_ * tone_, 0.7f, 0);
    }
  }
}

void Drive::set_params(const dsp::ParamMap& params) noexcept {
  const double p = std::clamp(dsp::param_or(params, fuzz_ ? "fuzz" : "drive", 5) / 10, 0.0, 1.0);
  // The gain is exponential in the knob, so equal turns give equal ratios. Overdrive runs from 1.5
  // to 60 and fuzz from 8 to 480; at knob 5 they give about 9.5 and 62.
  gain_ = static_cast<float>(fuzz_ ? 8 * std::pow(60.0, p) : 1.5 * std::pow(40.0, p));
  const float tone = static_cast<float>(std::clamp(dsp::param_or(params, "tone", 5) / 10, 0.0, 1.0));
  level_ = static_cast<float>(std::pow(10.0, dsp::param_or(params, "level", 0) / 20));
  // Filters are redesigned only when the tone really moves. `tone_` keeps the last designed value,
  // so a slow drift of tiny steps still adds up and passes the threshold.
  if (std::fabs(tone - tone_) > 0.0001f) {
    tone_ = tone;
    tone_filters();
  }
}

void Drive::reset() noexcept {
  // Valid because the loop below leaves both sides with the same cleared state.
  twin_ = true;
  for (Side& s : sides_) {
    s.over.clear();
    for (dsp::Biquad* b : {&s.pre, &s.mid, &s.tone, &s.lp900, &s.hp1100}) b->clear();
    s.dc_x = s.dc_y = 0;
  }
}

void Drive::run(std::span<float> buf, Side& side, std::size_t n, float g0, float g1) noexcept {
  const float denom = static_cast<float>(std::max<std::size_t>(n, 1));
  for (std::size_t j = 0; j < n; ++j) {
    const float x = buf[j];
    // Ramps the gain across the block to avoid a step at its edge. From 4 to 8 over four samples
    // it gives 5, 6, 7, 8, so the last sample lands exactly on g1, where the next block starts.
    const float gain = g0 + (g1 - g0) * float(j + 1) / denom;
    const float h = side.pre.step(x);
    float m = 0;
    for (std::uint64_t k = 0; k < 2; ++k) {
      const float in = fuzz_ ? h : side.mid.step(h);
      const float u = side.over.upsample(k, in);
      float t;
      if (fuzz_) {
        // The bias makes the clipping lopsided: once it is subtracted again, the limits are -0.73
        // and +0.67. Silence still maps to zero, since 0.18 - 0.18 is 0.
        const float c = std::clamp(gain * u + 0.18f, -0.55f, 0.85f);
        t = dsp::fast_tanh(1.2f * (c - 0.18f));
      } else {
        const float w = gain * u;
        // The square root compresses before the outer tanh saturates, so the knee is gradual. For
        // w = 8 the argument is about 0.1 + 0.9 * 8 / 3 = 2.5, giving roughly 0.99.
        t = dsp::fast_tanh(0.1f * dsp::fast_tanh(w) + 0.9f * w / std::sqrt(std::fabs(w) + 1));
      }
      // The tiny offset keeps the filter states out of denormal range, where arithmetic can become
      // very slow; `dc_y` below gets the same treatment.
      const float d = side.over.downsample(t + 1e-20f);
      // Two oversampled results come out for each input sample and the first is kept, which brings
      // the signal back to the device rate.
      if (k == 0) m = d;
    }
    // DC blocker, needed because the lopsided fuzz clipping produces an offset. The 0.995 pole
    // puts its corner near 38 Hz at 48 kHz, and the corner scales with the rate.
    const float y = m - side.dc_x + 0.995f * side.dc_y;
    side.dc_x = m;
    side.dc_y = y + 1e-20f;
    float t;
    if (fuzz_) {
      // Tone crossfades between a low-passed and a high-passed copy. Both filters step on every
      // sample whatever the tone, so their states stay current.
      t = 1.6f * (tone_ * side.hp1100.step(y) + (1 - tone_) * side.lp900.step(y));
    } else {
      // x - h is what the input high-pass removed, so this returns some undistorted low end beside
      // the clipped signal.
      t = y + 0.35f * (x - h);
    }
    buf[j] = side.tone.step(t) * level_ * (fuzz_ ? 0.32f : 0.55f);
  }
}

void Drive::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx&) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const float g0 = gain_reached_, g1 = gain_;
  // Identical input lets one side's work serve both channels. The comparison has to come before
  // `run`, which overwrites the buffer.
  if (twin_ && std::equal(left.begin(), left.begin() + std::ptrdiff_t(n), right.begin())) {
    run(left, sides_[0], n, g0, g1);
    std::copy_n(left.begin(), n, right.begin());
  } else {
    // Side 1 has been idle while the input was shared, so it takes over side 0's state at the
    // first difference; without the copy the right channel would jump.
    if (twin_) sides_[1] = sides_[0];
    twin_ = false;
    run(left, sides_[0], n, g0, g1);
    run(right, sides_[1], n, g0, g1);
  }
  gain_reached_ = g1;
}

void Eq3::prepare(float sample_rate, std::uint32_t) {
  rate_ = sample_rate;
  design();
  reset();
}

void Eq3::design() noexcept {
  using K = dsp::BiquadKind;
  for (auto& side : sections_) {
    side[0].set(K::LowShelf, rate_, 120, 0.7f, gains_[0]);
    side[1].set(K::Peak, rate_, 800, 0.7f, gains_[1]);
    side[2].set(K::HighShelf, rate_, 3200, 0.7f, gains_[2]);
  }
}

void Eq3::set_params(const dsp::ParamMap& params) noexcept {
  const float g[3] = {static_cast<float>(dsp::param_or(params, "low", 0)),
                      static_cast<float>(dsp::param_or(params, "mid", 0)),
                      static_cast<float>(dsp::param_or(params, "high", 0))};
  // Exact comparison is enough, since it only skips the redesign when nothing changed.
  if (g[0] == gains_[0] && g[1] == gains_[1] && g[2] == gains_[2]) return;
  std::copy(g, g + 3, gains_);
  // Before `prepare` the rate is 0 and no filter can be designed; the stored gains are picked up
  // by the design in `prepare`.
  if (rate_ > 0) design();
}

void Eq3::reset() noexcept {
  for (auto& side : sections_)
    for (dsp::Biquad& b : side) b.clear();
}

void Eq3::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx&) noexcept {
  // An unprepared equaliser outputs silence instead of running undesigned filters.
  if (rate_ <= 0) {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    return;
  }
  for (dsp::Biquad& b : sections_[0]) b.process(left);
  for (dsp::Biquad& b : sections_[1]) b.process(right);
}

Running Running::build(const Chain& chain, float rate, std::uint32_t max_block) {
  Running r;
  r.shape_ = shape_of(chain);
  const auto make = [&](const std::vector<Slot>& slots, std::vector<Unit>& units) {
    for (const Slot& s : slots) {
      // Slots without a device are skipped, so unit positions may not match slot positions; this
      // is why units carry the slot's id.
      if (std::unique_ptr<dsp::Processor> device = unit(s, rate, max_block))
        units.push_back(Unit{s.id, std::move(device)});
    }
  };
  make(chain.pre, r.pre_);
  make(chain.post, r.post_);
  return r;
}

std::unique_ptr<dsp::Processor> Running::unit(const Slot& slot, float rate, std::uint32_t max_block) {
  std::unique_ptr<dsp::Processor> device = slot.make();
  if (!device) return nullptr;
  // Preparing first means `set_params` works out its coefficients at the running rate.
  device->prepare(rate, max_block);
  device->set_params(slot.engine().second);
  return device;
}

void Running::update(const Chain& chain) {
  for (std::vector<Unit>* units : {&pre_, &post_}) {
    for (Unit& u : *units) {
      if (const Slot* s = slot_by_id(chain, u.id)) u.device->set_params(s->engine().second);
    }
  }
}

void Running::run(Zone zone, const Chain& chain, std::span<float> left, std::span<float> right,
                  const dsp::BlockCtx& ctx) noexcept {
  for (Unit& u : zone == Zone::pre ? pre_ : post_) {
    const Slot* s = slot_by_id(chain, u.id);
    // A unit that is off is not called at all: the audio passes unchanged and the unit's state
    // stays frozen until it is switched on again.
    if (s != nullptr && s->on) u.device->process(left, right, ctx);
  }
}

void Running::reset() noexcept {
  for (Unit& u : pre_) u.device->reset();
  for (Unit& u : post_) u.device->reset();
}

std::uint32_t Running::latency() const noexcept {
  std::uint32_t total = 0;
  for (const Unit& u : pre_) total += u.device->latency();
  for (const Unit& u : post_) total += u.device->latency();
  return total;
}

}  // namespace tonecast::chain
