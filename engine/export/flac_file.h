#pragma once
// FLAC files through libFLAC: stereo, 16 or 24 bits, blocks of 4096 samples, 4 KiB of
// padding for later tag edits, and Vorbis comments for the tags.

#include <span>
#include <string>

#include "engine/export/encoding.h"
#include "engine/util/result.h"

namespace export_ {

// Writes path (no temporary name of its own); samples quantised to bits already.
// Failures: "cannot write <path>: <reason>", "FLAC encoding failed: <reason>".
util::Status write_flac(const std::string& path, std::span<const float> left, std::span<const float> right,
                        int bits, double rate, const Tags& tags);

}  // namespace export_
