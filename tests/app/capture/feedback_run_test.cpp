// The feedback form's screenshot scenes in runs of the built program, read back by text
// recognition inside the dialog: the empty bug form, the assistant's draft, the failed send
// with its error box and the sent view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

TEST(FeedbackRun, EveryScreenOfTheForm) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-feedback-shots");
  struct Case {
    const char* word;
    int top, bottom;  // the dialog's own rows in the 1600 x 1000 window
    // Parts of lines the dialog shows, in lower case (text on amber, the chosen kind and the
    // primary button, does not read back).
    std::vector<const char*> texts;
  };
  const std::vector<Case> cases = {
      {"feedback-empty",
       305,
       693,
       {"send feedback", "feature request", "something else", "what happened, and what did you expect",
        "email", "optional, only if you want a reply", "include app version and os", "or email", "cancel",
        "send"}},
      {"feedback-draft",
       283,
       715,
       {"the assistant drafted this", "drag a clip from one project", "gain and fades"}},
      {"feedback-failed",
       260,
       738,
       {"it didn't go through", "could not reach tembrix", "you can also email it to", "copy message",
        "copy address", "try again"}},
      {"feedback-sent", 408, 591, {"thanks", "sent.", "the reply goes to your email", "feature request:"}},
  };
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases) runs.push_back({"--demo --select " + ts::shell_quote(c.word), ""});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << cases[i].word << ": " << ts::read_file(d / "err");
    // The dialog stands in the middle of the 1600 x 1000 window, 536 points wide; only its own
    // area is read (its fill is the window's, so the dimmed window around it reads as more page).
    const std::string text =
        ts::text_in(ts::load_png(d / "shot.png"), {540, cases[i].top, 1060, cases[i].bottom});
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                    << text;
  }
}

}  // namespace
