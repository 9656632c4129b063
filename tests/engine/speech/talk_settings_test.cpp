// The talk record as settings.json keeps it, the talk keys' labels, and the microphone's
// device choice and channel folding that the live input runs through.
#include "engine/speech/talk_settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/speech/talk_session.h"

namespace {

using nlohmann::json;
using speech::TalkSettings;

// Reads talk settings from JSON, writes them back, and checks what they mean in use: the key's
// label, the auto-send delay, the microphone picked by name and the samples folded to one channel.
// The tests share no state. The first is a table of JSON texts with the fields expected from them;
// one field of the wrong type costs the whole record, so a good mic beside a bad auto_send is lost
// too.
TEST(TalkSettings, ReadsWhatItCanAndTakesTheDefaultsWholeOtherwise) {
  struct Case {
    // An array is read by position (key, auto_send, grace_s); fields it stops short of keep their
    // defaults.
    const char* stored;
    std::string key, mic;
    bool auto_send;
    float grace;
    std::uint32_t channel;
  } cases[] = {
      {R"({"mic":"USB Mic"})", "Backtick", "USB Mic", true, 1.2f, 1},
      {R"({"key":"F13","auto_send":false,"grace_s":3,"mic":"","channel":0,"extra":1})", "F13", "", false, 3,
       0},
      {R"(["V", false, 0.5])", "V", "", false, 0.5f, 1},
      {R"({"grace_s":1e300})", "Backtick", "", true, std::numeric_limits<float>::max(), 1},  // held in range
      {R"({"key":"backtick"})", "backtick", "", true, 1.2f, 1},  // kept as given; it names no key
      // Wrong types, too long an array, null and absence: the defaults.
      {R"({"mic":"USB Mic","auto_send":"yes"})", "Backtick", "", true, 1.2f, 1},
      {R"({"channel":-1})", "Backtick", "", true, 1.2f, 1},
      {R"({"channel":1.5})", "Backtick", "", true, 1.2f, 1},
      {R"(["V", true, 1, "", 1, 2])", "Backtick", "", true, 1.2f, 1},
      {"null", "Backtick", "", true, 1.2f, 1},
      {R"("F5")", "Backtick", "", true, 1.2f, 1},
  };
  for (const Case& c : cases) {
    const TalkSettings s = speech::talk_settings_from_json(json::parse(c.stored));
    EXPECT_EQ(s.key, c.key) << c.stored;
    EXPECT_EQ(s.mic, c.mic) << c.stored;
    EXPECT_EQ(s.auto_send, c.auto_send) << c.stored;
    EXPECT_FLOAT_EQ(s.grace_s, c.grace) << c.stored;
    EXPECT_EQ(s.channel, c.channel) << c.stored;
  }
}

TEST(TalkSettings, WritesItsKeysSortedAndReadsThemBack) {
  TalkSettings s;
  s.key = "F6";
  s.mic = "Desk";
  s.channel = 2;
  s.grace_s = 1.2f;
  const json written = speech::talk_settings_json(s);
  // 1.2f widened to double would print as 1.2000000476837158, so the writer has to shorten it to
  // give 1.2.
  EXPECT_EQ(written.dump(), R"({"auto_send":true,"channel":2,"grace_s":1.2,"key":"F6","mic":"Desk"})");
  const TalkSettings back = speech::talk_settings_from_json(written);
  EXPECT_EQ(back.key, "F6");
  EXPECT_EQ(back.mic, "Desk");
  EXPECT_EQ(back.channel, 2u);
  s.grace_s = std::numeric_limits<float>::infinity();
  // nlohmann prints infinity as null but holds it as a number, so is_null passes only if the
  // writer stored null.
  EXPECT_TRUE(speech::talk_settings_json(s)["grace_s"].is_null());
}

TEST(TalkSettings, KeyLabelsAndTheGraceTimeInUse) {
  TalkSettings s;
  EXPECT_EQ(speech::talk_key_choice_label(s), "` (backtick)");
  s.key = "Backslash";
  EXPECT_EQ(speech::talk_key_choice_label(s), "\\ (backslash)");
  // Case matters: backtick has no label though Backtick has one.
  for (const char* none : {"", "backtick", "F8"}) {
    s.key = none;
    EXPECT_FALSE(speech::talk_key_choice_label(s)) << none;
  }
  // The delay in use is held to 0 to 10 s; the tolerance covers 1.2f, about 5e-8 above 1.2.
  for (auto [stored, used] : {std::pair{25.0f, 10.0}, {-1.0f, 0.0}, {1.2f, 1.2}}) {
    s.grace_s = stored;
    EXPECT_NEAR(speech::auto_send_delay(s), used, 1e-6) << stored;
  }
}

TEST(TalkMicrophone, ADeviceIsChosenByItsExactNameAmongThoseWithInputs) {
  const std::vector<speech::InputDevice> devices = {
      {0, "Speakers", 0}, {1, "USB Mic", 2}, {2, "usb mic", 1}, {3, "USB Mic", 4}};
  auto chosen = speech::choose_input(devices, "USB Mic");
  ASSERT_TRUE(chosen);
  // Device 3 has the same name and more channels, but the first match wins.
  EXPECT_EQ(chosen->id, 1u);
  // Speakers has no inputs and USB is only part of a name; both fail like the absent Headset.
  for (const char* missing : {"Speakers", "USB", "Headset"}) {
    auto none = speech::choose_input(devices, missing);
    ASSERT_FALSE(none) << missing;
    EXPECT_EQ(none.error(), std::string("The talk microphone \"") + missing + "\" is not connected.");
  }
}

TEST(TalkMicrophone, OneChannelIsTakenOrAllAreAdded) {
  const std::vector<float> stereo = {0.1f, 0.2f, 0.3f, 0.4f};  // two frames of two channels
  const std::vector<float> loud = {0.8f, 0.7f, -0.9f, -0.6f};
  const std::vector<float> over = {1.5f, 0.2f, -2.0f, 0.1f};
  struct Case {
    const std::vector<float>& input;
    // Channels count from 1 and 0 adds them all; a number past the last, 3 of 2, takes the first.
    // Results are held to -1 to 1: 0.8 + 0.7 gives 1, and so does a lone 1.5.
    std::uint32_t channel;
    std::vector<float> mono;
  } cases[] = {{stereo, 1, {0.1f, 0.3f}}, {stereo, 2, {0.2f, 0.4f}}, {stereo, 3, {0.1f, 0.3f}},
               {stereo, 0, {0.3f, 0.7f}}, {loud, 0, {1.0f, -1.0f}},  {over, 1, {1.0f, -1.0f}}};
  for (const Case& c : cases) {
    std::vector<float> out(2, -1.0f);
    speech::mono_of(c.input, 2, c.channel, out);
    EXPECT_NEAR(out[0], c.mono[0], 1e-6) << c.channel;
    EXPECT_NEAR(out[1], c.mono[1], 1e-6) << c.channel;
  }
}

}  // namespace
