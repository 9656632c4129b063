/*
 * Turns a stretch description and loaded source audio into a job with its own copy of the used
 * frames, then renders that job. Times in seconds become frame counts through one rounding helper,
 * so spans, pins and output length round alike. The key is built from the description alone; the
 * sample rate and the samples do not enter it.
 */
#include "engine/stretch/job.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/stretch/classify.h"
#include "engine/stretch/render.h"

namespace stretch::cmds {

namespace {

// FNV-1a over the bytes of each field in turn.
struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the exact bit pattern with no tolerance, so even a difference in the last bit counts.
  void number(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    bytes(&bits, sizeof bits);
  }
  void text(std::string_view s) {
    // The length goes first so that adjacent texts cannot run together: "ab" then "c" differs from
    // "a" then "bc".
    const std::uint64_t n = s.size();
    bytes(&n, sizeof n);
    bytes(s.data(), s.size());
  }
};

std::size_t frames_at(double seconds, double sample_rate) {
  const double v = round_half_away(sample_rate * seconds);
  // Negative products and NaN give 0, as converting them to an unsigned type would be undefined.
  return v > 0 ? static_cast<std::size_t>(v) : 0;
}

}  // namespace

Description Description::of(const StretchState& state) {
  // Filled by position, so this order must follow the member order of Description; swapping two of
  // the doubles would still compile.
  return {state.source_asset, state.markers, state.source_offset, state.source_length,
          state.length,       state.pitch,   state.mode,          state.formant};
}

std::uint64_t job_key(const Description& d) {
  Hash h;
  h.text(d.source_asset);
  h.number(d.source_offset);
  h.number(d.source_length);
  h.number(d.length);
  h.number(d.pitch);
  h.text(to_string(d.mode));
  const unsigned char formant = d.formant ? 1 : 0;
  h.bytes(&formant, 1);
  // Markers vary in number and so come last, after fields of fixed or prefixed size. Their order
  // affects the key.
  for (const WarpMarker& m : d.markers) {
    h.number(m.src);
    h.number(m.dst);
  }
  return h.h;
}

std::size_t out_frames_of(double length, double sample_rate) {
  return std::max<std::size_t>(frames_at(length, sample_rate), 1);
}

FrameSpan used_frames(double source_offset, double source_length, double sample_rate, std::size_t frames) {
  const std::size_t start = std::min(frames_at(source_offset, sample_rate), frames);
  // The length is rounded apart from the offset, so the offset cannot change the cut's size until
  // the clamp applies: start 900 plus 300 in a source of 1000 frames ends at 1000.
  const std::size_t end = std::min(start + frames_at(source_length, sample_rate), frames);
  return {start, end};
}

util::Result<Job> make_job(const Description& d, const Channels& source, double sample_rate) {
  const std::size_t F = source.empty() ? 0 : source.front().size();
  const FrameSpan span = used_frames(d.source_offset, d.source_length, sample_rate, F);
  if (span.end - span.start < 64) return util::fail("clip is too short to stretch");
  Job job;
  job.channels.reserve(source.size());
  for (const auto& ch : source) {
    // The first channel sets the span; a shorter one keeps zeros at its end, so all cuts are
    // equally long.
    const std::size_t upto = std::min(span.end, ch.size());
    std::vector<float> cut(span.end - span.start, 0.0f);
    if (upto > span.start)
      std::copy(ch.begin() + static_cast<std::ptrdiff_t>(span.start),
                ch.begin() + static_cast<std::ptrdiff_t>(upto), cut.begin());
    job.channels.push_back(std::move(cut));
  }
  job.anchors = clean_anchors(d.markers, d.source_length, d.length);
  // Pins are taken from the markers as given, not from the cleaned anchors.
  for (const WarpMarker& m : d.markers) job.pins.push_back(frames_at(m.src, sample_rate));
  job.key = job_key(d);
  job.sample_rate = sample_rate;
  job.out_frames = out_frames_of(d.length, sample_rate);
  job.pitch = d.pitch;
  job.formant = d.formant;
  job.mode = d.mode;
  return job;
}

Rendered run_job(const Job& job) {
  Rendered out;
  Mode resolved = job.mode;
  const auto rate = static_cast<float>(job.sample_rate);
  const std::size_t S = job.channels.empty() ? 0 : job.channels.front().size();
  if (resolved == Mode::auto_) {
    const std::vector<float> mono = mono_mix(job.channels, 0, S);
    resolved = classify::classify(mono, rate).first;
    // This applies only to a classified mode; a mono mode asked for explicitly stays, even without
    // a pitch shift.
    if (resolved == Mode::mono && std::abs(job.pitch) < 1e-6) resolved = Mode::poly;
  }
  const TimeMap map = TimeMap::from_anchors(job.anchors, static_cast<double>(S),
                                            static_cast<double>(job.out_frames), job.sample_rate);
  const auto begin = std::chrono::steady_clock::now();
  out.channels =
      render(job.channels, map, job.out_frames, {job.pins, job.pitch, job.formant, resolved}, rate);
  const auto end = std::chrono::steady_clock::now();
  const double elapsed = std::chrono::duration<double>(end - begin).count();
  // Only the render is timed, not the classification: 2 s of output computed in 0.1 s gives 20.
  // The floor avoids dividing by zero.
  out.speed = (static_cast<double>(job.out_frames) / job.sample_rate) / std::max(elapsed, 0.000001);
  out.resolved = resolved;
  return out;
}

}  // namespace stretch::cmds
