#include "engine/net/unzip.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/net/zip_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace unzip = net::unzip;
using breaker_test::make_zip;
using breaker_test::ZipItem;

TEST(Unzip, ReadsStoredAndDeflatedEntries) {
  const std::string big(100000, 'x');
  const std::string zip = make_zip({{"a/", ""}, {"a\\b.txt", "hello", false}, {"a/c.bin", big, true}},
                                   std::string(65535, 'c'));  // the longest comment still finds the end
  auto all = unzip::entries(zip);
  ASSERT_TRUE(all.ok()) << all.error();
  ASSERT_EQ(all->size(), 2u);  // the folder entry never arrives
  EXPECT_EQ((*all)[0].name, "a/b.txt");
  EXPECT_EQ((*all)[0].data, "hello");
  EXPECT_EQ((*all)[1].data, big);
  EXPECT_TRUE(unzip::entries(make_zip({}))->empty());
}

TEST(Unzip, RefusesBrokenArchivesWithTheirMessage) {
  const std::string good = make_zip({{"k.txt", "kit", true}});
  std::string claims_more = good;
  claims_more[claims_more.size() - 12] = 3;  // total entries 3, directory holds 1
  const std::pair<std::string, std::string> cases[] = {
      {std::string(21, 'z'), "not a zip archive"},
      {make_zip({}, "") + std::string(65536, 'p'), "not a zip archive"},
      {make_zip({{"x.flac", "data", true, -1, 12}}), "x.flac: zip compression method 12 is not supported"},
      {make_zip({{"s.txt", "abc", false, 5}}), "s.txt: size does not match the archive"},
      // Declares more than it holds, and holds more than it declares.
      {make_zip({{"big.wav", "short", true, 1 << 30}}), "big.wav: size does not match the archive"},
      {make_zip({{"small.wav", std::string(5000, 'q'), true, 10}}),
       "small.wav: size does not match the archive"},
  };
  for (const auto& [bytes, want] : cases) {
    auto got = unzip::entries(bytes);
    ASSERT_FALSE(got.ok()) << want;
    EXPECT_EQ(got.error(), want);
  }
  // A directory that holds fewer entries than the end record claims.
  EXPECT_EQ(unzip::entries(claims_more).error(), "broken zip central directory");
  std::string bad_dir = good;
  bad_dir[good.find("PK\x01\x02")] = 'X';
  EXPECT_EQ(unzip::entries(bad_dir).error(), "broken zip central directory");
}

TEST(Unzip, ExtractsEntryByEntryToFiles) {
  test_support::TempDir dir("breaker-unzip");
  const auto zip = dir / "p.zip";
  std::ofstream(zip, std::ios::binary)
      << make_zip({{"one.txt", "1"}, {"skip.txt", "2"}, {"two.txt", std::string(70000, 't')}});
  auto st = unzip::extract(
      zip,
      [&](const std::string& name) -> util::Result<std::optional<std::filesystem::path>> {
        if (name == "skip.txt") return std::optional<std::filesystem::path>{};
        return std::optional<std::filesystem::path>(dir / ("out-" + name));
      },
      1 << 20);
  ASSERT_TRUE(st.ok()) << st.error();
  EXPECT_EQ(std::filesystem::file_size(dir / "out-two.txt"), 70000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "out-skip.txt"));
  // An entry over the cap is refused before anything is written.
  auto capped = unzip::extract(
      zip,
      [&](const std::string& name) -> util::Result<std::optional<std::filesystem::path>> {
        return std::optional<std::filesystem::path>(dir / ("cap-" + name));
      },
      1000);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error(), "two.txt: 1 MiB is more than a pack entry may hold");
  EXPECT_FALSE(std::filesystem::exists(dir / "cap-two.txt"));
}

TEST(Unzip, SafePathKeepsEntriesInside) {
  for (const char* ok : {"samples/a.flac", "./samples//a.flac", "samples/./a.flac"})
    EXPECT_EQ(unzip::safe_path(ok), std::filesystem::path("samples/a.flac")) << ok;
  for (const char* bad : {"/etc/x", "../x", "a/../b", "", "."}) EXPECT_FALSE(unzip::safe_path(bad)) << bad;
}

}  // namespace
