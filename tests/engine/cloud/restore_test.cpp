/*
 * Runs whole restores of a cloud version against a local fake and checks the folder that results,
 * or that none does. The fixture serves a listing whose entries point at blobs on the same server;
 * a test spoils the listing, a blob's content or its status, calls run, then looks at the error,
 * the request count, the progress and the parent folder. Tests that fail a download take a few
 * seconds each, because the client waits between its tries.
 */
#include "engine/cloud/restore.h"

#include <gtest/gtest.h>

#include "engine/cloud/sigv4.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
namespace tc = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;

TEST(RestoreNames, MakeSafeFreeFolders) {
  struct Case {
    std::string name, want;
  };
  // Separators and control characters become one hyphen each, so "a/b:c?" gives "a-b-c-". Spaces
  // and dots are trimmed from both ends, which leaves nothing of "..." and brings in the fallback
  // name. Long names are cut to 120 characters.
  for (const Case& c : std::vector<Case>{{"a/b:c?", "a-b-c-"},
                                         {"  .hidden.  ", "hidden"},
                                         {"...", "Restored project"},
                                         {"", "Restored project"},
                                         {"tab\there", "tab-here"},
                                         {std::string(130, 'x'), std::string(120, 'x')}})
    EXPECT_EQ(tc::folder_name(c.name), c.want) << c.name;
  platform_test::TempDir dir("cloud-restore");
  const std::string date = "2026-12-16 09.13";
  // The plain name is tried first, then the name with the date, then the dated name with a number
  // starting at 2. Creating each folder in turn forces the next choice.
  EXPECT_EQ(tc::restore_target(dir.path(), "My Song", date), dir / "My Song");
  std::filesystem::create_directory(dir / "My Song");
  EXPECT_EQ(tc::restore_target(dir.path(), "My Song", date), dir / "My Song (restored 2026-12-16 09.13)");
  std::filesystem::create_directory(dir / "My Song (restored 2026-12-16 09.13)");
  EXPECT_EQ(tc::restore_target(dir.path(), "My Song", date), dir / "My Song (restored 2026-12-16 09.13) 2");
}

// A cloud holding one version: files by content, served from "/blob/<name>".
struct RestoreFixture : CloudFixture {
  std::map<std::string, std::string> blobs = {{"a", "AAAA"}, {"b", "BB"}};
  std::map<std::string, int> status;          // a blob's answer other than 200
  std::map<std::string, std::string> served;  // what is sent in place of the stored content
  // Held by the handlers because indexing these maps can insert an entry, so even a lookup may
  // change them.
  std::mutex m;
  json listing;
  tc::Progress progress;

  void SetUp() override {
    CloudFixture::SetUp();
    fake.get(R"(/blob/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m);
      const std::string key = req.matches[1];
      if (status.count(key)) {
        res.status = status[key];
        res.set_content("no", "text/plain");
        return;
      }
      res.set_content(served.count(key) ? served[key] : blobs[key], "application/octet-stream");
    });
    fake.get("/v1/cloud/projects/p1/v1", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(m);
      res.set_content(listing.dump(), "application/json");
    });
    // Three of the four entries share the content of blob a, which lets one download serve them
    // all. The size of -1 stands for an unusable size, so the total is 4 + 2 + 4 + 0 = 10.
    listing = {{"files", json::array({entry("audio/a.wav", "a", 4), entry("project.json", "b", 2),
                                      entry("copies/a1.wav", "a", 4), entry("copies/a2.wav", "a", -1)})}};
  }
  json entry(const std::string& path, const std::string& blob, json size) {
    // The hash is taken from the stored content, so a test that puts other bytes in served gets a
    // mismatch.
    return {{"path", path},
            {"sha", ta::sha256_hex(blobs[blob])},
            {"url", fake.base() + "/blob/" + blob},
            {"size", size}};
  }
  tc::Client client() {
    return tc::Client(fake.base(), [](bool) -> ta::Sent<std::string> { return std::string("tok"); });
  }
  ta::Sent<std::filesystem::path> run() {
    return tc::restore(client(), "p1", "v1", "Song", dir / "parent", "2026-12-16 09.13", progress);
  }
  // Nothing but the parent folder and what the test put there.
  std::vector<std::string> leftovers() {
    std::vector<std::string> out;
    // With an error code the iterator does not throw when the parent folder is absent; the list is
    // simply empty.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / "parent", ec))
      out.push_back(e.path().filename());
    return out;
  }
};

TEST_F(RestoreFixture, DownloadsOnceAndCopiesTheRest) {
  auto got = run();
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(*got, dir / "parent" / "Song");
  EXPECT_EQ(platform_test::read_file(*got / "copies/a2.wav"), "AAAA");
  EXPECT_EQ(platform_test::read_file(*got / "project.json"), "BB");
  EXPECT_EQ(fake.seen("/blob/a").size(), 1u);
  EXPECT_EQ(progress.done.load(), 10u);  // the copy without a listed size counts as 0
  EXPECT_EQ(progress.total.load(), 10u);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"Song"});
}

TEST_F(RestoreFixture, RefusesUnsafeListsBeforeWriting) {
  // These cover absolute paths, empty, "." and ".." segments, a trailing slash, a drive letter,
  // backslashes and a control character. One such entry is enough to refuse the whole version.
  for (const char* path : {"/etc/x", "a//b", "a/../b", "./a", "a/", "C:\\x", "a\\b", "a\tb", ""}) {
    listing["files"][0]["path"] = path;
    EXPECT_EQ(run().error(),
              (ta::SendError{"This version has a file that cannot be restored safely. Nothing was written.",
                             0, false}))
        << path;
  }
  // The parent folder itself is made by a restore, so its absence shows that the paths were
  // checked before anything was created.
  EXPECT_FALSE(std::filesystem::exists(dir / "parent"));
  // A null, an empty array and a value that is not an array are all treated as a version without
  // files.
  for (const json& files : {json(), json::array(), json("x")}) {
    listing = {{"files", files}};
    EXPECT_EQ(run().error().message, "This version has no files.");
  }
  // An underscore is not accepted in a version id, and the answer is the same as for something
  // absent from the cloud.
  EXPECT_EQ(tc::restore(client(), "p1", "v_1", "Song", dir / "parent", "d", progress).error(),
            tc::not_in_cloud());
}

TEST_F(RestoreFixture, RetriesAndLeavesNothingHalfDone) {
  struct Case {
    std::function<void(RestoreFixture&)> break_it;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {[](RestoreFixture& f) { f.served["b"] = "XX"; }, "A downloaded file did not match what was stored."},
      {[](RestoreFixture& f) { f.status["b"] = 403; }, "The download was not accepted (403)."},
  };
  for (const auto& c : cases) {
    c.break_it(*this);
    const auto before = fake.seen("/blob/b").size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run().error(), (ta::SendError{c.reason + " Nothing was restored; try again.", 0, false}));
    // Three tries have two waits between them, together at least 2.4 seconds. A 403 is retried
    // just like content that does not match.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    EXPECT_EQ(fake.seen("/blob/b").size() - before, 3u);
    // Progress is shared by both cases, so reading 4 again the second time also shows that each
    // run starts its count afresh.
    EXPECT_EQ(progress.done.load(), 4u);  // only the file that arrived whole
    EXPECT_TRUE(leftovers().empty());
    // Without this the first fault would still be present in the next case, and in the cancelled
    // run after the loop.
    served.clear();
    status.clear();
  }
  // A run does not reset this flag, so setting it beforehand cancels the restore. The result has
  // status 499, unlike the failed downloads above, which have 0.
  progress.cancel = true;
  EXPECT_EQ(run().error(), (ta::SendError{"Cancelled.", 499, false}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(RestoreFixture, ADownloadCutOffByTheServerLeavesNoFolder) {
  struct Case {
    std::string reply, why;
  };
  // The first reply promises two bytes and sends one; the second sends a chunk but not the
  // zero-length chunk that ends a chunked body. For the second, the test fixes no wording for the
  // reason.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nB", "the body was cut off"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nB\r\n", ""},
  };
  for (const auto& c : cases) {
    // With 0 body bytes the server replies as soon as the request head is complete, then closes.
    // Each try therefore needs a new connection, and the connection count equals the number of
    // tries.
    cloud_test::DroppingServer dropper(0, c.reply);
    // Entry 1 is project.json; the other entries still download from the fake, so a restore that
    // is partly done has to be removed.
    listing["files"][1]["url"] = dropper.base() + "/blob/b";
    const auto start = std::chrono::steady_clock::now();
    auto got = run();
    ASSERT_FALSE(got.ok()) << c.reply;
    const std::string& message = got.error().message;
    const std::string want_start = "The download was interrupted (" + c.why;
    EXPECT_EQ(message.rfind(want_start, 0), 0u) << message;
    EXPECT_TRUE(message.ends_with("). Nothing was restored; try again.")) << message;
    EXPECT_EQ(got.error().status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    EXPECT_EQ(dropper.connections(), 3);
    EXPECT_TRUE(leftovers().empty()) << c.reply;
  }
}

// A cancel that comes while a download is under way stops it before any of the body is kept.
TEST_F(RestoreFixture, ACancelledDownloadKeepsNothing) {
  const std::filesystem::path to = dir / "one" / "a.wav";
  progress.cancel = true;
  const util::Status got = tc::download_file(fake.base() + "/blob/a", to, ta::sha256_hex("AAAA"), progress);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "Cancelled.");
  EXPECT_EQ(progress.done.load(), 0u);
  // Neither the final name nor the ".part" name beside it may exist after a cancel.
  EXPECT_FALSE(std::filesystem::exists(to));
  EXPECT_FALSE(std::filesystem::exists(dir / "one" / "a.wav.part"));
}

}  // namespace
