/*
 * Checks that a leading "~/" is replaced by HOME, that other tildes stay as written, and that a
 * HOME with invalid UTF-8 still gives valid text.
 */
#include "engine/platform/shellexpand.h"

#include <gtest/gtest.h>

#include "tests/platform/test_env.h"

namespace {

TEST(Shellexpand, OnlyTildeSlashBecomesTheHomeFolder) {
  platform_test::EnvGuard env;
  env.set("HOME", "/home/ann");
  struct Case {
    const char* in;
    const char* out;
  };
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
  // The lone byte F6 is not valid UTF-8 and becomes EF BF BD, the replacement character U+FFFD;
  // the letters around it stay.
  EXPECT_EQ(engine::shellexpand("~/Music"), "/home/J\xEF\xBF\xBDrg/Music");
  env.set("HOME", "/home/J\xC3\xB6rg");  // the same name in UTF-8 stays
  EXPECT_EQ(engine::shellexpand("~/Music"), "/home/J\xC3\xB6rg/Music");
}

}  // namespace
