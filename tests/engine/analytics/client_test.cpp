#include "engine/analytics/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/engine/analytics/fake_service.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ta = analytics;
namespace ev = analytics::events;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AnalyticsClient : public ::testing::Test {
 protected:
  test_support::TempDir dir_{"analytics-client"};
  analytics_test::FakeService service_;
  ta::Options options(std::chrono::milliseconds flush = 50ms) {
    ta::Options o;
    o.dir = dir_ / "analytics";
    o.endpoint = service_.url();
    o.api_key = "phc_test";
    o.app_version = "0.9.22";
    o.flush_after = flush;
    o.retry_after = 400ms;
    return o;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : service_.entries()) out.push_back(e["event"]);
    return out;
  }
};

TEST_F(AnalyticsClient, SendsTrackedEventsInOrderAfterTheFlushDelay) {
  ta::Client client(options(), std::make_shared<ta::Http>());
  client.track(ev::AppLaunched{});  // before start: dropped
  client.start("id-1");
  client.track(ev::AppLaunched{});
  client.track(ev::ErrorShown{"export"});
  client.track(ev::FirstRun{});
  ASSERT_TRUE(service_.wait_entries(4));
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched", "error_shown", "first_run"}));
  const auto bodies = service_.bodies();
  EXPECT_EQ(bodies[0]["api_key"], "phc_test");
  for (const auto& e : service_.entries()) EXPECT_EQ(e["distinct_id"], "id-1");
  // Everything sent: the queue file is gone.
  EXPECT_TRUE(client.flush(2s));
  EXPECT_FALSE(fs::exists(ta::queue_path(client.options())));
}

TEST_F(AnalyticsClient, AFailedSendWaitsForTheRetryWhileAFlushTriesAtOnce) {
  service_.answer(503);
  // A pause no loaded machine outlasts between the refusal and the checks inside it.
  ta::Options o = options();
  o.retry_after = 30s;
  ta::Client client(o, std::make_shared<ta::Http>());
  client.start("id-2");
  client.track(ev::AppLaunched{});
  for (int i = 0; i < 500 && service_.refused() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(service_.refused(), 1);  // the automatic send has failed
  service_.answer(200);
  client.track(ev::FirstRun{});
  std::this_thread::sleep_for(100ms);  // within the retry pause: nothing more is posted
  EXPECT_TRUE(service_.entries().empty());
  EXPECT_EQ(ta::read_lines(ta::queue_path(client.options())).size(), 3u);
  ASSERT_TRUE(client.flush(2s));
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched", "first_run"}));
}

TEST_F(AnalyticsClient, RepeatedFeaturesWithinTenSecondsAreDropped) {
  ta::Client client(options(), std::make_shared<ta::Http>());
  client.start("id-3");
  const ev::FeatureUsed wav{{ta::FeatureKind::Export, ta::ExportKind::Wav}, ta::Via::Ui};
  client.track(wav);
  client.track(wav);
  client.track(ev::FeatureUsed{{ta::FeatureKind::Export, ta::ExportKind::Wav}, ta::Via::Assistant});
  client.track(ev::FeatureUsed{{ta::FeatureKind::Export, ta::ExportKind::Flac}, ta::Via::Ui});
  ASSERT_TRUE(client.flush(2s));
  int features = 0;
  for (const auto& e : service_.entries()) features += e["event"] == "feature_used";
  EXPECT_EQ(features, 3);
}

TEST_F(AnalyticsClient, ANewInstallIdReplacesTheWorker) {
  ta::Client client(options(10s), std::make_shared<ta::Http>());
  client.start("id-a");
  client.start("id-a");
  client.track(ev::AppLaunched{});
  ASSERT_TRUE(client.flush(2s));
  client.start("id-b");
  client.track(ev::FirstRun{});
  ASSERT_TRUE(client.flush(2s));
  const auto entries = service_.entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back()["distinct_id"], "id-b");
  EXPECT_EQ(entries.back()["event"], "first_run");
  int launched = 0;
  for (const auto& e : entries) launched += e["event"] == "app_launched" && e["distinct_id"] == "id-a";
  EXPECT_EQ(launched, 1);
}

TEST_F(AnalyticsClient, HeldClientQueuesButSendsNothingUntilReleased) {
  ta::Client client(options(), std::make_shared<ta::Http>());
  EXPECT_TRUE(client.flush(100ms));  // no worker
  client.hold_sending(true);
  client.start("id-4");
  client.track(ev::AppLaunched{});
  client.track(ev::FirstRun{});
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(client.flush(2s));
  EXPECT_TRUE(service_.bodies().empty());
  EXPECT_EQ(ta::read_lines(ta::queue_path(client.options())).size(), 3u);
  client.hold_sending(false);
  ASSERT_TRUE(service_.wait_entries(3));
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "app_launched", "first_run"}));
}

TEST_F(AnalyticsClient, ForgettingDeletesTheQueueAndDropsLaterEvents) {
  ta::Client client(options(10s), std::make_shared<ta::Http>());
  client.start("id-5");
  client.track(ev::AppLaunched{});
  client.flush(0ms);
  std::this_thread::sleep_for(50ms);
  client.stop_and_forget();
  client.track(ev::FirstRun{});
  std::this_thread::sleep_for(100ms);
  // The worker deletes the folder again once it has read the forget, after a send it had under
  // way rewrote the queue; on a loaded machine that can come later than the pause.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (fs::exists(client.options().dir) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(client.options().dir));
  EXPECT_FALSE(client.enabled());
  EXPECT_FALSE(client.running());
}

// Sharing turned off the moment it was turned on: the worker may begin only after the forget,
// and what it writes as it begins (the daily check, earlier crashes) must go with the rest.
TEST_F(AnalyticsClient, AForgetRightAfterTheStartLeavesNoFolder) {
  for (int round = 0; round < 50; ++round) {
    ta::Client client(options(10s), std::make_shared<ta::Http>());
    client.start("id-9");
    client.track(ev::AppLaunched{});
    client.stop_and_forget();
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (fs::exists(client.options().dir) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(fs::exists(client.options().dir)) << "round " << round;
  }
}

// A transport whose first post takes a while, as over a slow network.
class SlowFirstPost : public ta::Transport {
 public:
  std::atomic<int> posts{0};
  std::atomic<bool> slow_one_done{false};
  util::Status post(const std::string&, const std::string&) override {
    if (posts++ == 0) {
      std::this_thread::sleep_for(300ms);
      slow_one_done = true;
    }
    return {};
  }
};

TEST_F(AnalyticsClient, TurningSharingOffAndOnDuringASendKeepsTheNewQueue) {
  auto slow = std::make_shared<SlowFirstPost>();
  ta::Client client(options(10ms), slow);
  client.start("id-old");
  client.track(ev::AppLaunched{});
  for (int i = 0; i < 500 && slow->posts.load() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(slow->posts.load(), 1);  // the old worker is inside its first post
  client.stop_and_forget();
  client.hold_sending(true);
  client.start("id-new");
  for (int i = 0; i < 500 && !slow->slow_one_done.load(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);  // the old worker has finished its post and its forget
  const auto lines = ta::read_lines(ta::queue_path(client.options()));
  ASSERT_EQ(lines.size(), 1u);
  const auto entry = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(entry["event"], "daily_active");
  EXPECT_EQ(entry["distinct_id"], "id-new");
}

// A run that ends before its flush delay (killed, or crashing) leaves its events queued; the
// next start sends them, and the crash entry its crash left, on its first tick.
TEST_F(AnalyticsClient, ALaterStartSendsWhatEarlierRunsLeftAtOnce) {
  {
    ta::Client first(options(60s), std::make_shared<ta::Http>());
    first.start("id-7");
    first.track(ev::ErrorShown{"export"});
    for (int i = 0; i < 500 && ta::read_lines(ta::queue_path(first.options())).size() < 2; ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_EQ(ta::read_lines(ta::queue_path(first.options())).size(), 2u);  // daily_active, error_shown
  }
  std::ofstream(dir_ / "analytics" / "crash.jsonl")
      << R"({"distinct_id":"id-7","event":"crash","properties":{}})"
      << "\n";
  EXPECT_TRUE(service_.entries().empty());
  ta::Client next(options(60s), std::make_shared<ta::Http>());
  next.start("id-7");
  ASSERT_TRUE(service_.wait_entries(3, 3000ms)) << service_.entries().size();
  EXPECT_EQ(names(), (std::vector<std::string>{"daily_active", "error_shown", "crash"}));
  // What this run records waits for the flush delay as before.
  next.track(ev::FirstRun{});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(service_.entries().size(), 3u);
}

TEST_F(AnalyticsClient, ShutdownRecordsTheQuitAndSendsIt) {
  ta::Client never(options(), std::make_shared<ta::Http>());
  never.shutdown(200ms);  // never started: nothing
  ta::Client client(options(10s), std::make_shared<ta::Http>());
  client.start("id-6");
  client.shutdown(2s);
  const auto entries = service_.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1]["event"], "app_quit");
  EXPECT_EQ(entries[1]["properties"]["session_minutes"], 0);
  // The worker is gone: a later flush answers at once and a later event goes nowhere.
  EXPECT_FALSE(client.running());
  client.track(ev::FirstRun{});
  EXPECT_TRUE(client.flush(2s));
  EXPECT_EQ(service_.entries().size(), 2u);
}

}  // namespace

namespace {

TEST(AnalyticsOptions, EndpointAndFlushComeFromTheEnvironment) {
  setenv("TEMBRIX_ANALYTICS_URL", "http://127.0.0.1:5/batch/", 1);
  setenv("TEMBRIX_ANALYTICS_FLUSH_S", "0.25", 1);
  const ta::Options o = ta::Options::make("/x/analytics", "0.9.22");
  EXPECT_EQ(o.endpoint, "http://127.0.0.1:5/batch/");
  EXPECT_EQ(o.flush_after, 250ms);
  setenv("TEMBRIX_ANALYTICS_FLUSH_S", "soon", 1);
  EXPECT_EQ(ta::Options::make("/x", "1").flush_after, 30s);
  unsetenv("TEMBRIX_ANALYTICS_URL");
  unsetenv("TEMBRIX_ANALYTICS_FLUSH_S");
  const ta::Options d = ta::Options::make("/x", "1");
  EXPECT_TRUE(d.endpoint.ends_with("/batch/"));
  EXPECT_EQ(d.retry_after, 300s);
  EXPECT_EQ(d.max_queue, 500u);
}

}  // namespace
