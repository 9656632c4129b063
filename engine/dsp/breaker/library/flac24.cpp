/*
 * Writes float channels to a 24-bit FLAC file through libFLAC, one chunk at a time. The encoder is
 * configured and the rate checked before the file is opened; then samples are converted,
 * interleaved and fed in, and finish completes the file. The encoder sits in a unique_ptr, so
 * every early return frees it and, once it has taken the stream, closes the file too.
 */
#include "engine/dsp/breaker/library/flac24.h"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace dsp::breaker::library {
namespace {

// Counted in frames, not values: 20000 frames are encoded in passes of 8192, 8192 and 3616.
constexpr std::size_t kChunkFrames = 8192;
constexpr std::size_t kFileBuffer = 8192;

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};

// Reads the encoder's current state, so it has to be called before anything resets that state.
util::Error encoder_failed(const FLAC__StreamEncoder* e) {
  return util::fail(fmt::format("FLAC encoding failed: {}",
                                FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]));
}

// NaN is tested first because clamp lets it through and converting it to an integer is undefined.
// 0.5 becomes 4194304 and -1.0 becomes -8388608, while 1.0 scales to 8388608, one above the 24-bit
// maximum, and the second clamp lowers it to 8388607.
FLAC__int32 to_24(float x) {
  if (std::isnan(x)) return 0;
  const double v = std::trunc(static_cast<double>(std::clamp(x, -1.0f, 1.0f)) * 8388608.0);
  return static_cast<FLAC__int32>(std::clamp(v, -8388608.0, 8388607.0));
}

}  // namespace

util::Status write_flac24(const std::string& path, std::span<const std::vector<float>> channels,
                          uint32_t sample_rate) {
  namespace fs = std::filesystem;
  const fs::path parent = fs::path(path).parent_path();
  // A bare file name such as "hit.flac" has no parent, and there is no folder to make.
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return util::fail(ec.message());
  }
  const std::size_t frames = channels.empty() ? 0 : channels[0].size();
  const unsigned count = channels.size() >= 2 ? 2 : 1;

  std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> enc(FLAC__stream_encoder_new());
  if (!enc) return util::fail("FLAC encoding failed: out of memory");
  bool ok = FLAC__stream_encoder_set_channels(enc.get(), count);
  ok = ok && FLAC__stream_encoder_set_bits_per_sample(enc.get(), 24);
  ok = ok && FLAC__stream_encoder_set_sample_rate(enc.get(), sample_rate);
  ok = ok && FLAC__stream_encoder_set_blocksize(enc.get(), 4096);
  // Zero frames gives an estimate of 0, which libFLAC takes as unknown.
  ok = ok && FLAC__stream_encoder_set_total_samples_estimate(enc.get(), frames);
  if (!ok) return encoder_failed(enc.get());
  // Checked before the file is made, so a rate FLAC cannot carry leaves no empty file behind.
  if (!FLAC__format_sample_rate_is_valid(sample_rate))
    return util::fail(fmt::format(
        "FLAC encoding failed: {}",
        FLAC__StreamEncoderInitStatusString[FLAC__STREAM_ENCODER_INIT_STATUS_INVALID_SAMPLE_RATE]));

  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return util::fail(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
  // The encoder owns the stream from here: finish (or delete) closes it.
  std::setvbuf(file, nullptr, _IOFBF, kFileBuffer);
  const auto init = FLAC__stream_encoder_init_FILE(enc.get(), file, nullptr, nullptr);
  if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    // The encoder took the stream even though it did not start: deleting it closes the file.
    const std::string why = init == FLAC__STREAM_ENCODER_INIT_STATUS_ENCODER_ERROR
                                ? FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(enc.get())]
                                : FLAC__StreamEncoderInitStatusString[init];
    return util::fail(fmt::format("FLAC encoding failed: {}", why));
  }

  // Holds count values per frame, so 100 stereo frames need 200. The minimum of one frame keeps
  // the buffer non-empty when there is no audio; the loop is then skipped and finish still
  // completes a file without samples.
  std::vector<FLAC__int32> chunk(std::min(kChunkFrames, std::max<std::size_t>(frames, 1)) * count);
  for (std::size_t at = 0; at < frames; at += kChunkFrames) {
    const std::size_t n = std::min(kChunkFrames, frames - at);
    for (std::size_t i = 0; i < n; ++i) {
      chunk[i * count] = to_24(channels[0][at + i]);
      if (count == 2) {
        const auto& right = channels[1];
        // The first channel sets the length: missing right samples become 0 and surplus ones are
        // not read.
        chunk[i * 2 + 1] = at + i < right.size() ? to_24(right[at + i]) : 0;
      }
    }
    // The last argument is samples per channel, so it is n and not n * count.
    if (!FLAC__stream_encoder_process_interleaved(enc.get(), chunk.data(), static_cast<unsigned>(n))) {
      // The message is built before finish, which can reset the encoder state and lose the reason.
      util::Error err = encoder_failed(enc.get());
      FLAC__stream_encoder_finish(enc.get());
      return err;
    }
  }
  // Finish encodes the samples still held for an incomplete block, completes the header and closes
  // the file, so a write error may first show up here.
  if (!FLAC__stream_encoder_finish(enc.get())) return encoder_failed(enc.get());
  return {};
}

}  // namespace dsp::breaker::library
