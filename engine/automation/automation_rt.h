#pragma once
// A track's (or the master's) compiled automation, as the block renderer uses it. This build
// compiles no lanes yet: every query answers that nothing is automated, so the renderer takes
// its plain paths (fixed fader, sends, device parameters). The operations keep the shape the
// renderer calls, so lanes can arrive without the renderer changing.

#include <cstddef>
#include <cstdint>

namespace dsp {
class Processor;
struct BlockCtx;
struct MidiEvent;
}  // namespace dsp

namespace pdc {
struct TrackLine;
struct DelayTap;
}  // namespace pdc

namespace automation_rt {

class TrackAuto {
 public:
  // Whether volume, pan or mute are automated (the renderer then calls fader()).
  bool has_fader() const noexcept { return false; }
  // Whether send `index` is automated (the renderer then calls run_send()).
  bool has_send(std::size_t index) const noexcept {
    (void)index;
    return false;
  }
  // Whether any chain device parameter is automated (the renderer then splits the block).
  bool has_fx() const noexcept { return false; }
  bool has_fx_lane(std::size_t device) const noexcept {
    (void)device;
    return false;
  }
  bool has_instrument() const noexcept { return false; }
  bool has_master_volume() const noexcept { return false; }

  // Audio thread. Applies automated volume, pan and mute with per-sample ramps.
  void fader(std::uint64_t pos, bool audible, bool muted, float* last_gain, bool restart, float* left,
             float* right, std::size_t n, float volume, float pan) const noexcept {
    (void)pos, (void)audible, (void)muted, (void)last_gain, (void)restart, (void)left, (void)right, (void)n,
        (void)volume, (void)pan;
  }
  // Audio thread. Sets device `device`'s automated parameters for sample position `pos`
  // (the caller holds the device's node).
  void apply_fx(std::size_t device, dsp::Processor& proc, double pos) const noexcept {
    (void)device, (void)proc, (void)pos;
  }
  // Audio thread. Adds the automated, delay-compensated send into the bus buffers.
  void run_send(std::size_t index, std::uint64_t pos, const pdc::TrackLine& line, pdc::DelayTap& tap,
                std::uint64_t delay, bool offline, bool reset, float* work_left, float* work_right,
                float* bus_left, float* bus_right, std::size_t n) const noexcept {
    (void)index, (void)pos, (void)line, (void)tap, (void)delay, (void)offline, (void)reset, (void)work_left,
        (void)work_right, (void)bus_left, (void)bus_right, (void)n;
  }
  // Audio thread. Applies the master volume lane with a ramp from the previous block.
  void master_gain(std::uint64_t pos, bool restart, float* left, float* right, std::size_t n) const noexcept {
    (void)pos, (void)restart, (void)left, (void)right, (void)n;
  }
  // Engine or offline thread. Sets every automated device parameter to its value at `pos`.
  void prime(std::uint64_t pos) const noexcept { (void)pos; }
};

}  // namespace automation_rt
