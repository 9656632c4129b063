// The Tonecast demo's song and DI files: the cache that renders them only when one of the two
// is missing, their shape and the guitar-only intro.
#include "program/capture/tonecast_demo_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/media/decode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

float tonecast_song_peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0.0f;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

TEST(TonecastDemoSong, KeepsBothFilesAndRendersBothWhenOneIsMissing) {
  test_support::TempDir dir("tembrix-tonecast-song");
  const fs::path folder = dir / "demo";
  fs::create_directories(folder);
  const fs::path song_file = folder / "Harbor Lights.wav", di_file = folder / "Guitar DI take 2.wav";
  // Both present: given at once, their content not looked at.
  std::ofstream(song_file) << "song";
  std::ofstream(di_file) << "di";
  const auto kept = app::capture::tonecast_demo_song_in(folder);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->first, song_file.string());
  EXPECT_EQ(kept->second, di_file.string());
  EXPECT_EQ(fs::file_size(song_file), 4u);
  // A folder name that is not UTF-8 comes back as valid text (it goes into JSON commands).
  const fs::path odd = dir / "demo\xff";
  fs::create_directories(odd);
  std::ofstream(odd / "Harbor Lights.wav") << "song";
  std::ofstream(odd / "Guitar DI take 2.wav") << "di";
  const auto mended = app::capture::tonecast_demo_song_in(odd);
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->first, (dir / "demo\xef\xbf\xbd" / "Harbor Lights.wav").string());

  // Only the song present: both are made again.
  fs::remove(di_file);
  const auto paths = app::capture::tonecast_demo_song_in(folder);
  ASSERT_TRUE(paths);
  const auto song = media::decode(paths->first);
  ASSERT_TRUE(song) << song.error();
  ASSERT_EQ(song->channels.size(), 2u);
  EXPECT_EQ(song->sample_rate, 48000.0);
  EXPECT_EQ(song->channels[0].size(), 3'168'000u);
  const float peak = std::max(tonecast_song_peak(song->channels[0], 0, 3'168'000),
                              tonecast_song_peak(song->channels[1], 0, 3'168'000));
  EXPECT_NEAR(peak, 0.8f, 1e-3f);
  // The intro is the guitar alone, louder on the left.
  EXPECT_GT(tonecast_song_peak(song->channels[0], 48'000, 500'000),
            1.5f * tonecast_song_peak(song->channels[1], 48'000, 500'000));

  const auto di = media::decode(paths->second);
  ASSERT_TRUE(di) << di.error();
  EXPECT_EQ(di->channels.size(), 1u);
  EXPECT_EQ(di->channels[0].size(), 576'000u);  // section 1 only, 12 s
}

TEST(TonecastDemoSong, AFolderThatCannotBeMadeGivesNothing) {
  test_support::TempDir dir("tembrix-tonecast-song");
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(app::capture::tonecast_demo_song_in(dir / "file" / "demo"));
}

}  // namespace
