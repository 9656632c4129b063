#pragma once
// The one interface every built-in device implements, with what the engine tells a device
// about each block. Parameters always travel by name (ParamMap); the row index of a
// parameter is used only by the realtime single-parameter path.
//
// Threads: a device is created on the engine thread and afterwards called from the engine
// thread and the audio thread, never at the same time (all calls are serialised by the lock
// of the device's node). Realtime operations (marked "audio thread") neither
// allocate, lock nor throw.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/param_spec.h"
#include "engine/model/param_map.h"

namespace tempo {
class TempoMap;
}

namespace dsp {

namespace tap {
class FxTap;
}

// One MIDI message inside a block. A byte beyond `len` is 0.
struct MidiEvent {
  std::uint32_t offset = 0;  // samples from the block's first sample
  std::uint8_t data[3] = {0, 0, 0};
  std::uint8_t len = 3;  // 3, or 2 for a two-byte message such as channel pressure
};
static_assert(sizeof(MidiEvent) == 8);

// The key signal of a device whose record names a sidechain source, as long as the chunk.
struct Sidechain {
  std::span<const float> left;
  std::span<const float> right;
};

// What the engine tells a device about the block chunk it processes.
struct BlockCtx {
  std::span<const MidiEvent> events;  // ordered by offset
  double bpm = 120;                   // at the chunk's first sample
  std::uint32_t sig_num = 4;
  std::uint32_t sig_den = 4;
  std::uint64_t position = 0;  // transport position of the first sample, in samples
  std::optional<Sidechain> sidechain;
  const tempo::TempoMap* tempo_map = nullptr;  // none: devices fall back to bpm
  float sample_rate = 48000;
  bool playing = false;
};

// Base of the values a device takes through install_prebuilt: data computed off the audio
// path. A device tests the dynamic type (dynamic_cast) and ignores values it does not know.
class Prebuilt {
 public:
  virtual ~Prebuilt() = default;
};

// Appends `event` when `out` has reserved room left; the list never grows (audio thread).
inline bool push_event(std::vector<MidiEvent>& out, const MidiEvent& event) noexcept {
  if (out.size() >= out.capacity()) return false;
  out.push_back(event);
  return true;
}

class Processor {
 public:
  Processor() = default;
  Processor(const Processor&) = delete;
  Processor& operator=(const Processor&) = delete;
  virtual ~Processor() = default;

  // Engine thread. Sizes buffers for blocks of at most `max_block` frames and derives what
  // depends on the rate; may allocate. May be called again with another rate.
  virtual void prepare(float sample_rate, std::uint32_t max_block) = 0;

  // Engine thread, or the audio thread (parameter edits at the top of a block, automation's
  // fallback). Takes the known names; a missing name means that row's default. Allocates
  // nothing when the names are those of the previous call.
  virtual void set_params(const ParamMap& params) noexcept = 0;

  // Engine thread. The device's own JSON state text, or none. Called on every graph
  // update: a device returns at once when the text is the one it applied last.
  virtual void set_state(std::optional<std::string_view> state) { (void)state; }

  // Engine thread; reads only what set_state keeps. True when the state text named material
  // that was missing when the device took it and may be there now: the engine then builds the
  // device anew with the same text.
  virtual bool retry_state() const noexcept { return false; }

  // Engine thread; reads nothing but the two maps. Whether set_params can go from `from` to
  // `to` on the audio thread; false (it would build or free something) makes the engine
  // build a new device with `to` off that thread instead.
  virtual bool takes_params_live(const ParamMap& from, const ParamMap& to) const noexcept {
    (void)from;
    (void)to;
    return true;
  }

  // Audio thread. A hosted plugin's parameter by the plugin's own index.
  virtual void set_param_index(std::uint32_t index, double value) noexcept {
    (void)index;
    (void)value;
  }

  // Audio thread. One built-in parameter by its table row; true when the device took it.
  virtual bool set_param_real(std::uint32_t row, double value) noexcept {
    (void)row;
    (void)value;
    return false;
  }

  // Audio thread. Renders one block in place; both views have the same length, at most
  // the prepared largest block.
  virtual void process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept = 0;

  // Audio thread. A MIDI effect turns the block's events (ctx.events: clip events; `live`:
  // live input and previews) into `out`, in offset order, never past its reserved room.
  // By default passes the block events and then the live events through.
  virtual void process_midi(std::uint32_t frames, const BlockCtx& ctx, std::span<const MidiEvent> live,
                            bool bypassed, std::vector<MidiEvent>& out) noexcept;

  // Audio thread (around offline renders). Clears processing state; keeps parameters.
  virtual void reset() noexcept = 0;

  // Engine thread. True when the device recognised and took the value.
  virtual bool install_prebuilt(const Prebuilt& value) {
    (void)value;
    return false;
  }

  // Engine thread. The delay the device adds, in samples.
  virtual std::uint32_t latency() const noexcept { return 0; }

  // Audio thread. The longest the device's output can stay silent between its input and the
  // sound that input leaves (an echo), in seconds; negative when it does not say. A stopped
  // track whose devices all say rests once it has been silent that long (a second at least)
  // instead of the full hold.
  virtual float longest_silent_gap() const noexcept { return -1.0f; }

  // True before an offline render, false after it. May wait for background loads.
  virtual void set_offline(bool offline) noexcept { (void)offline; }

  // Engine thread, once after prepare. The metering tap shared with the panels, or null.
  virtual std::shared_ptr<tap::FxTap> tap() noexcept { return nullptr; }
};

// The value of `name` in `params`, or `fallback` (the row's default) when the name is
// missing or its value is not a finite number. Allocates nothing (audio thread).
double param_or(const ParamMap& params, std::string_view name, double fallback) noexcept;

// Makes `dst` equal to `src`; in place and without allocating when both hold the same names.
void assign_params(ParamMap& dst, const ParamMap& src);

using ParamPair = std::pair<std::string_view, double>;

// A reusable parameter map owned by a device that drives inner devices.
class ParamBuf {
 public:
  // Makes the map hold exactly these pairs (a repeated name: the later wins). In place and
  // without allocating once the names are settled.
  ParamBuf& fill(std::span<const ParamPair> pairs);
  ParamBuf& fill(std::initializer_list<ParamPair> pairs) {
    return fill(std::span<const ParamPair>(pairs.begin(), pairs.size()));
  }

  const ParamMap& map() const noexcept { return map_; }
  operator const ParamMap&() const noexcept { return map_; }

 private:
  ParamMap map_;
};

}  // namespace dsp
