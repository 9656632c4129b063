// The feedback form's rules without drawing: opening and closing, the request the service
// gets (with the crash summary only where it fits), and the texts of the form.
#include "app/features/feedback/feedback_form.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/app/app.h"
#include "app/app/feedback/feedback.h"
#include "program/capture/feedback_fixture.h"

namespace {

namespace fb = app::feedback_ui;

// One record runs through the whole test, so the expectations depend on what the earlier steps
// left behind; reordering the calls changes what they check.
TEST(FeedbackForm, OpeningAndClosingKeepWhatTheUserWrote) {
  fb::FeedbackRecord r;
  fb::open_form(r, std::nullopt, "feature", false, std::string("Last crash (app 0.1.0 at x)"));
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.kind, 1);
  EXPECT_TRUE(r.focus_message);
  ASSERT_TRUE(r.last_crash);
  r.message = "draft";
  fb::close_form(r);
  fb::open_form(r, std::nullopt, "question", true, std::nullopt);
  EXPECT_EQ(r.message, "draft") << "an unsent draft survives closing";
  EXPECT_EQ(r.kind, 1) << "an unknown kind word changes nothing";
  // The fourth argument marks the draft as the assistant's; the first opening passed false, this
  // one true.
  EXPECT_TRUE(r.assistant_drafted);
  // A failure stays for Try Again when opened again; closing drops it.
  fb::store_feedback_result(r, {false, "Slow down."});
  fb::open_form(r, std::nullopt, std::nullopt, false, std::nullopt);
  EXPECT_EQ(r.status, fb::Status::failed);
  fb::close_form(r);
  EXPECT_EQ(r.status, fb::Status::idle);
  EXPECT_EQ(r.message, "draft");
  // After a sent one the form starts blank.
  fb::store_feedback_result(r, {true, "fb-1"});
  // The sent status is what clears the message here: the same call after a failure kept both the
  // draft and the status.
  fb::open_form(r, std::nullopt, "bug", false, std::nullopt);
  EXPECT_EQ(r.status, fb::Status::idle);
  EXPECT_TRUE(r.message.empty());
  // A test run never reads the crash.
  r.test_run = true;
  // The flag must be set before opening, because open_form checks it when deciding whether to keep
  // the crash it is given.
  fb::open_form(r, std::string("x"), std::nullopt, false, std::string("crash"));
  EXPECT_FALSE(r.last_crash);
}

// The crash goes with a bug report (kind 0) that includes the app information. It is shortened to
// fit, and left out whole once too little room remains.
TEST(FeedbackForm, TheRequestCarriesTheCrashOnlyWhereItFits) {
  const std::string crash(200, 'c');
  struct Case {
    int kind;
    bool info;
    std::size_t message_chars;
    std::size_t crash_chars;  // appended after two line breaks; 0: none
  };
  // At 4905 characters, two line breaks and 81 crash characters make 4988, under the 5000 limit.
  // One more message character and the crash is dropped rather than cut further.
  const Case cases[] = {
      {0, true, 10, 200}, {0, true, 4905, 81}, {0, true, 4906, 0},
      {0, true, 4990, 0}, {1, true, 10, 0},    {0, false, 10, 0},
  };
  for (const Case& c : cases) {
    fb::FeedbackRecord r;
    r.kind = c.kind;
    r.include_info = c.info;
    r.last_crash = crash;
    // The outer space and line break must be trimmed from the request: 10 characters, two breaks
    // and the 200 of the crash give 212, and 212 - 10 - 2 = 200.
    r.message = " " + std::string(c.message_chars, 'm') + "\n";
    r.email = "  ann@example.org ";
    const auto q = fb::feedback_request(r, "1.2.3", "Linux x86_64");
    const std::string message = q["message"];
    // The sizes are unsigned, so without the comparison a message with nothing appended would wrap
    // around to a huge number instead of giving 0.
    const std::size_t appended = message.size() > c.message_chars ? message.size() - c.message_chars - 2 : 0;
    EXPECT_EQ(appended, c.crash_chars) << c.kind << " " << c.message_chars;
    EXPECT_EQ(q["kind"], c.kind == 0 ? "bug" : "feature");
    EXPECT_EQ(q["source"], "app");
    EXPECT_EQ(q["email"], "ann@example.org");
    EXPECT_EQ(q.contains("app_version"), c.info);
    EXPECT_EQ(q.contains("os"), c.info);
  }
  fb::FeedbackRecord r;
  r.message = "x";
  // An empty address leaves the key out of the request instead of sending an empty string.
  EXPECT_FALSE(fb::feedback_request(r, "1", "os").contains("email"));
}

TEST(FeedbackForm, TheFormsTexts) {
  // The counter stays hidden up to and including 4500 characters.
  EXPECT_FALSE(fb::counter_text(std::string(4500, 'a')));
  EXPECT_EQ(fb::counter_text(std::string(4501, 'a')), "4501 / 5000");
  // The accented letter takes two bytes in UTF-8 but counts once: 4602 bytes read as 4601.
  EXPECT_EQ(fb::counter_text(std::string(4600, 'a') + "\u00e9"), "4601 / 5000");
  // The error's trailing dots shrink to a single full stop before the email sentence is joined on.
  EXPECT_EQ(fb::failure_text("Could not reach Tembrix. Check your connection...", "help@x.org"),
            "Could not reach Tembrix. Check your connection. You can also email it to help@x.org.");
  fb::FeedbackRecord r;
  r.kind = 1;
  r.message = "  Two\n\n bars   at once ";
  EXPECT_EQ(fb::sent_summary(r), "Feature request: \u201cTwo bars at once\u201d");
  r.message = std::string(80, 'w');
  // The summary keeps 70 of the 80 characters and puts the ellipsis inside the closing quote.
  EXPECT_EQ(fb::sent_summary(r), "Feature request: \u201c" + std::string(70, 'w') + "\u2026\u201d");
  r.kind = 0;
  EXPECT_EQ(fb::info_label(r), "Include app version and OS");
  r.last_crash = "crash";
  EXPECT_EQ(fb::info_label(r), "Include app version, OS and the last crash");
  EXPECT_EQ(fb::info_detail(r, "1.2", "Linux"), "Tembrix 1.2 \u00b7 Linux");
  r.include_info = false;
  EXPECT_EQ(fb::info_detail(r, "1.2", "Linux"), "Not included");
  // Whitespace alone counts as no message.
  r.message = " ";
  EXPECT_FALSE(fb::can_send(r));
  r.message = "x";
  // The message is now valid, so the unfinished address alone blocks sending; clearing it below
  // allows sending again, as the address is optional.
  r.email = "ann@";
  EXPECT_FALSE(fb::can_send(r));
  r.email.clear();
  EXPECT_TRUE(fb::can_send(r));
}

TEST(FeedbackForm, ScreenshotScenes) {
  // The start-up reset: a clean record that never sends and shows no crash in a test run.
  fb::FeedbackState form;
  // Leaves text in the record so that the reset has something to clear.
  fb::change_feedback(form,
                      [](fb::FeedbackRecord& r, const std::optional<std::string>&) { r.message = "old"; });
  fb::reset_feedback(form, true);
  fb::change_feedback(form, [](fb::FeedbackRecord& r, const std::optional<std::string>& crash) {
    EXPECT_TRUE(r.message.empty());
    EXPECT_TRUE(r.test_run);
    EXPECT_FALSE(crash);
  });
  // Each scene fills a record fresh from that reset.
  const auto scene = [](std::string_view name, bool test_run = true) {
    fb::FeedbackRecord r;
    // Set before the scene is filled, since filling decides from this flag whether the crash is
    // kept.
    r.test_run = test_run;
    app::capture::fill_feedback_scene(r, name, std::string("crash"));
    return r;
  };
  // A scene name that is not one of the form's leaves the record closed and empty.
  fb::FeedbackRecord r = scene("cloud");
  EXPECT_FALSE(r.open);
  EXPECT_TRUE(r.message.empty());
  r = scene("feedback-empty");
  EXPECT_TRUE(r.open);
  EXPECT_EQ(r.kind, 0);
  EXPECT_TRUE(r.message.empty());
  EXPECT_FALSE(r.last_crash);  // a test run never shows a crash
  // The same scene outside a test run keeps the crash, so the flag decides this and not the scene.
  EXPECT_EQ(scene("feedback-empty", false).last_crash, std::optional<std::string>("crash"));
  r = scene("feedback-draft");
  EXPECT_TRUE(r.assistant_drafted);
  EXPECT_EQ(r.kind, 1);
  r = scene("feedback-failed");
  EXPECT_EQ(r.status, fb::Status::failed);
  EXPECT_FALSE(r.email.empty());
  r = scene("feedback-sent");
  EXPECT_EQ(r.status, fb::Status::sent);
}

TEST(FeedbackForm, EachApplicationFillsItsOwnForm) {
  app::app::App one, two;
  for (app::app::App* a : {&one, &two}) fb::reset_feedback(fb::form_of(*a), true);
  // Opening takes effect at once, while the request on the next line just raises open_requested
  // and leaves that form closed.
  fb::open_feedback(fb::form_of(one), std::string("The loop button sticks."), "bug");
  fb::request_open_feedback(fb::form_of(two));
  EXPECT_TRUE(fb::feedback_open(fb::form_of(one)));
  EXPECT_FALSE(fb::feedback_open(fb::form_of(two)));
  fb::change_feedback(fb::form_of(two), [](fb::FeedbackRecord& r, const std::optional<std::string>&) {
    EXPECT_TRUE(r.message.empty()) << "the other window's words stay in their own form";
  });
  EXPECT_FALSE(fb::form_of(one).open_requested);
  EXPECT_TRUE(fb::form_of(two).open_requested);
}

}  // namespace
