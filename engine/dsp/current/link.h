#pragma once
// What a running Current shares with the engine side: the ring of the notes it played, the
// ring of cues that make it play without a key, and the handle (`Link`) that reaches both
// from a device's metering tap.
//
// Threads: the audio thread writes the capture ring and reads the cue ring; any other thread
// reads the capture ring and pushes cues (producers serialise through the link's mutex). No
// operation of the audio side waits or allocates.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/theory/chord.h"

namespace dsp::tap {
class FxTap;
}

namespace proc {

// One played event as the capture ring gives it back.
struct Captured {
  std::uint64_t time = 0;  // song frames when `song`, else the device's own sample count
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
  bool on = false;
  bool song = false;
};

class CaptureRing {
 public:
  static constexpr std::size_t k_records = 16384;

  CaptureRing();
  // Audio thread.
  void write(std::uint64_t time, bool song, bool on, std::uint8_t velocity, std::uint8_t note) noexcept;
  // Any thread: the surviving records, oldest first.
  std::vector<Captured> read() const;

 private:
  std::unique_ptr<std::atomic<std::uint64_t>[]> records_;
  std::atomic<std::uint64_t> count_{0};
};

struct Cue {
  enum class Kind : std::uint8_t { Slot, Chord, Step, Play, Stop };
  Kind kind = Kind::Stop;
  std::uint8_t slot = 0;
  std::uint8_t velocity = 100;
  bool on = true;
  float at = 0;   // beats (steps)
  float len = 0;  // beats (steps)
  theory::RtChord chord;
};

// A single-producer single-consumer ring of 256 cues.
class CueRing {
 public:
  static constexpr std::size_t k_size = 256;
  // Producer; false (the cue is lost) when full.
  bool push(const Cue& cue) noexcept;
  // Consumer (audio thread).
  bool pop(Cue& cue) noexcept;

 private:
  std::array<Cue, k_size> cues_{};
  std::atomic<std::uint64_t> head_{0};  // written by the producer
  std::atomic<std::uint64_t> tail_{0};  // written by the consumer
};

struct Link {
  std::weak_ptr<dsp::tap::FxTap> tap;
  std::shared_ptr<CaptureRing> capture;
  std::shared_ptr<CueRing> cues;
  std::atomic<std::uint32_t> sample_rate{48000};

  // Any thread but the audio thread; never waits for it. False when the ring was full.
  bool send(const Cue& cue);

 private:
  std::mutex cue_mutex_;
};

// Drops the links whose device is gone and keeps `link`. Off the audio thread.
void register_link(std::shared_ptr<Link> link);
// The registered link of the device whose tap is `tap` (the same object), or null.
std::shared_ptr<Link> link_for(const std::shared_ptr<dsp::tap::FxTap>& tap);

}  // namespace proc
