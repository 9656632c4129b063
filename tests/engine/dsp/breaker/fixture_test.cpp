#include "engine/dsp/breaker/fixture.h"

#include <gtest/gtest.h>

#include "engine/dsp/breaker/kit/manifest.h"
#include "engine/media/decode.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoKit, IsWrittenOnceAsAnOrdinaryKit) {
  test_support::TempDir dir("breaker-demo");
  auto made = dsp::breaker::fixture::write_demo_kit(dir.path());
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(*made, dir / "breaker-workbench");
  auto m = dsp::breaker::kit::Manifest::read(*made);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->name, "Workbench");
  ASSERT_EQ(m->pads.size(), 16u);
  std::size_t hits = 0;
  for (const auto& p : m->pads) {
    for (const auto& l : p.layers) hits += l.rr.size();
    EXPECT_EQ(p.choke.has_value(), p.group == "hat") << p.name;
  }
  EXPECT_EQ(hits, 52u);
  EXPECT_EQ(m->pads[0].layers[1].vel, (std::array<uint8_t, 2>{51, 100}));
  EXPECT_EQ(m->pads[0].layers[1].rr[0].files.at("close"), "samples/kick-v2-a-close.flac");
  auto close = media::decode(*made / "samples/kick-v2-a-close.flac");
  auto room = media::decode(*made / "samples/kick-v2-a-room.flac");
  ASSERT_TRUE(close.ok() && room.ok());
  EXPECT_EQ(close->channels.size(), 1u);
  EXPECT_EQ(room->channels.size(), 2u);
  EXPECT_EQ(room->channels[0].size(), close->channels[0].size() + 28800);
  EXPECT_EQ(close->channels[0].back(), 0.0f);
  // A second call finds the kit and writes nothing.
  const auto stamp = fs::last_write_time(*made / "kit.json");
  ASSERT_TRUE(dsp::breaker::fixture::write_demo_kit(dir.path()).ok());
  EXPECT_EQ(fs::last_write_time(*made / "kit.json"), stamp);
  // Without its kit.json the folder is no kit: the next call makes the kit again in its place.
  const auto kept = fs::file_size(*made / "samples/kick-v2-a-close.flac");
  fs::remove(*made / "kit.json");
  auto again = dsp::breaker::fixture::write_demo_kit(dir.path());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(dsp::breaker::kit::Manifest::read(*again).ok());
  EXPECT_EQ(fs::file_size(*again / "samples/kick-v2-a-close.flac"), kept);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "breaker-workbench");  // no work folder left behind
}

TEST(DemoKit, AManifestThatCannotBeWrittenIsAnError) {
  test_support::TempDir dir("breaker-kit");
  // A name that is not UTF-8 cannot go into kit.json: the writer says so instead of throwing.
  const auto m = dsp::breaker::fixture::manifest("bad", "Bad \xff", {"close"}, {});
  const auto written = dsp::breaker::fixture::write_kit(dir / "bad", m, {});
  ASSERT_FALSE(written.ok());
  EXPECT_FALSE(written.error().empty());
}

}  // namespace
