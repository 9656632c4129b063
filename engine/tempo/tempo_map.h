#pragma once
// Tempo and meter over time: the one place where the project's tempo record becomes
// arithmetic between seconds, beats and bars. A map is an immutable value built from the
// project's bpm, time_sig and tempo record whenever a caller needs it; the render plan shares
// one copy with the audio thread, which reads it without locks.
//
// Units: a beat is a quarter note counted from beat 0 at the song's start; tempo is quarter
// notes per minute; times are seconds from the song's start; a bar of num/den lasts
// num * 4 / den beats. Bars are counted from 0 here (users count from 1).

#include <cstdint>
#include <vector>

#include "engine/model/tempo_track.h"

namespace tempo {

using TempoTrack = model::TempoTrack;

// One stretch of constant or linearly ramping tempo (linear in beats).
struct Seg {
  double beat = 0;  // start beat
  double sec = 0;   // time at the start beat
  double bpm0 = 120;
  double bpm1 = 120;  // tempo at the end; equals bpm0 unless this is a ramp
  double len = 0;     // length in beats; +infinity for the last segment

  // Derived once at construction so the conversions divide nothing: tempo gained per beat
  // inside a ramp (0 when the tempo holds, also on the last segment), and the constant
  // factors of the conversions.
  double u = 0;
  double spb0 = 0.5;  // seconds per beat at bpm0: 60 / bpm0
  double bps0 = 2;    // beats per second at bpm0: bpm0 / 60
  double spb1 = 0.5;  // 60 / bpm1
  double inv_bpm0 = 1.0 / 120;
  double sec_per_u = 0;   // 60 / u (ramps only)
  double beat_per_u = 0;  // bpm0 / u (ramps only)
};

// One stretch of bars under one signature.
struct SigSeg {
  std::int64_t bar = 0;  // first bar, from 0
  double beat = 0;       // beat at which that bar starts
  std::uint32_t num = 4;
  std::uint32_t den = 4;
};

// Where a beat lies in the bar grid.
struct BarPos {
  std::int64_t bar = 0;  // from 0
  double start = 0;      // beat where that bar starts
  double in_bar = 0;     // distance from the bar start in the signature's beats (1/den notes)
  std::uint32_t num = 4;
  std::uint32_t den = 4;
};

class TempoMap {
 public:
  // Tick kinds of the click grid.
  enum class TickKind : std::uint8_t { bar = 0, beat = 1, subdivision = 2 };

  struct Tick {
    double time = 0;  // seconds
    TickKind kind = TickKind::bar;
  };

  struct Meter {
    double bpm = 120;
    std::uint32_t sig_num = 4;
    std::uint32_t sig_den = 4;
  };

  // Cleans its input: tempo points at a negative or non-finite beat are dropped, points
  // closer than 1e-9 beats to the previous one are dropped, a non-finite bpm gives 120, every
  // bpm is clamped to 20..999, signature parts to 1..64, signature changes at bar 0 are
  // ignored. `bpm` fills in the tempo at beat 0 when no point sits there.
  TempoMap(Sig sig, const TempoTrack& track, double bpm);
  // One tempo and one signature for the whole song.
  TempoMap(double bpm, std::uint32_t sig_num, std::uint32_t sig_den);

  double beat_to_sec(double beat) const noexcept;
  double sec_to_beat(double seconds) const noexcept;
  double bpm_at_beat(double beat) const noexcept;
  double bpm_at_sec(double seconds) const noexcept;
  double bar_to_beat(std::int64_t bar) const noexcept;
  double bar_to_sec(std::int64_t bar) const noexcept;
  Sig sig_at_beat(double beat) const noexcept;
  BarPos bar_pos(double beat) const noexcept;
  BarPos bar_beat_at_sec(double seconds) const noexcept;
  double beats_between(double from_seconds, double to_seconds) const noexcept;
  // The time `beats` beats after `seconds`.
  double advance(double seconds, double beats) const noexcept;
  // Snaps to a grid of `grid` beats that restarts at every bar line; grid <= 0 changes nothing.
  double snap_beat(double beat, double grid) const noexcept;
  double snap_sec(double seconds, double grid) const noexcept;

  // Audio thread: tempo and signature at a sample position; allocates nothing, and with one
  // tempo and one signature does no arithmetic.
  Meter at_sample(std::uint64_t position, float sample_rate) const noexcept;

  // The first click tick at or after `seconds`, `subdivisions` ticks per signature beat (below
  // 1 counts as 1); the first tick of a bar, and the first tick of a signature change, have
  // kind bar. Audio thread safe.
  Tick next_tick(double seconds, std::uint32_t subdivisions) const noexcept;

  // Appends the beats strictly between `from` and `to` where the tempo bends: segment starts
  // and every half beat inside ramps. Clears nothing.
  void bends(double from, double to, std::vector<double>& out) const;

  const std::vector<Seg>& segments() const noexcept { return segs_; }
  const std::vector<SigSeg>& sig_segments() const noexcept { return sigs_; }

 private:
  const Seg& seg_by_beat(double beat) const noexcept;
  const Seg& seg_by_sec(double seconds) const noexcept;
  const SigSeg& sig_by_beat(double beat) const noexcept;  // with the 1e-9 allowance
  const SigSeg& sig_by_bar(std::int64_t bar) const noexcept;

  std::vector<Seg> segs_;  // never empty
  // Sorted segment starts (beats or seconds) in a dense array with a coarse table over them,
  // so a lookup bisects only the few starts between two neighbouring table entries.
  class Starts {
   public:
    void push(double key) { keys_.push_back(key); }
    void build();
    // Index of the last start at or before `value`; 0 before the first start or for NaN.
    std::size_t find(double value) const noexcept;

   private:
    std::size_t bucket(double value) const noexcept;
    std::vector<double> keys_;
    std::vector<std::uint32_t> last_in_;  // last index whose bucket is <= k
    double scale_ = 0;
  };
  Starts seg_beats_;
  Starts seg_secs_;
  std::vector<SigSeg> sigs_;  // never empty
};

}  // namespace tempo
