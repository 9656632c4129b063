/*
 * Turns incoming notes and panel cues into chords, strums, arpeggios and timed progressions, sent
 * out as MIDI; the audio buffers are left as they are. process_midi merges two event lists and,
 * before handling an event, lets advance play whatever was due earlier. Keys, cues and progression
 * steps become holds through strike and end through release, with delayed notes waiting in a
 * pending list. Notes go through note_on and note_off, which count the holders of a pitch, and
 * reach the output in emit. Parameters arrive as a Prebuilt that apply swaps in, and write_tap
 * packs the state into numbers that read_tap unpacks.
 */
#include "engine/dsp/current/current.h"

#include <algorithm>
#include <cmath>

#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/xorshift.h"
#include "engine/tempo/tempo_map.h"

namespace proc {

namespace {

// Marks a pending note-off that belongs to no hold. Holds 0 to 127 are the keys themselves, 128 to
// 151 the chord slots, 152 the chord cue, and 156 onwards the progression steps.
constexpr std::uint8_t k_hold_none = 255;
constexpr std::size_t k_hold_chord = 152;
constexpr std::size_t k_hold_slot = 128;
constexpr std::size_t k_hold_step = 156;

double row(const dsp::ParamMap& params, std::size_t r) { return current::param(params, r); }

// Clamps while the value is still a long, so an out-of-range parameter cannot wrap when it is
// narrowed to eight bits.
std::uint8_t whole(const dsp::ParamMap& params, std::size_t r, long lo, long hi) {
  return static_cast<std::uint8_t>(std::clamp(current::round_half(row(params, r)), lo, hi));
}

// A NaN would pass through std::clamp unchanged, so anything not finite becomes the lower bound
// instead.
float real(const dsp::ParamMap& params, std::size_t r, double lo, double hi) {
  const double v = row(params, r);
  return static_cast<float>(std::isfinite(v) ? std::clamp(v, lo, hi) : lo);
}

// Halves away from zero, for sample counts that are never negative.
std::int64_t round_away(double v) { return static_cast<std::int64_t>(std::round(v)); }

// The first eleven rows are the ones that shape the chords. Comparing two of these arrays decides
// whether a parameter change needs a rebuild.
std::array<double, 11> setup_values(const dsp::ParamMap& params) {
  std::array<double, 11> out{};
  for (std::size_t r = 0; r < out.size(); ++r) out[r] = row(params, r);
  return out;
}

// The slot a key plays, or none for a key outside the map.
int slot_of_key(int key, bool pads, int base_note) {
  // Pads 36 to 42 play slots 0 to 6, 43 to 47 play 14 to 18, and 48 to 51 play 7 to 10.
  if (pads) {
    if (key >= 36 && key <= 42) return key - 36;
    if (key >= 43 && key <= 47) return key - 43 + 14;
    if (key >= 48 && key <= 51) return key - 48 + 7;
    return -1;
  }
  // Two octaves from the base note: white keys give slots 0 to 13, black keys 14 to 23. With base
  // 48, key 61 is 13 above it, so it is the first black key of the second octave and plays slot
  // 19.
  const int f = key - base_note;
  if (f < 0 || f > 23) return -1;
  static constexpr int k_white[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
  static constexpr int k_black[12] = {-1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1};
  const int p = f % 12;
  const bool second = f >= 12;
  if (k_white[p] >= 0) return k_white[p] + (second ? 7 : 0);
  return k_black[p] + (second ? 19 : 14);
}

}  // namespace

// Fills in the playing settings and leaves chords, styles, key and voicing alone, so set_params
// can run it over a copy of the current set.
void read_playing(const dsp::ParamMap& params, Prebuilt& p) noexcept {
  using namespace current;
  p.base_note = whole(params, k_base_note, 0, 104);
  p.outside = whole(params, k_outside, 0, 2);
  p.velocity = whole(params, k_velocity, 0, 127);
  p.strum_dir = whole(params, k_strum_dir, 0, 2);
  p.arp = whole(params, k_arp, 0, 6);
  p.arp_octaves = whole(params, k_arp_octaves, 1, 4);
  p.arp_pattern = whole(params, k_arp_pattern, 0, 19);
  p.accent = real(params, k_accent, 0, 1);
  p.strum_ms = real(params, k_strum_ms, 0, 250);
  p.humanize_ms = real(params, k_humanize_ms, 0, 30);
  p.humanize_vel = real(params, k_humanize_vel, 0, 1);
  // Beats per arpeggio step. The lower bound keeps it above zero, because start_arp and arp_step
  // divide by it.
  p.arp_rate =
      std::isfinite(row(params, k_arp_rate)) ? std::clamp(row(params, k_arp_rate), 0.0625, 2.0) : 0.25;
  p.arp_gate = std::isfinite(row(params, k_arp_gate)) ? std::clamp(row(params, k_arp_gate), 0.05, 1.0) : 0.6;
  p.pads = row(params, k_layout) > 0.5;
  p.scale_lock = row(params, k_mode) > 0.5;
  p.latch = row(params, k_latch) > 0.5;
}

// Builds the complete set: at most 24 slots, then key, voicing and playing settings. It touches no
// member state, so a failure here leaves the device as it was.
Prebuilt build(const dsp::ParamMap& params, const current::State& state) {
  const current::Setup s = current::setup(params, state);
  Prebuilt p;
  for (const current::SlotInfo& slot : s.slots) {
    if (p.count >= 24) break;
    p.chords[p.count] = slot.chord.rt();
    p.styles[p.count] = slot.style;
    ++p.count;
  }
  p.tonic = static_cast<std::uint8_t>(s.key.tonic.pc());
  p.scale = s.key.mask();
  p.cfg = s.cfg;
  read_playing(params, p);
  return p;
}

// Mirrors the layout of write_tap and must change with it. Notes are packed sixteen to a bin, so
// note 60 is bit 12 of bin 3; held keys use the same packing from bin 13.
TapView read_tap(const dsp::tap::FxTap& tap) {
  TapView v;
  for (std::size_t b = 0; b < 8; ++b) {
    const auto bits = static_cast<std::uint32_t>(tap.bin(b));
    for (std::size_t k = 0; k < 16; ++k) v.sounding[16 * b + k] = ((bits >> k) & 1) != 0;
  }
  for (std::size_t b = 0; b < 8; ++b) {
    const auto bits = static_cast<std::uint32_t>(tap.bin(13 + b));
    for (std::size_t k = 0; k < 16; ++k) v.held[16 * b + k] = ((bits >> k) & 1) != 0;
  }
  const auto low = static_cast<std::uint32_t>(tap.bin(8));
  const auto high = static_cast<std::uint32_t>(tap.bin(9));
  for (std::size_t s = 0; s < 12; ++s) {
    v.slots[s] = ((low >> s) & 1) != 0;
    v.slots[12 + s] = ((high >> s) & 1) != 0;
  }
  return v;
}

Current::Current()
    : tap_(std::make_shared<dsp::tap::FxTap>(std::vector<dsp::tap::Ring>{})),
      cues_(std::make_shared<CueRing>()),
      link_(std::make_shared<Link>()) {
  // The link is filled before it is registered, so whoever finds it there sees the tap, capture
  // ring and cue ring already in place.
  link_->tap = tap_;
  link_->capture = std::make_shared<CaptureRing>();
  link_->cues = cues_;
  register_link(link_);
  load({}, current::State::parse(current::default_state()));
}

void Current::load(const dsp::ParamMap& params, const current::State& state) {
  state_ = state;
  if (!state_.set) state_.set = "deep-house";
  apply(build(params, state_));
  setup_rows_ = setup_values(params);
  state_built_ = true;
}

void Current::set_sample_rate(float rate) noexcept {
  // The floor also catches NaN and infinity, and keeps the divisions by the sample rate away from
  // zero.
  sample_rate_ = std::isfinite(rate) ? std::max(rate, 1000.0f) : 1000.0f;
  link_->sample_rate.store(static_cast<std::uint32_t>(sample_rate_), std::memory_order_relaxed);
  tap_->set_sample_rate(sample_rate_);
  tap_->set_rate(1.0f);
}

void Current::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  set_sample_rate(sample_rate);
}

void Current::set_params(const dsp::ParamMap& params) noexcept {
  // Playing settings alone change without touching the chords, so the audio thread can take
  // them; a new key, set or voicing is built (the engine hands those over off that thread).
  if (state_built_ && setup_values(params) == setup_rows_) {
    Prebuilt p = set_;
    read_playing(params, p);
    // A count of zero makes apply skip the chord copy, so the chords already loaded stay.
    p.count = 0;
    apply(p);
    return;
  }
  try {
    apply(build(params, state_));
    // Recorded after the build has succeeded. If build throws, the old rows remain and the next
    // call tries again.
    setup_rows_ = setup_values(params);
    state_built_ = true;
  } catch (...) {
    // Out of memory while building: the device keeps playing what it had.
  }
}

bool Current::takes_params_live(const dsp::ParamMap& from, const dsp::ParamMap& to) const noexcept {
  return setup_values(from) == setup_values(to);
}

// Stores the new state but builds nothing. The old chords keep playing until the next set_params,
// which sees state_built_ cleared and rebuilds.
void Current::set_state(std::optional<std::string_view> text) {
  current::State s =
      current::State::parse(text ? std::optional<std::string>(std::string(*text)) : std::nullopt);
  if (!s.set) s.set = "deep-house";
  if (state_built_ && s == state_) return;
  state_ = std::move(s);
  state_built_ = false;
}

// Chords are copied to their own arrays, so a later set with a count of zero cannot erase them.
void Current::apply(const Prebuilt& p) noexcept {
  for (unsigned i = 0; i < p.count && i < 24; ++i) {
    chords_[i] = p.chords[i];
    styles_[i] = p.styles[i];
  }
  // Compared before set_ is overwritten. Step numbers are counted in units of the rate, so after a
  // change the old step index would point to a different time; clearing the clock makes advance
  // start the arpeggio afresh.
  const bool arp_changed = p.arp != set_.arp || std::abs(p.arp_rate - set_.arp_rate) > 1e-9;
  set_ = p;
  if (arp_changed) arp_clock_.reset();
}

// Any other Prebuilt type is refused and nothing changes.
bool Current::install_prebuilt(const dsp::Prebuilt& value) {
  const auto* p = dynamic_cast<const Prebuilt*>(&value);
  if (p == nullptr) return false;
  apply(*p);
  return true;
}

void Current::process(std::span<float> left, std::span<float> right, const dsp::BlockCtx& ctx) noexcept {
  (void)left;
  (void)right;
  (void)ctx;
}

// Clears the counts without sending note-offs, since there is an output list only while
// process_midi runs. The sample clock keeps counting.
void Current::reset() noexcept {
  for (Hold& h : holds_) h = Hold{};
  sounding_.fill(0);
  pending_count_ = 0;
  prev_ = voicing::Notes{};
  arp_clock_.reset();
  prog_playing_ = false;
  step_count_ = 0;
  bin_step_ = 0;
}

float Current::rng() noexcept {
  rng_ = dsp::xorshift(rng_);
  return dsp::unipolar(rng_);
}

void Current::emit(std::uint64_t t, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) noexcept {
  // Checks capacity rather than growing, because push_back beyond it would allocate on the audio
  // thread. What does not fit is counted in dropped_.
  if (out_ == nullptr || out_->size() >= out_->capacity()) {
    ++dropped_;
    return;
  }
  // A time before the block start lands on its first sample instead of wrapping below zero.
  const std::uint64_t offset = t > t0_ ? t - t0_ : 0;
  dsp::MidiEvent e;
  e.offset = static_cast<std::uint32_t>(offset);
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  e.len = 3;
  out_->push_back(e);
  // Only notes are captured: a controller's record would read as a note-off of the
  // controller's number, and the all-notes-off that follows every stop would then end the
  // phrase that was just played.
  const std::uint8_t kind = status & 0xF0;
  if (kind != 0x80 && kind != 0x90) return;
  // While the transport plays, notes are stamped with the song position, otherwise with the
  // device's own clock.
  link_->capture->write(playing_ ? song_pos_ + offset : t, playing_, kind == 0x90 && d2 > 0, d2, d1);
}

// A pitch that already sounds is ended and struck again, and its count goes up. If two holds share
// note 60, the first release takes the count from 2 to 1 silently and the second sends the
// note-off.
void Current::note_on(std::uint64_t t, std::uint8_t note, int velocity) noexcept {
  note &= 127;
  if (sounding_[note] > 0) emit(t, 0x80, note, 0);
  sounding_[note] = static_cast<std::uint8_t>(std::min(sounding_[note] + 1, 255));
  // At least 1, because a note-on with velocity 0 means note-off in MIDI.
  emit(t, 0x90, note, static_cast<std::uint8_t>(std::clamp(velocity, 1, 127)));
}

void Current::note_off(std::uint64_t t, std::uint8_t note) noexcept {
  note &= 127;
  // A release that arrives after everything was silenced finds a count of zero and does nothing.
  if (sounding_[note] == 0) return;
  if (--sounding_[note] == 0) emit(t, 0x80, note, 0);
}

// Finds the nearest note in the scale, the lower one on a tie: in C major, key 61 becomes 60. Six
// semitones each way cover all twelve pitch classes, so the last line is reached only with an
// empty scale mask.
std::uint8_t Current::snap(int key) const noexcept {
  const auto in_key = [this](int n) { return ((set_.scale >> theory::wrap(n, 12)) & 1) != 0; };
  if (in_key(key)) return static_cast<std::uint8_t>(key);
  for (int d = 1; d <= 6; ++d) {
    if (in_key(key - d)) return static_cast<std::uint8_t>(std::clamp(key - d, 0, 127));
    if (in_key(key + d)) return static_cast<std::uint8_t>(std::clamp(key + d, 0, 127));
  }
  return static_cast<std::uint8_t>(key);
}

void Current::add_pending(const Pending& p) noexcept {
  if (pending_count_ >= k_pending) {
    ++dropped_;
    return;
  }
  pending_[pending_count_++] = p;
}

// Starts hold h. Without a chord it plays a single note at once; with one it voices the chord,
// then either hands it to the arpeggiator or strums it.
void Current::strike(std::size_t h, int velocity, std::uint64_t t, const theory::RtChord* chord,
                     voicing::Style style, std::uint8_t slot) noexcept {
  Hold& hold = holds_[h];
  // Ends the old hold first. Overwriting it would lose its notes, and their counts would never
  // return to zero.
  if (hold.active) release(h, t, true);
  if (chord == nullptr) {
    // Keys use their own number as hold index, so h is also the note to play.
    std::uint8_t note = static_cast<std::uint8_t>(h & 127);
    if (set_.scale_lock || set_.outside == 2) note = snap(note);
    note_on(t, note, velocity);
    hold = Hold{};
    hold.active = true;
    hold.notes[0] = note;
    hold.count = 1;
    return;
  }
  // A new chord replaces the latched ones; chords whose keys are still down carry on.
  if (set_.latch) {
    for (std::size_t i = 0; i < k_holds; ++i) {
      if (holds_[i].active && holds_[i].latched) release(i, t, true);
    }
  }
  voicing::VoiceCfg cfg = set_.cfg;
  cfg.style = style;
  const voicing::Voiced v = voicing::voice(*chord, cfg, prev_);
  // Kept so that the next chord is voiced with this one as its predecessor.
  prev_ = v.body;
  const voicing::Notes notes = v.all();
  ++played_;
  if (slot < 128) last_slot_ = slot;
  hold = Hold{};
  hold.active = true;
  hold.arp = set_.arp != 0;
  hold.count = notes.count;
  for (std::size_t i = 0; i < notes.count; ++i) hold.notes[i] = notes.note[i];
  hold.slot = slot;
  if (hold.arp) {
    // Nothing sounds here: advance plays arpeggio holds. A chord that joins a running arpeggio
    // keeps its clock, so the rhythm does not restart.
    if (!arp_clock_) {
      arp_anchor_ = t;
      arp_step_ = 0;
    }
    return;
  }
  const int base = set_.velocity != 0 ? set_.velocity : velocity;
  bool down = set_.strum_dir == 1;
  if (set_.strum_dir == 2) {
    down = alternate_;
    alternate_ = !alternate_;
  }
  // Samples between neighbouring strum notes: 20 ms at 48000 Hz is 960.
  const float f = set_.strum_ms * sample_rate_ / 1000.0f;
  const int b = v.bass != 0 ? 1 : 0;
  const int c = notes.count;
  const float a = set_.accent;
  // A bass note, when there is one, comes first and is not strummed. With a bass, three upper
  // notes and a gap of 960, the delays are 0, 0, 960, 1920 upwards and 0, 1920, 960, 0 downwards.
  // At full accent a velocity of 100 becomes 90 for the bass, 80 inside and 118 on top.
  for (int j = 0; j < c; ++j) {
    double delay = 0;
    double vel = base;
    if (j == 0) {
      if (b == 0 && f > 0 && down) delay = static_cast<double>(round_away(static_cast<double>(c - 1) * f));
      if (a > 0) vel = b == 1 ? base * (1 - 0.1 * a) : c == 1 ? base * (1 + 0.18 * a) : base * (1 - 0.2 * a);
    } else {
      if (f > 0) {
        const int d = down ? c - 1 - j : j - b;
        delay = static_cast<double>(round_away(static_cast<double>(d) * f));
      }
      if (a > 0) vel = j == c - 1 ? base * (1 + 0.18 * a) : base * (1 - 0.2 * a);
    }
    if (set_.humanize_ms > 0) delay += std::trunc(sample_rate_ * set_.humanize_ms * rng() / 1000.0f);
    if (set_.humanize_vel > 0) vel += set_.humanize_vel * (2.0 * rng() - 1.0) * 20.0;
    const int velocity_out = static_cast<int>(std::clamp<long>(current::round_half(vel), 1, 127));
    const std::uint8_t note = notes.note[static_cast<std::size_t>(j)];
    if (delay <= 0) {
      note_on(t, note, velocity_out);
    } else {
      // The entry carries its hold, so release can cancel a note that has not started yet.
      add_pending(Pending{t + static_cast<std::uint64_t>(delay), note,
                          static_cast<std::uint8_t>(velocity_out), static_cast<std::uint8_t>(h), true});
    }
  }
}

void Current::release(std::size_t h, std::uint64_t t, bool forced) noexcept {
  Hold& hold = holds_[h];
  if (!hold.active) return;
  // With latch on, lifting the key leaves a chord or arpeggio hold sounding and just marks it.
  // Plain single notes still end with their key, and a forced release ignores the latch.
  if (!forced && set_.latch && (hold.count > 1 || hold.slot != k_no_slot || hold.arp)) {
    hold.latched = true;
    return;
  }
  const Hold was = hold;
  hold = Hold{};
  // Arpeggio holds own no sounding notes; arp_step has already queued a note-off for what it
  // played.
  if (was.arp) return;
  for (std::size_t i = 0; i < was.count; ++i) {
    const std::uint8_t note = was.notes[i];
    bool cancelled = false;
    for (std::size_t k = 0; k < pending_count_; ++k) {
      const Pending& p = pending_[k];
      if (p.on && p.hold == h && p.note == note) {
        // A strum note still waiting is removed instead of switched off. Otherwise it would start
        // after its key was lifted, and the note-off could take away another hold's count. The
        // list is unordered, so the last entry can fill the gap.
        pending_[k] = pending_[--pending_count_];
        cancelled = true;
        break;
      }
    }
    if (!cancelled) note_off(t, note);
  }
}

bool Current::arp_wanted() const noexcept {
  if (set_.arp == 0) return false;
  for (const Hold& h : holds_) {
    if (h.active && h.arp) return true;
  }
  return false;
}

// Gives the clock time of a step, counted from the start of the song or from the anchor. At 120
// bpm without a tempo map, rate 0.25 and 48000 Hz, step 8 is beat 2, or sample 48000 of the song;
// with t0_ at 100000 and the song at 40000 that is clock time 108000.
std::uint64_t Current::arp_time(std::uint64_t step) const noexcept {
  if (arp_synced_) {
    const double beat = set_.arp_rate * static_cast<double>(step);
    const double sec = map_ != nullptr ? map_->beat_to_sec(beat) : beat * 60.0 / std::max(tempo_, 1.0);
    const double at = static_cast<double>(t0_) - static_cast<double>(song_pos_) +
                      static_cast<double>(round_away(sec * sample_rate_));
    return at > 0 ? static_cast<std::uint64_t>(at) : 0;
  }
  return arp_anchor_ + static_cast<std::uint64_t>(round_away(set_.arp_rate * 60.0 / std::max(tempo_, 1.0) *
                                                             sample_rate_ * static_cast<double>(step)));
}

void Current::start_arp(std::uint64_t until) noexcept {
  arp_synced_ = playing_;
  std::uint64_t at = arp_anchor_;
  if (playing_) {
    const double ahead = arp_anchor_ > t0_ ? static_cast<double>(arp_anchor_ - t0_) : 0.0;
    const double seconds = (static_cast<double>(song_pos_) + ahead) / sample_rate_;
    const double beat = map_ != nullptr ? map_->sec_to_beat(seconds) : seconds * tempo_ / 60.0;
    // Takes the first grid step at or after the chord: beat 1.1 at rate 0.25 gives 4.4, so step 5.
    // The small allowance keeps a chord right on the grid from slipping to the next step through
    // rounding.
    arp_step_ = static_cast<std::uint64_t>(std::max(std::ceil(beat / set_.arp_rate - 0.000001), 0.0));
    at = arp_time(arp_step_);
  } else {
    arp_step_ = 0;
  }
  arp_clock_ = std::max(at, std::min(arp_anchor_, until));
}

void Current::arp_step(std::uint64_t s) noexcept {
  std::array<std::uint8_t, 64> pool{};
  std::size_t n = 0;
  std::array<bool, 128> seen{};
  for (const Hold& h : holds_) {
    if (!h.active || !h.arp) continue;
    for (std::size_t i = 0; i < h.count && n < pool.size(); ++i) {
      // A pitch shared by several holds enters the pool once, so it is not struck twice in a step.
      if (seen[h.notes[i] & 127]) continue;
      seen[h.notes[i] & 127] = true;
      pool[n++] = h.notes[i];
    }
  }
  std::sort(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(n));
  const std::uint64_t k = arp_step_;
  arp_step_ = k + 1;
  // Worked out from the step number rather than added to the last time, so rounding errors do not
  // pile up. The clock must move on before the early return, or advance would pick this step
  // again.
  const std::uint64_t next = arp_time(k + 1);
  arp_clock_ = next;
  if (n == 0) return;
  const std::uint64_t l = next > s ? next - s : 1;
  const auto g = static_cast<std::uint64_t>(
      std::max<std::int64_t>(round_away(set_.arp_gate * static_cast<double>(l)), 1));
  const int v = set_.velocity != 0 ? set_.velocity : 100;
  // The note-off is queued right away under no hold, so lifting the chord does not cut the note
  // short.
  const auto play = [&](std::uint8_t note, int velocity, std::uint64_t length) {
    note_on(s, note, velocity);
    add_pending(Pending{s + length, note, 0, k_hold_none, false});
  };
  switch (set_.arp) {
    case 1:
    case 2:
    case 3:
    case 4: {
      const std::uint64_t total = n * set_.arp_octaves;
      std::uint64_t i = 0;
      if (set_.arp == 1) {
        i = k % total;
      } else if (set_.arp == 2) {
        i = total - 1 - (k % total);
      } else if (set_.arp == 3) {
        if (total >= 2) {
          const std::uint64_t m_len = 2 * total - 2;
          // Up and down without repeating the end notes: a total of 4 runs 0, 1, 2, 3, 2, 1. With
          // a single note the period would be zero, so i stays 0.
          const std::uint64_t m = k % m_len;
          i = m < total ? m : m_len - m;
        }
      } else {
        i = static_cast<std::uint64_t>(std::trunc(rng() * static_cast<float>(total))) % total;
      }
      // Past the end of the pool the notes repeat an octave higher: with three notes, index 4 is
      // the second one plus 12.
      const unsigned note = pool[i % n] + 12u * static_cast<unsigned>(i / n);
      play(static_cast<std::uint8_t>(std::min(note, 127u)), std::min(v, 127), g);
      break;
    }
    case 5:
      for (std::size_t i = 0; i < n; ++i) play(pool[i], v, g);
      break;
    case 6: {
      const double rate = set_.arp_rate;
      const double pos = std::fmod(rate * static_cast<double>(k), 4.0);
      const auto& hits = current::library::RHYTHMS[set_.arp_pattern].hits;
      for (const auto& hit : hits) {
        const double d = hit.at - pos;
        // A hit belongs to the step whose window, half a step either way, contains it: at rate
        // 0.25 the step at beat 1.5 takes hits from 1.375 up to 1.625. A hit midway between two
        // steps goes to the later one.
        if (d >= -rate / 2 - 0.000000001 && d < rate / 2 - 0.000000001) {
          const int vel = static_cast<int>(std::clamp<long>(current::round_half(v * hit.vel), 1, 127));
          // Hit lengths are in beats, and l / rate is the samples in a beat: 6000 samples a step
          // at rate 0.25 and a length of 0.5 give 12000.
          const auto len = static_cast<std::uint64_t>(
              std::max<std::int64_t>(round_away(static_cast<double>(l) * hit.len / rate), 1));
          for (std::size_t i = 0; i < n; ++i) play(pool[i], vel, len);
          break;
        }
      }
      break;
    }
    default:
      break;
  }
}

void Current::stop_progression(std::uint64_t t) noexcept {
  for (std::size_t h = k_hold_step; h < k_hold_step + k_steps; ++h) release(h, t, true);
  step_count_ = 0;
  prog_playing_ = false;
  bin_step_ = 0;
}

// Plays everything due before until, one item at a time and earliest first. It searches again
// after each item, since playing one can add or cancel others. Items exactly at until wait for the
// next call, so an incoming event on that sample is handled first.
void Current::advance(std::uint64_t until) noexcept {
  const double spb = 60.0 / std::max(prog_tempo_, 1.0) * sample_rate_;
  const auto step_at = [&](double beats) {
    return prog_start_ + static_cast<std::uint64_t>(std::max<std::int64_t>(round_away(spb * beats), 0));
  };
  for (;;) {
    enum class Pick { None, Pending, Arp, StepEnd, StepStart } pick = Pick::None;
    std::uint64_t best = until;
    std::size_t index = 0;
    for (std::size_t i = 0; i < pending_count_; ++i) {
      // The strict comparison settles ties by search order: pending notes, then the arpeggio, then
      // the steps.
      if (pending_[i].time < best) {
        best = pending_[i].time;
        pick = Pick::Pending;
        index = i;
      }
    }
    if (!arp_wanted()) {
      arp_clock_.reset();
    } else {
      if (!arp_clock_) start_arp(until);
      if (*arp_clock_ < best) {
        best = *arp_clock_;
        pick = Pick::Arp;
      }
    }
    if (prog_playing_) {
      for (std::size_t i = 0; i < step_count_; ++i) {
        const Step& st = steps_[i];
        if (st.started && !st.ended) {
          const std::uint64_t end = step_at(static_cast<double>(st.at) + st.len);
          if (end < best) {
            best = end;
            pick = Pick::StepEnd;
            index = i;
          }
        }
        if (!st.started) {
          const std::uint64_t start = step_at(st.at);
          if (start < best) {
            best = start;
            pick = Pick::StepStart;
            index = i;
          }
        }
      }
    }
    switch (pick) {
      case Pick::None:
        return;
      case Pick::Pending: {
        const Pending p = pending_[index];
        pending_[index] = pending_[--pending_count_];
        if (p.on) {
          note_on(p.time, p.note, p.velocity);
        } else {
          note_off(p.time, p.note);
        }
        break;
      }
      case Pick::Arp:
        arp_step(best);
        break;
      case Pick::StepStart: {
        Step& st = steps_[index];
        st.started = true;
        strike(k_hold_step + index, st.velocity, best, &st.chord, set_.cfg.style, k_no_slot);
        bin_step_ = static_cast<float>(index + 1);
        bin_root_ = static_cast<float>(st.chord.root + 1);
        break;
      }
      case Pick::StepEnd: {
        steps_[index].ended = true;
        release(k_hold_step + index, best, true);
        bool all = true;
        // Checks every step, because steps may overlap and the last in the list need not be the
        // last to end.
        for (std::size_t i = 0; i < step_count_; ++i) all = all && steps_[i].ended;
        if (all) {
          prog_playing_ = false;
          bin_step_ = 0;
        }
        break;
      }
    }
  }
}

void Current::take_cue(const Cue& cue) noexcept {
  switch (cue.kind) {
    case Cue::Kind::Slot: {
      const std::size_t s = std::min<std::size_t>(cue.slot, 23);
      if (cue.on) {
        strike(k_hold_slot + s, std::max<int>(cue.velocity, 1), t0_, &chords_[s], styles_[s],
               static_cast<std::uint8_t>(s));
      } else {
        release(k_hold_slot + s, t0_, false);
      }
      break;
    }
    case Cue::Kind::Chord:
      if (cue.on) {
        strike(k_hold_chord, std::max<int>(cue.velocity, 1), t0_, &cue.chord, set_.cfg.style, k_no_slot);
        bin_root_ = static_cast<float>(cue.chord.root + 1);
      } else {
        release(k_hold_chord, t0_, false);
      }
      break;
    case Cue::Kind::Step:
      // A new step while a progression plays stops it and empties the list, so the new steps do
      // not join the old ones.
      if (prog_playing_) stop_progression(t0_);
      if (step_count_ < k_steps)
        steps_[step_count_++] = Step{cue.chord, cue.at, cue.len, cue.velocity, false, false};
      break;
    case Cue::Kind::Play:
      prog_playing_ = true;
      prog_start_ = t0_;
      // The tempo is fixed when playback starts; later tempo changes do not move the steps.
      prog_tempo_ = tempo_;
      for (std::size_t i = 0; i < step_count_; ++i) steps_[i].started = steps_[i].ended = false;
      break;
    case Cue::Kind::Stop:
      stop_progression(t0_);
      // Ends slot and chord cues as well, but leaves the holds of played keys alone.
      for (std::size_t h = k_hold_slot; h < k_holds; ++h) release(h, t0_, true);
      break;
  }
}

void Current::handle(const dsp::MidiEvent& e, std::uint64_t t, bool bypassed) noexcept {
  const std::uint8_t status = e.data[0];
  const std::uint8_t kind = status & 0xF0;
  const bool note_msg = kind == 0x80 || kind == 0x90;
  const std::uint8_t note = e.data[1] & 127;
  const bool on = kind == 0x90 && e.data[2] > 0;
  // Notes on the last MIDI channel pass straight through without making chords, yet are still
  // counted when not bypassed.
  if (note_msg && (status & 0x0F) == 15) {
    if (bypassed) {
      emit(t, status & 0xF0, e.data[1], e.data[2]);
    } else if (on) {
      note_on(t, note, e.data[2]);
    } else {
      note_off(t, note);
    }
    return;
  }
  // Controllers 120 and 123 silence everything. Counts are zeroed directly because several holds
  // may share a pitch, and the pending list is emptied so no strum note starts afterwards.
  if (kind == 0xB0 && (e.data[1] == 120 || e.data[1] == 123)) {
    for (std::size_t k = 0; k < 128; ++k) {
      if (sounding_[k] == 0) continue;
      sounding_[k] = 0;
      emit(t, 0x80, static_cast<std::uint8_t>(k), 0);
    }
    for (Hold& h : holds_) h = Hold{};
    pending_count_ = 0;
    arp_clock_.reset();
    prog_playing_ = false;
    bin_step_ = 0;
    emit(t, status, e.data[1], e.data[2]);
    return;
  }
  if (bypassed && note_msg) {
    if (on) {
      release(note, t, true);
      note_on(t, note, e.data[2]);
      // Recorded as an ordinary hold, so the key still ends its note if bypass is switched off
      // before it is lifted.
      Hold& h = holds_[note];
      h = Hold{};
      h.active = true;
      h.notes[0] = note;
      h.count = 1;
    } else {
      release(note, t, true);
    }
    return;
  }
  if (!note_msg) {
    if (out_->size() < out_->capacity()) {
      dsp::MidiEvent copy = e;
      copy.offset = static_cast<std::uint32_t>(t - t0_);
      out_->push_back(copy);
    }
    return;
  }
  if (!on) {
    release(note, t, false);
    return;
  }
  if (set_.scale_lock) {
    strike(note, e.data[2], t, nullptr, set_.cfg.style, k_no_slot);
    return;
  }
  const int slot = slot_of_key(note, set_.pads, set_.base_note);
  if (slot >= 0) {
    strike(note, e.data[2], t, &chords_[static_cast<std::size_t>(slot)],
           styles_[static_cast<std::size_t>(slot)], static_cast<std::uint8_t>(slot));
  } else if (set_.outside != 0) {
    strike(note, e.data[2], t, nullptr, set_.cfg.style, k_no_slot);
  }
}

void Current::process_midi(std::uint32_t frames, const dsp::BlockCtx& ctx,
                           std::span<const dsp::MidiEvent> live, bool bypassed,
                           std::vector<dsp::MidiEvent>& out) noexcept {
  out_ = &out;
  // The device's own sample clock, which runs on whether or not the transport plays; holds and
  // pending times use it.
  t0_ = clock_;
  playing_ = ctx.playing;
  song_pos_ = ctx.position;
  tempo_ = ctx.bpm;
  map_ = ctx.tempo_map;
  const std::size_t first_out = out.size();

  // When bypass changes, queued note-offs are sent now, since the list is about to be cleared.
  // Queued note-ons are dropped and also removed from their holds, or a later release would switch
  // off a note that never started.
  if (bypassed != bypass_seen_) {
    for (std::size_t k = 0; k < pending_count_; ++k) {
      const Pending& p = pending_[k];
      if (p.on) {
        if (p.hold < k_holds) {
          Hold& h = holds_[p.hold];
          for (std::size_t i = 0; i < h.count; ++i) {
            if (h.notes[i] != p.note) continue;
            for (std::size_t j = i + 1; j < h.count; ++j) h.notes[j - 1] = h.notes[j];
            --h.count;
            break;
          }
        }
      } else {
        note_off(t0_, p.note);
      }
    }
    pending_count_ = 0;
    for (Hold& h : holds_) {
      if (h.arp) h = Hold{};
    }
    arp_clock_.reset();
    bypass_seen_ = bypassed;
  }
  if (latch_seen_ && !set_.latch) {
    for (std::size_t h = 0; h < k_holds; ++h) {
      if (holds_[h].active && holds_[h].latched) release(h, t0_, true);
    }
  }
  latch_seen_ = set_.latch;
  // Starting or stopping the transport changes what the steps are counted from, so the arpeggio is
  // anchored again at this block.
  if (arp_clock_ && playing_ != arp_synced_) {
    arp_clock_.reset();
    arp_anchor_ = t0_;
  }
  // Cues from the panel land after the block's first-sample events: a block that starts
  // playback opens with "all notes off", which must not silence an audition pressed just then.
  bool cues_taken = false;
  const auto take_cues = [&]() noexcept {
    Cue cue;
    while (cues_->pop(cue)) take_cue(cue);
    cues_taken = true;
  };

  const std::span<const dsp::MidiEvent> seq = ctx.events;
  std::size_t a = 0;
  std::size_t b = 0;
  const std::uint32_t last = frames > 0 ? frames - 1 : 0;
  while (a < seq.size() || b < live.size()) {
    // Merges the two lists, which must each be in offset order; on a tie the sequence goes first.
    const bool from_seq = b >= live.size() || (a < seq.size() && seq[a].offset <= live[b].offset);
    const dsp::MidiEvent& e = from_seq ? seq[a] : live[b];
    if (!cues_taken && e.offset > 0) take_cues();
    from_seq ? ++a : ++b;
    const std::uint64_t t = t0_ + std::min(e.offset, last);
    // Catches up to the event first, so earlier notes are played with the holds as they were
    // before it.
    advance(t);
    handle(e, t, bypassed);
  }
  if (!cues_taken) take_cues();
  advance(t0_ + frames);

  // Insertion sort: the events come nearly in order already, and it needs no buffer.
  for (std::size_t i = first_out + 1; i < out.size(); ++i) {
    const dsp::MidiEvent e = out[i];
    std::size_t j = i;
    // Moves past strictly later events only, so equal offsets keep their order and the note-off of
    // a restruck pitch stays ahead of its note-on.
    for (; j > first_out && out[j - 1].offset > e.offset; --j) out[j] = out[j - 1];
    out[j] = e;
  }
  clock_ = t0_ + frames;
  write_tap();
  out_ = nullptr;
}

void Current::write_tap() noexcept {
  for (std::size_t b = 0; b < 8; ++b) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 16; ++k) {
      if (sounding_[16 * b + k] > 0) bits |= 1u << k;
    }
    tap_->set_bin(b, static_cast<float>(bits));
  }
  std::uint32_t slots = 0;
  for (const Hold& h : holds_) {
    if (h.active && h.slot < 24) slots |= 1u << h.slot;
  }
  // The 24 slot bits are split into two bins of twelve.
  tap_->set_bin(8, static_cast<float>(slots & 0xFFF));
  tap_->set_bin(9, static_cast<float>(slots >> 12));
  tap_->set_bin(10, static_cast<float>(last_slot_ + 1));
  // Wrapped at a million, as a float holds whole numbers exactly only up to 2 to the 24th.
  tap_->set_bin(11, static_cast<float>(played_ % 1000000));
  tap_->set_bin(12, bin_step_);
  for (std::size_t b = 0; b < 8; ++b) {
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 16; ++k) {
      if (holds_[16 * b + k].active) bits |= 1u << k;
    }
    tap_->set_bin(13 + b, static_cast<float>(bits));
  }
  tap_->set_bin(21, static_cast<float>(dropped_));
  tap_->set_bin(22, bin_root_);
}

}  // namespace proc
