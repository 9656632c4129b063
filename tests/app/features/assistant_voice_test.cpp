// The assistant panel's voice pieces without a display: the talk key held and let go, the talk
// microphone and channel handed to the audio source, the grace time before a heard request is
// sent, the channel list of the Voice settings, and a request from the palette while the
// assistant is not connected. Also the row of one tool step: its stripe, and the error a failed
// step opens. And the settings page in its scroll area above the composer, and the composer's
// mode drop-down, and the connect screen's rules for the sign-in address and code.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/assistant/voice_settings.h"
#include "app/kit/app/transport_status.h"
#include "engine/assistant/request.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/prices.h"
#include "engine/model/project.h"
#include "engine/speech/recognizer.h"
#include "engine/speech/talk_session.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/talk_source.h"
#include "ui/actions/selection.h"

namespace {

using nlohmann::json;

struct Opened {
  std::string mic;
  std::uint32_t channel = 0;
};

app::assistant::Services fake_services(std::vector<Opened>& opened) {
  app::assistant::Services s;
  s.offline = true;
  s.microphone = [&opened](const std::string& mic, std::uint32_t channel) -> std::unique_ptr<speech::Source> {
    opened.push_back({mic, channel});
    return std::make_unique<test_support::SpeakingRoom>();
  };
  return s;
}

// A microphone that stays opening (up to 10 s) until `open` is set.
decltype(app::assistant::Services::microphone) late_microphone(std::shared_ptr<std::atomic<bool>> open) {
  return [open](const std::string&, std::uint32_t) -> std::unique_ptr<speech::Source> {
    return std::make_unique<test_support::LateRoom>([open] {
      for (int i = 0; i < 2000 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
  };
}
TEST(AssistantVoice, TheTalkKeyStartsOneRequestWhileHeldAndLettingGoEndsIt) {
  std::vector<Opened> opened;
  const auto services = fake_services(opened);
  app::assistant::AssistantUi view;
  view.voice.mic = "USB Mic";
  view.voice.channel = 3;
  // Pressed outside a text field: one request, held by the key, on the chosen mic and channel.
  EXPECT_TRUE(view.talk_key_step(services, 1.0, true, true, false, false));
  ASSERT_NE(view.talk, nullptr);
  EXPECT_TRUE(view.talk_by_key);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].mic, "USB Mic");
  EXPECT_EQ(opened[0].channel, 3u);
  // Held, and a repeated press while held: still that one request.
  EXPECT_FALSE(view.talk_key_step(services, 1.1, true, false, false, false));
  EXPECT_FALSE(view.talk_key_step(services, 1.2, true, true, true, false));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_FALSE(view.finish_by);
  // Let go: the audio ends a quarter second later.
  EXPECT_FALSE(view.talk_key_step(services, 2.0, false, false, false, false));
  ASSERT_TRUE(view.finish_by);
  EXPECT_DOUBLE_EQ(*view.finish_by, 2.25);
}

TEST(AssistantStartUp, TheMonthsSpendShowsBeforeAnyCheckOrRequest) {
  platform_test::TempDir dir{"assistant-spend"};
  platform_test::EnvGuard env;
  env.set("TEMBRIX_SETTINGS_DIR", (dir / "settings").c_str());
  env.set("XDG_CONFIG_HOME", (dir / "config").c_str());
  ::cloud::record_spend(1.25);
  std::vector<Opened> opened;
  const auto services = fake_services(opened);
  app::assistant::AssistantUi view;
  view.load(services);
  EXPECT_DOUBLE_EQ(view.chat->month_spent_usd, 1.25);
}

TEST(AssistantVoice, InATextFieldOnlyTheFunctionKeysTalk) {
  std::vector<Opened> opened;
  const auto services = fake_services(opened);
  app::assistant::AssistantUi typing;
  EXPECT_FALSE(typing.talk_key_step(services, 1.0, true, true, true, false)) << "a backtick types";
  EXPECT_EQ(typing.talk, nullptr);
  app::assistant::AssistantUi f13;
  f13.voice.key = "F13";
  EXPECT_TRUE(f13.talk_key_step(services, 1.0, true, true, true, true));
  EXPECT_NE(f13.talk, nullptr);
}

TEST(AssistantVoice, APressDropsAWaitingSendAndItsUneditedText) {
  std::vector<Opened> opened;
  const auto services = fake_services(opened);
  app::assistant::AssistantUi view;
  view.finish_talk("make the drums louder", 5.0, false);
  ASSERT_TRUE(view.pending);
  EXPECT_EQ(view.composer, "make the drums louder");
  EXPECT_TRUE(view.talk_key_step(services, 5.5, true, true, false, false));
  EXPECT_FALSE(view.pending);
  EXPECT_EQ(view.composer, "");
}

// Waits until the session listens (the microphone open and the recogniser ready), so that a
// test's own clock runs over the listening phase, not over a start that has not finished.
bool listening(const app::assistant::AssistantUi& view) {
  for (int i = 0; i < 1000 && view.talk != nullptr; ++i) {
    const speech::TalkState st = view.talk->state();
    if (st.listening || st.done) return st.listening;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(AssistantVoice, AClickedRequestEndsAfterAPauseOrGivesUpOnSilence) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  std::vector<Opened> opened;
  const auto services = fake_services(opened);
  // Nothing said: given up after 8 s with a notice that points at the settings.
  app::assistant::AssistantUi quiet;
  quiet.start_talk(services, 0, false);
  ASSERT_TRUE(listening(quiet));
  quiet.talk_timers(0, false);  // the frame that sees the microphone open
  quiet.talk_timers(7.9, false);
  EXPECT_NE(quiet.talk, nullptr) << "not after 1.6 s, nor 7.9";
  quiet.talk_timers(8.1, false);
  EXPECT_EQ(quiet.talk, nullptr);
  EXPECT_EQ(quiet.voice_message,
            "Didn't hear anything. Check the talk microphone in Assistant \u2192 Settings.");
  EXPECT_FALSE(quiet.voice_message_error);
  // Words, then a pause of more than 1.6 s: the audio ends a quarter second later.
  app::assistant::AssistantUi worded;
  worded.start_talk(services, 0, false);
  ASSERT_TRUE(listening(worded));
  worded.partial_text = "louder";
  worded.last_voice = 2.0;
  worded.talk_timers(3.5, false);
  EXPECT_FALSE(worded.finish_by);
  worded.talk_timers(3.7, false);
  ASSERT_TRUE(worded.finish_by);
  EXPECT_DOUBLE_EQ(*worded.finish_by, 3.95);
  // Held by the key: silence never ends it, 60 s does.
  app::assistant::AssistantUi held;
  held.start_talk(services, 0, true);
  ASSERT_TRUE(listening(held));
  held.talk_timers(0, false);
  held.talk_timers(30, false);
  EXPECT_NE(held.talk, nullptr);
  EXPECT_FALSE(held.finish_by);
  held.talk_timers(60.5, false);
  EXPECT_TRUE(held.finish_by);
  // A microphone that opens 4 s late: the 8 s of silence count from its opening.
  auto open = std::make_shared<std::atomic<bool>>(false);
  app::assistant::Services late = services;
  late.microphone = late_microphone(open);
  app::assistant::AssistantUi slow;
  slow.start_talk(late, 0, false);
  slow.talk_timers(3, false);
  *open = true;
  ASSERT_TRUE(listening(slow));
  slow.talk_timers(4, false);
  slow.talk_timers(11.9, false);
  EXPECT_NE(slow.talk, nullptr) << "7.9 s after the microphone opened";
  slow.talk_timers(12.1, false);
  EXPECT_EQ(slow.talk, nullptr);
}

// A microphone that takes a while to open and then does not.
class SlowMic final : public speech::Source {
 public:
  util::Status start(Sink) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return util::fail("no input");
  }
  void stop() override {}
};

TEST(AssistantVoice, AMicrophoneThatDoesNotOpenIsGivenUpAfterSixSeconds) {
  app::assistant::Services services;
  services.offline = true;
  services.microphone = [](const std::string&, std::uint32_t) -> std::unique_ptr<speech::Source> {
    return std::make_unique<SlowMic>();
  };
  app::assistant::AssistantUi view;
  view.start_talk(services, 0, false);
  view.talk_timers(5.9, false);
  EXPECT_NE(view.talk, nullptr);
  view.talk_timers(6.1, false);
  EXPECT_EQ(view.talk, nullptr);
  EXPECT_EQ(view.voice_message, "Voice requests are unavailable: the microphone did not open.");
  EXPECT_TRUE(view.voice_message_error);
}

// Giving up on a request whose microphone is still opening returns at once: the session's
// thread ends on its own, and the frame after it has ended lets the session go.
TEST(AssistantVoice, GivingUpOnAMicrophoneStillOpeningDoesNotWaitForIt) {
  auto open = std::make_shared<std::atomic<bool>>(false);
  app::assistant::Services services;
  services.offline = true;
  services.microphone = late_microphone(open);
  app::assistant::AssistantUi view;
  view.start_talk(services, 0, false);
  const auto before = std::chrono::steady_clock::now();
  view.talk_timers(6.1, false);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(view.talk, nullptr);
  EXPECT_EQ(view.voice_message, "Voice requests are unavailable: the microphone did not open.");
  ASSERT_EQ(view.ending.size(), 1u);
  *open = true;
  for (int i = 0; i < 1500 && !view.ending.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    view.talk_timers(6.2, false);
  }
  EXPECT_TRUE(view.ending.empty());
}

TEST(AssistantVoice, LettingGoBeforeTheMicrophoneOpensEndsTheRequestOnceItOpens) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  auto open = std::make_shared<std::atomic<bool>>(false);
  app::assistant::Services services;
  services.offline = true;
  services.microphone = late_microphone(open);
  app::assistant::AssistantUi view;
  ASSERT_TRUE(view.talk_key_step(services, 1.0, true, true, false, false));
  EXPECT_FALSE(view.talk_key_step(services, 1.1, false, false, false, false));
  // The microphone is still opening: the audio has nothing to end yet, and no time runs out.
  view.talk_timers(1.5, false);
  view.talk_key_step(services, 1.5, false, false, false, false);
  view.talk_timers(2.0, false);
  EXPECT_FALSE(view.finish_by);
  EXPECT_FALSE(view.talk_finishing);
  *open = true;
  ASSERT_TRUE(listening(view));
  // Open at 4 s: the audio ends a quarter second later.
  view.talk_timers(4.0, false);
  ASSERT_TRUE(view.finish_by);
  EXPECT_DOUBLE_EQ(*view.finish_by, 4.25);
  view.talk_timers(4.3, false);
  EXPECT_TRUE(view.talk_finishing);
}

// The talk button clicked during a request: before the microphone opens the request is only
// marked to end; while listening the voice row turns to the finishing row at once, though the
// audio runs a quarter second longer; a further click changes nothing.
TEST(AssistantVoice, AClickWhileListeningShowsTheFinishingRowAtOnce) {
  if (auto reason = speech::unavailable_reason()) GTEST_SKIP() << *reason;
  auto open = std::make_shared<std::atomic<bool>>(false);
  app::assistant::Services services;
  services.offline = true;
  services.microphone = late_microphone(open);
  test_app::HeadlessUi ui(800, 400);
  app::assistant::AssistantUi view;
  view.start_talk(services, 1.0, false);
  view.finish_clicked(1.2);
  EXPECT_TRUE(view.finish_requested);
  EXPECT_FALSE(view.finish_by);

  app::assistant::AssistantUi clicked;
  clicked.start_talk(services, 1.0, false);
  *open = true;
  ASSERT_TRUE(listening(clicked));
  float listening_h = 0, finishing_h = 0;
  const auto measure = [&](float& into) {
    ui.frame({},
             [&](const app::views::Area&) { into = clicked.voice_overlay(nullptr, 0, 300, 400, 2.0, true); });
  };
  measure(listening_h);
  clicked.finish_clicked(2.0);
  ASSERT_TRUE(clicked.finish_by);
  EXPECT_DOUBLE_EQ(*clicked.finish_by, 2.25);
  EXPECT_FALSE(clicked.finish_requested);
  measure(finishing_h);
  EXPECT_FLOAT_EQ(finishing_h, 34 + 6) << "the finishing row";
  EXPECT_GT(listening_h, finishing_h) << "the listening overlay";
  clicked.finish_clicked(2.1);
  EXPECT_DOUBLE_EQ(*clicked.finish_by, 2.25);
}

TEST(AssistantVoice, AFailedStartAndAFailedRecogniserReadApart) {
  speech::TalkState start;
  start.error = "The talk microphone \"USB Mic\" is not connected.";
  EXPECT_EQ(app::assistant::talk_failure_text(start),
            "Voice requests are unavailable: The talk microphone \"USB Mic\" is not connected.");
  speech::TalkState listening;
  listening.listening = true;
  listening.error = "the speech recogniser stopped working";
  EXPECT_EQ(app::assistant::talk_failure_text(listening),
            "Voice request failed: the speech recogniser stopped working");
}

TEST(ToolStepRow, AFailedStepOpensItsErrorAndOtherStepsIgnoreClicks) {
  test_app::HeadlessUi ui(800, 400);
  assistant::ToolStep step;
  step.name = "fx_add";
  step.description = "Add warp_drive to Drums";
  step.result = "unknown device type warp_drive";
  float bottom = 0;
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(in, [&](const app::views::Area&) {
      bottom = app::assistant::step_row(ImGui::GetWindowDrawList(), "row", step, 20, 40, 400, 1.0);
    });
  };
  auto click = [&] {
    frame({{test_app::move(200, 51), test_app::down(200, 51)}});
    frame({{test_app::up(200, 51)}});
  };
  struct Case {
    assistant::ToolStep::State state;
    std::uint32_t stripe;
  };
  for (const Case& c :
       {Case{assistant::ToolStep::State::running, 0xe3a545}, Case{assistant::ToolStep::State::done, 0x58b98a},
        Case{assistant::ToolStep::State::failed, 0xe06a5e}}) {
    step.state = c.state;
    step.expanded = false;
    frame({});
    EXPECT_FLOAT_EQ(bottom, 63) << "23 points high";
    EXPECT_GT(test_app::painted(c.stripe, 20, 41, 22.5f, 62), 0u) << std::hex << c.stripe;
    click();
    EXPECT_EQ(step.expanded, c.state == assistant::ToolStep::State::failed);
  }
  // Open, the error shows in a box below the row; a second click hides it.
  frame({});
  EXPECT_GT(bottom, 63 + 14);
  EXPECT_GT(test_app::painted(0x121315, 20, 63, 420, bottom), 0u);
  click();
  EXPECT_FALSE(step.expanded);
  frame({});
  EXPECT_FLOAT_EQ(bottom, 63);
}

TEST(AssistantVoice, NoticesExpireAfterFiveSecondsAndErrorsAfterTwenty) {
  app::assistant::AssistantUi view;
  view.notice("Cancelled.", false, 0);
  view.talk_timers(4.9, false);
  EXPECT_TRUE(view.voice_message);
  view.talk_timers(5.1, false);
  EXPECT_FALSE(view.voice_message);
  view.notice("Voice requests are unavailable: no input", true, 10);
  view.talk_timers(25, false);
  EXPECT_TRUE(view.voice_message);
  view.talk_timers(30.1, false);
  EXPECT_FALSE(view.voice_message);
}

TEST(AssistantVoice, TheLevelBarsFallAwayWhileAHeardRequestWaitsToBeSent) {
  for (const bool waiting : {true, false}) {
    app::assistant::AssistantUi view;
    view.voice.auto_send = true;
    view.voice.grace_s = 5;
    if (waiting) view.finish_talk("make it brighter", 10.0, false);
    view.level_peak = 0.8f;
    view.last_push = 10.0;
    view.talk_timers(10.05, false);
    view.talk_timers(10.06, false);  // within 45 ms of the last entry: nothing new
    view.talk_timers(10.1, false);
    const std::deque<float> expected =
        waiting ? std::deque<float>{0.8f, 0.4f} : std::deque<float>{};  // idle: the bars stand still
    EXPECT_EQ(view.levels, expected) << waiting;
  }
}

TEST(AssistantVoice, TheHeardRequestWaitsTheGraceTimeOfTheSettings) {
  struct Case {
    bool auto_send;
    float grace;
    bool busy;
    std::optional<double> due;  // none: the composer takes the focus instead
  } cases[] = {{true, 1.2f, false, 11.2},
               {true, 25, false, 20.0},
               {true, -1, false, 10.0},
               {false, 1.2f, false, std::nullopt},
               {true, 1.2f, true, std::nullopt}};
  for (const Case& c : cases) {
    app::assistant::AssistantUi view;
    view.voice.auto_send = c.auto_send;
    view.voice.grace_s = c.grace;
    view.composer = "pan it left  ";
    view.finish_talk("and make it brighter", 10.0, c.busy);
    EXPECT_EQ(view.composer, "pan it left   and make it brighter");
    EXPECT_EQ(view.pending.has_value(), c.due.has_value()) << c.grace;
    if (c.due) {
      EXPECT_NEAR(view.pending->pending_due_at, *c.due, 1e-6) << c.grace;
    }
    EXPECT_EQ(view.focus_composer, !c.due.has_value());
  }
}

TEST(AssistantVoice, TheHeardRequestFollowsTheComposerTextAsTyped) {
  struct Case {
    const char* composer;
    const char* joined;
  } cases[] = {{"", "louder"},
               {" \n ", "louder"},  // only white space: nothing to keep
               {"fix the kick", "fix the kick louder"},
               {"fix the kick\n", "fix the kick\n louder"}};
  for (const Case& c : cases) {
    app::assistant::AssistantUi view;
    view.composer = c.composer;
    view.finish_talk("louder", 1.0, false);
    EXPECT_EQ(view.composer, c.joined) << c.composer;
  }
}

TEST(AssistantConnect, TheSignInFieldsCountCharactersOnceTrimmed) {
  EXPECT_FALSE(app::assistant::valid_email("me@example"));
  EXPECT_TRUE(app::assistant::valid_email("first.last@example"));
  struct Case {
    const char* code;
    bool ready;
  } cases[] = {{"12345", false},
               {"123456", true},
               {"  12345  ", false},
               {"\u0661\u0662\u0663\u0664\u0665", false},  // five characters in ten bytes
               {"\u0661\u0662\u0663\u0664\u0665\u0666", true}};
  for (const Case& c : cases) EXPECT_EQ(app::assistant::sign_in_code_ready(c.code), c.ready) << c.code;
}

TEST(AssistantVoice, TheChannelListFollowsTheChosenMicrophone) {
  const json listing = {{"inputs", json::array({{{"name", "Interface"}, {"channels", 4}},
                                                {{"name", "Webcam"}},
                                                {{"name", 7}, {"channels", 9}}})}};
  struct Case {
    const char* mic;
    std::uint32_t channel;
    bool listed;
    std::uint32_t count;
  } cases[] = {
      {"", 1, false, 2},    {"", 1, true, 2},          {"Interface", 1, true, 4},    {"Webcam", 1, true, 1},
      {"Gone", 1, true, 1}, {"Interface", 9, true, 9}, {"Interface", 100, true, 100}};
  for (const Case& c : cases) {
    speech::TalkSettings s;
    s.mic = c.mic;
    s.channel = c.channel;
    EXPECT_EQ(app::assistant::talk_channel_count(s, c.listed ? listing : json()), c.count) << c.mic;
  }
  speech::TalkSettings big;
  big.mic = "Big";
  EXPECT_EQ(app::assistant::talk_channel_count(
                big, {{"inputs", json::array({{{"name", "Big"}, {"channels", 128}}})}}),
            64u);
}

// The talk key's drop-down opens over the Voice settings and lists the keys, then "Off": a pick
// stores that key's name (none for "Off") and flags the change; the key already set changes
// nothing.
TEST(AssistantVoice, TheTalkKeyDropDownStoresThePickedKey) {
  const struct Case {
    int row;
    const char* key;
    bool changed;
  } cases[] = {{2, "F5", true}, {7, "", true}, {0, "Backtick", false}};
  for (const Case& c : cases) {
    test_app::HeadlessUi ui{600, 400};
    app::assistant::VoiceSection section;
    section.on_device = std::optional<std::string>{};
    speech::TalkSettings settings;
    settings.key = "Backtick";
    bool changed = false;
    ImGuiID box = 0;
    const auto draw = [&](const app::shell::RawInput& in) {
      ui.frame(in, [&](const app::views::Area&) {
        (void)app::assistant::voice_settings_panel(ImGui::GetWindowDrawList(), section, settings, json(), 20,
                                                   20, 360, changed);
        box = ImGui::GetID("##talk_key");
      });
    };
    std::optional<ImVec2> at;
    for (float y = 20; y < 120 && !at; y += 3) {
      draw({{test_app::move(130, y)}});
      draw({});
      if (GImGui->HoveredId == box) at = ImVec2(130, y);
    }
    ASSERT_TRUE(at) << "no talk key drop-down";
    draw({{test_app::down(at->x, at->y)}});
    draw({{test_app::up(at->x, at->y)}});
    draw({});
    const std::optional<ImVec2> row = test_app::popup_row(c.row, 8);
    ASSERT_TRUE(row) << "the list does not open";
    EXPECT_TRUE(test_app::popup_keeps_font_texture()) << "the list lost its font";
    draw({{test_app::move(row->x, row->y)}});
    draw({{test_app::down(row->x, row->y)}});
    draw({{test_app::up(row->x, row->y)}});
    EXPECT_EQ(settings.key, c.key) << "row " << c.row;
    EXPECT_EQ(changed, c.changed) << "row " << c.row;
  }
}

// The composer's text, a note and a sign-in code count as empty when only white space of any
// script remains, as the request itself is trimmed.
TEST(AssistantKit, TrimmingDropsWhiteSpaceOfAnyScript) {
  const std::pair<const char*, const char*> cases[] = {
      {"  warmer \n", "warmer"}, {"\u00a0\u3000 ", ""}, {"\u2003louder\u00a0", "louder"}, {"", ""}};
  for (const auto& [given, want] : cases) EXPECT_EQ(app::assistant::trimmed(given), want) << given;
}

// The panel's frame without a display: an empty project and fake microphones.
struct AssistantFrame : ::testing::Test {
  test_app::HeadlessUi ui{1600, 1000};
  model::Project project;
  app::app::Selection selection;
  app::app::TransportStatus transport;
  std::vector<Opened> opened;
  app::assistant::Services services = fake_services(opened);

  // Draws `view` as the assistant panel from x 1230 to the window's right, its commands to `sink`.
  void draw_panel(app::assistant::AssistantUi& view, app::views::CommandSink& sink,
                  const app::views::Area& area) {
    app::views::Area panel = area;
    panel.rect.left = 1230;
    view.draw({project, selection, transport, 1.0, 1}, sink, services, panel);
  }
};

// Esc keeps a waiting request in the composer, and cancels one being spoken.
TEST_F(AssistantFrame, EscKeepsTheTextOrCancelsTheRequest) {
  app::assistant::AssistantUi view;
  view.finish_talk("make it louder", 1.0, false);
  ASSERT_TRUE(view.pending);
  app::assistant::AssistantUi speaking;
  speaking.start_talk(services, 1.0, false);
  const app::shell::RawInput esc{{{app::shell::RawEvent::Kind::key_down, 0, 0, 256, 0}}};
  // One Esc a frame: a view that acts on it takes it from the rest of the frame.
  ui.frame(esc, [&](const app::views::Area&) {
    view.voice_frame({project, selection, transport, 1.5, 1}, services, false);
  });
  ui.frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, 256, 0}}}, [](const app::views::Area&) {});
  ui.frame(esc, [&](const app::views::Area&) {
    speaking.voice_frame({project, selection, transport, 1.5, 1}, services, false);
  });
  EXPECT_FALSE(view.pending);
  EXPECT_EQ(view.composer, "make it louder");
  EXPECT_TRUE(view.focus_composer);
  EXPECT_EQ(speaking.talk, nullptr);
  EXPECT_EQ(speaking.voice_message, "Cancelled.");
}

// With a modifier held Escape is another key's: the request goes on, the waiting send waits.
TEST_F(AssistantFrame, EscWithAModifierLeavesTheRequest) {
  using Ev = app::shell::RawEvent;
  for (const int mods : {app::shell::k_mod_shift, app::shell::k_mod_command, app::shell::k_mod_alt}) {
    app::assistant::AssistantUi waiting;
    waiting.finish_talk("make it louder", 1.0, false);
    app::assistant::AssistantUi speaking;
    speaking.start_talk(services, 1.0, false);
    // One view a frame: a view that acts on Esc takes it from the rest of the frame.
    for (app::assistant::AssistantUi* view : {&waiting, &speaking}) {
      ui.frame({{{Ev::Kind::modifiers, 0, 0, 0, mods}, {Ev::Kind::key_down, 0, 0, 256, 0}}},
               [&](const app::views::Area&) {
                 view->voice_frame({project, selection, transport, 1.5, 1}, services, false);
               });
      ui.frame({{{Ev::Kind::key_up, 0, 0, 256, 0}, {Ev::Kind::modifiers, 0, 0, 0, 0}}},
               [](const app::views::Area&) {});
    }
    EXPECT_TRUE(waiting.pending) << "mods " << mods;
    EXPECT_NE(speaking.talk, nullptr) << "mods " << mods;
    EXPECT_FALSE(speaking.voice_message) << "mods " << mods;
  }
}

// A sink that keeps the status line.
class StatusSink final : public app::views::CommandSink {
 public:
  void send(std::string_view, json, Reply) override {}
  void send_threaded(std::string_view, json, Reply) override {}
  void show_status(std::string text, bool error) override { status = {std::move(text), error}; }
  std::optional<std::pair<std::string, bool>> status;
};

TEST_F(AssistantFrame, APaletteRequestWithoutAConnectionWaitsInTheComposer) {
  app::assistant::AssistantUi view;
  view.loaded = true;
  view.composer = "old words";
  view.queued_request = "  make the bass warmer ";
  StatusSink sink;
  ui.frame({}, [&](const app::views::Area& area) { draw_panel(view, sink, area); });
  EXPECT_FALSE(view.queued_request);
  EXPECT_EQ(view.composer, "make the bass warmer");
  EXPECT_FALSE(view.open_settings);
  ASSERT_TRUE(sink.status);
  EXPECT_EQ(*sink.status, (std::pair<std::string, bool>{
                              "Sign in to your Tembrix account first, right in the assistant panel.", true}));
}

// Heard words sent by the auto-send without a connection are kept in the composer, and the
// status line says how to connect.
TEST_F(AssistantFrame, AHeardRequestWithoutAConnectionWaitsInTheComposer) {
  for (const bool advanced : {false, true}) {
    app::assistant::AssistantUi view;
    view.loaded = true;
    view.settings.advanced = advanced;
    view.voice.auto_send = true;
    view.voice.grace_s = 1;
    view.finish_talk("make the bass warmer", 1.0, false);
    ASSERT_TRUE(view.pending);
    ui.frame({}, [&](const app::views::Area&) {
      view.voice_frame({project, selection, transport, 2.5, 1}, services, false);
    });
    EXPECT_FALSE(view.pending);
    EXPECT_EQ(view.composer, "make the bass warmer");
    StatusSink sink;
    ui.frame({}, [&](const app::views::Area& area) { draw_panel(view, sink, area); });
    EXPECT_EQ(view.composer, "make the bass warmer");
    EXPECT_EQ(view.open_settings, advanced);
    ASSERT_TRUE(sink.status);
    EXPECT_EQ(*sink.status,
              (std::pair<std::string, bool>{
                  advanced ? "Connect the assistant first (Assistant \u2192 Settings)."
                           : "Sign in to your Tembrix account first, right in the assistant panel.",
                  true}));
  }
}

// "Ask the assistant" without a connection puts the cursor in the composer, not the e-mail
// field: what is typed next is the request.
TEST_F(AssistantFrame, AskWithoutAConnectionFocusesTheComposer) {
  app::assistant::AssistantUi view;
  view.loaded = true;
  view.focus_composer = true;
  StatusSink sink;
  const auto draw = [&](const app::views::Area& area) { draw_panel(view, sink, area); };
  ui.frame({}, draw);
  ui.frame({}, draw);
  ImGui::GetIO().AddInputCharactersUTF8("warmer");
  ui.frame({}, draw);
  EXPECT_EQ(view.composer, "warmer");
  EXPECT_EQ(view.sign_in_email, "");
  EXPECT_FALSE(view.focus_composer);
}

// A request sent with Return leaves the keyboard in the composer: what is typed next is the
// next request.
TEST_F(AssistantFrame, ARequestSentWithReturnKeepsTheComposerFocused) {
  app::assistant::AssistantUi view;
  view.loaded = true;
  view.settings.connection = ::cloud::ApiKey{"fixture"};
  view.focus_composer = true;
  StatusSink sink;
  const auto draw = [&](const app::views::Area& area) { draw_panel(view, sink, area); };
  ui.frame({}, draw);
  ui.frame({}, draw);
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("warmer");
  ui.frame({}, draw);
  ASSERT_EQ(view.composer, "warmer");
  io.KeyMap[ImGuiKey_Enter] = 257;
  io.KeysDown[257] = true;
  ui.frame({}, draw);
  io.KeysDown[257] = false;
  EXPECT_EQ(view.composer, "");
  ui.frame({}, draw);
  ui.frame({}, draw);
  io.AddInputCharactersUTF8("louder");
  ui.frame({}, draw);
  EXPECT_EQ(view.composer, "louder");
  ui.frame({}, [](const app::views::Area&) { ImGui::ClearActiveID(); });
}

// With the settings open the composer keeps the panel's bottom and the page scrolls in an
// area above it at most the panel's height less 250: scrolled far down it stops at the page's
// end in that area, a page that gets shorter brings the scroll back, and a click in the
// composer types there. Signed in or not.
TEST_F(AssistantFrame, TheSettingsScrollInABoundedAreaAboveTheComposer) {
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    app::assistant::AssistantUi view;
    view.loaded = true;
    view.open_settings = true;
    view.settings.advanced = true;
    if (connected) view.settings.connection = ::cloud::ApiKey{"fixture"};
    StatusSink sink;
    float wheel = 0;
    const auto draw = [&](const app::views::Area& area) {
      ImGui::GetIO().MouseWheel = std::exchange(wheel, 0.0f);
      draw_panel(view, sink, area);
    };
    ui.frame({{test_app::move(1300, 300)}}, draw);
    ui.frame({}, draw);
    ASSERT_GT(view.settings_height, 750);
    wheel = -100;
    ui.frame({}, draw);
    EXPECT_FLOAT_EQ(view.settings_offset, view.settings_height - 750);
    view.settings.advanced = false;
    ui.frame({}, draw);
    ui.frame({}, draw);
    EXPECT_FLOAT_EQ(view.settings_offset, std::max(0.0f, view.settings_height - 750));
    // Scrolled to its top again, the page's lower controls lie hidden below the area: they take
    // no pointer, and a click in the composer types there.
    view.settings.advanced = true;
    wheel = 100;
    ui.frame({}, draw);
    ui.frame({}, draw);
    ASSERT_FLOAT_EQ(view.settings_offset, 0);
    // Between the area and the chips over the composer nothing takes the pointer.
    std::optional<float> hidden;
    for (float y = 790; y < 850 && !hidden; y += 4) {
      ui.frame({{test_app::move(1300, y)}}, draw);
      ui.frame({}, draw);
      if (ImGui::GetCurrentContext()->HoveredId != 0) hidden = y;
    }
    EXPECT_FALSE(hidden) << "a hidden control at y " << *hidden;
    ui.frame({{test_app::move(1300, 935)}}, draw);
    ui.frame({{test_app::down(1300, 935)}}, draw);
    ui.frame({{test_app::up(1300, 935)}}, draw);
    ImGui::GetIO().AddInputCharactersUTF8("warmer");
    ui.frame({}, draw);
    EXPECT_EQ(view.composer, "warmer");
    ui.frame({},
             [](const app::views::Area&) { ImGui::ClearActiveID(); });  // the next view's field starts empty
  }
}

// A money limit of 0 or less, stored or typed, limits nothing and says "no limit" beside it; an
// absent one reads the same.
TEST_F(AssistantFrame, ALimitOfZeroOrLessSaysNoLimit) {
  const auto faint_vertices = [&](std::optional<double> per_request) {
    app::assistant::AssistantUi view;
    view.loaded = true;
    view.open_settings = true;
    view.settings.advanced = true;
    view.ownkey_open = false;
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    view.settings.settings.config.per_request_cap_usd = per_request;
    view.settings.settings.config.monthly_cap_usd = 5.0;
    StatusSink sink;
    const auto draw = [&](const app::views::Area& area) {
      app::views::Area panel = area;
      panel.rect.left = 1230;
      view.draw({project, selection, transport, 1.0, 1}, sink, services, panel);
    };
    ui.frame({{test_app::move(10, 10)}}, draw);
    ui.frame({}, draw);
    return test_app::painted(0x6e757f, 1230, 0, 1600, 1000);
  };
  const std::size_t limited = faint_vertices(2.5);
  struct Case {
    std::optional<double> per_request;
    bool no_limit;
  };
  for (const Case c : {Case{std::nullopt, true}, Case{0.0, true}, Case{-1.0, true}, Case{0.5, false}}) {
    SCOPED_TRACE(c.per_request ? std::to_string(*c.per_request) : std::string("absent"));
    EXPECT_EQ(faint_vertices(c.per_request) > limited, c.no_limit);
  }
}

// With Advanced on, the composer's mode is a drop-down whose list opens above it; a click on a
// mode stores it. Without Advanced, or with a custom model, nothing opens there.
TEST_F(AssistantFrame, TheComposerPicksTheModeFromADropDownWithAdvancedOn) {
  struct Case {
    bool advanced;
    const char* custom;
    bool listed;
  };
  for (const Case c : {Case{true, "", true}, Case{false, "", false}, Case{true, "my.model", false}}) {
    SCOPED_TRACE(std::string(c.advanced ? "advanced" : "basic") + " custom '" + c.custom + "'");
    app::assistant::AssistantUi view;
    view.loaded = true;
    view.settings.advanced = c.advanced;
    view.settings.settings.custom_model = c.custom;
    view.settings.settings.config.mode = "auto";
    view.settings.connection = ::cloud::ApiKey{"fixture"};
    StatusSink sink;
    const auto draw = [&](const app::views::Area& area) { draw_panel(view, sink, area); };
    // The box sits at the left of the composer's controls row, 24 points above its frame's foot.
    ui.frame({{test_app::move(1280, 976)}}, draw);
    ui.frame({{test_app::down(1280, 976)}}, draw);
    ui.frame({{test_app::up(1280, 976)}}, draw);
    ui.frame({}, draw);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (!c.listed) {
      EXPECT_TRUE(g.OpenPopupStack.empty());
      EXPECT_EQ(view.settings.settings.config.mode, "auto");
      continue;
    }
    ASSERT_EQ(g.OpenPopupStack.size(), 1u);
    const ImGuiWindow* list = g.OpenPopupStack.back().Window;
    ASSERT_NE(list, nullptr);
    EXPECT_LE(list->Pos.y + list->Size.y, 966.0f);  // above the box
    // The fourth row is Best.
    const float row = ImGui::GetTextLineHeight() + g.Style.ItemSpacing.y;
    const float x = list->Pos.x + 20, y = list->Pos.y + g.Style.WindowPadding.y + 3.5f * row;
    ui.frame({{test_app::move(x, y)}}, draw);
    ui.frame({{test_app::down(x, y)}}, draw);
    ui.frame({{test_app::up(x, y)}}, draw);
    ui.frame({}, draw);
    EXPECT_EQ(view.settings.settings.config.mode, "best");
    EXPECT_TRUE(g.OpenPopupStack.empty());
  }
}

// The settings page's mode rows show each mode's note; hovering one shows only its price, and
// a mode without models has no hover text.
TEST_F(AssistantFrame, TheSettingsModeRowsHoverTextIsTheirPrice) {
  app::assistant::AssistantUi view;
  view.loaded = true;
  view.open_settings = true;
  view.settings.advanced = true;
  view.ownkey_open = false;
  view.limits_open = false;
  view.settings.connection = ::cloud::ApiKey{"fixture"};
  StatusSink sink;
  std::string seen;
  for (float y = 10; y < 700; y += 3) {
    for (int i = 0; i < 2; ++i)
      ui.frame({{test_app::move(1300, y)}}, [&](const app::views::Area& area) {
        seen += test_app::toolkit_texts([&] { draw_panel(view, sink, area); }) + "\n";
      });
  }
  for (std::string_view key : app::assistant::k_mode_keys) {
    SCOPED_TRACE(std::string(key));
    EXPECT_EQ(seen.find(cloud::mode(key).description), std::string::npos) << "the note is shown again";
    const std::string price = assistant::mode_price(key, std::nullopt);
    if (!price.empty()) {
      EXPECT_NE(seen.find(price), std::string::npos) << "no price";
    }
  }
}

}  // namespace
