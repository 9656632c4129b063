/*
 * Plays a patch block by block: process splits the block at its MIDI events and renders the pieces
 * in short chunks, in which parameters glide, modulation moves, voices sound, and the effect rack,
 * output level and clip follow. Parameter calls write the set values in shared_, which voices and
 * rack read; rows that can be modulated also have a smoothed copy there. Call prepare before the
 * first process, and set_state before set_params, which is where new user tables reach the
 * oscillators. Once voices and tails have been silent long enough the device goes idle and skips
 * rendering until the next note.
 */
#include "engine/dsp/tide/tide.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/dsp/flush.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::tide::synth {

namespace {

using voice::Voice;

inline std::size_t lfo_row(std::size_t k, std::size_t offset) { return kLfoBase + kLfoStride * k + offset; }
inline std::size_t rack_on(std::size_t unit) { return RACK_BASE + RACK_OFFSETS[unit]; }
constexpr std::size_t kUnitDelay = 7, kUnitReverb = 8, kUnitShimmer = 9, kUnitResonator = 12;

// Output safety: unchanged up to 0.708 (about -3 dBFS), then easing into exactly 1.0.
inline float soft_clip(float x) noexcept {
  const float a = std::abs(x);
  if (a <= 0.708f) return x;
  const float t = std::min((a - 0.708f) / 0.292f, 3.0f);
  // The curve leaves the knee with slope 1 and reaches 1 at t = 3, where t is capped. For x = 1, t
  // is 1, y is 28/36 and the result about 0.935; from about 1.584 upwards the output stays at 1.
  const float y = t * (27 + t * t) / (27 + 9 * t * t);
  return std::copysign(0.708f + 0.292f * y, x);
}

}  // namespace

Tide::Tide() : traces_(0, 1) {
  const auto rows = PARAMS;
  for (std::size_t r = 0; r < kRows; ++r) {
    shared_.values[r] = float(rows[r].default_value);
    targets_[r] = pos_of_value(r, shared_.values[r]);
    shared_.positions[r] = targets_[r];
    shared_.smoothed[r] = shared_.values[r];
  }
  for (std::uint16_t r : destinations()) smoothed_rows_[r] = true;
  // Table 0 is the sub's wave and also what an oscillator falls back on when its own table cannot
  // be had.
  shared_.sub_table = tables::get(0);
  for (auto& t : shared_.osc_tables) t = shared_.sub_table;
  for (std::size_t k = 0; k < 4; ++k) shared_.lfo_specs[k] = voice::LfoSpec{};
  shared_.env_in_use[0] = true;
  for (std::size_t i = 0; i < 4; ++i) shared_.macros[i] = shared_.values[row::macro1 + i];
  std::copy_n(shared_.values.begin() + RACK_BASE, fx::kRackRows, rack_values_.begin());
  for (Voice& v : voices_) v.prepare(48000);
}

// Mode 0 is polyphonic. Modes 1 and 2 play on voice 0 alone and differ in what a new key does
// while another is held: see the slide calls in note_on and note_off.
std::uint8_t Tide::mode() const noexcept {
  return std::uint8_t(std::clamp(std::floor(shared_.values[row::mode]), 0.0f, 2.0f));
}

void Tide::prepare(float sample_rate, std::uint32_t max_block) {
  shared_.sample_rate = sample_rate;
  max_block_ = max_block;
  // The chunk grows with the sample rate so that modulation steps stay about equally long: 16
  // samples at 44.1 and 48 kHz, 32 at 96 kHz, and 64 at most.
  chunk_ = std::min<std::uint64_t>(
      std::max<std::uint64_t>(std::uint64_t(std::lround(sample_rate / 48000.0f)), 1) * 16, 64);
  for (Voice& v : voices_) v.prepare(sample_rate);
  traces_.set_sample_rate(sample_rate);
  traces_.tap->set_sample_rate(sample_rate);
  // No setting that reaches mono_below equals -1, so its coefficients are worked out anew for this
  // sample rate.
  mono_hz_ = -1;
  rack_.prepare(sample_rate, max_block, shared_.values);
  reset();
}

fx::Order Tide::current_order() const noexcept {
  std::array<double, kRackUnits> pos{};
  // A unit's place in the chain is stored in the row right after its on switch.
  for (std::size_t u = 0; u < kRackUnits; ++u) pos[u] = shared_.values[RACK_BASE + RACK_OFFSETS[u] + 1];
  return order_by_position(pos);
}

void Tide::set_state(std::optional<std::string_view> state) {
  // User wavetable slots travel in the state. The tables are built here, on the engine
  // thread; the oscillators pick them up at the next set_params (the key of a user slot
  // carries the fingerprint).
  const std::string text(state.value_or(""));
  // The flag lets the first call through even when its text equals the initial last_state_.
  if (state_seen_ && text == last_state_) return;
  state_seen_ = true;
  last_state_ = text;
  const patch::State parsed = patch::State::parse(state);
  // The fingerprint runs over the name, data and frame count of the filled slots, so a state that
  // differs only elsewhere does not rebuild the tables.
  std::uint64_t fp = 0xCBF29CE484222325ull;
  const std::size_t count = std::min<std::size_t>(parsed.user.size(), patch::kUserSlots);
  for (std::size_t k = 0; k < count; ++k) {
    const auto& t = parsed.user[k];
    if (!t) continue;
    for (const std::string* field : {&t->name, &t->data})
      for (unsigned char c : *field) fp = (fp ^ c) * 0x100000001B3ull;
    fp += t->frames;
  }
  if (fp == user_fingerprint_) return;
  user_fingerprint_ = fp;
  for (std::size_t k = 0; k < count; ++k) {
    try {
      user_tables_[k] = parsed.user[k] ? tables::get_user(*parsed.user[k]) : nullptr;
    } catch (...) {
      user_tables_[k] = nullptr;  // out of memory: the slot plays the basic shapes
    }
  }
}

void Tide::set_params(const ParamMap& map) noexcept {
  const auto rows = PARAMS;
  std::array<float, kRows> next;
  // Rows the map does not name go back to their defaults: the map is a whole patch, not a list of
  // edits.
  for (std::size_t r = 0; r < kRows; ++r) next[r] = float(rows[r].default_value);
  for (const auto& [name, value] : map) {
    const auto r = index(name);
    if (!r || std::isnan(value)) continue;  // an infinity clamps to its row's end like any value
    next[*r] = float(std::clamp(value, rows[*r].min, rows[*r].max));
  }
  // Wavetables: resolving a table may build it (engine thread).
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t t =
        std::min<std::size_t>(std::size_t(std::floor(next[kOscBase + kOscStride * k + row::osc_table])), 162);
    // A built-in table's key is its number. A user slot's key also moves with the fingerprint, so
    // a new table is fetched even though the row still holds the same slot number.
    const std::uint64_t key = t < tables::kBuiltins ? t : t + 31 * user_fingerprint_;
    if (configured_ && key == table_keys_[k]) continue;
    try {
      if (t < tables::kBuiltins)
        shared_.osc_tables[k] = tables::get(t);
      else
        shared_.osc_tables[k] =
            user_tables_[t - tables::kBuiltins] ? user_tables_[t - tables::kBuiltins] : shared_.sub_table;
    } catch (...) {
      shared_.osc_tables[k] = shared_.sub_table;  // out of memory: keep playing the basic shapes
    }
    table_keys_[k] = key;
  }
  // This test has to come after the table loop, because a new state can change a table while the
  // rows stay the same.
  if (configured_ && next == shared_.values) return;
  for (std::size_t r = 0; r < kRows; ++r) {
    if (next[r] == shared_.values[r]) continue;
    shared_.values[r] = next[r];
    // Rows that can be modulated only get a new target here and glide there chunk by chunk; the
    // others take effect at once.
    if (smoothed_rows_[r]) {
      targets_[r] = pos_of_value(r, next[r]);
      smoothing_ = true;
    } else {
      shared_.smoothed[r] = next[r];
    }
  }
  const bool any_voice =
      std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.state() != 0; });
  // With no voice sounding there is nothing to glide, and the next note starts on the new values.
  if (!any_voice) snap();
  rebuild_routing();
  rack_.configure(shared_.values, current_order(), !idle_);
  configured_ = true;
}

namespace {

// Rows whose change builds or releases something (a wavetable, a rack unit), which neither
// realtime path takes.
bool engine_side_row(std::uint32_t r, std::string_view name) noexcept {
  return name.ends_with("_table") || (r >= 417 && r <= 421) || (r >= 436 && r <= 440);
}

}  // namespace

bool Tide::takes_params_live(const ParamMap& from, const ParamMap& to) const noexcept {
  // A missing row counts as its default, so a map that spells out a default and one that leaves it
  // out compare as equal.
  const auto rows = PARAMS;
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    if (!engine_side_row(r, rows[r].name)) continue;
    const double d = rows[r].default_value;
    if (param_or(from, rows[r].name, d) != param_or(to, rows[r].name, d)) return false;
  }
  return true;
}

bool Tide::set_param_real(std::uint32_t r, double value) noexcept {
  if (r >= kRows || std::isnan(value)) return true;  // a NaN is passed over, as set_params does
  if (engine_side_row(r, PARAMS[r].name)) return true;
  const ParamSpec& p = PARAMS[r];
  float v = float(std::clamp(value, p.min, p.max));
  // Rows that are not continuous take whole numbers only: 1.6 becomes 2.
  if (control_kind(r) != ControlKind::Continuous) v = std::round(v);
  if (v == shared_.values[r]) return true;
  shared_.values[r] = v;
  if (smoothed_rows_[r]) {
    targets_[r] = pos_of_value(r, v);
    smoothing_ = true;
  } else {
    shared_.smoothed[r] = v;
    // The rebuild waits for the next process call, so several changes between two blocks cost one
    // rebuild.
    routing_dirty_ = true;
  }
  return true;
}

void Tide::snap() noexcept {
  shared_.positions = targets_;
  for (std::size_t r = 0; r < kRows; ++r)
    if (smoothed_rows_[r]) shared_.smoothed[r] = shared_.values[r];
  for (std::size_t i = 0; i < 4; ++i) shared_.macros[i] = shared_.values[row::macro1 + i];
  // The running gain jumps too; otherwise the next chunk would still ramp from the old level.
  out_gain_ = std::pow(10.0f, shared_.values[row::level_db] / 20);
  smoothing_ = false;
}

void Tide::rebuild_routing() noexcept {
  const auto dst = destinations();
  const auto& v = shared_.values;
  shared_.slot_count = 0;
  device_slot_count_ = 0;
  std::array<bool, kSources> marked{};
  for (std::size_t s = 0; s < kModSlots; ++s) {
    const std::size_t b = kModBase + kModStride * s;
    const float d = std::round(v[b + 1]);
    const float amount = v[b + 2];
    const float src = std::floor(v[b]);
    // The destination is a 1-based index into destinations(), with 0 for none, and sources run
    // from 1 to 22. Slots that are incomplete or have no amount are dropped here, so the audio
    // loops need not test for them.
    if (d < 1 || d > float(dst.size()) || amount == 0 || src < 1 || src > 22) continue;
    const std::uint16_t target = dst[std::size_t(d) - 1];
    const std::uint8_t via = std::uint8_t(std::clamp(std::floor(v[b + 3]), 0.0f, 22.0f));
    marked[std::size_t(src)] = true;
    marked[via] = true;
    const voice::ModSlot slot{amount, target, std::uint8_t(src), via};
    // Rows below the rack are modulated per voice. The rest, row 0 and the rack rows, exist once
    // for the device and are applied in modulate_device.
    if (target >= 1 && target < RACK_BASE)
      shared_.slots[shared_.slot_count++] = slot;
    else
      device_slots_[device_slot_count_++] = slot;
  }
  // Sources 1..4 are the envelopes and 5..8 the LFOs. The first envelope is in use whatever the
  // slots say; the other envelopes and the LFOs only when a kept slot names them as source or via.
  shared_.env_in_use[0] = true;
  for (std::size_t k = 1; k < 4; ++k) shared_.env_in_use[k] = marked[1 + k];
  for (std::size_t k = 0; k < 4; ++k) shared_.lfo_in_use[k] = marked[5 + k];
  shared_.warp_modulator.fill(false);
  for (std::size_t o = 0; o < 3; ++o) {
    const std::size_t b = kOscBase + kOscStride * o;
    const float warp = v[b + row::osc_warp];
    // Only an oscillator that is on and in warp mode 6 or 7 needs a modulator, so only then is the
    // one it names flagged.
    if (v[b + row::osc_on] > 0.5f && (warp == 6 || warp == 7))
      shared_.warp_modulator[std::size_t(std::clamp(std::floor(v[b + row::osc_warp_src]), 0.0f, 3.0f))] =
          true;
  }
  routing_dirty_ = false;
}

void Tide::reset() noexcept {
  for (Voice& v : voices_) v.clear();
  rack_.reset();
  sustained_.fill(false);
  pedal_ = false;
  bend_raw_ = modwheel_raw_ = pressure_raw_ = 0;
  shared_.chan_bend.fill(0);
  shared_.chan_pressure.fill(0);
  shared_.chan_slide.fill(0);
  shared_.bend = shared_.modwheel = shared_.pressure = shared_.chaos = shared_.follower = 0;
  held_keys_ = 0;
  note_stack_size_ = 0;
  serial_ = 0;
  last_note_ = 60;
  // The fixed seed makes the same notes after a reset draw the same random numbers.
  rng_ = 0x2F6E2B1Du;
  // x and y must not both start at 0: the Lorenz equations would hold them there and the chaos
  // source would never move.
  lorenz_[0] = 0.1f, lorenz_[1] = 0, lorenz_[2] = 20;
  mono_z_[0][0] = mono_z_[0][1] = mono_z_[1][0] = mono_z_[1][1] = 0;
  shown_sources_.fill(0);
  for (voice::Lfo& l : lfos_) l = voice::Lfo{};
  shared_.lfo_values.fill(0);
  snap();
  silent_samples_ = 0;
  idle_ = true;
}

void Tide::refresh_lfo_specs() noexcept {
  const auto& v = shared_.values;
  for (std::size_t k = 0; k < 4; ++k) {
    voice::LfoSpec& s = shared_.lfo_specs[k];
    s.shape = std::uint64_t(std::max(std::floor(v[lfo_row(k, row::lfo_shape)]), 0.0f));
    s.steps = std::uint64_t(std::max(std::floor(v[lfo_row(k, row::lfo_steps)]), 0.0f));
    const std::size_t sync = std::size_t(std::max(std::floor(v[lfo_row(k, row::lfo_sync)]), 0.0f));
    // Synced rates are beats per second divided by the note length in beats: at 120 bpm a
    // half-beat note gives 2 / 0.5 = 4 cycles per second.
    s.rate = sync == 0 ? shared_.smoothed[lfo_row(k, row::lfo_rate)]
                       : shared_.bpm / 60.0f / kNoteBeats[std::min<std::size_t>(sync, 15)];
    s.phase = v[lfo_row(k, row::lfo_phase)];
    s.fade = v[lfo_row(k, row::lfo_fade)];
    s.smooth = v[lfo_row(k, row::lfo_smooth)];
  }
}

void Tide::restart_shared_lfos() noexcept {
  refresh_lfo_specs();
  for (std::size_t k = 0; k < 4; ++k) {
    // LFOs without retrigger keep their phase across notes. The others each restart with a fresh
    // random number.
    if (shared_.values[lfo_row(k, row::lfo_retrig)] <= 0.5f) continue;
    rng_ = xorshift(rng_);
    lfos_[k].restart(shared_.lfo_specs[k], rng_);
  }
}

void Tide::note_on(std::uint8_t n, float vel, std::uint8_t c) noexcept {
  // Channels other than 0 carry their own pressure; clearing it keeps the last touch on the
  // channel out of the new note.
  if (c != 0) shared_.chan_pressure[c] = 0;
  idle_ = false;
  silent_samples_ = 0;
  ++serial_;
  rng_ = xorshift(rng_);
  const std::uint32_t seed = rng_;
  const std::uint8_t m = mode();
  const bool glide = shared_.smoothed[row::glide_ms] > 0.5f;
  const bool legato_only = shared_.values[row::glide_legato] > 0.5f;
  if (m == 0) {
    // held_keys_ does not count this key yet, so with legato-only glide the pitch slides just when
    // another key is already down.
    const float from = glide && (!legato_only || held_keys_ > 0) ? last_note_ : float(n);
    restart_shared_lfos();
    const std::size_t limit = std::size_t(std::clamp(std::floor(shared_.values[row::voices]), 1.0f, 32.0f));
    std::size_t sounding = 0;
    for (const Voice& v : voices_) sounding += v.state() == Voice::Held || v.state() == Voice::Released;
    // With voices at 4, three held and one released, a fifth note steals the released one; a held
    // voice goes only when none is released, the oldest first in either case. Stolen voices no
    // longer count as sounding.
    if (sounding >= limit) {
      Voice* victim = nullptr;
      for (std::uint8_t wanted : {Voice::Released, Voice::Held}) {
        for (Voice& v : voices_)
          if (v.state() == wanted && (!victim || v.serial() < victim->serial())) victim = &v;
        if (victim) break;
      }
      if (victim && victim->state() != Voice::Free) victim->steal();
    }
    Voice* chosen = nullptr;
    for (Voice& v : voices_)
      if (v.state() == Voice::Free) {
        chosen = &v;
        break;
      }
    // With no free voice left, the quietest stolen one is cut off, where the break is heard least;
    // failing that, the quietest of the pool.
    if (!chosen)
      for (Voice& v : voices_)
        if (v.state() == Voice::Stolen && (!chosen || v.loudness() < chosen->loudness())) chosen = &v;
    if (!chosen)
      for (Voice& v : voices_)
        if (!chosen || v.loudness() < chosen->loudness()) chosen = &v;
    chosen->start(shared_, n, c, serial_, seed, vel, from);
    // The key is down again, so lifting the pedal must not end its new voice.
    sustained_[n] = false;
  } else {
    std::size_t w = 0;
    // A key pressed again moves to the top of the stack instead of standing in it twice.
    for (std::size_t i = 0; i < note_stack_size_; ++i)
      if (note_stack_[i].note != n) note_stack_[w++] = note_stack_[i];
    note_stack_size_ = w;
    // When the stack is full the oldest key is forgotten to make room.
    if (note_stack_size_ == note_stack_.size()) {
      std::move(note_stack_.begin() + 1, note_stack_.end(), note_stack_.begin());
      --note_stack_size_;
    }
    note_stack_[note_stack_size_++] = {n, vel};
    Voice& v = voices_[0];
    if (v.state() == Voice::Free) {
      // A free voice means there is no note to connect to, so legato-only glide starts on the new
      // pitch.
      const float from = !legato_only && glide ? last_note_ : float(n);
      restart_shared_lfos();
      v.start(shared_, n, c, serial_, seed, vel, from);
    } else if (v.state() == Voice::Held) {
      // While a note is held, mode 1 restarts the shared LFOs and passes true to slide; mode 2
      // passes false and leaves the LFOs running.
      if (m == 1) {
        restart_shared_lfos();
        v.slide(shared_, n, true, serial_, vel);
      } else {
        v.slide(shared_, n, false, serial_, vel);
      }
    } else {
      // The old note is already on its way out, so both modes treat this key as a fresh start on
      // the same voice.
      restart_shared_lfos();
      v.slide(shared_, n, true, serial_, vel);
    }
  }
  last_note_ = n;
  ++held_keys_;
}

void Tide::note_off(std::uint8_t n) noexcept {
  // Stops at 0, so a note-off without a matching note-on cannot make the count wrap.
  held_keys_ = held_keys_ > 0 ? held_keys_ - 1 : 0;
  const std::uint8_t m = mode();
  if (m == 0) {
    if (pedal_) {
      // The voice stays held; handle releases it when the pedal comes up.
      sustained_[n] = true;
      return;
    }
    for (Voice& v : voices_)
      if (v.note() == n && v.state() == Voice::Held) v.release();
    return;
  }
  std::size_t w = 0;
  for (std::size_t i = 0; i < note_stack_size_; ++i)
    if (note_stack_[i].note != n) note_stack_[w++] = note_stack_[i];
  note_stack_size_ = w;
  Voice& v = voices_[0];
  // Letting go of a key that is not the sounding one only takes it off the stack.
  if (v.note() != n || v.state() != Voice::Held) return;
  if (note_stack_size_ == 0) {
    if (pedal_)
      sustained_[n] = true;
    else
      v.release();
    return;
  }
  // The voice goes back to the latest key still down: with 60, 64 and 67 pressed in turn, lifting
  // 67 returns to 64 at the velocity 64 was struck with. This happens with the pedal down too.
  const Held top = note_stack_[note_stack_size_ - 1];
  ++serial_;
  v.slide(shared_, top.note, m == 1, serial_, top.velocity);
  last_note_ = top.note;
}

void Tide::handle(const MidiEvent& e) noexcept {
  const std::uint8_t kind = e.data[0] >> 4, c = e.data[0] & 15;
  const std::uint8_t d1 = e.data[1] & 127, d2 = e.data[2] & 127;
  switch (kind) {
    case 9:
      // A note-on with velocity 0 is a note-off in MIDI and falls through to it.
      if (d2 > 0) {
        note_on(d1, float(d2) / 127, c);
        break;
      }
      [[fallthrough]];
    case 8:
      note_off(d1);
      break;
    case 10:
      // Key pressure drives the same device-wide value as channel pressure on channel 0; the key
      // number is not used.
      pressure_raw_ = float(d2) / 127;
      break;
    case 11:
      if (d1 == 1) {
        modwheel_raw_ = float(d2) / 127;
      } else if (d1 == 64) {
        // Values from 64 up mean pedal down. Lifting it releases the held voices whose keys went
        // up in the meantime; those with a key still down play on.
        if (d2 >= 64 || !pedal_) {
          pedal_ = d2 >= 64;
        } else {
          for (Voice& v : voices_)
            if (v.state() == Voice::Held && sustained_[v.note()]) v.release();
          sustained_.fill(false);
          pedal_ = false;
        }
      } else if (d1 == 74) {
        shared_.chan_slide[c] = float(d2) / 127;
      } else if (d1 == 120 || d1 == 123) {
        // Both controllers release the held voices and forget pedal, stack and key count, so
        // nothing left from the old notes affects later ones.
        for (Voice& v : voices_)
          if (v.state() == Voice::Held) v.release();
        pedal_ = false;
        sustained_.fill(false);
        note_stack_size_ = 0;
        held_keys_ = 0;
      }
      break;
    case 13:
      if (c == 0)
        pressure_raw_ = float(d1) / 127;
      else
        shared_.chan_pressure[c] = float(d1) / 127;
      break;
    case 14: {
      // Two 7-bit halves make 0..16383 with the centre at 8192: 0 gives -1, 8192 gives 0, and
      // 16383 just under 1. Channel 0 bends the whole device, the others only their own channel.
      const float v = (float(d1 | (d2 << 7)) - 8192) / 8192;
      if (c == 0)
        bend_raw_ = v;
      else
        shared_.chan_bend[c] = v;
      break;
    }
    default:
      break;
  }
}

void Tide::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  DenormalGuard guard;
  const auto started = std::chrono::steady_clock::now();
  const std::size_t n = left.size();
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  shared_.bpm = float(ctx.bpm);
  // Changes made by set_param_real since the last block take effect here, before any audio is
  // rendered.
  if (routing_dirty_) {
    rebuild_routing();
    rack_.set_order(current_order(), idle_);
  }
  std::size_t done = 0;
  for (const MidiEvent& e : ctx.events) {
    // An event at offset 100 in a block of 256 splits it into 100 and 156 frames, so it lands on
    // its exact sample. Offsets past the end are handled after the last frame, and one earlier
    // than its predecessor at the point already reached.
    const std::size_t at = std::min<std::size_t>(e.offset, n);
    if (at > done) {
      render_piece(left.data() + done, right.data() + done, at - done, ctx.position + done, ctx);
      done = at;
    }
    handle(e);
  }
  if (done < n) render_piece(left.data() + done, right.data() + done, n - done, ctx.position + done, ctx);

  auto& tap = *traces_.tap;
  // An idle device has only silence to show, so the scope ring and the peaks are left as they are.
  if (!idle_) {
    float pl = 0, pr = 0;
    for (std::size_t i = 0; i < n; ++i) {
      tap.ring(0).write((left[i] + right[i]) * 0.5f);
      pl = std::max(pl, std::abs(left[i]));
      pr = std::max(pr, std::abs(right[i]));
    }
    // Peaks only rise here: a quieter block leaves a louder peak standing.
    if (pl > tap.bin(kBinPeakL)) tap.set_bin(kBinPeakL, pl);
    if (pr > tap.bin(kBinPeakR)) tap.set_bin(kBinPeakR, pr);
  }
  std::size_t sounding = 0;
  for (const Voice& v : voices_) sounding += v.state() == Voice::Held || v.state() == Voice::Released;
  tap.set_bin(kBinVoices, float(sounding));
  for (std::size_t s = 0; s < kSources; ++s) tap.set_bin(kBinSources + s, shown_sources_[s]);
  tap.set_bin(kBinIdle, idle_ ? 1.0f : 0.0f);
  const double elapsed =
      std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 0.0);
  const double block_time = double(std::max<std::size_t>(n, 1)) / shared_.sample_rate;
  // The load is the share of the block's playing time spent computing, eased by a twentieth per
  // block. 256 frames at 48 kHz last 5.33 ms, so 0.533 ms of work counts as 0.1.
  load_ += float((elapsed / block_time - load_) * 0.05);
  tap.set_bin(kBinLoad, load_);
}

void Tide::render_piece(float* left, float* right, std::size_t frames, std::uint64_t position,
                        const BlockCtx& ctx) noexcept {
  for (std::size_t start = 0; start < frames; start += chunk_) {
    // chunk can turn the device idle part way through; the remaining frames keep the zeros process
    // wrote.
    if (idle_) return;
    const std::size_t m = std::min<std::size_t>(chunk_, frames - start);
    chunk(left + start, right + start, m, position + start, ctx);
  }
}

void Tide::chunk(float* left, float* right, std::size_t m, std::uint64_t position,
                 const BlockCtx& ctx) noexcept {
  const float sr = shared_.sample_rate;
  const float dt = float(m) * 1000.0f / sr;
  const auto& v = shared_.values;
  if (dt != rates_dt_) {
    // The exponentials are computed only when the chunk length changes, as with a short last
    // chunk. For 16 samples at 48 kHz dt is 0.333 ms and the 12 ms rate comes to about 0.027 per
    // chunk.
    rates_dt_ = dt;
    rate_smooth_ = 1 - std::exp(-dt / 12);
    rate_control_ = 1 - std::exp(-dt / 8);
    rate_rise_ = 1 - std::exp(-dt / 4.0f);
    rate_fall_ = 1 - std::exp(-dt / 160.0f);
  }

  // 1. Parameter smoothing (12 ms time constant on the knob position).
  if (smoothing_) smooth_parameters();
  // 2, 3. Controllers (8 ms) and chaos.
  step_controllers(dt);
  // 4, 5. Shared LFOs.
  step_shared_lfos(dt, position, ctx);
  // 6. Voices.
  std::array<std::array<float, voice::kMaxChunk>, 2> dry;
  // The dry buffers are uninitialised stack arrays and voices add into them, so the part in use
  // has to be zeroed first.
  voice::clear_chunk(dry[0].data(), m);
  voice::clear_chunk(dry[1].data(), m);
  const bool rendered = render_voices(left, right, m, dry);
  // 7. Follower.
  float peak = 0;
  for (std::size_t i = 0; i < m; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  // The follower listens to the voices before the rack and is full from a peak of a third. It
  // rises with a 4 ms and falls with a 160 ms time constant, and the voices see the new value in
  // the next chunk.
  const float target = std::min(3 * peak, 1.0f);
  shared_.follower += (target - shared_.follower) * (target > shared_.follower ? rate_rise_ : rate_fall_);
  // 8. Shown sources and the played note.
  show_sources();
  // 9. Device-wide modulation: the output level and the rack rows.
  modulate_device();
  const float gain = gain_;
  // 10. Effect rack.
  rack_.process(rack_values_, std::span<float>(left, m), std::span<float>(right, m), ctx, note_hz_);
  // 11. Dry bus.
  for (std::size_t i = 0; i < m; ++i) {
    // The dry bus joins after the rack, so it skips the effects but still passes through mono
    // below, level and clip.
    left[i] += dry[0][i];
    right[i] += dry[1][i];
  }
  // 12. Mono below: the side signal through two second-order high-passes.
  if (v[row::mono_below] > 1) mono_below(left, right, m);
  // 13. Output level and soft clip.
  const float step = (gain - out_gain_) / float(m);
  const bool clip = v[row::soft_clip] > 0.5f;
  float out_peak = 0;
  for (std::size_t i = 0; i < m; ++i) {
    // The gain ramps across the chunk and reaches its target exactly on the last sample (i + 1 =
    // m), so level changes make no steps.
    const float g = out_gain_ + step * float(i + 1);
    left[i] *= g;
    right[i] *= g;
    if (clip) {
      left[i] = soft_clip(left[i]);
      right[i] = soft_clip(right[i]);
    }
    out_peak = std::max({out_peak, std::abs(left[i]), std::abs(right[i])});
  }
  out_gain_ = gain;
  // 14. Silence and idle.
  if (rendered || out_peak > 0.000001f) {
    silent_samples_ = 0;
    return;
  }
  silent_samples_ += m;
  const float limit = idle_after();
  // A negative limit means never. At 48 kHz the device goes idle after more than 12000 silent
  // samples, or 288000 while an effect with a long tail is on.
  if (limit >= 0 && float(silent_samples_) > limit * sr) idle_ = true;
}

// Moves the smoothed knob positions a step towards their targets; stops once all have arrived.
void Tide::smooth_parameters() noexcept {
  const auto& v = shared_.values;
  const auto& curves = voice::curves();
  const float c = rate_smooth_;
  bool moving = false;
  for (std::uint16_t r : destinations()) {
    const float d = targets_[r] - shared_.positions[r];
    if (d == 0) continue;
    // An exponential glide would approach its target without end, so the last tiny distance is
    // jumped, and the exact set value replaces the one read from the curve.
    if (std::abs(d) < 0.00001f) {
      shared_.positions[r] = targets_[r];
      shared_.smoothed[r] = v[r];
    } else {
      shared_.positions[r] += c * d;
      shared_.smoothed[r] = curves[r].at(shared_.positions[r]);
      moving = true;
    }
  }
  smoothing_ = moving;
}

// The macros, bend, mod wheel and pressure glide (8 ms); the Lorenz system steps in Euler steps
// of at most 0.01.
void Tide::step_controllers(float dt) noexcept {
  const auto& v = shared_.values;
  const float k = rate_control_;
  for (std::size_t i = 0; i < 4; ++i) shared_.macros[i] += k * (v[row::macro1 + i] - shared_.macros[i]);
  shared_.bend += k * (bend_raw_ - shared_.bend);
  shared_.modwheel += k * (modwheel_raw_ - shared_.modwheel);
  shared_.pressure += k * (pressure_raw_ - shared_.pressure);
  // A longer stretch is split to keep the Euler method stable: T = 0.025 runs as steps of 0.01,
  // 0.01 and 0.005. At a chaos rate of 0 the loop does not run and the value stands still.
  for (float T = v[row::chaos_rate] * dt * 0.001f * 0.9f; T > 0; T -= 0.01f) {
    const float h = std::min(T, 0.01f);
    const float x = lorenz_[0], y = lorenz_[1], z = lorenz_[2];
    lorenz_[0] = x + 10 * (y - x) * h;
    lorenz_[1] = y + (x * (28 - z) - y) * h;
    lorenz_[2] = z + (x * y - (8.0f / 3.0f) * z) * h;
  }
  shared_.chaos = std::clamp(lorenz_[0] / 18, -1.0f, 1.0f);
}

// The LFOs shared by all voices: free-running, or locked to the song's beat while it plays.
void Tide::step_shared_lfos(float dt, std::uint64_t position, const BlockCtx& ctx) noexcept {
  const float sr = shared_.sample_rate;
  const auto& v = shared_.values;
  const auto& curves = voice::curves();
  // Tempo and the smoothed rate may have moved since the last chunk.
  refresh_lfo_specs();
  for (std::size_t i = 0; i < 4; ++i) {
    if (!shared_.lfo_in_use[i] || v[lfo_row(i, row::lfo_poly)] > 0.5f) continue;
    voice::Lfo& lfo = lfos_[i];
    const voice::LfoSpec& spec = shared_.lfo_specs[i];
    float rate = spec.rate;
    const std::size_t rate_row = lfo_row(i, row::lfo_rate);
    const std::size_t s =
        std::min<std::size_t>(std::size_t(std::max(std::floor(v[lfo_row(i, row::lfo_sync)]), 0.0f)), 15);
    // The modulation of the rate reads shown_sources_, which show_sources fills later in the
    // chunk, so it works with the values of the chunk before.
    float M = 0;
    for (std::size_t j = 0; j < shared_.slot_count; ++j) {
      const voice::ModSlot& slot = shared_.slots[j];
      if (slot.destination != rate_row) continue;
      M += slot.amount * shown_sources_[slot.source] * (slot.via ? shown_sources_[slot.via] : 1.0f);
    }
    std::size_t s2 = s;
    if (M != 0) {
      if (s != 0) {
        // On a synced LFO, modulation moves through the note lengths, ten entries per unit: entry
        // 4 with M = 0.2 becomes 6. It cannot drop to 0, which would mean unsynced.
        s2 = std::size_t(std::clamp(std::round(M * 10) + float(s), 1.0f, 15.0f));
        rate = shared_.bpm / 60 / kNoteBeats[s2];
      } else {
        // On a free LFO the offset is added to the knob position, so it follows the same curve as
        // the knob.
        rate = curves[rate_row].at(shared_.positions[rate_row] + M);
      }
    }
    if (s != 0 && v[lfo_row(i, row::lfo_retrig)] < 0.5f && ctx.playing) {
      // The phase comes from the song position rather than from adding up steps, so it is right
      // after a jump in the song and cannot drift. Without a tempo map the current tempo is taken
      // as constant from the start.
      const double t = double(position) / sr;
      const double beat = ctx.tempo_map ? ctx.tempo_map->sec_to_beat(t) : ctx.bpm * t / 60;
      const double cycles = beat / kNoteBeats[s2];
      float ph = float(cycles - std::floor(cycles)) + spec.phase;
      ph -= std::floor(ph);
      // A drop of more than half a cycle, say from 0.98 to 0.01, is taken as the start of a new
      // cycle and draws the next random step; a small step back is not.
      if (ph < lfo.phase - 0.5f) lfo.step_random();
      lfo.phase = ph;
    } else {
      lfo.run_free(rate, dt);
    }
    shared_.lfo_values[i] = lfo.output(spec, std::span<const float>(&v[lfo_row(i, row::lfo_s1)], 16));
  }
}

// Renders every sounding voice into the outputs and the dry bus; whether any voice sounded.
bool Tide::render_voices(float* left, float* right, std::size_t m,
                         std::array<std::array<float, voice::kMaxChunk>, 2>& dry) noexcept {
  const auto& v = shared_.values;
  // Each voice renders in steps, all voices step by step, so that the filters of two voices
  // run side by side; the voices add into the outputs in pool order, as one by one.
  bool sounded = false;
  std::array<Voice*, kPool> active;
  std::size_t count = 0;
  for (Voice& voice : voices_) {
    if (voice.state() == Voice::Free) continue;
    // Set before render_sources, so a voice that ends in this chunk still counts and keeps the
    // device from going idle.
    sounded = true;
    if (voice.render_sources(shared_, m)) active[count++] = &voice;
  }
  for (std::size_t k = 0; k < 2; ++k) {
    // This stands ahead of the on test because the voices need the step between the filters even
    // when the second one is off.
    if (k == 1)
      for (std::size_t i = 0; i < count; ++i) active[i]->between_filters(shared_);
    if (v[kFilterBase + kFilterStride * k + row::flt_on] <= 0.5f) continue;
    std::size_t job_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Voice::FilterJob job = active[i]->filter_job(shared_, k);
      if (job.filter) filter_jobs_[job_count++] = job;
    }
    filter::Filter::process_together(std::span(filter_jobs_.data(), job_count));
  }
  for (std::size_t i = 0; i < count; ++i) active[i]->render_output(shared_, left, right, dry);
  return sounded;
}

// The sources the panel shows: those of the newest voice still sounding after the chunk (a voice
// that ended in it shows no more), or the device's own when none is.
void Tide::show_sources() noexcept {
  const auto& v = shared_.values;
  const Voice* newest = nullptr;
  // A higher serial means a later note.
  for (const Voice& voice : voices_)
    if (voice.state() != Voice::Free && (!newest || voice.serial() >= newest->serial())) newest = &voice;
  if (newest) {
    shown_sources_ = newest->sources();
    note_hz_ = 440.0f * std::exp2((newest->current_pitch() - 69) / 12);
  } else {
    // Without a voice the envelopes read 0 and the device-wide sources show their own values;
    // note_hz_ keeps the last note's pitch for the rack.
    for (std::size_t i = 1; i <= 4; ++i) shown_sources_[i] = 0;
    shown_sources_[11] = shared_.pressure;
    shown_sources_[12] = shared_.modwheel;
    shown_sources_[13] = shared_.bend;
    for (std::size_t i = 0; i < 4; ++i) shown_sources_[15 + i] = shared_.macros[i];
    shown_sources_[19] = shared_.chaos;
    shown_sources_[20] = shared_.follower;
  }
  // Shared LFOs come from the device in both cases. Those set to run per voice keep what the voice
  // reported.
  for (std::size_t i = 0; i < 4; ++i)
    if (shared_.lfo_in_use[i] && v[lfo_row(i, row::lfo_poly)] <= 0.5f)
      shown_sources_[5 + i] = shared_.lfo_values[i];
}

// The output level and the rack rows with the device-wide modulation slots applied.
void Tide::modulate_device() noexcept {
  const auto& curves = voice::curves();
  float level_offset = 0;
  // The smoothed values are copied afresh for each chunk, so the modulation of the last one does
  // not pile up.
  std::copy_n(shared_.smoothed.begin() + RACK_BASE, fx::kRackRows, rack_values_.begin());
  if (device_slot_count_ > 0) {
    std::array<float, fx::kRackRows> rack_offsets{};
    for (std::size_t j = 0; j < device_slot_count_; ++j) {
      const voice::ModSlot& slot = device_slots_[j];
      const float amount =
          slot.amount * shown_sources_[slot.source] * (slot.via ? shown_sources_[slot.via] : 1.0f);
      if (slot.destination == row::level_db)
        level_offset += amount;
      else if (slot.destination >= RACK_BASE)
        rack_offsets[slot.destination - RACK_BASE] += amount;
    }
    for (std::size_t r = 0; r < fx::kRackRows; ++r) {
      const std::size_t row_index = RACK_BASE + r;
      // Slots on the same row are summed first and added to the knob position, then go through the
      // row's curve once.
      if (rack_offsets[r] != 0)
        rack_values_[r] = curves[row_index].at(shared_.positions[row_index] + rack_offsets[r]);
    }
  }
  const float level = level_offset != 0
                          ? curves[row::level_db].at(shared_.positions[row::level_db] + level_offset)
                          : shared_.smoothed[row::level_db];
  // The power is computed only when the level has moved.
  if (level != gain_db_) {
    gain_db_ = level;
    gain_ = std::pow(10.0f, level / 20);
  }
}

// Folds the side signal below the mono frequency into the middle.
void Tide::mono_below(float* left, float* right, std::size_t m) noexcept {
  const float sr = shared_.sample_rate;
  const float mono = shared_.values[row::mono_below];
  if (mono != mono_hz_) {
    const float f = std::clamp(mono, 10.0f, 0.49f * sr);
    const float w = 2 * std::numbers::pi_v<float> * f / sr;
    // Dividing by 1.414 gives a Q of about 0.707. Two such filters in series fall by 24 dB per
    // octave and leave the side signal 6 dB down at the set frequency.
    const float alpha = std::sin(w) / 1.414f, a0 = 1 + alpha, cw = std::cos(w);
    mono_b_[0] = (1 + cw) / 2 / a0;
    mono_b_[1] = -(1 + cw) / a0;
    mono_b_[2] = mono_b_[0];
    mono_b_[3] = -2 * cw / a0;
    mono_b_[4] = (1 - alpha) / a0;
    mono_hz_ = mono;
  }
  for (std::size_t i = 0; i < m; ++i) {
    const float mid = (left[i] + right[i]) / 2;
    float side = (left[i] - right[i]) / 2;
    // Both filters share the coefficients but keep their own state, and the output of the first
    // feeds the second. The middle is left untouched, so the sum of left and right does not
    // change.
    for (auto& z : mono_z_) {
      const float y = mono_b_[0] * side + z[0];
      z[0] = mono_b_[1] * side - mono_b_[3] * y + z[1];
      z[1] = mono_b_[2] * side - mono_b_[4] * y;
      side = y;
    }
    left[i] = mid + side;
    right[i] = mid - side;
  }
}

float Tide::idle_after() const noexcept {
  const auto& v = shared_.values;
  auto on = [&](std::size_t unit) { return v[rack_on(unit)] > 0.5f; };
  static const std::size_t freeze_row = *index("fx_shimmer_freeze");
  if (on(kUnitShimmer) && v[freeze_row] > 0.5f) return -1.0f;  // a frozen shimmer holds its tail
  // Delays and long tails can fall silent and come back, so with one of these units on the device
  // waits 6 seconds instead of a quarter.
  return on(kUnitDelay) || on(kUnitReverb) || on(kUnitShimmer) || on(kUnitResonator) ? 6.0f : 0.25f;
}

float Tide::longest_silent_gap() const noexcept {
  // Idle, nothing sounds until the next note.
  if (idle_) return 0.0f;
  // -1 means no limit can be given: while a key is down or a voice is active, a silence may last
  // for any time before sound returns.
  if (held_keys_ > 0) return -1.0f;
  for (const Voice& v : voices_)
    if (v.state() != 0) return -1.0f;
  // With no voice left, the rack's tail is all that may still come, and the device goes idle
  // once its output has stayed silent that long.
  return idle_after();
}

}  // namespace dsp::tide::synth
