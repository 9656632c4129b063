#pragma once
// The live picture of the take being recorded: per recording audio track a waveform of
// min/max columns of 256 frames, per recording instrument track the notes heard so far, where
// the take starts, how long it is so far and which loop pass runs. The recording's start
// resets it, the recorder loop "tembrix-rec" extends it every 15 ms, the end of the recording
// extends it a last time and marks it inactive. Readers copy it incrementally (sync, never
// waiting) or whole (snapshot).

#include <array>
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

// A note heard while recording, in seconds from the take's start (the plan's latency taken
// off, as the recorded clip has it). A held note has no end yet: its length is 0 and it lasts
// as long as the take so far.
struct LiveNote {
  double start = 0;
  double length = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  bool held = false;
};

// Where a recording instrument track's notes come from: its port (none: any) and channel
// (1..16, 0: any).
struct LiveMidiSource {
  std::string id;
  std::optional<std::uint8_t> port;
  std::uint8_t channel = 0;
};

struct LiveMidiTrack {
  LiveMidiSource source;
  std::vector<LiveNote> notes;
  std::array<std::int32_t, 128> open{};  // per pitch the index of its held note, or -1
};

struct CopyMidiTrack {
  std::string id;
  std::vector<LiveNote> notes;
};

// A reader's copy.
struct LiveCopy {
  std::optional<double> loop_start;
  std::vector<std::uint64_t> passes;
  std::vector<CopyTrack> tracks;
  std::vector<CopyMidiTrack> midi;
  std::uint64_t midi_events = 0;  // recorded events the notes were made from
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

  // A new take: empty columns and note lists, a new generation, active.
  void start(const Tracks& tracks, std::uint64_t skip, std::uint64_t plan_latency, double rate,
             const std::vector<LiveMidiSource>& midi = {});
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
  void fold(const engine::Rec& rec);       // view mutex held
  void fold_midi(const engine::Rec& rec);  // view mutex held

  std::mutex mutex_;
  std::optional<double> loop_start_;
  std::vector<LiveTrack> tracks_;
  std::vector<LiveMidiTrack> midi_;
  std::uint64_t midi_done_ = 0;  // recorded events already read into notes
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
