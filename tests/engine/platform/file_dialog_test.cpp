// The system choosers, run against a stand-in zenity on the PATH that records its arguments.

#include "engine/platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/engine/platform/test_env.h"

namespace {

using platform_test::EnvGuard;
using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

// One script answers for all three calls. It overwrites args.txt on each run, so every read sees
// the arguments of the latest call alone.
TEST(FileDialog, TheChoosersOpenInTheFolderGivenAndAnswerWhatWasPicked) {
  TempDir dir("file-dialog");
  const std::filesystem::path args = dir / "args.txt", fake = dir / "zenity";
  write_file(fake, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TEMBRIX_TEST_ARGS\"\necho /picked/a.wav\n");
  ::chmod(fake.c_str(), 0755);
  EnvGuard env;
  // PATH holds nothing but this folder, so an installed zenity cannot be found. The script manages
  // with the shell's built-in printf and echo.
  env.set("PATH", dir.path().c_str());
  env.set("TEMBRIX_TEST_ARGS", args.c_str());

  const auto files = platform::choose_files("Choose a mix to share", "Audio", {"wav", "mp3"}, "/music/mixes");
  ASSERT_TRUE(files);
  EXPECT_EQ(*files, std::vector<std::string>{"/picked/a.wav"});
  // The newlines on both sides make this match a whole argument. The folder gains a closing slash
  // here, while "/music/" below must not get a second one.
  EXPECT_NE(read_file(args).find("\n--filename=/music/mixes/\n"), std::string::npos) << read_file(args);
  EXPECT_NE(read_file(args).find("--file-filter=Audio | *.wav *.mp3"), std::string::npos);

  ASSERT_TRUE(platform::choose_files("Add audio", "Audio", {"wav"}));
  EXPECT_EQ(read_file(args).find("--filename"), std::string::npos);  // no folder given: none asked for

  const auto folder = platform::choose_folder("Add a folder", "/music/");
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, std::optional<std::string>("/picked/a.wav"));
  EXPECT_NE(read_file(args).find("\n--filename=/music/\n"), std::string::npos);
}

}  // namespace
