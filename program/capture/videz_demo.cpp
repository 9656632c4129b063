/*
 * Adds an instrument track, loads a preset, writes a clip that suits the preset and sets up the
 * panel's view. The preset has to be loaded before the notes are chosen, because its own sequencer
 * switch helps decide between the held line and the solo. The project is read twice, once for that
 * switch and once more after the clip exists, and the second reading supplies the device to show
 * and the notes and parameters of the panel's preview.
 */
#include "program/capture/videz_demo.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "app/app/app.h"
#include "app/features/inspector/panels/videz_panel.h"
#include "app/features/inspector/param_model.h"
#include "engine/dsp/videz/synth.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "program/capture/device_demo.h"

namespace app::capture {

namespace {

using Json = nlohmann::json;

struct PhraseNote {
  double start, length;
  int pitch;
};
// The notes follow each other without gaps and fill exactly 16 beats, so the phrase can be
// repeated every 16 beats.
constexpr std::array<PhraseNote, 9> k_solo = {{{0.0, 1.5, 60},
                                               {1.5, 0.5, 63},
                                               {2.0, 2.0, 67},
                                               {4.0, 1.0, 70},
                                               {5.0, 1.0, 72},
                                               {6.0, 2.0, 67},
                                               {8.0, 3.0, 75},
                                               {11.0, 1.0, 72},
                                               {12.0, 4.0, 74}}};
// One pitch per 4 beats, so a cycle also lasts 16 beats.
constexpr std::array<int, 4> k_seq_cycle = {48, 48, 51, 46};
constexpr double k_legato_overlap = 0.15;  // beats each solo note rings into the next
constexpr double k_preview_seconds = 16.0;

Json note(int pitch, double start, double length) {
  return {{"pitch", pitch}, {"velocity", 100}, {"start", start}, {"length", length}};
}

}  // namespace

std::string videz_demo_preset(const std::vector<std::string>& words) {
  for (const std::string& w : words)
    if (!w.empty() && w != "seq" && w != "browser") return w;
  return has_demo_word(words, "seq") ? "Berlin Night Train" : "Long Solo";
}

Json videz_demo_notes(bool sequencer) {
  Json notes = Json::array();
  if (sequencer) {
    // A length of 3.9 in a 4-beat step releases each note before the next begins, so the repeated
    // 48 is struck anew. The 32 notes fill the clip's 128 beats.
    for (int i = 0; i < 32; ++i) notes.push_back(note(k_seq_cycle[i % 4], 4.0 * i, 3.9));
    return notes;
  }
  // Each note is lengthened past the start of its successor: the first runs from 0 to 1.65 while
  // the second starts at 1.5. The last note of a pass overlaps the next pass in the same way.
  for (int r = 0; r < 8; ++r)
    for (const PhraseNote& n : k_solo)
      notes.push_back(note(n.pitch, n.start + 16.0 * r, n.length + k_legato_overlap));
  return notes;
}

std::vector<inspector::videz::Preview::Note> videz_preview_notes(const std::vector<model::Note>& notes) {
  // Beats read as seconds at 120 bpm, whatever the project's tempo: the first 16 s loop.
  std::vector<inspector::videz::Preview::Note> out;
  // Only the start decides: a note at beat 28 starts at 14 s and keeps its full length, while one
  // at beat 32 starts at 16 s and is left out.
  for (const model::Note& n : notes)
    if (n.start / 2.0 < k_preview_seconds) out.push_back({n.start / 2.0, n.length / 2.0, n.pitch});
  return out;
}

// At 120 bpm the clip lasts 64 s. A tempo of 0 counts as 30 and gives 256 s instead of a division
// by zero.
double videz_demo_clip_seconds(double bpm) { return 128.0 * 60.0 / std::max(bpm, 30.0); }

void videz_demo(::app::app::App& app, const std::vector<std::string>& words, bool floating) {
  engine::Engine& engine = *app.engine;
  const bool seq = has_demo_word(words, "seq");
  const commands::CmdResult added = engine.command("track_add", {{"kind", "instrument"}, {"name", "Videz"}});
  if (!added) {
    std::fprintf(stderr, "tembrix: demo track: %s\n", added.error().c_str());
    return;
  }
  const std::string id = demo_result_text(*added, "id");
  run_demo_cmd(engine, "videz_patch", {{"track", id}, {"preset", videz_demo_preset(words)}});
  // Taken after the preset command, so the parameters are those of the preset; the track pointer
  // points into this copy.
  const model::Project patched = engine.project();
  const model::Track* track = patched.track(id);
  bool preset_seq = false;
  if (track != nullptr && track->instrument) {
    const auto on = track->instrument->params.find("seq_on");
    // The switch is stored as a number: above 0.5 is on, and a missing entry counts as off.
    preset_seq = on != track->instrument->params.end() && on->second > 0.5;
  }
  // The word "seq" asks for the held line even when the named preset leaves its sequencer off.
  const Json notes = videz_demo_notes(seq || preset_seq);
  const commands::CmdResult clip = engine.command(
      "midi_clip_create",
      {{"track", id}, {"start", 0.0}, {"length", videz_demo_clip_seconds(patched.bpm)}, {"notes", notes}});
  if (!clip) std::fprintf(stderr, "tembrix: demo clip: %s\n", clip.error().c_str());
  // The earlier copy was taken before the clip was created, so the project is read again.
  const model::Project now = engine.project();
  const model::Track* shown = now.track(id);
  if (shown == nullptr || !shown->instrument) return;
  show_demo_device(app, id, shown->instrument->id, floating);
  inspector::videz::VidezView& view = inspector::videz::view_state(demo_inspector(app));
  // The panel's own preview plays the clip's notes while the device does not sound in the
  // engine (transport stopped, no audio output), so its meter and pictures move.
  inspector::videz::Preview preview;
  // If the clip could not be created, the preview simply has no notes.
  if (!shown->clips.empty()) preview.notes = videz_preview_notes(shown->clips.front().notes);
  // A synth of the preview's own, given the device's parameters so that it plays the same patch.
  preview.engine = std::make_shared<dsp::videz::synth::Videz>();
  preview.engine->prepare(48000, 256);
  preview.engine->set_params(shown->instrument->params);
  view.preview = std::move(preview);
  // The panel's own state: the preset browser open; the pattern section on its sequencer tab
  // for the sequencer line, and given the whole lower row when the demo is the sequencer's.
  view.browser_open = has_demo_word(words, "browser");
  if (seq || preset_seq) view.tab = inspector::videz::PatternTab::sequencer;
  // Follows the word alone: a sequencer preset chosen by name opens the tab but does not get the
  // whole row.
  view.wide_sequencer = seq;
}

}  // namespace app::capture
