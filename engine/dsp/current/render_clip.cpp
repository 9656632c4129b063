/*
 * Feeds a clip's notes as timed MIDI through a Current of its own, block by block, and turns the
 * events that come out back into notes. Times go from beats to seconds to absolute 48 kHz samples
 * on the way in, and back to beats from the clip's start on the way out. The loop runs past the
 * clip's end so that releases and strums can finish.
 */
#include "engine/dsp/current/render_clip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/dsp/current/current.h"
#include "engine/tempo/tempo_map.h"

namespace proc {

namespace {

constexpr double k_rate = 48000;
constexpr std::uint64_t k_block = 256;

struct At {
  std::uint64_t sample = 0;
  dsp::MidiEvent event;
};

// Truncates to a whole sample; a negative time becomes 0.
std::uint64_t samples(double seconds) {
  return seconds > 0 ? static_cast<std::uint64_t>(seconds * k_rate) : 0;
}

dsp::MidiEvent message(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
  dsp::MidiEvent e;
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = d2;
  return e;
}

bool is_on(const dsp::MidiEvent& e) { return (e.data[0] & 0xF0) == 0x90 && e.data[2] > 0; }
bool is_off(const dsp::MidiEvent& e) {
  return (e.data[0] & 0xF0) == 0x80 || ((e.data[0] & 0xF0) == 0x90 && e.data[2] == 0);
}

}  // namespace

std::vector<model::Note> render_clip(const model::Plugin& device, const model::Clip& clip,
                                     const tempo::TempoMap& map) {
  Current current;
  current.set_sample_rate(static_cast<float>(k_rate));
  current.load(device.params, current::State::parse(device.state));

  const double s = clip.start;
  const double e = clip.start + clip.length;
  // With a single tempo the times come from plain arithmetic instead of the map. At 120 bpm a note
  // on beat 1 of a clip starting at 2 s falls at 2.5 s, sample 120000.
  const bool one_tempo = map.segments().size() == 1;
  const double tempo = map.segments().empty() ? 120.0 : map.segments().front().bpm0;
  const double start_beat = map.sec_to_beat(s);

  std::vector<At> input;
  for (const model::Note& n : clip.notes) {
    const double on = one_tempo ? s + n.start * 60.0 / tempo : map.beat_to_sec(start_beat + n.start);
    // The small tolerance keeps a note on the clip's start that rounding put just before it. Notes
    // starting at or after the end are dropped.
    if (on < s - 0.000000001 || on >= e) continue;
    const double len = std::max(n.length, 0.01);
    const double off = one_tempo ? on + 60.0 / tempo * len : map.beat_to_sec(map.sec_to_beat(on) + len);
    // Velocity is raised to at least 1, because a note-on with velocity 0 means note-off.
    input.push_back(At{samples(on), message(0x90, n.pitch & 127, std::max<std::uint8_t>(n.velocity, 1))});
    // A key held past the clip's end is released at the end.
    input.push_back(At{samples(std::min(off, e)), message(0x80, n.pitch & 127, 0)});
  }
  // At the same sample, offs go before ons; otherwise a repeated key's old release would end the
  // new note.
  std::stable_sort(input.begin(), input.end(), [](const At& a, const At& b) {
    if (a.sample != b.sample) return a.sample < b.sample;
    return is_off(a.event) && !is_off(b.event);
  });

  const std::uint64_t end_sample = samples(e);
  std::vector<At> collected;
  std::vector<dsp::MidiEvent> block;
  std::vector<dsp::MidiEvent> out;
  block.reserve(input.size() + 1);
  out.reserve(4096);
  std::size_t next = 0;
  long ons = 0;
  long offs = 0;
  for (std::uint64_t b = samples(s);; b += k_block) {
    block.clear();
    while (next < input.size() && input[next].sample < b + k_block) {
      dsp::MidiEvent ev = input[next].event;
      // Offsets count from the block's start. A note slightly before the first block gets offset 0
      // instead of wrapping below zero.
      ev.offset = static_cast<std::uint32_t>(input[next].sample > b ? input[next].sample - b : 0);
      block.push_back(ev);
      ++next;
    }
    dsp::BlockCtx ctx;
    ctx.events = block;
    ctx.bpm = map.bpm_at_sec(static_cast<double>(b) / k_rate);
    ctx.position = b;
    ctx.tempo_map = &map;
    ctx.sample_rate = static_cast<float>(k_rate);
    ctx.playing = true;
    out.clear();
    current.process_midi(static_cast<std::uint32_t>(k_block), ctx, {}, false, out);
    for (const dsp::MidiEvent& ev : out) {
      collected.push_back(At{b + ev.offset, ev});
      ons += is_on(ev) ? 1 : 0;
      offs += is_off(ev) ? 1 : 0;
    }
    const std::uint64_t following = b + k_block;
    // Never past 4 s after the clip's end, even while every block still plays something: a
    // latched arpeggio faster than a block would otherwise render for ever.
    if (following >= end_sample + 192000) break;
    // Rendering goes on for at least half a second (24000 samples) past the end, and longer while
    // a block still gives events.
    const bool go_on =
        following <= end_sample || next < input.size() || !out.empty() || following <= end_sample + 24000;
    if (go_on) continue;
    // A quiet stretch ends the render only when the offs have caught up with the ons; otherwise a
    // release is still awaited, up to the 4 s limit.
    if (ons <= offs) break;
  }

  const double lb = one_tempo ? (e - s) / (60.0 / tempo) : map.sec_to_beat(e) - start_beat;
  std::vector<model::Note> notes;
  struct Open {
    bool open = false;
    std::uint64_t sample = 0;
    std::uint8_t velocity = 0;
  };
  std::array<Open, 128> open{};
  // Ends the open note of a pitch at sample z. A note that starts at or after the clip's end is
  // discarded, but one that starts inside keeps its full length even beyond it. The length is at
  // least 1/64 beat.
  const auto close = [&](std::size_t pitch, std::uint64_t z) {
    Open& o = open[pitch];
    if (!o.open) return;
    o.open = false;
    const double from = map.sec_to_beat(static_cast<double>(o.sample) / k_rate) - start_beat;
    const double to = map.sec_to_beat(static_cast<double>(z) / k_rate) - start_beat;
    if (!(from < lb - 0.000000001)) return;
    model::Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = o.velocity;
    n.start = std::max(from, 0.0);
    n.length = std::max(to - from, 1.0 / 64.0);
    notes.push_back(std::move(n));
  };
  for (const At& at : collected) {
    const std::size_t pitch = at.event.data[1] & 127;
    if (is_on(at.event)) {
      // A second on for a sounding pitch ends the first note there, so notes of one pitch do not
      // overlap.
      close(pitch, at.sample);
      open[pitch] = Open{true, at.sample, at.event.data[2]};
    } else if (is_off(at.event)) {
      close(pitch, at.sample);
    }
  }
  // Notes never released end at the last collected event, or one sample after their own start if
  // that is later.
  const std::uint64_t last = collected.empty() ? 0 : collected.back().sample;
  for (std::size_t p = 0; p < 128; ++p) {
    if (open[p].open) close(p, std::max(open[p].sample + 1, last));
  }
  std::stable_sort(notes.begin(), notes.end(), [](const model::Note& a, const model::Note& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.pitch < b.pitch;
  });
  return notes;
}

}  // namespace proc
