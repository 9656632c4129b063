#pragma once
// Mastering one rendered mix to several delivery targets: per target, the master chain's
// limiter runs on a private copy of its settings while its input gain is searched until the
// master measures on target under the true-peak ceiling; the master is written, read back,
// measured from the file, corrected when the file misses, and described in a report.
//
// The engine hands in what this needs of it through MasteringContext: a maker for the
// built-in limiter, the job's cancel flag, progress and file list, and the file-name
// sanitiser. Threads: master_all starts one unnamed thread per target and returns when all
// have ended; everything else runs on the calling thread. Blocks on file I/O.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/export/encoding.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace export_ {

struct StereoBuffers {
  std::vector<float> left, right;
};

// The built-in limiter as the mastering drives it. The engine adapts the device registry's
// "limiter" to it; process gets a transport at the sample rate, 120 BPM, 4/4, positioned at
// the block's first frame.
class Limiter {
 public:
  virtual ~Limiter() = default;
  virtual void prepare(double sample_rate, int max_block) = 0;
  virtual void set_params(const dsp::ParamMap& params) = 0;
  virtual int latency() const = 0;
  virtual void process(float* left, float* right, int frames, std::int64_t position) = 0;
};
using LimiterMaker = std::function<std::unique_ptr<Limiter>()>;

// What the mastering uses of the export job: all three are safe to call from several
// mastering threads at once.
struct MasteringJob {
  const std::atomic<bool>* cancel = nullptr;
  std::function<void(float)> set_progress;  // a plain atomic store
  std::function<void(const std::string&)> record_file;
};

// The limiter that ended the master chain, when the render took it out of the mix.
struct ChainLimiter {
  dsp::ParamMap params;
  bool bypass = false;
};

struct MasteringContext {
  std::filesystem::path folder;
  std::string base_name;
  std::optional<ChainLimiter> chain_limiter;
  StereoBuffers mix;  // without that limiter and without the master fader
  double sample_rate = 48000.0;
  double fader_db = 0.0;  // still to be applied after the limiter
  MasteringJob job;
  // The chain limiter's parameters, or the built-in limiter's defaults when there is none.
  dsp::ParamMap limiter_params;
  LimiterMaker make_limiter;
  std::function<std::string(std::string_view)> sanitize;  // a target name as a file name
  std::atomic<std::uint32_t> finished{0};                 // the only item the mastering threads change
  std::size_t total = 0;
};

struct SearchResult {
  StereoBuffers render;  // the last trial render
  double gain_db = 0.0;  // limiter input gain the search ended with
  double limiter_ceiling_db = 0.0;
  unsigned passes = 0;     // trial renders over all cycles
  bool converged = false;  // the last cycle ended within 0.03 LU of the target
};

// A copy of both channels multiplied by gain.
StereoBuffers scale_stereo(const StereoBuffers& mix, double gain);

// One pass of the mix through a fresh limiter with gain_db and ceiling_db set on a copy of
// params, lined up with the input (its latency removed), then times output_gain.
StereoBuffers render_limited(const StereoBuffers& mix, const dsp::ParamMap& params, double sample_rate,
                             double gain_db, double ceiling_db, double output_gain,
                             const LimiterMaker& make_limiter);

// Searches the limiter's input gain until the render's integrated loudness is within
// 0.03 LU of target_lufs, lowering the limiter's ceiling while the true peak exceeds
// ceiling_db. Errors: "export cancelled", "the mix is silent in this range".
util::Result<SearchResult> search_gain(const StereoBuffers& mix, const dsp::ParamMap& params,
                                       const MasteringJob& job, double sample_rate, double target_lufs,
                                       double ceiling_db, double start_gain_db,
                                       const LimiterMaker& make_limiter);

// One delivery: its file written, read back and described. Errors are the target's errors.
util::Result<nlohmann::json> master_to_target(MasteringContext& ctx, const Target& target);

// One outcome per target, in target order, mastered in parallel. A thread that cannot be
// started ends the run abnormally (the exception propagates) once the others have ended.
std::vector<util::Result<nlohmann::json>> master_all(MasteringContext& ctx,
                                                     const std::vector<Target>& targets);

}  // namespace export_
