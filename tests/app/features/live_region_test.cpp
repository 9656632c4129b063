// The region being recorded: how far it reaches while recording and after, and when the live
// picture still bridges the wait for a new clip's waveform.
#include "app/features/arrange/live_region.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app/app.h"
#include "app/features/arrange/arrange_state.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

namespace ar = app::arrange;

TEST(LiveRegion, TheRegionFollowsThePlayheadAtMostAMomentAhead) {
  struct Case {
    double recorded, playhead;
    bool recording;
    double extent;
  } cases[] = {
      {2.0, 2.05, true, 2.05},  // the playhead a little ahead of the recorded audio
      {2.0, 3.0, true, 2.08},   // far ahead: 0.08 s beyond the audio at most
      {2.0, 1.0, true, 2.0},    // behind (latency): the recorded length
      {2.0, 9.0, false, 2.0},   // stopped: the recorded length alone
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(ar::live_extent(c.recorded, c.playhead, c.recording), c.extent) << c.playhead;
}

TEST(LiveRegion, ThePictureBridgesOnlyANewClipWithoutPeaks) {
  test_app::RecordedApp a;
  model::Track t;
  model::Clip c = model::Clip::audio("take", "new-asset", 4.0, 2.0);
  t.clips = {c};
  EXPECT_TRUE(ar::live_bridges(a.app->shared_views.arrange.peaks, t, 4.0));
  EXPECT_TRUE(ar::live_bridges(a.app->shared_views.arrange.peaks, t, 4.0 + 5e-7));
  EXPECT_FALSE(
      ar::live_bridges(a.app->shared_views.arrange.peaks, t, 4.1));  // no clip at the recording start
  a.app->shared_views.arrange.peaks.ready["new-asset"] = std::make_shared<ar::Peaks>();
  EXPECT_FALSE(ar::live_bridges(a.app->shared_views.arrange.peaks, t, 4.0));  // its waveform is here
  a.app->shared_views.arrange.peaks.ready.clear();
  t.clips[0].takes = ::takes::TakeGroup{};
  EXPECT_FALSE(
      ar::live_bridges(a.app->shared_views.arrange.peaks, t, 4.0));  // a take group draws its own comp
}

TEST(LiveRegion, WhileRecordingATrackShowsItsRegionOnceItsPeaksArrive) {
  test_app::RecordedApp a;
  const ar::PeaksCache& peaks = a.app->shared_views.arrange.peaks;
  model::Track t;
  t.clips = {model::Clip::audio("take", "new-asset", 4.0, 2.0)};
  const engine::CopyTrack waiting{"t1", {}, {}};
  const engine::CopyTrack heard{"t1", {-0.2f}, {0.3f}};
  struct Case {
    bool recording;
    const engine::CopyTrack* live;
    double start;
    bool shown;
  } cases[] = {
      {true, &waiting, 4.0, false},  // no peaks yet: the armed placeholder stands alone
      {true, &heard, 4.0, true},
      {false, &waiting, 4.0, true},  // stopped: the new clip's waveform is still on its way
      {false, &heard, 4.1, false},   // stopped with no clip to bridge to
  };
  for (const Case& c : cases)
    EXPECT_EQ(ar::live_region_shown(c.recording, *c.live, peaks, t, c.start), c.shown)
        << c.recording << " " << c.live->mins.size() << " " << c.start;
}

}  // namespace
