// The temporary file beside a target is made anew: nothing that stood at its name is written
// through.
#include "engine/platform/temp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(TempFile, NothingAtTheNameIsWrittenThrough) {
  test_support::TempDir dir("tembrix-temp");
  std::ofstream(dir / "victim") << "keep me";
  const fs::path part = dir / "mix.wav.part";
  // A link someone put at the name, a leftover of an interrupted write, and nothing at all.
  fs::create_symlink(dir / "victim", part);
  ASSERT_TRUE(platform::write_temporary(part, "new").ok());
  EXPECT_EQ(text_of(dir / "victim"), "keep me");
  EXPECT_FALSE(fs::is_symlink(part));
  EXPECT_EQ(text_of(part), "new");
  ASSERT_TRUE(platform::write_temporary(part, "newer").ok());
  EXPECT_EQ(text_of(part), "newer");
  fs::remove(part);
  ASSERT_TRUE(platform::write_temporary(part, "").ok());
  EXPECT_EQ(text_of(part), "");
  // A folder at the name is not removed, and nothing is written.
  fs::remove(part);
  fs::create_directory(part);
  const util::Status refused = platform::write_temporary(part, "x");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "File exists");
  EXPECT_TRUE(fs::is_directory(part));
}

}  // namespace
