// The undo history keeps every step as an independent value while sharing unchanged records
// between steps, so a long history of small edits stays small.

#include <malloc.h>

#include <iterator>
#include <utility>

#include "engine/engine/snapshot.h"
#include "engine/model/project_file.h"
#include "tests/engine/commands/big_project.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// Counts the bytes malloc has handed out from its arenas. mallinfo2 reports blocks mapped directly
// with mmap in another field, so they are not in this figure. Only the difference between two
// calls is used.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

TEST(Snapshot, StepsAreIndependentValues) {
  model::Project p = cmdtest::big_project(20);
  const std::string original = model::write_project(p);
  // With no earlier step to share with, this entry has to hold every record itself; the next one
  // is given &a and can reuse whatever the edit left alone.
  const engine::Snapshot a = engine::Snapshot::take(p, nullptr);
  EXPECT_EQ(model::write_project(p), original);  // taking leaves the project as it was

  cmdtest::single_parameter_edit(p, 1);
  const engine::Snapshot b = engine::Snapshot::take(p, &a);
  const std::string edited = model::write_project(p);

  // Changing the working project, or a restored copy, reaches no step.
  p.tracks.clear();
  // Both the working project and a copy handed out by restore() get damaged here. Restoring a and
  // b again must still give the old text, so no step may lend out storage that a caller can write
  // to.
  model::Project r = a.restore();
  r.tracks[0].chain[0].params.clear();
  r.tracks[3].clips.clear();
  EXPECT_EQ(model::write_project(a.restore()), original);
  EXPECT_EQ(model::write_project(b.restore()), edited);

  // equals() goes by content: b matches a project freshly rebuilt from it, while a differs by the
  // one parameter edit made between the two steps.
  model::Project again = b.restore();
  EXPECT_TRUE(b.equals(again));
  EXPECT_FALSE(a.equals(again));
  again.tracks[4].clips[4].notes.pop_back();  // the MIDI clip
  EXPECT_FALSE(b.equals(again));
}

TEST(Snapshot, FollowsTracksThatMoved) {
  model::Project p = cmdtest::big_project(40);
  const engine::Snapshot a = engine::Snapshot::take(p, nullptr);
  // Rotating 40 tracks by one and then erasing index 10 leaves no track at its old index: 0 to 9
  // hold the old 1 to 10, 10 to 37 the old 12 to 39, and 38 the old 0. Matching tracks by position
  // alone would find no partner for them in a.
  std::rotate(p.tracks.begin(), p.tracks.begin() + 1, p.tracks.end());
  p.tracks.erase(p.tracks.begin() + 10);
  const std::string moved = model::write_project(p);
  const engine::Snapshot b = engine::Snapshot::take(p, &a);
  EXPECT_EQ(model::write_project(b.restore()), moved);
  EXPECT_TRUE(b.equals(p));
}

// One small change anywhere, in any piece of any track, makes the project unequal to the
// entry; a name that differs only in its last byte counts.
TEST(Snapshot, SeesOneChangeInAnyPieceOfAnyTrack) {
  using Change = void (*)(model::Track&);
  const std::pair<const char*, Change> changes[] = {
      {"volume", [](model::Track& t) { t.volume_db += 0.5; }},
      {"instrument", [](model::Track& t) { t.instrument.emplace(t.chain[1]); }},
      {"last clip",
       [](model::Track& t) {
         model::Clip& c = t.clips.back();
         // The last clip can be of either kind: one without notes gets a gain change, one with
         // notes gets its last note raised by a semitone.
         if (c.notes.empty()) {
           c.gain_db += 1;
         } else {
           ++c.notes.back().pitch;
         }
       }},
      {"last param", [](model::Track& t) { (--t.chain[0].params.end())->second += 1; }},
      {"param name",
       [](model::Track& t) {
         auto& params = t.chain[0].params;
         // The structured binding copies the pair, so name and value stay valid after the entry
         // they came from is erased. The new key has the same length and value and differs in its
         // last byte.
         const auto [name, value] = *std::prev(params.end());
         params.erase(std::prev(params.end()));
         params.insert_or_assign(name.substr(0, name.size() - 1) + "~", value);
       }},
      {"device removed", [](model::Track& t) { t.chain.pop_back(); }},
  };
  model::Project p = cmdtest::big_project(40);
  const engine::Snapshot a = engine::Snapshot::take(p, nullptr);
  for (const auto& [what, change] : changes) {
    // The first track, one in the middle and the last of the 40, so a comparison that stops early
    // or skips an end is caught.
    for (std::size_t track : {std::size_t{0}, std::size_t{17}, std::size_t{39}}) {
      model::Project edited = a.restore();
      // Equality is established before the change, so the inequality after it can only come from
      // that change.
      ASSERT_TRUE(a.equals(edited));
      change(edited.tracks[track]);
      EXPECT_FALSE(a.equals(edited)) << what << " on track " << track;
      // Taken with a as the previous step, b must hold the changed track anew and not reuse a's
      // record for it.
      const engine::Snapshot b = engine::Snapshot::take(edited, &a);
      EXPECT_TRUE(b.equals(edited)) << what << " on track " << track;
      EXPECT_EQ(model::write_project(b.restore()), model::write_project(edited)) << what;
    }
  }
}

TEST(Snapshot, NanIsNeverEqual) {
  model::Project p = cmdtest::big_project(2);
  // NaN compares unequal even to itself, so the entry differs from the very project it was taken
  // from.
  p.tracks[1].volume_db = std::nan("");
  const engine::Snapshot a = engine::Snapshot::take(p, nullptr);
  EXPECT_FALSE(a.equals(p));
}

// 300 steps of single-parameter edits on a 200-track project hold less than three copies
// of the project.
TEST(UndoHistory, ThreeHundredSmallStepsCostLessThanThreeProjects) {
  cmdtest::Harness h;
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p = cmdtest::big_project();
                 return json::object();
               }).ok());
  const model::Project project = h.engine->project();
  const std::size_t heap0 = heap_in_use();
  std::size_t copy_bytes = 0;
  {
    // The copy must still be alive when the heap is read. The scope then frees it, so it does not
    // count towards the history measured later.
    const model::Project copy = project;
    copy_bytes = heap_in_use() - heap0;
  }
  for (std::size_t k = 0; k < commands::k_undo_limit; ++k) {
    ASSERT_TRUE(h.edit([k](model::Project& p) -> commands::CmdResult {
                   cmdtest::single_parameter_edit(p, k);
                   return json::object();
                 }).ok());
  }
  // One edit came before the loop, so k_undo_limit + 1 edits must leave a depth of exactly
  // k_undo_limit.
  ASSERT_EQ(h.undo_depth(), commands::k_undo_limit);
  std::vector<engine::Snapshot> history;
  const std::size_t with = heap_in_use();
  // Swapping takes the steps out of the engine without copying them. Clearing destroys them and
  // shrink_to_fit gives back the array as well, so the drop in heap use is what the history alone
  // kept alive; records still used elsewhere are not counted.
  history.swap(h.engine->lock_state()->undo);
  history.clear();
  history.shrink_to_fit();
  const std::size_t history_bytes = with - heap_in_use();
  RecordProperty("project_bytes", std::to_string(copy_bytes));
  RecordProperty("history_bytes", std::to_string(history_bytes));
  EXPECT_LT(history_bytes, 3 * copy_bytes)
      << "history " << history_bytes << " B, project " << copy_bytes << " B";
}

}  // namespace
