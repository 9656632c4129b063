#pragma once
// Audio files made for a test with tools we did not write (ffmpeg, sox), in a temporary
// folder removed afterwards, and level measures for what comes back.

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace media_test {

// The stereo test signal: a 441 Hz sine at half scale on the left, quarter scale on the right.
inline constexpr const char* k_stereo_sine = "aevalsrc=0.5*sin(2*PI*441*t)|0.25*sin(2*PI*441*t)";

class FixtureDir {
 public:
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Runs ffmpeg with a generated input ("-f lavfi -i <source>") and the given output options
  // and file name. False when ffmpeg fails.
  bool ffmpeg(const std::string& source, const std::string& output_args, const std::string& name) const {
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i '" + source + "' " +
                      output_args + " '" + (path_ / name).string() + "'";
    return std::system(cmd.c_str()) == 0;
  }

  // Runs sox with no input ("-n"): format options, the file name, then effects.
  bool sox(const std::string& before, const std::string& name, const std::string& after) const {
    std::string cmd = "sox -n " + before + " '" + (path_ / name).string() + "' " + after;
    return std::system(cmd.c_str()) == 0;
  }

 private:
  test_support::TempDir dir_{"tembrix-media"};
  std::filesystem::path path_ = dir_.path();
};

// Root mean square of samples [from, to).
inline double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

inline double db(double ratio) { return 20 * std::log10(ratio); }

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace media_test
