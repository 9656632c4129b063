#include "engine/media/resample.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace media {
namespace {

struct SoxrDelete {
  void operator()(soxr_t s) const { soxr_delete(s); }
};
using Soxr = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDelete>;

// Linear phase keeps transients in place, which matters for audio placed against a grid; the
// passband reaches 0.95 of the lower Nyquist frequency, wider than the library's default.
Soxr make_converter(double from_rate, double to_rate, unsigned channels) {
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ | SOXR_LINEAR_PHASE, 0);
  quality.passband_end = 0.95;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  // One thread: imports run beside playback and other jobs.
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t s = soxr_create(from_rate, to_rate, channels, &error, &io, &quality, &runtime);
  if (error != nullptr) {
    soxr_delete(s);
    return nullptr;
  }
  return Soxr(s);
}

}  // namespace

Channels next_resampler_chunk(const Channels& channels, size_t p, size_t e, size_t n) {
  Channels chunk;
  chunk.reserve(channels.size());
  for (const std::vector<float>& channel : channels) {
    std::vector<float>& list = chunk.emplace_back(n, 0.0f);
    const size_t end = std::min({e, channel.size(), p + n});
    if (p < end) std::copy(channel.begin() + p, channel.begin() + end, list.begin());
  }
  return chunk;
}

size_t resampled_length(size_t frames, double from_rate, double to_rate) {
  if (std::abs(from_rate - to_rate) < 0.5 || !std::isfinite(from_rate) || !std::isfinite(to_rate) ||
      from_rate <= 0 || to_rate <= 0)
    return frames;
  return static_cast<size_t>(std::round(static_cast<double>(frames) * to_rate / from_rate));
}

Channels resample(Channels input, double from_rate, double to_rate) {
  if (input.empty() || std::abs(from_rate - to_rate) < 0.5) return input;
  if (!std::isfinite(from_rate) || !std::isfinite(to_rate) || from_rate <= 0 || to_rate <= 0) return input;
  const size_t frames = input.front().size();
  const double ratio = to_rate / from_rate;
  const double expected_frames = std::round(static_cast<double>(frames) * ratio);
  Soxr converter = make_converter(from_rate, to_rate, static_cast<unsigned>(input.size()));
  if (!converter) return input;

  try {
    const size_t expected = static_cast<size_t>(expected_frames);
    // Output is written in place; one chunk's worth of room past the expected length means a
    // call never runs short of space before the expected length is reached.
    const size_t room = expected + static_cast<size_t>(std::ceil(k_resample_chunk * ratio)) + 64;
    Channels output(input.size());
    for (std::vector<float>& channel : output) channel.resize(room);
    std::vector<const float*> in(input.size());
    std::vector<float*> out(input.size());

    size_t position = 0;
    size_t written = 0;
    // The input, then silence to push out the converter's last samples; the bound ends a
    // converter that stops producing.
    const size_t max_chunks = frames / k_resample_chunk + 64;
    for (size_t pass = 0; written < expected && pass < max_chunks; ++pass) {
      Channels chunk = next_resampler_chunk(input, position, frames, k_resample_chunk);
      for (size_t c = 0; c < input.size(); ++c) {
        in[c] = chunk[c].data();
        out[c] = output[c].data() + written;
      }
      size_t used = 0, produced = 0;
      if (soxr_process(converter.get(), in.data(), k_resample_chunk, &used, out.data(), room - written,
                       &produced) != nullptr) {
        break;
      }
      position += used;
      written += produced;
    }
    for (std::vector<float>& channel : output) channel.resize(std::min(written, expected));
    return output;
  } catch (const std::bad_alloc&) {
    return input;  // a conversion too large for memory: the caller keeps the file's own rate
  }
}

}  // namespace media
