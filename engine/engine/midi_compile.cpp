/*
 * Turns one track's clips into a single time-sorted list of MIDI events in samples. Each unmuted
 * MIDI clip of positive length gets a ClipClock, which maps beats to project seconds and cuts
 * notes at the clip end; notes with their sampled expression curves, controller points and finally
 * the controller resets are pushed clip by clip. An audio track also receives the notes of the
 * tracks its steering devices name. The closing stable sort relies on that push order for events
 * it does not rank itself.
 */
#include "engine/engine/midi_compile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/dsp/registry.h"
#include "engine/model/midi_source.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"

namespace graph {

std::uint64_t to_samples(double seconds, double rate) noexcept {
  const double v = rate * std::max(seconds, 0.0);
  // The negated comparison also catches a NaN product, which gives 0, while an infinite one gives
  // UINT64_MAX.
  if (!(v < 1.8e19)) return v > 0 ? UINT64_MAX : 0;
  return static_cast<std::uint64_t>(std::llround(v));
}

namespace {

constexpr double k_eps = 1e-9;

bool steers(const model::Plugin& d) {
  if (d.kind != model::PluginKind::builtin) return false;
  const dsp::BuiltinInfo* info = dsp::builtin_info(d.type);
  return info != nullptr && info->steered != nullptr && info->steered(d.params);
}

// Beats of one clip to seconds on the project timeline, through the tempo map unless the
// tempo is constant.
struct ClipClock {
  const tempo::TempoMap& tempo;
  bool constant = true;
  double bpm = 120.0;
  double start = 0.0;
  // Stays 0 under constant tempo, where sec_of works from `start` alone: in a clip at 10 s and 120
  // bpm, beat 3 falls at 10 + 3 × 60 / 120 = 11.5 s.
  double start_beat = 0.0;

  ClipClock(const tempo::TempoMap& map, bool constant_tempo, double bpm_, double clip_start)
      : tempo(map),
        constant(constant_tempo),
        bpm(bpm_),
        start(clip_start),
        start_beat(constant_tempo ? 0.0 : map.sec_to_beat(clip_start)) {}

  double sec_of(double beats) const {
    return constant ? start + beats * 60.0 / bpm : tempo.beat_to_sec(start_beat + beats);
  }

  // Where a note of the clip sounds, cut at the clip's end `end` (seconds); none for a note
  // that starts outside the clip.
  struct Span {
    double on_s = 0;
    std::uint64_t on = 0;
    std::uint64_t off = 0;
  };
  std::optional<Span> place(const model::Note& note, double end, double rate) const {
    const double on_s = sec_of(note.start);
    // The tolerance keeps a note at beat 0 whose converted time lands a rounding error before the
    // clip start.
    if (!(start - k_eps <= on_s && on_s < end)) return std::nullopt;
    // A length under 0.01 beat counts as 0.01, and `off` is at least one sample after `on`. In a
    // clip from 0 to 2 s at 120 bpm and 48000 Hz, a note at beat 3 lasting 4 beats would end at
    // 3.5 s; it is cut to 2 s, giving on 72000 and off 96000.
    const double end_s = std::min(sec_of(note.start + std::max(note.length, 0.01)), end);
    const std::uint64_t on = to_samples(on_s, rate);
    return Span{on_s, on, std::max(on + 1, to_samples(end_s, rate))};
  }
};

// Interpolates linearly between points that must be in ascending x order; `pts` must not be empty.
// Beyond either end the outer value holds. Points (0, 0) and (2, 4) give 1 at x = 0.5.
double curve_at(const std::vector<model::ExprPoint>& pts, double x) {
  if (x <= pts.front().first) return pts.front().second;
  if (x >= pts.back().first) return pts.back().second;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    if (x <= pts[i].first) {
      const auto& a = pts[i - 1];
      const auto& b = pts[i];
      const double span = std::max(b.first - a.first, k_eps);
      return a.second + (b.second - a.second) * (x - a.first) / span;
    }
  }
  return pts.back().second;
}

// `range` must be above 0, which the caller checks. Results run from 1 to 16383 around the centre
// 8192, truncated: 1 semitone in a range of 2 gives 0.5 × 8191 + 8192 = 12287.5, so 12287.
std::uint16_t bend_value(double semis, double range) {
  const double v = std::clamp(semis / range, -1.0, 1.0) * 8191.0 + 8192.0;
  return static_cast<std::uint16_t>(v);
}

std::uint16_t unit_value(double v) {
  // NaN fails this test too and becomes 0, so the cast gets a value from 0 to 127; 0.5 gives 63.
  if (!(v > 0)) v = 0;
  return static_cast<std::uint16_t>(std::min(v, 1.0) * 127.0);
}

MidiAt note_event(std::uint64_t time, std::uint8_t pitch, std::uint8_t velocity, std::uint8_t channel,
                  bool on) {
  MidiAt e;
  e.time = time;
  e.number = std::min<std::uint8_t>(pitch, 127);
  // A note-on gets at least velocity 1, because MIDI reads a note-on of velocity 0 as a note-off.
  e.velocity = on ? static_cast<std::uint8_t>(std::clamp<int>(velocity, 1, 127)) : 0;
  e.channel = channel;
  e.kind = k_note;
  e.on = on;
  return e;
}

MidiAt value_event(std::uint64_t time, std::uint8_t kind, std::uint16_t value, std::uint8_t channel,
                   std::uint8_t number = 0) {
  MidiAt e;
  e.time = time;
  e.value = value;
  e.number = number;
  e.channel = channel;
  e.kind = kind;
  return e;
}

}  // namespace

TrackMidi compile_midi(const model::Project& project, const model::Track& track, const tempo::TempoMap& tempo,
                       double rate) {
  TrackMidi out;
  auto& events = out.events;
  const bool constant = project.tempo.points.empty();
  const double bpm = project.bpm > 0 ? project.bpm : 120.0;

  // The instrument's bend row, or its table's default when the device has no value for it.
  double range = 0;
  if (track.instrument && track.instrument->kind == model::PluginKind::builtin) {
    const dsp::BuiltinInfo* info = dsp::builtin_info(track.instrument->type);
    if (info != nullptr && !info->bend_row.empty()) {
      const auto it = track.instrument->params.find(info->bend_row);
      if (it != track.instrument->params.end()) {
        range = it->second;
      } else if (const auto row =
                     std::find_if(info->params.begin(), info->params.end(),
                                  [&](const dsp::ParamSpec& r) { return r.name == info->bend_row; });
                 row != info->params.end()) {
        range = row->default_value;
      }
    }
  }
  // Kept across clips, so expressive notes go on rotating through channels 1 to 15 at a clip
  // boundary; the 16th is back on channel 1.
  unsigned member = 0;

  for (const auto& clip : track.clips) {
    if (clip.kind != model::ClipKind::midi || clip.muted || !(clip.length > 0)) continue;
    const double end = clip.start + clip.length;
    const ClipClock clock(tempo, constant, bpm, clip.start);
    auto sec_of = [&](double beats) { return clock.sec_of(beats); };
    auto beats_between = [&](double from_s, double to_s) {
      return constant ? (to_s - from_s) * bpm / 60.0 : tempo.sec_to_beat(to_s) - tempo.sec_to_beat(from_s);
    };
    const bool chord_channel = !clip.chords.empty() && track.midi_fx.has_value();

    for (const auto& note : clip.notes) {
      const auto span = clock.place(note, end, rate);
      if (!span) continue;
      const auto [on_s, on, off] = *span;
      const bool expressive = note.expr && (!note.expr->bend.empty() || !note.expr->pressure.empty() ||
                                            !note.expr->slide.empty());
      std::uint8_t channel = chord_channel ? 15 : 0;
      // Without a bend range, as with a missing or external instrument, the curves are left out
      // and the note plays plain.
      if (expressive && range > 0) {
        member = (member % 15) + 1;
        channel = static_cast<std::uint8_t>(member);
        const model::NoteExpr& ex = *note.expr;
        // Curves are sampled every 5 ms, 240 samples at 48000 Hz; the minimum of 1 keeps the loop
        // advancing.
        const std::uint64_t step = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(rate * 0.005));
        std::optional<std::uint16_t> last_bend, last_press, last_slide;
        for (std::uint64_t t = on; t < off; t += step) {
          const double x = beats_between(on_s, static_cast<double>(t) / rate);
          const bool first = t == on;
          auto emit = [&](const std::vector<model::ExprPoint>& curve, std::uint8_t kind, std::uint16_t value,
                          std::optional<std::uint16_t>& last) {
            // The first tick writes all three values, neutral ones for empty curves, since the
            // reused channel may still hold an earlier note's; later ticks write changes alone.
            if (!first && (curve.empty() || last == value)) return;
            events.push_back(value_event(t, kind, value, channel));
            last = value;
          };
          emit(ex.bend, k_bend, ex.bend.empty() ? 8192 : bend_value(curve_at(ex.bend, x), range), last_bend);
          emit(ex.pressure, k_pressure, ex.pressure.empty() ? 0 : unit_value(curve_at(ex.pressure, x)),
               last_press);
          emit(ex.slide, k_timbre, ex.slide.empty() ? 0 : unit_value(curve_at(ex.slide, x)), last_slide);
        }
      }
      // The sort puts notes ahead of other kinds at equal times, so the note-on precedes its
      // initial expression.
      events.push_back(note_event(on, note.pitch, note.velocity, channel, true));
      events.push_back(note_event(off, note.pitch, 0, channel, false));
    }

    // Marks what this clip moved and must reset: 0 to 127 are controller numbers, 128 is bend, 129
    // is pressure.
    std::array<bool, 130> used{};
    for (const auto& c : clip.ctl) {
      const double at_s = sec_of(std::max(c.at, 0.0));
      if (at_s >= end) continue;
      const std::uint64_t t = to_samples(at_s, rate);
      if (c.num == 128) {
        events.push_back(value_event(t, k_bend, c.val, 0));
        used[128] = true;
      } else if (c.num == 129) {
        events.push_back(value_event(t, k_pressure, c.val, 0));
        used[129] = true;
      } else {
        events.push_back(value_event(t, k_control, c.val, 0, c.num & 127));
        used[c.num & 127] = true;
      }
    }
    const std::uint64_t end_samples = to_samples(end, rate);
    // Resets go one sample before the clip end (95999 for 2 s at 48000 Hz), so a clip starting
    // right there has its own values applied after them. The test for 0 prevents wraparound.
    const std::uint64_t last = end_samples > 0 ? end_samples - 1 : 0;
    for (std::size_t num = 0; num < used.size(); ++num) {
      if (!used[num]) continue;
      if (num == 128) {
        events.push_back(value_event(last, k_bend, 8192, 0));
      } else if (num == 129) {
        events.push_back(value_event(last, k_pressure, 0, 0));
      } else {
        // Controllers 7 and 11 are volume and expression in the MIDI standard; resetting them to 0
        // would silence the channel.
        const std::uint16_t v = (num == 7 || num == 11) ? 127 : 0;
        events.push_back(value_event(last, k_control, v, 0, static_cast<std::uint8_t>(num)));
      }
    }
  }

  if (track.kind == model::TrackKind::audio) {
    // The notes of every track a steering device names, once per track however many name it.
    // They keep their place in time whatever the source's mute, which only silences its own
    // sound; a source that is gone gives nothing, and the device falls back on its key. They
    // are placed through the tempo map, as the source track plays them: at the plain project
    // tempo they would drift away from the source after the first tempo change.
    std::vector<std::string> sources;
    for (const auto& d : track.chain) {
      if (!steers(d)) continue;
      // Set before the source is examined, so a steering device without a usable source still
      // marks the track.
      out.steered = true;
      auto source_id = model::midi_source(d);
      // The first loop already placed this track's own clips; naming itself must not add their
      // notes twice.
      if (!source_id || *source_id == track.id) continue;
      if (std::find(sources.begin(), sources.end(), *source_id) != sources.end()) continue;
      sources.push_back(std::move(*source_id));
    }
    for (const auto& id : sources) {
      const model::Track* source = project.track(id);
      if (source == nullptr) continue;
      for (const auto& clip : source->clips) {
        if (clip.kind != model::ClipKind::midi || clip.muted || !(clip.length > 0)) continue;
        const double end = clip.start + clip.length;
        const ClipClock clock(tempo, constant, bpm, clip.start);
        for (const auto& note : clip.notes) {
          const auto span = clock.place(note, end, rate);
          if (!span) continue;
          events.push_back(note_event(span->on, note.pitch, note.velocity, 0, true));
          events.push_back(note_event(span->off, note.pitch, 0, 0, false));
        }
      }
    }
  }

  // At equal times note-offs precede note-ons: when a pitch ends and restarts at sample 96000, the
  // reverse order would let the old off cut the new note. Other kinds compare equal and keep their
  // push order.
  std::stable_sort(events.begin(), events.end(), [](const MidiAt& a, const MidiAt& b) {
    if (a.time != b.time) return a.time < b.time;
    const bool a_note = a.kind == k_note, b_note = b.kind == k_note;
    if (a_note != b_note) return a_note;
    if (a_note) return !a.on && b.on;
    return false;
  });
  return out;
}

}  // namespace graph
