#pragma once
// The one writer of every exported audio file: sample-rate conversion, quantisation with
// optional dither, WAV, FLAC or MP3 with tags written under "<path>.part" and renamed into
// place, optional read-back, and the file's loudness and true peak, in one pass over the
// samples.
//
// Any thread; several writers may run at once on their own buffers and files. Blocks on
// file I/O; not for the audio thread.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/export/encoding.h"
#include "engine/util/result.h"

namespace export_ {

struct WrittenFile {
  std::string path;          // the final path the caller gave
  double sample_rate = 0.0;  // the file's rate
  std::uint64_t frames = 0;  // per channel, after rate conversion
  std::uint64_t bytes = 0;   // as the file system reports it; 0 when unknown
  double integrated_lufs = -120.0;
  double true_peak_dbtp = -180.0;  // -180 for silence
  // The folders the write made for the file, deepest first (a failed job removes them too).
  std::vector<std::string> made_folders;
};

// left and right (equal lengths, render_rate, nominal ±1.0) are taken over and changed in
// place. WAV and FLAC are measured on the samples as they are written, the sound the file
// holds; with read_back the finished file is read again and its bytes compared with those
// written (size and hash, no decoding). MP3 is always decoded after writing and measured as
// it decodes: its figures are those of the encoded sound. A failure before the rename leaves no file
// under the final name, no "<path>.part" and none of the folders it made; an existing file
// there stays untouched.
util::Result<WrittenFile> write_audio_file(const std::string& path, std::vector<float> left,
                                           std::vector<float> right, const Encoding& encoding, bool read_back,
                                           double render_rate);

// The JSON object that export results list for each file.
nlohmann::json file_report(const WrittenFile& written, const Encoding& encoding, double render_rate);

}  // namespace export_
