// Commands that make a track (or arm one) and then fill or start it through a second command:
// when the second is refused, the first is taken back without a trace.

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/services.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/sounds/fixture.h"

namespace soundtest {
namespace {

class Refusal : public SoundTest {
 protected:
  // The program's engine with the second steps refusing.
  void SetUp() override {
    SoundTest::SetUp();
    commands::CommandList list = setup::command_list();
    for (const char* name : {"synth_patch", "videz_patch", "transport_record"}) {
      commands::record(list, name).handler = [](engine::Engine&, std::string_view,
                                                const json&) -> commands::CmdResult {
        return util::fail("refused here");
      };
    }
    engine.reset();
    engine = setup::new_engine(48000, setup::services(std::move(list)));
  }
  std::size_t redo_depth() { return engine->lock_state()->redo.size(); }
};

TEST_F(Refusal, ASecondStepRefusedLeavesNoTrace) {
  struct Case {
    const char* command;
    json args;
  };
  const Case cases[] = {
      {"sound_add", {{"id", "preset:tide:Electric Piano"}}},
      {"sound_add", {{"id", "preset:videz:Rubber Funk"}}},
      {"track_create", {{"type", "instrument"}, {"sound", "preset:tide:Electric Piano"}, {"arm", true}}},
      {"record_now", {{"count_in_bars", 0}}},                       // makes a take track
      {"record_now", {{"count_in_bars", 0}, {"track", "Guitar"}}},  // arms Guitar, disarms Vox
  };
  io::Shared& sh = engine->shared();
  sh.output_open.store(true);
  sh.input_channels.store(2);
  ok("track_add", {{"kind", "audio"}, {"name", "Guitar"}});
  ok("track_add", {{"kind", "audio"}, {"name", "Vox"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (" " + c.args.dump()));
    // Where a track is named, Vox is armed (and disarmed by the arming); else nothing is armed
    // and record_now makes a take track.
    ok("track_set", {{"track", "Vox"}, {"armed", c.args.contains("track")}});
    ok("track_add", {{"kind", "audio"}, {"name", "Gone"}});
    ok("track_set", {{"track", "Gone"}, {"name", "Gone again"}});
    ok("undo");  // two steps to redo
    ok("undo");
    const model::Project before = project();
    const std::size_t depth = undo_depth();
    const std::size_t redo = redo_depth();
    EXPECT_EQ(err(c.command, c.args), "refused here");
    EXPECT_TRUE(project() == before);
    EXPECT_EQ(undo_depth(), depth);
    EXPECT_EQ(redo_depth(), redo);
    // The redo steps are the ones from before.
    ok("redo");
    ok("redo");
    EXPECT_EQ(project().tracks.back().name, "Gone again");
    ok("undo");
    ok("undo");
  }
  sh.output_open.store(false);
}

}  // namespace
}  // namespace soundtest
