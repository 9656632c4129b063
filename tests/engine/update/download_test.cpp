/*
 * Runs the update download and its background workers against a local host that serves whatever
 * bytes a test puts under a file name. The fixture's offer always describes one fixed body, so a
 * test gets a mismatch by serving other bytes or by editing the offer. Direct downloads mostly go
 * to one folder "v", so a later run in the same test meets what an earlier run left there. The
 * workers choose their own folder from TMPDIR and answer through a channel, which the tests read
 * after the call has returned. The repaint ticker is the one piece run on a second thread, and its
 * checks depend on real time.
 */
#include "engine/update/download.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/net/fetch.h"
#include "engine/platform/private_file.h"
#include "engine/update/workers.h"
#include "tests/engine/update/update_host.h"

namespace {

namespace tu = update;
namespace fs = std::filesystem;
using Result = std::variant<fs::path, tu::DownloadFailure>;

// GoogleTest builds a new fixture object for each test, so the host, the folder, the counter and
// the cancel flag start fresh. An atomic cannot be copied, so download_update works on these very
// objects: a test can read the progress or set the flag from outside.
class UpdateDownload : public ::testing::Test {
 protected:
  update_test::UpdateHost host_;
  test_support::TempDir dir_{"update-download"};
  // 200000 + 3 = 200003 bytes, the expected size quoted in the wrong-size message below.
  std::string body_ = std::string(200000, 'z') + "end";
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> cancel_{false};

  // The name goes into the address unchanged, so a test can form a path such as "../x.zip".
  // Checksum and size describe body_ whatever the host serves under that name.
  tu::UpdateOffer offer(std::string name = "Tembrix-9.0.0.zip") {
    tu::UpdateOffer o;
    o.version = "9.0.0";
    o.url = host_.base() + "/download/" + name;
    o.sha256 = net::sha256_hex(body_);
    o.size = body_.size();
    o.kind = tu::InstallKind::Portable;
    return o;
  }
  // Nothing here creates "v"; the refusal test relies on that when it checks that the folder does
  // not exist.
  Result run(const tu::UpdateOffer& o) {
    return tu::download_update(host_.endpoint(), o, dir_ / "v", done_, cancel_);
  }
  // A success gives a placeholder text instead of an exception, so a wrong outcome shows up as a
  // readable string mismatch.
  static std::string failure(const Result& r) {
    const auto* f = std::get_if<tu::DownloadFailure>(&r);
    return f != nullptr ? f->message : "(downloaded)";
  }
  // std::get throws when the result holds a path, so the table test checks the alternative before
  // it calls this.
  static tu::FailureKind kind(const Result& r) { return std::get<tu::DownloadFailure>(r).kind; }
};

TEST_F(UpdateDownload, DownloadsVerifiesAndReusesAFinishedFile) {
  ASSERT_TRUE(host_.ok());
  host_.put("Tembrix-9.0.0.zip", body_);
  tu::UpdateOffer o = offer();
  // Builds the same digest in upper case. The download must still match it, so the comparison may
  // not depend on the case of the hex digits.
  o.sha256 = std::string(o.sha256.size(), ' ');
  for (std::size_t i = 0; i < o.sha256.size(); ++i)
    o.sha256[i] = static_cast<char>(std::toupper(offer().sha256[i]));
  Result r = run(o);
  ASSERT_TRUE(std::holds_alternative<fs::path>(r)) << failure(r);
  EXPECT_EQ(std::get<fs::path>(r), dir_ / "v" / "Tembrix-9.0.0.zip");
  EXPECT_EQ(fs::file_size(std::get<fs::path>(r)), body_.size());
  EXPECT_EQ(done_.load(), body_.size());
  EXPECT_FALSE(fs::exists(dir_ / "v" / "Tembrix-9.0.0.zip.part"));

  // The count is taken after the first download; the second run must add nothing to it, which
  // shows that the file on disk was accepted. The counter is cleared first, so the full size read
  // afterwards comes from the second run, although no bytes were transferred.
  const int requests = host_.requests();
  done_ = 0;
  EXPECT_TRUE(std::holds_alternative<fs::path>(run(o)));
  EXPECT_EQ(host_.requests(), requests);
  EXPECT_EQ(done_.load(), body_.size());

  // A final file with wrong content is replaced by a fresh download.
  std::ofstream(dir_ / "v" / "Tembrix-9.0.0.zip", std::ios::trunc) << "stale";
  EXPECT_TRUE(std::holds_alternative<fs::path>(run(o)));
  // Exactly one more request: the five bytes of "stale" fit neither the size nor the checksum, so
  // the file is fetched again.
  EXPECT_EQ(host_.requests(), requests + 1);
  EXPECT_EQ(fs::file_size(dir_ / "v" / "Tembrix-9.0.0.zip"), body_.size());
}

TEST_F(UpdateDownload, SizeAndChecksumErrorsLeaveNothingBehind) {
  ASSERT_TRUE(host_.ok());
  // The served sizes are 200004, 200002 and 200003 bytes against an expected 200003. The third has
  // the right length, so only its checksum can give it away. The fourth name in the table is never
  // put on the host, hence the 404.
  host_.put("long.zip", body_ + "!");
  host_.put("short.zip", body_.substr(1));
  host_.put("other.zip", std::string(body_.size(), 'q'));
  const std::tuple<const char*, std::string, tu::FailureKind> cases[] = {
      {"long.zip", "the download is larger than expected", tu::FailureKind::Rejected},
      {"short.zip", "the download has the wrong size (200002 bytes, expected 200003)",
       tu::FailureKind::Rejected},
      {"other.zip", "the download does not match its checksum", tu::FailureKind::Rejected},
      {"absent.zip", "the download did not start (HTTP 404)", tu::FailureKind::Transfer},
  };
  for (const auto& [name, message, k] : cases) {
    const Result r = run(offer(name));
    EXPECT_EQ(failure(r), message) << name;
    if (std::holds_alternative<tu::DownloadFailure>(r)) {
      EXPECT_EQ(kind(r), k) << name;
    }
    // Both names are checked, because a rejected download could remain as the partial file or
    // already carry its final name.
    EXPECT_FALSE(fs::exists(dir_ / "v" / (std::string(name) + ".part"))) << name;
    EXPECT_FALSE(fs::exists(dir_ / "v" / name)) << name;
  }
  // Size unknown: only the checksum decides.
  tu::UpdateOffer any = offer("long.zip");
  // Zero stands for an unknown size. The same 200004 bytes that were too large above now pass,
  // because the checksum was computed over them.
  any.size = 0;
  any.sha256 = net::sha256_hex(body_ + "!");
  EXPECT_TRUE(std::holds_alternative<fs::path>(run(any)));
  // Longer than what the HTTP client takes into memory by default: the download's own limit rules.
  const std::string big((std::size_t{10} << 20) + 1, 'b');
  // 10 × 1048576 + 1 = 10485761 bytes, one more than 10 MiB.
  host_.put("big.zip", big);
  tu::UpdateOffer large = offer("big.zip");
  large.size = 0;
  large.sha256 = net::sha256_hex(big);
  const Result got = run(large);
  ASSERT_TRUE(std::holds_alternative<fs::path>(got)) << failure(got);
  EXPECT_EQ(fs::file_size(std::get<fs::path>(got)), big.size());
}

TEST_F(UpdateDownload, RefusedOffersAndCancels) {
  ASSERT_TRUE(host_.ok());
  host_.put("Tembrix-9.0.0.zip", body_);
  tu::UpdateOffer bad = offer();
  // Leaves 63 hex digits. A malformed checksum is refused with the same message as a bad address.
  bad.sha256.pop_back();
  EXPECT_EQ(failure(run(bad)), "the update information points somewhere unexpected");
  bad = offer("../x.zip");
  EXPECT_EQ(failure(run(bad)), "the update information points somewhere unexpected");
  // Both refusals must come before the destination folder is made.
  EXPECT_FALSE(fs::exists(dir_ / "v"));

  // Setting the flag before the call makes the outcome independent of timing and needs no second
  // thread.
  cancel_ = true;
  const Result r = run(offer());
  EXPECT_EQ(failure(r), "cancelled");
  EXPECT_EQ(kind(r), tu::FailureKind::Cancelled);
  EXPECT_FALSE(fs::exists(dir_ / "v" / "Tembrix-9.0.0.zip.part"));
  // Dots, digits and letters stay, "+" and "/" go. Without the slash the result is a single path
  // component.
  EXPECT_EQ(tu::folder_safe_version("1.2.3+beta/1"), "1.2.3beta1");
}

TEST_F(UpdateDownload, TheWorkerReportsOnceAndRemovesAnUninstallableDownload) {
  ASSERT_TRUE(host_.ok());
  host_.put("Tembrix-9.0.0.zip", body_);
  host_.put("Tembrix-9.0.0.dmg", body_);
  // The worker takes no destination argument, so the environment is the way to steer its files
  // into the test's folder. The variable applies to the whole process and is removed at the end.
  setenv("TMPDIR", dir_.path().c_str(), 1);
  auto out = std::make_shared<tu::UpdateChannel>();
  std::atomic<int> repaints{0};
  // Called directly rather than on a thread, so its message is already in the channel when it
  // returns.
  tu::update_download_worker(
      out, [&] { ++repaints; }, host_.endpoint(), offer(), tu::DownloadProgress{});
  auto m = out->try_receive();
  ASSERT_TRUE(m);
  const auto& done = std::get<tu::msg::DownloadDone>(*m);
  ASSERT_TRUE(std::holds_alternative<tu::PreparedInstall>(done.result));
  EXPECT_EQ(std::get<tu::PreparedInstall>(done.result).kind, tu::PreparedInstall::Kind::ShowPortable);
  EXPECT_GE(repaints.load(), 2);  // verifying, then the result
  EXPECT_FALSE(out->try_receive());

  // The bytes match this offer's checksum and size, so the refusal has to come from preparing the
  // install, not from the transfer. The file must then be deleted. The empty braces also show that
  // the worker copes without a repaint callback.
  tu::UpdateOffer image = offer("Tembrix-9.0.0.dmg");
  image.kind = tu::InstallKind::DiskImage;
  tu::update_download_worker(out, {}, host_.endpoint(), image, tu::DownloadProgress{});
  m = out->try_receive();
  ASSERT_TRUE(m);
  const auto& refused = std::get<tu::msg::DownloadDone>(*m);
  ASSERT_TRUE(std::holds_alternative<tu::DownloadFailure>(refused.result));
  EXPECT_EQ(std::get<tu::DownloadFailure>(refused.result).kind, tu::FailureKind::Rejected);
  // Asks for the folder of the same version while TMPDIR still points at the test's directory, so
  // this is where the worker put its file.
  const auto folder = tu::download_folder("9.0.0");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_FALSE(fs::exists(*folder / "Tembrix-9.0.0.dmg"));
  unsetenv("TMPDIR");
}

// The download waits in this user's private folder until it is checked and installed, never
// under a name in the shared temporary folder that another user could make first; without a
// private folder the worker reports the failure and writes nothing.
TEST_F(UpdateDownload, TheDownloadLiesInTheUsersPrivateFolder) {
  ASSERT_TRUE(host_.ok());
  host_.put("Tembrix-9.0.0.zip", body_);
  setenv("TMPDIR", dir_.path().c_str(), 1);
  const auto own = platform::private_temp_dir();
  ASSERT_TRUE(own) << own.error();
  const auto folder = tu::download_folder("9.0.0");
  ASSERT_TRUE(folder) << folder.error();
  // The layout is private folder, update folder, version folder, so two steps up from the version
  // folder must give the private one.
  EXPECT_EQ(folder->parent_path().parent_path(), *own);
  EXPECT_EQ(folder->parent_path().filename(), "tembrix-update");
  ASSERT_TRUE(std::holds_alternative<fs::path>(
      tu::download_update(host_.endpoint(), offer(), *folder, done_, cancel_)));
  EXPECT_TRUE(fs::exists(*folder / "Tembrix-9.0.0.zip"));
  EXPECT_FALSE(fs::exists(dir_ / "tembrix-update"));

  // A regular file as TMPDIR: no folder can be made beneath it, which forces the failure.
  const fs::path not_a_folder = dir_ / "plain-file";
  std::ofstream(not_a_folder) << "x";
  setenv("TMPDIR", not_a_folder.c_str(), 1);
  EXPECT_FALSE(tu::download_folder("9.0.0"));
  auto out = std::make_shared<tu::UpdateChannel>();
  tu::update_download_worker(out, {}, host_.endpoint(), offer(), tu::DownloadProgress{});
  unsetenv("TMPDIR");
  auto m = out->try_receive();
  ASSERT_TRUE(m);
  const auto& refused = std::get<tu::msg::DownloadDone>(*m);
  ASSERT_TRUE(std::holds_alternative<tu::DownloadFailure>(refused.result));
  EXPECT_NE(std::get<tu::DownloadFailure>(refused.result).message.find("private folder"), std::string::npos);
}

}  // namespace

namespace {

TEST(UpdateWorkers, ChecksAndNotesReportOnce) {
  update_test::UpdateHost host;
  ASSERT_TRUE(host.ok());
  auto out = std::make_shared<tu::UpdateChannel>();
  tu::UpdateEndpoint gone = host.endpoint();
  // Port 1 on the loopback address stands for a host that cannot be reached.
  gone.manifest_url = "https://127.0.0.1:1/download/latest.json";
  tu::update_check_worker(out, {}, gone, true);
  auto m = out->try_receive();
  ASSERT_TRUE(m);
  const auto& unreachable = std::get<tu::msg::CheckDone>(*m);
  EXPECT_TRUE(unreachable.manual);
  ASSERT_TRUE(std::holds_alternative<tu::outcome::Problem>(unreachable.outcome));
  // rfind with position 0 matches only at the start, so this is a prefix test. The reason in the
  // brackets is left open.
  EXPECT_EQ(
      std::get<tu::outcome::Problem>(unreachable.outcome).message.rfind("could not reach 127.0.0.1 (", 0),
      0u);

  host.put("latest.json", R"({"version":"0.9.22","notes":["1","2","3","4","5","6","7","8"]})");
  // The manifest names a version but no asset for a disk image, so the check ends with nothing to
  // offer.
  tu::update_check_worker(out, {}, host.endpoint(tu::InstallKind::DiskImage), false);
  m = out->try_receive();
  ASSERT_TRUE(m);
  EXPECT_TRUE(std::holds_alternative<tu::outcome::Nothing>(std::get<tu::msg::CheckDone>(*m).outcome));

  tu::whats_new_notes_worker(out, {}, host.endpoint(), "0.9.22");
  m = out->try_receive();
  ASSERT_TRUE(m);
  const auto& notes = std::get<tu::msg::WhatsNewNotes>(*m);
  EXPECT_EQ(notes.version, "0.9.22");
  // Eight notes go in and the first five come out, in their order.
  EXPECT_EQ(notes.notes, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Two quiet cases share the final check: a manifest for another version, and one for the right
  // version without notes. Either would leave a message in the channel if it reported.
  tu::whats_new_notes_worker(out, {}, host.endpoint(), "0.9.21");
  host.put("latest.json", R"({"version":"0.9.22"})");
  tu::whats_new_notes_worker(out, {}, host.endpoint(), "0.9.22");
  EXPECT_FALSE(out->try_receive());
}

TEST(UpdateWorkers, TheTickerRepaintsOnlyWhileBytesArrive) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<int> repaints{0};
  // The lambda refers to locals of this test, so the thread must be joined before they go out of
  // scope.
  std::thread ticker([&] { tu::download_repaint_ticker(stop, done, [&] { ++repaints; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(repaints.load(), 0);  // stalled
  // Twenty steps of 30 ms make 600 ms of changing byte counts. At one repaint per 120 ms that is
  // about five; the bounds of two and seven leave room for scheduling.
  for (int i = 1; i <= 20; ++i) {
    done->store(static_cast<std::uint64_t>(i) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  stop->store(true);
  ticker.join();
  EXPECT_GE(repaints.load(), 2);
  EXPECT_LE(repaints.load(), 7);  // at most one per 120 ms over 600 ms of arriving bytes
}

}  // namespace
