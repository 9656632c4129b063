// The demo's command helpers against a real engine: ids, error texts that name the failing
// command, and the WAV files that the clip import writes.
#include "headless/demo/demo_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/headless/demo/demo_test_env.h"

namespace demo = app::demo;
using nlohmann::json;

namespace {

// Reads the file unformatted, so no byte is skipped as white space. A file that cannot be opened
// gives an empty vector, which le would then index out of range.
std::vector<std::uint8_t> bytes_of(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Reads n bytes, at most four, as a little-endian number: it starts at the highest address and
// shifts each lower byte in beneath. The bytes 80 BB 00 00 give 0xBB80, which is 48000. The range
// is not checked.
std::uint32_t le(const std::vector<std::uint8_t>& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  return v;
}
// The index counts 16-bit values after a 44-byte header, not frames, so in a stereo file the odd
// ones are the right channel. The cast restores the sign: 0x8001 reads as -32767.
std::int16_t sample16(const std::vector<std::uint8_t>& b, std::size_t index) {
  return static_cast<std::int16_t>(le(b, 44 + 2 * index, 2));
}

// Counts the track_set commands and answers track_add without an id; the rest as usual.
int g_track_sets = 0;
// The track_add is answered here and does not reach the engine, so no track is made.
commands::CmdResult no_track_ids(engine::Engine& e, std::string_view name, const json& args) {
  if (name == "track_set") ++g_track_sets;
  if (name == "track_add") return json::object();
  return demo_test::real(e, name, args);
}

// Only track_set is refused; the track_add before it still goes through, which puts the failure in
// the helper's second command.
commands::CmdResult refused_track_set(engine::Engine& e, std::string_view name, const json& args) {
  if (name == "track_set") return util::fail("the mixer is busy");
  return demo_test::real(e, name, args);
}

class DemoCommands : public demo_test::DemoTest {};

TEST_F(DemoCommands, TrackAddGivesTheIdAndSetsTheMix) {
  auto id = demo::demo_track_add(*engine_, "audio", "Kick", "#5b8def", -4.5, 0.25);
  ASSERT_TRUE(id) << id.error();
  const model::Project p = engine_->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].id, *id);
  EXPECT_EQ(p.tracks[0].name, "Kick");
  EXPECT_EQ(p.tracks[0].color, "#5b8def");
  EXPECT_DOUBLE_EQ(p.tracks[0].volume_db, -4.5);
  EXPECT_DOUBLE_EQ(p.tracks[0].pan, 0.25);

  use_front(&refused_track_set);
  auto bad = demo::demo_track_add(*engine_, "audio", "X", "#000000", 0, 0);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "track_set: the mixer is busy");

  // Without an id there is no track to set, so the helper must stop before track_set; the zeroed
  // counter shows that it did.
  use_front(&no_track_ids);
  g_track_sets = 0;
  auto none = demo::demo_track_add(*engine_, "audio", "Snare", "#7d86ee", 0, 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no track id");
  EXPECT_EQ(g_track_sets, 0);
}

TEST_F(DemoCommands, ClipImportWritesTheSliceAndPlacesIt) {
  const demo::DemoContext ctx{dir_ / "demo", *engine_};
  std::filesystem::create_directories(ctx.folder);
  auto track = demo::demo_track_add(*engine_, "audio", "Bass", "#e0a04a", 0, 0);
  ASSERT_TRUE(track);

  // An older, longer file of the same name is replaced.
  { std::ofstream(ctx.folder / "Bass_01.wav", std::ios::binary) << std::string(100000, 'x'); }
  // Two seconds at 48000 Hz. The import starts at 1 s, which is index 48000, so these four values
  // become the file's samples 0 to 3.
  std::vector<float> left(96000, 0.0f);
  left[48000] = 1.5f;
  left[48001] = -1.0f;
  left[48002] = 0.5f;
  left[48003] = -2.0f;
  // From 1 s to past the end: the file ends at the buffer's last sample.
  auto clip = demo::demo_clip_import(ctx, *track, "Bass_01", left, 1.0, 5.0);
  ASSERT_TRUE(clip) << clip.error();
  const auto b = bytes_of(ctx.folder / "Bass_01.wav");
  // That is 96044 bytes, fewer than the 100000 of the older file, so a tail left over from it
  // would show in the size.
  ASSERT_EQ(b.size(), 44u + 2u * 48000u);
  EXPECT_EQ(le(b, 22, 2), 1u);       // channels
  EXPECT_EQ(le(b, 24, 4), 48000u);   // rate
  EXPECT_EQ(le(b, 34, 2), 16u);      // bits
  EXPECT_EQ(sample16(b, 0), 32767);  // clamped
  EXPECT_EQ(sample16(b, 1), -32767);
  EXPECT_EQ(sample16(b, 2), 16383);  // 16383.5 truncated
  // Clamping comes before scaling by 32767, so the lowest value written is -32767 and not -32768.
  EXPECT_EQ(sample16(b, 3), -32767);

  const model::Project p = engine_->project();
  ASSERT_EQ(p.tracks[0].clips.size(), 1u);
  EXPECT_EQ(p.tracks[0].clips[0].id, *clip);
  EXPECT_EQ(p.tracks[0].clips[0].name, "Bass_01");
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[0].start, 1.0);

  // Stereo: two channels interleaved.
  std::vector<float> right(96000, 0.25f);
  auto stereo = demo::demo_clip_import(ctx, *track, "Pair", left, 0.0, 0.5, std::span<const float>(right));
  ASSERT_TRUE(stereo) << stereo.error();
  const auto s = bytes_of(ctx.folder / "Pair.wav");
  EXPECT_EQ(le(s, 22, 2), 2u);
  EXPECT_EQ(s.size(), 44u + 4u * 24000u);
  // Value 1 is the right channel's first sample: 0.25 times 32767 is 8191.75, truncated to 8191.
  EXPECT_EQ(sample16(s, 1), 8191);
  std::vector<float> short_right(10, 0.0f);
  auto uneven =
      demo::demo_clip_import(ctx, *track, "Uneven", left, 0.0, 0.5, std::span<const float>(short_right));
  ASSERT_FALSE(uneven);
  EXPECT_EQ(uneven.error(), "the right channel is shorter than the left");

  // The import's own error names the command.
  auto keys = demo::demo_track_add(*engine_, "instrument", "Keys", "#d46a6a", 0, 0);
  ASSERT_TRUE(keys);
  // An instrument track does not take this audio clip, so the refusal comes from the command and
  // carries its name.
  auto wrong = demo::demo_clip_import(ctx, *keys, "Keys_01", left, 0.0, 1.0);
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with("clip_import: ")) << wrong.error();
}

TEST_F(DemoCommands, FxAddGivesTheDeviceId) {
  auto limiter = demo::demo_fx_add(*engine_, "master", "limiter", {{"gain_db", 3.0}, {"ceiling_db", -1.0}});
  ASSERT_TRUE(limiter) << limiter.error();
  // Two layers: the outer result says whether the command worked, the inner optional whether it
  // gave an id. Hence the double dereference below.
  ASSERT_TRUE(limiter->has_value());
  const model::Project p = engine_->project();
  ASSERT_EQ(p.master.chain.size(), 1u);
  EXPECT_EQ(p.master.chain[0].id, **limiter);

  auto unknown = demo::demo_fx_add(*engine_, "master", "no-such-device", json::object());
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().starts_with("fx_add: ")) << unknown.error();
  // The general helper puts the command's name before the error too, here for a clip id that does
  // not exist.
  auto failed = demo::demo_command(*engine_, "clip_split", {{"clip", "clip_none"}, {"time", 1.0}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("clip_split: ")) << failed.error();
}

}  // namespace
