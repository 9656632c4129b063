/*
 * Turns two channels of float samples into a FLAC file, quantising them in place as they are
 * encoded. write_flac sets up the encoder and its metadata before it opens the output, and opens
 * the output before initialising the encoder, because initialising already writes the header
 * through the callbacks. The callbacks share a Sink that holds the file and the first system
 * error. Finishing the encoder still writes, so it comes before the file is closed.
 */
#include "engine/export/flac_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <fmt/format.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/export/output_file.h"
#include "engine/export/quantize.h"

namespace export_ {
namespace {

constexpr std::size_t kChunkFrames = 8192;

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* e) const { FLAC__stream_encoder_delete(e); }
};
struct MetadataDeleter {
  void operator()(FLAC__StreamMetadata* m) const { FLAC__metadata_object_delete(m); }
};
using Metadata = std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter>;

util::Error encoder_failed(const FLAC__StreamEncoder* e) {
  return util::fail(fmt::format("FLAC encoding failed: {}",
                                FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(e)]));
}

// An absent value adds nothing and counts as success. The value is passed as a C string, so it
// ends at its first zero byte.
bool add_comment(FLAC__StreamMetadata* block, const char* field, const std::optional<std::string>& value) {
  if (!value) return true;
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field, value->c_str()))
    return false;
  // Without a copy, the block takes over the buffer libFLAC allocated for the entry and frees it
  // with itself.
  return FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/false);
}

// The encoder's output: the file, and the system's reason for the first write that failed.
struct Sink {
  OutputFile& file;
  std::optional<std::string> error;
};

FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t bytes, uint32_t, uint32_t, void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  if (auto st = sink.file.write(buffer, bytes); !st) {
    // Only the first reason is kept, so that a later failure while the encoder winds down does not
    // hide the cause.
    if (!sink.error) sink.error = st.error();
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

// Finishing the encoder seeks back to the stream header to fill in the final sample count, frame
// sizes and MD5 sum, so the output has to be seekable.
FLAC__StreamEncoderSeekStatus seek_to(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* data) {
  Sink& sink = *static_cast<Sink*>(data);
  if (auto st = sink.file.seek(offset); !st) {
    if (!sink.error) sink.error = st.error();
    return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  }
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_at(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* data) {
  *offset = static_cast<Sink*>(data)->file.tell();
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

}  // namespace

util::Status write_flac(const std::string& path, std::span<float> left, std::span<float> right, int bits,
                        bool dither, double rate, const Tags& tags, const WriteWatch& watch) {
  const std::size_t frames = std::min(left.size(), right.size());
  std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> enc(FLAC__stream_encoder_new());
  if (!enc) return util::fail("FLAC encoding failed: out of memory");

  // FLAC stores whole hertz here, so 44100.7 becomes 44100. Negative rates and NaN become 0, since
  // std::max returns its first argument when the comparison is false.
  const auto whole_rate = static_cast<unsigned>(std::max(0.0, std::trunc(rate)));
  bool ok = FLAC__stream_encoder_set_channels(enc.get(), 2);
  ok = ok && FLAC__stream_encoder_set_bits_per_sample(enc.get(), static_cast<unsigned>(bits));
  ok = ok && FLAC__stream_encoder_set_sample_rate(enc.get(), whole_rate);
  // Rates such as 44101 Hz are valid FLAC but outside the streamable subset.
  ok = ok && FLAC__stream_encoder_set_streamable_subset(enc.get(), false);
  ok = ok && FLAC__stream_encoder_set_blocksize(enc.get(), 4096);
  ok = ok && FLAC__stream_encoder_set_total_samples_estimate(enc.get(), frames);
  if (!ok) return encoder_failed(enc.get());

  std::vector<Metadata> blocks;
  if (tags.any()) {
    Metadata comments(FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT));
    if (!comments || !add_comment(comments.get(), "TITLE", tags.title) ||
        !add_comment(comments.get(), "ARTIST", tags.artist) ||
        !add_comment(comments.get(), "ALBUM", tags.album) ||
        !add_comment(comments.get(), "DATE", tags.year) ||
        !add_comment(comments.get(), "TRACKNUMBER", tags.track))
      return util::fail("FLAC encoding failed: the tags could not be stored");
    blocks.push_back(std::move(comments));
  }
  Metadata padding(FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING));
  if (!padding) return util::fail("FLAC encoding failed: out of memory");
  padding->length = 4096;
  blocks.push_back(std::move(padding));
  // libFLAC keeps these pointers instead of copying the blocks, so `blocks` has to live until the
  // encoder is finished.
  std::vector<FLAC__StreamMetadata*> pointers;
  for (auto& b : blocks) pointers.push_back(b.get());
  if (!FLAC__stream_encoder_set_metadata(enc.get(), pointers.data(), static_cast<unsigned>(pointers.size())))
    return encoder_failed(enc.get());

  // Opened only now, so that a failure up to here leaves an existing file at path as it was.
  OutputFile out;
  if (auto st = out.open(path, watch.digest != nullptr); !st)
    return util::fail(fmt::format("cannot write {}: {}", path, st.error()));
  // A write that fails (a full disk) is reported with the system's reason, as WAV and MP3 do.
  Sink sink{out, std::nullopt};
  // The system's reason wins over the encoder's state, which would only tell that a callback
  // failed.
  const auto failed = [&]() -> util::Error {
    if (sink.error) return util::fail(fmt::format("cannot write {}: {}", path, *sink.error));
    return encoder_failed(enc.get());
  };
  const auto init =
      FLAC__stream_encoder_init_stream(enc.get(), &write_bytes, &seek_to, &tell_at, nullptr, &sink);
  if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    return util::fail(fmt::format("FLAC encoding failed: {}", FLAC__StreamEncoderInitStatusString[init]));

  Quantizer q(bits, dither);
  std::vector<FLAC__int32> chunk(kChunkFrames * 2);
  for (std::size_t at = 0; at < frames; at += kChunkFrames) {
    // The last chunk may be short: 20000 frames go as 8192, 8192 and 3616.
    const std::size_t n = std::min(kChunkFrames, frames - at);
    float* l = left.data() + at;
    float* r = right.data() + at;
    static_assert(sizeof(FLAC__int32) == sizeof(std::int32_t));
    // Fills the interleaved levels for the encoder and leaves the quantised samples in l and r, so
    // it has to run before the watch looks at them.
    q.level_frames(l, r, n, reinterpret_cast<std::int32_t*>(chunk.data()));
    if (watch.samples) watch.samples(std::span<const float>(l, n), std::span<const float>(r, n));
    if (!FLAC__stream_encoder_process_interleaved(enc.get(), chunk.data(), static_cast<unsigned>(n))) {
      // The error is built before finish, which can reset the state it is read from. Finishing
      // here also ends the stream while sink and out still exist: enc was declared before them and
      // is deleted after them.
      util::Error err = failed();
      FLAC__stream_encoder_finish(enc.get());
      return err;
    }
  }
  if (!FLAC__stream_encoder_finish(enc.get())) return failed();
  if (auto st = out.close(); !st) return util::fail(fmt::format("cannot write {}: {}", path, st.error()));
  if (watch.digest) *watch.digest = out.digest();
  return {};
}

}  // namespace export_
