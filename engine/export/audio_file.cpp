/*
 * Turns two channels of rendered samples into a finished file: it evens their lengths, makes the
 * folders, resamples, writes under a temporary name and renames. The meters hang on the writer's
 * sample callback for WAV and FLAC, while MP3 is measured from a decode after the rename. Two
 * scope guards undo the temporary file and the new folders on an early return, until the steps
 * that disarm them. file_report turns the resulting record into JSON and must be given the same
 * encoding and render rate as the write.
 */
#include "engine/export/audio_file.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <system_error>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/export/flac_file.h"
#include "engine/export/id3_tag.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/output_file.h"
#include "engine/export/quantize.h"
#include "engine/export/wav_file.h"
#include "engine/media/decode.h"
#include "engine/media/resample.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"
#include "engine/util/utf8.h"

namespace export_ {
namespace {

namespace fs = std::filesystem;

// Removes the temporary file unless the rename took it.
class PartFile {
 public:
  explicit PartFile(std::string path) : path_(std::move(path)) {}
  ~PartFile() {
    // unlink, not remove: a folder that happens to carry the temporary name is not ours.
    if (armed_) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }
  void keep() { armed_ = false; }

 private:
  std::string path_;
  bool armed_ = true;
};

// The folders a write made, removed (while empty, deepest first) unless the write succeeded.
struct MadeFolders {
  // The order matters: rmdir takes only an empty folder, so a child has to go before its parent. A
  // folder that has gained other content stays.
  std::vector<std::string> paths;
  bool kept = false;
  ~MadeFolders() {
    if (kept) return;
    for (const std::string& p : paths) ::rmdir(p.c_str());
  }
  std::vector<std::string> keep() {
    kept = true;
    return paths;
  }
};

// The higher of the two channel peaks in decibels: 0.5 gives about -6.02. The cut-off of 1e-9 is
// itself -180 dB, so the floor joins the curve without a step and log10 is not called on zero.
double dbtp(float a, float b) {
  // A NaN measurement counts as absent.
  float peak = 0.0f;
  // A comparison with NaN is false, so a NaN argument leaves the peak as it was.
  if (a > peak) peak = a;
  if (b > peak) peak = b;
  return peak <= 1e-9f ? -180.0 : 20.0 * std::log10(static_cast<double>(peak));
}

// Loudness and true peak of the samples as they go by.
struct Meters {
  analysis::LoudnessMeter loudness;
  analysis::TruePeakMeter left, right;

  explicit Meters(double rate) : loudness(static_cast<float>(rate)) {}
  void add(std::span<const float> l, std::span<const float> r) {
    loudness.add(l, r);
    left.add(l);
    right.add(r);
  }
  void report(WrittenFile& out) const {
    out.integrated_lufs = loudness.result().integrated_lufs;
    out.true_peak_dbtp = dbtp(left.peak(), right.peak());
  }
};

// Whole rates become JSON integers, 44100 rather than 44100.0. The size limit keeps the cast
// within the range of a 64-bit integer.
nlohmann::json rate_value(double rate) {
  if (std::isfinite(rate) && rate == std::trunc(rate) && std::fabs(rate) < 1e15)
    return static_cast<std::int64_t>(rate);
  return util::finite_or_null(rate);
}

}  // namespace

util::Result<WrittenFile> write_audio_file(const std::string& path, std::vector<float> left,
                                           std::vector<float> right, const Encoding& encoding, bool read_back,
                                           double render_rate) {
  // Channels of unequal length are cut to the shorter one, since everything below indexes both
  // alike.
  const std::size_t length = std::min(left.size(), right.size());
  left.resize(length);
  right.resize(length);

  double rate = encoding.sample_rate.value_or(render_rate);
  if (encoding.format == Format::Mp3) rate = mp3_rate(rate);
  const int bits = encoding.bit_depth;

  // Refused before anything is created or converted.
  if (encoding.format == Format::Wav &&
      wav_riff_size(media::resampled_length(length, render_rate, rate), bits, encoding.tags) > kMaxRiffSize)
    return util::fail(kWavTooLarge);

  const fs::path final_path(path);
  // Declared before the PartFile further down, so it is destroyed after it: the temporary file
  // goes first, and only then can rmdir find the folders empty.
  MadeFolders made;
  if (const fs::path folder = final_path.parent_path(); !folder.empty()) {
    std::error_code ec;
    // Climbs from the target folder to the first path that exists. With only /a present,
    // /a/b/c/x.wav records /a/b/c and then /a/b. The list is made before the folders are, so a
    // creation that stops halfway is undone too. symlink_status does not follow links, so a
    // dangling link counts as existing and is not listed.
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
      made.paths.push_back(p.string());
    fs::create_directories(folder, ec);
    if (ec) return util::fail(fmt::format("cannot create {}: {}", folder.string(), ec.message()));
  }

  {
    std::vector<std::vector<float>> channels;
    channels.push_back(std::move(left));
    channels.push_back(std::move(right));
    channels = media::resample(std::move(channels), render_rate, rate);
    left = std::move(channels[0]);
    right = std::move(channels[1]);
  }
  WrittenFile out;
  out.path = path;
  out.sample_rate = rate;
  out.frames = left.size();

  // WAV and FLAC are measured on the samples as they are written (quantised, at the file's
  // rate), which is the sound the file decodes to; a read-back then checks the file's bytes
  // against those written. MP3's figures are those of the encoded sound, so the finished file
  // is decoded and measured as it decodes.
  Meters meters(read_back ? std::trunc(rate) : rate);
  FileDigest digest;
  WriteWatch watch;
  // The digest is attached only for a read-back, where check_written compares the file with it.
  if (read_back) watch.digest = &digest;
  watch.samples = [&meters](std::span<const float> l, std::span<const float> r) { meters.add(l, r); };

  // Beside the final file, so the rename stays within one folder.
  PartFile part(path + ".part");
  switch (encoding.format) {
    case Format::Wav:
      if (auto st =
              quantize_write_wav(part.path(), left, right, bits, encoding.dither, rate, encoding.tags, watch);
          !st)
        return util::fail(st.error());
      break;
    case Format::Flac:
      if (auto st = write_flac(part.path(), left, right, bits, encoding.dither, rate, encoding.tags, watch);
          !st)
        return util::fail(st.error());
      break;
    case Format::Mp3: {
      // The tag goes into the buffer first and the encoder is handed the same buffer, so both
      // reach the file in one write.
      std::vector<std::uint8_t> bytes = id3_tag(encoding.tags);
      if (auto st = mp3_encode(left, right, static_cast<int>(rate), encoding.mp3_mode, bytes); !st)
        return util::fail(st.error());
      OutputFile file;
      util::Status st = file.open(part.path());
      if (st) st = file.write(bytes.data(), bytes.size());
      // The result of closing counts as well, so a failure reported only then still stops the
      // rename.
      if (st) st = file.close();
      if (!st) return util::fail(fmt::format("cannot write {}: {}", path, st.error()));
      break;
    }
  }
  {
    std::error_code ec;
    fs::rename(part.path(), final_path, ec);
    if (ec) return util::fail(fmt::format("cannot write {}: {}", path, ec.message()));
    // The temporary name is no longer this object's to delete once the rename has succeeded.
    part.keep();
  }

  // These failures come after the rename, so the written file stays where it is, and a folder that
  // holds it is not empty and survives the clean-up.
  const auto unreadable = [&](const std::string& reason) {
    return util::fail(fmt::format("{} was written but does not read back: {}", path, reason));
  };
  if (encoding.format == Format::Mp3) {
    // Created in the first decoded block, because the meters need the decoder's sample rate.
    std::optional<Meters> decoded;
    auto decoded_rate = media::decode_blocks(
        final_path, [&](double sample_rate, std::span<const float> a, std::span<const float> b) {
          if (!decoded) decoded.emplace(sample_rate);
          decoded->add(a, b.empty() ? a : b);  // one channel counts twice
        });
    if (!decoded_rate) return unreadable(decoded_rate.error());
    decoded->report(out);
  } else {
    if (read_back)
      if (auto st = check_written(path, digest); !st) return unreadable(st.error());
    meters.report(out);
  }

  std::error_code ec;
  const auto size = fs::file_size(final_path, ec);
  // A size that cannot be read does not fail an export that has otherwise succeeded.
  out.bytes = ec ? 0 : size;
  out.made_folders = made.keep();
  return out;
}

nlohmann::json file_report(const WrittenFile& written, const Encoding& encoding, double render_rate) {
  nlohmann::json r = nlohmann::json::object();
  r["format"] = std::string(format_name(encoding.format));
  const double rate = encoding.sample_rate.value_or(render_rate);
  if (encoding.format == Format::Mp3) {
    r["mp3_mode"] = std::string(mp3_mode_name(encoding.mp3_mode));
    // The same mapping as in the write, so the report shows the rate the MP3 was really encoded
    // at.
    r["sample_rate"] = rate_value(mp3_rate(rate));
  } else {
    r["bit_depth"] = encoding.bit_depth;
    // Dither is reported only where it applies: a 24-bit file says false even when the option is
    // on.
    r["dithered"] = encoding.bit_depth == 16 && encoding.dither;
    r["sample_rate"] = rate_value(rate);
  }
  r["path"] = util::mended_utf8(written.path);
  r["file"] = util::mended_utf8(fs::path(written.path).filename().string());
  r["channels"] = 2;
  // Frames are counted at the file's own rate, so 441000 frames at 44100 Hz give 10 seconds.
  r["duration"] = util::rounded(static_cast<double>(written.frames) / written.sample_rate, 3);
  r["bytes"] = written.bytes;
  r["integrated_lufs"] = util::rounded(written.integrated_lufs, 2);
  r["true_peak_dbtp"] = util::rounded(written.true_peak_dbtp, 2);
  return r;
}

}  // namespace export_
