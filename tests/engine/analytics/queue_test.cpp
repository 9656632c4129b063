/*
 * Runs the on-disk analytics queue against real files in a temporary folder. Entries go in through
 * `queue_append`, one JSON value per line, and are checked with `read_lines` or drained by
 * `send_queue` into a transport that records posts in memory, so no test touches the network. The
 * remaining tests cover what surrounds the queue: its size limit, damaged files, failed writes,
 * the daily entry and the removal of all local data.
 */
#include "engine/analytics/queue.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/analytics/event.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ta = analytics;
namespace fs = std::filesystem;

// Keeps every body; fails the posts whose numbers (from 1) are listed.
class RecordingTransport : public ta::Transport {
 public:
  // Accepted posts only: a refused one leaves its address in `urls` but nothing here or in `raw`,
  // so the indexes match only as long as no post has failed.
  std::vector<nlohmann::json> bodies;
  std::vector<int> fail_posts;
  util::Status post(const std::string& url, const std::string& body) override {
    // Refused posts count too, so the numbers in `fail_posts` are those of attempts.
    const int n = ++posts_;
    urls.push_back(url);
    if (std::find(fail_posts.begin(), fail_posts.end(), n) != fail_posts.end()) return util::fail("refused");
    // Parsing throws on a malformed body, which fails the test that sent it.
    bodies.push_back(nlohmann::json::parse(body));
    raw.push_back(body);
    return {};
  }
  std::vector<std::string> urls, raw;

 private:
  int posts_ = 0;
};

class QueueFiles : public ::testing::Test {
 protected:
  test_support::TempDir dir_{"analytics-queue"};
  // Uses `dir_`, so it must stay declared after it: members are initialised in the order of their
  // declaration.
  ta::Options options_ = [this] {
    ta::Options o;
    o.dir = dir_ / "analytics";
    o.endpoint = "http://127.0.0.1:1/batch/";
    o.api_key = "phc_test";
    o.app_version = "0.9.22";
    return o;
  }();
  fs::path queue() const { return ta::queue_path(options_); }
  // Numbers start from 0 on each call, so the `n` of a line tells which entries were kept or sent.
  void fill(int n) {
    std::vector<nlohmann::json> values;
    for (int i = 0; i < n; ++i) values.push_back(nlohmann::json{{"n", i}});
    ta::queue_append(queue(), values, options_.max_queue);
  }
};

// 120 entries make posts of 50, 50 and 20, and the second one starts at entry 50. The file is
// deleted once all are sent.
TEST_F(QueueFiles, SendsInBatchesOfFiftyAndKeepsTheRestOnFailure) {
  fill(120);
  RecordingTransport ok;
  EXPECT_TRUE(ta::send_queue(options_, ok));
  ASSERT_EQ(ok.bodies.size(), 3u);
  EXPECT_EQ(ok.bodies[0]["batch"].size(), 50u);
  EXPECT_EQ(ok.bodies[1]["batch"].size(), 50u);
  EXPECT_EQ(ok.bodies[2]["batch"].size(), 20u);
  EXPECT_EQ(ok.bodies[1]["batch"][0]["n"], 50);
  EXPECT_EQ(ok.raw[0].rfind("{\"api_key\":\"phc_test\",\"batch\":[{\"n\":0},{\"n\":1}", 0), 0u);
  EXPECT_EQ(ok.urls[0], options_.endpoint);
  EXPECT_FALSE(fs::exists(queue()));

  fill(120);
  // A new transport, because the post numbers run on for the life of the object. With post 2
  // refused, the first 50 entries are gone and the other 70 stay, starting at entry 50.
  RecordingTransport second_fails;
  second_fails.fail_posts = {2};
  EXPECT_FALSE(ta::send_queue(options_, second_fails));
  const auto left = ta::read_lines(queue());
  ASSERT_EQ(left.size(), 70u);
  EXPECT_EQ(left.front(), "{\"n\":50}");
}

// The oldest lines make room. A full queue of 500 plus one loses entry 0; 499 plus three makes
// 502, so entries 0 and 1 go and 2 becomes the first.
TEST_F(QueueFiles, KeepsTheNewestLinesWithinItsBound) {
  fill(500);
  ta::queue_append(queue(), {nlohmann::json{{"n", 500}}}, options_.max_queue);
  auto lines = ta::read_lines(queue());
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "{\"n\":1}");
  fs::remove(queue());
  fill(499);
  ta::queue_append(queue(),
                   {nlohmann::json{{"n", 499}}, nlohmann::json{{"n", 500}}, nlohmann::json{{"n", 501}}},
                   options_.max_queue);
  lines = ta::read_lines(queue());
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front(), "{\"n\":2}");
  EXPECT_EQ(lines.back(), "{\"n\":501}");
}

TEST_F(QueueFiles, CorruptLinesAndFilesAreDroppedUnsent) {
  fs::create_directories(options_.dir);
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read. Among the blank and broken lines only one entry can be sent.
  std::ofstream(queue()) << "not json\r\n\n   \n{\"n\":1}\n{broken\n";
  RecordingTransport t;
  EXPECT_TRUE(ta::send_queue(options_, t));
  ASSERT_EQ(t.bodies.size(), 1u);
  EXPECT_EQ(t.bodies[0]["batch"], nlohmann::json::array({nlohmann::json{{"n", 1}}}));
  EXPECT_FALSE(fs::exists(queue()));

  // With no usable line there is nothing to post; that still counts as success and the file goes.
  std::ofstream(queue()) << "nope\n{\"a\n";
  RecordingTransport none;
  EXPECT_TRUE(ta::send_queue(options_, none));
  EXPECT_TRUE(none.bodies.empty());
  EXPECT_FALSE(fs::exists(queue()));

  // Not UTF-8: the whole file reads as empty, and the next append starts afresh.
  std::ofstream(queue(), std::ios::binary) << "{\"n\":1}\n\xff\xfe\n";
  EXPECT_TRUE(ta::read_lines(queue()).empty());
  fill(1);
  EXPECT_EQ(ta::read_lines(queue()), std::vector<std::string>{"{\"n\":0}"});
}

// The three old lines take 24 bytes and the rewritten queue would need more than 100, so a limit
// of 20 bytes stops the write. The signal has to be ignored first, since by default it ends the
// process instead of letting the write fail.
TEST_F(QueueFiles, AFullDiskKeepsTheOldQueue) {
  fill(3);
  const auto before = ta::read_lines(queue());
  // Writes past a small file-size limit fail as on a full disk.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tight = old;
  // Only the soft limit is lowered, which lets the test raise it again. The limit holds for the
  // whole process, so it is restored before the checks.
  tight.rlim_cur = 20;
  setrlimit(RLIMIT_FSIZE, &tight);
  fill(10);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(ta::read_lines(queue()), before);
  EXPECT_FALSE(fs::exists(options_.dir / "queue.tmp"));
}

TEST_F(QueueFiles, DailyActiveOncePerDay) {
  using namespace std::chrono;
  // Five seconds into day 20000, counted in whole days from the clock's epoch.
  const system_clock::time_point now = system_clock::time_point{} + seconds(20000 * 86400 + 5);
  fs::create_directories(options_.dir);
  const fs::path state = options_.dir / "state.json";
  // Only the integer 20000 counts as already reported today. The same value as a string or a
  // float, a missing key, broken JSON and a missing file all queue an entry, and the state file is
  // then written anew.
  const std::pair<const char*, bool> cases[] = {{"{\"day\":20000}", false},  {"{\"day\":\"20000\"}", true},
                                                {"{\"day\":20000.0}", true}, {"{\"other\":1}", true},
                                                {"garbage", true},           {nullptr, true}};
  for (const auto& [text, queues] : cases) {
    // Starts the row with no queue, so the number of lines shows what this call alone added.
    fs::remove(queue());
    if (text != nullptr) {
      std::ofstream(state) << text;
    } else {
      fs::remove(state);
    }
    EXPECT_EQ(ta::check_daily_active(options_, "id-7", now), queues) << (text ? text : "missing");
    const auto lines = ta::read_lines(queue());
    ASSERT_EQ(lines.size(), queues ? 1u : 0u);
    if (queues) {
      const auto entry = nlohmann::json::parse(lines[0]);
      EXPECT_EQ(entry["event"], "daily_active");
      EXPECT_EQ(entry["distinct_id"], "id-7");
      std::ifstream in(state);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"day\":20000}");
    }
  }
}

// The folder itself goes only when nothing else is in it: a file that does not belong to analytics
// stays and keeps the folder in place.
TEST_F(QueueFiles, ForgettingRemovesEveryFileAndAnEmptyFolder) {
  fill(2);
  fs::create_directories(options_.dir);
  for (const char* name : {"crash.jsonl", "crash.prev", "state.json", "queue.tmp"})
    std::ofstream(options_.dir / name) << "x";
  ta::remove_local_data(options_.dir);
  EXPECT_FALSE(fs::exists(options_.dir));
  fill(1);
  std::ofstream(options_.dir / "mine.txt") << "keep";
  ta::remove_local_data(options_.dir);
  EXPECT_TRUE(fs::exists(options_.dir / "mine.txt"));
  EXPECT_FALSE(fs::exists(queue()));
}

}  // namespace
