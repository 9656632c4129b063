#pragma once
// The live picture of the take being recorded: per recording audio track a waveform of
// min/max columns of 256 frames, where the take starts, how long it is so far and which
// loop pass runs. The recording's start resets it, the recorder loop "tembrix-rec" extends it
// every 15 ms, the end of the recording extends it a last time and marks it inactive.
// Readers copy it incrementally (sync, never waiting) or whole (snapshot).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct RecorderSlot;
struct Rec;

inline constexpr std::uint64_t k_bin_frames = 256;

struct LiveTrack {
  std::string id;
  std::vector<std::uint64_t> channels;  // input channels of the recording
  std::vector<float> mins;              // one per column
  std::vector<float> maxs;
};

struct CopyTrack {
  std::string id;
  std::vector<float> mins;
  std::vector<float> maxs;
};

// A reader's copy.
struct LiveCopy {
  std::optional<double> loop_start;
  std::vector<std::uint64_t> passes;
  std::vector<CopyTrack> tracks;
  std::uint64_t generation = 0;
  double sample_rate = 0;
  double start = 0;          // timeline seconds
  std::uint64_t length = 0;  // frames shown so far
  double latency = 0;        // device latency, seconds
  bool recording = false;
};

class Live {
 public:
  using Tracks = std::vector<std::pair<std::string, std::vector<std::uint64_t>>>;

  // A new take: empty columns, a new generation, active.
  void start(const Tracks& tracks, std::uint64_t skip, std::uint64_t plan_latency, double rate);
  // Folds newly recorded frames into columns. Takes the slot's mutex, then the view's.
  void advance(engine::RecorderSlot& slot);
  // The same from a recording the caller holds.
  void advance_from(const engine::Rec& rec);
  // The end of the recording: the view stays, inactive.
  void stop();
  // Brings `copy` up to date if the view is free at once; true when something was copied.
  bool sync(LiveCopy& copy);
  // A fresh, consistent copy; yields while the view is busy.
  LiveCopy snapshot();

 private:
  void fold(const engine::Rec& rec);  // view mutex held

  std::mutex mutex_;
  std::optional<double> loop_start_;
  std::vector<LiveTrack> tracks_;
  std::vector<std::uint64_t> passes_;
  std::uint64_t generation_ = 0;
  double sample_rate_ = 0;
  std::uint64_t skip_ = 0;
  std::uint64_t plan_latency_ = 0;
  std::uint64_t done_ = 0;
  std::uint8_t phase_ = 0;
  double start_ = 0;
  bool active_ = false;
};

}  // namespace engine
