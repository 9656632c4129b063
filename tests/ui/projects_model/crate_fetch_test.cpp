// The Salvage crate fetch: its status through a download, progress at most once per MiB, one
// fetch at a time, a new fetch after a failure, and the build without a crate service.
#include "ui/projects_model/crate_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

namespace sg = app::salvage_get;

bool wait_for(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class CrateFetch : public ::testing::Test {
 protected:
  std::shared_ptr<sg::CrateFetch> fetch = std::make_shared<sg::CrateFetch>();
};

TEST_F(CrateFetch, ProgressIsReportedPerMebibyte) {
  int repaints = 0;
  sg::ProgressReport report(*fetch, [&] { ++repaints; });
  constexpr std::uint64_t mib = 1u << 20;
  report(1000, 0);
  EXPECT_TRUE(std::holds_alternative<sg::Idle>(fetch->status()));  // less than a MiB: no report
  report(mib, 0);
  EXPECT_EQ(std::get<sg::Downloading>(fetch->status()), (sg::Downloading{mib, 0}));  // size unknown
  report(2 * mib - 1, 0);
  EXPECT_EQ(std::get<sg::Downloading>(fetch->status()).done, mib);
  report(2 * mib, 3 * mib);
  EXPECT_EQ(std::get<sg::Downloading>(fetch->status()), (sg::Downloading{2 * mib, 3 * mib}));
  report(2 * mib + 10, 2 * mib + 10);  // the whole archive, less than a MiB later
  EXPECT_TRUE(std::holds_alternative<sg::Installing>(fetch->status()));
  EXPECT_EQ(repaints, 3);
}

TEST_F(CrateFetch, OneFetchAtATimeThenDoneOrFailed) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> runs{0};
  fetch->set_download(
      [&](const std::string& address, const sg::ProgressFn& progress) -> util::Result<std::uint64_t> {
        ++runs;
        progress(2u << 20, 4u << 20);
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        if (address == "bad") return util::fail("the archive is damaged");
        return std::uint64_t{42};
      });
  std::atomic<int> repaints{0};
  ASSERT_TRUE(sg::request_crate(fetch, "good", [&] { ++repaints; }));
  ASSERT_TRUE(wait_for([this] { return std::holds_alternative<sg::Downloading>(fetch->status()); }));
  EXPECT_FALSE(sg::request_crate(fetch, "good", {}));  // still downloading: no second fetch
  {
    const std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(wait_for([this] { return std::holds_alternative<sg::Done>(fetch->status()); }));
  EXPECT_EQ(std::get<sg::Done>(fetch->status()).count, 42u);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_TRUE(wait_for([&] { return repaints.load() >= 2; }));

  // A fetch started without a repaint of its own (as the panels start it) asks the window.
  std::atomic<int> window_repaints{0};
  fetch->set_repaint([&] { ++window_repaints; });
  ASSERT_TRUE(sg::request_crate(fetch, "bad", {}));  // a new fetch after Done
  ASSERT_TRUE(wait_for([this] { return std::holds_alternative<sg::Failed>(fetch->status()); }));
  EXPECT_TRUE(wait_for([&] { return window_repaints.load() >= 2; }));  // its progress and outcome
  fetch->set_repaint({});
  EXPECT_EQ(std::get<sg::Failed>(fetch->status()).message, "Couldn't get the crate: the archive is damaged");
  ASSERT_TRUE(sg::request_crate(fetch, "good", {}));  // and after Failed
  ASSERT_TRUE(wait_for([this] { return std::holds_alternative<sg::Done>(fetch->status()); }));
  EXPECT_EQ(runs.load(), 3);
}

TEST_F(CrateFetch, WithoutACrateServiceTheFetchSaysSo) {
  ASSERT_TRUE(sg::request_crate(fetch, "https://example.invalid/crate.zip", {}));
  ASSERT_TRUE(wait_for([this] { return std::holds_alternative<sg::Failed>(fetch->status()); }));
  EXPECT_EQ(std::get<sg::Failed>(fetch->status()).message,
            "Couldn't get the crate: this build has no download service for the Salvage crate");
}

}  // namespace
