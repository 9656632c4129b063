/*
 * Plays notes the way a hand on a neck would. note_on picks a string by cost, then either plucks
 * it or, for a close note over one still held there, connects the two through legato. Each string
 * remembers its voice, its current note and the earlier notes still held under it, and note_off
 * uses these to fall back to an earlier note. hand_ follows the last fretted position and steers
 * the next choice. Notes that fit no string sound without string state and are found again by
 * their owner.
 */
#include "engine/dsp/sampled/profile/fretted.h"

#include <algorithm>
#include <cmath>

namespace dsp::sampled::profile::fretted {

namespace {

// With an open note of 40 and 22 frets, notes 40 to 62 fit.
bool playable(const load::Inst& inst, std::size_t s, int note) {
  return inst.opens[s] <= note && note - inst.opens[s] <= inst.frets;
}

voice::StartReq request(std::size_t art, std::size_t zone, const Shaped& shaped, int note,
                        std::size_t string) {
  voice::StartReq req;
  req.art = art;
  req.zone = zone;
  req.velocity = shaped.velocity;
  req.gain = shaped.gain;
  req.delay = shaped.delay;
  req.cents = shaped.cents;
  req.note = std::uint8_t(note & 127);
  req.owner = std::uint8_t(note & 127);
  req.string = std::uint8_t(string);
  return req;
}

}  // namespace

void Fretted::reset() noexcept {
  // Time 0 means no note yet, so the first note after a reset cannot count as part of a chord.
  strings_.fill(StringState{});
  last_time_ = 0;
  hand_ = 3.0f;
}

bool Fretted::ringing(const Cx& cx, std::size_t s) const noexcept {
  const StringState& st = strings_[s];
  if (st.voice < 0 || std::size_t(st.voice) >= voice::k_voices) return false;
  const voice::Voice& v = cx.voices.voices[std::size_t(st.voice)];
  // The index alone is not enough, as the pool can give the same voice to another note; the serial
  // tells whether it is still this string's.
  return v.active && !v.old && v.serial == st.serial && v.fade_level >= 1;
}

void Fretted::note_on(Cx& cx, int channel, int note, int velocity) noexcept {
  const load::Inst& inst = cx.inst;
  // Notes less than 30 ms apart (1440 frames at 48000) form a chord. Each note restarts the
  // window, so a slow strum can stay one chord.
  const bool chord =
      last_time_ != 0 && (cx.time > last_time_ ? cx.time - last_time_ : 0) < 0.03 * cx.voices.rate;
  last_time_ = std::max<std::uint64_t>(cx.time, 1);
  const std::size_t n = inst.strings;
  if (n == 0) return no_string(cx, note, velocity);
  std::optional<std::size_t> forced;
  // Strings are indexed from the other end than the user's numbering: on six strings, channel
  // index 0 or a lock of 1 gives index 5. A forced string that cannot reach the note is ignored
  // below.
  if (cx.play.chan_strings && channel < int(n)) {
    forced = n - 1 - std::size_t(channel);
  } else if (cx.play.string_lock != 0 && cx.play.string_lock <= n) {
    forced = n - cx.play.string_lock;
  }
  std::optional<std::size_t> chosen;
  if (forced && playable(inst, *forced, note)) {
    chosen = forced;
  } else {
    float best = 0;
    for (std::size_t s = 0; s < n; ++s) {
      if (!playable(inst, s, note)) continue;
      const int fret = note - inst.opens[s];
      // Low frets near the hand are cheap. With the hand at 3, fret 7 costs 0.84 + 4 = 4.84 and
      // fret 2 costs 0.24 + 1 = 1.24; an open string costs a flat 1.
      float cost = 0.12f * float(fret) + (fret == 0 ? 1.0f : std::fabs(float(fret) - hand_));
      if (ringing(cx, s)) {
        const StringState& st = strings_[s];
        // In a chord a held string is nearly ruled out, so each note finds its own. Otherwise a
        // held note within five semitones attracts the new one for legato, and any other held
        // string is avoided.
        if (chord) {
          cost += st.down ? 50.0f : 0.5f;
        } else if (st.down) {
          const bool near = st.note != note && std::abs(int(st.note) - note) <= 5;
          cost += cx.play.legato && near ? -2.0f : 6.0f;
        } else {
          cost += 0.5f;
        }
      }
      if (!chosen || cost < best) chosen = s, best = cost;
    }
  }
  if (!chosen) return no_string(cx, note, velocity);
  const std::size_t s = *chosen;
  StringState& st = strings_[s];
  // Legato is only for articulations that sustain, and only if no keyswitch has changed the
  // articulation since the string was plucked.
  const bool art_sustaining = cx.art >= inst.arts.size() || load::sustaining(inst.arts[cx.art].kind);
  const bool is_legato = art_sustaining && ringing(cx, s) && cx.play.legato && st.down && cx.art == st.art &&
                         !chord && st.note != note && std::abs(int(st.note) - note) <= 5;
  if (is_legato) {
    // When four earlier notes are stored, the oldest is forgotten to make room.
    if (st.count == 4) {
      std::copy(st.held.begin() + 1, st.held.end(), st.held.begin());
      st.count = 3;
    }
    st.held[st.count++] = {st.note, st.velocity};
    legato(cx, s, note, velocity);
  } else {
    pluck(cx, s, note, velocity);
  }
}

void Fretted::pluck(Cx& cx, std::size_t s, int note, int velocity) noexcept {
  const load::Inst& inst = cx.inst;
  StringState& st = strings_[s];
  // A pluck starts afresh, so earlier notes held on this string can no longer be returned to.
  st.count = 0;
  if (ringing(cx, s)) {
    cx.voices.fade(std::size_t(st.voice), 0.008f);
    cx.voices.voices[std::size_t(st.voice)].held = false;
  }
  const auto zone = inst.zone_for(cx.art, note, int(s), -1);
  if (!zone) {
    st = StringState{};
    return;
  }
  const int fret = playable(inst, s, note) ? note - inst.opens[s] : 0;
  // Moving the hand three frets or more makes a noise that grows up to seven frets: from 3 to 8 at
  // a fret_noise of 0.4 gives 0.4 * 0.6 * 5/7, about 0.17. An open string neither makes it nor
  // moves the hand.
  if (fret != 0 && std::fabs(float(fret) - hand_) >= 3) {
    const float level = cx.play.fret_noise * 0.6f * std::min(std::fabs(float(fret) - hand_) / 7.0f, 1.0f);
    cx.fire(false, load::On::shift, note, std::uint8_t(s), 64, level);
  }
  const Shaped shaped = cx.shape(float(velocity), true);
  const auto started = cx.voices.start(inst, request(cx.art, *zone, shaped, note, s));
  st.voice = started ? std::int16_t(*started) : std::int16_t(-1);
  st.serial = started ? cx.voices.voices[*started].serial : 0;
  st.note = std::uint8_t(note & 127);
  st.velocity = std::uint8_t(velocity & 127);
  st.down = true;
  st.art = std::uint16_t(cx.art);
  if (fret != 0) hand_ = float(fret);
}

void Fretted::legato(Cx& cx, std::size_t s, int n, int velocity) noexcept {
  const load::Inst& inst = cx.inst;
  StringState& st = strings_[s];
  const int d = n - int(st.note);
  // From 52, a move to 54 wants a hammer-on, to 50 a pull-off, to 57 or 47 a slide.
  const load::Via wanted = std::abs(d) >= 3     ? load::Via::slide
                           : (d == 1 || d == 2) ? load::Via::hammer
                                                : load::Via::pull;
  std::optional<std::size_t> best_art, best_zone;
  int best_rank = 99;
  if (st.art < inst.legato_for.size()) {
    for (std::size_t a : inst.legato_for[st.art]) {
      const auto zone = inst.zone_for(a, n, int(s), st.note);
      if (!zone) continue;
      const load::Via via = inst.arts[a].via;
      // Lower is better: the exact technique, then a transition naming none, then hammer and pull
      // standing in for each other, then the rest. Ties keep the first found.
      int rank = 3;
      if (via == wanted) {
        rank = 0;
      } else if (via == load::Via::none) {
        rank = 1;
      } else if (wanted != load::Via::slide && via != load::Via::slide) {
        rank = 2;
      }
      if (rank < best_rank) best_rank = rank, best_art = a, best_zone = zone;
    }
  }
  if (playable(inst, s, n) && n != inst.opens[s]) hand_ = float(n - inst.opens[s]);
  const bool ring = ringing(cx, s);
  std::optional<std::size_t> started;
  bool keep_voice = false;
  if (best_art) {
    if (ring) {
      cx.voices.fade(std::size_t(st.voice), 0.010f);
      cx.voices.voices[std::size_t(st.voice)].held = false;
    }
    const Shaped shaped = cx.shape(float(velocity), false);
    voice::StartReq req = request(*best_art, *best_zone, shaped, n, s);
    req.attack_ms = 2;
    started = cx.voices.start(inst, req);
    if (std::abs(d) >= 3) cx.fire(false, load::On::slide, n, std::uint8_t(s), 64, cx.play.fret_noise * 0.5f);
  } else if (ring && cx.play.slide_ms >= 1) {
    voice::Voice& v = cx.voices.voices[std::size_t(st.voice)];
    v.target_step = v.step * std::pow(2.0, (n - int(v.note)) / 12.0);
    // Factor per frame whose product over the slide time gives the whole pitch ratio; 100 ms at
    // 48000 is 4800 frames.
    v.glide = std::pow(v.target_step / v.step,
                       1.0 / (std::max(double(cx.play.slide_ms), 1.0) * 0.001 * cx.voices.rate));
    v.note = std::uint8_t(n & 127);
    v.owner = std::uint8_t(n & 127);
    if (std::abs(d) >= 3) cx.fire(false, load::On::slide, n, std::uint8_t(s), 64, cx.play.fret_noise * 0.5f);
    keep_voice = true;
  } else {
    if (ring) {
      cx.voices.fade(std::size_t(st.voice), 0.010f);
      cx.voices.voices[std::size_t(st.voice)].held = false;
    }
    const auto zone = inst.zone_for(st.art, n, int(s), -1);
    if (!zone) return;
    Shaped shaped = cx.shape(float(velocity), false);
    // Without a transition or a slide the articulation is started 25 ms in, with a soft attack and
    // less gain, so that its pluck is not heard.
    shaped.gain *= 0.8f;
    voice::StartReq req = request(st.art, *zone, shaped, n, s);
    req.skip_ms = 25;
    req.attack_ms = 8;
    started = cx.voices.start(inst, req);
  }
  if (!keep_voice) {
    st.voice = started ? std::int16_t(*started) : std::int16_t(-1);
    st.serial = started ? cx.voices.voices[*started].serial : 0;
  }
  // st.art stays as plucked even after a transition, so the next transition and the release sound
  // are still looked up from it.
  st.note = std::uint8_t(n & 127);
  st.velocity = std::uint8_t(velocity & 127);
  st.down = true;
}

// Handles instruments without strings and notes beyond every string. No StringState is touched
// here.
void Fretted::no_string(Cx& cx, int note, int velocity) noexcept {
  const auto zone = cx.inst.zone_for(cx.art, note, 255, -1);
  if (!zone) return;
  const Shaped shaped = cx.shape(float(velocity), true);
  cx.voices.start(cx.inst, request(cx.art, *zone, shaped, note, 255));
}

void Fretted::note_off(Cx& cx, int channel, int note) noexcept {
  (void)channel;
  const load::Inst& inst = cx.inst;
  for (std::size_t s = 0; s < inst.strings; ++s) {
    StringState& st = strings_[s];
    if (st.note == note && st.down) {
      // Letting go of the top note returns to the latest one still held: hold 52, add 54, release
      // 54, and 52 sounds again through legato.
      if (st.count > 0 && cx.play.legato) {
        const auto [n2, v2] = st.held[--st.count];
        if (ringing(cx, s) && playable(inst, s, n2)) {
          legato(cx, s, n2, v2);
          return;
        }
      }
      st.count = 0;
      st.down = false;
      if (ringing(cx, s)) {
        voice::Voice& v = cx.voices.voices[std::size_t(st.voice)];
        v.held = false;
        if (load::sustaining(v.kind)) {
          if (!v.released) cx.voices.release(std::size_t(st.voice), cx.play.release_ms);
          // A keyswitch may have changed the articulation since the pluck, so the string's own is
          // put in place for the release sound and the current one restored afterwards.
          const std::size_t saved = cx.art;
          cx.art = st.art;
          cx.fire(true, load::On::release, st.note, std::uint8_t(s), float(st.velocity),
                  cx.play.release_noise);
          cx.art = saved;
        }
      }
      return;
    }
    // A note released while a later one sounds over it is only removed from the list; nothing
    // audible changes.
    for (std::uint8_t i = 0; i < st.count; ++i)
      if (st.held[i][0] == note) {
        std::copy(st.held.begin() + i + 1, st.held.begin() + st.count, st.held.begin() + i);
        --st.count;
        return;
      }
  }
  // Reached when no string knows the note: lets go of voices started by no_string.
  for (std::size_t i = 0; i < voice::k_voices; ++i) {
    voice::Voice& v = cx.voices.voices[i];
    if (v.active && !v.old && v.held && v.owner == note && v.string < 0) release_voice(cx, i);
  }
}

}  // namespace dsp::sampled::profile::fretted
