/*
 * Tests which files of a project folder go into a backup, and runs whole backups against a fake
 * HTTP cloud. A backup posts its file list, uploads the blobs the cloud asks for, then posts the
 * snapshot that makes the version. What it learned stays in the project's notes: the project id,
 * the last snapshot and the file hashes. Several tests run backups one after another on the same
 * folder and fake, so their later counts depend on the earlier runs.
 */
#include "engine/cloud/backup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/cloud/notes.h"
#include "engine/cloud/sigv4.h"
#include "tests/engine/cloud/cloud_fixture.h"

namespace {

namespace ta = cloud;
namespace tc = cloud;
using cloud_test::CloudFixture;
using nlohmann::json;

// Keeps the order of the selection, so comparing the result checks the sorting as well.
std::vector<std::string> rels(const std::vector<tc::LocalFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.rel);
  return out;
}

void put(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  platform_test::write_file(file, text);
}

TEST(BackupSelection, LeavesOutWhatIsNotTheProject) {
  platform_test::TempDir dir("cloud-select");
  const auto& p = dir.path();
  EXPECT_EQ(tc::select_files(p).error(), "Save the project first: a backup needs its folder.");
  // A directory of that name does not make the folder a project; it is removed again so that the
  // real file can take its place.
  std::filesystem::create_directories(p / "project.json");
  EXPECT_FALSE(tc::select_files(p).ok());
  std::filesystem::remove(p / "project.json");
  for (const char* rel :
       {"project.json", "audio/kick.wav", "audio/mix.wav.part", "audio/._x", ".DS_Store", "DESKTOP.INI",
        "Thumbs.DB", ".project.json.tmp-1", "notes.part.txt", ".ds_store", "backups/old.json",
        "audio/backups/keep.wav", ".tembrix/cloud.json", ".tembrix/thumbnail.json"})
    put(p / rel, "x");
  // The link points to a file that is itself selected, yet it appears in neither list of the
  // result.
  std::filesystem::create_symlink(p / "audio/kick.wav", p / "link.wav");
  { std::ofstream huge(p / "huge.bin"); }
  // One byte over the limit puts huge.bin in the second list; edge.bin, exactly at the limit, is
  // still backed up.
  std::filesystem::resize_file(p / "huge.bin", tc::k_max_backup_file + 1);  // sparse
  { std::ofstream edge(p / "edge.bin"); }
  std::filesystem::resize_file(p / "edge.bin", tc::k_max_backup_file);
  auto got = tc::select_files(p);
  ASSERT_TRUE(got.ok()) << got.error();
  // Near misses stay in: "backups" is left out at the top but kept under audio, ".part" counts at
  // the end of a name but not in notes.part.txt, and .ds_store in lower case is an ordinary file.
  // Of the .tembrix folder the thumbnail goes along and cloud.json does not.
  EXPECT_EQ(rels(got->first),
            (std::vector<std::string>{".ds_store", ".tembrix/thumbnail.json", "audio/backups/keep.wav",
                                      "audio/kick.wav", "edge.bin", "notes.part.txt", "project.json"}));
  EXPECT_EQ(got->second, std::vector<std::string>{"huge.bin"});
}

TEST(BackupSelection, HoldsUpTo4000Files) {
  platform_test::TempDir dir("cloud-select");
  put(dir / "project.json", "{}");
  std::filesystem::create_directories(dir / "many");
  // 3999 files and project.json make exactly 4000, which still passes; the next file makes 4001.
  for (int i = 0; i < 3999; ++i) platform_test::write_file(dir / "many" / std::to_string(i), "");
  EXPECT_TRUE(tc::select_files(dir.path()).ok());
  platform_test::write_file(dir / "many" / "one-more", "");
  EXPECT_EQ(
      tc::select_files(dir.path()).error(),
      "This project folder has 4001 files and a backup holds up to 4000. Move what isn't part of the project "
      "out of the folder, or clean up unused audio (File \u25b8 Clean Up).");
}

// A project with two equal files and a fake cloud that asks for every blob not yet uploaded.
struct BackupFixture : CloudFixture {
  std::filesystem::path project;
  std::map<std::string, std::string> stored;  // sha → content the fake holds
  // The HTTP handlers run on the server's threads, so they take this lock around `stored`.
  std::mutex stored_mutex;
  // Answer to each blob upload; with anything but 200 the fake stores nothing.
  int put_status = 200;
  // How many of the next snapshot posts are answered with 409. Each one also empties `stored`, so
  // the following upload request asks for the blobs again.
  int snapshot_409s = 0;
  std::string blob_base;  // where the cloud sends uploads, when not to the fake itself
  tc::Progress progress;

  void SetUp() override {
    CloudFixture::SetUp();
    project = dir / "Song";
    put(project / "project.json", R"({"name":"Song"})");
    put(project / "audio/a.wav", "AAAA");
    put(project / "audio/copy.wav", "AAAA");
    put(project / "audio/b.wav", "BB");
    put(project / ".tembrix/thumbnail.json", R"({"w":2})");
    fake.post("/v1/cloud/upload", [this](const httplib::Request& req, httplib::Response& res) {
      json need = json::array();
      std::lock_guard lock(stored_mutex);
      const json files = json::parse(req.body)["files"];
      // Equal entries are not merged here: a sha listed twice and not yet stored would be asked
      // for twice. The upload counts in the tests therefore rely on the backup handling each blob
      // once.
      for (const auto& f : files)
        if (!stored.count(f["sha"]))
          need.push_back({{"sha", f["sha"]},
                          {"size", f["size"]},
                          {"url", (blob_base.empty() ? fake.base() : blob_base) + "/blob/" +
                                      f["sha"].get<std::string>()}});
      res.set_content(json{{"need", need}}.dump(), "application/json");
    });
    fake.put(R"(/blob/([0-9a-f]+))", [this](const httplib::Request& req, httplib::Response& res) {
      res.status = put_status;
      if (put_status != 200) return;
      std::lock_guard lock(stored_mutex);
      stored[req.matches[1]] = req.body;
    });
    fake.post("/v1/cloud/snapshots", [this](const httplib::Request&, httplib::Response& res) {
      if (snapshot_409s > 0) {
        --snapshot_409s;
        res.status = 409;
        std::lock_guard lock(stored_mutex);
        stored.clear();  // the cloud lost the blobs in between
        return;
      }
      res.set_content(R"({"snapshot":"v1","used_bytes":10,"cap_bytes":100})", "application/json");
    });
  }
  // Each call makes a new client with a fixed token, so whatever carries over between two backups
  // comes from the project folder, the fake or the shared progress.
  tc::Client client() {
    return tc::Client(fake.base(), [](bool) -> ta::Sent<std::string> { return std::string("tok"); });
  }
};

TEST_F(BackupFixture, UploadsOnlyWhatTheCloudLacks) {
  auto first = tc::backup(client(), project, "Song", std::string("  first take "), progress);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_EQ(first->files, 5u);
  EXPECT_EQ(first->uploaded, 4u);  // two equal files are one blob
  EXPECT_EQ(first->snapshot, "v1");
  EXPECT_EQ(first->cap_bytes, 100u);
  const std::string sha_a = ta::sha256_hex("AAAA");
  EXPECT_EQ(stored[sha_a], "AAAA");
  const auto puts = fake.seen("/blob/" + sha_a);
  ASSERT_EQ(puts.size(), 1u);
  // A SHA-256 is 32 bytes, which base64 writes as 44 characters with padding. The blob upload must
  // also go out without the authorization header.
  EXPECT_EQ(puts[0].header("x-amz-checksum-sha256").size(), 44u);
  EXPECT_FALSE(puts[0].has("authorization"));
  const json version = json::parse(fake.seen("/v1/cloud/snapshots").at(0).body);
  EXPECT_EQ(version["note"], "first take");
  EXPECT_EQ(version["project"]["thumb"], json({{"w", 2}}));
  EXPECT_EQ(version["project"]["name"], "Song");
  EXPECT_EQ(version["files"].size(), 5u);
  // Entries are sorted by path: .tembrix/thumbnail.json comes first, so audio/a.wav is at index 1.
  EXPECT_EQ(version["files"][1], json({{"path", "audio/a.wav"}, {"sha", sha_a}, {"size", 4}}));
  const tc::Notes notes = tc::read_notes(project);
  EXPECT_EQ(notes.id, first->project);
  EXPECT_EQ(notes.last_snapshot, "v1");
  // Hashes are kept per path, so the two equal files count twice here although they were one
  // upload.
  EXPECT_EQ(notes.hashes.size(), 5u);

  // Unchanged: nothing to hash or upload, a version saved all the same.
  auto unchanged = tc::backup(client(), project, "Song", std::nullopt, progress);
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->uploaded, 0u);
  // Only the changed thumbnail goes up; too large to travel with the version.
  put(project / ".tembrix/thumbnail.json", std::string(24577, ' '));
  ASSERT_TRUE(tc::set_auto(project, true).ok());
  auto second = tc::backup(client(), project, "Song", std::string("   "), progress);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->uploaded, 1u);
  EXPECT_EQ(second->project, first->project);
  // Index 2 is the third snapshot post, as the unchanged backup made one too. A note of blanks is
  // left out of it rather than sent empty.
  const json again = json::parse(fake.seen("/v1/cloud/snapshots").at(2).body);
  EXPECT_FALSE(again.contains("note"));
  EXPECT_FALSE(again["project"].contains("thumb"));

  // The cloud lost its blobs: one more round of uploads, then the version.
  snapshot_409s = 1;
  auto third = tc::backup(client(), project, "Song", std::nullopt, progress);
  ASSERT_TRUE(third.ok()) << third.error().message;
  // The first round uploads nothing, since the fake holds it all; the 409 then clears the fake and
  // the second round sends the four distinct blobs. With two 409s in a row the backup gives up and
  // hands the status to the caller.
  EXPECT_EQ(third->uploaded, 4u);
  snapshot_409s = 2;
  EXPECT_EQ(tc::backup(client(), project, "Song", std::nullopt, progress).error().status, 409);
}

TEST_F(BackupFixture, NamesUploadFailures) {
  put_status = 400;
  auto refused = tc::backup(client(), project, "Song", std::nullopt, progress);
  EXPECT_EQ(
      refused.error(),
      (ta::SendError{"The upload was not accepted (400). Save the project and back up again.", 0, false}));
  // Without a finished version the notes must not name a snapshot.
  EXPECT_FALSE(tc::read_notes(project).last_snapshot.has_value());
  EXPECT_EQ(tc::read_notes(project).hashes.size(), 5u);  // the hashes are kept for the next try

  put_status = 500;
  const auto start = std::chrono::steady_clock::now();
  auto flaky = tc::backup(client(), project, "Song", std::nullopt, progress);
  EXPECT_EQ(flaky.error().message,
            "The upload was not accepted (500). Check your connection and back up again: what already "
            "uploaded is kept.");
  // The 500 is retried, and the waits between the tries add up to at least 2.4 s.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  EXPECT_EQ(progress.done.load(), 0u);  // what failed attempts sent is taken back

  // The flag is set before the call, so the backup has to notice it without any help from the
  // server.
  progress.cancel = true;
  EXPECT_EQ(tc::backup(client(), project, "Song", std::nullopt, progress).error(),
            (ta::SendError{"Cancelled.", 499, false}));
}

// Every regular file of the folder with its bytes.
std::map<std::string, std::string> backup_folder_files(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), root).generic_string()] = platform_test::read_file(e.path());
  return out;
}

TEST_F(BackupFixture, AnUploadCutOffByTheServerIsTriedThriceAndChangesNothing) {
  const std::string big(1 << 20, 'q');
  put(project / "audio/big.wav", big);
  // The fake looks at the sha alone, so the placeholder content does not matter. With these held,
  // and copy.wav equal to a.wav, big.wav is the one blob left to upload.
  for (const char* rel : {"project.json", "audio/a.wav", "audio/b.wav", ".tembrix/thumbnail.json"})
    stored[ta::sha256_hex(platform_test::read_file(project / rel))] = "held";
  cloud_test::DroppingServer dropper(64 << 10, "");
  // Only the uploads go to the dropping server; the other requests still reach the fake. Its
  // connection count is therefore the number of upload tries.
  blob_base = dropper.base();
  const auto before = backup_folder_files(project);
  const auto start = std::chrono::steady_clock::now();
  auto got = tc::backup(client(), project, "Song", std::nullopt, progress);
  ASSERT_FALSE(got.ok());
  const std::string& message = got.error().message;
  // The text in the brackets depends on how the connection broke, so just the parts around it are
  // compared.
  EXPECT_EQ(message.rfind("The upload was interrupted (", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with("). Check your connection and back up again: what already uploaded is kept."))
      << message;
  EXPECT_EQ(got.error().status, 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  EXPECT_EQ(dropper.connections(), 3);
  EXPECT_EQ(progress.done.load(), 0u);
  EXPECT_TRUE(fake.seen("/v1/cloud/snapshots").empty());
  // The project's own files are untouched; the notes gain the hashes but no version.
  auto after = backup_folder_files(project);
  // Erasing must remove exactly one entry, which proves the notes were written; what is left must
  // equal the folder as it was before.
  EXPECT_EQ(after.erase(".tembrix/cloud.json"), 1u);
  EXPECT_EQ(after, before);
  const tc::Notes notes = tc::read_notes(project);
  EXPECT_FALSE(notes.last_snapshot.has_value());
  EXPECT_EQ(notes.hashes.size(), 6u);
}

TEST_F(BackupFixture, StopsAnUploadThatIsCancelled) {
  const std::string big(8 << 20, 'z');
  const std::string big_sha = ta::sha256_hex(big);
  put(project / "audio/big.wav", big);
  tc::Progress p;
  // The fake takes none of the big body until the cancel is given. A socket whose reader reads
  // holds the whole 8 MB at once, so the upload could end before the cancel; one left unread
  // holds far less, and the cancel then always finds the body half sent. The handler may
  // outlive the test body, so it shares only what it owns.
  struct Held {
    // The canceller sets `cancelled`; the upload handler sets the other three.
    std::atomic<bool> cancelled{false}, arrived{false}, finished{false}, whole_body{false};
  };
  auto held = std::make_shared<Held>();
  fake.http().Put("/blob/" + big_sha,
                  [held](const httplib::Request&, httplib::Response&, const httplib::ContentReader& read) {
                    held->arrived = true;
                    // The time limit lets the handler end even if the cancel never comes.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (!held->cancelled.load() && std::chrono::steady_clock::now() < until)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    size_t got = 0;
                    const bool whole = read([&](const char*, size_t n) {
                      got += n;
                      return true;
                    });
                    // Set before `finished`, so whoever sees `finished` also reads the final
                    // `whole_body`.
                    held->whole_body = whole && got == (8u << 20);
                    held->finished = true;
                  });
  std::thread canceller([&] {
    while (p.stage.load() != 1 || p.done.load() == 0) std::this_thread::yield();
    // The backup is cancelled before the handler is released. The other way round, the handler
    // could drain the body and the upload complete before the cancel is seen.
    p.cancel = true;
    held->cancelled = true;
  });
  auto got = tc::backup(client(), project, "Song", std::nullopt, p);
  canceller.join();
  EXPECT_EQ(got.error(), (ta::SendError{"Cancelled.", 499, false}));
  EXPECT_FALSE(stored.count(big_sha));
  // A whole body can only have come through the handler's reading, so it has begun by now.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // If the request never reached the handler there is nothing to wait for, and `whole_body` keeps
  // its initial false.
  while (held->arrived.load() && !held->finished.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(held->whole_body.load());
}

}  // namespace
