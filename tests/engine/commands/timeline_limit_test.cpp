// The timeline's 24 hours: edits that would put a clip, marker or automation point past them
// are refused with the sentence that names the limit; what a file already holds there is read
// as written and stays editable in place; renders never reach past the timeline nor take more
// memory than the computer has free.

#include "engine/model/timeline_limit.h"

#include "engine/engine/offline_render.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

constexpr const char* k_limit =
    ": clips, markers and automation points lie within the first 24 hours (86,400 s) of the timeline";

struct TimelineLimit : ::testing::Test {
  cmdtest::Harness h;
  std::string keys;  // an instrument track
  std::string clip;  // a MIDI clip on it at 10 s
  void SetUp() override {
    keys = h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    clip = h.ok("midi_clip_create", {{"track", keys}, {"start", 10}, {"length", 4}})["id"];
  }
};

TEST_F(TimelineLimit, EditsPastTwentyFourHoursAreRefused) {
  struct Case {
    const char* name;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"clip_move", {{"clip", ""}, {"start", 86401}}, "clip 'MIDI' would start at 86401 s"},
      {"clip_move", {{"clip", ""}, {"start", 86398}}, "clip 'MIDI' would end at 86402 s"},
      {"midi_clip_create",
       {{"track", ""}, {"start", 1e9}, {"length", 1}},
       "clip 'MIDI' would start at 1000000000 s"},
      {"marker_add", {{"name", "Late"}, {"time", 90000}}, "marker 'Late' would lie at 90000 s"},
      {"automation_set",
       {{"target", "Keys"}, {"points", {{{"time", 1}, {"value", 0}}, {{"time", 86400.5}, {"value", -6}}}}},
       "an automation point of 'Keys' would lie at 86400.5 s"},
  };
  for (Case c : cases) {
    if (c.args.contains("clip")) c.args["clip"] = clip;
    if (c.args.contains("track")) c.args["track"] = keys;
    SCOPED_TRACE(c.name);
    const std::string before = h.text();
    const std::size_t depth = h.undo_depth();
    EXPECT_EQ(h.err(c.name, c.args), c.error + k_limit);
    EXPECT_EQ(h.text(), before);
    EXPECT_EQ(h.undo_depth(), depth);
  }
  // The last moment of the timeline is still on it.
  h.ok("clip_move", {{"clip", clip}, {"start", 86396}});
  h.ok("marker_add", {{"name", "End"}, {"time", 86400}});
}

TEST_F(TimelineLimit, AFileThatHoldsFarPositionsStaysReadableAndEditable) {
  model::Project p = h.engine->project();
  p.tracks[0].clips[0].start = 1e9;
  auto read = model::read_project(model::write_project(p));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->tracks[0].clips[0].start, 1e9);
  EXPECT_TRUE(model::reaches_past_timeline(*read));
  h.engine->lock_state()->project = std::move(*read);

  // Other edits go on; the far clip may be changed in place or brought back, not moved further.
  h.ok("track_set", {{"track", keys}, {"volume_db", -3}});
  h.ok("clip_set", {{"clip", clip}, {"name", "Lost"}});
  EXPECT_EQ(h.err("clip_move", {{"clip", clip}, {"start", 2e9}}),
            std::string("clip 'Lost' would start at 2000000000 s") + k_limit);
  // What renders the song refuses a song that reaches past the timeline, in words.
  const std::string past = h.err("analyze", {{"target", "mix"}});
  EXPECT_TRUE(
      past.starts_with("the render would reach 1000000004 s into the song, past the end of the timeline"))
      << past;
  h.ok("clip_move", {{"clip", clip}, {"start", 20}});
  EXPECT_FALSE(model::reaches_past_timeline(h.engine->project()));
}

// A render that would not fit in the memory the computer has free is refused before it
// starts; the timeline's end (and two minutes of tail) bounds every render.
TEST(RenderSpan, RefusedPastTheTimelineOrBeyondFreeMemory) {
  constexpr double rate = 48000;
  const auto frames = [](double seconds) { return static_cast<std::uint64_t>(seconds * rate); };
  const std::uint64_t gib = std::uint64_t{1} << 30;
  EXPECT_EQ(engine::render_span_refusal(0, frames(3600), rate, 64 * gib), std::nullopt);
  EXPECT_EQ(engine::render_span_refusal(0, frames(86400 + 120), rate, 64 * gib), std::nullopt);
  EXPECT_EQ(
      engine::render_span_refusal(0, frames(3600), rate, 2 * gib),
      "rendering 3600 s of audio needs about 2.8 GB of memory and this computer has 2.1 GB free: render "
      "a shorter range");
  EXPECT_EQ(engine::render_span_refusal(frames(86000), frames(86600), rate, 64 * gib),
            "the render would reach 86600 s into the song, past the end of the timeline: renders stay within "
            "its first 24 hours (86,400 s)");
  EXPECT_EQ(engine::render_span_refusal(5, 5, rate, 0), std::nullopt);  // nothing to render
}

}  // namespace
