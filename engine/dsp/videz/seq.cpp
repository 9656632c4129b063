/*
 * Turns held keys into timed note events, by arpeggio or by step pattern. add_key starts the step
 * count; pop_due then hands out one event per call, and the caller repeats it until it returns
 * none. arp_step and seq_step advance counter_, and when a step must end one note and start
 * another, the note-on waits in pending_ for the next call. Step times are computed from origin_,
 * r_ and counter_ rather than summed, so rounding errors don't build up.
 */
#include "engine/dsp/videz/seq.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/xorshift.h"

namespace dsp::videz::seq {

// A key already in the list keeps its place and its old velocity; when all 16 places are taken a
// new key is dropped.
void Gen::Keys::add(Key k) noexcept {
  for (std::uint32_t i = 0; i < n; ++i)
    if (items[i].note == k.note) return;
  if (n < items.size()) items[n++] = k;
}

// Shifts the later keys down to keep the order of pressing, which arpeggio mode 3 and the
// sequencer's choice of the newest key rely on.
void Gen::Keys::remove(std::uint8_t note) noexcept {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (items[i].note != note) continue;
    for (std::uint32_t j = i + 1; j < n; ++j) items[j - 1] = items[j];
    --n;
    return;
  }
}

// Moves the origin so that step counter_ keeps its time: with origin 0, counter 4 and r going from
// 100 to 50, the origin becomes 200 and step 4 stays at 400. The minimum of 1 keeps r_ usable as a
// divisor.
void Gen::set_step_samples(double r) noexcept {
  if (running_ && std::abs(r - r_) > 1e-9) origin_ += double(counter_) * (r_ - r);
  r_ = std::max(r, 1.0);
}

void Gen::align_to_grid(double position) noexcept {
  if (!running_) return;
  origin_ = 0;
  // The first step at or after the position: 250 with r_ 100 gives step 3.
  counter_ = std::int64_t(std::ceil(position / r_));
}

// Step 0 falls at the clock itself; arp_counter_ is left alone, so an arpeggio goes on through its
// chord.
void Gen::restart_at(double clock) noexcept {
  if (!running_) return;
  origin_ = clock;
  counter_ = 0;
}

// Swing delays the odd steps by a fraction of a step: with origin 0, r_ 100 and swing 0.2, step 3
// falls at 320 and step 4 at 400.
std::int64_t Gen::time_of(std::int64_t n) const noexcept {
  const double t = origin_ + r_ * double(n) + ((n & 1) != 0 ? r_ * settings.swing : 0.0);
  return std::max<std::int64_t>(std::llround(t), 0);
}

void Gen::add_key(std::uint8_t note, std::uint8_t velocity, double time, bool playing) noexcept {
  // With latch the chord outlives its keys, so the first key after a full release clears it before
  // being added.
  if (latch() && (all_released_ || held_.n == 0)) {
    chord_.n = 0;
    all_released_ = false;
  }
  held_.add({note, velocity});
  chord_.add({note, velocity});
  if (running_) return;
  running_ = true;
  arp_counter_ = 0;
  prev_tie_ = prev_glide_ = false;
  if (playing) {
    origin_ = 0;
    // The small tolerance lets a key pressed right on a grid line play that step despite rounding
    // in the division.
    counter_ = std::max<std::int64_t>(std::int64_t(std::ceil((time - 1e-6) / r_)), 0);
  } else {
    origin_ = time;
    counter_ = 0;
  }
}

std::optional<std::uint8_t> Gen::key_off(std::uint8_t note) noexcept {
  held_.remove(note);
  if (latch()) {
    // The chord keeps playing; the next key starts a new one.
    if (held_.n == 0) all_released_ = true;
    return std::nullopt;
  }
  chord_.remove(note);
  if (chord_.n > 0) return std::nullopt;
  // Read before stop(), which clears sounding_ and emits no note-off; the caller has to end the
  // returned note.
  const bool was = sounding_;
  const std::uint8_t n = sounding_note_;
  stop();
  if (was) return n;
  return std::nullopt;
}

void Gen::stop() noexcept {
  off_scheduled_ = false;
  pending_n_ = 0;
  current_ = -1;
  held_.n = chord_.n = 0;
  all_released_ = running_ = false;
  sounding_ = false;
}

std::optional<Event> Gen::pop_due(std::int64_t until) noexcept {
  if (!running_) return std::nullopt;
  if (pending_n_ > 0) {
    Event e = pending_[0];
    pending_[0] = pending_[1];
    --pending_n_;
    // The step that queued this event has already advanced counter_, so its own time is that of
    // the step before.
    e.time = time_of(counter_ - 1);
    return e;
  }
  for (;;) {
    const std::int64_t j = time_of(counter_);
    // A note-off due at the same sample as the next step goes out first, so the old note ends
    // before the new one starts.
    if (off_scheduled_ && off_time_ <= j && off_time_ < until) {
      off_scheduled_ = false;
      sounding_ = false;
      return make(EventKind::note_off, off_time_, sounding_note_, 0, false, false);
    }
    if (j >= until) return std::nullopt;
    if (!settings.seq_on) return arp_step(j);
    bool rested = false;
    if (auto e = seq_step(j, rested)) return e;
    // A rest with no note to end yields no event, so the loop goes on to the next step.
    if (!rested) return std::nullopt;
  }
}

std::optional<Event> Gen::arp_step(std::int64_t j) noexcept {
  current_ = int(counter_ % 16);
  ++counter_;
  std::array<Key, 16> list = chord_.items;
  const std::uint32_t n = chord_.n;
  const std::uint32_t v = std::max<std::uint32_t>(n, 1);
  // The cycle length is keys times octaves; v is at least 1 so that the modulos below never divide
  // by zero.
  const std::uint64_t g = std::uint64_t(v) * std::clamp<std::uint32_t>(settings.octaves, 1, 4);
  if (settings.mode != 3) {
    // Insertion sort: stable, in place, no buffer (std::stable_sort may allocate).
    for (std::uint32_t a = 1; a < n; ++a)
      for (std::uint32_t b = a; b > 0 && list[b - 1].note > list[b].note; --b)
        std::swap(list[b - 1], list[b]);
  }
  if (n == 0) list[0] = {60, 100};
  const std::uint64_t c = arp_counter_++;
  std::uint64_t i = 0;
  switch (settings.mode) {
    case 1:
      i = g - 1 - (c % g);
      break;
    case 2:
      // Up and down without repeating the ends: g = 4 gives p = 6 and the order 0 1 2 3 2 1. With
      // g = 1, p would be 0, hence the check.
      if (g > 1) {
        const std::uint64_t p = 2 * g - 2, r = c % p;
        i = r < g ? r : p - r;
      }
      break;
    case 4:
      rng_ = xorshift(rng_);
      i = rng_ % g;
      break;
    default:
      i = c % g;
      break;
  }
  const Key k = list[i % v];
  // Each full pass over the keys adds an octave: with three keys, i = 4 is the second key 12
  // semitones up.
  const std::uint8_t note = std::uint8_t(std::min<std::uint64_t>(k.note + 12 * (i / v), 127));
  const bool legato = settings.gate >= 0.999 && sounding_;
  std::optional<Event> out;
  // The old note can outlast its step: with swing 0.2 and gate 0.9 an odd step starts at 1.2 and
  // would end at 2.1, after the next step at 2.0.
  if (sounding_ && !legato) {
    out = make(EventKind::note_off, j, sounding_note_, 0, false, false);
    pending_[pending_n_++] = make(EventKind::note_on, j, note, k.velocity, false, false);
  } else {
    out = make(legato ? EventKind::legato_on : EventKind::note_on, j, note, k.velocity, false, legato);
  }
  sounding_ = true;
  sounding_note_ = note;
  off_scheduled_ = settings.gate < 0.999;
  if (off_scheduled_) off_time_ = std::llround(double(j) + r_ * std::max(settings.gate, 0.05));
  return out;
}

std::optional<Event> Gen::seq_step(std::int64_t j, bool& rested) noexcept {
  // Counting from the start of the meter segment restarts the pattern at a meter change.
  std::int64_t base = seg_start_;
  if (counter_ >= seg_next_) base = seg_next_;
  const std::int64_t len = std::clamp<std::int64_t>(settings.length, 1, 16);
  // The second modulo keeps k from going negative when the counter lies before base: -2 with
  // length 16 gives 14.
  const std::int64_t k = (((counter_ - base) % len) + len) % len;
  current_ = int(k);
  ++counter_;
  const Step& s = settings.steps[std::size_t(k)];
  if (!s.on) {
    rested = true;
    // The tied step scheduled no note-off, so the note simply sounds on.
    if (prev_tie_) {
      // A tie carries the note through one rest; a further rest ends it, whatever its marks.
      prev_tie_ = prev_glide_ = false;
      return std::nullopt;
    }
    off_scheduled_ = false;
    prev_tie_ = prev_glide_ = false;
    if (sounding_) {
      sounding_ = false;
      return make(EventKind::note_off, j, sounding_note_, 0, false, false);
    }
    return std::nullopt;
  }
  Key root{60, 100};
  if (held_.n > 0) {
    root = held_.items[held_.n - 1];
  } else if (chord_.n > 0) {
    root = chord_.items[chord_.n - 1];
  }
  const std::uint8_t note = std::uint8_t(std::clamp(int(root.note) + int(s.note), 0, 127));
  const std::uint8_t vel = s.accent ? 127 : std::min<std::uint8_t>(root.velocity, 100);
  const bool legato = (prev_tie_ || prev_glide_) && sounding_;
  std::optional<Event> out;
  if (legato) {
    // The glide mark belongs to the step before: it slides into this note.
    out = make(EventKind::legato_on, j, note, vel, s.accent, prev_glide_);
  } else if (sounding_) {
    out = make(EventKind::note_off, j, sounding_note_, 0, false, false);
    pending_[pending_n_++] = make(EventKind::note_on, j, note, vel, s.accent, false);
  } else {
    out = make(EventKind::note_on, j, note, vel, s.accent, false);
  }
  sounding_ = true;
  sounding_note_ = note;
  // After a tie or glide the note is left open, and the next step decides whether to carry it on
  // or end it.
  off_scheduled_ = !(s.tie || s.glide);
  if (off_scheduled_) off_time_ = std::llround(double(j) + r_ * std::clamp(settings.gate, 0.05, 1.0));
  prev_tie_ = s.tie;
  prev_glide_ = s.glide;
  return out;
}

}  // namespace dsp::videz::seq
