/*
 * Checks how a path is recognised as a video and how a file's rate, length, size, orientation and
 * sound are read. The first three tests pass plain values to the helper functions and need no
 * sample. The next two run probe over sample files, good and bad. The last covers probe and mux
 * together in a child process, which reports back through its exit code.
 */
#include "video/lib/probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "tests/support/temp_dir.h"
#include "tests/video/sample_videos.h"
#include "video/lib/mux.h"

namespace {

using ::video::probe;

TEST(IsVideo, KnowsTheVideoExtensionsInAnyCase) {
  struct Case {
    const char* path;
    bool video;
  };
  // Only the last extension of the last path part counts. A name that is nothing but a dot and
  // letters has no extension, so ".mp4" fails while ".hidden.mov" passes. Bytes that are not valid
  // UTF-8 must simply give false.
  const Case cases[] = {
      {"Scene.MOV", true},       {"a.b.mp4", true},        {"/films/cut 3.m4v", true},
      {"old.mpg", true},         {"clip.Qt", true},        {"dir.mp4/.hidden.mov", true},
      {".mp4", false},           {"/films/.mp4", false},   {"clip.mp4.txt", false},
      {"clip", false},           {"clip.avi", false},      {"clip.", false},
      {"films.mp4/clip", false}, {"clip.\xff\xfe", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(::video::is_video(c.path), c.video) << c.path;
}

TEST(SnapFrameRate, SnapsNearStandardRatesAndReplacesUnusableOnes) {
  struct Case {
    float nominal;
    double fps;
  };
  // 24.005 is 0.005 from 24 but about 0.029 from 24000 / 1001, so it snaps to 24. A rate near no
  // standard one, such as 12.5, is kept, and an unusable one becomes 30.
  const Case cases[] = {
      {29.969f, 30000.0 / 1001.0},
      {29.97f, 30000.0 / 1001.0},
      {23.98f, 24000.0 / 1001.0},
      {59.94f, 60000.0 / 1001.0},
      {24.005f, 24.0},
      {47.995f, 48.0},
      {12.5f, 12.5},
      {0.0f, 30.0},
      {-25.0f, 30.0},
      {std::numeric_limits<float>::quiet_NaN(), 30.0},
      {std::numeric_limits<float>::infinity(), 30.0},
      {std::numeric_limits<float>::denorm_min(), 30.0},
  };
  // Compared exactly: the result must be the same double as the quotient in the table, not just
  // close to it.
  for (const Case& c : cases) EXPECT_EQ(::video::snap_frame_rate(c.nominal), c.fps) << c.nominal;
  EXPECT_EQ(::video::snap_frame_rate(26.5f), double{26.5f});
}

TEST(RotationFromTransform, ReadsTheQuarterTurns) {
  struct Case {
    double a, b, c;
    uint8_t rotation;
  };
  // The result counts clockwise quarter turns. A slightly skewed matrix goes to the nearest turn,
  // and (0, 1, 1) gives 1 just as (0, 1, -1) does.
  const Case cases[] = {
      {1, 0, 0, 0}, {-1, 0, 0, 2}, {0, 1, -1, 1}, {0, -1, 1, 3}, {0.9, 0.1, -0.1, 0}, {0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(::video::rotation_from_transform(c.a, c.b, c.c), c.rotation) << c.a << " " << c.b << " " << c.c;
  }
}

TEST(Probe, ReadsRateLengthSizeOrientationAndSound) {
  SKIP_WITHOUT_FFMPEG();
  struct Case {
    const char* sample;
    double fps, duration;
    uint32_t width, height;
    uint8_t rotation;
    bool has_audio;
  };
  const Case cases[] = {
      {"cuts.mp4", 25.0, 8.0, 64, 36, 0, false},
      {"with_sound.mp4", 25.0, 1.0, 64, 36, 0, true},
      {"ntsc.mp4", 30000.0 / 1001.0, 1.0, 64, 36, 0, false},
      {"twelve_and_a_half.mp4", 12.5, 2.0, 64, 36, 0, false},
      {"testsrc23976.mp4", 24000.0 / 1001.0, 1.0, 64, 36, 0, false},
      {"smptebars5994.mp4", 60000.0 / 1001.0, 1.0, 64, 36, 0, false},
      // The muxer's rotate tag turns counter-clockwise: 90 needs three clockwise quarter turns.
      {"left_red_90.mp4", 25.0, 0.4, 36, 64, 3, false},
      {"left_red_180.mp4", 25.0, 0.4, 64, 36, 2, false},
      {"left_red_270.mp4", 25.0, 0.4, 36, 64, 1, false},
  };
  for (const Case& c : cases) {
    const std::string path = video_test::sample(c.sample);
    ASSERT_FALSE(path.empty());
    const auto info = probe(path);
    ASSERT_TRUE(info) << c.sample << ": " << info.error();
    EXPECT_EQ(info->fps, c.fps) << c.sample;
    // Length gets some slack because whole frames rarely fill a round time: 30 frames at 30000 /
    // 1001 fps last 1.001 s.
    EXPECT_NEAR(info->duration, c.duration, 0.05) << c.sample;
    // The size is the one shown, so a 64 x 36 picture turned by 90 or 270 degrees reports 36 x 64.
    EXPECT_EQ(info->width, c.width) << c.sample;
    EXPECT_EQ(info->height, c.height) << c.sample;
    EXPECT_EQ(info->rotation, c.rotation) << c.sample;
    EXPECT_EQ(info->has_audio, c.has_audio) << c.sample;
  }
}

// The first three messages match those the frame reader's tests expect from FrameReader::open, so
// a change of wording touches both.
TEST(Probe, NamesWhatIsWrongWithTheFile) {
  SKIP_WITHOUT_FFMPEG();
  const std::string missing = video_test::missing_path();
  EXPECT_EQ(probe(missing).error(), "no file at " + missing);
  EXPECT_EQ(probe(video_test::sample("sound.m4a")).error(), "this file has no picture (no video track)");
  const std::string garbage = video_test::sample("garbage.mp4");
  EXPECT_EQ(probe(garbage).error(), "cannot open " + garbage);
  const std::string empty = video_test::sample("empty.mp4");
  EXPECT_EQ(probe(empty).error(), "cannot open " + empty);
}

// Without FFmpeg's libraries (the variable names a library that is not there) a file is not read
// and a copy is not begun: the copy already at the output stays. Run in a fresh process, since
// FFmpeg is opened once per process.
TEST(Probe, WithoutFFmpegNothingIsReadOrReplaced) {
  // This style starts the test program anew for the child instead of only forking, so the child
  // does not inherit libraries that earlier tests opened.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Called only inside EXPECT_EXIT, so the changed environment variable stays in the child.
  const auto run = [] {
    ::setenv("TEMBRIX_LIBAVFORMAT", "libtembrix-missing.so.0", 1);
    // Local to the lambda so that its destructor runs on return; std::exit does not destroy local
    // objects.
    test_support::TempDir dir{"tembrix-video"};
    const std::string film = (dir / "film.mp4").string(), copy = (dir / "copy.mp4").string();
    std::ofstream(film) << "not read";
    std::ofstream(copy) << "the copy before";
    const std::string reason =
        "FFmpeg is not available (libtembrix-missing.so.0: cannot open shared object file";
    // A failed EXPECT in the child would not fail the parent's test, so faults are printed and
    // counted here instead.
    int faults = 0;
    const auto expect = [&](const char* what, const util::Status& got, const std::string& start) {
      if (got.ok() || !got.error().starts_with(start)) {
        std::fprintf(stderr, "%s got: %s\n", what, got.ok() ? "success" : got.error().c_str());
        ++faults;
      }
    };
    const auto info = probe(film);
    expect("probe", info ? util::Status{} : util::fail(info.error()),
           "the video could not be read: " + reason);
    // The film serves as both video and mix; neither is a real one, yet the error must be about
    // FFmpeg, not about opening them.
    expect("mux", ::video::mux(film, film, copy, false), "cannot write the copy: " + reason);
    std::ifstream kept(copy);
    // If the copy had been removed, this would read as empty text and count as a fault too.
    const std::string left((std::istreambuf_iterator<char>(kept)), {});
    if (left != "the copy before") {
      std::fprintf(stderr, "the copy was touched: \"%s\"\n", left.c_str());
      ++faults;
    }
    return faults;
  };
  // Three checks can add at most 3 faults, so the count fits an exit code without wrapping to 0.
  EXPECT_EXIT(std::exit(run()), testing::ExitedWithCode(0), "");
}

}  // namespace
