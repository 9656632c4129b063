#pragma once
// A track's (or the master's) automation compiled for the render plan, and its evaluation on
// the audio thread. Times are samples at the plan's rate (64-bit floats); values are 32-bit
// floats in the lane's unit. Everything is sized when the plan is compiled: evaluation
// allocates nothing, takes no lock of its own and never throws.
//
// The plan owns its TrackAuto as a shared const object; the audio thread keeps the cursors,
// the smoothed send and master gains and the devices' last values in its `mutable` fields.
// One plan is rendered by one thread at a time (an offline render of the live plan suspends
// the audio side first), so those fields have a single writer.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/param_map.h"

namespace dsp {
class Processor;
}  // namespace dsp

namespace pdc {
struct TrackLine;
struct DelayTap;
}  // namespace pdc

namespace graph::automation_rt {

inline constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();

// One compiled point; the segment to the next point is described here.
struct CPt {
  double t = 0;        // samples, rounded
  double inv_len = 0;  // 1 / (next t - t) when the next point lies later, else 0
  float v = 0;         // clamped into the lane's range
  float k = 0;         // curve exponent: 6 * bend, 0 for a straight segment
  float k_norm = 0;    // 1 / (e^k - 1)
  bool hold = false;   // holds v to the next point (also the last point and steps)
};

// The value at `time` (samples); `cursor` is the segment found last and makes increasing
// times cost a step or two. `points` is never empty. The straightforward evaluation, one
// sample at a time; the renderer reads lanes through their spans (below) instead.
float eval(const std::vector<CPt>& points, std::size_t& cursor, double time) noexcept;

// The stretch of a lane its evaluation last stood in, copied out of the points so that blocks
// inside it read nothing else (a lane's points are rarely in the cache). Over samples
// [from, to) the value is v when flat, else v + shape(s) × dv with s = (time - t) × inv_len and
// shape(s) = s, or (e^(k s) - 1) × k_norm for a bent segment. Empty until first used. A flat
// span reaches over the following segments that hold the same value (a few at most).
//
// When the lane holds still over the span (`held`: flat, or for a mute lane a slope that stays
// on one side of the threshold), what a chunk of it needs is worked out once on entering: `c0`
// and `c1` hold the gain (level lanes), the two pan factors (pan lanes) or the gate, 1 or 0
// (mute lanes). A sloped span keeps `bound`, the largest change per sample of what the lane
// drives (gain or pan factor), and `top`, its largest size: the smoothing can then be seen to
// follow its target without looking at every sample.
//
// A sloped span's runs of values (or, for a straight level span, of gains) can also be
// stepped as pre × e^(kk s) + add: anchored in every cell of the timeline's 64-sample grid
// (from the span's first cell by a power that depends on the cell alone), then multiplied
// along in doubles. `geo` tells what the stepping fields hold (0 nothing yet, 1 a bent span's
// values, 2 a straight level span's gains); the anchor of cell `cell` is kept, so a block cut
// anywhere gives every sample the same value.
//
// What a block inside a held span reads comes first, so that it touches one cache line.
struct Span {
  double from = 0;
  double to = 0;
  float v = 0;
  float c0 = 1;
  float c1 = 1;
  bool flat = true;
  bool held = true;
  std::uint8_t geo = 0;
  const CPt* next = nullptr;  // the point at `to`, fetched ahead as the span's end nears (or null)
  float dv = 0;
  float k = 0;
  float k_norm = 0;
  float bound = 0;
  float top = 0;
  double t = 0;
  double inv_len = 0;
  double kk = 0;
  double pre = 0;
  double add = 0;
  double q4 = 1;                                           // e^(4 kk inv_len)
  double q[4] = {};                                        // e^(r kk inv_len), r = 0 … 3
  double first_cell = 0;                                   // the cell of the span's first sample
  double first_e = 0;                                      // e^(kk s) at that cell's first sample
  double cell_q = 1;                                       // e^(k_cell kk inv_len)
  double cell_e = 0;                                       // e^(kk s) at the first sample of cell `cell`
  double cell = std::numeric_limits<double>::quiet_NaN();  // none yet
};

// A volume, pan, mute or send lane. Aligned so that what every block reads (the smoothed gain,
// the cursor and the head of the span) shares one cache line.
struct alignas(64) CLane {
  mutable float last = k_nan;  // sends and master: the current smoothed gain
  mutable std::size_t cursor = 0;
  mutable Span span;
  std::vector<CPt> points;
};

// One parameter of a device (aligned like CLane).
struct alignas(64) FxLane {
  mutable float last = k_nan;  // the value last set
  bool stepped = false;        // read with the span's head, so on its line
  mutable std::size_t cursor = 0;
  mutable Span span;
  std::uint64_t index = 0;  // table row (built-in) or the plugin's own index
  std::vector<CPt> points;
  std::string param;
};

// Lane times [from, to) over which a group of lanes holds still on what it last gave, so
// that a block inside needs nothing of the lanes themselves (each on cache lines of its own,
// which with many tracks are rarely in the cache). Empty until a block finds them still.
struct Still {
  double from = 0;
  double to = 0;
  bool covers(double t0, double t1) const noexcept { return t0 >= from && t1 <= to; }
  bool holds(double t) const noexcept { return t >= from && t < to; }
};

// The automation of one device (an insert or an instrument).
struct FxAuto {
  // Lane times (the block time less `offset`) at which apply() would set nothing unless forced:
  // every lane in a flat span at the value it last set. Written by apply(). With what apply()
  // reads first, on one cache line.
  mutable Still still;
  double offset = 0;  // samples subtracted from the block time
  mutable std::uint32_t counter = 0;
  bool builtin = true;
  std::vector<FxLane> lanes;  // at least one
  // The device's full parameter set, for devices that only take whole sets. Written only
  // under the device's node lock (which the caller of apply holds).
  mutable dsp::ParamMap params;

  // Audio thread, with the device's node held. Sets every lane's value at `time` that
  // changed (every value when forced; hosted plugins at least every 64th call).
  void apply(dsp::Processor& proc, bool force, double time) const noexcept;
};

class alignas(64) TrackAuto {
 public:
  // Read by every block first, so kept together ahead of the lanes (two cache lines).
  double offset = 0;    // samples: where the fader acts, behind the block time
  float slew = 1;       // largest change of a smoothed gain per sample
  bool any_fx = false;  // whether an insert has lanes: set by finish()
  // Which lanes are there, set by finish(): an optional's flag sits behind its lane, on
  // another cache line than the lane's span. Bits 0, 1, 2: volume, pan, mute; send and insert
  // i < 64 at bit i (later ones are asked of their optionals).
  std::uint8_t fader_lanes = 0;
  // The fader's lanes held still (in the fader's lane times), with the two gains they settled
  // on and the static inputs (audible, static mute, gain and pan) those came from.
  mutable bool still_audible = false;
  mutable bool still_muted = false;
  std::uint64_t send_lanes = 0;
  std::uint64_t insert_lanes = 0;
  mutable Still fader_still;
  mutable float still_left = 0;
  mutable float still_right = 0;
  mutable float still_volume = 0;
  mutable float still_pan = 0;
  // The first sends' lanes held still at the gain in their `last`, in the sends' lane times.
  static constexpr std::size_t k_still_sends = 2;
  mutable std::array<Still, k_still_sends> send_still{};
  mutable std::array<float, k_still_sends> send_gain{};
  std::vector<std::optional<FxAuto>> inserts;  // per running insert, in chain order
  std::vector<std::optional<CLane>> sends;     // per compiled send, in send order
  std::optional<CLane> volume;
  std::optional<CLane> pan;
  std::optional<CLane> mute;
  std::optional<FxAuto> instrument;
  // The static pan the fader last turned into factors (audio thread), and those factors.
  mutable float static_pan = k_nan;
  mutable float static_left = 1;
  mutable float static_right = 1;

  // After the lanes are filled in: caches what the audio thread asks per block.
  void finish() noexcept;

  // Whether volume, pan or mute are automated (the renderer then calls fader()).
  bool has_fader() const noexcept { return fader_lanes != 0; }
  bool has_send(std::size_t index) const noexcept {
    if (index < 64) return ((send_lanes >> index) & 1u) != 0;
    return index < sends.size() && sends[index].has_value();
  }
  // Whether any chain device parameter is automated (the renderer then splits the block).
  bool has_fx() const noexcept { return any_fx; }
  bool has_fx_lane(std::size_t device) const noexcept {
    if (device < 64) return ((insert_lanes >> device) & 1u) != 0;
    return device < inserts.size() && inserts[device].has_value();
  }
  bool has_instrument() const noexcept { return instrument.has_value(); }
  bool has_master_volume() const noexcept { return volume.has_value(); }

  // Audio thread. Automated volume, pan and mute with per-sample smoothing; `last_gain` holds
  // the track's two smoothed gains (negative: unset), `volume_gain` and `pan_value` the static
  // linear gain and pan. Returns the largest magnitude of each channel after it (as the render loop's peaks).
  std::array<float, 2> fader(std::uint64_t pos, bool audible, bool muted, float* last_gain, bool restart,
                             float* left, float* right, std::size_t n, float volume_gain,
                             float pan_value) const noexcept;
  // Audio thread, with the device's node held. Device `device`'s parameters at block time `pos`.
  void apply_fx(std::size_t device, dsp::Processor& proc, double pos) const noexcept;
  // Audio thread, with the instrument's node held. The instrument's parameters at `pos`.
  void apply_instrument(dsp::Processor& proc, double pos) const noexcept;
  // Audio thread. Reads the send's delayed signal into the work buffers and adds it into the
  // bus at the automated level.
  void run_send(std::size_t index, std::uint64_t pos, const pdc::TrackLine& line, pdc::DelayTap& tap,
                std::uint64_t delay, bool offline, bool reset, float* work_left, float* work_right,
                float* bus_left, float* bus_right, std::size_t n) const noexcept;
  // Audio thread. The master volume lane, smoothed.
  void master_gain(std::uint64_t pos, bool restart, float* left, float* right, std::size_t n) const noexcept;
};

// Linear gain of a level in dB as the lanes use it: silence at -60 dB and below.
inline float lane_gain(float db) noexcept { return db <= -60.0f ? 0.0f : std::exp(db * 0.115129255f); }

}  // namespace graph::automation_rt
