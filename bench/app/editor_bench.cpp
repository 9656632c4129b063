// The piano roll over one clip of 10,000 notes: the window's frame times (the program's own
// --bench line) with the clip open in the lower panel at 1600x1000 in a virtual display with
// Mesa's software renderer, goal p99 < 8 ms; and a drag's command round trip, the edited
// note list sent as midi_notes_set through Engine::command until the new project copy is
// taken (what the view sees as its next snapshot), goal < 16 ms.
//
// Usage: build/bench/app/editor_bench [frames (default 300)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/window_bench.h"
#include "engine/engine/engine.h"
#include "engine/library/atomic_write.h"
#include "engine/model/project.h"
#include "engine/model/project_file.h"
#include "engine/setup/engine_setup.h"

namespace fs = std::filesystem;

namespace {

constexpr int k_notes = 10000;

std::string quote(const std::string& s) { return "'" + s + "'"; }

// 10,000 sixteenth notes over 2,500 beats, walking up and down two octaves.
std::vector<model::Note> many_notes() {
  std::vector<model::Note> notes;
  for (int i = 0; i < k_notes; ++i)
    notes.push_back({static_cast<std::uint8_t>(48 + (i * 7) % 24),
                     static_cast<std::uint8_t>(60 + i % 60),
                     i * 0.25,
                     0.25,
                     {}});
  return notes;
}

fs::path roll_project(const fs::path& folder) {
  model::Project p = model::Project::new_("Roll", 48000.0);
  model::Track track = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  track.clips.push_back(model::Clip::midi("Ten thousand", many_notes(), 0.0, 2500 * 0.5));
  p.tracks.push_back(std::move(track));
  fs::create_directories(folder);
  (void)library::write_atomic(folder / "project.json", model::write_project(p));
  return folder;
}

std::string run_bench(const fs::path& dir, const std::string& args) {
  return bench_support::bench_lines(bench_support::window_bench_output(TEMBRIX_EXE, dir, args));
}

// The drag's round trip, 50 times: one note moved a beat per edit.
void round_trip() {
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  const auto track = engine->command("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  std::vector<model::Note> notes = many_notes();
  nlohmann::json arr = nlohmann::json::array();
  for (const model::Note& n : notes)
    arr.push_back({{"pitch", n.pitch}, {"velocity", n.velocity}, {"start", n.start}, {"length", n.length}});
  const auto made = engine->command(
      "midi_clip_create", {{"track", (*track)["id"]}, {"start", 0.0}, {"length", 1250.0}, {"notes", arr}});
  const std::string clip = made ? (*made)["id"].get<std::string>() : "";
  std::vector<double> ms, build_ms, command_ms;
  for (int i = 0; i < 50; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    notes[static_cast<std::size_t>(i)].start += 1.0;
    nlohmann::json edited = nlohmann::json::array();
    for (const model::Note& n : notes)
      edited.push_back(
          {{"pitch", n.pitch}, {"velocity", n.velocity}, {"start", n.start}, {"length", n.length}});
    const auto t1 = std::chrono::steady_clock::now();
    const auto r = engine->command("midi_notes_set", {{"clip", clip}, {"notes", std::move(edited)}});
    const auto t2 = std::chrono::steady_clock::now();
    const model::Project snapshot = engine->project();
    build_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    command_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r || snapshot.tracks.empty()) {
      std::printf("round trip: the edit failed\n");
      return;
    }
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("drag round trip (10000 notes, 50 edits): mean %.2f ms  median %.2f ms  max %.2f ms\n",
              sum / ms.size(), ms[ms.size() / 2], ms.back());
  std::sort(build_ms.begin(), build_ms.end());
  std::sort(command_ms.begin(), command_ms.end());
  std::printf("  of which: the note list as JSON median %.2f ms, the command median %.2f ms\n",
              build_ms[build_ms.size() / 2], command_ms[command_ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string frames = argc > 1 ? argv[1] : "300";
  std::string templ = (fs::temp_directory_path() / "tembrix-editor-bench-XXXXXX").string();
  const fs::path root = mkdtemp(templ.data());
  const fs::path project = roll_project(root / "roll");
  std::printf(
      "piano roll over 10000 notes, 1600x1000:\n%s",
      run_bench(root / "settings", quote(project.string()) + " --bench " + frames +
                                       " --empty --tab editor --clip 0 --no-inspector --size 1600x1000")
          .c_str());
  round_trip();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
