// The cloud panel's state, its job messages and its jobs against a scripted cloud service on
// 127.0.0.1: listing and versions, backup with progress and cancel, restore, share, deletions,
// and a service that refuses, drops the connection or answers garbage.
#include "app/features/cloud/cloud_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/features/cloud/cloud_jobs.h"
#include "app/features/cloud/cloud_panel.h"
#include "engine/cloud/notes.h"
#include "engine/cloud/sigv4.h"
#include "engine/library/dates.h"
#include "engine/media/wav_writer.h"
#include "engine/platform/private_file.h"
#include "program/capture/cloud_fixture.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace cl = app::cloud_ui;

// A test run's start-up with the capture mode's samples of `word`.
void start_cloud_fixture(cl::CloudStore& store, std::string_view word) {
  // Initialise first, then fill: init_cloud_state clears what the previous word left behind, so
  // samples filled before it would be lost. FixtureModeStartsNothingAndKeepsItsSamples relies on
  // this when it goes from "cloud-" to "" on one store and expects no listing.
  cl::init_cloud_state(store, true);
  app::capture::fill_cloud_fixture(store, word);
}

namespace tas = ::cloud;
namespace tc = ::cloud;
using nlohmann::json;

// Pins how the row readers treat untrusted JSON: a row without a usable id or link is dropped,
// while a bad optional field falls back to a default and the row stays. The id table walks the
// bounds: 7 characters fail, 8 pass, 64 pass, 65 fail, and an upper-case letter or a leading dash
// fails at a good length.
TEST(CloudRows, ReadsRowsAndDropsThoseWithoutAUsableId) {
  struct IdCase {
    std::string id;
    bool kept;
  };
  for (const IdCase& c : std::vector<IdCase>{{"abcdefg", false},
                                             {"abcdefgh", true},
                                             {"abcDefgh", false},
                                             {"-abcdefgh", false},
                                             {std::string(64, 'a'), true},
                                             {std::string(65, 'a'), false}})
    EXPECT_EQ(cl::read_project_row(json{{"id", c.id}}).has_value(), c.kept) << c.id;
  // A missing name becomes "Untitled" and a negative size becomes 0. The snapshot count 2.0 also
  // becomes 0, because nlohmann::json stores it as a floating-point number and the reader takes
  // integers here.
  const auto untitled = cl::read_project_row(json{{"id", "abcdefgh"}, {"bytes", -3}, {"snapshots", 2.0}});
  ASSERT_TRUE(untitled);
  EXPECT_EQ(untitled->name, "Untitled");
  EXPECT_EQ(untitled->bytes, 0u);
  EXPECT_EQ(untitled->snapshots, 0u);
  // Names are cut, not refused: 300 characters come back as 120.
  EXPECT_EQ(cl::read_project_row(json{{"id", "abcdefgh"}, {"name", std::string(300, 'n')}})->name.size(),
            120u);
  EXPECT_EQ(cl::read_project_row(json{{"id", "abcdefgh"}, {"updated", "2026-12-12T14:05:00.5Z"}})->updated,
            cl::parse_timestamp("2026-12-12T14:05:00"));

  // A plain http address drops the whole link row. The one-letter id is not the reason, since the
  // next row has the same id and is kept.
  EXPECT_FALSE(cl::read_link_row(json{{"id", "l"}, {"url", "http://tembrix.app/s"}}));
  // Peaks are fitted into a byte one by one and keep their places: 300 becomes 255, -4 becomes 0,
  // and the text "a" becomes 0 instead of shortening the list. An integer is fine for seconds, but
  // download has to be a real JSON boolean, so 1 reads as false.
  const auto link = cl::read_link_row(json{
      {"id", "l"}, {"url", "https://x/s"}, {"peaks", {12, 300, -4, "a"}}, {"seconds", 3}, {"download", 1}});
  ASSERT_TRUE(link);
  EXPECT_EQ(link->peaks, (std::vector<std::uint8_t>{12, 255, 0, 0}));
  EXPECT_EQ(link->seconds, 3.0);
  EXPECT_FALSE(link->download);

  // Three entries give one version. The first has an id, so it stays and loses just its numeric
  // note; the second has no id and the third is not an object, so both go. An array in place of
  // the outer object gives an empty list.
  const auto versions =
      cl::read_versions(json{{"snapshots", {{{"id", "v1"}, {"note", 5}}, {{"note", "x"}}, 7}}});
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_FALSE(versions[0].note.has_value());
  EXPECT_TRUE(cl::read_versions(json::array()).empty());
}

TEST(CloudRows, TimestampsSizesAndDayWords) {
  // One day of 86400 seconds plus one second.
  EXPECT_EQ(cl::parse_timestamp("1970-01-02T00:00:01Z"), 86401);
  // Text after the whole seconds does not change the result: the fraction and the "+02:00" offset
  // read the same as no suffix.
  EXPECT_EQ(cl::parse_timestamp("2026-12-12T14:05:00"), cl::parse_timestamp("2026-12-12T14:05:00.999+02:00"));
  // Zero is the answer for anything unreadable, here a space in place of the "T", and also for
  // dates before 1970. Callers therefore cannot tell a bad timestamp from the epoch itself.
  EXPECT_EQ(cl::parse_timestamp("2026-12-12 14:05:00"), 0);
  EXPECT_EQ(cl::parse_timestamp("1969-12-31T23:59:59"), 0);
  EXPECT_EQ(cl::parse_timestamp("2026-1x-12T14:05:00"), 0);
  // A leap-year check: 2000 is divisible by 400, so 29 February exists and 1 March is 60 days
  // after 1 January. Counting 28 days in February would give a result 86400 too small.
  EXPECT_EQ(cl::parse_timestamp("2000-03-01T00:00:00"), 951868800);
  struct SizeCase {
    std::uint64_t bytes;
    const char* text;
  };
  // The unit is chosen from the byte count before rounding, so one byte short of 1 GB shows as
  // "1024 MB" and not "1 GB". Gigabytes carry one decimal, dropped when it is zero: 2190433321
  // bytes is about 2.04 GB and shows as "2 GB". A single byte reads "under 1 MB", which keeps it
  // apart from nothing at all.
  for (const SizeCase& c : std::vector<SizeCase>{{0, "0 MB"},
                                                 {1, "under 1 MB"},
                                                 {1048576, "1 MB"},
                                                 {1073741823, "1024 MB"},
                                                 {1073741824, "1 GB"},
                                                 {1610612736, "1.5 GB"},
                                                 {2190433321, "2 GB"}})
    EXPECT_EQ(cl::size_text(c.bytes), c.text) << c.bytes;
  // The done part is capped at the total, so 5 MB sent of 2 MB reads as 2 of 2.
  EXPECT_EQ(cl::transfer_text(5 << 20, 2 << 20), "2 MB of 2 MB");
  // Lower-cases the leading "Today" and "Yesterday" for use inside a sentence; a weekday name
  // keeps its capital, and an empty text passes through.
  EXPECT_EQ(cl::day_word_lower("Today 14:05"), "today 14:05");
  EXPECT_EQ(cl::day_word_lower("Yesterday 09:00"), "yesterday 09:00");
  EXPECT_EQ(cl::day_word_lower("Tuesday"), "Tuesday");
  EXPECT_EQ(cl::day_word_lower(""), "");
}

TEST(CloudRows, CloudLinks) {
  // Surrounding space, letter case and one trailing slash are forgiven. After that the match is
  // exact, so a second slash or a longer word such as "cloudy" is refused.
  EXPECT_TRUE(cl::is_cloud_link(" TEMBRIX://CLOUD/"));
  EXPECT_TRUE(cl::is_cloud_link("tembrix://cloud"));
  EXPECT_FALSE(cl::is_cloud_link(""));
  EXPECT_FALSE(cl::is_cloud_link("tembrix://cloud//"));
  EXPECT_FALSE(cl::is_cloud_link("tembrix://cloudy"));
}

// A clean state for each test, in a scratch settings folder, and the fake cloud.
struct CloudStateTest : cloud_test::CloudFixture {
  cl::CloudStore store;
  cl::JobEnv env;
  void SetUp() override {
    CloudFixture::SetUp();
    cl::init_cloud_state(store, false);
    // The client gets its token from this callback, so no sign-in takes place. The "tok" given
    // here is what ListingAndVersions finds in the Authorization header.
    env.client = tc::Client(fake.base(), [](bool) -> tas::Sent<std::string> { return std::string("tok"); });
  }
  // Waits for the next job message.
  cl::JobEvent next() {
    // Jobs post from their own threads, so the wait polls for up to 2000 rounds of 5 ms, about ten
    // seconds. On a timeout it records a failure and returns an error message, since GoogleTest's
    // fatal assertions cannot be used in a function that returns a value.
    for (int i = 0; i < 2000; ++i) {
      if (auto e = cl::poll_job_event(store)) return std::move(*e);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no job message";
    return cl::event::Message{true, "none"};
  }
  // Applies exactly one message. A test that starts two jobs, or one call that leads to two
  // requests, has to call this twice before it looks at the state.
  cl::ApplyOutputs apply_next() {
    cl::ApplyOutputs out;
    cl::apply_job_event(store, next(), out);
    return out;
  }
  template <class T>
  T get(const std::function<T(cl::CloudState&)>& f) {
    T out{};
    cl::with_state(store, [&](cl::CloudState& s) { out = f(s); });
    return out;
  }
  std::optional<cl::Notice> notice() {
    return get<std::optional<cl::Notice>>([](cl::CloudState& s) { return s.notice; });
  }
  // The listing's answer, replaceable between requests.
  std::mutex listing_mutex;
  // Status and body, written by the test and read on the fake server's threads, hence the mutex
  // above.
  std::pair<int, std::string> listing_answer;
  void serve_listing(std::string body, int status = 200) {
    std::lock_guard lock(listing_mutex);
    // Must be read before the answer is overwritten. An empty stored body means that no route is
    // registered yet, so the first body passed in has to be non-empty; later calls swap the answer
    // and keep the one handler.
    const bool first = listing_answer.second.empty();
    listing_answer = {status, std::move(body)};
    if (!first) return;
    fake.get("/v1/cloud", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(listing_mutex);
      res.status = listing_answer.first;
      res.set_content(listing_answer.second, "application/json");
    });
  }
};

TEST_F(CloudStateTest, OperationsOnAFreshState) {
  EXPECT_FALSE(cl::poll_job_event(store));
  EXPECT_TRUE(cl::needs_listing(store));
  // Two requests before the panel gets to act collapse into one: the first take returns true and
  // clears the request, the second finds nothing. Taking it does not close the panel.
  cl::request_open_cloud(store);
  cl::request_open_cloud(store);
  EXPECT_TRUE(cl::take_open_request(store));
  EXPECT_FALSE(cl::take_open_request(store));  // opened once: one listing
  EXPECT_TRUE(cl::is_panel_open(store));

  // Folders are compared as normalised paths, so a doubled or trailing slash is not a change of
  // project. Having no project at all does count as a change.
  cl::set_opened_project(store, std::filesystem::path("/music/Song"));
  EXPECT_FALSE(cl::project_changed(store, std::filesystem::path("/music//Song/")));
  EXPECT_TRUE(cl::project_changed(store, std::filesystem::path("/music/Other")));
  EXPECT_TRUE(cl::project_changed(store, std::nullopt));
  // The three answers are 0 for off, 1 for on, and 2 for a folder that is not the opened project,
  // whose setting is unknown to the state.
  EXPECT_EQ(cl::auto_backup_state(store, "/music/Song/"), 0);
  cl::set_auto_flag(store, true);
  EXPECT_EQ(cl::auto_backup_state(store, "/music/Song"), 1);
  EXPECT_EQ(cl::auto_backup_state(store, "/music/Other"), 2);

  // Quiet requests made while busy wait without a notice, and there is one waiting place: the
  // later "/b" replaces "/a". Cancelling empties it even though no job is running here.
  cl::notice_busy(store, "/a", "A", true);
  cl::notice_busy(store, "/b", "B", true);
  EXPECT_EQ((get<std::optional<std::pair<std::string, std::string>>>(
                [](cl::CloudState& s) { return s.pending_backup; })),
            (std::pair<std::string, std::string>{"/b", "B"}));
  EXPECT_FALSE(notice());
  cl::cancel_job(store);
  EXPECT_FALSE(get<bool>([](cl::CloudState& s) { return s.pending_backup.has_value(); }));

  // A share request waits while a job runs.
  cl::open_share_dialog(store, "Mix", std::string("/x.wav"), "/music/Song");
  auto progress = std::make_shared<cl::Progress>();
  cl::with_state(store, [](cl::CloudState& s) { s.note = "take two"; });
  // Starting the backup hands the note over and empties the field, so the same note is not sent
  // again with the next backup. The store now counts as busy, which is why the share request below
  // cannot be taken yet but still shows as pending.
  EXPECT_EQ(cl::start_backup_job(store, "Song", progress, false), "take two");
  EXPECT_EQ(get<std::string>([](cl::CloudState& s) { return s.note; }), "");
  EXPECT_FALSE(cl::take_share_request(store));
  EXPECT_TRUE(cl::has_pending_request(store));
  // Closing during the job keeps it running and its result slot empty.
  cl::close_panel(store);
  EXPECT_TRUE(cl::is_busy(store));
  // Cancelling just raises a flag in the Progress shared with the job. The job has to notice it
  // and end by itself.
  cl::cancel_job(store);
  EXPECT_TRUE(progress->cancel.load());
}

TEST_F(CloudStateTest, FixtureModeStartsNothingAndKeepsItsSamples) {
  start_cloud_fixture(store, "cloud-versions");
  // In fixture mode even an unrelated folder is not reported as a change, so nothing prompts a
  // reload that would replace the samples. Selecting a project likewise keeps its six sample
  // versions.
  EXPECT_FALSE(cl::project_changed(store, std::filesystem::path("/elsewhere")));
  EXPECT_FALSE(cl::needs_listing(store));
  cl::select_project(store, std::string("fixture-low-tide"));
  EXPECT_EQ(get<std::size_t>([](cl::CloudState& s) { return s.versions->rows.size(); }), 6u);
  cl::start_listing(store, env);
  cl::back_up_now(store, env, std::pair{std::filesystem::path(dir / "Song"), std::string("Song")}, false);
  EXPECT_FALSE(cl::is_busy(store));
  // Gives a job started by mistake time to post a message or reach the fake service; without the
  // pause the two checks below could pass too early.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(cl::poll_job_event(store));
  EXPECT_TRUE(fake.seen().empty());

  // Word matching is exact about case and the dash: "cloud-" fills a listing, while "cloudy",
  // "Cloud" and the empty word leave it unset. Each pass starts from a fresh state, so a listing
  // cannot carry over from the word before.
  for (const char* word : {"cloudy", "Cloud", "cloud-", ""}) {
    start_cloud_fixture(store, word);
    EXPECT_EQ(get<bool>([](cl::CloudState& s) { return s.listing.has_value(); }),
              std::string(word) == "cloud-")
        << word;
  }
  start_cloud_fixture(store, "cloud-confirm");
  EXPECT_TRUE(cl::has_pending_request(store));
  EXPECT_EQ(get<std::size_t>([](cl::CloudState& s) { return s.listing->projects.size(); }), 5u);
}

TEST_F(CloudStateTest, AJobEndingAfterItsPanelIsGoneReachesNoOtherPanel) {
  // The handler holds the reply until release is set, which fixes the order: the job starts, its
  // store is destroyed, and only then does the service answer. Both flags are atomic because the
  // server and job threads touch them.
  std::atomic<bool> release{false}, ended{false};
  fake.get("/v1/cloud", [&release](const httplib::Request&, httplib::Response& res) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    res.set_content(R"({"projects":[{"id":"song-0001"}]})", "application/json");
  });
  cl::JobEnv job_env = env;
  job_env.repaint = [&ended] { ended = true; };  // the job's last step, after its message
  auto gone = std::make_unique<cl::CloudStore>();
  cl::start_listing(*gone, job_env);
  gone.reset();  // the window closes while the job waits for the service
  release = true;
  // The wait is for the job's own last step, not for the reply. Checking the other store any
  // earlier would prove nothing, since the message might still be on its way.
  for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ended);
  EXPECT_FALSE(cl::poll_job_event(store)) << "the job's message reached another panel";
  EXPECT_FALSE(get<bool>([](cl::CloudState& s) { return s.listing_in_flight; }));
}

TEST_F(CloudStateTest, TheCloudNameIsReadTrimmedAndCutOutsideTestRuns) {
  std::filesystem::create_directories(dir / "settings");
  // Blank lines and spaces around the name are trimmed and the 200 characters are cut to 80. The
  // state is initialised again below because SetUp did so before this file existed.
  platform_test::write_file(dir / "settings" / "cloud-name.txt", "\n\n  " + std::string(200, 'n') + " \n");
  cl::init_cloud_state(store, false);
  EXPECT_EQ(get<std::string>([](cl::CloudState& s) { return s.cloud_name; }), std::string(80, 'n'));
  // The name file is still on disk, yet a fixture run shows an empty name: test runs do not pick
  // up the user's settings.
  start_cloud_fixture(store, "cloud");
  EXPECT_EQ(get<std::string>([](cl::CloudState& s) { return s.cloud_name; }), "");
  EXPECT_TRUE(cl::fixture_account(store).has_value());
}

TEST_F(CloudStateTest, ListingAndVersions) {
  // Mixes good and bad entries to check the row rules through a real request: "BAD" fails the id
  // rule, L2 is not https, and the used size of -1 becomes 0. One project and one link remain.
  serve_listing(R"({"projects":[{"id":"song-0001","name":"Song","snapshots":2},{"id":"BAD"}],
                    "links":[{"id":"L1","url":"https://t/s?l=L1"},{"id":"L2","url":"http://t"}],
                    "cap_bytes":100,"used_bytes":-1})");
  fake.get("/v1/cloud/projects/song-0001", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"snapshots":[{"id":"v2","at":"2026-12-12T14:05:00Z"},{"id":"v1"}]})",
                    "application/json");
  });
  // The reply carries no peaks for L1. They are filled in from this cache by link id, so the two
  // values put here must turn up in the listing below.
  cl::with_state(store, [](cl::CloudState& s) { s.peaks_cache.push_back({"L1", {9, 9}}); });
  // With a project selected, start_listing fetches its versions as well as the listing, hence two
  // messages to apply. The checks wait for both, so it does not matter which arrives first.
  cl::select_project(store, std::string("song-0001"));
  cl::start_listing(store, env);
  EXPECT_TRUE(get<bool>([](cl::CloudState& s) { return s.listing_in_flight; }));
  apply_next();
  apply_next();
  cl::with_state(store, [](cl::CloudState& s) {
    EXPECT_FALSE(s.listing_in_flight);
    ASSERT_TRUE(s.listing);
    ASSERT_EQ(s.listing->projects.size(), 1u);
    ASSERT_EQ(s.listing->links.size(), 1u);
    EXPECT_EQ(s.listing->links[0].peaks, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(s.listing->cap_bytes, 100u);
    EXPECT_EQ(s.listing->used_bytes, 0u);
    ASSERT_TRUE(s.versions);
    EXPECT_EQ(s.versions->rows.size(), 2u);
    EXPECT_EQ(s.fixture, false);
  });
  EXPECT_EQ(fake.seen("/v1/cloud").at(0).header("Authorization"), "Bearer tok");

  // A versions reply for a project no longer selected changes nothing.
  cl::select_project_job(store, env, std::string("song-0001"));
  // The selection is dropped while the versions request is under way. Its reply still arrives and
  // must be applied, but it no longer matches the selected project and is discarded.
  cl::select_project(store, std::nullopt);
  apply_next();
  EXPECT_FALSE(get<bool>([](cl::CloudState& s) { return s.versions.has_value(); }));

  // A listing without the selected project drops the selection.
  cl::select_project(store, std::string("gone-0001"));
  cl::start_listing(store, env);
  apply_next();
  apply_next();
  EXPECT_FALSE(cl::selected_project_id(store));
}

TEST_F(CloudStateTest, ARefusingDroppingOrGarbledServiceLeavesTheListAndShowsTheProblem) {
  serve_listing(R"({"projects":[{"id":"song-0001"}]})");
  cl::start_listing(store, env);
  apply_next();
  // Refused: the service's message, the old list stays.
  serve_listing(R"({"message":"The cloud is resting."})", 503);
  cl::start_listing(store, env);
  apply_next();
  // The second field says whether the notice is calm; false marks a problem. A refusal leaves the
  // earlier listing in place, so the one project is still there.
  EXPECT_EQ(notice(), (cl::Notice{"The cloud is resting.", false}));
  EXPECT_EQ(get<std::size_t>([](cl::CloudState& s) { return s.listing->projects.size(); }), 1u);
  // Garbage: an empty listing, no failure.
  serve_listing("<html>not json");
  cl::start_listing(store, env);
  apply_next();
  // A body that is not JSON but comes with status 200 counts as a success with no rows, so it
  // replaces the old listing, unlike the refusal above.
  EXPECT_EQ(get<std::size_t>([](cl::CloudState& s) { return s.listing->projects.size(); }), 0u);
  // A server that hangs up: the transport's text.
  cloud_test::DroppingServer dropping(0, "");
  env.client = tc::Client(dropping.base(), [](bool) -> tas::Sent<std::string> { return std::string("tok"); });
  cl::start_listing(store, env);
  apply_next();
  ASSERT_TRUE(notice());
  EXPECT_FALSE(notice()->calm);
  // The notice may still be the one left by the 503 answer, so its presence alone proves little;
  // the text shows that the transport failure replaced it.
  EXPECT_NE(notice()->text.find("Could not reach"), std::string::npos) << notice()->text;
}

// A saved project and the fake's backup endpoints; uploads can be held to cancel mid-way.
struct BackupJobTest : CloudStateTest {
  std::filesystem::path project;
  // Setting hold before a backup keeps the upload request open on the server thread, and held
  // tells the test that the upload has arrived. Together they give a point in the middle of a
  // transfer without relying on timing. A test must clear hold for the job to end.
  std::atomic<bool> hold{false};
  std::atomic<bool> held{false};
  std::atomic<bool> refuse_versions{false};
  void SetUp() override {
    CloudStateTest::SetUp();
    project = dir / "Song";
    std::filesystem::create_directories(project / "audio");
    platform_test::write_file(project / "project.json", R"({"name":"Song"})");
    platform_test::write_file(project / "audio" / "a.wav", std::string(3000, 'a'));
    fake.post("/v1/cloud/upload", [this](const httplib::Request& req, httplib::Response& res) {
      // Asks for every file the job lists, so nothing counts as already stored and each backup
      // really uploads. Starting from an explicit array keeps the answer a list even with no
      // files.
      json need = json::array();
      const json files = json::parse(req.body)["files"];
      for (const auto& f : files)
        need.push_back({{"sha", f["sha"]}, {"size", f["size"]}, {"url", fake.base() + "/blob/x"}});
      res.set_content(json{{"need", need}}.dump(), "application/json");
    });
    fake.put("/blob/x", [this](const httplib::Request&, httplib::Response&) {
      held = true;
      while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    fake.post("/v1/cloud/snapshots", [this](const httplib::Request&, httplib::Response& res) {
      if (refuse_versions) {
        res.status = 500;
        res.set_content(R"({"message":"No room."})", "application/json");
        return;
      }
      res.set_content(R"({"snapshot":"v1","project":"song-0001"})", "application/json");
    });
  }
  std::pair<std::filesystem::path, std::string> song() const { return {project, "Song"}; }
};

TEST_F(BackupJobTest, BacksUpWithTheNoteAndRefusesASecondJob) {
  cl::set_opened_project(store, project);
  cl::with_state(store, [](cl::CloudState& s) { s.note = "bridge done"; });
  hold = true;
  cl::back_up_now(store, env, song(), false);
  ASSERT_TRUE(cl::is_busy(store));
  // Keeps its own share of the Progress, so the stage can be read later without going back to
  // s.running, which goes away when the job's message is applied.
  std::shared_ptr<cl::Progress> progress =
      get<std::shared_ptr<cl::Progress>>([](cl::CloudState& s) { return s.running->progress; });
  // The same call made twice while busy differs by its last argument. Loud, it is refused with a
  // notice; quiet, it is stored as the pending backup and leaves that notice as it was.
  cl::back_up_now(store, env, song(), false);
  EXPECT_EQ(notice(),
            (cl::Notice{"Something is already running. Wait for it to finish, or cancel it.", false}));
  cl::back_up_now(store, env, song(), true);  // a quiet one waits
  for (int i = 0; i < 1000 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Stage 1 is the upload stage, the one job_detail words as "Uploading". The job cannot get past
  // it while hold is set.
  EXPECT_EQ(progress->stage.load(), 1);
  hold = false;
  const cl::ApplyOutputs out = apply_next();
  // Applying the message does not start the waiting backup itself. It sets backup_now for the
  // caller to act on, which is why the store is not busy straight afterwards.
  EXPECT_TRUE(out.backup_now);  // the waiting quiet backup goes next
  ASSERT_TRUE(out.toast);       // the panel is closed
  EXPECT_EQ(*out.toast, (std::pair<std::string, bool>{"Backed up Song to Tembrix Cloud", false}));
  EXPECT_FALSE(cl::is_busy(store));
  cl::with_state(store, [](cl::CloudState& s) {
    ASSERT_TRUE(s.result);
    EXPECT_NE(std::get<cl::result::Backup>(*s.result).summary.find("Song is backed up: under 1 MB uploaded."),
              std::string::npos);
    EXPECT_FALSE(s.opened_project->cloud_id.empty());
    EXPECT_TRUE(s.opened_project->last_backup_at.has_value());
  });
  EXPECT_EQ(json::parse(fake.seen("/v1/cloud/snapshots").at(0).body)["note"], "bridge done");
}

TEST_F(BackupJobTest, CancelledMidUploadIsACalmNoticeAndTheProjectIsUntouched) {
  const std::string before = platform_test::read_file(project / "project.json");
  hold = true;
  cl::request_open_cloud(store);
  cl::back_up_now(store, env, song(), false);
  for (int i = 0; i < 1000 && !held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The flag is raised while the upload is still held, and only then is the upload let go.
  // Releasing first would let the backup run to completion before the cancel was seen.
  cl::cancel_job(store);
  hold = false;
  const cl::ApplyOutputs out = apply_next();
  EXPECT_FALSE(out.toast);
  EXPECT_EQ(notice(), (cl::Notice{"Backup cancelled. What already uploaded is kept for next time.", true}));
  EXPECT_EQ(platform_test::read_file(project / "project.json"), before);
  // No version may be registered after a cancel, although one upload got through: uploaded content
  // is kept, but no snapshot refers to it.
  EXPECT_TRUE(fake.seen("/v1/cloud/snapshots").empty());
}

TEST_F(BackupJobTest, NoticesBeforeAnyJob) {
  cl::back_up_now(store, env, std::nullopt, false);
  EXPECT_EQ(notice()->text, "Save the project first: a backup needs its folder.");
  // A default JobEnv stands for a signed-out user. A loud backup explains itself, while a quiet
  // one says nothing; the notice is cleared in between so that an old text cannot hide a new one.
  cl::JobEnv signed_out;
  cl::back_up_now(store, signed_out, song(), false);
  EXPECT_EQ(notice()->text, "Sign in to your Tembrix account to back up.");
  cl::clear_notice(store);
  cl::back_up_now(store, signed_out, song(), true);
  EXPECT_FALSE(notice());
  // Signed out, the other starts do nothing at all.
  cl::start_listing(store, signed_out);
  cl::restore_job(store, signed_out, "song-0001", "Song", "v1", std::string("/lib"));
  cl::download_switch(store, signed_out, "L1", true);
  EXPECT_FALSE(notice());
  EXPECT_FALSE(cl::is_busy(store));
  // Signed in this time, but without a library folder: the restore stops at a notice before any
  // request goes out, as the empty request log confirms.
  cl::restore_job(store, env, "song-0001", "Song", "v1", std::nullopt);
  EXPECT_EQ(notice()->text, "Choose where projects live first (Library and Autosave).");
  EXPECT_TRUE(fake.seen().empty());
}

TEST_F(BackupJobTest, AFailedQuietBackupToastsOnlyWhileThePanelIsClosed) {
  refuse_versions = true;
  // Closed has to come first, because the panel stays open once requested. The notice is set in
  // both passes; the toast is extra, for when the panel is not there to show it.
  for (const bool open : {false, true}) {
    if (open) cl::request_open_cloud(store);
    cl::back_up_now(store, env, song(), true);
    const cl::ApplyOutputs out = apply_next();
    EXPECT_EQ(notice(), (cl::Notice{"No room.", false}));
    EXPECT_EQ(out.toast.has_value(), !open);
    if (out.toast) {
      EXPECT_EQ(out.toast->first, "Cloud backup did not finish: No room.");
    }
  }
}

TEST(CloudApply, BackupSummaries) {
  cl::CloudStore store;
  tc::BackupReport nothing;
  nothing.project = "song-0001";
  nothing.too_big = {"a.wav", "b.wav"};
  cl::ApplyOutputs out;
  // Works without threads or a service: the events are built by hand and applied directly. This
  // report has uploaded nothing, so the summary says so, and files left out for their size are
  // still named.
  cl::apply_job_event(store, cl::event::BackupDone{"Song", nothing, false}, out);
  cl::with_state(store, [](cl::CloudState& s) {
    EXPECT_EQ(std::get<cl::result::Backup>(*s.result).summary,
              "Song is backed up. Nothing had changed, so nothing was uploaded. Left out (over 5 GB): a.wav, "
              "b.wav.");
  });
  // A backup ending while another waits asks for it, cancelled or not.
  cl::with_state(store, [](cl::CloudState& s) {
    s.pending_backup = std::pair<std::string, std::string>{"/a", "A"};
  });
  // A cancel arrives as a SendError with code 499. Even that ending must release the waiting
  // backup, or it would stay pending with no job left to trigger it.
  cl::ApplyOutputs cancelled;
  cl::apply_job_event(store, cl::event::BackupDone{"Song", tas::SendError{"Cancelled.", 499}, false},
                      cancelled);
  EXPECT_TRUE(cancelled.backup_now);
  // A share reply without "url" still copies (an empty text) and shows the card.
  cl::ApplyOutputs shared;
  cl::apply_job_event(store, cl::event::Shared{json{{"id", "L9"}}, "Mix", {1, 2}}, shared);
  EXPECT_EQ(shared.clipboard, std::optional<std::string>(""));
  EXPECT_TRUE(shared.refresh);
  cl::with_state(store, [](cl::CloudState& s) {
    EXPECT_EQ(std::get<cl::result::Share>(*s.result).link, "");
    EXPECT_EQ(s.peaks_cache.back().first, "L9");
  });
  // A deletion's empty success refreshes without a notice.
  cl::with_state(store, [](cl::CloudState& s) { s.notice.reset(); });
  cl::ApplyOutputs deleted;
  cl::apply_job_event(store, cl::event::Message{false, ""}, deleted);
  EXPECT_TRUE(deleted.refresh);
  cl::with_state(store, [](cl::CloudState& s) { EXPECT_FALSE(s.notice); });
}

TEST_F(CloudStateTest, RestoreIntoANewFolder) {
  const std::string content = "{\"name\":\"Song\"}";
  fake.get("/v1/cloud/projects/song-0001/v1", [&](const httplib::Request&, httplib::Response& res) {
    // The hash and size are computed from the very content that /dl/p serves, so the manifest and
    // the download agree.
    res.set_content(json{{"files",
                          {{{"path", "project.json"},
                            {"sha", tas::sha256_hex(content)},
                            {"size", content.size()},
                            {"url", fake.base() + "/dl/p"}}}}}
                        .dump(),
                    "application/json");
  });
  fake.get("/dl/p",
           [&](const httplib::Request&, httplib::Response& res) { res.set_content(content, "x/y"); });
  const auto library = dir / "Library";
  std::filesystem::create_directories(library);
  cl::restore_job(store, env, "song-0001", "Song", "v1", library.string());
  // Stage 3 is the download stage and is set from the start of a restore. Reading s.running is
  // fine here because the job's message has not been applied yet.
  EXPECT_EQ(get<std::uint8_t>([](cl::CloudState& s) { return s.running->progress->stage.load(); }), 3);
  apply_next();
  cl::with_state(store, [&](cl::CloudState& s) {
    ASSERT_TRUE(s.result) << (s.notice ? s.notice->text : "");
    const auto& r = std::get<cl::result::Restore>(*s.result);
    EXPECT_EQ(r.name, "Song");
    EXPECT_EQ(platform_test::read_file(r.folder / "project.json"), content);
    EXPECT_EQ(r.folder.parent_path(), library);
  });
}

TEST_F(CloudStateTest, SharingAWavSendsAListeningCopyAndSavesTheName) {
  fake.post("/v1/cloud/upload", [this](const httplib::Request& req, httplib::Response& res) {
    json need = json::array();
    const json files = json::parse(req.body)["files"];
    for (const auto& f : files)
      need.push_back({{"sha", f["sha"]}, {"size", f["size"]}, {"url", fake.base() + "/blob/s"}});
    res.set_content(json{{"need", need}}.dump(), "application/json");
  });
  fake.put("/blob/s", [](const httplib::Request&, httplib::Response&) {});
  fake.post("/v1/cloud/links", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id":"L7","url":"https://t/s?l=L7"})", "application/json");
  });
  const auto wav = dir / "mix.wav";
  std::vector<float> tone(4800);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * float(i));
  const std::span<const float> channels[] = {tone, tone};
  ASSERT_TRUE(media::write_wav(wav, channels, 16, 48000).ok());
  std::filesystem::create_directories(dir / "settings");
  // A name of spaces falls back to "Untitled mix" as the job's label. The name set on the next
  // line is the sharer's: it is trimmed to "Sam", sent as "by" and saved for next time.
  cl::open_share_dialog(store, "   ", wav.string(), dir / "elsewhere");
  cl::with_state(store, [](cl::CloudState& s) { s.share_request->name = "  Sam "; });
  cl::share_job(store, env);
  EXPECT_EQ(get<std::string>([](cl::CloudState& s) { return s.running->label; }), "Untitled mix");
  const cl::ApplyOutputs out = apply_next();
  EXPECT_EQ(out.clipboard, std::optional<std::string>("https://t/s?l=L7"));
  const json body = json::parse(fake.seen("/v1/cloud/links").at(0).body);
  EXPECT_EQ(body["by"], "Sam");
  EXPECT_EQ(platform_test::read_file(dir / "settings" / "cloud-name.txt"), "Sam");
  // No listening copy is left behind in this user's own temporary folder.
  const auto own = platform::private_temp_dir();
  ASSERT_TRUE(own.ok()) << own.error();
  // The process id in the prefix limits the check to copies made by this run, so another process
  // sharing the folder cannot make it fail.
  for (const auto& e : std::filesystem::directory_iterator(*own))
    EXPECT_FALSE(
        e.path().filename().string().starts_with("tembrix-share-" + std::to_string(::getpid()) + "-"));
  cl::with_state(store, [](cl::CloudState& s) { EXPECT_EQ(s.peaks_cache.back().second.size(), 600u); });

  // Cancelled before the upload: nothing more is sent.
  const std::size_t posts = fake.seen("/v1/cloud/links").size();
  cl::open_share_dialog(store, "Mix", wav.string(), dir.path());
  cl::share_job(store, env);
  cl::cancel_job(store);
  apply_next();
  EXPECT_EQ(fake.seen("/v1/cloud/links").size(), posts);
  EXPECT_EQ(notice(), (cl::Notice{"Sharing cancelled.", true}));
}

TEST_F(CloudStateTest, DeletionsAndTheDownloadSwitch) {
  std::vector<std::string> deleted;
  std::mutex deleted_mutex;
  // One catch-all route records every deletion path, so the test can compare the addresses at the
  // end. L404 is the one refused, which covers the failure path.
  fake.del(R"(/v1/cloud/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(deleted_mutex);
    deleted.push_back(req.path);
    if (req.path.ends_with("/links/L404")) {
      res.status = 404;
      res.set_content(R"({"message":"That is not in your cloud."})", "application/json");
    } else {
      res.set_content("{}", "application/json");
    }
  });
  fake.post("/v1/cloud/links/L1", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  struct Case {
    cl::ConfirmRequest request;
    cl::event::Message want;
  };
  const std::vector<Case> cases = {
      {cl::confirm::DeleteVersion{"song-0001", "Song", "v1", 0},
       {false, "The version was deleted from your cloud."}},
      {cl::confirm::DeleteProject{"song-0001", "Song", 3},
       {false, "Song was deleted from your cloud. Your files on this computer were not touched."}},
      {cl::confirm::DeleteLink{"L1", "Mix"}, {false, "The link was deleted. It no longer plays for anyone."}},
      {cl::confirm::DeleteLink{"L404", "Mix"}, {true, "That is not in your cloud."}},
  };
  for (const Case& c : cases) {
    cl::select_project(store, std::string("song-0001"));
    cl::set_confirm_request(store, c.request);
    cl::confirm_deletion(store, env);
    // The list is marked as loading as soon as the deletion is confirmed, and a deleted project
    // loses its selection just as early, before the service has answered.
    EXPECT_TRUE(get<bool>([](cl::CloudState& s) { return s.listing_in_flight; }));
    if (std::holds_alternative<cl::confirm::DeleteProject>(c.request)) {
      EXPECT_FALSE(cl::selected_project_id(store));
    }
    // Uses next() and applies the event by hand so that the raw message can be checked first.
    // Waiting here in each pass also fixes the order of the recorded paths.
    const cl::JobEvent e = next();
    ASSERT_TRUE(std::holds_alternative<cl::event::Message>(e));
    const auto& m = std::get<cl::event::Message>(e);
    EXPECT_EQ(m.is_error, c.want.is_error);
    EXPECT_EQ(m.text, c.want.text);
    cl::ApplyOutputs out;
    cl::apply_job_event(store, e, out);
    // A success asks for a fresh listing and gives a calm notice. A failure shows the service's
    // text and asks for no refresh.
    EXPECT_EQ(out.refresh, !c.want.is_error);
    EXPECT_EQ(notice(), (cl::Notice{c.want.text, !c.want.is_error}));
  }
  EXPECT_EQ(deleted,
            (std::vector<std::string>{"/v1/cloud/projects/song-0001/v1", "/v1/cloud/projects/song-0001",
                                      "/v1/cloud/links/L1", "/v1/cloud/links/L404"}));

  cl::with_state(store, [](cl::CloudState& s) {
    s.listing = cl::Listing{};
    s.listing->links.push_back(cl::LinkRow{"L1", "https://t", "Mix", {}, 0, 0, false});
  });
  cl::download_switch(store, env, "L1", true);
  // The switch flips in the local row at once, before the reply; the refresh asked for afterwards
  // brings in the service's own view.
  EXPECT_TRUE(get<bool>([](cl::CloudState& s) { return s.listing->links[0].download; }));
  const cl::ApplyOutputs out = apply_next();
  EXPECT_TRUE(out.refresh);
  std::vector<std::string> posts;
  // The same path was deleted earlier in this test, so the log holds a DELETE too; filtering by
  // method leaves the one POST to compare.
  for (const auto& seen : fake.seen("/v1/cloud/links/L1"))
    if (seen.method == "POST") posts.push_back(seen.body);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(json::parse(posts[0]), json({{"download", true}}));
}

TEST_F(CloudStateTest, NotesFollowTheProjectAndTheAutoSwitch) {
  const auto project = dir / "Song";
  std::filesystem::create_directories(project);
  cl::auto_backup_switch(store, env, std::nullopt, true);  // no open project: nothing
  EXPECT_FALSE(cl::poll_job_event(store));
  cl::set_opened_project(store, project);
  cl::auto_backup_switch(store, env, project, true);
  // The state shows the switch as on before the job's message is applied. The notes file is
  // checked after that message, when the job has written it.
  EXPECT_EQ(cl::auto_backup_state(store, project), 1);
  apply_next();
  EXPECT_TRUE(tc::read_notes(project).auto_backup);
  cl::JobEnv signed_out;
  // Reading notes needs no account, since they live with the project folder. The switch written
  // above comes back, and the last backup time is absent because no backup has run.
  cl::read_notes_job(store, signed_out, project);
  apply_next();
  cl::with_state(store, [&](cl::CloudState& s) {
    ASSERT_TRUE(s.opened_project);
    EXPECT_EQ(s.opened_project->folder, project);
    EXPECT_TRUE(s.opened_project->auto_backup);
    EXPECT_FALSE(s.opened_project->last_backup_at);
  });
  // Without a project the opened project is cleared directly, so no message has to be applied
  // first.
  cl::read_notes_job(store, signed_out, std::nullopt);
  EXPECT_FALSE(get<bool>([](cl::CloudState& s) { return s.opened_project.has_value(); }));
}

TEST(CloudJobs, RestoreDateText) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The text is in local time, so the zone is fixed to UTC above: 1797084300 is then 14:05 on that
  // day. Hours and minutes are joined by a dot.
  EXPECT_EQ(cl::restore_date_text(1797084300), "2026-12-12 14.05");
}

TEST(CloudPanelTexts, DurationsOpensAndJobLines) {
  struct Dur {
    double seconds;
    const char* text;
  };
  // Seconds are rounded before being split into parts: 3599.6 becomes 3600 and reads "1:00:00",
  // where rounding last would give "59:60". Hours appear only when there are any, as 125 gives
  // "2:05".
  for (const Dur& d : std::vector<Dur>{{3725, "1:02:05"}, {125, "2:05"}, {3599.6, "1:00:00"}, {0, "0:00"}})
    EXPECT_EQ(cl::duration_text(d.seconds), d.text) << d.seconds;
  EXPECT_EQ(cl::opened_text(0), "not opened yet");
  EXPECT_EQ(cl::opened_text(1), "opened once");
  EXPECT_EQ(cl::opened_text(12), "opened 12 times");
  struct Line {
    cl::JobKind kind;
    std::uint8_t stage;
    std::uint64_t done, total;
    const char* text;
  };
  // The text depends on the stage and on whether the total is known. A backup in stage 0 changes
  // from "Looking" to "Reading files" once there is a total, and stage 1 with a total of 0 means
  // nothing to upload. A restore keeps its byte count even at 0 of 0, and 3 MB done of 2 MB is
  // capped.
  for (const Line& l :
       std::vector<Line>{{cl::JobKind::Share, 0, 0, 0, "Getting the mix ready\u2026"},
                         {cl::JobKind::Backup, 0, 0, 0, "Looking at what changed\u2026"},
                         {cl::JobKind::Backup, 0, 1 << 20, 2 << 20, "Reading files: 1 MB of 2 MB"},
                         {cl::JobKind::Backup, 1, 0, 0, "Nothing new to upload"},
                         {cl::JobKind::Backup, 1, 3 << 20, 2 << 20, "Uploading 2 MB of 2 MB"},
                         {cl::JobKind::Restore, 3, 0, 0, "Downloading 0 MB of 0 MB"},
                         {cl::JobKind::Backup, 2, 0, 0, "Saving\u2026"}})
    EXPECT_EQ(cl::job_detail(l.kind, l.stage, l.done, l.total), l.text);
}

TEST(CloudPanelTexts, ConfirmationsAndFolders) {
  // The cut at 23 characters ends just after the noun, enough to tell the singular "1 version"
  // from the plural "3 versions" checked next with 24.
  EXPECT_EQ(cl::confirm_texts(cl::confirm::DeleteProject{"p", "Song", 1}).text.substr(0, 23),
            "All 1 version of Song w");
  const cl::ConfirmTexts three = cl::confirm_texts(cl::confirm::DeleteProject{"p", "Song", 3});
  EXPECT_EQ(three.title, "Delete Song from your cloud?");
  EXPECT_EQ(three.text.substr(0, 24), "All 3 versions of Song w");
  EXPECT_EQ(three.confirm, "Delete from cloud");
  const cl::ConfirmTexts link = cl::confirm_texts(cl::confirm::DeleteLink{"l", "Mix 4"});
  EXPECT_EQ(link.text,
            "The link to Mix 4 will stop working for everyone who has it. The file on this computer is not "
            "touched.");
  // A version stamped with the current time must be described as "today", in lower case because it
  // stands in mid-sentence.
  const auto now = static_cast<std::int64_t>(library::now_secs());
  EXPECT_NE(cl::confirm_texts(cl::confirm::DeleteVersion{"p", "Song", "v", now}).text.find("from today "),
            std::string::npos);
  platform_test::EnvGuard env;
  // HOME is set to a known folder so that the shortening can be predicted: a path below it starts
  // with "~", and one elsewhere stays whole.
  env.set("HOME", "/home/sam");
  EXPECT_EQ(cl::home_short("/home/sam/Music/Song (restored)"), "~/Music/Song (restored)");
  EXPECT_EQ(cl::home_short("/srv/Song"), "/srv/Song");
}

}  // namespace
