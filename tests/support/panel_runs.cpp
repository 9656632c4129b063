/*
 * Spreads a list of device pictures over a few program starts and reads back what those starts
 * printed. device_step_runs leaves each run's first shot to its command line and lists the rest in
 * a step file, named through device_step_picture so that both agree on the path. The `dir` must be
 * the one given to run_shots, which puts run r's files under dir/r.
 */
#include "tests/support/panel_runs.h"

#include <fstream>
#include <sstream>

namespace test_support {

std::filesystem::path device_step_picture(const std::filesystem::path& dir, std::size_t i, std::size_t runs) {
  return dir / std::to_string(i % runs) /
         (i < runs ? std::string("shot.png") : "shot" + std::to_string(i) + ".png");
}

std::vector<ShotRun> device_step_runs(const std::filesystem::path& dir,
                                      const std::vector<DeviceOptions>& shots, std::size_t runs,
                                      const std::string& lead, const std::string& env) {
  std::vector<ShotRun> out;
  for (std::size_t r = 0; r < runs && r < shots.size(); ++r) {
    const std::filesystem::path steps = dir / ("steps" + std::to_string(r));
    std::ofstream file(steps);
    // With runs = 4, run 1 steps through shots 5, 9, 13 and so on; shot 9 lands in
    // dir/1/shot9.png.
    for (std::size_t i = r + runs; i < shots.size(); i += runs)
      file << device_step_picture(dir, i, runs).string() << '\t' << shots[i].track << '\t' << shots[i].fx
           << '\t' << shots[i].cmd << '\n';
    out.push_back({lead + " " + device_options(shots[r]), env + " TEMBRIX_SHOT_STEPS=" + steps.string()});
  }
  return out;
}

std::vector<ShotPicture> shot_pictures(const std::string& out) {
  std::vector<ShotPicture> pictures;
  std::optional<Rect> rect;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // getline dropped the newline that panel_rect's pattern ends with, so it is put back.
    if (line.starts_with("panel_rect ")) rect = panel_rect(line + "\n");
    if (line.starts_with("wrote ")) {
      pictures.push_back({line.substr(6, line.rfind(" (") - 6), rect});
      rect.reset();
    }
  }
  return pictures;
}

}  // namespace test_support
