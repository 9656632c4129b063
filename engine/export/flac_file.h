#pragma once
// FLAC files through libFLAC: stereo, 16 or 24 bits, blocks of 4096 samples, 4 KiB of
// padding for later tag edits, and Vorbis comments for the tags.

#include <span>
#include <string>

#include "engine/export/encoding.h"
#include "engine/export/output_file.h"
#include "engine/util/result.h"

namespace export_ {

// Writes path (no temporary name of its own). The samples (the frames both channels have) are
// quantised in place as quantize() does (dither at 16 bits when set) while they are encoded,
// in one pass; samples quantised already stay as they are without dither. The watch sees each
// chunk of quantised samples and gets the file's digest. Failures: "cannot write <path>:
// <reason>", "FLAC encoding failed: <reason>"; on a failure the samples may be left partly
// quantised.
util::Status write_flac(const std::string& path, std::span<float> left, std::span<float> right, int bits,
                        bool dither, double rate, const Tags& tags, const WriteWatch& watch = {});

}  // namespace export_
