#pragma once
// The real-time state shared by the engine, the audio io thread, the stream and MIDI
// callbacks and the recorder. The output callback never takes the engine lock: it finds here
// the render plan (a lock-free slot), the transport flags and position, and the rings of
// live MIDI, captured input and recorded data. Flags are published with release stores and
// read with acquire loads.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/engine/midi_ctl.h"
#include "engine/graph/note_preview.h"
#include "engine/graph/plan_slot.h"
#include "engine/graph/preview.h"
#include "engine/graph/render.h"
#include "engine/reference/monitor.h"
#include "engine/util/doorbell.h"
#include "engine/util/spsc_ring.h"

namespace io {

// A live MIDI message: the input port's id (255: none) and three bytes (0 where absent).
struct LiveMidi {
  std::uint8_t port = 255;
  std::array<std::uint8_t, 3> msg{};
};

// MIDI heard while recording, stamped with the transport position in frames.
struct RecMidi {
  std::uint64_t position = 0;
  std::uint8_t port = 255;
  std::array<std::uint8_t, 3> msg{};
};

// A ring end behind its own small mutex, so that the io thread can replace it and several
// MIDI sources can share one producer. The audio thread only ever try-locks it: when the io
// thread holds it, the callback skips the ring for that block instead of waiting.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

class Shared {
 public:
  static constexpr std::size_t k_live_midi = 4096;
  static constexpr std::size_t k_rec_midi = 65536;
  static constexpr std::size_t k_wraps = 4096;

  // Any thread. A fresh state that plays silence: the empty plan at `rate`, no input.
  static std::shared_ptr<Shared> create(float rate);

  // The input and record rings are the driver layer's, whose input streams fill them.
  Guarded<std::optional<util::RingConsumer<float>>> input_rx;
  Guarded<std::optional<util::RingProducer<float>>> rec_tx;
  Guarded<std::optional<util::RingConsumer<float>>> rec_rx;
  Guarded<util::RingProducer<LiveMidi>> midi_tx;
  Guarded<util::RingConsumer<LiveMidi>> midi_rx;
  Guarded<util::RingProducer<RecMidi>> rec_midi_tx;
  Guarded<util::RingConsumer<RecMidi>> rec_midi_rx;
  Guarded<util::RingProducer<std::uint64_t>> wrap_tx;
  Guarded<util::RingConsumer<std::uint64_t>> wrap_rx;

  graph::PlanSlot plan;

  std::atomic<std::uint64_t> position{0};
  std::atomic<std::int64_t> seek{-1};  // -1: none
  std::atomic<std::uint64_t> input_channels{0};
  std::atomic<std::uint64_t> input_block{0};
  std::atomic<std::uint32_t> sample_rate{48000};
  std::atomic<std::uint32_t> output_latency_us{0};
  std::atomic<std::uint32_t> input_latency_us{0};
  std::atomic<float> load{0.0f};
  std::atomic<bool> playing{false};
  std::atomic<bool> recording{false};
  std::atomic<bool> reset{false};
  std::atomic<bool> suspended{false};
  std::atomic<bool> silent{false};
  std::mutex offline_lock;
  std::atomic<bool> in_callback{false};
  std::atomic<bool> output_open{false};
  std::atomic<bool> loop_record{false};
  // The newest parameter set the engine sent to a device (graph::params_made after a sync,
  // stored after the sync's plan is published): the output callback reads it before taking
  // the plan, and its blocks take sent sets up to it.
  std::atomic<std::uint64_t> params_sent{0};
  sounds::preview::Preview preview;
  graph::note_preview::Queue note_previews;  // this engine's previewed notes, taken by its live blocks
  graph::RtCounters counters;                // what this engine's audio thread skipped or left silent
  engine::MidiControl midi_control;          // this engine's controller routing and MIDI learn
  reference::MonitorShared monitor;          // the reference A/B monitor's settings and meters
  // The output's rest: a stream may sleep through buffers that would change nothing. Whatever
  // may make the output sound rings it through wake() once it has made its change.
  util::StreamRest rest;

  // Any thread but the audio callback's: ends the rest, so that the streams go on at their
  // next period (a command ran, a plan or a note came).
  void wake() noexcept { rest.bell.ring(); }

 private:
  explicit Shared(float rate);
};

// Holds the live stream quiet for offline work on the published plan: takes the offline
// lock, stops the transport, sets `suspended` and waits (at most about a second) for the
// output callback to leave. On destruction sets `reset`, clears `suspended` and unlocks.
// Engine side; blocks.
class OfflineSuspend {
 public:
  explicit OfflineSuspend(Shared& shared);
  ~OfflineSuspend();
  OfflineSuspend(const OfflineSuspend&) = delete;
  OfflineSuspend& operator=(const OfflineSuspend&) = delete;

 private:
  Shared& shared_;
  std::unique_lock<std::mutex> lock_;
};

}  // namespace io
