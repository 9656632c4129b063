#include "engine/export/flac_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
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

bool add_comment(FLAC__StreamMetadata* block, const char* field, const std::optional<std::string>& value) {
  if (!value) return true;
  FLAC__StreamMetadata_VorbisComment_Entry entry;
  if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, field, value->c_str()))
    return false;
  return FLAC__metadata_object_vorbiscomment_append_comment(block, entry, /*copy=*/false);
}

}  // namespace

util::Status write_flac(const std::string& path, std::span<const float> left, std::span<const float> right,
                        int bits, double rate, const Tags& tags) {
  const std::size_t frames = std::min(left.size(), right.size());
  std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> enc(FLAC__stream_encoder_new());
  if (!enc) return util::fail("FLAC encoding failed: out of memory");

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
  std::vector<FLAC__StreamMetadata*> pointers;
  for (auto& b : blocks) pointers.push_back(b.get());
  if (!FLAC__stream_encoder_set_metadata(enc.get(), pointers.data(), static_cast<unsigned>(pointers.size())))
    return encoder_failed(enc.get());

  OutputFile out;
  if (auto st = out.open(path); !st) return util::fail(fmt::format("cannot write {}: {}", path, st.error()));
  // The encoder closes the stream in finish (or delete); the buffer lives in out until then.
  FILE* stream = out.release();
  const auto init = FLAC__stream_encoder_init_FILE(enc.get(), stream, nullptr, nullptr);
  if (init != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    std::fclose(stream);
    return util::fail(fmt::format("FLAC encoding failed: {}", FLAC__StreamEncoderInitStatusString[init]));
  }

  const double scale = std::ldexp(1.0, bits - 1);
  std::vector<FLAC__int32> chunk(kChunkFrames * 2);
  for (std::size_t at = 0; at < frames; at += kChunkFrames) {
    const std::size_t n = std::min(kChunkFrames, frames - at);
    for (std::size_t i = 0; i < n; ++i) {
      chunk[2 * i] =
          static_cast<FLAC__int32>(std::clamp(round_sample(left[at + i] * scale), -scale, scale - 1));
      chunk[2 * i + 1] =
          static_cast<FLAC__int32>(std::clamp(round_sample(right[at + i] * scale), -scale, scale - 1));
    }
    if (!FLAC__stream_encoder_process_interleaved(enc.get(), chunk.data(), static_cast<unsigned>(n))) {
      util::Error err = encoder_failed(enc.get());
      FLAC__stream_encoder_finish(enc.get());
      return err;
    }
  }
  if (!FLAC__stream_encoder_finish(enc.get())) return encoder_failed(enc.get());
  return {};
}

}  // namespace export_
