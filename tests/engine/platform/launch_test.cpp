#include "engine/platform/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/engine/platform/test_env.h"

namespace {

namespace fs = std::filesystem;
using platform_test::EnvGuard;
using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

// A stand-in xdg-open first on PATH that writes its arguments, one a line, to a file.
class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp_.path() / "bin");
    fs::path tool = tmp_.path() / "bin" / "xdg-open";
    write_file(tool,
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$LAUNCH_OUT.part\"\n/bin/mv \"$LAUNCH_OUT.part\" "
               "\"$LAUNCH_OUT\"\n");
    fs::permissions(tool, fs::perms::owner_all);
    env_.set("PATH", (tmp_.path() / "bin").c_str());
    env_.set("LAUNCH_OUT", out().c_str());
  }
  fs::path out() const { return tmp_.path() / "args"; }

  // The arguments the tool received; it runs on its own, so wait for it a little.
  std::string arguments() const {
    for (int i = 0; i < 500 && !fs::exists(out()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(out());
  }

  TempDir tmp_;
  EnvGuard env_;
};

TEST_F(LaunchTest, OpenFolderPassesTheAbsolutePathAlone) {
  fs::create_directories(tmp_.path() / "Song; rm -rf x");
  ASSERT_TRUE(platform::open_folder(tmp_.path() / "Song; rm -rf x").ok());
  EXPECT_EQ(arguments(), (tmp_.path() / "Song; rm -rf x").string() + "\n");
}

TEST_F(LaunchTest, RelativePathCannotPassForAnOption) {
  ASSERT_TRUE(platform::open_folder("--help").ok());
  EXPECT_EQ(arguments(), (fs::current_path() / "--help").string() + "\n");
}

TEST_F(LaunchTest, RevealOpensTheFolderThatHoldsTheItem) {
  fs::create_directories(tmp_.path() / "Song" / "audio");
  ASSERT_TRUE(platform::reveal(tmp_.path() / "Song" / "audio/").ok());
  EXPECT_EQ(arguments(), (tmp_.path() / "Song").string() + "\n");
}

TEST_F(LaunchTest, WithoutADesktopNothingIsStarted) {
  platform::set_desktop_launch(false);
  const bool opened = platform::open_folder(tmp_.path()).ok();
  const bool revealed = platform::reveal(tmp_.path() / "Song").ok();
  platform::set_desktop_launch(true);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(revealed);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(out()));
}

TEST_F(LaunchTest, MissingToolSaysWhatToInstall) {
  env_.set("PATH", (tmp_.path() / "empty").c_str());
  for (auto status : {platform::open_folder(tmp_.path()), platform::reveal(tmp_.path())}) {
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "xdg-open is not installed; install xdg-utils to open folders and files");
  }
}

TEST_F(LaunchTest, OnlyPlainHttpsAddressesGoToTheBrowser) {
  for (const char* refused : {"http://example.test/", "file:///etc/passwd", "--help", "https://",
                              "https://a.test/x y", "https://a.test/\n--x", "javascript:alert(1)", ""}) {
    const util::Status s = platform::open_web_address(refused);
    ASSERT_FALSE(s.ok()) << refused;
    EXPECT_EQ(s.error(), "not a web address that can be opened");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(out()));
  ASSERT_TRUE(platform::open_web_address("https://updates.test/changelog/?a=1&b=2").ok());
  EXPECT_EQ(arguments(), "https://updates.test/changelog/?a=1&b=2\n");
}

}  // namespace
