/*
 * Plays a sampled instrument. On the engine side set_state picks a folder, apply asks the loader
 * for it under a key, and the finished instrument comes back through slot_. On the audio side
 * process takes it at the start of a block, then alternates between rendering voices up to the
 * next event and handling that event, and closes each chunk with tone and level. Two instruments
 * can sound at once: voices marked old read fading_, the others inst_, so fading_ may be dropped
 * only when no old voice is active. Each block ends by publishing levels and string positions to
 * the tap.
 */
#include "engine/dsp/sampled/player.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/registry.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/pdc/siphash.h"

namespace dsp::sampled::player {

namespace {

const ParamSpec* rows() {
  static const BuiltinInfo* entry = builtin_info("sampled");
  return entry->params.data();
}

// Fades used when the instrument changes and on all-sound-off, in seconds.
constexpr float k_switch_fade = 0.012f;
constexpr float k_sound_off_fade = 0.005f;

// Paths compare name by name; ".." is not folded away, as a linked folder's parent is not
// the folder the text names before it.
bool same_dir(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

}  // namespace

// SipHash-1-3 of the name in lower case, a text's bytes closed by 0xFF; no allocation, as
// the audio side matches articulations by it when an instrument arrives.
std::uint64_t art_hash(std::string_view name) {
  pdc::SipHash13 h;
  for (char c : name) h.write_byte(static_cast<std::uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  h.write_byte(0xFF);
  const std::uint64_t key = h.finish();
  // Never 0, so art_hash_ can use 0 for a state that names no articulation.
  return key < 2 ? 1 : key;
}

Sampler::Sampler() : slot_(std::make_shared<load::Slot>()), voices_(std::make_unique<voice::Voices>()) {
  const std::size_t lengths[] = {128};
  tap_ = std::make_shared<tap::FxTap>(tap::make_rings(lengths));
  const BuiltinInfo* entry = builtin_info("sampled");
  for (std::size_t i = 0; i < k_params; ++i) params_[i] = float(entry->params[i].default_value);
  derive();
}

Sampler::~Sampler() = default;

// Rows are read by number, so these indices must follow the order of sampled_params. Row 9 is
// rounded before the clamp: 2.6 selects string 3.
void Sampler::derive() noexcept {
  play_.release_ms = params_[2];
  play_.slide_ms = params_[4];
  play_.release_noise = params_[5];
  play_.fret_noise = params_[6];
  play_.humanize = params_[7];
  play_.vel_curve = params_[8];
  play_.string_lock = std::uint8_t(std::clamp(std::lround(params_[9]), 0L, 8L));
  play_.legato = params_[3] > 0.5f;
  play_.chan_strings = params_[10] > 0.5f;
  // Before the first block nothing has sounded, so level, tone and blend jump to their values.
  // Later, output_stage moves them gradually, and a jump here could click.
  if (!running_) {
    gain_ = std::pow(10.0f, params_[0] / 20.0f);
    tone_ = params_[1];
    blend_ = params_[11];
  }
}

// Rows missing from the map and values that are not finite keep what they had; the rest are
// clamped, so a level_db of 20 becomes 12.
void Sampler::set_params(const ParamMap& params) noexcept {
  const ParamSpec* spec = rows();
  for (std::size_t i = 0; i < k_params; ++i) {
    auto it = params.find(spec[i].name);
    if (it == params.end() || !std::isfinite(it->second)) continue;
    params_[i] = float(std::clamp(it->second, spec[i].min, spec[i].max));
  }
  derive();
}

// True says that the row exists, even when a non-finite value left it unchanged.
bool Sampler::set_param_real(std::uint32_t row, double value) noexcept {
  if (row >= k_params) return false;
  const ParamSpec& spec = rows()[row];
  if (std::isfinite(value)) params_[row] = float(std::clamp(value, spec.min, spec.max));
  derive();
  return true;
}

// Falls back to the first playable articulation when none was named or this instrument lacks it.
// The id and the display name both match.
void Sampler::select_art() noexcept {
  if (!inst_) return;
  if (art_hash_ != 0) {
    for (std::size_t a : inst_->playable) {
      const load::Art& art = inst_->arts[a];
      if (art_hash(art.id) == art_hash_ || art_hash(art.name) == art_hash_) {
        art_ = a;
        return;
      }
    }
  }
  art_ = inst_->playable.empty() ? 0 : inst_->playable.front();
}

void Sampler::apply() {
  if (!spec_) {
    slot_->key.store(0);
    slot_->inst.publish(nullptr);
    return;
  }
  // The key depends on the rate, so the rate is set first. The slot names the key before the
  // request, as the loader can reach the slot from then on. While the load runs nothing is
  // published and the previous instrument keeps playing.
  spec_->rate = rate_;
  const std::uint64_t key = spec_->key();
  slot_->key.store(key);
  const load::Status st = load::request(*spec_, slot_);
  if (const auto* r = std::get_if<load::Ready>(&st)) {
    slot_->inst.publish(r->inst);
  } else if (std::holds_alternative<load::Failed>(st)) {
    slot_->inst.publish(nullptr);
  }
  if (offline_) wait_loaded(60);
}

// An instrument the text names that was not found may have been installed since.
bool Sampler::retry_state() const noexcept { return has_last_state_ && last_state_ && !spec_; }

void Sampler::set_state(std::optional<std::string_view> state) {
  slot_->inst.collect();  // instruments the audio side let go of
  const bool same =
      state ? (has_last_state_ && last_state_ && *last_state_ == *state) : (has_last_state_ && !last_state_);
  // The same text with its folder already found needs no work. Without a folder the code goes on,
  // which lets a retry find one.
  if (spec_ && same) return;
  has_last_state_ = true;
  last_state_ = state ? std::optional<std::string>(std::string(*state)) : std::nullopt;
  const state::State s = state::State::parse(state);
  art_hash_ = s.articulation ? art_hash(*s.articulation) : 0;
  select_art();
  const auto dir = resolve_dir(s);
  if (!dir) {
    if (spec_) {
      spec_.reset();
      apply();
    } else if (slot_->key.load() == 0) {
      apply();
    }
    return;
  }
  // A state that changes only the articulation keeps the loaded instrument, since select_art has
  // already run above.
  if (!spec_ || !same_dir(spec_->dir, *dir) || slot_->key.load() == 0) {
    spec_ = load::LoadSpec{*dir, rate_};
    apply();
  }
}

void Sampler::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  slot_->inst.collect();
  // Measured before rate_ is overwritten. Samples are decoded for one rate, so going from 48000 to
  // 44100 needs another load, while preparing again at the same rate does not.
  const float change = std::fabs(sample_rate - rate_);
  rate_ = sample_rate;
  voices_->rate = sample_rate;
  tap_->set_sample_rate(sample_rate);
  tap_->set_rate(0);
  if (change > 0.5f && spec_) apply();
}

bool Sampler::wait_loaded(double timeout_s) {
  const std::uint64_t k = slot_->key.load();
  if (k == 0) return true;
  const load::Status st = load::wait(k, timeout_s);
  if (const auto* r = std::get_if<load::Ready>(&st)) {
    // The wanted key can change during the wait; an instrument for the earlier key must not
    // replace the newer one.
    if (slot_->key.load() == k) slot_->inst.publish(r->inst);
    return true;
  }
  return false;
}

void Sampler::set_offline(bool offline) noexcept {
  offline_ = offline;
  if (offline) {
    // The method is noexcept, so an exception leaving it would end the program.
    try {
      wait_loaded(60);
    } catch (...) {
      // A wait that cannot be set up renders with what is loaded.
    }
  }
}

void Sampler::reset() noexcept {
  // Voices stop before the fading instrument is dropped, because old voices read its samples.
  for (auto& v : voices_->voices) v.active = false;
  generic_.reset();
  fretted_.reset();
  slot_->inst.drop_fading();
  fading_ = slot_->inst.fading();
  tilt_ = {};
  gain_ = std::pow(10.0f, params_[0] / 20.0f);
}

void Sampler::switch_instrument() noexcept {
  // Only one earlier instrument is kept. Voices left from the switch before this one would be
  // rendered from the wrong instrument once fading_ moves on, so they stop at once.
  if (fading_)
    for (auto& v : voices_->voices)
      if (v.active && v.old) v.active = false;
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    voice::Voice& v = voices_->voices[i];
    if (!v.active) continue;
    v.old = true;
    voices_->fade(i, k_switch_fade);
    v.held = false;
  }
  fading_ = slot_->inst.fading();
  inst_ = slot_->inst.current();
  // The counters and the profiles' note state belong to the previous instrument. select_art also
  // returns from any keyswitch to the articulation the state names.
  voices_->clear_rr();
  generic_.reset();
  fretted_.reset();
  profile_ = inst_ && inst_->strings > 0 ? 1 : 0;
  select_art();
}

std::array<float, 2> Sampler::gains_for(const load::Inst& inst, bool fading) const noexcept {
  const bool current_two = inst_ && inst_->outputs >= 2;
  if (fading && inst.outputs < 2) return {1, 0};
  if (!current_two) return {1, 0};
  // Equal-power mix: the squares of both gains add up to 1, so a blend of 0.5 gives about 0.707
  // each.
  const float b = blend_ * float(M_PI) * 0.5f;
  return {std::cos(b), std::sin(b)};
}

void Sampler::handle(const MidiEvent& e) noexcept {
  const std::uint8_t status = e.data[0] & 0xF0;
  const int channel = e.data[0] & 15;
  if (status == 0xE0) {
    // The bend is a 14-bit value centred on 8192 and spans two semitones each way: 8192 gives a
    // factor of 1, 0 gives about 0.891.
    const int v = e.data[2] * 128 + e.data[1];
    voices_->bend = std::pow(2.0, 2.0 * (v - 8192) / 8192.0 / 12.0);
    return;
  }
  profile::Profile& prof = profile_ == 1 ? static_cast<profile::Profile&>(fretted_) : generic_;
  // Controller 120 silences every voice, one-shots included. It and 123 come before the instrument
  // check, so they also reach voices still fading after the instrument was taken away.
  if (status == 0xB0 && e.data[1] == 120) {
    for (std::size_t i = 0; i < voice::k_voices; ++i)
      if (voices_->voices[i].active) {
        voices_->fade(i, k_sound_off_fade);
        voices_->voices[i].held = false;
      }
    generic_.reset();
    fretted_.reset();
    return;
  }
  // Controller 123 only lets notes go: sustaining voices enter their release, unless already in
  // it, and the others play out.
  if (status == 0xB0 && e.data[1] == 123) {
    for (std::size_t i = 0; i < voice::k_voices; ++i) {
      voice::Voice& v = voices_->voices[i];
      if (!v.active) continue;
      v.held = false;
      if (load::sustaining(v.kind) && !v.released) voices_->release(i, std::max(play_.release_ms, 1.0f));
    }
    generic_.reset();
    fretted_.reset();
    return;
  }
  if (!inst_) return;
  const bool on = status == 0x90 && e.data[2] > 0;
  const bool off = status == 0x80 || (status == 0x90 && e.data[2] == 0);
  const std::uint64_t serial_before = voices_->serial;
  profile::Cx cx{*inst_, *voices_, play_, rng_, art_, position_};
  if (on || off) {
    const int note = e.data[1] & 127;
    // A keyswitch note never sounds, and its note-off is swallowed too.
    if (const std::int16_t ks = inst_->keyswitch[std::size_t(note)]; ks >= 0) {
      if (on) art_ = std::size_t(ks);
      return;
    }
    if (on) {
      prof.note_on(cx, channel, note, e.data[2]);
    } else {
      prof.note_off(cx, channel, note);
    }
  } else if (status == 0xB0) {
    prof.control(cx, channel, e.data[1], e.data[2]);
  } else {
    return;
  }
  // The newest voice this event started for a played key goes to the panel.
  std::optional<std::size_t> newest;
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    const voice::Voice& v = voices_->voices[i];
    if (v.active && v.serial > serial_before && v.owner != 255 &&
        (!newest || v.serial > voices_->voices[*newest].serial))
      newest = i;
  }
  if (newest) {
    const voice::Voice& v = voices_->voices[*newest];
    tap_->set_bin(24, v.art);
    tap_->set_bin(25, v.zone);
    tap_->set_bin(26, v.layer[0]);
    tap_->set_bin(27, v.pick[0]);
    // The count tells a reader that another note came even if the same sample was picked. It wraps
    // far below 2^24, where a float stops holding every whole number.
    events_ = (events_ + 1) % 1000000;
    tap_->set_bin(28, float(events_));
    if (v.string >= 0 && std::size_t(v.string) < inst_->strings &&
        v.note > inst_->opens[std::size_t(v.string)])
      tap_->set_bin(4, float(v.note - inst_->opens[std::size_t(v.string)]));
  }
}

void Sampler::render_span(std::span<float> left, std::span<float> right) noexcept {
  if (left.empty()) return;
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    voice::Voice& v = voices_->voices[i];
    if (!v.active) continue;
    const load::Inst* owner = v.old ? fading_ : inst_;
    if (owner == nullptr) {
      v.active = false;
      continue;
    }
    voices_->render(i, *owner, gains_for(*owner, v.old), left, right);
    // Collects the loudest level of each note over all spans of the block, until publish sends and
    // clears it.
    float& level = note_levels_[v.note & 127];
    level = std::max(level, v.level);
  }
}

float Sampler::longest_silent_gap() const noexcept {
  // A voice that is only releasing or fading still counts as sounding.
  for (const voice::Voice& v : voices_->voices)
    if (v.active) return -1.0f;
  return 0.0f;
}

void Sampler::output_stage(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = left.size();
  if (n == 0) return;
  const float target_gain = std::pow(10.0f, params_[0] / 20.0f);
  const float target_tone = params_[1];
  // Both ends of the ramp are checked, so a tone going back to 0 is still ramped out through the
  // filter.
  const bool tilt = std::max(std::fabs(tone_), std::fabs(target_tone)) > 0.0001f;
  // One-pole low-pass coefficient for 700 Hz (2 pi times 700 is 4398.23); about 0.088 at 48000.
  const float a = 1.0f - std::exp(-4398.2297f / rate_);
  float peak = 0;
  for (std::size_t j = 0; j < n; ++j) {
    // Reaches exactly 1 on the last frame (0.25, 0.5, 0.75, 1 for four frames), so the next chunk
    // continues without a step.
    const float f = float(j + 1) / float(n);
    const float g = gain_ + (target_gain - gain_) * f;
    float l = left[j], r = right[j];
    if (tilt) {
      const float t = tone_ + (target_tone - tone_) * f;
      const float lo_gain = std::pow(10.0f, -6.0f * t / 20.0f);
      const float hi_gain = std::pow(10.0f, 6.0f * t / 20.0f);
      // The tiny offset keeps the filter state out of denormal numbers, which are slow to compute,
      // during silence. What the low-pass leaves over is the high part, so at tone 0 the two add
      // up to the input again.
      tilt_[0] += (l - tilt_[0]) * a + 1e-20f;
      tilt_[1] += (r - tilt_[1]) * a + 1e-20f;
      l = tilt_[0] * lo_gain + (l - tilt_[0]) * hi_gain;
      r = tilt_[1] * lo_gain + (r - tilt_[1]) * hi_gain;
    }
    left[j] = l * g;
    right[j] = r * g;
    peak = std::max({peak, std::fabs(left[j]), std::fabs(right[j])});
  }
  if (!tilt) tilt_ = {};
  gain_ = target_gain;
  tone_ = target_tone;
  // Blend closes part of its distance per chunk: 480 frames at 48000 cover a third. The limit of 1
  // prevents overshoot on long chunks.
  blend_ += (params_[11] - blend_) * std::min(float(n) / (0.03f * rate_), 1.0f);
  // Raised from what the slot holds now: a reader that takes the peak starts it again from 0.
  tap_->set_bin(3, std::max(tap_->bin(3), peak));
}

void Sampler::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  running_ = true;
  if (slot_->inst.take()) switch_instrument();
  const std::size_t frames = left.size();
  std::size_t e = 0;
  std::size_t c0 = 0;
  // Runs at least once, so events of an empty block are still handled.
  do {
    const std::size_t c1 = std::min(frames, c0 + k_chunk);
    const bool last = c1 >= frames;
    std::size_t at = c0;
    // Events before the chunk count at its start; in the last chunk, later ones at its end.
    while (e < ctx.events.size() && (last || ctx.events[e].offset < c1)) {
      // Clamping to the span already rendered means an event with an earlier offset than the one
      // before it cannot move time backwards.
      const std::size_t off = std::clamp<std::size_t>(ctx.events[e].offset, at, c1);
      render_span(left.subspan(at, off - at), right.subspan(at, off - at));
      at = off;
      position_ = ctx.position + off;
      handle(ctx.events[e]);
      ++e;
    }
    render_span(left.subspan(at, c1 - at), right.subspan(at, c1 - at));
    output_stage(left.subspan(c0, c1 - c0), right.subspan(c0, c1 - c0));
    c0 = c1;
  } while (c0 < frames);
  if (fading_ && std::none_of(voices_->voices.begin(), voices_->voices.end(),
                              [](const voice::Voice& v) { return v.active && v.old; })) {
    slot_->inst.drop_fading();  // the engine side frees it
    fading_ = slot_->inst.fading();
  }
  publish(ctx.position + frames);
}

void Sampler::publish(std::uint64_t end_position) noexcept {
  position_ = end_position;
  tap_->ring(0).write(note_levels_);
  note_levels_.fill(0);
  std::size_t active = 0;
  std::array<float, 8> fret{}, level{};
  const std::size_t strings = inst_ ? inst_->strings : 0;
  for (const voice::Voice& v : voices_->voices) {
    if (!v.active) continue;
    ++active;
    if (v.old || v.owner == 255 || v.string < 0 || std::size_t(v.string) >= strings || v.fade_step > 0)
      continue;
    const std::size_t s = std::size_t(v.string);
    // The loudest voice represents the string. Frets are sent plus one, leaving 0 for a silent
    // string: open is 1, fret 5 is 6.
    if (v.level >= level[s] || fret[s] == 0) {
      level[s] = std::max(v.level, 0.000001f);
      fret[s] = 1.0f + float(std::max(0, int(v.note) - int(inst_->opens[s])));
    }
  }
  tap_->set_bin(1, float(active));
  for (std::size_t s = 0; s < 8; ++s) {
    tap_->set_bin(8 + s, fret[s]);
    tap_->set_bin(16 + s, level[s]);
  }
  tap_->set_bin(2, float(art_));
  const std::uint64_t wanted = slot_->key.load();
  // 0 when nothing is wanted, 1 when the wanted instrument is the one playing, 0.5 while it is not
  // there.
  tap_->set_bin(0, wanted == 0 ? 0.0f : (inst_ && inst_->key == wanted ? 1.0f : 0.5f));
}

}  // namespace dsp::sampled::player
