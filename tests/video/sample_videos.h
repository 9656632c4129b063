#pragma once
// Small video files made on demand with the ffmpeg command into a temporary folder that lives as
// long as the test process. Each is made once per process.

#include <gtest/gtest.h>

#include <string>

namespace video_test {

bool have_ffmpeg();

// The path of the named sample, made on first use; empty (with a test failure) when ffmpeg fails.
// Names: see sample_videos.cpp.
std::string sample(const std::string& name);

// A path inside the temporary folder where nothing exists.
std::string missing_path();

}  // namespace video_test

#define SKIP_WITHOUT_FFMPEG()                                                              \
  do {                                                                                     \
    if (!video_test::have_ffmpeg())                                                        \
      GTEST_SKIP() << "the ffmpeg command is not installed; sample videos cannot be made"; \
  } while (false)
