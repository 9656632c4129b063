/*
 * Pins down the exact words and numbers that usage events carry. Tables and single calls check the
 * event types and the word mappings: exact counts and times become ranges, and text outside the
 * accepted forms mostly becomes "other" or "unknown". The last tests cover the timestamp text and
 * the envelope, which wraps an event's name and properties with the install id, version and time.
 */
#include "engine/analytics/event.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

namespace ta = analytics;
namespace ev = analytics::events;
using nlohmann::json;

TEST(UsageEvents, NamesAndProperties) {
  // Ranges include their lower end: a first sound after 9.99 seconds falls in 0-10s, one after 10
  // seconds in 10-30s, and NAN, which fits none, is unknown. A session of 2000 minutes is cut to
  // 1440, one day. A kit name with a capital, a leading hyphen, no characters or 41 of them
  // becomes other.
  const std::tuple<ta::Event, const char*, json> cases[] = {
      {ev::AppLaunched{}, "app_launched", json::object()},
      {ev::AppQuit{2000}, "app_quit", json{{"session_minutes", 1440}}},
      {ev::AppQuit{0}, "app_quit", json{{"session_minutes", 0}}},
      {ev::ProjectCreated{17}, "project_created", json{{"tracks", "17-32"}}},
      {ev::ProjectOpened{5}, "project_opened", json{{"tracks", "5-8"}}},
      {ev::FirstSound{9.99}, "first_sound", json{{"seconds_since_launch_bucket", "0-10s"}}},
      {ev::FirstSound{10}, "first_sound", json{{"seconds_since_launch_bucket", "10-30s"}}},
      {ev::FirstSound{899.9}, "first_sound", json{{"seconds_since_launch_bucket", "5-15m"}}},
      {ev::FirstSound{900}, "first_sound", json{{"seconds_since_launch_bucket", "15m+"}}},
      {ev::FirstSound{NAN}, "first_sound", json{{"seconds_since_launch_bucket", "unknown"}}},
      {ev::OnboardingStep{"Welcome_shown"}, "onboarding_step", json{{"step", "other"}}},
      {ev::OnboardingStep{"audio_ok"}, "onboarding_step", json{{"step", "audio_ok"}}},
      {ev::BeatStarted{"lofi-kit-2"}, "onboarding_step",
       json{{"step", "beat_started"}, {"kit", "lofi-kit-2"}}},
      {ev::BeatStarted{"Lofi"}, "onboarding_step", json{{"step", "beat_started"}, {"kit", "other"}}},
      {ev::BeatStarted{"-kit"}, "onboarding_step", json{{"step", "beat_started"}, {"kit", "other"}}},
      {ev::BeatStarted{std::string(41, 'a')}, "onboarding_step",
       json{{"step", "beat_started"}, {"kit", "other"}}},
      {ev::BeatStarted{""}, "onboarding_step", json{{"step", "beat_started"}, {"kit", "other"}}},
      {ev::ErrorShown{"file_save"}, "error_shown", json{{"kind", "file_save"}}},
      {ev::ErrorShown{"my disk"}, "error_shown", json{{"kind", "other"}}},
      {ev::HeardFrom{"forum"}, "heard_from", json{{"kind", "forum"}}},
      {ev::HeardFrom{"radio"}, "heard_from", json{{"kind", "other"}}},
      {ev::Update{ta::update_kind::Failed{ta::UpdateStage::Download}}, "update_failed",
       json{{"stage", "download"}}},
      {ev::Update{ta::update_kind::Clicked{}}, "update_clicked", json::object()},
      {ev::Update{ta::update_kind::Available{ta::VersionTag::make("v1.4.2"), ta::VersionTag::make("1.5")}},
       "update_available", json{{"from", "1.4.2"}, {"to", "unknown"}}},
      {ev::FeatureUsed{{ta::FeatureKind::AddEffect, ta::DeviceSource::Hosted}, ta::Via::Ui}, "feature_used",
       json{{"feature", "add_effect"}, {"via", "ui"}, {"kind", "plugin"}}},
      {ev::FeatureUsed{{ta::FeatureKind::PluginPickerUsed, ta::DeviceSource::Hosted}, ta::Via::Agent},
       "feature_used", json{{"feature", "plugin_picker_used"}, {"via", "agent"}, {"kind", "hosted"}}},
      {ev::FeatureUsed{{ta::FeatureKind::Export, ta::export_kind_from_format("MP3")}, ta::Via::Assistant},
       "feature_used", json{{"feature", "export"}, {"via", "assistant"}, {"kind", "mp3"}}},
      {ev::FeatureUsed{{ta::FeatureKind::TidePresetLoaded, ta::TideCategory::from_name("bass", true)},
                       ta::Via::Ui},
       "feature_used", json{{"feature", "tide_preset_loaded"}, {"via", "ui"}, {"category", "user"}}},
      {ev::FeatureUsed{{ta::FeatureKind::Undo, {}}, ta::Via::Ui}, "feature_used",
       json{{"feature", "undo"}, {"via", "ui"}}},
  };
  for (const auto& [event, name, props] : cases) {
    EXPECT_EQ(event.name(), name);
    // Compares the whole object, so a property too many fails just like a missing one.
    EXPECT_EQ(event.props(), props) << name;
  }
}

TEST(UsageEvents, WordMappings) {
  // A tag needs three numeric parts. A leading lower-case v, outer spaces and a suffix from the
  // hyphen on are removed, so " 1.4.2-beta.3 " gives 1.4.2. Two or four parts, an empty part, a
  // capital V or a part as long as 123456 give unknown; a leading zero is kept.
  const std::pair<const char*, std::string> versions[] = {
      {"v1.4.2", "1.4.2"},       {" 1.4.2-beta.3 ", "1.4.2"}, {"1.4", "unknown"},    {"1.4.2.7", "unknown"},
      {"1.4.123456", "unknown"}, {"01.2.3", "01.2.3"},        {"V1.2.3", "unknown"}, {"1..2", "unknown"}};
  for (const auto& [text, tag] : versions) EXPECT_EQ(ta::VersionTag::make(text).text, tag) << text;
  EXPECT_EQ(ta::export_kind_from_format("Flac"), ta::ExportKind::Flac);
  // An unlisted format falls back to Wav, not to a kind of its own.
  EXPECT_EQ(ta::export_kind_from_format("aiff"), ta::ExportKind::Wav);
  // Category words are matched by case, while the format names above are not.
  EXPECT_EQ(ta::TideCategory::from_name("Bass", false).word, "other");
  EXPECT_EQ(ta::TideCategory::from_name("synthwave", false).word, "synthwave");
  EXPECT_EQ(ta::StudioTool::from_command("studio_write_plugin").word, "write_plugin");
  EXPECT_EQ(ta::StudioTool::from_command("write_plugin").word, "write_plugin");
  // The studio_ prefix is optional, and here both copies of it go.
  EXPECT_EQ(ta::StudioTool::from_command("studio_studio_guide").word, "guide");
  EXPECT_EQ(ta::StudioTool::from_command("studio_build").word, "other");
  EXPECT_EQ(ta::sound_kind_from_name("effect_preset"), ta::SoundKind::EffectPreset);
  EXPECT_EQ(ta::sound_kind_from_name("Kit"), ta::SoundKind::Other);
}

TEST(UsageEvents, Timestamps) {
  using namespace std::chrono;
  const system_clock::time_point epoch{};
  EXPECT_EQ(ta::iso8601(epoch), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(ta::iso8601(epoch + seconds(951782400)), "2000-02-29T00:00:00.000Z");
  // Parts of a millisecond are cut, not rounded: 42999999 ns is 42.999999 ms and prints as .042.
  // Rounding would also carry the next case into a full second.
  EXPECT_EQ(ta::iso8601(epoch + seconds(1709622489) + nanoseconds(42999999)), "2024-03-05T07:08:09.042Z");
  EXPECT_EQ(ta::iso8601(epoch + nanoseconds(999999999)), "1970-01-01T00:00:00.999Z");
  EXPECT_EQ(ta::iso8601(epoch - seconds(5)), "1970-01-01T00:00:00.000Z");
}

TEST(UsageEvents, EnvelopeMembersInByteOrder) {
  const json e =
      ta::envelope(ev::ErrorShown{"export"}, "id-1", "0.9.22", std::chrono::system_clock::time_point{});
  const std::string text = e.dump();
  // rfind with position 0 tests for a prefix. The dollar sign sorts before letters, so these four
  // properties come first; the text stops there because later ones, such as arch, depend on the
  // machine.
  EXPECT_EQ(text.rfind(
                "{\"distinct_id\":\"id-1\",\"event\":\"error_shown\",\"properties\":{\"$geoip_disable\":true,"
                "\"$ip\":\"0.0.0.0\",\"$lib\":\"tembrix-app\",\"$process_person_profile\":false,",
                0),
            0u)
      << text;
  // The closing brace before timestamp shows that it follows properties as the last member of the
  // envelope.
  EXPECT_NE(text.find("},\"timestamp\":\"1970-01-01T00:00:00.000Z\"}"), std::string::npos);
  const json& p = e["properties"];
  EXPECT_EQ(p["kind"], "export");
  EXPECT_EQ(p["distinct_id"], "id-1");
  EXPECT_EQ(p["app_version"], "0.9.22");
  EXPECT_EQ(p["site"], "tembrix-app");
  EXPECT_EQ(p["brand"], "palvek");
  // Only their presence is checked, since the values depend on the machine running the test.
  for (const char* key : {"os", "arch", "os_version", "locale", "screen_scale_bucket", "screen_bucket"})
    EXPECT_TRUE(p.contains(key)) << key;
}

}  // namespace
