/*
 * Prepares a sampled bass instrument on disk and plays it into the project through engine
 * commands. prepare_sampled_demo has to run first, since it may set the environment variable that
 * names the instruments folder. sampled_demo then writes the instrument and its art, loads it,
 * adds a clip to the resulting track and shows the device. A failed write or load ends the demo,
 * while a failed clip is reported and the rest goes on.
 */
#include "program/capture/sampled_demo.h"

#include <stb/stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "app/app/app.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/sampled_panel.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/sampled/fixture.h"
#include "engine/dsp/sampled/format.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/demo_folder.h"
#include "program/capture/device_demo.h"

namespace app::capture {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::json;

// MIDI pitches of one bar-long figure in eight half-beat steps; sampled_demo_notes repeats it
// eight times.
constexpr std::array<int, 8> k_walk = {33, 36, 38, 40, 43, 40, 38, 36};
constexpr double k_clip_start = 20.0;  // seconds

// A warm diagonal gradient in the art's palette, written as a JPEG.
bool write_art_picture(const fs::path& file, int w, int h) {
  constexpr std::array<std::array<int, 3>, 4> k_stops = {
      {{0x31, 0x20, 0x11}, {0x67, 0x3f, 0x20}, {0x99, 0x63, 0x34}, {0xd0, 0x9c, 0x62}}};
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The 2.999 factor keeps i at 2 or below, so k_stops[i + 1] stays inside the four stops even
      // at t's maximum. At the picture's centre t is 1.4995, so i is 1 and red is 103 + 50 *
      // 0.4995, stored as 127.
      const double t = std::clamp((x / double(w) + y / double(h)) / 2.0, 0.0, 1.0) * 2.999;
      const int i = static_cast<int>(t);
      const double f = t - i;
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
            static_cast<unsigned char>(k_stops[i][c] + (k_stops[i + 1][c] - k_stops[i][c]) * f);
    }
  return stbi_write_jpg(file.c_str(), w, h, 3, rgb.data(), 90) != 0;
}

}  // namespace

fs::path demo_instruments_dir() { return demo_folder("tembrix-demo-instruments"); }

void prepare_sampled_demo(const std::optional<std::string>& select) {
  // An empty value is no folder to the instruments' lookup either: the fixture would land in the
  // user's own library.
  if (const char* given = std::getenv("TEMBRIX_INSTRUMENTS_DIR");
      !select || (given != nullptr && *given != '\0'))
    return;
  const std::optional<DemoWord> word = demo_word(*select);
  if (!word || demo_segments(word->name).front() != "sampled") return;
  // The overwrite flag is needed because the variable may exist with an empty value. If no folder
  // could be made, the environment is left alone.
  if (const fs::path own = demo_instruments_dir(); !own.empty())
    ::setenv("TEMBRIX_INSTRUMENTS_DIR", own.c_str(), 1);
}

Json sampled_demo_notes() {
  Json notes = Json::array();
  for (int i = 0; i < 64; ++i) {
    // Starts count in beats: 64 steps of 0.5 fill 32 beats. Velocity cycles through 70, 82, 94 and
    // 106.
    notes.push_back(
        {{"pitch", k_walk[i % 8]}, {"velocity", 70 + 12 * (i % 4)}, {"start", i * 0.5}, {"length", 0.45}});
    // With i even, the pitch alternates between 45 and 47. The length of 0.95 ends just before the
    // next such note, one beat later.
    if (i % 2 == 0)
      notes.push_back({{"pitch", 45 + i % 4}, {"velocity", 64}, {"start", i * 0.5}, {"length", 0.95}});
  }
  return notes;
}

void attach_instrument_art(const fs::path& folder) {
  namespace fmt = dsp::sampled::format;
  auto manifest = fmt::Manifest::read(folder);
  if (!manifest) return;
  if (manifest->art && !manifest->art->hero.empty() && fmt::is_file(folder / manifest->art->hero)) return;
  std::error_code ec;
  fs::create_directories(folder / "art", ec);
  if (ec) return;
  // Both pictures are written before the manifest changes, so a failed write never leaves it
  // pointing at a missing file.
  if (!write_art_picture(folder / "art" / "hero.jpg", 1536, 512)) return;
  if (!write_art_picture(folder / "art" / "thumb.jpg", 160, 160)) return;
  fmt::Art art;
  art.hero = "art/hero.jpg";
  art.thumb = "art/thumb.jpg";
  art.accent = "#b7773e";
  // The same four colours as k_stops in write_art_picture; change them together.
  art.palette = {"#312011", "#673f20", "#996334", "#d09c62"};
  art.credit = "Tembrix";
  art.about = "Generated studio photograph";
  manifest->art = std::move(art);
  (void)manifest->write(folder);
}

void sampled_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating) {
  engine::Engine& engine = *app.engine;
  const fs::path root = dsp::sampled::format::instruments_root();
  if (const auto written = dsp::sampled::fixture::write_bass(root); !written) {
    std::fprintf(stderr, "tembrix: demo instrument: %s\n", written.error().c_str());
    return;
  }
  attach_instrument_art(root / "fixture-bass");
  const std::string instrument = demo_word_after(words, "inst=").value_or("fixture-bass");
  const commands::CmdResult loaded =
      engine.command("sampled_load", {{"instrument", instrument}, {"wait", true}});
  if (!loaded) {
    std::fprintf(stderr, "tembrix: demo sampled_load: %s\n", loaded.error().c_str());
    return;
  }
  const std::string id = demo_result_text(*loaded, "track_id");
  const double bpm = engine.project().bpm;
  // "clip=<seconds>" moves the bass line's clip (a benchmark plays from 8 s).
  double clip_start = k_clip_start;
  if (const auto at = demo_word_after(words, "clip="))
    clip_start = std::clamp(std::atof(at->c_str()), 0.0, 600.0);
  // The clip is placed in seconds though its notes count beats: 32 beats last 16 s at 120 bpm. The
  // floor of 30 bpm avoids division by zero and caps the length at 64 s.
  const commands::CmdResult clip =
      engine.command("midi_clip_create", {{"track", id},
                                          {"start", clip_start},
                                          {"length", 32.0 * 60.0 / std::max(bpm, 30.0)},
                                          {"notes", sampled_demo_notes()}});
  if (!clip) std::fprintf(stderr, "tembrix: demo clip: %s\n", clip.error().c_str());
  if (const auto art = demo_word_after(words, "art="))
    (void)engine.command("sampled_articulation", {{"track", id}, {"articulation", *art}});
  // A fresh project copy, taken after loading so that it contains the new track; t points into it.
  const model::Project now = engine.project();
  const model::Track* t = now.track(id);
  if (t == nullptr || !t->instrument) return;
  show_demo_device(app, id, t->instrument->id, floating);
  if (has_demo_word(words, "pick")) {
    auto& panels = inspector::panels::fx_panels(demo_inspector(app));
    // The panel may not exist yet, so it is created here to hold the request to open its picker.
    if (!panels.sampled) panels.sampled = std::make_unique<inspector::sampled::SampledPanel>();
    panels.sampled->state().open_picker = true;
  }
}

}  // namespace app::capture
