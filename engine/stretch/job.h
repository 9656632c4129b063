#pragma once
// One stretch render as a self-contained job: the used source material and everything the
// engines need, so it can run without the engine lock (the warp edit renders its jobs
// between its two passes) and be found again by its key. This is also the entry for other
// subsystems that re-stretch a clip (tempo conform): describe the clip's stretch, build a
// job with make_job, run it with run_job.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/stretch.h"
#include "engine/stretch/time_map.h"

namespace stretch::cmds {

using Channels = std::vector<std::vector<float>>;

// What a render is asked for: the clip's stretch state without its results.
struct Description {
  std::string source_asset;
  std::vector<WarpMarker> markers;
  double source_offset = 0.0;  // seconds into the source asset
  double source_length = 0.0;  // seconds of source used
  double length = 0.0;         // seconds of stretched result
  double pitch = 0.0;          // semitones
  Mode mode = Mode::auto_;
  bool formant = true;

  static Description of(const StretchState& state);
};

struct Job {
  Channels channels;  // the used source material
  std::vector<Anchor> anchors;
  std::vector<std::uint64_t> pins;
  std::uint64_t key = 0;
  double sample_rate = 48000;
  std::size_t out_frames = 1;
  double pitch = 0.0;
  bool formant = true;
  Mode mode = Mode::auto_;
};

struct Rendered {
  Channels channels;
  double speed = 0.0;  // seconds of output per second of computing
  Mode resolved = Mode::poly;
};

// Equal descriptions give equal keys within one run; never stored.
std::uint64_t job_key(const Description& d);

// max(round(rate × length), 1).
std::size_t out_frames_of(double length, double sample_rate);

// The used frames of a source of F frames: [start, end), both clamped to F.
struct FrameSpan {
  std::size_t start = 0;
  std::size_t end = 0;
};
FrameSpan used_frames(double source_offset, double source_length, double sample_rate, std::size_t frames);

// The job for a description over the loaded source audio; "clip is too short to stretch"
// under 64 frames of source.
util::Result<Job> make_job(const Description& d, const Channels& source, double sample_rate);

// Resolves auto (material classifier; mono only when the pitch moves), renders and times it.
// Any thread but the audio thread; allocates.
Rendered run_job(const Job& job);

}  // namespace stretch::cmds
