/*
 * Covers the step from a decoded file to samples at the engine's rate, and the helpers that pick
 * or mix channels. The channel tests use small hand-built AudioData values; the load test makes a
 * real file with ffmpeg and holds media::load against media::decode.
 */
#include "engine/media/audio_data.h"

#include <gtest/gtest.h>

#include "engine/media/decode.h"
#include "engine/media/load.h"
#include "tests/engine/media/media_fixture.h"

namespace {

using Samples = std::vector<float>;

TEST(AudioData, MonoCopiesOneChannelAndAveragesTwo) {
  media::AudioData mono{{{0.1f, 0.2f, 0.3f, 0.4f}}, 48000};
  // The averages are exact in binary, such as (0.0 + 1.0) / 2 = 0.5, so the results can be
  // compared without a tolerance.
  media::AudioData stereo{{{1.0f, 0.5f, 0.0f, -1.0f}, {-1.0f, 0.5f, 1.0f, -1.0f}}, 48000};
  media::AudioData three{{{1.0f, 1.0f}, {0.0f, 0.0f}, {9.0f, 9.0f}}, 48000};
  media::AudioData none{{}, 48000};
  media::AudioData ragged{{{1.0f, 1.0f, 1.0f}, {0.0f}}, 48000};  // a second channel cut short
  struct Case {
    const media::AudioData* audio;
    size_t start, end;
    Samples want;
  };
  const Case cases[] = {
      {&mono, 0, 4, {0.1f, 0.2f, 0.3f, 0.4f}},
      {&mono, 1, 3, {0.2f, 0.3f}},
      {&mono, 2, 100, {0.3f, 0.4f}},  // end clamped
      {&mono, 7, 9, {}},              // start beyond the end
      {&mono, 3, 1, {}},              // reversed range
      {&stereo, 0, 4, {0.0f, 0.5f, 0.5f, -1.0f}},
      {&three, 0, 2, {0.5f, 0.5f}},  // further channels unused
      {&none, 0, 4, {}},
      {&ragged, 0, 3, {0.5f}},  // mixed only where both channels hold samples
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.audio->mono(c.start, c.end), c.want) << c.start << ".." << c.end;
  }
}

TEST(AudioData, RightChannelIsTheSecondOrTheOnlyOne) {
  media::AudioData mono{{{0.1f}}, 48000};
  media::AudioData stereo{{{0.1f}, {0.2f}}, 48000};
  // Comparing addresses shows that a reference into the AudioData comes back, not a copy, so it
  // must not outlive the audio. With one channel, that channel serves as the right one too.
  EXPECT_EQ(&media::right_channel(mono), &mono.channels[0]);
  EXPECT_EQ(&media::right_channel(stereo), &stereo.channels[1]);
}

TEST(Load, DecodesAndConvertsToTheEngineRate) {
  media_test::FixtureDir dir;
  ASSERT_TRUE(dir.ffmpeg("sine=frequency=441:sample_rate=44100:duration=0.5", "-c:a pcm_s16le", "mono.wav"));

  auto loaded = media::load(dir / "mono.wav", 48000);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  // The file's own rate is reported separately, since the audio itself carries the engine rate
  // after conversion.
  EXPECT_EQ(loaded->file_rate, 44100);
  EXPECT_EQ(loaded->audio->sample_rate, 48000);
  ASSERT_EQ(loaded->audio->channels.size(), 1u);
  EXPECT_EQ(loaded->audio->frames(), 24000u);  // 22050 × 48000 / 44100

  // Within half a hertz the decoded samples stay as they are, tagged with the engine rate.
  auto decoded = media::decode(dir / "mono.wav");
  ASSERT_TRUE(decoded.ok());
  loaded = media::load(dir / "mono.wav", 44100.3);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->audio->sample_rate, 44100.3);
  EXPECT_EQ(loaded->audio->channels, decoded->channels);

  // A missing file fails with the system's reason and the full path in the text, not with empty
  // audio.
  loaded = media::load(dir / "none.wav", 48000);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "cannot open " + (dir / "none.wav").string() + ": No such file or directory");
}

}  // namespace
