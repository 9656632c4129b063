// MIDI delivery of one track inside the block renderer: the compiled events of the block,
// note bookkeeping across jumps and recompiles, controller chase, live input and previews,
// the MIDI effect, the sustain emulation for built-in instruments, then the instrument.

#include <algorithm>
#include <array>
#include <mutex>

#include "engine/graph/automation_rt.h"
#include "engine/graph/chain.h"
#include "engine/graph/event_sort.h"
#include "engine/graph/note_preview.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/tempo/tempo_map.h"

namespace graph::detail {

namespace {

using Events = std::vector<dsp::MidiEvent>;

dsp::MidiEvent make(std::uint32_t offset, std::uint8_t status, std::uint8_t d1, std::uint8_t d2,
                    std::uint8_t len = 3) noexcept {
  dsp::MidiEvent e;
  e.offset = offset;
  e.data[0] = status;
  e.data[1] = d1;
  e.data[2] = len == 3 ? d2 : 0;
  e.len = len;
  return e;
}

dsp::MidiEvent encode(const MidiAt& ev, std::uint32_t offset) noexcept {
  const std::uint8_t ch = ev.channel & 15;
  switch (ev.kind) {
    case k_bend:
      return make(offset, 0xE0 | ch, ev.value & 127, (ev.value >> 7) & 127);
    case k_pressure:
      return make(offset, 0xD0 | ch, ev.value & 127, 0, 2);
    case k_timbre:
      return make(offset, 0xB0 | ch, 74, ev.value & 127);
    case k_control:
      return make(offset, 0xB0 | ch, ev.number & 127, ev.value & 127);
    default:
      return ev.on ? make(offset, 0x90 | ch, ev.number & 127, ev.velocity)
                   : make(offset, 0x80 | ch, ev.number & 127, 0);
  }
}

std::size_t slot_of(const MidiAt& ev) noexcept {
  switch (ev.kind) {
    case k_bend:
      return 128;
    case k_pressure:
      return 129;
    case k_timbre:
      return 74;
    default:
      return ev.number & 127;
  }
}

// First event at or after `pos`.
std::size_t lower_bound(const std::vector<MidiAt>& events, std::uint64_t pos) noexcept {
  return static_cast<std::size_t>(
      std::lower_bound(events.begin(), events.end(), pos,
                       [](const MidiAt& e, std::uint64_t p) { return e.time < p; }) -
      events.begin());
}

void sustain(TrackRt& rt, Scratch& scratch) noexcept {
  bool has_pedal = false;
  for (const auto& e : scratch.midi) {
    if ((e.data[0] & 0xF0) == 0xB0 && e.data[1] == 64) has_pedal = true;
  }
  if (!rt.sustain_down && !has_pedal) return;
  Events& out = scratch.midi_out;
  out.clear();
  for (const auto& e : scratch.midi) {
    const std::uint8_t type = e.data[0] & 0xF0;
    const std::uint8_t note = e.data[1] & 127;
    if (type == 0x80 || (type == 0x90 && e.data[2] == 0)) {
      if (rt.sustain_down) {
        rt.sustained[note] = true;
        rt.sustained_channel[note] = e.data[0] & 15;
        continue;
      }
      dsp::push_event(out, e);
    } else if (type == 0x90) {
      if (rt.sustained[note]) {
        dsp::push_event(out, make(e.offset, 0x80 | rt.sustained_channel[note], note, 0));
        rt.sustained[note] = false;
      }
      dsp::push_event(out, e);
    } else if (type == 0xB0 && e.data[1] == 64) {
      const bool down = e.data[2] >= 64;
      if (!down && rt.sustain_down) {
        for (std::size_t p = 0; p < 128; ++p) {
          if (!rt.sustained[p]) continue;
          dsp::push_event(out,
                          make(e.offset, 0x80 | rt.sustained_channel[p], static_cast<std::uint8_t>(p), 0));
          rt.sustained[p] = false;
        }
      }
      rt.sustain_down = down;
    } else if (type == 0xB0 && (e.data[1] == 120 || e.data[1] == 123)) {
      rt.sustained.fill(false);
      dsp::push_event(out, e);
    } else {
      dsp::push_event(out, e);
    }
  }
  std::swap(scratch.midi, scratch.midi_out);
}

// Whether live event i of the block reaches this track (port and channel selection).
bool accepts(const PTrack& track, const BlockIn& in, std::size_t i) noexcept {
  const std::uint8_t port = i < in.ports.size() ? in.ports[i] : 255;
  if (track.port != 255 && port != track.port) return false;
  return track.channel == 0 || (in.live[i].data[0] & 15) + 1 == track.channel;
}

// Keeps the track's live input of a block the instrument could not take, for the next one.
// Puts "all notes off" on every channel ahead of the block's events, so a new MIDI effect's
// notes at offset 0 still sound.
void end_all_notes_first(Events& midi) noexcept {
  const std::size_t before = midi.size();
  for (std::uint8_t ch = 0; ch < 16; ++ch) dsp::push_event(midi, make(0, 0xB0 | ch, 123, 0));
  std::rotate(midi.begin(), midi.begin() + static_cast<std::ptrdiff_t>(before), midi.end());
}

void stash_live(const PTrack& track, const BlockIn& in, TrackRt& rt) noexcept {
  if (in.offline || !(track.armed || track.monitor)) return;
  for (std::size_t i = 0; i < in.live.size() && rt.pending_live_count < rt.pending_live.size(); ++i) {
    if (!accepts(track, in, i)) continue;
    dsp::MidiEvent e = in.live[i];
    e.offset = 0;
    rt.pending_live[rt.pending_live_count++] = e;
  }
}

// The instrument in pieces of at most 64 samples, its automated parameters set before each
// piece; the block's events go to the piece that holds them, rebased to its start, and the
// last piece takes the rest at its last sample. Each piece reads the tempo at its start.
void run_instrument(const graph::automation_rt::TrackAuto& automation, dsp::Processor& proc, Scratch& scratch,
                    const dsp::BlockCtx& base, std::uint64_t pos, float* left, float* right,
                    std::size_t n) noexcept {
  const Events& events = scratch.midi;
  Events& piece_events = scratch.midi_out;
  std::size_t next = 0;
  std::size_t done = 0;
  while (done < n) {
    const std::size_t rest = n - done;
    const std::size_t pieces = std::max<std::size_t>(1, (rest + 63) / 64);
    const std::size_t len = (rest + pieces - 1) / pieces;
    const bool last = done + len >= n;
    automation.apply_instrument(proc, static_cast<double>(pos + done));
    piece_events.clear();
    while (next < events.size() && (last || events[next].offset < done + len)) {
      dsp::MidiEvent e = events[next++];
      const std::uint32_t at = std::min<std::uint32_t>(e.offset, static_cast<std::uint32_t>(done + len - 1));
      e.offset = at > done ? static_cast<std::uint32_t>(at - done) : 0;
      dsp::push_event(piece_events, e);
    }
    dsp::BlockCtx ctx = base;
    ctx.position = pos + done;
    ctx.events = piece_events;
    // Each piece plays at the tempo and meter of its own first sample.
    if (base.tempo_map != nullptr && done > 0) {
      const auto meter = base.tempo_map->at_sample(pos + done, base.sample_rate);
      ctx.bpm = meter.bpm;
      ctx.sig_num = meter.sig_num;
      ctx.sig_den = meter.sig_den;
    }
    proc.process(std::span<float>(left + done, len), std::span<float>(right + done, len), ctx);
    done += len;
  }
}

// After a jump or a reset: every held note ended, all notes off, the pedal up and the bend
// centred; while playing, the latest value of each controller, bend and pressure before
// `pos` chased.
[[gnu::always_inline]] inline void reset_notes(TrackRt& rt, const std::vector<MidiAt>& events,
                                               std::uint64_t pos, bool playing, Events& midi) noexcept {
  for (std::size_t p = 0; p < 128; ++p) {
    if (!rt.held[p]) continue;
    dsp::push_event(midi, make(0, 0x80, static_cast<std::uint8_t>(p), 0));
    rt.held[p] = false;
  }
  dsp::push_event(midi, make(0, 0xB0, 123, 0));
  dsp::push_event(midi, make(0, 0xB0, 64, 0));
  dsp::push_event(midi, make(0, 0xE0, 0x00, 0x40));
  rt.sustain_down = false;
  rt.sustained.fill(false);
  rt.sustained_channel.fill(0);
  if (playing) {
    std::array<bool, 130> taken{};
    for (std::size_t i = lower_bound(events, pos); i-- > 0;) {
      const MidiAt& ev = events[i];
      if (ev.kind == k_note || ev.channel != 0) continue;
      const std::size_t slot = slot_of(ev);
      if (taken[slot]) continue;
      taken[slot] = true;
      dsp::push_event(midi, encode(ev, 0));
    }
  }
}

// A new event list (the track was edited): notes held from the old list that the new one
// does not sound at `pos` end; the new list becomes the track's.
[[gnu::always_inline]] inline void adopt_list(const PTrack& track, TrackRt& rt, std::uint64_t pos,
                                              bool playing, bool reset, Events& midi) noexcept {
  const std::vector<MidiAt>& events = track.events.events;
  if (rt.last_events.len > 0 && playing && !reset) {
    std::array<bool, 128> sounds{};
    const std::size_t first = lower_bound(events, pos);
    for (std::size_t i = 0; i < first; ++i) {
      if (events[i].kind == k_note) sounds[events[i].number & 127] = events[i].on;
    }
    for (std::size_t p = 0; p < 128; ++p) {
      if (!rt.held[p] || sounds[p]) continue;
      dsp::push_event(midi, make(0, 0x80 | (rt.held_channel[p] & 15), static_cast<std::uint8_t>(p), 0));
      rt.held[p] = false;
    }
  }
  rt.last_events.id = track.events.id;
  rt.last_events.len = events.size();
}

// The clips' events of the block while playing, noting which notes are held.
[[gnu::always_inline]] inline void clip_events(TrackRt& rt, const std::vector<MidiAt>& events,
                                               std::uint64_t pos, std::size_t n, bool playing, bool reset,
                                               bool same_list, Events& midi) noexcept {
  if (playing) {
    // Events a skipped block should have delivered come first, late, at offset 0.
    const std::uint64_t from = !reset && same_list && rt.cursor && rt.next_pos < pos ? rt.next_pos : pos;
    for (std::size_t i = lower_bound(events, from); i < events.size() && events[i].time < pos + n; ++i) {
      const MidiAt& ev = events[i];
      dsp::push_event(midi, encode(ev, static_cast<std::uint32_t>(ev.time > pos ? ev.time - pos : 0)));
      if (ev.kind == k_note) {
        rt.held[ev.number & 127] = ev.on;
        if (ev.on) rt.held_channel[ev.number & 127] = ev.channel;
      }
    }
    rt.cursor = true;
    rt.next_pos = pos + n;
  } else {
    rt.cursor = false;
  }
}

// Live input and previews for the track (none offline).
[[gnu::always_inline]] inline std::span<const dsp::MidiEvent> live_events(const PTrack& track,
                                                                          const BlockIn& in, TrackRt& rt,
                                                                          Scratch& scratch) noexcept {
  if (in.offline) return {};
  const bool takes_live = track.armed || track.monitor;
  const bool previews = in.previews != nullptr && in.previews->pending();
  if (previews || rt.pending_live_count > 0 || track.port != 255 || track.channel != 0) {
    Events& filtered = scratch.live;
    filtered.clear();
    for (std::size_t k = 0; k < rt.pending_live_count; ++k) dsp::push_event(filtered, rt.pending_live[k]);
    rt.pending_live_count = 0;
    if (takes_live) {
      for (std::size_t i = 0; i < in.live.size(); ++i) {
        if (accepts(track, in, i)) dsp::push_event(filtered, in.live[i]);
      }
    }
    if (previews) in.previews->take(track.id, filtered);
    return filtered;
  } else if (takes_live) {
    return in.live;
  }
  return {};
}

}  // namespace

void deliver_midi(const Plan& plan, const PTrack& track, std::uint64_t pos, bool playing, std::size_t n,
                  Scratch& scratch, const BlockIn& in, float* left, float* right,
                  const dsp::BlockCtx& base) noexcept {
  using Lock = std::unique_lock<pdc::RtMutex>;
  Events& midi = scratch.midi;
  midi.clear();
  const std::vector<MidiAt>& events = track.events.events;
  TrackRt& rt = *track.rt;
  Node* inst = track.instrument.get();
  Node* fx = track.kind == k_instrument ? track.midi_fx.get() : nullptr;

  // The record, the instrument and the MIDI effect are taken together (in that order), so
  // that notes count as held and events as delivered only when the instrument gets them.
  // Live, a busy one defers the block's MIDI to the next block; offline each is waited for.
  Lock rt_lock = pdc::render_lock(rt.mutex, in.offline);
  Lock inst_lock;
  Lock fx_lock;
  bool ready = rt_lock.owns_lock();
  if (ready && inst) {
    inst_lock = pdc::render_lock(inst->mutex, in.offline);
    ready = inst_lock.owns_lock();
  }
  if (ready && fx) {
    fx_lock = pdc::render_lock(fx->mutex, in.offline);
    ready = fx_lock.owns_lock();
  }
  if (!ready) {
    count_busy(in.counters);
    if (in.reset) rt.reset_missed.store(true, std::memory_order_relaxed);
    if (rt_lock.owns_lock()) stash_live(track, in, rt);
    fx_lock = Lock();
    rt_lock = Lock();
    // The instrument keeps sounding; its new events come with the next block.
    if (inst && !inst_lock.owns_lock()) inst_lock = Lock(inst->mutex, std::try_to_lock);
    if (inst_lock.owns_lock() && inst->proc) {
      take_params(*inst, track.instrument_params.get(), scratch.sent);
      dsp::BlockCtx ctx = base;
      ctx.events = {};
      inst->proc->process(std::span<float>(left, n), std::span<float>(right, n), ctx);
    }
    return;
  }

  const bool reset = in.reset || rt.reset_missed.exchange(false, std::memory_order_relaxed);
  const bool same_list = track.events.id == rt.last_events.id;
  if (reset) reset_notes(rt, events, pos, playing, midi);
  if (!same_list) adopt_list(track, rt, pos, playing, reset, midi);
  clip_events(rt, events, pos, n, playing, reset, same_list, midi);

  const std::span<const dsp::MidiEvent> live = live_events(track, in, rt, scratch);

  const std::uint64_t fx_serial = fx ? fx->serial : 0;
  const bool fx_replaced = rt.midi_fx_serial != 0 && rt.midi_fx_serial != fx_serial;
  rt.midi_fx_serial = fx_serial;

  if (fx) {
    scratch.midi_out.clear();
    take_params(*fx, track.midi_fx_params.get(), scratch.sent);
    if (fx->proc) {
      dsp::BlockCtx ctx = base;
      ctx.events = midi;
      fx->proc->process_midi(static_cast<std::uint32_t>(n), ctx, live,
                             fx->bypass.load(std::memory_order_relaxed), scratch.midi_out);
      std::swap(scratch.midi, scratch.midi_out);
    }
    fx_lock.unlock();
  } else if (!live.empty()) {
    for (const auto& e : live) dsp::push_event(midi, e);
    sort_by_offset(midi.data(), midi.size());
  }

  if (fx_replaced) end_all_notes_first(scratch.midi);
  if (track.builtin_instrument) sustain(rt, scratch);
  rt_lock.unlock();

  if (inst && inst->proc) {
    take_params(*inst, track.instrument_params.get(), scratch.sent);
    if (track.automation && track.automation->has_instrument()) {
      run_instrument(*track.automation, *inst->proc, scratch, base, pos, left, right, n);
    } else {
      dsp::BlockCtx ctx = base;
      ctx.events = scratch.midi;
      inst->proc->process(std::span<float>(left, n), std::span<float>(right, n), ctx);
    }
  }
  (void)plan;
}

}  // namespace graph::detail
