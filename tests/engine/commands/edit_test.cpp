// The project edit wrapper: failed edits put back, unchanged edits leave no trace, one step
// per change or gesture, the 300-step bound, the feedback-loop refusal.

#include <atomic>
#include <thread>

#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

struct EditTest : ::testing::Test {
  cmdtest::Harness h;
  void SetUp() override { h.add_tracks(2); }
  // Sets track 0's volume, carrying `gesture` like a drag of the user interface would.
  commands::CmdResult set_volume(double db, std::optional<std::string> gesture = std::nullopt) {
    {
      auto state = h.engine->lock_state();
      state->gesture = gesture;
    }
    auto r = h.edit([db](model::Project& p) -> commands::CmdResult {
      p.tracks[0].volume_db = db;
      return json{{"volume_db", db}};
    });
    h.engine->lock_state()->gesture.reset();
    return r;
  }
  double volume() { return h.engine->project().tracks[0].volume_db; }
};

TEST_F(EditTest, FailedEditPutsEveryChangeBack) {
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  auto r = h.edit([](model::Project& p) -> commands::CmdResult {
    p.tracks[0].name = "half done";
    p.tracks.pop_back();
    p.bpm = 99;
    return commands::error("second half failed");
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "second half failed");
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), depth);
}

TEST_F(EditTest, UnchangedEditAddsNoStepAndKeepsRedo) {
  ASSERT_TRUE(set_volume(-3).ok());
  h.ok("undo");
  ASSERT_EQ(h.redo_depth(), 1u);
  const std::size_t depth = h.undo_depth();
  auto r = set_volume(0);  // the value it already has
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value()["volume_db"], 0);
  EXPECT_EQ(h.undo_depth(), depth);
  EXPECT_EQ(h.redo_depth(), 1u);
  ASSERT_TRUE(set_volume(-6).ok());  // a change empties redo
  EXPECT_EQ(h.redo_depth(), 0u);
  EXPECT_EQ(h.err("redo"), "nothing to redo");
}

TEST_F(EditTest, GestureRunIsOneStep) {
  const std::size_t depth = h.undo_depth();
  for (int i = 1; i <= 50; ++i) ASSERT_TRUE(set_volume(-i, "g1").ok());
  EXPECT_EQ(h.undo_depth(), depth + 1);
  EXPECT_EQ(volume(), -50);
  h.ok("undo");
  EXPECT_EQ(volume(), 0);
  h.ok("redo");

  // The run continues across unchanged edits and ends with another gesture or none.
  ASSERT_TRUE(set_volume(-50, "g1").ok());
  ASSERT_TRUE(set_volume(-51, "g1").ok());
  EXPECT_EQ(h.undo_depth(), depth + 1);
  ASSERT_TRUE(set_volume(-52, "g2").ok());
  EXPECT_EQ(h.undo_depth(), depth + 2);
  ASSERT_TRUE(set_volume(-53).ok());
  ASSERT_TRUE(set_volume(-54).ok());
  EXPECT_EQ(h.undo_depth(), depth + 4);
  ASSERT_TRUE(set_volume(-55, "g2").ok());
  EXPECT_EQ(h.undo_depth(), depth + 5);
}

TEST_F(EditTest, GestureArrivesThroughTheCommandArguments) {
  const std::size_t depth = h.undo_depth();
  for (double db : {-1.0, -2.0, -3.0}) h.ok("transport_set", {{"metronome_db", db}, {"gesture", "drag"}});
  h.ok("transport_set", {{"metronome_db", -4.0}, {"gesture", 7}});  // not a text: no gesture
  EXPECT_EQ(h.undo_depth(), depth + 2);
}

TEST_F(EditTest, HistoryHoldsAtMost300Steps) {
  const std::string first = h.text();
  for (int i = 1; i <= 301; ++i) ASSERT_TRUE(set_volume(-0.1 * i).ok());
  EXPECT_EQ(h.undo_depth(), 300u);
  EXPECT_EQ(h.engine->undo_depth(), 300u);
  for (int i = 0; i < 300; ++i) h.ok("undo");
  EXPECT_EQ(h.err("undo"), "nothing to undo");
  EXPECT_NE(h.text(), first);  // the project before the first edit is gone
  EXPECT_DOUBLE_EQ(volume(), -0.1);
  // Undo and redo move steps without the bound.
  for (int i = 0; i < 300; ++i) h.ok("redo");
  EXPECT_EQ(h.undo_depth(), 300u);
}

TEST_F(EditTest, FeedbackLoopIsRefusedAndPutBack) {
  const std::string before = h.text();
  auto r = h.edit([](model::Project& p) -> commands::CmdResult {
    for (int i = 0; i < 2; ++i) {
      model::Plugin comp;
      comp.id = "fx_c" + std::to_string(i);
      comp.type = "compressor";
      comp.name = "Comp";
      comp.sidechain = model::SideKey{p.tracks[1 - i].id, false};
      p.tracks[i].chain.push_back(comp);
    }
    return json::object();
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("that would make a feedback loop: Comp on 'T", 0), 0u) << r.error();
  EXPECT_EQ(h.text(), before);
}

TEST_F(EditTest, ListenerSeesEachChangeWithANewPlan) {
  std::vector<std::pair<std::uint64_t, double>> seen;
  h.engine->set_listener(
      [&](std::uint64_t plans, const model::Project& p) { seen.emplace_back(plans, p.tracks[0].volume_db); });
  ASSERT_TRUE(set_volume(-3).ok());
  ASSERT_TRUE(set_volume(-3).ok());  // unchanged: no call
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, -3);
  ASSERT_TRUE(set_volume(-4).ok());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GT(seen[1].first, seen[0].first);
  h.engine->set_listener(nullptr);
}

TEST_F(EditTest, TwoPassEditRunsTwiceAndKeepsOnlyTheSecond) {
  int runs = 0;
  auto r = commands::edit_warp(*h.engine, [&](engine::EngineState& s) -> commands::CmdResult {
    ++runs;
    s.project.bpm += 1;
    return json{{"bpm", s.project.bpm}};
  });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(r.value()["bpm"], 121);
  EXPECT_EQ(h.engine->project().bpm, 121);

  runs = 0;
  r = commands::edit_warp(*h.engine, [&](engine::EngineState&) -> commands::CmdResult {
    ++runs;
    return commands::error("no");
  });
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(runs, 1);
}

}  // namespace

namespace {

TEST_F(EditTest, ThrowingEditPutsEveryChangeBack) {
  const std::string before = h.text();
  EXPECT_THROW((void)h.edit([](model::Project& p) -> commands::CmdResult {
    p.tracks.clear();
    return json(5).at("x");  // a library exception
  }),
               std::exception);
  EXPECT_EQ(h.text(), before);
}

// A command of several edits that is refused part-way takes back exactly what its own edits
// did: the project, the undo depth and the redo steps are as before it, also when an inner
// command's edits came first; an edit of another thread in between is never taken back.
TEST_F(EditTest, StepsTakeBackOnlyTheirOwnEdits) {
  enum class Between { nothing, inner_scope, other_thread };
  for (const Between between : {Between::nothing, Between::inner_scope, Between::other_thread}) {
    SCOPED_TRACE(static_cast<int>(between));
    ASSERT_TRUE(set_volume(-3).ok());
    h.ok("undo");
    const std::string before = h.text();
    const std::size_t depth = h.undo_depth();
    ASSERT_EQ(h.redo_depth(), 1u);
    bool taken = false;
    {
      commands::Steps steps(*h.engine);
      if (between == Between::inner_scope) {
        commands::Steps inner(*h.engine);
        ASSERT_TRUE(set_volume(-10, "add").ok());
      } else {
        ASSERT_TRUE(set_volume(-10, "add").ok());
      }
      if (between == Between::other_thread)
        std::thread([&] { h.ok("track_set", {{"track", "T1"}, {"name", "Theirs"}}); }).join();
      ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                     p.tracks[0].name = "Ours";
                     return json::object();
                   }).ok());
      taken = steps.take_back();
    }
    if (between == Between::other_thread) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(h.engine->project().tracks[1].name, "Theirs");
      EXPECT_EQ(h.engine->project().tracks[0].name, "Ours");
      for (int i = 0; i < 3; ++i) h.ok("undo");
      EXPECT_EQ(h.text(), before);
    } else {
      EXPECT_TRUE(taken);
      EXPECT_EQ(h.text(), before);
      EXPECT_EQ(h.undo_depth(), depth);
      ASSERT_EQ(h.redo_depth(), 1u);
      h.ok("redo");
      EXPECT_EQ(volume(), -3);
      h.ok("undo");
    }
  }
}

// A drag's commands make one step while other threads run commands of their own meanwhile
// (the window's reads each frame): each command's gesture is its own.
TEST_F(EditTest, AGestureRunHoldsWhileOtherThreadsRunCommands) {
  const std::size_t depth = h.undo_depth();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) (void)h.engine->command("project_get", json::object());
  });
  for (int i = 1; i <= 200; ++i)
    ASSERT_TRUE(
        h.engine->command("track_set", {{"track", "T0"}, {"volume_db", -i * 0.1}, {"gesture", "drag"}}));
  done.store(true);
  reader.join();
  EXPECT_EQ(h.undo_depth(), depth + 1);
}

}  // namespace
