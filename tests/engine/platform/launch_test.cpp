/*
 * Checks which program is started, and with which arguments, when a folder, a web address or the
 * sound settings are opened. Shell scripts stand in for the real programs and record what they
 * receive in a file that LAUNCH_OUT names. They run apart from the test, so a test that expects a
 * launch polls for that file, and one that expects none waits a fixed time and checks that it is
 * absent. PATH and the desktop launch switch are shared by the whole process.
 */
#include "engine/platform/launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
    // Waits at most 500 times 10 ms, about five seconds. The file is not removed afterwards, so a
    // test that launches twice must delete it in between or it reads the old arguments.
    for (int i = 0; i < 500 && !fs::exists(out()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_file(out());
  }

  TempDir tmp_;
  EnvGuard env_;
};

// The name would break into several words and commands if a shell ever read it; one recorded line
// shows that it arrived as a single argument.
TEST_F(LaunchTest, OpenFolderPassesTheAbsolutePathAlone) {
  fs::create_directories(tmp_.path() / "Song; rm -rf x");
  ASSERT_TRUE(platform::open_folder(tmp_.path() / "Song; rm -rf x").ok());
  EXPECT_EQ(arguments(), (tmp_.path() / "Song; rm -rf x").string() + "\n");
}

// Made absolute, the name begins with a slash and no longer reads as an option. The folder does
// not have to exist for the launch to succeed.
TEST_F(LaunchTest, RelativePathCannotPassForAnOption) {
  ASSERT_TRUE(platform::open_folder("--help").ok());
  EXPECT_EQ(arguments(), (fs::current_path() / "--help").string() + "\n");
}

// The closing slash matters: parent_path() of "Song/audio/" is "Song/audio", so the slash has to
// be dropped before the parent is taken.
TEST_F(LaunchTest, RevealOpensTheFolderThatHoldsTheItem) {
  fs::create_directories(tmp_.path() / "Song" / "audio");
  ASSERT_TRUE(platform::reveal(tmp_.path() / "Song" / "audio/").ok());
  EXPECT_EQ(arguments(), (tmp_.path() / "Song").string() + "\n");
}

TEST_F(LaunchTest, WithoutADesktopNothingIsStarted) {
  // Results are stored and the switch is turned back on before anything is checked, so later tests
  // can launch again. The calls report success although they start nothing.
  platform::set_desktop_launch(false);
  const bool opened = platform::open_folder(tmp_.path()).ok();
  const bool revealed = platform::reveal(tmp_.path() / "Song").ok();
  const bool sound = platform::open_sound_settings(false).ok();
  platform::set_desktop_launch(true);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(revealed);
  EXPECT_TRUE(sound);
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
  // Covers other schemes, an option, an address without a host, a space, a line break and empty
  // text.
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

// The sound settings of the running desktop, else the volume control; a stand-in for each
// program writes its own name and then its arguments.
TEST_F(LaunchTest, SoundSettingsStartTheFirstInstalledProgram) {
  struct Case {
    const char* desktop;
    std::vector<const char*> installed;
    bool input;
    const char* started;
  };
  // The desktop variable may be a list, as in "ubuntu:GNOME". A desktop's own program is used just
  // on that desktop: XFCE goes to pavucontrol although both others are installed. There input
  // picks tab 4 and output tab 3.
  const Case cases[] = {
      {"ubuntu:GNOME", {"gnome-control-center", "pavucontrol"}, false, "gnome-control-center\nsound\n"},
      {"KDE", {"systemsettings", "pavucontrol"}, true, "systemsettings\nkcm_pulseaudio\n"},
      {"GNOME", {"pavucontrol"}, false, "pavucontrol\n--tab=3\n"},
      {"XFCE", {"gnome-control-center", "systemsettings", "pavucontrol"}, true, "pavucontrol\n--tab=4\n"},
      {"", {"pavucontrol-qt"}, false, "pavucontrol-qt\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new folder per case keeps programs from earlier cases out of reach.
    const fs::path bin = tmp_.path() / ("sound" + std::to_string(n++));
    fs::create_directories(bin);
    for (const char* name : c.installed) {
      write_file(bin / name,
                 "#!/bin/sh\nprintf '%s\\n' \"${0##*/}\" \"$@\" > \"$LAUNCH_OUT.part\"\n"
                 "/bin/mv \"$LAUNCH_OUT.part\" \"$LAUNCH_OUT\"\n");
      fs::permissions(bin / name, fs::perms::owner_all);
    }
    env_.set("PATH", bin.c_str());
    env_.set("XDG_CURRENT_DESKTOP", c.desktop);
    // Without this, arguments() would return the previous case's output at once.
    fs::remove(out());
    ASSERT_TRUE(platform::open_sound_settings(c.input).ok()) << c.desktop;
    EXPECT_EQ(arguments(), c.started) << c.desktop;
  }
  env_.set("PATH", (tmp_.path() / "empty").c_str());
  const util::Status none = platform::open_sound_settings(false);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(),
            "no sound settings program is installed; install pavucontrol to change the sound devices");
}

}  // namespace
