#include "video/lib/mux.h"

#include <gtest/gtest.h>

#include <string>

#include "sample_videos.h"
#include "tests/support/temp_dir.h"

namespace {

// Which failure a copy reports when more than one thing is wrong: a mix to encode is opened and
// encoded before the video is opened, a mix kept as it is is opened after the video, and then
// both files are open before either is asked for its picture or sound.
TEST(Mux, ReportsTheFirstFailureInTheOrderOfItsSteps) {
  SKIP_WITHOUT_FFMPEG();
  test_support::TempDir dir{"tembrix-mux"};
  const std::string missing_video = (dir / "no film.mp4").string();
  const std::string missing_mix = (dir / "no mix.wav").string();
  const std::string sound_only = video_test::sample("sound.m4a");
  const std::string silent = video_test::sample("testsrc2997.mp4");
  struct Case {
    const char* what;
    std::string video, mix;
    const char* output;
    bool keep_pcm;
    std::string error_start;
  };
  const Case cases[] = {
      {"encoded: the mix before the video", missing_video, missing_mix, "out.mp4", false,
       "cannot open " + missing_mix},
      {"encoded: the mix's sound before the video", missing_video, silent, "out.mp4", false,
       "the mix has no sound"},
      {"encoded: the video after the encoding", missing_video, sound_only, "out.mp4", false,
       "cannot open " + missing_video},
      {"kept: the video before the mix", missing_video, missing_mix, "out.mov", true,
       "cannot open " + missing_video},
      {"kept: the mix before the picture", sound_only, missing_mix, "out.mov", true,
       "cannot open " + missing_mix},
      {"kept: the picture before the sound", sound_only, silent, "out.mov", true, "the video has no picture"},
      {"kept: a mix without sound", silent, silent, "out.mov", true, "the mix has no sound"},
  };
  for (const Case& c : cases) {
    const util::Status got = ::video::mux(c.video, c.mix, (dir / c.output).string(), c.keep_pcm);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_TRUE(got.error().starts_with(c.error_start)) << c.what << ": " << got.error();
  }
}

}  // namespace
