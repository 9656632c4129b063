/*
 * Exercises kit loading, load keys and the listing of installed kits on folders written for each
 * test. A load goes out through kit::request and is awaited by the key its LoadSpec computes, so
 * equal specs meet in one load and one shared kit. The library checks read the folders directly
 * and need no load, so they can write broken or half-made kits beside good ones.
 */
#include "engine/dsp/breaker/library/kits.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/dsp/breaker/kit/table.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace kit = dsp::breaker::kit;
namespace lib = dsp::breaker::library;
namespace fs = std::filesystem;
using breaker_test::write_text;

// Gives null for every state but Ready, so a failed load stops the test at its ASSERT_TRUE instead
// of throwing from std::get.
kit::KitRef ready(const kit::Status& s) {
  const auto* r = std::get_if<kit::Ready>(&s);
  return r ? r->kit : nullptr;
}

TEST(KitLoad, SharesOneLoadAndSkipsMutedMicsAndMissingFiles) {
  test_support::TempDir dir("breaker-load");
  breaker_test::write_test_kit(dir / "kit", R"(, "level_db": 60)");
  kit::LoadSpec spec{dir / "kit", {}, {"ROOM"}, 48000};
  auto a = std::make_shared<kit::Slot>(), b = std::make_shared<kit::Slot>();
  a->key = b->key = spec.key();
  (void)kit::request(spec, a);
  (void)kit::request(spec, b);
  const kit::KitRef k = ready(kit::wait(spec.key(), std::chrono::seconds(30)));
  ASSERT_TRUE(k);
  // Waiting on the key has to be enough: both slots must hold the very kit it returned, with no
  // polling of the slots.
  EXPECT_EQ(a->kit.published(), k);
  EXPECT_EQ(b->kit.published(), k);
  ASSERT_EQ(k->pads.size(), 4u);
  const kit::Rr& rr = k->pads[0].layers[0].rrs[0];
  EXPECT_TRUE(rr.mics[0]);
  EXPECT_FALSE(rr.mics[1]);                                    // the muted room mic is not loaded
  // 10^(48/20) is about 251.2, while an uncapped 60 dB would give 1000.
  EXPECT_NEAR(rr.gain, std::pow(10.0f, 48.0f / 20.0f), 1e-2);  // level_db 60 acts as 48
  // Half a second of sample in 500 points is one point per millisecond, 48 frames at this rate.
  EXPECT_EQ(rr.envelope.size(), 500u);
  // The peak is that of the sample before gain; multiplied in, it would be about 25.
  EXPECT_NEAR(rr.peak, 0.1f, 1e-3);
  // Equal requests share a key; rate rounding and muted-mic case and order do not matter.
  kit::LoadSpec other = spec;
  other.sample_rate = 48000.4;
  other.muted_mics = {"room"};
  EXPECT_EQ(other.key(), spec.key());
  other.sample_rate = 44100;
  EXPECT_NE(other.key(), spec.key());
  const auto rows = kit::report();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                          [](const kit::ReportRow& r) { return r.name == "Test Kit" && r.users >= 2; }));

  // A missing sample drops its round robin and is listed; a folder without kit.json fails.
  write_text(dir / "kit/kit.json", R"({"mics": ["close"], "pads": [
    {"note": 36, "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "samples/gone.flac"}}]}]},
    {"note": 38, "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "samples/k1a.flac"}}, {"files": {"close": "samples/k1a.flac"}}]}]}]})");
  kit::LoadSpec changed{dir / "kit", {}, {}, 48000};
  // The comma expression posts the request while wait's argument is evaluated, so the key is known
  // by the time wait looks it up.
  const kit::KitRef k2 = ready(kit::wait((kit::request(changed), changed.key()), std::chrono::seconds(30)));
  ASSERT_TRUE(k2);
  // Note 36 lost its sole round robin and so its pad; the snare, second in the file, moves up to
  // index 0.
  EXPECT_EQ(k2->note_pad[36], -1);
  EXPECT_EQ(k2->note_pad[38], 0);
  ASSERT_EQ(k2->missing_files.size(), 1u);
  EXPECT_EQ(k2->missing_files[0].rfind("samples/gone.flac: ", 0), 0u);
  const auto& snare = k2->pads[0].layers[0].rrs;
  EXPECT_EQ(snare[0].mics[0], snare[1].mics[0]);  // one file, one decoded sample
  kit::LoadSpec none{dir / "nothing", {}, {}, 48000};
  (void)kit::request(none);
  const auto failed = kit::wait(none.key(), std::chrono::seconds(10));
  ASSERT_TRUE(std::holds_alternative<kit::Failed>(failed));
  EXPECT_EQ(std::get<kit::Failed>(failed).message.rfind("cannot read ", 0), 0u);
  EXPECT_TRUE(std::holds_alternative<kit::Absent>(kit::status(12345)));
}

TEST(KitLoad, KeysNameTheFolderByItsComponents) {
  test_support::TempDir dir("breaker-key");
  breaker_test::write_test_kit(dir / "kit", "");
  fs::create_directories(dir / "elsewhere/deep");
  fs::create_symlink(dir / "elsewhere/deep", dir / "link");
  const auto key = [&](const fs::path& p) { return kit::LoadSpec{p, {}, {}, 48000}.key(); };
  // One folder however it is spelled; ".." is not resolved, since a link may lead elsewhere.
  for (const fs::path& same :
       {dir / "kit/", dir / "kit/.", dir / "./kit", fs::path(dir.path().string() + "//kit")})
    EXPECT_EQ(key(same), key(dir / "kit")) << same;
  // link/.. is the parent of the link's target, so this path means elsewhere/kit; cancelling
  // "link/.." as text would give dir/kit.
  EXPECT_NE(key(dir / "link/../kit"), key(dir / "kit"));
  const kit::LoadSpec a{dir / "kit/", {}, {}, 48000}, b{dir / "link/../kit", {}, {}, 48000};
  // same_request leaves the sample rate out, unlike key(): 44100 and 48000 match here.
  EXPECT_TRUE(a.same_request(kit::LoadSpec{dir / "kit", {}, {}, 44100}));
  EXPECT_FALSE(b.same_request(kit::LoadSpec{dir / "kit", {}, {}, 48000}));
  // What a load is shown as while it runs: the folder's own name, none for "..".
  EXPECT_EQ(kit::folder_name(dir / "kit/."), "kit");
  EXPECT_EQ(kit::folder_name(dir / "kit/.."), "");
  EXPECT_EQ(kit::folder_name("/"), "");
}

TEST(KitLibrary, ListsAndFindsKits) {
  test_support::TempDir dir("breaker-library");
  const fs::path root = dir / "Kits";
  write_text(root / "bass/kit.json", R"({"name": "bass", "category": "Acoustic"})");
  write_text(root / "a1/kit.json", R"({"name": "Alpha"})");
  write_text(root / "boom-room/kit.json", R"({"name": "alpha"})");
  write_text(root / ".installing-x/kit.json", "{}");
  fs::create_directories(root / "nokit");
  fs::create_directories(root / "folderkit/kit.json");
  write_text(root / "user/mine/kit.json", R"({"name": "Mine"})");
  write_text(root / "bass/samples/a.flac", std::string(100, 'a'));
  write_text(root / "bass/samples/b.flac", std::string(250, 'b'));
  write_text(root / "bass/samples/sub/c.flac", std::string(50, 'c'));
  const auto kits = lib::installed(root);
  std::vector<std::string> ids;
  for (const auto& k : kits) ids.push_back(k.id);
  ASSERT_EQ(ids.size(), 4u);
  // a1 and boom-room have names that differ just in case, so which comes first is left open; both
  // sort before bass.
  EXPECT_EQ(ids[2], "bass");
  EXPECT_EQ(ids[3], "mine");
  EXPECT_EQ(kits[2].category, "acoustic");
  // 100 + 250 + 50: subfolders of samples count, kit.json does not.
  EXPECT_EQ(kits[2].bytes, 400u);
  EXPECT_EQ(kits[0].category, "electronic");
  EXPECT_EQ(kits[3].category, "user");
  EXPECT_TRUE(kits[3].user);
  // This manifest's name is "alpha", so the match comes from the id, with the blank and capitals
  // evened out.
  EXPECT_EQ(lib::find_installed(root, "Boom Room")->id, "boom-room");
  EXPECT_EQ(lib::find_installed(root, "boom")->id, "boom-room");
  EXPECT_EQ(lib::find_installed(root, "  ")->id, ids[0]);
  EXPECT_EQ(lib::find_installed(root, (root / "bass").string())->id, "bass");
  EXPECT_FALSE(lib::find_installed(root, "zzz"));
  EXPECT_TRUE(lib::installed(dir / "missing").empty());
  // The summary of one folder: present for a readable manifest, none for a broken one.
  EXPECT_EQ(lib::kit_info(root / "bass", false)->pads, 0u);
  EXPECT_TRUE(lib::kit_info(root / "user/mine", true)->user);
  write_text(root / "broken/kit.json", "{");
  EXPECT_FALSE(lib::kit_info(root / "broken", false));
  EXPECT_FALSE(lib::find_installed(root, (root / "broken").string()));
  // The environment belongs to the whole process, so the variable is removed again; a failing
  // EXPECT does not return early and skip that.
  setenv("TEMBRIX_KITS_DIR", "/tmp/k", 1);
  EXPECT_EQ(lib::kits_root(), fs::path("/tmp/k"));
  unsetenv("TEMBRIX_KITS_DIR");
}

}  // namespace
