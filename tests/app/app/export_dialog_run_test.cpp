// The export dialog in screenshot runs of the built program (Xvfb, Mesa llvmpipe): the plan while
// an export runs, the written-file report of a finished mix and of the delivery masters, an
// export started and one cancelled by clicks on the dialog's own button (raw-input hook), and a
// folder that cannot be made. Texts read back by recognition inside the dialog, colours counted
// in its bands, and the written files measured with FFmpeg's loudness meter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;

// The dialog at 1600 x 1000, its right column (the files planned or written) and its bottom band.
constexpr ts::Rect k_dialog{330, 160, 1270, 830};
constexpr ts::Rect k_files{905, 225, 1256, 752};
constexpr ts::Rect k_band{330, 760, 1270, 830};

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  return out;
}

// Integrated loudness of a file by FFmpeg's EBU R128 meter, or a value far off on failure.
double ffmpeg_lufs(const fs::path& file) {
  const std::string cmd = "ffmpeg -nostats -hide_banner -i " + ts::shell_quote(file.string()) +
                          " -filter_complex ebur128 -f null - 2>&1";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  std::smatch m;
  std::string summary = out.substr(std::min(out.size(), out.rfind("Summary:")));
  return std::regex_search(summary, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")) ? std::stod(m[1]) : 999.0;
}

TEST(ExportDialogRun, PlanProgressReportsCancelAndRefusal) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-export-shots");
  const std::vector<ts::ShotRun> runs = {
      {"--demo --export mix --export-run click", ""},      {"--demo --export targets --export-run done", ""},
      {"--demo --export stems --export-run progress", ""}, {"--demo --export mix --export-run cancel", ""},
      {"--demo --export mix --export-run done", ""},
  };
  // Run 4's destination cannot be made: a file stands where its project folder would be.
  const fs::path own = "tembrix-" + std::to_string(::getuid());  // the user's private folder
  const fs::path blocked = dir / "4" / "tmp" / own / "tembrix-export-demo" / "Tidewater Motel";
  fs::create_directories(blocked.parent_path());
  fs::permissions(dir / "4" / "tmp" / own, fs::perms::owner_all);
  std::ofstream(blocked) << "not a folder";
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3, 280));
  std::vector<std::string> text(runs.size());
  std::vector<ts::Pixels> px(runs.size());
  ts::for_each_shot(runs.size(), [&](std::size_t i) {
    ASSERT_EQ(ts::read_file(dir / std::to_string(i) / "status"), "0\n")
        << runs[i].args << ": " << ts::read_file(dir / std::to_string(i) / "err");
    px[i] = ts::load_png(dir / std::to_string(i) / "shot.png");
    text[i] = ts::text_in(px[i], k_dialog);
  });
  if (HasFatalFailure()) return;
  // The status line ends in the seconds the export took, which vary from run to run: its words
  // are matched up to the count ("Done: 3 files"), since the recogniser may join "in" to the
  // word before them.
  const auto has = [&](std::size_t run, const char* want) {
    EXPECT_NE(text[run].find(want), std::string::npos) << runs[run].args << ": no \"" << want << "\" in:\n"
                                                       << text[run];
  };
  const fs::path exports = "tmp" / own / "tembrix-export-demo/Tidewater Motel/Exports";

  // 0: Export pressed in the dialog; the mix is written and reported with its measurements.
  for (const char* want :
       {"written", "tidewater motel.wav", "done: 1 file", "open folder", "show in folder", "lufs"})
    has(0, want);
  EXPECT_GT(ts::count_colour(px[0], k_band, 0x58b98a), 1000) << "the full green bar";
  const std::vector<fs::path> mix = files_under(dir / "0" / exports);
  ASSERT_EQ(mix.size(), 1u);
  EXPECT_EQ(mix[0].filename(), "Tidewater Motel.wav");
  const double measured = ffmpeg_lufs(mix[0]);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text[0], m, std::regex(R"((-[0-9]+\.[0-9]) lufs)"))) << text[0];
  EXPECT_NEAR(std::stod(m[1]), measured, 0.3) << "the report's loudness against FFmpeg's";

  // 1: three delivery masters, two brought to their targets. The verdicts are read in the
  // report's column on its own: recognised with the settings beside them, their small green
  // line loses its spaces.
  for (const char* want : {"streaming.wav", "loud.wav", "archive.wav", "own level", "done: 3 files"})
    has(1, want);
  const std::string report = ts::text_in(px[1], k_files);
  EXPECT_NE(report.find("on target"), std::string::npos) << "no \"on target\" in:\n" << report;
  const std::vector<fs::path> masters = files_under(dir / "1" / exports);
  ASSERT_EQ(masters.size(), 3u);
  for (const fs::path& f : masters) {
    const std::string name = f.filename().string();
    if (name.find("streaming") != std::string::npos) {
      EXPECT_NEAR(ffmpeg_lufs(f), -14.0, 0.6) << name;
    }
    if (name.find("loud.wav") != std::string::npos) {
      EXPECT_NEAR(ffmpeg_lufs(f), -9.0, 0.6) << name;
    }
  }

  // 2: stems in progress: the plan says what it writes, Cancel stands in for Export.
  for (const char* want : {"writing", "kick.wav", "cancel", "rendering"}) has(2, want);
  EXPECT_GT(ts::count_colour(px[2], k_band, 0xe3a545), 100) << "the progress fill";

  // 3: Export, then Cancel, pressed in the dialog: nothing is left, not even a part file.
  has(3, "cancelled. nothing was left on disk.");
  has(3, "will write");
  EXPECT_TRUE(files_under(dir / "3" / exports).empty());

  // 4: the folder cannot be made: the engine's reason in red, no file of the export left.
  has(4, "cannot create");
  EXPECT_TRUE(files_under(dir / "4" / "tmp" / own / "tembrix-export-demo").size() == 1u)
      << "only the blocking file";
}

}  // namespace

namespace {

// The Privacy dialog's body: the title, the switch with the line for each choice, what is sent,
// the closing remark and "Done".
TEST(UsageSharingPanelRun, TheSwitchSaysWhatEachChoiceMeans) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-privacy-shots");
  const std::vector<ts::ShotRun> runs = {{"--select privacy", ""}, {"--select privacy-on", ""}};
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1280x800", 2, 120));
  const char* common[] = {"privacy", "share anonymous usage", "sent while this is on", "never sent",
                          "turning it off deletes anything not yet sent"};
  const char* line[] = {"nothing is sent.", "counts go out in small batches in the background."};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    const std::string text = ts::text_in(px, {300, 100, 980, 700});
    for (const char* want : common)
      EXPECT_NE(text.find(want), std::string::npos) << runs[i].args << ": " << want << "\n" << text;
    EXPECT_NE(text.find(line[i]), std::string::npos) << runs[i].args << "\n" << text;
    EXPECT_EQ(text.find(line[1 - i]), std::string::npos) << runs[i].args;
    EXPECT_GT(ts::count_colour(px, {840, 560, 950, 620}, 0xe3a545), 500) << "the amber Done button";
    // The pill is amber only while sharing is on.
    EXPECT_EQ(ts::count_colour(px, {300, 100, 980, 300}, 0x625238) > 200, i == 1) << runs[i].args;
  }
}

}  // namespace
