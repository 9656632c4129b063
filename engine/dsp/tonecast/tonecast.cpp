/*
 * Plays an amp rig block by block: the chain's pre zone, two amp channels (the voicing's gain
 * stages or a network at its own rate), the post zone, then an optional crossfade to the captured
 * target section. Parameters and rig values combine into want_, and now_ glides toward it. A state
 * that needs new responses, chain or networks is built whole as pending_; process fades the amp
 * out, swaps the build in at silence and fades up again. prepare comes first, since it sets the
 * rate and block size used by the builds and time constants.
 */
#include "engine/dsp/tonecast/tonecast.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/tonecast/bridge.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/dsp/tonecast/target.h"
#include "engine/nam/net.h"

namespace tonecast::rig {
namespace {

// Must agree with the ten-element array that apply_params reads by fixed index; the parameter
// table's row order is that same index.
constexpr std::size_t k_param_count = 10;
// Tap cells, in the order the panels read them.
enum TapCell : std::size_t {
  k_cell_input,
  k_cell_drive,
  k_cell_output,
  k_cell_sag,
  k_cell_ab_pos,
  k_cell_ab_mix
};

float clampf(float v, float lo, float hi) noexcept { return std::min(std::max(v, lo), hi); }

// Lets smooth walk the settings by index. Its loop bound of 13 must match this list: a field left
// out would not glide and would change just where now_ is assigned whole.
float* settings_field(Settings& s, std::size_t i) noexcept {
  float* fields[] = {&s.input, &s.gain_db, &s.tight_hz, &s.push_db,   &s.sag, &s.low_clean, &s.bass,
                     &s.mid,   &s.treble,  &s.presence, &s.cab_blend, &s.out, &s.drive};
  return fields[i];
}

bool same_learned_parts(const Rig& a, const Rig& b) { return a.learned == b.learned && a.nam == b.nam; }

}  // namespace

LearnedRt::LearnedRt() = default;
LearnedRt::~LearnedRt() = default;

namespace {

// The player of a learned amp: at 48 kHz, with the chain's cabinet model when it names one,
// else (no cabinet, "own" or a name that is no model) the cabinet learned with the network.
std::unique_ptr<LearnedRt> learned_player(const Rig& rig) {
  // Weights that do not unpack give no player, and run_channel then falls back to the device's own
  // channels.
  const std::optional<neural::Model> model = neural::Model::unpack(*rig.learned);
  if (!model) return nullptr;
  auto player = std::make_unique<LearnedRt>();
  player->rate = 48000;
  std::vector<float> ir;
  if (rig.chain.cab && chain::cab_model(*rig.chain.cab) != nullptr) {
    ir =
        cab::min_phase(rig.chain.cab_db(rig.cab_db), rig.instrument == Instrument::bass ? 2048 : 1024, 48000);
  } else {
    // The network's own cabinet response is the last cab_taps values of its weights.
    ir.assign(model->weights.end() - std::ptrdiff_t(model->cab_taps), model->weights.end());
  }
  for (Chan& chan : player->chans) {
    chan = Chan(48000);
    chan.reserve_response(ir.size());
    chan.set_response(ir);
    chan.set_learned(neural::infer::Rt::make(*model));
  }
  return player;
}

// The capture's player at its own rate.
std::unique_ptr<LearnedRt> nam_player(const Rig& rig) {
  util::Result<tonecast::nam::Net> net = tonecast::nam::Net::build(*rig.nam);
  if (!net || !net->network || !net->settled) return nullptr;
  auto player = std::make_unique<LearnedRt>();
  const float r = static_cast<float>(net->sample_rate);
  player->rate = r;
  const std::vector<float> curve = rig.chain.cab_db(rig.cab_db);
  const std::vector<float> ir = cab::min_phase(curve, cab::cab_taps(rig.instrument, r), r);
  for (int side = 0; side < 2; ++side) {
    Chan chan(r);
    chan.reserve_response(ir.size());
    chan.set_response(ir);
    // The built network can be moved just once, so the right side gets a clone of the settled one.
    // Both are then restored from the same settled state and start alike.
    std::unique_ptr<tonecast::nam::Network> own = side == 0 ? std::move(net->network) : net->settled->clone();
    own->restore(*net->settled);
    chan.set_network(std::move(own), net->settled->clone(), net->rest);
    player->chans[side] = std::move(chan);
  }
  return player;
}

}  // namespace

// A capture wins over a learned amp, with no fallback to the latter if the capture fails to build.
// Bridges are made when the rates differ by more than half a hertz: a 44100 Hz device gets them
// for a 48000 Hz player, a 48000 Hz device does not. If a bridge cannot be made, the whole player
// is dropped.
std::unique_ptr<LearnedRt> LearnedRt::make(const Rig& rig, float device_rate, std::uint32_t max_block) {
  std::unique_ptr<LearnedRt> player = rig.nam ? nam_player(rig) : rig.learned ? learned_player(rig) : nullptr;
  if (player && std::fabs(device_rate - player->rate) > 0.5f) {
    for (auto& bridge : player->bridges) {
      bridge = Bridge::make(device_rate, player->rate, std::max<std::uint32_t>(max_block, 64));
      if (!bridge) return nullptr;
    }
  }
  return player;
}

// Both bridges are made with the same arguments, so the first one speaks for the pair.
std::uint32_t LearnedRt::latency() const noexcept { return bridges[0] ? bridges[0]->latency() : 0; }

Built::Built() = default;
Built::~Built() = default;
Built::Built(Built&&) noexcept = default;
Built& Built::operator=(Built&&) noexcept = default;

// Does the allocating, the response design and the locked target lookup up front, so that install
// can put the result to work mostly by swapping.
std::unique_ptr<Built> Built::make(const Rig& rig, std::uint32_t max_block, float rate,
                                   const Targets* targets) {
  auto b = std::make_unique<Built>();
  b->rig = rig;
  const std::vector<float> curve = rig.chain.cab_db(rig.cab_db);
  b->ir = cab::min_phase(curve, cab::cab_taps(rig.instrument, rate), rate);
  if (rig.target && targets) b->target = targets->target_get(*rig.target);
  b->learned = LearnedRt::make(rig, rate, max_block);
  b->running = chain::Running::build(rig.chain, rate, max_block);
  return b;
}

Settings apply_params(const std::array<float, 10>& p, const Rig& rig) {
  const float gain = p[0], tight = p[5];
  const bool replaces = rig.nam.has_value() || (rig.learned && rig.learned->solo);
  // Tightness scales the rig's corner frequency by octaves. At p[5] = 1 an 80 Hz corner moves to
  // about 226 Hz; with an amp that replaces the gain stages the factor is 16, so the 500 Hz limit
  // applies, and negative values leave the corner alone. A rig corner of 0 stays at 15 Hz either
  // way.
  const float m = replaces ? std::exp2(4 * std::max(tight, 0.0f)) : std::exp2(1.5f * tight);
  Settings s;
  s.input = std::pow(10.0f, p[8] / 20);
  s.gain_db = clampf(gain + float(rig.gain_db), -12, 80);
  s.tight_hz = clampf(m * float(rig.tight_hz), 15, 500);
  s.push_db = float(rig.push_db);
  s.sag = float(rig.sag);
  s.low_clean = float(rig.low_clean);
  s.bass = p[1];
  s.mid = p[2];
  s.treble = p[3];
  s.presence = p[4];
  s.cab_blend = clampf(p[6], 0, 1);
  s.out = std::pow(10.0f, (p[7] + float(rig.level_db)) / 20);
  // The same decibel sum as gain_db under a tighter range, as a linear factor: a sum of 40 dB
  // leaves gain_db at 40 but drive at 36 dB, about 63.
  s.drive = std::pow(10.0f, clampf(gain + float(rig.gain_db), -24, 36) / 20);
  return s;
}

Tonecast::Tonecast()
    : rig_(Rig::starter(Instrument::guitar, "crunch")),
      traces_(0, 1),
      voicing_(&Voicing::find(Instrument::guitar, "crunch")) {
  for (std::size_t i = 0; i < k_param_count; ++i)
    params_[i] = static_cast<float>(dsp::tables::tonecast_params[i].default_value);
  apply();
  now_ = want_;
}

Tonecast::~Tonecast() = default;

// Moves just the targets; now_ follows in smooth, so a parameter change does not step the sound.
void Tonecast::apply() noexcept {
  want_ = apply_params(params_, rig_);
  ab_want_ = params_[9] > 0.5f ? 1.0f : 0.0f;
}

void Tonecast::prepare(float sample_rate, std::uint32_t max_block) {
  const bool rate_changed = sample_rate != rate_;
  rate_ = sample_rate;
  max_block_ = std::max<std::uint32_t>(max_block, 64);
  traces_.set_sample_rate(sample_rate);
  if (rate_changed) {
    for (Chan& c : chans_) c = Chan(sample_rate);
  }
  // Reserved at the bass length whatever the rig's instrument, since a later install may bring a
  // bass rig without passing through here. It follows the rate change because that replaces the
  // channels.
  for (Chan& c : chans_) c.reserve_response(cab::cab_taps(Instrument::bass, sample_rate));
  // A rig still waiting for its fade is the newest one, so it is rebuilt in place of the playing
  // one. This has to happen before pending_ is reset, because its rig is read here.
  std::unique_ptr<Built> built =
      Built::make(pending_ ? pending_->rig : rig_, max_block_, rate_, targets_.get());
  pending_.reset();
  install(*built);
  gate_ = 1;
  snap_ = true;
  unplayed_ = true;
  spent_.reset();
}

// Swaps rather than assigns, so the outgoing rig, chain, target and networks end up in b and are
// freed by whoever owns it, not here. voicing_ must be looked up again after the rig swap, as it
// has to match rig_.
void Tonecast::install(Built& b) noexcept {
  std::swap(rig_, b.rig);
  voicing_ = &Voicing::find(rig_.instrument, rig_.voicing);
  for (Chan& c : chans_) {
    c.set_response(b.ir);
    c.clear();
    c.forget();
  }
  std::swap(running_, b.running);
  std::swap(target_, b.target);
  std::swap(learned_, b.learned);
  if (learned_) {
    for (Chan& c : learned_->chans) {
      c.clear();
      c.forget();
    }
    for (auto& bridge : learned_->bridges)
      if (bridge) bridge->clear();
  }
  apply();
  // No glide is needed: the caller has either faded the amp to zero or is starting afresh.
  now_ = want_;
  ab_pos_ = 0;
}

void Tonecast::set_params(const dsp::ParamMap& params) noexcept {
  for (std::size_t i = 0; i < k_param_count; ++i) {
    const dsp::ParamSpec& row = dsp::tables::tonecast_params[i];
    // A parameter missing from the map returns to its default rather than keeping its last value.
    const double v = dsp::param_or(params, row.name, row.default_value);
    params_[i] = static_cast<float>(std::clamp(v, row.min, row.max));
  }
  apply();
}

bool Tonecast::set_param_real(std::uint32_t row, double value) noexcept {
  if (row < k_param_count) {
    const dsp::ParamSpec& spec = dsp::tables::tonecast_params[row];
    params_[row] = clampf(static_cast<float>(value), float(spec.min), float(spec.max));
    apply();
  }
  return true;
}

void Tonecast::set_state(std::optional<std::string_view> state) {
  // Frees the parts that process retired, which keeps that work out of the audio call.
  spent_.reset();
  const bool same = (!state && !last_state_) || (state && last_state_ && *state == *last_state_);
  if (same) {
    // The same text can arrive again after the target's audio has been stored, so a section that
    // was not found earlier is looked up once more.
    if (!target_ && rig_.target && targets_) {
      target_ = targets_->target_get(*rig_.target);
      if (target_) ab_pos_ = 0;
    }
    return;
  }
  last_state_ = state ? std::optional<std::string>(std::string(*state)) : std::nullopt;
  std::optional<Rig> parsed = Rig::parse(state);
  // Text that does not parse plays as the crunch guitar starter.
  Rig r = parsed ? std::move(*parsed) : Rig::starter(Instrument::guitar, "crunch");
  // A light change touches nothing that was built for the rig, such as a new level_db or other
  // chain values of the same shape, and applies without a fade. It is refused while a build is
  // pending, because rig_ is then the outgoing rig and the later install would overwrite the
  // change.
  const bool light = !pending_ && r.chain.cab_db(r.cab_db) == rig_.chain.cab_db(rig_.cab_db) &&
                     chain::shape_of(r.chain) == running_.shape() && r.voicing == rig_.voicing &&
                     r.instrument == rig_.instrument && same_learned_parts(r, rig_);
  if (light) {
    std::shared_ptr<const TargetAudio> t = r.target && targets_ ? targets_->target_get(*r.target) : nullptr;
    if (t != target_) ab_pos_ = 0;
    target_ = std::move(t);
    running_.update(r.chain);
    rig_ = std::move(r);
    voicing_ = &Voicing::find(rig_.instrument, rig_.voicing);
    apply();
    return;
  }
  if (unplayed_) {
    // Nothing has sounded yet: no fade to hide the change behind.
    std::unique_ptr<Built> built = Built::make(r, max_block_, rate_, targets_.get());
    pending_.reset();
    install(*built);
    gate_ = 1;
    snap_ = true;
    return;
  }
  // Replaces a build still waiting, so the latest state wins; a fade already under way carries on
  // from its current gate.
  pending_ = Built::make(r, max_block_, rate_, targets_.get());
}

bool Tonecast::install_prebuilt(const dsp::Prebuilt& value) {
  const auto* offer = dynamic_cast<const TargetsOffer*>(&value);
  if (offer == nullptr) return false;
  // Just keeps the set; the section itself is fetched by the next set_state or rebuild.
  targets_ = offer->targets;
  return true;
}

void Tonecast::smooth(std::size_t n) noexcept {
  if (snap_) {
    now_ = want_;
    snap_ = false;
    return;
  }
  if (now_ == want_) return;
  // A 25 ms time constant taken per block: at 48 kHz, 1200 samples cover about 63% of the
  // distance, whatever the block size.
  const float a = 1 - std::exp(-float(n) / (0.025f * rate_));
  for (std::size_t i = 0; i < 13; ++i) {
    float& v = *settings_field(now_, i);
    const float target = *settings_field(want_, i);
    v = v + a * (target - v);
    // Landing exactly on the target lets the equality test above skip later blocks.
    if (std::fabs(target - v) <= (std::fabs(target) + 1) * 0.00001f) v = target;
  }
}

void Tonecast::run_channel(int side, float* buf, std::size_t n, const Settings& from,
                           float gate_start) noexcept {
  Chan& chan = learned_ ? learned_->chans[side] : chans_[side];
  chan.configure(now_, *voicing_, rig_.instrument);
  chan.clear_drive_peak();
  Bridge* bridge = learned_ ? learned_->bridges[side].get() : nullptr;
  // The gate crosses its full range in 6 ms, 288 samples at 48 kHz.
  const float step = 1.0f / (0.006f * rate_);
  const float ramp = 1.0f / float(n);
  const bool closing = pending_ != nullptr;
  Settings cur = now_;
  float g = gate_start;
  for (std::size_t j = 0; j < n; ++j) {
    // Input, cabinet blend and output glide across the block; the rest changed at its start.
    const float t = float(j + 1) * ramp;
    cur.input = from.input + (now_.input - from.input) * t;
    cur.cab_blend = from.cab_blend + (now_.cab_blend - from.cab_blend) * t;
    cur.out = from.out + (now_.out - from.out) * t;
    g = closing ? std::max(g - step, 0.0f) : std::min(g + step, 1.0f);
    const auto model_step = [&](float v) { return chan.process_sample(v, cur, *voicing_); };
    const float y = bridge != nullptr ? bridge->tick(buf[j], model_step) : model_step(buf[j]);
    buf[j] = g * y;
  }
  // The left side alone stores the gate. Both sides are given the same gate_start, so the right
  // one fades identically even though it runs second.
  if (side == 0) gate_ = g;
  chan.settle();
}

void Tonecast::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  left = left.first(n);
  right = right.first(n);
  unplayed_ = false;

  // Left and right identical for more than a second: one channel plays for both.
  bool equal = true;
  for (std::size_t j = 0; j < n; ++j) {
    if (left[j] != right[j]) {
      equal = false;
      break;
    }
  }
  mono_run_ = equal ? mono_run_ + n : 0;
  // At 48 kHz with blocks of 512, the 94th equal block is the first to count as mono; one
  // differing sample ends it within the same block.
  const bool mono = equal && mono_run_ > static_cast<std::uint64_t>(rate_);
  // The right side's state went stale while it rested, so it is copied before either channel runs
  // this block.
  if (was_mono_ && !mono) {
    chans_[1].copy_state(chans_[0]);
    if (learned_) {
      learned_->chans[1].copy_state(learned_->chans[0]);
      if (learned_->bridges[1]) learned_->bridges[1]->copy_state(*learned_->bridges[0]);
    }
  }
  was_mono_ = mono;

  running_.run(chain::Running::Zone::pre, rig_.chain, left, right, ctx);

  // The first block after prepare starts at the settings themselves: no glide from the ones
  // the device had before it was given its first parameters.
  const Settings from = snap_ ? want_ : now_;
  // Must follow the copy into from, because it overwrites now_, the end point of this block's
  // glide.
  smooth(n);

  float in_peak = 0;
  // Taken after the pre zone, so the input meter shows what reaches the amp.
  for (std::size_t j = 0; j < n; ++j) in_peak = std::max({in_peak, std::fabs(left[j]), std::fabs(right[j])});

  const float gate_start = gate_;
  // While one side plays for both, the right channel rests; when the sides part it takes over
  // the left one's state, its bridge's included (above).
  run_channel(0, left.data(), n, from, gate_start);
  if (mono) {
    std::copy(left.begin(), left.end(), right.begin());
  } else {
    run_channel(1, right.data(), n, from, gate_start);
  }

  if (running_.has_post()) running_.run(chain::Running::Zone::post, rig_.chain, left, right, ctx);

  // The swap waits for a block that ends at zero, the fifth with 64-sample blocks at 48 kHz. With
  // pending_ empty, the next block opens the gate on the new rig.
  if (pending_ && gate_ <= 0.0f) {
    install(*pending_);
    spent_ = std::move(pending_);
  }

  if (ctx.playing && !was_playing_) ab_pos_ = 0;
  was_playing_ = ctx.playing;

  double ms = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double m = 0.5 * (double(left[j]) + right[j]);
    ms += m * m;
  }
  ms /= double(n);
  // Blocks below about -70 dB are skipped so pauses do not drag the loudness reference down. The
  // first louder block sets it outright, later ones with a 1.5 s time constant. It is measured
  // before the target is mixed in, so it follows the rig alone.
  if (ms > 1e-7) {
    level_ms_ = level_ms_ == 0
                    ? float(ms)
                    : level_ms_ + (float(ms) - level_ms_) * (1 - std::exp(-float(n) / (1.5f * rate_)));
  }

  // Still called while the mix is above zero after the switch goes off, so the section fades
  // instead of cutting.
  if (ab_want_ > 0 || ab_mix_ > 0) play_target(left, right);

  float out_peak = 0;
  dsp::tap::Ring& ring = traces_.tap->ring(0);
  for (std::size_t j = 0; j < n; ++j) {
    const float m = 0.5f * (left[j] + right[j]);
    ring.write(m);
    out_peak = std::max(out_peak, std::fabs(m));
  }
  const Chan& lead = learned_ ? learned_->chans[0] : chans_[0];
  dsp::tap::FxTap& tap = *traces_.tap;
  tap.set_bin(k_cell_input, in_peak);
  tap.set_bin(k_cell_drive, lead.drive_peak());
  tap.set_bin(k_cell_output, out_peak);
  // Shown as positive decibels of reduction: a sag gain of 0.5 reads about 6. The floor keeps the
  // logarithm finite.
  tap.set_bin(k_cell_sag, -20 * std::log10(std::max(lead.sag_gain(), 0.000001f)));
  tap.set_bin(k_cell_ab_mix, ab_mix_);
}

void Tonecast::play_target(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t len = target_ ? target_->samples.size() : 0;
  if (len == 0) {
    ab_mix_ = 0;
    return;
  }
  const float r = level_ms_ == 0 ? 0.1f : std::sqrt(level_ms_);
  // Matches the section to the rig's level: a rig at 0.2 and a section at 0.1 give a gain of 2.
  // Until a level is known, 0.1 stands in.
  const float g = clampf(r / target_->rms, 0.05f, 8.0f);
  // The loop's ends fade over 20 ms, or a quarter of a short section: 960 samples at 48 kHz, but
  // 500 for a section of 2000. At least 1, as it is a divisor.
  const std::uint64_t seam =
      std::max<std::uint64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(0.02f * rate_), len / 4), 1);
  // Set once a block from the distance left: with 480-sample blocks at 48 kHz the mix goes 0, 0.5,
  // 0.75.
  const float step = clampf(ab_want_ - ab_mix_, -1, 1) / (0.02f * rate_);
  const float* section = target_->samples.data();
  for (std::size_t j = 0; j < left.size(); ++j) {
    ab_mix_ = clampf(ab_mix_ + step, 0, 1);
    // Needs ab_pos_ below len, or the unsigned subtraction wraps; this is why the position returns
    // to 0 whenever target_ changes.
    const std::uint64_t edge = std::min(ab_pos_, len - 1 - ab_pos_);
    const float fade = std::min(float(edge) / float(seam), 1.0f);
    const float t = clampf(g * section[ab_pos_] * fade, -1, 1);
    left[j] = (1 - ab_mix_) * left[j] + ab_mix_ * t;
    right[j] = (1 - ab_mix_) * right[j] + ab_mix_ * t;
    if (++ab_pos_ >= len) ab_pos_ = 0;
  }
  traces_.tap->set_bin(k_cell_ab_pos, float(ab_pos_) / float(len));
}

// Silences what is still ringing but keeps the rig, the settings and any pending build with its
// gate.
void Tonecast::reset() noexcept {
  for (Chan& c : chans_) c.clear();
  if (learned_) {
    for (Chan& c : learned_->chans) c.clear();
    for (auto& bridge : learned_->bridges)
      if (bridge) bridge->clear();
  }
  running_.reset();
  ab_pos_ = 0;
  mono_run_ = 0;
}

std::uint32_t Tonecast::latency() const noexcept {
  // While a build waits, the answer is already for the rig about to sound, not the one fading out.
  if (pending_) {
    return (pending_->learned ? pending_->learned->latency() : 0) + pending_->running.latency();
  }
  return (learned_ ? learned_->latency() : 0) + running_.latency();
}

}  // namespace tonecast::rig
