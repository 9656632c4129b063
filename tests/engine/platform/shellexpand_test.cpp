/*
 * Checks how a path typed by the user becomes a full one, first by "~/" expansion alone and then
 * by command_path, which also resolves ".." and places relative paths in the library folder. The
 * results depend on HOME and TEMBRIX_LIBRARY_DIR, so each test sets them through an EnvGuard
 * before its first call, and the guard restores them at the end.
 */
#include "engine/platform/shellexpand.h"

#include <gtest/gtest.h>

#include "tests/engine/platform/test_env.h"

namespace {

TEST(Shellexpand, OnlyTildeSlashBecomesTheHomeFolder) {
  platform_test::EnvGuard env;
  env.set("HOME", "/home/ann");
  struct Case {
    const char* in;
    const char* out;
  };
  // Just the "~" is replaced, so the slash after it survives: "~/" gives "/home/ann/".
  const Case cases[] = {
      {"~/Music", "/home/ann/Music"},
      {"~/Music/Song 1/project.json", "/home/ann/Music/Song 1/project.json"},
      {"~/", "/home/ann/"},
      {"~", "~"},
      {"~ann/Music", "~ann/Music"},
      {"/srv/audio/~/x", "/srv/audio/~/x"},
      {"relative/~/x", "relative/~/x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::shellexpand(c.in), c.out) << c.in;
}

TEST(Shellexpand, HomeFolderNotInUtf8IsReplacedCharacterByCharacter) {
  platform_test::EnvGuard env;
  env.set("HOME", "/home/J\xF6rg");  // Latin-1
  // The single byte F6 is not valid UTF-8 and turns into U+FFFD, the three bytes EF BF BD; the
  // ASCII letters around it are kept.
  EXPECT_EQ(engine::shellexpand("~/Music"), "/home/J\xEF\xBF\xBDrg/Music");
  env.set("HOME", "/home/J\xC3\xB6rg");  // the same name in UTF-8 stays
  EXPECT_EQ(engine::shellexpand("~/Music"), "/home/J\xC3\xB6rg/Music");
}

// Relative paths are taken inside the library folder and cannot leave it by "..".
TEST(CommandPath, RelativePathsStayInsideTheLibraryFolder) {
  platform_test::EnvGuard env;
  env.set("HOME", "/home/ann");
  env.set("TEMBRIX_LIBRARY_DIR", "/home/ann/Music/Tembrix/");
  struct Case {
    const char* in;
    const char* out;  // null: refused
  };
  // What counts is where the whole path ends up: "a/.." is the library folder itself and passes,
  // while "a/../../z1" climbs one level above it and is refused. Absolute and "~/" paths are
  // resolved too but may lead anywhere, and an empty path stays empty.
  const Case cases[] = {
      {"Song/mix.wav", "/home/ann/Music/Tembrix/Song/mix.wav"},
      {"Song/../Other/", "/home/ann/Music/Tembrix/Other"},
      {".", "/home/ann/Music/Tembrix"},
      {"a/..", "/home/ann/Music/Tembrix"},
      {"../z1/a", nullptr},
      {"a/../../z1", nullptr},
      {"..", nullptr},
      {"./../x", nullptr},
      {"~/Desktop/../mix.wav", "/home/ann/mix.wav"},
      {"/srv/audio/../mix.wav", "/srv/mix.wav"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const util::Result<std::string> got = engine::command_path(c.in);
    if (c.out != nullptr) {
      // An unexpected refusal puts its error text in the comparison, so the failure output shows
      // the reason.
      EXPECT_EQ(got.ok() ? *got : got.error(), c.out);
    } else {
      ASSERT_FALSE(got.ok()) << *got;
      // The message repeats the input as typed, but names the folder without the trailing slash it
      // has in the variable.
      EXPECT_EQ(got.error(),
                std::string(c.in) +
                    " leads out of the library folder (/home/ann/Music/Tembrix); a relative path "
                    "stays inside it, an absolute one may name any folder");
    }
  }
}

}  // namespace
