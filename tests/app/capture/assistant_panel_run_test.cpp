// The assistant panel in screenshot runs of the built program (Xvfb, Mesa llvmpipe): the
// transcript with its steps and the composer, a rated reply whose note was sent, the voice rows, the
// connect screen, the settings page (top and end, above the composer) and its Voice section,
// each read back by text recognition inside the panel and checked by the colours of its regions.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

constexpr int k_width = 1600, k_height = 1000;
constexpr int k_panel_left = 1230;  // the assistant panel's left edge at this size

TEST(AssistantPanelRun, TranscriptConnectScreenAndSettings) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-assistant-shots");
  struct Case {
    const char* word;
    std::vector<const char*> texts;  // lines the panel shows (parts of them, in lower case)
  };
  const std::vector<Case> cases = {
      {"assistant-chat",
       {"make the drums punchier", "here is the plan", "tighten", "compressor", "and 3 more like it",
        "unknown device type warp_drive", "about $0.412", "steps", "not right", "6 changes in the last turn",
        "undo assistant changes", "rough mix", "master it for spotify", "to send", "send"}},
      {"assistant-voice", {"sending in", "editing", "make the drums louder by 3 db"}},
      {"assistant-listen", {"say it how you'd say it in the room", "esc cancels"}},
      {"assistant-connect",
       {"turn on the assistant", "you@example.com", "code from the email", "sign in", "new code",
        "we emailed a code to you@example.com", "use my own amazon bedrock access instead",
        "the rest of tembrix works without it"}},
      {"assistant-settings",
       {"account", "using your own key", "disconnect", "mode", "standard", "voice", "spending limits",
        "$2.50", "steps per request", "your own aws key", "access key id", "secret access key",
        "test connection", "master it for spotify", "send"}},
      {"assistant-settings-end",
       {"region", "save and connect", "connected to amazon bedrock in us-east-1",
        "how to create a bedrock api key", "docs.aws.amazon.com/bedrock", "overrides the mode", "models"}},
      {"assistant-settings-basic",
       {"using your own key", "vela 1 runs on an tembrix account", "turn on advanced below", "studio",
        "test connection", "disconnect"}},
      {"assistant-rated", {"not right", "thanks, sent"}},
      {"assistant-voice-settings",
       {"voice", "ready. speech is recognised on this computer", "hold to talk", "f13",
        "anywhere outside a text box", "talk mic", "usb audio interface", "send by itself after", "2.5",
        "esc keeps it in the box", "only the text goes to the", "voice requests stay off"}},
  };
  // The transcript's screens speak of the song's tracks and run on the demo song. The others
  // draw the same panel over an empty project (the same pixels, the status line below aside),
  // which starts in half the time.
  const std::set<std::string> on_the_song = {"assistant-chat", "assistant-voice", "assistant-listen",
                                             "assistant-rated"};
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases) {
    const char* project = on_the_song.contains(c.word) ? "--demo" : "--empty";
    runs.push_back({std::string(project) + " --select " + ts::shell_quote(c.word), ""});
  }
  // Each run has its folders of its own and none listens on the port: three go side by side.
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 200));
  ts::for_each_shot(cases.size(), [&](std::size_t i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << cases[i].word << ": " << ts::read_file(d / "err");
    // The panel is read whole and its upper part once more: text recognition lays out the
    // small transcript lines more surely without the composer below them.
    const ts::Pixels shot = ts::load_png(d / "shot.png");
    const std::string text = ts::text_in(shot, {k_panel_left, 0, k_width, k_height}) + "\n" +
                             ts::text_in(shot, {k_panel_left, 0, k_width, k_height * 3 / 5});
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                    << text;
    // Nothing of the panel is drawn over the window's left part.
    EXPECT_EQ(text.find("sign in to use the assistant"), std::string::npos) << cases[i].word;
  });
  if (HasFatalFailure()) return;
  // Regions: the user's bubble in the field fill and the composer's inset frame at the bottom.
  const ts::Pixels chat = ts::load_png(dir / "0" / "shot.png");
  EXPECT_GT(ts::count_colour(chat, {1250, 90, 1251, 130}, 0x2a2e33), 20) << "the user's request bubble";
  EXPECT_GT(ts::count_colour(chat, {1250, 880, 1251, 990}, 0x121315), 20) << "the composer's frame";
  // The settings page scrolls in its area above the composer, which keeps the bottom.
  for (const char* n : {"4", "5", "6"})
    EXPECT_GT(ts::count_colour(ts::load_png(dir / n / "shot.png"), {1250, 880, 1251, 990}, 0x121315), 20)
        << "the composer's frame under the settings, run " << n;
  // Listening: the talk button drawn active, its pill in the accent's tint and its microphone
  // in the accent (the chat's idle button has neither).
  const ts::Pixels listen = ts::load_png(dir / "2" / "shot.png");
  EXPECT_GT(ts::count_colour(listen, {k_panel_left, 700, k_width, 990}, 0x5e4f38), 250)
      << "the active talk button";
  EXPECT_GT(ts::count_colour(listen, {1480, 935, 1525, 970}, 0xe3a545), 20) << "the accent microphone";
  EXPECT_EQ(ts::count_colour(chat, {k_panel_left, 700, k_width, 990}, 0x5e4f38), 0) << "an idle talk button";
  // The rated reply: Good drawn chosen; its note was sent, so no note field is left under it.
  const ts::Pixels rated = ts::load_png(dir / "7" / "shot.png");
  EXPECT_GT(ts::count_colour(rated, {1240, 360, 1300, 385}, 0x534837), 100) << "Good, chosen";
  EXPECT_EQ(ts::count_colour(rated, {1245, 388, 1500, 404}, 0x121315), 0) << "a note field after sending";
  // The Voice section: the key, mic and channel drop-downs in the field fill.
  const ts::Pixels voice = ts::load_png(dir / "8" / "shot.png");
  EXPECT_GT(ts::count_colour(voice, {1300, 212, 1540, 262}, 0x2a2e33), 400) << "the voice drop-downs";
}

// A scripted --ask (an AWS profile, Amazon Bedrock's place taken by a model on 127.0.0.1): the
// request goes out after the window settled, signed for the region of the user's own
// settings.json (which the run only reads), its tool call adds the track, and the picture
// waits for the turn's last reply.
TEST(AssistantPanelRun, AScriptedAskSendsItsRequestWithTheUsersSettings) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-assistant-ask");
  std::ofstream(dir / "aws-credentials") << "[ask]\naws_access_key_id = AKIDASK\naws_secret_access_key = s\n";
  std::filesystem::create_directories(dir / "0" / "s");
  const std::string settings =
      R"({"assistant": {"config": {"region": "eu-west-1", "monthly_cap_usd": 7.5}}})";
  std::ofstream(dir / "0" / "s" / "settings.json") << settings;

  cloud_test::FakeService model;
  std::mutex mutex;
  std::vector<nlohmann::json> turn;  // the turn's requests; the model checks are answered apart
  std::vector<std::string> signed_for;
  const auto answer = [&](const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    nlohmann::json content = nlohmann::json::array({{{"type", "text"}, {"text", "ok"}}});
    bool call = false;
    // The turn's requests carry the request's words; the model checks do not.
    if (body.is_object() && req.body.find("Add a track called Bass") != std::string::npos) {
      std::lock_guard lock(mutex);
      turn.push_back(body);
      signed_for.push_back(req.get_header_value("Authorization"));
      call = turn.size() == 1;
      content = call ? nlohmann::json::array({{{"type", "tool_use"},
                                               {"id", "add1"},
                                               {"name", "track_add"},
                                               {"input", {{"kind", "audio"}, {"name", "Bass"}}}}})
                     : nlohmann::json::array({{{"type", "text"}, {"text", "Added a track called Bass."}}});
    }
    res.set_content(nlohmann::json{{"content", content},
                                   {"stop_reason", call ? "tool_use" : "end_turn"},
                                   {"usage", {{"input_tokens", 100}, {"output_tokens", 20}}}}
                        .dump(),
                    "application/json");
  };
  model.post(R"(/model/[^/]+/invoke)", answer);
  model.post("/anthropic/v1/messages", answer);
  ASSERT_TRUE(ts::run_shots(
      TEMBRIX_EXE, dir.path(),
      {{"--empty --ask " + ts::shell_quote("Add a track called Bass") + " --assistant-profile ask",
        "TEMBRIX_BEDROCK_URL=" + model.base() +
            " AWS_SHARED_CREDENTIALS_FILE=" + (dir / "aws-credentials").string()}},
      "1600x1000", 1, 200));
  const auto d = dir / "0";
  const std::string err = ts::read_file(d / "err");
  ASSERT_EQ(ts::read_file(d / "status"), "0\n") << err;
  std::lock_guard lock(mutex);
  ASSERT_EQ(turn.size(), 2u) << err;
  EXPECT_NE(turn[0]["messages"][0].dump().find("Add a track called Bass"), std::string::npos);
  EXPECT_EQ(turn[1]["messages"].back()["content"][0]["type"], "tool_result");
  for (const std::string& auth : signed_for)
    EXPECT_NE(auth.find("/eu-west-1/bedrock/aws4_request"), std::string::npos) << auth;
  EXPECT_EQ(ts::read_file(d / "s" / "settings.json"), settings);  // read, never written
  const ts::Pixels px = ts::load_png(d / "shot.png");
  ASSERT_FALSE(px.empty());
  const std::string panel = ts::text_in(px, {k_panel_left, 0, k_width, k_height});
  EXPECT_NE(panel.find("added a track called bass"), std::string::npos) << panel;
}

}  // namespace
