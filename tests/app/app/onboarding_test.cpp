// First run and usage: the usage state's rules, the sharing choice in settings.json, the
// onboarding frame step, the play coach and the hosted dialogs (privacy, feedback, cloud),
// drawn without a display.
#include "app/app/onboarding.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app/audio_watch.h"
#include "app/app/audio_window.h"
#include "app/app/cloud/cloud.h"
#include "app/app/cloud/update_card.h"
#include "app/app/feedback/feedback.h"
#include "app/app/menu_items.h"
#include "app/app/privacy_window.h"
#include "app/app/projects/library_cards.h"
#include "app/app/video/video_viewer.h"
#include "app/app/view_sink.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/views/side_panels.h"
#include "app/kit/app/consent.h"
#include "app/kit/app/usage.h"
#include "app/kit/layout/money.h"
#include "engine/analytics/client.h"
#include "engine/analytics_insight/context.h"
#include "engine/cloud/cloud_call.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"
#include "engine/net/fetch.h"
#include "engine/setup/engine_setup.h"
#include "engine/update/state.h"
#include "panels/widgets.h"
#include "program/capture/feedback_fixture.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/analytics/fake_service.h"
#include "tests/engine/cloud/cloud_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using app::app::StarterAction;

namespace tal = analytics;
using namespace std::chrono_literals;

// The process-wide analytics client of these tests sends to one batch endpoint on 127.0.0.1.
// Every test starts from a forgotten client, a clean usage record and sharing on (answered),
// read as a normal run reads it, so the client runs.
class Usage : public ::testing::Test {
 protected:
  static analytics_test::FakeService& service() { return analytics_test::shared_service(); }
  static tal::Client& client() { return analytics_test::shared_client(); }
  void SetUp() override {
    client().stop_and_forget();
    app::app::reset_usage_state();
    app::app::reset_consent();
    service().serve();
    service().clear();
    library::Settings s = library::Settings::defaults();
    s.extra["analytics"] = Json{{"enabled", true}, {"install_id", "id-window"}, {"notice_seen", true}};
    app::app::load_consent(s, true);
  }
  // The client's worker and the endpoint's server end with the case: a later case of the
  // program that sets the environment must find no other thread running.
  void TearDown() override {
    app::app::reset_usage_state();
    app::app::reset_consent();
    client().stop_and_forget();
    service().pause();
  }
  // The first run's notes a window keeps beside the usage record.
  app::app::FirstRunNotes notes;
  // The events the endpoint received once `n` of them (daily_active and app_launched left out)
  // are there, or after 3 s.
  static std::vector<Json> received(std::size_t n) {
    std::vector<Json> got;
    const auto until = std::chrono::steady_clock::now() + 3s;
    do {
      (void)client().flush(500ms);
      got.clear();
      for (const Json& e : service().entries())
        if (e["event"] != "daily_active" && e["event"] != "app_launched") got.push_back(e);
    } while (got.size() < n && std::chrono::steady_clock::now() < until);
    return got;
  }
  // "<event>:<step or kind>" of each.
  static std::vector<std::string> names(const std::vector<Json>& events) {
    std::vector<std::string> out;
    for (const Json& e : events) {
      const Json& p = e["properties"];
      out.push_back(e["event"].get<std::string>() + ":" + p.value("step", p.value("kind", std::string())));
    }
    return out;
  }
};

TEST(OnboardingRules, StarterKitProgressSoundAndErrorKinds) {
  struct Starter {
    std::optional<std::string> stage;
    double since;
    StarterAction want;
  };
  for (const Starter& c : std::vector<Starter>{{std::nullopt, 1, StarterAction::open_without_kit},
                                               {"failed", 1, StarterAction::open_without_kit},
                                               {"done", 1, StarterAction::open_with_kit},
                                               {"downloading", 5, StarterAction::wait},
                                               {"unpacking", 12.0, StarterAction::wait},
                                               {"downloading", 12.01, StarterAction::open_with_kit}})
    EXPECT_EQ(app::app::starter_action(c.stage, c.since), c.want)
        << c.stage.value_or("none") << " " << c.since;

  // Never 100 before the project opens; 99.6 shows 99.
  EXPECT_EQ(app::app::kit_progress(996, 1000), 99);
  EXPECT_EQ(app::app::kit_progress(1000, 1000), 99);
  EXPECT_EQ(app::app::kit_progress(505, 1000), 50);
  EXPECT_EQ(app::app::kit_progress(5, 0), std::nullopt);

  EXPECT_FALSE(app::app::sound_heard(true, false, -70.0f));  // exactly -70 dB is not heard
  EXPECT_TRUE(app::app::sound_heard(true, false, -69.9f));
  EXPECT_TRUE(app::app::sound_heard(true, true, -120.0f));  // a preview counts
  EXPECT_FALSE(app::app::sound_heard(false, true, 0.0f));   // nothing is heard without output

  EXPECT_TRUE(app::app::audio_problem_is_input("The microphone input could not open"));
  EXPECT_FALSE(app::app::audio_problem_is_input("Device busy"));

  const std::pair<const char*, bool> links[] = {{"tembrix://cloud", true},    {"  TEMBRIX://Cloud/ ", true},
                                                {"tembrix://cloud//", false}, {"tembrix://clouds", false},
                                                {"tembrix://open?x", false},  {"", false}};
  for (const auto& [link, want] : links) EXPECT_EQ(app::cloud_ui::is_cloud_link(link), want) << link;
}

TEST(OnboardingRules, KitAssignmentNeedsItsDrumTrack) {
  model::Project p;
  model::Track keys;
  keys.id = "t1";
  keys.instrument = model::Plugin{};
  keys.instrument->type = "tide";
  model::Track drums;
  drums.id = "t2";
  drums.instrument = model::Plugin{};
  drums.instrument->type = "drums";
  // A Breaker that already asks for the kit, as a beat made with it has.
  model::Track breaker;
  breaker.id = "t3";
  breaker.instrument = model::Plugin{};
  breaker.instrument->type = "breaker";
  breaker.instrument->state = R"({"kit_id":"basement-tape"})";
  p.tracks = {keys, drums, breaker};
  struct Case {
    std::optional<std::string> stage;
    std::string track;
    app::app::KitAction want;
    std::string resolved;
    std::string kit = "basement-tape";
  };
  for (const Case& c :
       std::vector<Case>{{"downloading", "t2", app::app::KitAction::wait, "t2"},
                         {"failed", "t2", app::app::KitAction::drop, "t2"},
                         {std::nullopt, "t2", app::app::KitAction::drop, "t2"},
                         {"done", "t2", app::app::KitAction::load, "t2"},
                         {"done", "", app::app::KitAction::load, "t2"},    // the first drum track
                         {"done", "t1", app::app::KitAction::drop, "t1"},  // not a drum track
                         {"done", "gone", app::app::KitAction::drop, "gone"},
                         {"done", "t3", app::app::KitAction::drop, "t3"},  // already on the track
                         {"done", "t3", app::app::KitAction::load, "t3", "dusty-crates"}}) {
    std::string track = c.track;
    EXPECT_EQ(app::app::kit_action(c.stage, p, track, c.kit), c.want) << c.track << " " << c.kit;
    EXPECT_EQ(track, c.resolved);
  }
}

// The window's scale reaches the screen bucket as it is: fractional scales between the usual
// steps round by the scale itself, not by a percentage cut short.
TEST(OnboardingRules, TheScreenReportKeepsTheScaleAndIsSentOnChange) {
  app::app::FirstRunNotes notes;
  struct Case {
    float scale, width;
    std::string_view scale_bucket, width_bucket;
  };
  for (const Case& c : std::vector<Case>{{1.125f, 1440, "1.25", "1440-1679"},
                                         {1.375f, 1919.5f, "1.5", "1680-1919"},
                                         {2.0f, 0, "2", "unknown"}}) {
    EXPECT_TRUE(app::app::note_screen(notes, c.scale, c.width)) << c.scale;
    EXPECT_FALSE(app::app::note_screen(notes, c.scale, c.width)) << c.scale;
    const analytics::insight::Context got = analytics::insight::context();
    EXPECT_EQ(got.screen_scale_bucket, c.scale_bucket) << c.scale;
    EXPECT_EQ(got.screen_bucket, c.width_bucket) << c.width;
  }
  // A change inside the same hundredth of scale and the same whole point of width is none.
  EXPECT_TRUE(app::app::note_screen(notes, 1.5f, 1440.25f));
  EXPECT_FALSE(app::app::note_screen(notes, 1.504f, 1440.75f));
  EXPECT_TRUE(app::app::note_screen(notes, 1.52f, 1440.75f));
  EXPECT_TRUE(app::app::note_screen(notes, 1.52f, 1441.0f));
}

TEST_F(Usage, StepsErrorsFirstsAndTheAudioIdentityAreCountedOnce) {
  app::app::note_onboarding_step("audio_ok");
  app::app::note_onboarding_step("audio_ok");
  app::app::note_error_shown("export failed: disk full", 10);
  app::app::note_error_shown("Export failed: no space", 69);  // same kind within 60 s
  app::app::note_error_shown("export failed: again", 71);
  app::app::note_error_shown("no audio output", 72);

  // Playing without being heard is no first play; the first heard frame is both firsts.
  app::app::FrameActivity quiet{2, true, false, false};
  EXPECT_FALSE(app::app::note_frame_activity(quiet, 3).first_play);
  app::app::FrameActivity heard{2, true, false, true};
  const app::app::ActivityNote firsts = app::app::note_frame_activity(heard, 5.5);
  EXPECT_TRUE(firsts.first_sound);
  EXPECT_TRUE(firsts.first_play);
  app::app::note_onboarding_step("first_play");
  EXPECT_FALSE(app::app::note_frame_activity(heard, 6).first_sound);
  EXPECT_FALSE(app::app::note_frame_activity(heard, 6).first_play);

  bool first = false;
  EXPECT_TRUE(app::app::note_project_key("alsa|48000", &first));
  EXPECT_TRUE(first);
  EXPECT_FALSE(app::app::note_project_key("alsa|48000", &first));
  EXPECT_TRUE(app::app::note_project_key("alsa|44100", &first));
  EXPECT_FALSE(first);
  app::app::record_audio_device({{"driver", "ALSA"},
                                 {"sample_rate", "44100"},
                                 {"buffer_size", "256"},
                                 {"input", ""},
                                 {"error", "busy"},
                                 {"phase", "change"}});

  // The beat's kit waits for its drum track; a beat without a kit leaves none waiting.
  EXPECT_TRUE(app::app::note_beat_started(notes, "t1", "basement-tape"));
  EXPECT_EQ(app::app::coach_hint(notes), "Press Space to hear your beat");
  const std::optional<app::app::KitAssignment> waiting = app::app::pending_kit(notes);
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(waiting->track, "t1");
  EXPECT_EQ(waiting->kit, "basement-tape");
  EXPECT_EQ(waiting->folder, "");
  app::app::note_sample_opened(notes);
  EXPECT_EQ(app::app::coach_hint(notes), "Press Space (or Play) to hear the sample session");
  EXPECT_FALSE(app::app::note_beat_started(notes, "t1", std::nullopt));
  EXPECT_FALSE(app::app::pending_kit(notes).has_value());
  app::app::end_usage_session(120);

  const std::vector<Json> got = received(10);
  EXPECT_EQ(names(got), (std::vector<std::string>{
                            "onboarding_step:audio_ok", "error_shown:export", "error_shown:export",
                            "error_shown:audio_no_device", "first_sound:", "onboarding_step:first_play",
                            "audio_device:", "onboarding_step:beat_started", "session_end:", "app_quit:"}));
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[4]["properties"]["seconds_since_launch_bucket"], "0-10s");
  const Json& device = got[6]["properties"];
  EXPECT_EQ(device["driver"], "alsa");
  EXPECT_EQ(device["sample_rate"], 44100);
  EXPECT_EQ(device["buffer_bucket"], "256");
  EXPECT_EQ(device["error_kind"], "busy");
  EXPECT_EQ(device["result"], "failed");
  EXPECT_EQ(device["when"], "change");
  EXPECT_EQ(device["has_input"], false);
  EXPECT_EQ(got[7]["properties"]["kit"], "basement-tape");
  EXPECT_EQ(got[8]["properties"]["minutes_bucket"], "2-5");
  EXPECT_EQ(got[8]["properties"]["did_play"], true);
  EXPECT_EQ(got[8]["properties"]["tracks_bucket"], "1-4");
}

// A sound the picker hands on to the sounds browser's add is counted once, as the picker's:
// the skip flag drops the next sound-added count and is cleared by it.
TEST_F(Usage, APickedSoundIsCountedOnceAndTheNextAddAgain) {
  app::app::skip_next_sound_use(notes, true);
  app::app::track_picker_use(false);
  app::app::track_sound_use(notes, "kit");  // the same pick: skipped
  app::app::track_sound_use(notes, "kit");  // a later add counts
  const std::vector<Json> got = received(2);
  EXPECT_EQ(names(got), (std::vector<std::string>{"feature_used:builtin", "feature_used:kit"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["properties"]["feature"], "plugin_picker_used");
  EXPECT_EQ(got[1]["properties"]["feature"], "sound_browser_add");
  EXPECT_EQ(got[1]["properties"]["via"], "ui");
}

// A view's events go through the application's sink and its sharing choice to the endpoint:
// a counted command and a shown error arrive while sharing is on; once the user turns it off
// nothing more leaves, and turning it on again starts over with a new install id.
TEST_F(Usage, AViewsEventsReachTheBatchOnlyWhileSharingIsOn) {
  test_support::TempDir dir;
  test_app::RecordedApp a;
  library::use_settings_file(*a.app->host, dir.path() / "settings.json");
  app::app::reset_consent();
  ASSERT_TRUE(app::app::load_consent(library::settings(*a.app->host), true));
  ASSERT_TRUE(app::app::save_usage_sharing(*a.app->host, true));
  const std::string first_id = *app::app::consent_record().install_id;
  (void)received(1);  // first_run
  service().clear();
  // Commands that change nothing here: the engine refuses them, which is not the point.
  auto view_acts = [&](const char* command) {
    app::app::AppSink sink(*a.app);
    sink.send(command, Json::object());
    sink.show_status("The project could not be saved: the disk is full", true);
    sink.show_status("Saved.", false);
  };
  view_acts("undo");
  std::vector<Json> got = received(2);
  EXPECT_EQ(names(got), (std::vector<std::string>{"feature_used:", "error_shown:file_save"}));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0]["properties"]["feature"], "undo");
  EXPECT_EQ(got[0]["properties"]["via"], "ui");
  EXPECT_EQ(got[0]["distinct_id"], first_id);

  // A minute of the window's frame clock is no minute since launch: the kind stays quiet.
  service().clear();
  a.app->frame_time += 61;
  app::app::AppSink(*a.app).show_status("The project could not be saved: the disk is full", true);
  (void)client().flush(500ms);
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(service().entries().empty());

  ASSERT_TRUE(app::app::save_usage_sharing(*a.app->host, false));
  service().clear();
  app::app::reset_usage_state();  // the error kind may be shown again at once
  view_acts("undo");
  (void)client().flush(500ms);
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(service().entries().empty());

  ASSERT_TRUE(app::app::save_usage_sharing(*a.app->host, true));
  const std::string second_id = *app::app::consent_record().install_id;
  EXPECT_NE(second_id, first_id);
  app::app::reset_usage_state();
  view_acts("takes_comp_auto");  // the client counts one feature at most every 10 s
  got = received(2);
  EXPECT_EQ(names(got), (std::vector<std::string>{"feature_used:", "error_shown:file_save"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1]["distinct_id"], second_id);
}

TEST_F(Usage, TheSharingChoiceIsSavedBesideTheOtherSettings) {
  test_support::TempDir dir;
  auto engine = setup::new_engine(48000);
  library::Host& host = *library::host_of(*engine);
  const fs::path file = dir.path() / "settings.json";
  library::use_settings_file(host, file);
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) { s.autosave_keep = 4; }));
  // The first run records sharing as on with a new install id and opens the notice.
  ASSERT_TRUE(app::app::load_consent(library::settings(host), true));
  EXPECT_TRUE(app::app::consent().show_notice);
  EXPECT_TRUE(app::app::consent().sharing);
  ASSERT_TRUE(app::app::consent_record().install_id);
  EXPECT_EQ(app::app::consent_record().install_id->size(), 36u);

  ASSERT_TRUE(app::app::save_usage_sharing(host, false));
  auto saved = [&] {
    std::ifstream in(file);
    return Json::parse(in);
  };
  EXPECT_EQ(saved()["analytics"]["enabled"], false);
  EXPECT_EQ(saved()["analytics"]["notice_seen"], true);
  EXPECT_FALSE(saved()["analytics"].contains("install_id"));  // the id goes with sharing
  EXPECT_EQ(saved()["autosave_keep"], 4);
  EXPECT_FALSE(app::app::consent().show_notice);

  // The next run reads it and does not ask again; a capture run never asks.
  app::app::load_consent(library::settings(host), true);
  EXPECT_FALSE(app::app::consent().show_notice);
  EXPECT_FALSE(app::app::consent().sharing);
  app::app::reset_consent();
  EXPECT_FALSE(app::app::load_consent(library::Settings::defaults(), false));
  EXPECT_FALSE(app::app::consent().show_notice);

  // A choice kept under the older key is read once and written back in the current form. It
  // carries no install id, so nothing can be sent and the card shows sharing off until it is
  // turned on, which makes the id.
  ASSERT_TRUE(library::change_settings(host, [](library::Settings& s) {
    s.extra["analytics"] = Json{{"consent", true}};
  }));
  EXPECT_FALSE(app::app::load_consent(library::settings(host), true));
  EXPECT_FALSE(app::app::consent().sharing);
  EXPECT_FALSE(app::app::consent().show_notice);
  ASSERT_TRUE(app::app::save_usage_sharing(host, true));
  EXPECT_TRUE(app::app::consent().sharing);
  EXPECT_FALSE(saved()["analytics"].contains("consent"));
  EXPECT_EQ(saved()["analytics"]["enabled"], true);
  EXPECT_EQ(saved()["analytics"]["install_id"].get<std::string>().size(), 36u);

  // A screenshot run's open notice is answered in memory only: the file stays as it was.
  const Json before = saved();
  app::app::load_test_consent({}, true);
  EXPECT_TRUE(app::app::consent().show_notice);
  ASSERT_TRUE(app::app::save_usage_sharing(host, false));
  EXPECT_FALSE(app::app::consent().show_notice);
  EXPECT_FALSE(app::app::consent().sharing);
  EXPECT_EQ(saved(), before);
}

TEST(Feedback, ATestRunSendsNothing) {
  app::feedback_ui::FeedbackState form;
  app::feedback_ui::reset_feedback(form, true);
  app::capture::fill_fixture_feedback(form, "feedback");
  ASSERT_TRUE(app::feedback_ui::send_feedback(form, nullptr));
  for (int i = 0; i < 500 && app::feedback_ui::feedback_status(form) == app::feedback_ui::Status::sending;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    app::feedback_ui::poll_feedback_result(form);
  }
  EXPECT_EQ(app::feedback_ui::feedback_status(form), app::feedback_ui::Status::failed);
  EXPECT_EQ(app::feedback_ui::feedback_failure(form), "Not sent: this is a test run.");
  app::feedback_ui::reset_feedback(form, true);
  app::capture::fill_fixture_feedback(form, "feedback-empty");
  EXPECT_FALSE(app::feedback_ui::send_feedback(form, nullptr)) << "an empty message cannot be sent";
}

class HostedDialogs : public Usage {
 protected:
  bool window_active(const char* name) {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    return w != nullptr && w->Active;
  }
  // One frame drawing `step`; reports which of the named windows were drawn.
  std::map<std::string, bool> frame(const std::function<void()>& step, app::shell::RawInput in = {}) {
    std::map<std::string, bool> seen;
    ui_.frame(in, [&](const app::views::Area&) {
      step();
      for (const char* n : {"privacy_modal##privacy_ask", "privacy_modal##privacy", "feedback_modal",
                            "cloud_modal", "play_coach", "no_sound_banner"})
        seen[n] = window_active(n);
    });
    return seen;
  }
  // Presses the item `label` of the window `window`: the pointer sweeps the window until the
  // item is hovered, then presses and releases there.
  void press(const std::function<void()>& step, const char* window, const char* label) {
    for (int i = 0; i < 3; ++i) frame(step);  // the card sizes itself to its contents
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr);
    const ImGuiID id = w->GetID(label);
    const ImRect r = w->Rect();
    for (float y = r.Min.y + 2; y < r.Max.y; y += 6)
      for (float x = r.Min.x + 4; x < r.Max.x; x += 12) {
        bool hit = false;
        ui_.frame({{test_app::move(x, y)}}, [&](const app::views::Area&) {
          step();
          hit = ImGui::GetCurrentContext()->HoveredId == id;
        });
        if (!hit) continue;
        frame(step, {{test_app::down(x, y)}});
        frame(step, {{test_app::up(x, y)}});
        return;
      }
    ADD_FAILURE() << "no item " << label;
  }
  // The horizontal extent over which the item `label` of `window` is hovered, on the first row
  // of the sweep that hovers it; none when it is nowhere.
  std::optional<std::pair<float, float>> hovered_span(const std::function<void()>& step, const char* window,
                                                      const char* label) {
    for (int i = 0; i < 3; ++i) frame(step);
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (w == nullptr) return std::nullopt;
    const ImGuiID id = w->GetID(label);
    const ImRect r = w->Rect();
    auto hovers = [&](float x, float y) {
      bool hit = false;
      ui_.frame({{test_app::move(x, y)}}, [&](const app::views::Area&) {
        step();
        hit = ImGui::GetCurrentContext()->HoveredId == id;
      });
      return hit;
    };
    for (float y = r.Min.y + 2; y < r.Max.y; y += 6)
      for (float x = r.Min.x + 4; x < r.Max.x; x += 12) {
        if (!hovers(x, y)) continue;
        float lo = x, hi = x;
        while (hovers(lo - 1, y)) lo -= 1;
        while (hovers(hi + 1, y)) hi += 1;
        return std::pair{lo, hi};
      }
    return std::nullopt;
  }
  test_app::HeadlessUi ui_{1200, 700};
};

// The footer buttons: "OK" at least 72 wide at the notice's right, "Turn it off" as wide as its
// label plus 28 and 8 points to the left of it; the dialog's "Done" as wide as "OK".
TEST_F(HostedDialogs, TheFooterButtonsSitRightToLeftAtTheirWidths) {
  test_app::RecordedApp a;
  app::app::reset_consent();
  app::app::load_consent(library::Settings::defaults(), true);
  app::app::request_privacy();
  auto step = [&] { app::app::privacy_step(*a.app); };
  const auto ok = hovered_span(step, "privacy_modal##privacy_ask", "OK");
  const auto off = hovered_span(step, "privacy_modal##privacy_ask", "Turn it off");
  ASSERT_TRUE(ok && off);
  // A span of whole points runs from the first to the last point inside: one short of the width.
  EXPECT_NEAR(ok->second - ok->first + 1, 72, 1);
  float label = 0;
  ui_.frame({}, [&](const app::views::Area&) { label = panels::widgets::text_width("Turn it off", 12); });
  EXPECT_NEAR(off->second - off->first + 1, std::max(label + 28, 72.0f), 1);
  EXPECT_NEAR(ok->first - off->second, 8, 1.5);
  press(step, "privacy_modal##privacy_ask", "OK");
  const auto done = hovered_span(step, "privacy_modal##privacy", "Done");
  ASSERT_TRUE(done);
  EXPECT_NEAR(done->second - done->first + 1, 72, 1);
}

// The failed send's box holds its whole text above the copy buttons: a short error on its one
// line, the unreachable service's two lines (ending in the support address) by growing.
TEST_F(HostedDialogs, TheFeedbackErrorBoxHoldsItsWholeTextAboveTheButtons) {
  namespace fb = app::feedback_ui;
  const std::uint32_t k_box_fill = IM_COL32(45, 35, 36, 255), k_text = IM_COL32(154, 160, 169, 255),
                      k_button = IM_COL32(42, 46, 51, 255);
  test_app::RecordingSink sink;
  std::optional<float> one_line_height;
  for (const char* error :
       {"Not sent: this is a test run.", "Could not reach Tembrix. Check your connection."}) {
    fb::FeedbackState form;
    fb::reset_feedback(form, true);
    app::capture::fill_fixture_feedback(form, "feedback-failed");
    fb::change_feedback(form,
                        [&](fb::FeedbackRecord& r, const std::optional<std::string>&) { r.failure = error; });
    for (int i = 0; i < 3; ++i) frame([&] { (void)fb::feedback_frame(form, sink, std::nullopt); });
    const std::vector<float> box = test_app::line_rows(k_box_fill);
    ASSERT_GE(box.size(), 2u) << error;
    const std::vector<float> text = test_app::line_rows(k_text, box.front(), box.back());
    const std::vector<float> buttons = test_app::line_rows(k_button, box.front(), box.back());
    ASSERT_FALSE(text.empty()) << error;
    ASSERT_FALSE(buttons.empty()) << error;
    EXPECT_LT(text.back(), buttons.front()) << error << ": a line of the error lies under the buttons";
    const float height = box.back() - box.front();
    if (!one_line_height)
      one_line_height = height;
    else
      EXPECT_NEAR(height - *one_line_height, 11.5f * 1.42f, 1) << "the box grows by the second line";
  }
}

TEST_F(HostedDialogs, TheNoticeComesFirstThenTheDialogWhichTheBackdropCloses) {
  test_app::RecordedApp a;
  app::app::reset_consent();
  app::app::load_consent(library::Settings::defaults(), true);
  app::app::run_menu_item(*a.app, "privacy");  // the application menu's "Privacy…"
  auto step = [&] { app::app::privacy_step(*a.app); };
  auto seen = frame(step);
  EXPECT_TRUE(seen["privacy_modal##privacy_ask"]);  // the notice comes first
  EXPECT_FALSE(seen["privacy_modal##privacy"]);
  // A click beside the notice does not answer it.
  frame(step, {{test_app::move(10, 10), test_app::down(10, 10)}});
  EXPECT_TRUE(frame(step, {{test_app::up(10, 10)}})["privacy_modal##privacy_ask"]);
  EXPECT_TRUE(app::app::consent().show_notice);
  press(step, "privacy_modal##privacy_ask", "OK");
  EXPECT_FALSE(app::app::consent().show_notice);
  EXPECT_TRUE(app::app::consent().show_privacy);
  seen = frame(step);
  EXPECT_FALSE(seen["privacy_modal##privacy_ask"]);
  EXPECT_TRUE(seen["privacy_modal##privacy"]);  // now the dialog
  // Its switch turns sharing off at once.
  press(step, "privacy_modal##privacy", "privacy_toggle");  // the On/Off pill
  EXPECT_FALSE(app::app::consent().sharing);
  // A click on the backdrop closes the dialog and clears the request.
  frame(step, {{test_app::move(10, 10), test_app::down(10, 10)}});
  frame(step, {{test_app::up(10, 10)}});
  EXPECT_FALSE(app::app::consent().show_privacy);
  EXPECT_FALSE(frame(step)["privacy_modal##privacy"]);
}

// Escape closes a hosted dialog: the key as the window's key map names it (GLFW's code).
TEST_F(HostedDialogs, EscapeClosesTheDialog) {
  test_app::RecordedApp a;
  app::app::request_privacy();
  auto step = [&] { app::app::privacy_step(*a.app); };
  ASSERT_TRUE(frame(step)["privacy_modal##privacy"]);
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = 256;
  io.KeysDown[256] = true;
  frame(step);
  io.KeysDown[256] = false;
  EXPECT_FALSE(app::app::consent().show_privacy);
  EXPECT_FALSE(frame(step)["privacy_modal##privacy"]);
}

// The notice as a view object, without the application: the answer goes to the save with the
// heard-from word; a failed save shows in its sink's status line and leaves the notice due.
TEST_F(HostedDialogs, PrivacyViewSavesTheAnswerAndReportsAFailureThroughItsSink) {
  struct StatusSink final : app::views::CommandSink {
    void send(std::string_view name, nlohmann::json, Reply) override { sent.emplace_back(name); }
    void send_threaded(std::string_view name, nlohmann::json, Reply) override { sent.emplace_back(name); }
    void show_status(std::string text, bool error) override { status.emplace_back(std::move(text), error); }
    std::vector<std::string> sent;
    std::vector<std::pair<std::string, bool>> status;
  } sink;
  app::app::reset_consent();
  app::app::load_consent(library::Settings::defaults(), true);
  app::app::PrivacyState privacy;
  std::vector<std::pair<bool, std::optional<std::string>>> saved;
  auto step = [&] {
    privacy.step(sink, app::app::consent(),
                 [&](bool on, const std::optional<std::string>& heard) -> util::Status {
                   saved.emplace_back(on, heard);
                   return util::fail("the disk is full");
                 });
  };
  press(step, "privacy_modal##privacy_ask", "chipheardfriend");
  EXPECT_EQ(privacy.heard_from, std::optional<std::string>("friend"));
  press(step, "privacy_modal##privacy_ask", "Turn it off");
  EXPECT_EQ(saved, (std::vector<std::pair<bool, std::optional<std::string>>>{{false, "friend"}}));
  EXPECT_FALSE(privacy.heard_from);  // forgotten once answered
  EXPECT_EQ(sink.status, (std::vector<std::pair<std::string, bool>>{
                             {"The privacy setting could not be saved: the disk is full", true}}));
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_TRUE(app::app::consent().show_notice);
}

// The whole road with the window wired, against a batch endpoint on 127.0.0.1: before the
// notice is answered events wait on disk and cloud calls carry no install id; "OK" with a
// heard-from word sends what waited and the heard_from event; turning sharing off in the
// dialog deletes the queue and sends nothing more.
TEST_F(HostedDialogs, NothingLeavesTheMachineBeforeTheNoticeIsAnswered) {
  test_support::TempDir dir;
  test_app::RecordedApp a;
  library::use_settings_file(*a.app->host, dir.path() / "settings.json");
  auto install_header = [] {
    net::HttpRequest request;
    ::cloud::headers(request);
    for (const auto& [name, value] : request.headers)
      if (name == "x-tembrix-install") return std::optional<std::string>(value);
    return std::optional<std::string>();
  };
  // A first run from here on: what the fixture's run sent is gone.
  ASSERT_TRUE(service().wait_entries(2));
  client().stop_and_forget();
  service().clear();

  app::app::reset_consent();
  ASSERT_TRUE(app::app::load_consent(library::settings(*a.app->host), true));
  ASSERT_TRUE(app::app::consent().show_notice);
  EXPECT_TRUE(client().running());
  app::app::note_onboarding_step("audio_ok");
  EXPECT_TRUE(client().flush(2000ms));
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(service().entries().empty());
  EXPECT_FALSE(install_header());
  EXPECT_FALSE(tal::read_lines(tal::queue_path(client().options())).empty());  // waiting on disk

  auto step = [&] { app::app::privacy_step(*a.app); };
  press(step, "privacy_modal##privacy_ask", "chipheardfriend");
  press(step, "privacy_modal##privacy_ask", "OK");
  ASSERT_TRUE(service().wait_entries(5));
  std::vector<std::string> names;
  for (const Json& e : service().entries()) names.push_back(e.value("event", ""));
  EXPECT_EQ(names, (std::vector<std::string>{"daily_active", "app_launched", "first_run", "onboarding_step",
                                             "heard_from"}));
  EXPECT_EQ(install_header(), app::app::consent_record().install_id);

  app::app::request_privacy();
  press(step, "privacy_modal##privacy", "privacy_toggle");  // the On/Off pill
  EXPECT_FALSE(app::app::consent().sharing);
  EXPECT_FALSE(install_header());
  EXPECT_FALSE(fs::exists(tal::queue_path(client().options())));
  service().clear();
  app::app::note_onboarding_step("test_sound");
  (void)client().flush(500ms);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(service().entries().empty());
}

// The Library and Autosave dialog's cards act at once: the usage pill saves the opposite
// choice and the updates pill the automatic checks; after a test run's load the same clicks
// change what the cards show but write nothing, and Check Now starts no check.
TEST_F(HostedDialogs, TheLibraryCardsSaveTheirChoiceOutsideTestRuns) {
  test_support::TempDir dir;
  test_app::RecordedApp a;
  const fs::path file = dir.path() / "settings.json";
  library::use_settings_file(*a.app->host, file);
  auto step = [&] {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(560, 300));
    ImGui::Begin("cards");
    app::projects_ui::library_cards(app::app::AppViewIo(*a.app).io(), 520);
    ImGui::End();
  };
  auto saved = [&] {
    std::ifstream in(file);
    return Json::parse(in, nullptr, false);
  };
  namespace tu = update;
  app::app::reset_consent();
  ASSERT_TRUE(app::app::load_consent(library::settings(*a.app->host), true));
  (void)tu::create_update_state(tu::Prefs{}, false, "0.9.22");
  press(step, "cards", "lib_usage");
  EXPECT_FALSE(app::app::consent().sharing);
  EXPECT_EQ(saved()["analytics"]["enabled"], false);
  press(step, "cards", "lib_updates");
  EXPECT_FALSE(tu::update_view()->prefs.automatic);
  EXPECT_EQ(saved()["updates"]["auto"], false);

  const Json before = saved();
  library::Settings chosen = library::Settings::defaults();
  chosen.extra["analytics"] = Json{{"consent", true}, {"install_id", "0a1b2c3d-0000-4000-8000-000000000001"}};
  app::app::load_consent(chosen, false);
  ASSERT_TRUE(app::app::consent().sharing);
  (void)tu::create_update_state(tu::Prefs{}, true, "0.9.22");
  press(step, "cards", "lib_usage");
  EXPECT_FALSE(app::app::consent().sharing);
  press(step, "cards", "lib_updates");
  EXPECT_FALSE(tu::update_view()->prefs.automatic);
  EXPECT_EQ(saved(), before);
  press(step, "cards", "btnupdate_check_now");
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text, "Update checks are off in test runs.");
  EXPECT_FALSE(tu::update_view()->checking);
  tu::drop_update_state();
}

// Skip this version on the update card remembers the version in settings.json and sends
// update_skipped; the card then goes away at once.
TEST_F(HostedDialogs, SkippingAnUpdateIsSavedAndCounted) {
  namespace tu = update;
  test_support::TempDir dir;
  test_app::RecordedApp a;
  library::use_settings_file(*a.app->host, dir.path() / "settings.json");
  a.app->dt = 0.05;
  tu::Prefs prefs;
  prefs.last_run = "0.9.22";
  (void)tu::create_update_state(prefs, false, "0.9.22");
  tu::UpdateOffer offer = app::cloud_ui::sample_release_notes();
  offer.version = "1.0.0";
  (void)tu::apply_check_outcome(tu::outcome::Offer{offer}, true, "0.9.22", 5);
  auto step = [&] {
    app::cloud_ui::update_card_step(app::app::AppViewIo(*a.app).io(),
                                    app::cloud_ui::update_card_state(*a.app));
  };
  for (int i = 0; i < 5; ++i) frame(step);  // slides in
  ASSERT_TRUE(window_active("update_card"));
  press(step, "update_card", "btnupdate_btnSkip this version");
  std::ifstream in(dir.path() / "settings.json");
  EXPECT_EQ(Json::parse(in, nullptr, false)["updates"]["skip"], "1.0.0");
  frame(step);
  EXPECT_FALSE(window_active("update_card"));
  const std::vector<Json> got = received(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["event"], "update_skipped");
  tu::drop_update_state();
}

// The cloud service on a port of its own, named in the environment before the analytics
// service and the engine start their threads (every call reads the address anew).
class HostedFeedback : public HostedDialogs {
 protected:
  void SetUp() override {
    fake.post("/feedback", [this](const httplib::Request&, httplib::Response& res) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      res.set_content(R"({"id":"fb-9"})", "application/json");
    });
    env.set_before_threads("TEMBRIX_CLOUD", fake.base().c_str());
    HostedDialogs::SetUp();
    fake.listen();
  }
  cloud_test::FakeService fake{false};
  std::atomic<bool> release{false};  // the service holds its answer until the test lets it go
  platform_test::EnvGuard env;
};

TEST_F(HostedFeedback, FeedbackIsSentAndStaysOpenWhileSendingAndCloudClosesOnRequest) {
  test_app::RecordedApp a;
  auto step = [&] {
    app::feedback_ui::feedback_step(*a.app);
    app::cloud_ui::cloud_step(*a.app);
  };
  app::feedback_ui::FeedbackState& form = app::feedback_ui::form_of(*a.app);
  app::feedback_ui::reset_feedback(form, false);
  app::feedback_ui::open_feedback(form, std::string("  The loop button sticks.  "), "bug");
  app::feedback_ui::poll_feedback_result(form);  // no send running: nothing changes
  EXPECT_EQ(app::feedback_ui::feedback_status(form), app::feedback_ui::Status::idle);
  EXPECT_TRUE(frame(step)["feedback_modal"]);
  press(step, "feedback_modal", "fb_btnSend");
  EXPECT_EQ(app::feedback_ui::feedback_status(form), app::feedback_ui::Status::sending);
  // A click on the backdrop does not close the form while the send runs.
  frame(step, {{test_app::move(10, 10), test_app::down(10, 10)}});
  EXPECT_TRUE(frame(step, {{test_app::up(10, 10)}})["feedback_modal"]);
  release = true;
  for (int i = 0; i < 500 && app::feedback_ui::feedback_status(form) == app::feedback_ui::Status::sending;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame(step);
  }
  ASSERT_EQ(app::feedback_ui::feedback_status(form), app::feedback_ui::Status::sent)
      << app::feedback_ui::feedback_failure(form);
  const auto seen = fake.seen("/feedback");
  ASSERT_EQ(seen.size(), 1u);
  const Json body = Json::parse(seen[0].body);
  EXPECT_EQ(body["kind"], "bug");
  EXPECT_EQ(body["message"], "The loop button sticks.");
  EXPECT_EQ(body["source"], "app");
  EXPECT_FALSE(body.contains("email"));
  EXPECT_TRUE(body["app_version"].is_string());
  EXPECT_TRUE(body["os"].is_string());
  press(step, "feedback_modal", "fb_btnDone");
  EXPECT_FALSE(frame(step)["feedback_modal"]);

  app::cloud_ui::request_open_cloud(app::cloud_ui::store_of(*a.app));
  EXPECT_TRUE(frame(step)["cloud_modal"]);
  EXPECT_TRUE(frame(step)["cloud_modal"]);
  EXPECT_FALSE(app::cloud_ui::is_busy(app::cloud_ui::store_of(*a.app)));
  frame(step, {{test_app::move(10, 10), test_app::down(10, 10)}});
  frame(step, {{test_app::up(10, 10)}});
  EXPECT_FALSE(app::cloud_ui::is_panel_open(app::cloud_ui::store_of(*a.app)));
  EXPECT_FALSE(frame(step)["cloud_modal"]);
}

TEST_F(HostedDialogs, AudioStateIsReportedOnceAndThePlayCoachPointsAtPlay) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app.startup.bench.reset();  // a normal run
  SetUp();                    // sharing on, as a normal run reads it
  app::shell::FrameInfo info;
  info.width = 1200;
  info.height = 700;
  auto step = [&] {
    app::app::audio_watch_step(app, info);
    app::app::onboarding_step(app, info);
  };
  // A stream that failed with the output list known: no retry over it; one event and the step.
  app::app::audio_state(app).audio_devices =
      Json::parse(R"({"current": {"error": "Device busy", "driver": "alsa", "sample_rate": 48000},
                                      "outputs": ["Speakers"]})");
  frame(step);
  frame(step);
  std::vector<Json> events = received(3);
  EXPECT_EQ(names(events), (std::vector<std::string>{"audio_device:", "onboarding_step:audio_problem_shown",
                                                     "error_shown:audio_no_device"}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0]["properties"]["when"], "startup");
  EXPECT_EQ(events[0]["properties"]["error_kind"], "busy");
  EXPECT_EQ(events[0]["properties"]["sample_rate"], 48000);
  // The output comes back: one "change" event.
  app::app::audio_state(app).audio_devices =
      Json::parse(R"({"current": {"output": "Speakers", "driver": "alsa"}, "outputs": ["Speakers"]})");
  frame(step);
  frame(step);
  events = received(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events.back()["event"], "audio_device");
  EXPECT_EQ(events.back()["properties"]["when"], "change");
  EXPECT_EQ(events.back()["properties"]["error_kind"], "none");
  EXPECT_EQ(events.back()["properties"]["result"], "ok");

  // The coach needs a hint, a track and its target.
  app::app::set_coach_hint(app.shared_views.first_run, "Press Space to hear your beat");
  app::app::set_coach_target(app.shared_views.first_run, panels::Rect{400, 10, 430, 40});
  EXPECT_FALSE(frame(step)["play_coach"]);  // no track yet
  a.setup("track_add", {{"kind", "instrument"}, {"name", "Beat"}});
  EXPECT_TRUE(frame(step)["play_coach"]);
  ImGuiWindow* bubble = ImGui::FindWindowByName("play_coach");
  ASSERT_NE(bubble, nullptr);
  EXPECT_FLOAT_EQ(bubble->Pos.x, 415 - 18);
  EXPECT_FLOAT_EQ(bubble->Pos.y, 46);
  // A click on the bubble clears the hint.
  frame(step, {{test_app::move(420, 66), test_app::down(420, 66)}});
  frame(step, {{test_app::up(420, 66)}});
  EXPECT_EQ(app::app::coach_hint(app.shared_views.first_run), std::nullopt);
  EXPECT_FALSE(frame(step)["play_coach"]);
}

TEST(AssistantPanel, MoneyAndRailTexts) {
  const std::pair<double, const char*> amounts[] = {{0.0042, "$0.004"}, {0.25, "$0.250"}, {0.9949, "$0.995"},
                                                    {0.995, "$0.99"},   {0.996, "$1.00"}, {1.5, "$1.50"},
                                                    {12.3, "$12.30"}};
  for (const auto& [dollars, text] : amounts)
    EXPECT_EQ(app::layout::format_dollars(dollars), text) << dollars;
  EXPECT_EQ(app::views::assistant_rail_tip(true, false).rfind("The window is too narrow", 0), 0u);
  EXPECT_EQ(app::views::assistant_rail_tip(false, true),
            "Open the assistant: ask for changes in plain words.");
  EXPECT_EQ(app::views::assistant_rail_tip(false, false),
            "Open the assistant to connect it. Everything else works without it.");
  // The header's status: the stage while busy, whatever the connection.
  struct State {
    bool busy, connected, own_access;
    std::string_view text;
  };
  for (const State& s : {State{true, false, false, "Thinking"}, State{true, true, true, "Thinking"},
                         State{false, true, false, "Ready"}, State{false, false, true, "Not connected"},
                         State{false, false, false, "Not signed in"}})
    EXPECT_EQ(app::assistant::assistant_state_text(s.busy, "Thinking", s.connected, s.own_access), s.text)
        << s.busy << s.connected << s.own_access;
}

TEST_F(HostedDialogs, TheSqueezedRailOpensThePanelAndClosesTheLeftPanel) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  struct Case {
    bool squeezed, rail_flag, left_stays;
  };
  for (const Case& c : {Case{true, false, false}, Case{false, true, true}}) {
    app.regions.squeezed = c.squeezed;
    app.panels.rail = c.rail_flag;
    app.panels.sounds_open = true;
    bool& focus = app::assistant::assistant_panel(app.view_table).record().focus_composer;
    focus = false;
    auto draw = [&] {
      app::views::assistant_rail(app::app::AppViewIo(app).io(),
                                 {{1100, 50, 1144, 650}, {1100, 50, 1144, 650}, ImGui::GetWindowDrawList()});
    };
    frame(draw, {{test_app::move(1120, 70)}});
    frame(draw, {{test_app::down(1120, 70)}});
    frame(draw, {{test_app::up(1120, 70)}});
    EXPECT_FALSE(app.panels.rail) << c.squeezed;
    EXPECT_TRUE(app.panels.assistant_open);
    EXPECT_EQ(app.panels.sounds_open, c.left_stays) << c.squeezed;
    EXPECT_TRUE(focus) << "the composer takes the keyboard, " << c.squeezed;
  }
}

// "New" and "Settings" are accent chips: "Settings" fills with the accent while its page is
// open, and neither is ever the selectable pill's brown.
TEST_F(HostedDialogs, TheHeaderChipsAreAccentChips) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  auto& view = app::assistant::assistant_panel(app.view_table).record();
  const panels::Rect P{800, 50, 1200, 650};
  const float hy = P.top + 17;
  for (const bool settings : {false, true}) {
    view.open_settings = settings;
    auto draw = [&] {
      app::assistant::assistant_panel(app.view_table)
          .draw(app::app::AppViewIo(app).io(), {P, P, ImGui::GetWindowDrawList()});
    };
    frame(draw);
    frame(draw);
    EXPECT_EQ(test_app::painted(0xe3a545, P.right - 66, hy - 10, P.right - 8, hy + 10) > 0, settings);
    EXPECT_EQ(test_app::painted(0x534837, P.right - 110, hy - 10, P.right - 8, hy + 10), 0u) << settings;
  }
}

TEST(WrappedText, WrapsAtWordsWithItsLineHeight) {
  test_app::HeadlessUi ui(400, 300);
  ui.frame({}, [&](const app::views::Area&) {
    EXPECT_EQ(panels::widgets::paint_wrapped_text(nullptr, "", panels::theme::k_text, {0, 0}, 100, 12), 0);
    const float one =
        panels::widgets::paint_wrapped_text(nullptr, "word", panels::theme::k_text, {0, 0}, 100, 12);
    EXPECT_FLOAT_EQ(one, 12 * 1.42f);
    EXPECT_FLOAT_EQ(
        panels::widgets::paint_wrapped_text(nullptr, "a\nb", panels::theme::k_text, {0, 0}, 100, 12),
        2 * one);
    // A width below 10 wraps at 10: each word of two letters takes its own line.
    EXPECT_FLOAT_EQ(
        panels::widgets::paint_wrapped_text(nullptr, "ab cd ef", panels::theme::k_text, {0, 0}, 4, 12),
        panels::widgets::paint_wrapped_text(nullptr, "ab cd ef", panels::theme::k_text, {0, 0}, 10, 12));
    const float long_text = panels::widgets::paint_wrapped_text(
        nullptr, "one two three four five six seven eight nine ten", panels::theme::k_text, {0, 0}, 60, 12);
    EXPECT_GT(long_text, 2 * one);
  });
  // A word with a full stop inside it moves to the next line whole, rather than breaking after
  // the stop: nothing of it is left on the first line beyond "Email".
  namespace pw = panels::widgets;
  const float room = pw::text_width("Email support@tembrix.", 12) + 1;
  const float first = pw::text_width("Email", 12);
  ASSERT_LT(room, pw::text_width("Email support@tembrix.app", 12));
  ui.frame({}, [&](const app::views::Area&) {
    pw::paint_wrapped_text(ImGui::GetWindowDrawList(), "Email support@tembrix.app", panels::theme::k_text,
                           {10, 10}, room, 12);
  });
  EXPECT_GT(test_app::painted(0xd9dce1, 10, 10, 10 + first, 10 + 12), 0u);
  EXPECT_EQ(test_app::painted(0xd9dce1, 10 + first + 2, 10, 10 + room, 10 + 12), 0u);
  EXPECT_GT(test_app::painted(0xd9dce1, 10, 10 + 12 * 1.42f, 10 + room, 10 + 2 * 12 * 1.42f), 0u);
}

TEST(VideoViewer, TimeCornerIdentityAndTheFileFoundBesideTheProject) {
  // The playhead before the video's start shows its first picture, after its end the last.
  EXPECT_DOUBLE_EQ(app::video_ui::file_time(1.0, 4.0, 10.0), 0.0);
  EXPECT_DOUBLE_EQ(app::video_ui::file_time(6.5, 4.0, 10.0), 2.5);
  EXPECT_DOUBLE_EQ(app::video_ui::file_time(30.0, 4.0, 10.0), 10.0);
  EXPECT_EQ(app::video_ui::viewer_corner({0, 50, 1200, 700}, 320), (panels::Vec2{1200 - 12 - 320, 62}));

  test_support::TempDir dir;
  model::Project p;
  EXPECT_EQ(app::video_ui::video_key(p), "");
  EXPECT_FALSE(app::video_ui::resolve_video(p));
  p.video.emplace();
  p.video->path = "/nowhere/film.mp4";
  p.video->start = 2;
  const std::string key = app::video_ui::video_key(p);
  EXPECT_FALSE(key.empty());
  EXPECT_FALSE(app::video_ui::resolve_video(p));  // not there, and no project folder
  // A moved project finds its video by name in its own folder.
  p.path = dir.path().string();
  std::ofstream(dir.path() / "film.mp4") << "x";
  EXPECT_EQ(app::video_ui::resolve_video(p), dir.path() / "film.mp4");
  p.video->start = 3;
  EXPECT_NE(app::video_ui::video_key(p), key);  // moving the video is a new identity
}

}  // namespace
