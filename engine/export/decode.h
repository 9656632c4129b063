#pragma once
// Decoding a finished audio file back to float samples, to prove that it reads and to
// measure what it really holds. Stands in for the asset layer's decoder with the same
// contract and messages, so the two can be merged.
//
// Any thread; no state.

#include <string>
#include <vector>

#include "engine/util/result.h"

namespace export_ {

struct DecodedAudio {
  // Deinterleaved, nominal ±1.0.
  std::vector<std::vector<float>> channels;
  double sample_rate = 0.0;
};

// WAV, FLAC and MP3 among others; an MP3 that begins with an ID3 tag decodes.
util::Result<DecodedAudio> decode_file(const std::string& path);

}  // namespace export_
