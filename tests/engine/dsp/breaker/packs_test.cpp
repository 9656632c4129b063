#include "engine/content/packs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/dsp/breaker/library/kits.h"
#include "engine/net/fetch.h"
#include "tests/engine/net/zip_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace lib = dsp::breaker::library;
namespace fs = std::filesystem;
using breaker_test::make_zip;
using nlohmann::json;

// A pack server in a folder (file://) and an empty kits root.
struct Packs {
  // Declared first because root and base are built from it.
  test_support::TempDir dir{"breaker-packs"};
  fs::path root = dir / "kits";
  std::string base = "file://" + (dir / "server").string() + "/";
  json index = json::array();

  // Publishes a zip and rewrites the whole index with it. extra is merged last, so a test can
  // replace the true size or checksum with a false one or add keys. Packs stay in the order added,
  // which the unknown-pack message repeats.
  void add(const std::string& id, const std::string& zip, json extra = json::object()) {
    fs::create_directories(dir / "server");
    std::ofstream(dir / "server" / (id + ".zip"), std::ios::binary) << zip;
    json e = {{"id", id}, {"name", id + " kit"}, {"bytes", zip.size()}, {"sha256", net::sha256_hex(zip)}};
    e.update(extra);
    index.push_back(e);
    std::ofstream(dir / "server/index.json") << index.dump();
  }
  // Leftovers in the kits root other than installed kits and the index cache.
  std::vector<std::string> litter() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a root that does not exist yet gives an empty range, so an install
    // refused early shows no litter.
    for (const auto& e : fs::directory_iterator(root, ec)) {
      const std::string n = e.path().filename().string();
      if (n != ".packs-index.json" && !fs::exists(e.path() / "kit.json")) out.push_back(n);
    }
    return out;
  }
};

// top is the folder inside the archive that holds kit.json, or "" for the archive's top level. An
// install must pass over the entries under __MACOSX, those with a "._" name and, when top is not
// empty, the folder beside the kit's.
std::string kit_zip(const std::string& top = "Boom/") {
  return make_zip({{top + "kit.json", R"({"name": "Boom Room", "pads": []})"},
                   {top + "samples/a.flac", "flacdata"},
                   {"__MACOSX/" + top + "._a.flac", "junk"},
                   {top + "._b.flac", "junk"},
                   {"Other/c.flac", "other"}});
}

TEST(PackInstall, InstallsTheKitFilesOnly) {
  Packs p;
  p.add("boom-room", kit_zip());
  auto got = content::kits::install(p.root, p.base, "BOOM-ROOM KIT");  // found by its name, any case
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, (p.root / "boom-room").string());
  EXPECT_TRUE(fs::exists(p.root / "boom-room/kit.json"));
  EXPECT_TRUE(fs::exists(p.root / "boom-room/samples/a.flac"));
  EXPECT_FALSE(fs::exists(p.root / "boom-room/._b.flac"));
  EXPECT_FALSE(fs::exists(p.root / "boom-room/__MACOSX"));
  EXPECT_FALSE(fs::exists(p.root / "boom-room/Other"));
  EXPECT_TRUE(p.litter().empty());
  // The outcome is filed under the text asked for as well as the id, so either finds it.
  for (const char* id : {"BOOM-ROOM KIT", "boom-room"}) {
    auto st = lib::status_of(id);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->stage, "done");
    EXPECT_EQ(st->path, *got);
  }
  ASSERT_TRUE(lib::find_installed(p.root, "boom room"));
  // The index is cached beside the kits, with only the known keys.
  const json cache = json::parse(std::ifstream(p.root / ".packs-index.json"));
  EXPECT_EQ(cache[0], p.base);
  // add wrote four keys for this pack; the cached record has nine, so fields left out are stored
  // with their defaults.
  EXPECT_EQ(cache[1][0].size(), 9u);
}

// Matching names ignores case, so "beta" fits the first pack's name "Beta" as well as the second's
// id; a single pass taking the first fit would install alpha.
TEST(PackInstall, AnExactIdWinsOverAnEarlierPacksName) {
  Packs p;
  p.add("alpha", kit_zip(), {{"name", "Beta"}});
  p.add("beta", kit_zip());
  auto got = content::kits::install(p.root, p.base, "beta");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_EQ(*got, (p.root / "beta").string());
  EXPECT_FALSE(fs::exists(p.root / "alpha"));
}

TEST(PackInstall, FailsWithTheMessageAndLeavesNothingBehind) {
  Packs p;
  const std::string good = kit_zip();
  p.add("bad-sum", good, {{"sha256", std::string(64, '0')}});
  p.add("upper-sum", good, {{"sha256", " " + net::sha256_hex(good) + "\n"}});
  // The cut takes off the zip end record, 22 bytes without a comment. Size and checksum are
  // overridden so that the damage is met by the zip reader and not by those checks.
  p.add("short", good.substr(0, good.size() - 30), {{"bytes", 0}, {"sha256", ""}});
  p.add("method", make_zip({{"kit.json", "{}", true, -1, 12}}));
  p.add("nokit", make_zip({{"a/b/kit.json", "{}"}}));
  p.add("unsafe", make_zip({{"Boom/kit.json", "{}"}, {"Boom/../x", "x"}}));
  // The claimed 900 MiB stays under the 2048 MiB limit, so this entry has to be caught by
  // comparing its four real bytes with the claim.
  p.add("liar", make_zip({{"kit.json", "{}"}, {"samples/huge.flac", "tiny", true, 900 << 20}}));
  // 100 GiB is 102400 MiB. The zip itself is small, so the refusal rests on the index figure; ull
  // keeps the shift from overflowing int.
  p.add("huge", good, {{"bytes", 100ull << 30}});
  p.add("size", good, {{"bytes", good.size() + 1}});
  const std::pair<const char*, std::string> cases[] = {
      {"bad-sum", "checksum mismatch: the download is damaged or not the published pack (got " +
                      net::sha256_hex(good) + ")"},
      {"short", "not a zip archive"},  // the download lost its tail
      {"method", "kit.json: zip compression method 12 is not supported"},
      {"nokit", "the pack has no kit.json"},
      {"unsafe", "unsafe path in pack: Boom/../x"},
      {"liar", "samples/huge.flac: size does not match the archive"},
      {"huge", "the pack is 102400 MiB, more than the 2048 MiB a pack may have"},
      {"size", "download size " + std::to_string(good.size()) + " does not match the index (" +
                   std::to_string(good.size() + 1) + ")"},
      {"nope",
       "no pack 'nope' in the index. Packs: bad-sum, upper-sum, short, method, nokit, unsafe, liar, huge, "
       "size"},
  };
  for (const auto& [id, want] : cases) {
    auto got = content::kits::install(p.root, p.base, id);
    ASSERT_FALSE(got.ok()) << id;
    EXPECT_EQ(got.error().rfind(want, 0), 0u) << id << ": " << got.error();
    EXPECT_EQ(lib::status_of(id)->stage, "failed") << id;
    EXPECT_TRUE(p.litter().empty()) << id;
    EXPECT_FALSE(fs::exists(p.root / id)) << id;
  }
  EXPECT_TRUE(lib::status_of("nope")->missing);
  // A checksum in capitals with white space around it still matches.
  EXPECT_TRUE(content::kits::install(p.root, p.base, "upper-sum").ok());
}

TEST(PackInstall, RefusesAnIdThatIsNotOnePlainFolderName) {
  Packs p;
  const std::string zip = kit_zip();
  // "./kit" would be served (the server reads server/./kit.zip) and land in the kits root as "kit".
  const char* ids[] = {".", "..", "kit/", "./kit", "a/b"};
  // The zips for "kit/" and "a/b" are not written, as their folders do not exist, but the index
  // entry is enough: the expected error is about the id.
  for (const char* id : ids) p.add(id, zip);
  for (const char* id : ids) {
    auto got = content::kits::install(p.root, p.base, id);
    ASSERT_FALSE(got.ok()) << id;
    EXPECT_EQ(got.error(), "pack id '" + std::string(id) + "' is not a folder name") << id;
  }
  EXPECT_FALSE(fs::exists(p.root / "kit"));
  EXPECT_TRUE(p.litter().empty());
}

TEST(PackIndex, CachesPerBaseAndRejectsBadIndexes) {
  Packs p;
  EXPECT_TRUE(content::kits::pack_index(p.root, p.base, false)->empty());  // no cache, no network
  p.add("boom-room", kit_zip(), {{"preview", "x"}});
  auto fresh = content::kits::pack_index(p.root, p.base, true);
  ASSERT_TRUE(fresh.ok()) << fresh.error();
  EXPECT_EQ(content::kits::pack_index(p.root, p.base, false)->size(), 1u);
  EXPECT_TRUE(content::kits::pack_index(p.root, p.base + "other/", false)->empty());
  auto minimal = content::kits::parse_index(R"([{"id": "boom-room"}])");
  ASSERT_TRUE(minimal.ok());
  EXPECT_EQ((*minimal)[0], content::kits::PackInfo{.id = "boom-room"});
  // A record may list its values in field order; those left off at the end take their defaults.
  auto listed = content::kits::parse_index(R"([["boom-room", "Boom Room", "", ["warm"]]])");
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ((*listed)[0],
            (content::kits::PackInfo{.id = "boom-room", .name = "Boom Room", .tags = {"warm"}}));
  EXPECT_FALSE(content::kits::parse_index(R"([["a", "", "", [], "", "", "", 0, "", "extra"]])").ok());
  EXPECT_FALSE(content::kits::parse_index(R"([[]])").ok());
  // A record that reads wrong is placed in the text (the end of that record, or the repeated key).
  const std::pair<const char*, const char*> bads[] = {
      {R"([{"name": "x"}])", " at line 1 column 14"},
      {R"([{"id": "a", "bytes": -1}])", " at line 1 column 25"},
      {R"({"id": "a"})", " at line 1 column 11"},
      {R"([{"id": "a", "id": "b"}])", " at line 1 column 17"}};
  for (const auto& [bad, place] : bads) {
    std::ofstream(p.dir / "server/index.json") << bad;
    auto got = content::kits::pack_index(p.root, p.base, true);
    ASSERT_FALSE(got.ok()) << bad;
    EXPECT_EQ(got.error().rfind("the pack index is not valid: ", 0), 0u) << got.error();
    EXPECT_TRUE(got.error().ends_with(place)) << got.error();
  }
  EXPECT_EQ(content::kits::pack_index(p.root, p.base, false)->size(),
            1u);  // the caches keep the last good index
}

TEST(PackIndex, ACacheFileWithARepeatedKeyGivesNoPacks) {
  // A base of its own, so the memory cache holds nothing for it and the file is read.
  Packs p;
  const std::string base = p.base + "repeated/";
  fs::create_directories(p.root);
  const auto cache_with = [&](const std::string& pack) {
    // The pack is spliced in as text because a json object cannot hold the same key twice; the
    // base is dumped to get its quotes and escapes.
    std::ofstream(p.root / ".packs-index.json") << "[" + json(base).dump() + ",[" + pack + "]]";
  };
  cache_with(R"({"id": "a", "id": "b"})");
  EXPECT_TRUE(content::kits::pack_index(p.root, base, false)->empty());
  cache_with(R"({"id": "a", "name": "A"})");
  // This read sees the new file, so the empty result of the first must not have been kept in
  // memory.
  auto read = content::kits::pack_index(p.root, base, false);
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].name, "A");
}

TEST(PackIndex, ARefreshLeavesAnotherWritersTemporaryAlone) {
  // Another refresh of this process is half way through writing its temporary beside the
  // cache; this refresh still writes the cache and does not delete the other's file.
  Packs p;
  p.add("boom-room", kit_zip());
  fs::create_directories(p.root);
  // A temporary named by process id alone would be this very file, and two refreshes in one
  // process would write over each other.
  const fs::path busy = p.root / (".packs-index.json." + std::to_string(::getpid()) + ".tmp");
  std::ofstream(busy) << "[";
  ASSERT_TRUE(content::kits::pack_index(p.root, p.base, true).ok());
  std::ifstream in(p.root / ".packs-index.json");
  const json cached = json::parse(in, nullptr, false);
  ASSERT_TRUE(cached.is_array() && cached.size() == 2u);
  EXPECT_EQ(cached[0], p.base);
  EXPECT_TRUE(fs::exists(busy));
}

TEST(PackInstall, NotifiesListenersOncePerName) {
  Packs p;
  p.add("boom-room", kit_zip(""));
  std::vector<std::string> heard;
  const auto listening = lib::add_install_listener([&](const std::string& kit) {
    // Returning true keeps the listener: it stays after the first name (1 < 2) and leaves after
    // the second.
    heard.push_back(kit);
    return heard.size() < 2;
  });
  const uint64_t before = lib::install_generation();
  ASSERT_TRUE(content::kits::install(p.root, p.base, "Boom-Room kit").ok());
  EXPECT_EQ(heard, (std::vector<std::string>{"boom-room", "Boom-Room kit"}));
  // The counter outlives a single test, so it is compared with its earlier value; it rises once
  // per name.
  EXPECT_EQ(lib::install_generation(), before + 2);
  ASSERT_TRUE(content::kits::install(p.root, p.base, "boom-room").ok());
  EXPECT_EQ(heard.size(), 2u);  // the listener asked to go
}

}  // namespace
