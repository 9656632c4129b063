#pragma once
// The A/B monitor: the selected reference heard in place of the mix at the live output, in
// time with the transport, level-matched and crossfaded without a click.
//
// Three sides. The player (RefPlay) is an immutable description of what to play, built on the
// command side by sync_playback and handed to the audio thread through a pointer swap. The
// shared state (MonitorShared) holds the settings commands write and the meters the audio
// thread publishes, all single atomic words, plus a mutex for the command side's fields. The
// realtime side (MonitorRt) is owned by the output callback and rewrites each finished output
// block; it neither allocates nor locks.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/dsp/biquad.h"
#include "engine/graph/tables.h"

namespace dsp {
struct QuadBiquad;
}
namespace model {
struct Project;
}

namespace reference {

struct RefPlay {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> section;  // frames, start < end
  std::string id;
  graph::AudioPtr audio;  // at the engine rate
  std::int64_t offset_frames = 0;
  float lufs = -120.0f;  // what the reference is level-matched by

  bool operator==(const RefPlay&) const = default;
};

struct MixMeasurement {
  double lufs = -120.0;
  std::uint64_t revision = 0;  // the engine's revision counter when it was measured
};

enum class MatchMode : std::uint8_t { off = 0, integrated = 1, short_term = 2 };

struct SectionLoudness {
  std::string id;
  std::uint64_t start = 0, end = 0;
  float lufs = -120.0f;
};

class MonitorShared {
 public:
  // Guards measurement, selected, section_cache, installed and retired. Taken after the
  // engine lock when both are held.
  std::mutex lock;
  std::optional<MixMeasurement> measurement;
  std::optional<std::string> selected;
  std::optional<SectionLoudness> section_cache;
  std::shared_ptr<const RefPlay> installed;
  // Replaced players, kept so that the audio thread never drops the last hold on one.
  std::deque<std::shared_ptr<const RefPlay>> retired;

  std::atomic<std::int64_t> position{-1};
  std::atomic<float> trim_db{0.0f};
  std::atomic<float> mix_lufs{NAN};
  std::atomic<float> heard{0.0f};
  std::atomic<float> reference_gain_db{0.0f};
  std::atomic<float> mix_short_term{-120.0f};
  std::atomic<float> reference_short_term{-120.0f};
  std::atomic<float> live_mix_lufs{-120.0f};
  std::atomic<bool> listening{false};
  std::atomic<std::uint8_t> match_mode{1};

  // Command side, `lock` held. Installs `next` (or none) and returns once the audio thread
  // no longer reads the player it replaced.
  void install(std::shared_ptr<const RefPlay> next);

  // Audio thread: the player for this block, held until release().
  const RefPlay* acquire() noexcept;
  void release() noexcept;

 private:
  std::atomic<const RefPlay*> player_{nullptr};
  std::atomic<bool> reading_{false};
};

// K-weighted loudness of what the monitor hears: 100 ms blocks, a 3 s short-term ring and a
// running gated sum for an integrated estimate.
struct MonitorMeter {
  std::array<dsp::Biquad, 2> left{}, right{};  // shelf, then high-pass
  double acc = 0.0;
  std::uint32_t count = 0;
  std::uint32_t block_len = 4800;
  std::array<double, 30> ring{};
  std::uint32_t ring_pos = 0, filled = 0;
  float short_term = -120.0f;
  double gated_sum = 0.0;
  std::uint32_t gated_count = 0;

  void set_rate(float rate) noexcept;
  // Back to empty, filters kept as designed.
  void clear() noexcept;
  // The K-weighted energy (sum of l'² + r'²) of `frames` frames that do not run past the end
  // of the current block; the caller runs the filters.
  void add(double energy, std::uint32_t frames) noexcept;
  // Filter states that died away become exactly 0 (no subnormals on silence); once a block.
  void settle() noexcept;
  // The gated blocks' loudness once 4 are in, else none (NaN).
  float gated_estimate() const noexcept;
};

class MonitorRt {
 public:
  // Audio thread, once per output block after the plan rendered it. `position` is the
  // block's transport frame (already less the plan's delay), `rate` the output rate.
  void process(MonitorShared& shared, std::int64_t position, bool playing, std::span<float> left,
               std::span<float> right, float rate) noexcept;
  // Audio thread. Whether the last block had no reference to play or meter and none fading.
  bool at_rest() const noexcept { return seen_ == nullptr && fade_ == 0.0f; }

 private:
  static constexpr std::int64_t k_none = INT64_MIN;
  static constexpr std::size_t k_chunk = 256;
  // A block's gain target for the reference and the values it hands back.
  float match_target(const MonitorShared& shared, const RefPlay* player, MatchMode mode) noexcept;
  void publish(MonitorShared& shared, float heard) const noexcept;
  // The steps of process's chunk loop, always inlined into it.
  void meter_chunk(dsp::QuadBiquad& shelf, dsp::QuadBiquad& highpass, const float* out_l, const float* out_r,
                   std::size_t m) noexcept;
  float mix_chunk(float target, float target_fade, float k, float step, float* out_l, float* out_r,
                  std::size_t m, float& gain, float& fade) const noexcept;
  // One chunk of the reference: as read, and with the declick offsets (what is heard).
  std::array<float, k_chunk> raw_l_{}, raw_r_{}, ref_l_{}, ref_r_{};
  float click_l_ = 0.0f, click_r_ = 0.0f;
  float last_l_ = 0.0f, last_r_ = 0.0f;
  std::int64_t next_frame_ = k_none;
  const RefPlay* seen_ = nullptr;
  MonitorMeter mix_meter_, ref_meter_;
  float rate_ = 0.0f;
  float fade_ = 0.0f;
  float gain_ = 1.0f;
  bool gain_set_ = false;
};

// Command side, engine lock held: brings the player in step with the project's references
// (selection kept while it exists, else the first reference; none without references or
// audio). `audio` is the engine's decoded asset audio at `rate`.
void sync_playback(const model::Project& project, double rate, const graph::AudioTable& audio,
                   MonitorShared& shared);

// The monitor's state as the commands and panels read it; takes only the monitor lock.
nlohmann::json monitor_json(MonitorShared& shared, std::uint32_t output_rate);

}  // namespace reference
