/*
 * Drives the update state from scheduling through check results, the card, downloads and the first
 * start after an update. That state is shared by free functions without a handle, so each test
 * creates or drops it before relying on it. Most tests pass in both clocks, a running time in
 * seconds and a wall-clock time in whole seconds, and feed results in by hand, which keeps them
 * free of waiting. The last two use a local host and background work, and must keep calling
 * update_frame until the result turns up.
 */
#include "engine/update/state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "engine/net/fetch.h"
#include "tests/engine/update/update_host.h"

namespace {

namespace tu = update;
using namespace std::chrono_literals;

// Passed in wherever the state asks for the running version, so the expectations do not depend on
// the version of the build.
const std::string k_running = "0.9.22";

tu::UpdateOffer offer(const std::string& version) {
  tu::UpdateOffer o;
  o.version = version;
  o.url = "https://u.example/download/Tembrix-" + version + ".zip";
  o.sha256 = std::string(64, 'a');
  o.kind = tu::InstallKind::Portable;
  return o;
}

tu::UpdateEndpoint fake_endpoint() {
  return {"https://u.example/download/latest.json", "https://u.example/download/", true,
          tu::InstallKind::Portable};
}

// Sets last_run to the running version, so that this start does not count as the first one after
// an update. It replaces any state left by an earlier test.
void fresh(tu::Prefs prefs = {}, bool test_run = false) {
  prefs.last_run = k_running;
  (void)tu::create_update_state(prefs, test_run, k_running, fake_endpoint());
}

// The status by value: the view is a copy.
tu::UpdateStatus status_of(const std::optional<tu::UpdateView>& v) { return v->status; }

TEST(UpdateScheduling, SixSecondsAfterTheFirstLookThenOnceADay) {
  tu::drop_update_state();
  EXPECT_EQ(tu::auto_check_due(0), tu::Due::NoState);
  fresh();
  const std::uint64_t secs = 2000000;
  // The first call after creation fixes the starting point at 100.0, so the check falls due at
  // 106.0 and not at 105.9.
  EXPECT_EQ(tu::auto_check_due(100.0, secs), tu::Due::NotDue);
  EXPECT_EQ(tu::auto_check_due(105.9, secs), tu::Due::NotDue);
  EXPECT_EQ(tu::auto_check_due(106.0, secs), tu::Due::Due);
  // NaN must not start a check, although the state was already due at 106.0.
  EXPECT_EQ(tu::auto_check_due(NAN, secs), tu::Due::NotDue);

  // With secs = 2000000, a last check 86399 seconds ago is one second short of a day and 86400 is
  // enough. A last check in the future, as after the clock was set back, is due at once instead of
  // blocking until that time.
  const std::pair<std::uint64_t, tu::Due> checks[] = {
      {secs - 86399, tu::Due::NotDue}, {secs - 86400, tu::Due::Due}, {secs + 1, tu::Due::Due}};
  for (const auto& [last, due] : checks) {
    // By position: automatic checks on, time of the last check, skipped version, last run version,
    // pending version. fresh() overwrites the fourth.
    fresh(tu::Prefs{true, last, {}, {}, {}});
    // Sets the starting point to 0, so at 10 the six seconds are over and only the other
    // conditions decide.
    tu::auto_check_due(0, secs);
    EXPECT_EQ(tu::auto_check_due(10, secs), due) << last;
  }
  fresh(tu::Prefs{false, 0, {}, {}, {}});
  tu::auto_check_due(0, secs);
  EXPECT_EQ(tu::auto_check_due(10, secs), tu::Due::NotDue);
  // A test run makes no automatic check, even with default preferences and the waiting time over.
  fresh({}, true);
  tu::auto_check_due(0, secs);
  EXPECT_EQ(tu::auto_check_due(10, secs), tu::Due::NotDue);
}

TEST(UpdateScheduling, AFailedAutomaticCheckComesBackAnHourLater) {
  fresh();
  auto applied = tu::apply_check_outcome(tu::outcome::Problem{"could not reach u.example (x)"}, false,
                                         k_running, 1000000);
  ASSERT_TRUE(applied);
  // The stored time is moved back so that the daily rule gives a delay of one hour: 1000000 -
  // 86400 + 3600 = 917200, and 917200 + 86400 = 1003600, the first second at which it is due.
  EXPECT_EQ(applied->prefs.last_check, 917200u);
  // A failed automatic check stays silent; the failed manual one below produces an error line.
  EXPECT_FALSE(applied->line);
  tu::auto_check_due(0, 1003599);
  EXPECT_EQ(tu::auto_check_due(10, 1003599), tu::Due::NotDue);
  EXPECT_EQ(tu::auto_check_due(10, 1003600), tu::Due::Due);

  applied = tu::apply_check_outcome(tu::outcome::Problem{"boom"}, true, k_running, 2000000);
  // A failed manual check leaves the schedule untouched, while a successful one stores the current
  // time.
  EXPECT_EQ(applied->prefs.last_check, 917200u);
  EXPECT_EQ(applied->line, (tu::StatusLine{"Couldn't check for updates: boom.", true}));
  applied = tu::apply_check_outcome(tu::outcome::Nothing{}, true, k_running, 2000000);
  EXPECT_EQ(applied->prefs.last_check, 2000000u);
  EXPECT_EQ(applied->line, (tu::StatusLine{"Tembrix 0.9.22 is the newest version.", false}));
}

TEST(UpdateScheduling, OffersSkipsAndTheCard) {
  fresh();
  // An offer of the version already running is no update, so the state stays idle.
  auto applied = tu::apply_check_outcome(tu::outcome::Offer{offer("0.9.22")}, false, k_running, 5);
  EXPECT_TRUE(std::holds_alternative<tu::status::Idle>(status_of(tu::update_view())));
  applied = tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, false, k_running, 5);
  EXPECT_EQ(applied->newly_offered, "1.0.0");
  EXPECT_TRUE(std::holds_alternative<tu::status::Available>(status_of(tu::update_view())));
  // The same version found again is not reported as new, so a caller can announce each offer once.
  EXPECT_FALSE(
      tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, false, k_running, 5)->newly_offered);

  tu::hide_update_card();
  EXPECT_EQ(tu::auto_check_due(0, 5), tu::Due::NotDue);  // Later: the offer stays, no automatic check
  const tu::Prefs skipped = *tu::skip_offered_version();
  EXPECT_EQ(skipped.skip, "1.0.0");
  EXPECT_TRUE(std::holds_alternative<tu::status::Idle>(status_of(tu::update_view())));
  // An automatic check respects the skipped version but still records its time, 7.
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, false, k_running, 7);
  EXPECT_TRUE(std::holds_alternative<tu::status::Idle>(status_of(tu::update_view())));
  EXPECT_EQ(tu::update_view()->prefs.last_check, 7u);
  // A manual check overrides the skip and opens the card.
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, true, k_running, 8);
  EXPECT_TRUE(std::holds_alternative<tu::status::Available>(status_of(tu::update_view())));
  EXPECT_TRUE(tu::update_view()->card_open);
}

// The card never pops up during playback, stays up if it was open, and is away while recording.
TEST(UpdateScheduling, TheCardWaitsForAQuietTransport) {
  // The two arguments are playback and recording. update_card_visible is more than a query: a call
  // with both false opens a waiting card, and that changes the answer of later calls. The order of
  // the lines below therefore matters.
  fresh();
  EXPECT_EQ(tu::update_card_visible(false, false), false);  // nothing to show
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, false, k_running, 5);
  EXPECT_EQ(tu::update_card_visible(true, false), false);  // an automatic offer during playback
  EXPECT_FALSE(tu::update_view()->card_open);
  EXPECT_EQ(tu::update_card_visible(false, false), true);  // playback stopped: it opens
  EXPECT_EQ(tu::update_card_visible(true, false), true);   // and stays for the next playback
  EXPECT_EQ(tu::update_card_visible(true, true), false);   // gone while recording
  EXPECT_EQ(tu::update_card_visible(false, false), true);  // back when recording stops
  tu::hide_update_card();
  EXPECT_EQ(tu::update_card_visible(false, false), false);                          // Later
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.1")}, true, k_running, 6);  // a manual check
  EXPECT_EQ(tu::update_card_visible(true, false), true);
  tu::drop_update_state();
  // No value, as opposed to false, means that there is no state at all.
  EXPECT_EQ(tu::update_card_visible(false, false), std::nullopt);
}

TEST(UpdateScheduling, DownloadResultsMoveTheCard) {
  fresh({}, true);
  EXPECT_EQ(tu::check_now({}), (tu::StatusLine{"Update checks are off in test runs.", false}));
  // Without a download under way, a result is ignored and changes nothing.
  EXPECT_EQ(tu::apply_download_result(tu::DownloadFailure{}), tu::DownloadApplied::Ignored);
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.0")}, true, k_running, 5);
  // A test run shows the download but starts none.
  EXPECT_EQ(tu::start_download({}).size(), 1u);
  EXPECT_TRUE(std::holds_alternative<tu::status::Downloading>(status_of(tu::update_view())));
  EXPECT_FALSE(tu::check_now({}));  // opens the card, starts no check
  EXPECT_EQ(tu::apply_download_result(
                tu::DownloadFailure{tu::FailureKind::Rejected, "the download is larger than expected"}),
            tu::DownloadApplied::FailedRejected);
  const auto view = tu::update_view();
  const auto* failed = std::get_if<tu::status::Failed>(&view->status);
  ASSERT_NE(failed, nullptr);
  // The worker's message is turned into a sentence for display: capital first letter, full stop at
  // the end.
  EXPECT_EQ(failed->message, "The download is larger than expected.");
  ASSERT_TRUE(tu::download_request());  // Try Again keeps the offer

  // Puts the state into downloading without a worker, so the test can hand in each result itself.
  tu::begin_download(offer("1.0.0"), {});
  EXPECT_EQ(tu::apply_download_result(tu::DownloadFailure{tu::FailureKind::Cancelled, "cancelled"}),
            tu::DownloadApplied::Cancelled);
  // A cancelled download goes back to the offer instead of showing a failure.
  EXPECT_TRUE(std::holds_alternative<tu::status::Available>(status_of(tu::update_view())));
  tu::begin_download(offer("1.0.0"), {});
  // A check that was already running when the download began leaves the download alone, and
  // later its prepared install.
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.1")}, true, k_running, 6);
  EXPECT_TRUE(std::holds_alternative<tu::status::Downloading>(status_of(tu::update_view())));
  EXPECT_EQ(tu::apply_download_result(tu::PreparedInstall{}), tu::DownloadApplied::Done);
  tu::apply_check_outcome(tu::outcome::Offer{offer("1.0.1")}, false, k_running, 7);
  // The newer offer, 1.0.1, did not displace the install that was already prepared.
  EXPECT_TRUE(tu::ready_install());
  EXPECT_EQ(tu::set_pending_install(tu::PreparedInstall{}, "1.0.0")->pending, "1.0.0");
  // Taking the pending install also clears it, so it can be started only once.
  EXPECT_TRUE(tu::take_pending_install());
  EXPECT_FALSE(tu::take_pending_install());
  // A full stop is not doubled, and an empty message becomes just ".". The accented letter shows
  // that capitals work on UTF-8 characters, and the sharp s grows into two letters. The literals
  // are split because a hex escape would otherwise swallow a following "c" as another digit.
  for (const auto& [message, shown] : std::vector<std::pair<std::string, std::string>>{
           {"done.", "Done."},
           {"the download is larger than expected", "The download is larger than expected."},
           {"\xc3\xa9"
            "chec du t\xc3\xa9l\xc3\xa9"
            "chargement",
            "\xc3\x89"
            "chec du t\xc3\xa9l\xc3\xa9"
            "chargement."},
           {"\xc3\x9f", "SS."},
           {"", "."}})
    EXPECT_EQ(tu::sentence(message), shown) << message;
}

TEST(UpdateScheduling, AStartAfterAnUpdateIsRecognised) {
  // last_run differs from the running version, which marks the first start after an update. It
  // yields a line, a fact, a version to fetch notes for, and preferences to save.
  auto start =
      tu::create_update_state(tu::Prefs{true, 0, {}, "0.9.21", {}}, false, k_running, fake_endpoint());
  EXPECT_EQ(start.line, (tu::StatusLine{"Tembrix is now 0.9.22.", false}));
  ASSERT_EQ(start.facts.size(), 1u);
  EXPECT_EQ(start.facts[0], (tu::UpdateFact{tu::UpdateFact::Kind::Installed, "0.9.21", "0.9.22", {}}));
  EXPECT_EQ(start.notes, "0.9.22");
  ASSERT_TRUE(start.save);
  EXPECT_EQ(start.save->last_run, "0.9.22");

  // Here 0.9.23 was pending but 0.9.22 is still running, so the update did not take effect. The
  // saved preferences drop the pending version, so the next start does not repeat the error.
  start =
      tu::create_update_state(tu::Prefs{true, 0, {}, "0.9.22", "0.9.23"}, false, k_running, fake_endpoint());
  ASSERT_TRUE(start.line);
  EXPECT_TRUE(start.line->error);
  EXPECT_EQ(start.line->text.rfind("The update to Tembrix 0.9.23 did not finish.", 0), 0u);
  EXPECT_FALSE(start.save->pending);
  // With the same version as last time and nothing pending there is nothing to write.
  EXPECT_FALSE(
      tu::create_update_state(tu::Prefs{true, 0, {}, "0.9.22", {}}, false, k_running, fake_endpoint()).save);
}

// After a start with a new version its What's new is fetched on a thread and arrives with a
// frame; a test run fetches nothing.
TEST(UpdateScheduling, WhatsNewIsFetchedAfterAnUpdate) {
  update_test::UpdateHost host;
  ASSERT_TRUE(host.ok());
  host.put("latest.json",
           nlohmann::json{{"version", k_running}, {"notes", {"one", "two", "three", "four", "five", "six"}}}
               .dump());
  (void)tu::create_update_state(tu::Prefs{false, 0, {}, "0.9.21", {}}, true, k_running, host.endpoint());
  tu::spawn_whats_new_notes({}, k_running);
  // A request that must not happen cannot be waited for, so the test allows 200 ms in which a
  // wrongly started fetch would reach the host.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(host.requests(), 0);

  const tu::UpdateStartup start =
      tu::create_update_state(tu::Prefs{false, 0, {}, "0.9.21", {}}, false, k_running, host.endpoint());
  ASSERT_EQ(start.notes, k_running);
  std::atomic<int> repaints{0};
  tu::spawn_whats_new_notes([&] { ++repaints; }, *start.notes);
  // Waits at most 500 × 10 ms = 5 s and stops once the notes are there. The call to update_frame
  // is what takes them over; sleeping alone would never end the loop early.
  for (int i = 0; i < 500 && !tu::whats_new(); ++i) {
    std::this_thread::sleep_for(10ms);
    (void)tu::update_frame(0.0, k_running, {});
  }
  // The host serves six notes, of which five are kept.
  EXPECT_EQ(tu::whats_new(), (tu::WhatsNew{k_running, {"one", "two", "three", "four", "five"}}));
  EXPECT_EQ(repaints.load(), 1);
}

TEST(UpdateScheduling, TheFrameStartsTheCheckAndTakesItsOffer) {
  update_test::UpdateHost host;
  ASSERT_TRUE(host.ok());
  // Lies under the host's own download folder, so that the offer passes the address rule.
  const std::string zip = host.base() + "/download/Tembrix-9.0.0.zip";
  host.put("latest.json",
           nlohmann::json{{"version", "9.0.0"},
                          {"windows", {{"portable_url", zip}, {"portable_sha256", std::string(64, 'b')}}}}
               .dump());
  (void)tu::create_update_state(tu::Prefs{true, 0, {}, k_running, {}}, false, k_running, host.endpoint());
  std::atomic<int> repaints{0};
  const tu::Repaint repaint = [&] { ++repaints; };
  // The frame at 0.0 sets the starting point: at 5.9 no check may be running, and at 6.0 it
  // starts.
  EXPECT_TRUE(tu::update_frame(0.0, k_running, repaint).facts.empty());
  EXPECT_TRUE(tu::update_frame(5.9, k_running, repaint).facts.empty());
  EXPECT_FALSE(tu::update_view()->checking);
  tu::update_frame(6.0, k_running, repaint);
  EXPECT_TRUE(tu::update_view()->checking);
  tu::UpdateFrame frame;
  // Every pass overwrites frame, so the loop has to end with the first one that carries facts, or
  // they would be lost to the checks below.
  for (int i = 0; i < 500 && frame.facts.empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    frame = tu::update_frame(7.0, k_running, repaint);
  }
  ASSERT_EQ(frame.facts.size(), 1u);
  EXPECT_EQ(frame.facts[0], (tu::UpdateFact{tu::UpdateFact::Kind::Available, k_running, "9.0.0", {}}));
  ASSERT_TRUE(frame.save);
  // The preferences began with a last check of 0, so a positive value shows that the finished
  // check recorded its time.
  EXPECT_GT(frame.save->last_check, 0u);
  EXPECT_GE(repaints.load(), 1);
  const auto view = tu::update_view();
  const auto* available = std::get_if<tu::status::Available>(&view->status);
  ASSERT_NE(available, nullptr);
  EXPECT_EQ(available->offer.url, zip);
  EXPECT_FALSE(tu::update_view()->checking);
}

}  // namespace
