/*
 * Decides from a path's text whether it names a video, checks that a file exists before handing it
 * to the ffmpeg prober, and turns a raw frame rate and a display transform into a stored rate and
 * quarter turns. No state is kept between calls.
 */
#include "video/lib/probe.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "video/ffmpeg/reader.h"

namespace video {

namespace {

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_video(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  // Only ASCII extensions can match, so text that is not valid UTF-8 never does.
  for (std::string_view known : {"mp4", "mov", "m4v", "mpg", "qt"}) {
    if (equals_ignoring_case(extension, known)) return true;
  }
  return false;
}

util::Result<VideoInfo> probe(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return util::fail("no file at " + path);
  return ffmpeg::probe(path);
}

double snap_frame_rate(float nominal_rate) {
  // Zero, infinity and not-a-number all fail isnormal.
  if (!std::isnormal(nominal_rate) || nominal_rate <= 0.0f) return 30.0;
  const double rate = nominal_rate;
  static constexpr std::array<double, 9> k_standard_rates = {
      24000.0 / 1001.0, 24.0, 25.0, 30000.0 / 1001.0, 30.0, 48.0, 50.0, 60000.0 / 1001.0, 60.0};
  for (double standard : k_standard_rates) {
    // The closest pair, 24000/1001 and 24, lies about 0.024 apart, so no two windows overlap and
    // the order of the table does not matter.
    if (std::abs(rate - standard) < 0.01) return standard;
  }
  return rate;
}

uint8_t rotation_from_transform(double a, double b, double c) {
  // For a quarter turn a is 0, so b and c decide: b = 1 with c = -1 gives 1, b = -1 with c = 1
  // gives 3.
  if (std::abs(a) > std::abs(b)) return a > 0.0 ? 0 : 2;
  return (c < 0.0 || b > 0.0) ? 1 : 3;
}

}  // namespace video
