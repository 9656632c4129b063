// Two engines in one process keep their own state: what one is told or runs (a previewed
// note, what its audio thread skipped, a draft, a capture, a browse, a controller's keys, a
// target section, the master-feed renders) is its own, and the other never sees it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/commands/feedback_cmd.h"
#include "engine/commands/preset_browse.h"
#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/session.h"
#include "engine/graph/plan.h"
#include "engine/io/kontrol_link.h"
#include "engine/io/output_state.h"
#include "engine/modules/tonecast/tonecast_capture.h"
#include "engine/setup/engine_setup.h"
#include "engine/tonecast/capture/job.h"
#include "tests/support/command_checks.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using test_support::ok;

class OwnState : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", tmp_.path().c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", tmp_.path().c_str(), 1);
    for (const auto& e : {a, b})
      ASSERT_TRUE(e->command("track_add", {{"kind", "instrument"}, {"name", "Keys"}}));
  }
  // The previewed notes waiting for the engine's first track, taken as its audio thread takes them.
  static std::size_t previews(engine::Engine& e) {
    const std::string track = e.project().tracks.at(0).id;
    std::vector<dsp::MidiEvent> events;
    events.reserve(16);
    e.shared().note_previews.take(track, events);
    return events.size();
  }

  test_support::TempDir tmp_{"tembrix-own-state"};
  std::shared_ptr<engine::Engine> a = setup::new_engine(48000);
  std::shared_ptr<engine::Engine> b = setup::new_engine(48000);
};

TEST_F(OwnState, EachEngineKeepsItsOwn) {
  // A note previewed on one engine is taken by its audio thread only.
  ok(*a, "note_preview", {{"track", "Keys"}, {"pitch", 60}});
  EXPECT_FALSE(b->shared().note_previews.pending());
  EXPECT_EQ(previews(*b), 0u);
  EXPECT_EQ(previews(*a), 1u);

  // The output callback counts what it skipped into its own engine's counters.
  const auto out = io::OutputState::create(a->shared_ptr(), 2);
  std::vector<float> buffer(2 * 256);
  {
    const graph::PlanPtr plan = a->shared().plan.published();
    ASSERT_FALSE(plan->tracks.empty());
    std::lock_guard busy(plan->tracks[0].rt->mutex);
    out->fill(buffer.data(), buffer.size());
  }
  EXPECT_GT(a->shared().counters.busy_skips.load(), 0u);
  EXPECT_EQ(b->shared().counters.busy_skips.load(), 0u);

  // The assistant's draft waits for the window of the engine it was written to.
  ok(*a, "feedback_send", {{"kind", "idea"}, {"message", "Loop the preview"}});
  EXPECT_FALSE(commands::feedback::take_pending_draft(*b));
  ASSERT_TRUE(commands::feedback::take_pending_draft(*a));

  // A capture running on one engine: its status and cancel answer there, not on the other.
  auto job = std::make_shared<tonecast::job::Job>();
  job->id = "rig_abcdef";
  {
    tonecast::job::Slot& slot = commands::tonecast::capture_slot(*a);
    std::lock_guard lock(slot.mutex);
    slot.job = job;
  }
  EXPECT_EQ(ok(*a, "tonecast_status")["job"]["job"], "rig_abcdef");
  EXPECT_TRUE(ok(*b, "tonecast_status")["job"].is_null());
  EXPECT_EQ(ok(*b, "tonecast_cancel")["cancelled"], false);
  EXPECT_FALSE(job->cancel.load());
  EXPECT_EQ(ok(*a, "tonecast_cancel")["cancelled"], true);
  job->finished.store(true);

  // An in-window browse shows in its own engine's preset browser.
  {
    presets::browse::Status& status = presets::cmds::status_of(*a);
    const presets::browse::Busy busy(status);
    status.set("Synth", "reading", 12, 2);
    EXPECT_EQ(presets::cmds::browse_status(*a)->value("names", 0), 12);
    EXPECT_EQ(presets::cmds::browse_status(*b), std::nullopt);
  }
  EXPECT_NE(presets::cmds::shared_of(*a).preset_store, presets::cmds::shared_of(*b).preset_store);
  EXPECT_EQ(presets::cmds::shared_of(*a).preset_store, presets::cmds::shared_of(*a).preset_store);

  // A keyboard's key queues an action for the window of the engine whose link heard it.
  const kontrol::Message mute{0xBF, 0x43, 0x01};
  kontrol::link_of(*a)->on_midi(mute.data(), mute.size());
  EXPECT_TRUE(kontrol::link_of(*b)->take_actions().empty());
  EXPECT_EQ(kontrol::link_of(*a)->take_actions().size(), 1u);

  // A target section measured for one engine's rigs is not the other's.
  a->lock_state()->targets->target_put("asset_section", std::vector<float>(64, 0.5f));
  EXPECT_TRUE(a->read_state()->targets->target_known("asset_section"));
  EXPECT_FALSE(b->read_state()->targets->target_known("asset_section"));

  // Renders over a kept master feed are counted, and switched off, per engine.
  engine::set_master_feed_reuse(*b, false);
  for (const auto& e : {a, b}) {
    const engine::MasterFeedScope scope;
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(engine::render_offline(*e, engine::SessionMode::analysis, {}, 0, 4800));
  }
  EXPECT_EQ(engine::master_only_renders(*a), 1u);
  EXPECT_EQ(engine::master_only_renders(*b), 0u);
}

}  // namespace
