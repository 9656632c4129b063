// The feedback form's fields: the e-mail rule, the character limits as typed, and the crash
// summary read from the crash record.
#include "app/features/feedback/feedback_fields.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/features/feedback/heard_from.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

using app::feedback_ui::email_malformed;

TEST(FeedbackFields, TheEmailRule) {
  const std::pair<const char*, bool> cases[] = {
      {"", false},
      {"   ", false},
      {"ann@example.org", false},
      {"  ann@example.org ", false},
      {"ann", true},
      {"@example.org", true},
      {"ann@example", true},
      {"ann@.example.org", true},
      {"ann@example.", true},
      {"an n@example.org", true},
      {"ann@exa,mple.org", true},
      {"<ann@example.org", true},
      {"ann@ex@ample.org", true},
      {"ann\x01@example.org", true},
      {"ann\u00a0@example.org", true},
      {"ann@exam\u2003ple.org", true},
      {"\u00a0ann@example.org\u3000", false},
      {"ann\u0085@example.org", true},
  };
  for (const auto& [text, bad] : cases) EXPECT_EQ(email_malformed(text), bad) << text;
  EXPECT_TRUE(email_malformed(std::string(250, 'a') + "@b.org"));  // over 254 bytes
}

TEST(FeedbackFields, KeepCharsNeverSplitsACharacter) {
  std::string text = "a\u00e9\u00e9b";
  app::feedback_ui::keep_chars(text, 2);
  EXPECT_EQ(text, "a\u00e9");
  text = "ab";
  app::feedback_ui::keep_chars(text, 5);
  EXPECT_EQ(text, "ab");
}

TEST(FeedbackFields, TheLastCrashIsReadWhenRecentAndNamed) {
  test_support::TempDir dir("tembrix-crash");
  const std::filesystem::path file = dir.path() / "last-crash.json";
  const auto now = std::filesystem::file_time_type::clock::now();
  EXPECT_FALSE(app::feedback_ui::read_last_crash(file, now));  // missing
  std::ofstream(file) << R"({"version": "0.9", "location": "mix.cpp:12", "message": "boom"})";
  std::filesystem::last_write_time(file, now - std::chrono::hours(24));
  EXPECT_EQ(app::feedback_ui::read_last_crash(file, now),
            std::optional<std::string>("Last crash (app 0.9): mix.cpp:12\n  message: boom"));
  // Exactly 14 days still counts; older, or from the future, does not.
  std::filesystem::last_write_time(file, now - std::chrono::seconds(1'209'600));
  EXPECT_TRUE(app::feedback_ui::read_last_crash(file, now));
  std::filesystem::last_write_time(file, now - std::chrono::seconds(1'209'601));
  EXPECT_FALSE(app::feedback_ui::read_last_crash(file, now));
  std::filesystem::last_write_time(file, now + std::chrono::hours(1));
  EXPECT_FALSE(app::feedback_ui::read_last_crash(file, now));
  std::ofstream(file) << "{not json";
  EXPECT_FALSE(app::feedback_ui::read_last_crash(file, std::filesystem::file_time_type::clock::now()));
  std::ofstream(file) << R"({"frames": "a b c"})";  // neither location nor message
  EXPECT_FALSE(app::feedback_ui::read_last_crash(file, std::filesystem::file_time_type::clock::now()));
}

// Typing past a field's limit keeps the limit; a field of a form that is sending takes nothing.
TEST(FeedbackFields, FieldsStopAtTheirLimitsAndTakeTheFocusOnce) {
  test_app::HeadlessUi ui(800, 600);
  std::string message, email;
  bool focus = true, sending = false;
  auto draw = [&](const std::string& typed) {
    if (!typed.empty()) ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    ui.frame({{test_app::move(790, 590)}}, [&](const app::views::Area&) {
      app::feedback_ui::message_field(message, "What happened?", sending, focus);
    });
  };
  draw("");
  EXPECT_FALSE(focus);  // taken once, the request cleared
  draw("");             // the field is active from the next frame on
  draw(std::string(5010, 'a'));
  draw("");
  EXPECT_EQ(message.size(), app::feedback_ui::k_message_max_chars);
  draw("b");
  EXPECT_EQ(message.find('b'), std::string::npos);

  // The e-mail field: clicked to focus, then typed into.
  auto draw_email = [&](const app::shell::RawInput& in, const std::string& typed) {
    if (!typed.empty()) ImGui::GetIO().AddInputCharactersUTF8(typed.c_str());
    ui.frame(in, [&](const app::views::Area&) { app::feedback_ui::email_row(email, sending); });
  };
  draw_email({{test_app::move(200, 20)}}, "");
  draw_email({{test_app::down(200, 20)}}, "");
  draw_email({{test_app::up(200, 20)}}, "");
  draw_email({{test_app::move(201, 20)}}, std::string(300, 'x'));
  draw_email({{test_app::move(201, 20)}}, "");
  EXPECT_EQ(email.size(), app::feedback_ui::k_email_max_chars);
  sending = true;
  email.clear();
  draw_email({{test_app::down(200, 20)}}, "");
  draw_email({{test_app::up(200, 20)}}, "");
  draw_email({{test_app::move(201, 20)}}, "abc");
  EXPECT_TRUE(email.empty());
}

// The heard-from chips under the privacy block's caption: a click picks, a second click
// clears, another chip moves the answer.
TEST(FeedbackFields, HeardFromChipsPickAndClear) {
  test_app::HeadlessUi ui(800, 600);
  std::optional<std::string> answer;
  ImVec2 origin;
  auto frame = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      origin = ImGui::GetCursorScreenPos();
      app::feedback_ui::privacy_block(answer);
    });
  };
  auto click = [&](float x, float y) {
    frame({{test_app::move(x, y)}});
    frame({{test_app::down(x, y)}});
    frame({{test_app::up(x, y)}});
  };
  frame({{test_app::move(790, 590)}});
  const float first_x = origin.x + 10, row_y = origin.y + 18 + 13;  // inside the first chip
  click(first_x, row_y);
  EXPECT_EQ(answer, std::optional<std::string>("search"));
  click(first_x, row_y);
  EXPECT_FALSE(answer);
  click(first_x, row_y);
  EXPECT_EQ(answer, std::optional<std::string>("search"));
  // The second chip starts 6 points after the first one's label width + 22.
  const float second_x =
      origin.x + panels::widgets::text_width("Google or another search", 12.0f) + 22 + 6 + 10;
  click(second_x, row_y);
  EXPECT_EQ(answer, std::optional<std::string>("ai"));
}

}  // namespace
