// Time arguments in words reach the handlers as seconds.

#include <gtest/gtest.h>

#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

// At 120 bpm in 4/4 a beat lasts 0.5 s and a bar 2 s, so bar 17 starts at 16 * 2 = 32 s and bar 3
// beat 2 at 4 + 0.5 = 4.5 s. Plain numbers are taken as seconds.
TEST(TimeArgs, TextsBecomeSecondsBeforeTheHandlerRuns) {
  cmdtest::Harness h;  // 120 bpm, 4/4
  struct Case {
    json args;
    double start, end;
  };
  const Case cases[] = {
      {{{"loop_start", "bar 17"}, {"loop_end", "bar 19"}}, 32, 36},
      {{{"loop_start", "1:23.5"}, {"loop_end", 90}}, 83.5, 90},
      {{{"loop_start", "bar 3 beat 2"}, {"loop_end", "12.5s"}}, 4.5, 12.5},
  };
  for (const Case& c : cases) {
    const json r = h.ok("transport_set", c.args);
    EXPECT_DOUBLE_EQ(r["loop_start"].get<double>(), c.start) << c.args;
    EXPECT_DOUBLE_EQ(r["loop_end"].get<double>(), c.end) << c.args;
  }
}

TEST(TimeArgs, AnUnreadableTextStopsTheCommand) {
  cmdtest::Harness h;
  const std::size_t depth = h.undo_depth();
  EXPECT_EQ(h.err("transport_set", {{"loop_start", "bar 9"}, {"loop_end", "bar x"}}),
            "cannot read the bar in 'bar x' — use \"bar 17\", \"bar 17 beat 3\" or \"17.3\"");
  // The readable loop_start must not be applied on its own: bar 9 would be 16 s, yet the loop
  // start stays at 0 and no undo step is added.
  EXPECT_EQ(h.undo_depth(), depth);
  EXPECT_EQ(h.engine->project().loop_start, 0);
  // Values that are not texts, and nested texts, are left for the handler.
  const json r = h.ok("transport_set", {{"loop_start", true}, {"nested", {{"start", "bar 9"}}}});
  EXPECT_EQ(r["loop_start"], 0.0);
}

}  // namespace
