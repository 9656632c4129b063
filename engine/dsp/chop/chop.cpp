// Chop's set-up (parameters, state, source loading), its voices and its sound chain.
//
// Sections: parameters and inner maps; state and source hand-over; notes and voices;
// rendering a segment; the sound chain.

#include "engine/dsp/chop/chop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "engine/dsp/param_tables.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/chop_state.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/background.h"

namespace dsp::chop::engine {
namespace {

constexpr std::size_t k_level_bins = 40;  // tap bins 8 … 47: levels of cuts 0 … 39
constexpr double k_stutter_beats[] = {0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0};
constexpr double k_wobble_beats[] = {4, 2, 1, 0.5, 0.25, 2.0 / 3.0};

int rounded(double v) noexcept { return static_cast<int>(std::lround(v)); }

std::unique_ptr<Processor> inner(std::string_view type) {
  auto device = dsp::create(type);
  if (!device) std::abort();  // the registry always builds the Chop's inner chain
  return device;
}

float db_gain(float db) noexcept { return std::pow(10.0f, db / 20.0f); }

}  // namespace

Chop::Chop()
    : ott_(inner("ott")),
      comp_(inner("compressor")),
      delay_(inner("delay")),
      reverb_(inner("reverb")),
      scratch_l_(k_scratch, 0.0f),
      scratch_r_(k_scratch, 0.0f),
      cell_(std::make_shared<SourceCell>()),
      tap_(std::make_shared<tap::FxTap>(std::vector<tap::Ring>{})),
      level_target_(db_gain(-3.0f)),
      level_(db_gain(-3.0f)) {
  for (std::size_t i = 0; i < k_rows; ++i) p_[i] = tables::chop_params[i].default_value;
  // Nothing plays until the first block says otherwise; a panel shown before the device has
  // run (transport stopped, no audio device) must not read position 0 as playing.
  tap_->set_bin(5, -1.0f);
}

Chop::~Chop() = default;

// ---- Parameters and inner maps ----

void Chop::prepare(float sample_rate, std::uint32_t max_block) {
  rate_ = sample_rate;
  tap_->set_sample_rate(sample_rate);
  const std::uint32_t inner_block = std::min<std::uint32_t>(max_block, k_scratch);
  for (Processor* d : {ott_.get(), comp_.get(), delay_.get(), reverb_.get()})
    d->prepare(sample_rate, inner_block);
  // The values passed are p_ itself, so a comparison would find nothing changed; the flag makes
  // every inner device take its settings again after its own prepare.
  first_apply_ = true;
  apply_params(p_);
}

void Chop::set_params(const ParamMap& params) noexcept {
  std::array<double, k_rows> v{};
  for (std::size_t i = 0; i < k_rows; ++i) {
    const ParamSpec& row = tables::chop_params[i];
    v[i] = std::clamp(param_or(params, row.name, row.default_value), row.min, row.max);
  }
  apply_params(v);
}

void Chop::apply_params(const std::array<double, k_rows>& v) noexcept {
  const std::array<double, k_rows> old = p_;
  p_ = v;
  // Playing a pad may also move selected_, so the row takes over only when its own value changes;
  // otherwise an unrelated parameter change would undo the pad's choice. The upper limit is
  // applied in resolve_note, as the number of cuts can change later.
  if (v[slice] != last_slice_) {
    last_slice_ = v[slice];
    selected_ = static_cast<std::size_t>(std::max(0L, std::lround(v[slice])));
  }
  level_target_ = db_gain(static_cast<float>(v[level_db]));
  makeup_ = static_cast<float>(1.0 / (2.2 * v[drive] + 1.0));
  const auto changed = [&](std::initializer_list<Row> rows) {
    if (first_apply_) return true;
    for (Row r : rows)
      if (old[r] != v[r]) return true;
    return false;
  };
  if (changed({squash})) {
    ott_->set_params(ott_map_.fill({{"amount", v[squash]},
                                    {"attack_ms", 6},
                                    {"release_ms", 90},
                                    {"makeup_db", -2 * v[squash]},
                                    {"mix", 1}}));
  }
  if (changed({comp})) {
    comp_->set_params(comp_map_.fill({{"threshold_db", -24 * v[comp] - 6},
                                      {"ratio", 6 * v[comp] + 2},
                                      {"attack_ms", 3},
                                      {"release_ms", 80},
                                      {"knee_db", 6},
                                      {"makeup_db", 6 * v[comp]},
                                      {"mix", 1}}));
  }
  if (changed({delay, delay_sync, delay_feedback})) {
    delay_->set_params(delay_map_.fill({{"sync", v[delay_sync]},
                                        {"feedback", v[delay_feedback]},
                                        {"mix", 0.6 * v[delay]},
                                        {"style", 4},
                                        {"ping_pong", 1},
                                        {"low_cut", 250},
                                        {"high_cut", 7000},
                                        {"duck", 0.4}}));
  }
  if (changed({reverb, reverb_size})) {
    reverb_->set_params(reverb_map_.fill({{"algo", v[reverb_size] < 0.5 ? 1.0 : 2.0},
                                          {"size", 0.6 * v[reverb_size] + 0.3},
                                          {"decay_s", 4 * v[reverb_size] + 0.8},
                                          {"mix", 0.5 * v[reverb]},
                                          {"predelay_ms", 20},
                                          {"low_cut", 250},
                                          {"damping", 0.5}}));
  }
  first_apply_ = false;
}

// ---- State and source hand-over ----

void Chop::hold(SourceRef source) noexcept {
  held_ = std::move(source);
  if (!held_) return;
  const double rate = held_->pcm.sample_rate;
  for (std::size_t i = 0; i < cut_count_; ++i) {
    CutSlot& c = cuts_[i];
    // A negative start marks a cut still in seconds, stored by set_state as -1 - s. At 44.1 kHz,
    // 0.5 s is held as -1.5 and becomes (-1 + 1.5) * 44100 = 22050 frames. Converted cuts are no
    // longer negative and are passed over.
    if (c.start < 0) {
      c.start = (-1.0 - c.start) * rate;
      c.end = (-1.0 - c.end) * rate;
    }
  }
}

void Chop::set_state(std::optional<std::string_view> text) {
  // A new path drops the old source and finds the new one in the cache, by decoding here when
  // offline, or on a background thread; the same path keeps the source and only refreshes the
  // cuts. No block may render meanwhile, because the cuts and held_ are written without a lock.
  const State state = State::parse(text ? std::optional<std::string>(std::string(*text)) : std::nullopt);
  const bool same = state.source && path_ && *state.source == *path_;
  if (!same) {
    path_ = state.source;
    // Declared outside the locked scope so that, if this is the last reference, the audio is freed
    // after the lock is released.
    SourceRef dropped;
    {
      const std::lock_guard guard(cell_->lock);
      cell_->ready.store(nullptr, std::memory_order_release);
      dropped = std::move(cell_->source);
      cell_->wanted = path_.value_or(std::string());
    }
    held_.reset();
    if (path_) {
      if (SourceRef hit = cached_source(*path_)) {
        held_ = std::move(hit);
      } else if (offline_) {
        if (auto loaded = load_source(*path_)) held_ = std::move(*loaded);
      } else {
        tap_->set_bin(7, 1.0f);
        // The task holds its own copies of the path and of the shared cell and tap, so it can
        // finish after this Chop is gone. Bin 7 reads 1 during loading and is set back to 0 when
        // the task ends or could not be started.
        const bool started =
            util::background::start("chop-source", [path = *path_, cell = cell_, tap = tap_] {
              if (auto loaded = load_source(path)) {
                const std::lock_guard guard(cell->lock);
                // The path may have changed during decoding, and a late result must not replace
                // the wanted one. A source already present stays, because the audio thread may be
                // copying it without the lock.
                if (cell->wanted == path && !cell->source) {
                  cell->source = std::move(*loaded);
                  // Stored last with release order, so that a block which sees the pointer also
                  // sees the finished source.
                  cell->ready.store(cell->source.get(), std::memory_order_release);
                }
              }
              tap->set_bin(7, 0.0f);
            });
        if (!started) tap_->set_bin(7, 0.0f);
      }
    }
  }
  const std::size_t n = std::min(state.slices.size(), k_max_cuts);
  double rate = 0;
  if (held_) {
    rate = held_->pcm.sample_rate;
  } else if (path_) {
    if (SourceRef hit = cached_source(*path_)) rate = hit->pcm.sample_rate;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Slice& s = state.slices[i];
    CutSlot& c = cuts_[i];
    c.gain = db_gain(s.gain_db);
    c.tune = s.tune;
    c.reverse = s.rev;
    c.has_pitch = s.pitch.has_value();
    c.pitch = s.pitch.value_or(0.0f);
    c.start = rate > 0 ? s.s * rate : -1.0 - s.s;
    c.end = rate > 0 ? s.e * rate : -1.0 - s.e;
  }
  cut_count_ = n;
  tap_->set_bin(6, static_cast<float>(n));
}

void Chop::set_offline(bool offline) noexcept {
  offline_ = offline;
  if (offline && !held_ && path_) {
    try {
      // Goes through hold rather than a plain assignment because the cuts may still be in seconds.
      if (auto loaded = load_source(*path_)) hold(std::move(*loaded));
    } catch (...) {
      // Out of memory while decoding: the device stays silent, as for any load failure.
    }
  }
}

void Chop::take_published() noexcept {
  if (held_ || !path_) return;
  // Lock-free: once `ready` is set the loader has written `source` and leaves it alone, and
  // no new state (which clears it) comes while a block renders.
  const auto* ready = cell_->ready.load(std::memory_order_acquire);
  if (ready == nullptr || ready->path != *path_) return;
  hold(SourceRef(cell_->source));  // the cell keeps its copy: no reference ends here
}

void Chop::reset() noexcept {
  for (Voice& v : voices_) v.state = 0;
  stack_size_ = 0;
  svf_ = {};
  for (Processor* d : {ott_.get(), comp_.get(), delay_.get(), reverb_.get()}) d->reset();
}

// ---- Notes and voices ----

std::optional<Resolved> Chop::resolve_note(std::uint8_t note) const noexcept {
  // Yields the cut to play and its shift in semitones, or nothing when no source is held, there
  // are no cuts, or a pad note lies outside them. target_speed relies on this test of held_.
  if (cut_count_ == 0 || !held_) return std::nullopt;
  const int map = rounded(p_[keymap]);
  bool pad = false;
  if (map == 1)
    pad = true;
  else if (map == 2)
    pad = false;
  else
    pad = note < std::min(rounded(p_[split]), 255);
  Resolved r;
  r.pad = pad;
  const bool lock = p_[pitch_lock] > 0.5;
  if (pad) {
    if (note < 36 || static_cast<std::size_t>(note - 36) >= cut_count_) return std::nullopt;
    r.cut = note - 36;
    const CutSlot& c = cuts_[r.cut];
    // With the lock on, a pad is moved to the nearest semitone: a cut at pitch 60.3 gets -0.3.
    r.offset = lock && c.has_pitch ? std::round(c.pitch) - c.pitch : 0.0;
  } else {
    r.cut = std::min(selected_, cut_count_ - 1);
    const CutSlot& c = cuts_[r.cut];
    // With the lock on, a key sounds at its own pitch: note 64 on a cut at 60.3 shifts by 3.7.
    // Without it, or for a cut with no pitch, the root row is the reference.
    const double base = lock && c.has_pitch ? c.pitch : p_[root];
    r.offset = note - base;
  }
  r.offset += p_[transpose] + cuts_[r.cut].tune;
  return r;
}

std::size_t Chop::steal_voice() const noexcept {
  // Prefers a released voice to one still in state 1, and within a group the oldest, the one with
  // the lowest age stamp.
  std::size_t best = 0;
  for (std::size_t i = 1; i < k_voices; ++i) {
    const Voice& a = voices_[i];
    const Voice& b = voices_[best];
    const int ka = a.state == 1 ? 1 : 0, kb = b.state == 1 ? 1 : 0;
    if (ka < kb || (ka == kb && a.age < b.age)) best = i;
  }
  return best;
}

double Chop::stutter_period(double bpm) const noexcept {
  const int s = rounded(p_[stutter]);
  if (s == 0) return 0;
  // In output frames: entry 2 at 120 BPM and 48 kHz is 0.25 * 60 / 120 * 48000 = 6000.
  return k_stutter_beats[std::min(s, 5)] * 60.0 / bpm * rate_;
}

double Chop::target_speed(double offset) const noexcept {
  // Source frames per output frame: twelve semitones double it, and the rate ratio keeps the
  // pitch, so a 44.1 kHz source unshifted at 48 kHz runs at 0.919.
  return std::exp2(offset / 12.0) * held_->pcm.sample_rate / rate_;
}

bool Chop::backwards(std::size_t cut) const noexcept { return (p_[reverse] > 0.5) != cuts_[cut].reverse; }

void Chop::note_on(std::uint8_t note, std::uint8_t vel, double bpm) noexcept {
  const auto r = resolve_note(note);
  if (!r) return;
  // In split mode a pad also chooses the cut that the keys will play.
  if (rounded(p_[keymap]) == 0 && r->pad) selected_ = r->cut;
  const double target = target_speed(r->offset);
  const double period = stutter_period(bpm);
  const CutSlot& slot = cuts_[r->cut];
  const double v = vel / 127.0;
  // Velocity counts as v^1.5, blended in by its row: at 1, velocity 64 gives 0.358 of the cut's
  // gain; at 0, every note plays at the full cut gain.
  const auto vel_gain =
      static_cast<float>(slot.gain * (1.0 - p_[velocity] + p_[velocity] * v * std::sqrt(v)));
  ++counter_;
  // end is exclusive, so reverse playback starts one frame before it.
  const double start = backwards(r->cut) ? slot.end - 1.0 : slot.start;
  const bool gliding = p_[glide_ms] > 0.5;
  if (p_[mono] > 0.5) {
    if (stack_size_ < stack_.size()) stack_[stack_size_++] = note;
    for (Voice& vo : voices_) {
      // A sounding mono voice is taken over without restarting its envelope. Voices already in
      // release or fading out are passed over, and the note then gets a new voice below.
      if (vo.state != 1 || vo.fade < 1.0f) continue;
      vo.note = note;
      vo.target = target;
      vo.held = true;
      vo.vel_gain = vel_gain;
      vo.age = counter_;
      if (!gliding) vo.speed = target;
      // A key on the same cut carries on from the current position; a pad or another cut starts
      // afresh.
      if (r->pad || vo.cut != r->cut) {
        vo.cut = r->cut;
        vo.pos = start;
        vo.stutter_left = period;
      }
      tap_->set_bin(4, static_cast<float>(r->cut));
      return;
    }
  } else {
    // Hitting a sounding note again fades out its old voice: render takes any fade below 1 as a
    // fade under way, and min keeps one already running from starting over.
    for (Voice& vo : voices_)
      if (vo.state != 0 && vo.note == note) vo.fade = std::min(vo.fade, 0.999f);
  }
  std::size_t chosen = k_voices;
  for (std::size_t i = 0; i < k_voices && chosen == k_voices; ++i)
    if (voices_[i].state == 0) chosen = i;
  if (chosen == k_voices) chosen = steal_voice();
  double speed = target;
  if (gliding) {
    const Voice* latest = nullptr;
    for (const Voice& vo : voices_)
      if (vo.state != 0 && (latest == nullptr || vo.age >= latest->age)) latest = &vo;
    if (latest != nullptr) speed = latest->speed;
  }
  const double s = note % 2 == 0 ? -1.0 : 1.0;
  const double pan = std::clamp(p_[width] * s * ((note % 7) / 6.0 * 0.7 + 0.3), -1.0, 1.0);
  // Equal-power panning scaled by the square root of 2, so that a centred voice has gain 1 on both
  // sides and a hard-panned one 1.41 on one.
  const double theta = (pan + 1.0) * std::numbers::pi / 4.0;
  Voice& vo = voices_[chosen];
  vo.cut = r->cut;
  vo.pos = start;
  vo.speed = speed;
  vo.target = target;
  vo.pan_l = static_cast<float>(std::cos(theta) * std::numbers::sqrt2);
  vo.pan_r = static_cast<float>(std::sin(theta) * std::numbers::sqrt2);
  vo.age = counter_;
  vo.stutter_left = period;
  vo.env = 0;
  vo.vel_gain = vel_gain;
  vo.fade = 1;
  vo.note = note;
  vo.state = 1;
  vo.held = true;
  tap_->set_bin(4, static_cast<float>(r->cut));
}

void Chop::note_off(std::uint8_t note) noexcept {
  if (p_[mono] > 0.5) {
    for (std::size_t i = 0; i < stack_size_; ++i) {
      if (stack_[i] != note) continue;
      std::copy(stack_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                stack_.begin() + static_cast<std::ptrdiff_t>(stack_size_),
                stack_.begin() + static_cast<std::ptrdiff_t>(i));
      --stack_size_;
      break;
    }
    // Hands the voice back to the newest note still held, keeping its envelope, level and
    // position. If that note no longer resolves, the voice is released as usual.
    if (stack_size_ > 0) {
      const std::uint8_t newest = stack_[stack_size_ - 1];
      for (Voice& vo : voices_) {
        if (vo.state != 1 || vo.note != note) continue;
        const auto r = resolve_note(newest);
        if (!r) break;
        vo.note = newest;
        vo.target = target_speed(r->offset);
        if (p_[glide_ms] <= 0.5) vo.speed = vo.target;
        vo.cut = r->cut;
        return;
      }
    }
  }
  // In one-shot mode the voice stays in state 1 and plays to the end of its cut; clearing held
  // still stops the stutter.
  const bool oneshot = rounded(p_[play]) == 1;
  for (Voice& vo : voices_) {
    if (vo.state != 1 || vo.note != note) continue;
    vo.held = false;
    if (!oneshot) vo.state = 2;
  }
}

void Chop::handle(const MidiEvent& e, double bpm) noexcept {
  const std::uint8_t kind = e.data[0] & 0xF0;
  // The channel is ignored, and a note-on with velocity 0 falls through to note_off, as MIDI
  // defines it.
  if (kind == 0x90 && e.data[2] > 0) {
    note_on(e.data[1] & 0x7F, e.data[2], bpm);
  } else if (kind == 0x80 || kind == 0x90) {
    note_off(e.data[1] & 0x7F);
  } else if (kind == 0xB0 && e.data[1] == 120) {
    for (Voice& vo : voices_)
      if (vo.state != 0) vo.fade = std::min(vo.fade, 0.999f);
  } else if (kind == 0xB0 && e.data[1] == 123) {
    // Controller 123, all notes off: releases every voice, one-shots included.
    for (Voice& vo : voices_)
      if (vo.state != 0) {
        vo.state = 2;
        vo.held = false;
      }
    stack_size_ = 0;
  }
}

// ---- Rendering a segment ----

void Chop::render(std::size_t from, std::size_t to, double bpm) noexcept {
  // Clears and fills just the given range of the scratch buffers, so process can call it piece by
  // piece between events.
  float* out_l = scratch_l_.data();
  float* out_r = scratch_r_.data();
  std::fill(out_l + from, out_l + to, 0.0f);
  std::fill(out_r + from, out_r + to, 0.0f);
  if (!held_ || cut_count_ == 0) return;
  const breaker::pcm::Pcm& pcm = held_->pcm;
  const bool stereo = pcm.channels >= 2;
  const float attack_step = 1.0f / std::max(rate_ * static_cast<float>(p_[attack_ms]) * 0.001f, 1.0f);
  // Falls to 0.001 (-60 dB) in release_ms. The voice is freed at 0.0001, which from full level
  // takes about a third longer.
  const float release = std::exp(-6.9f / std::max(rate_ * static_cast<float>(p_[release_ms]) * 0.001f, 1.0f));
  // The time constant is a quarter of glide_ms, so about 2% of the distance is left when that time
  // is up.
  const double glide = p_[glide_ms] > 0.5 ? std::exp(-1.0 / (p_[glide_ms] * 0.001 * rate_ * 0.25)) : 0.0;
  const double period = stutter_period(bpm);
  const double fade_out = 0.004 * rate_;
  const double inv_fade_in = 1.0 / (0.0015 * rate_), inv_fade_out = 1.0 / fade_out;
  const bool looping = rounded(p_[play]) == 2;
  for (Voice& vo : voices_) {
    if (vo.state == 0) continue;
    // A new state may have left fewer cuts than when this voice started.
    const std::size_t cut = std::min(vo.cut, cut_count_ - 1);
    const CutSlot& slot = cuts_[cut];
    const bool back = backwards(cut);
    const double loop_start = back ? slot.end - 1.0 : slot.start;
    const float gain_fixed = slot.gain * vo.vel_gain;
    vo.peak = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (vo.state == 1) {
        vo.env = std::min(vo.env + attack_step, 1.0f);
      } else {
        vo.env *= release;
        if (vo.env < 0.0001f) {
          vo.state = 0;
          break;
        }
      }
      if (vo.fade < 1.0f) {
        vo.fade -= static_cast<float>(inv_fade_out);
        if (vo.fade <= 0.0f) {
          vo.state = 0;
          break;
        }
      }
      // One division per frame: the edges are measured in output frames at the current speed.
      const double per_frame = 1.0 / vo.speed;
      double remaining = (back ? vo.pos - slot.start : slot.end - vo.pos) * per_frame;
      if (remaining <= 0) {
        // A released voice is not looped again, so it ends at the edge of the cut at the latest.
        if (looping && vo.held) {
          vo.pos = loop_start;
          remaining = (back ? vo.pos - slot.start : slot.end - vo.pos) * per_frame;
        } else {
          vo.state = 0;
          break;
        }
      }
      const double played = (back ? slot.end - 1.0 - vo.pos : vo.pos - slot.start) * per_frame;
      // Fades in over 1.5 ms and out over 4 ms at the cut's edges, to keep starts, ends and loop
      // jumps from clicking. With 384 source frames left at speed 2, 192 output frames remain,
      // exactly the 4 ms at 48 kHz where the fade-out begins.
      double edge = std::clamp(std::min(played * inv_fade_in, remaining * inv_fade_out), 0.0, 1.0);
      if (period > 0 && vo.held) {
        vo.stutter_left -= 1.0;
        if (vo.stutter_left < fade_out) edge *= std::max(vo.stutter_left * inv_fade_out, 0.0);
        if (vo.stutter_left <= 0) {
          // Adding the period, rather than setting it, keeps the fraction, so repeats don't drift
          // from the tempo.
          vo.stutter_left += period;
          vo.pos = loop_start;
        }
      }
      const float l = pcm.sample_at(0, vo.pos);
      const float r = stereo ? pcm.sample_at(1, vo.pos) : l;
      const float g = vo.env * static_cast<float>(edge) * gain_fixed * std::min(vo.fade, 1.0f);
      out_l[i] += g * l * vo.pan_l;
      out_r[i] += g * r * vo.pan_r;
      vo.peak = std::max(vo.peak, g * std::max(std::abs(l), std::abs(r)));
      vo.pos += back ? -vo.speed : vo.speed;
      vo.speed = glide > 0 ? vo.target + (vo.speed - vo.target) * glide : vo.target;
    }
    if (vo.cut < k_level_bins) {
      const std::size_t bin = 8 + vo.cut;
      if (from == to) {
        if (tap_->bin(bin) < 0) tap_->set_bin(bin, 0);
      } else if (vo.peak > tap_->bin(bin)) {
        tap_->set_bin(bin, vo.peak);
      }
    }
  }
}

// ---- The sound chain ----

void Chop::chain(std::size_t m, const BlockCtx& ctx, std::uint64_t position) noexcept {
  float* bl = scratch_l_.data();
  float* br = scratch_r_.data();
  const double bpm = ctx.bpm;
  const int mode = rounded(p_[filter]);
  if (mode != 0) {
    const double cycle = k_wobble_beats[std::clamp(rounded(p_[wobble_rate]), 0, 5)];
    // While the transport runs, the phase comes from the song position, so a passage sweeps the
    // same way each time; when stopped it runs on from the last phase.
    if (ctx.playing) {
      const double seconds = static_cast<double>(position) / rate_;
      const double beat =
          ctx.tempo_map != nullptr ? ctx.tempo_map->sec_to_beat(seconds) : seconds * bpm / 60.0;
      const double x = beat / cycle;
      wobble_phase_ = x - std::floor(x);
    }
    const double step = bpm / 60.0 / rate_ / cycle;
    const double wob = p_[wobble];
    const double res = p_[resonance];
    // Damping goes from 2 at no resonance to 0.1 at full and so stays above zero, short of
    // self-oscillation. Limiting fc to 0.45 of the rate keeps tan below its pole at half the rate.
    const double k = 2.0 - 1.9 * res;
    const double top = 0.45 * rate_;
    for (std::size_t i = 0; i < m; ++i) {
      // The curves in single precision: a third of the cost per frame, far below what is heard.
      const double lfo =
          wob > 0 ? 0.5 - 0.5 * std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(wobble_phase_))
                  : 0.0;
      const double next = wobble_phase_ + step;
      wobble_phase_ = next - std::floor(next);
      // Full wobble sweeps five octaves, from 2.5 below the cutoff row to 2.5 above.
      const double fc =
          std::clamp(p_[cutoff] * std::exp2(static_cast<float>(5.0 * wob * lfo - 2.5 * wob)), 30.0, top);
      const double g = std::tan(static_cast<float>(std::numbers::pi * fc / rate_));
      const double a1 = 1.0 / (1.0 + g * (g + k));
      const double a2 = g * a1;
      const double a3 = g * a2;
      float* ch[2] = {bl, br};
      for (int c = 0; c < 2; ++c) {
        float& s1 = svf_[static_cast<std::size_t>(c) * 2];
        float& s2 = svf_[static_cast<std::size_t>(c) * 2 + 1];
        const double x = ch[c][i];
        const double d = x - s2;
        const double band = a1 * s1 + a2 * d;
        const double low = s2 + a2 * s1 + a3 * d;
        s1 = static_cast<float>(2.0 * band - s1);
        s2 = static_cast<float>(2.0 * low - s2);
        const double y = mode == 1 ? low : mode == 2 ? x - k * band - low : k * band;
        ch[c][i] = static_cast<float>(y);
      }
    }
  }
  if (p_[drive] > 0.001) {
    const float pre = static_cast<float>(14.0 * p_[drive] + 1.0);
    for (std::size_t i = 0; i < m; ++i) {
      bl[i] = makeup_ * std::tanh(pre * bl[i]);
      br[i] = makeup_ * std::tanh(pre * br[i]);
    }
  }
  if (p_[crush] > 0.001) {
    const auto c = static_cast<float>(p_[crush]);
    // Crush 0.5 holds each sample for 7 frames and rounds toward zero in steps of 1/512; at 1 it
    // is 25 frames and 1/8.
    const float hold_len = 24.0f * c * c + 1.0f;
    const float q = std::exp2(15.0f - 12.0f * c);
    for (std::size_t i = 0; i < m; ++i) {
      crush_count_ += 1.0f;
      if (crush_count_ >= hold_len) {
        crush_count_ -= hold_len;
        crush_l_ = std::trunc(q * bl[i]) / q;
        crush_r_ = std::trunc(q * br[i]) / q;
      }
      bl[i] = crush_l_;
      br[i] = crush_r_;
    }
  }
  BlockCtx inner_ctx;
  inner_ctx.bpm = ctx.bpm;
  inner_ctx.sig_num = ctx.sig_num;
  inner_ctx.sig_den = ctx.sig_den;
  inner_ctx.position = position;
  inner_ctx.tempo_map = ctx.tempo_map;
  inner_ctx.sample_rate = rate_;
  inner_ctx.playing = ctx.playing;
  const std::span<float> sl(bl, m), sr(br, m);
  // A device at zero is skipped altogether. longest_silent_gap tests the same 0.001, and the two
  // have to agree on which devices are running.
  if (p_[squash] > 0.001) ott_->process(sl, sr, inner_ctx);
  if (p_[comp] > 0.001) comp_->process(sl, sr, inner_ctx);
  if (p_[delay] > 0.001) delay_->process(sl, sr, inner_ctx);
  if (p_[reverb] > 0.001) reverb_->process(sl, sr, inner_ctx);
}

float Chop::longest_silent_gap() const noexcept {
  // Gives -1 while a voice sounds or when a running device reports a negative or NaN gap;
  // otherwise the sum, since the devices are in series and their gaps can follow one another.
  for (const Voice& vo : voices_)
    if (vo.state != 0) return -1.0f;
  const std::pair<Row, const Processor*> inner_chain[] = {
      {squash, ott_.get()}, {comp, comp_.get()}, {delay, delay_.get()}, {reverb, reverb_.get()}};
  float gap = 0;
  for (const auto& [row, device] : inner_chain) {
    if (p_[row] <= 0.001) continue;
    const float g = device->longest_silent_gap();
    if (!(g >= 0)) return -1.0f;
    gap += g;
  }
  return gap;
}

void Chop::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  take_published();
  tap_->set_bin(0, held_ ? 1.0f : 0.0f);
  tap_->set_bin(1, static_cast<float>(selected_));
  // Keeps the stutter period finite when the host reports a tempo of 0.
  const double bpm = std::max(ctx.bpm, 20.0);
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t next = 0;  // the next event to handle
  // Unchanged up to 0.8, then bent so that the output stays within 1: an input of 1 gives 0.8 +
  // 0.2 * tanh(1) = 0.952.
  const auto clip = [](float y) {
    const float a = std::abs(y);
    if (a <= 0.8f) return y;
    return std::copysign(0.8f + 0.2f * std::tanh((a - 0.8f) / 0.2f), y);
  };
  for (std::size_t off = 0; off < n; off += k_scratch) {
    const std::size_t m = std::min(k_scratch, n - off);
    std::size_t cur = 0;
    // Renders up to each event before handling it, so notes start on their exact frame. This needs
    // the events in order of offset: one that comes late is handled at the current frame, and one
    // at or beyond the block's end is not handled.
    while (next < ctx.events.size() && ctx.events[next].offset < off + m) {
      const std::size_t at = ctx.events[next].offset;
      if (at > off + cur) {
        render(cur, at - off, bpm);
        cur = at - off;
      }
      handle(ctx.events[next], bpm);
      ++next;
    }
    render(cur, m, bpm);
    chain(m, ctx, ctx.position + off);
    for (std::size_t i = 0; i < m; ++i) {
      // Closes 0.2% of the distance per frame, a time constant of about 10 ms at 48 kHz, so level
      // changes make no steps.
      level_ += (level_target_ - level_) * 0.002f;
      const float l = clip(level_ * scratch_l_[i]);
      const float r = clip(level_ * scratch_r_[i]);
      left[off + i] = l;
      right[off + i] = r;
      peak_ = std::max({peak_, std::abs(l), std::abs(r)});
    }
  }
  std::size_t sounding = 0;
  const Voice* latest = nullptr;
  for (std::size_t i = 0; i < k_voices; ++i) {
    const Voice& vo = voices_[i];
    if (vo.state == 0) continue;
    ++sounding;
    if (latest == nullptr || vo.age >= latest->age) latest = &vo;
  }
  tap_->set_bin(2, static_cast<float>(sounding));
  tap_->set_bin(3, std::max(tap_->bin(3), peak_));
  peak_ = 0;
  const float src_rate = held_ ? held_->pcm.sample_rate : rate_;
  // Position of the newest voice in seconds of the source, or -1 when nothing sounds.
  tap_->set_bin(5, latest != nullptr ? static_cast<float>(latest->pos / src_rate) : -1.0f);
}

}  // namespace dsp::chop::engine
