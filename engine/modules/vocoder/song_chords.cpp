/*
 * Renders tracks, adds them into one level-matched mono signal, has chords detected in it, and
 * turns those chords into notes on a muted instrument track. read_chords does the first half from
 * its own copy of the project and changes nothing. Its ChordReading is what write_chord_track then
 * works from, inside the state being edited. Both use the same chord track name, so a reading of
 * the whole song leaves out the chords an earlier reading wrote.
 */
#include "engine/modules/vocoder/song_chords.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/unicode.h"

namespace vocoder_cmd {

using commands::Json;

namespace {

constexpr std::string_view k_sc_chord_track = "Doder Chords";

// Names that mark drums and vocals, which carry no chords.
bool sc_not_harmonic(std::string_view name) {
  const std::string lower = util::unicode_lower(name);
  // "oh" has to be the whole name, since as a fragment it would also catch "John". The words below
  // match anywhere in the name; the space in "voc " lets "Voc 2" match but not "Vocoder Pad".
  if (lower == "oh") return true;
  for (const char* word : {"vox", "vocal", "voc ", "kick", "snare", "tom", "overhead", "room", "drum", "hat",
                           "cym", "perc", "clap", "click", "bgv", "choir"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

// The 90th percentile of the RMS of consecutive 4800-sample blocks.
float sc_level(const std::vector<float>& x) {
  std::vector<float> blocks;
  for (std::size_t at = 0; at < x.size(); at += 4800) {
    const std::size_t end = std::min(at + 4800, x.size());
    double sum = 0;
    for (std::size_t i = at; i < end; ++i) sum += double(x[i]) * x[i];
    // Divides by the block's own length, so a short last block is not understated.
    const auto rms = static_cast<float>(std::sqrt(sum / double(end - at)));
    // A NaN left in the list would break the ordering std::sort relies on.
    blocks.push_back(std::isfinite(rms) ? rms : 0.0f);
  }
  if (blocks.empty()) return 0;
  std::sort(blocks.begin(), blocks.end());
  // Of 25 blocks this takes index 22, the third loudest; of 10 or fewer, the loudest. One stray
  // peak in a long track therefore does not set its level, and long rests do not pull it down.
  return blocks[blocks.size() * 9 / 10];
}

// C++ keeps the sign of the dividend in %, so -2 % 12 is -2; this gives 10.
int sc_rem(int x) { return ((x % 12) + 12) % 12; }

}  // namespace

util::Result<ChordReading> read_chords(engine::Engine& engine, const Json& chords_from,
                                       std::string_view target) {
  std::vector<std::string> names;
  if (chords_from.is_string()) {
    const std::string text = chords_from.get<std::string>();
    const std::string word = util::unicode_lower(text);
    // These words leave names empty, which selects the tracks automatically further down. So does
    // text holding nothing but commas and blanks.
    if (word != "song" && word != "auto" && word != "session" && word != "all") {
      std::size_t at = 0;
      while (at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string_view piece = util::unicode_trim(std::string_view(text).substr(at, comma - at));
        if (!piece.empty()) names.emplace_back(piece);
        at = comma + 1;
      }
    }
  } else if (chords_from.is_array()) {
    names = commands::json_strings(chords_from);
  }
  // A local copy: chosen holds pointers into it, so it has to stay alive and unchanged until the
  // last bounce.
  const model::Project project = engine.project();
  std::vector<const model::Track*> chosen;
  if (!names.empty()) {
    for (const std::string& name : names) {
      const model::Track* found = nullptr;
      for (const model::Track& t : project.tracks) {
        // A track asked for by name is taken as it is: the mute, drum and vocal tests apply only
        // to the automatic choice.
        if (t.id == name || util::ascii_equal_ci(t.name, name)) {
          found = &t;
          break;
        }
      }
      if (found == nullptr) return util::fail("no track '" + name + "' to read chords from");
      chosen.push_back(found);
    }
  } else {
    for (const model::Track& t : project.tracks) {
      if (t.kind == model::TrackKind::bus || t.mute || t.clips.empty() || t.name == k_sc_chord_track)
        continue;
      if (t.id == target || util::ascii_equal_ci(t.name, target) || sc_not_harmonic(t.name)) continue;
      chosen.push_back(&t);
    }
    if (chosen.empty()) {
      return util::fail(
          "chords_from found no instrument to read: there is nothing but drums and vocals here. Name the "
          "tracks to "
          "read, play the chords on an instrument track and pass it as midi_from, or use notes harmony");
    }
  }
  const double end = project.end_time();
  std::vector<float> mix;
  ChordReading reading;
  for (const model::Track* t : chosen) {
    reading.read_from.push_back(t->name);
    auto audio = engine.bounce(t->id, 0.0, end);
    if (!audio) return util::fail(audio.error());
    const std::size_t n = std::min(audio->left.size(), audio->right.size());
    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = (audio->left[i] + audio->right[i]) * 0.5f;
    const float level = sc_level(mono);
    // Skips tracks with next to no sound, for which the division below would blow noise up to full
    // weight. A track that plays in fewer than about a tenth of its blocks also has level 0 here.
    // Its name stays in read_from.
    if (n == 0 || !(level >= 0.0001f)) continue;
    if (mix.size() < n) mix.resize(n, 0.0f);
    // Each track counts by its own loudness: one at level 0.2 is multiplied by 5, one at 0.5 by 2,
    // so a quiet piano weighs as much as a loud guitar.
    for (std::size_t i = 0; i < n; ++i) mix[i] += mono[i] / level;
  }
  std::optional<std::vector<chords::Chord>> found;
  {
    const auto state = engine.read_state();
    // Half a bar in quarter notes, at least one: 4/4 gives 2, 6/8 gives 1.5, and 2/8 would give
    // 0.5 and is raised to 1.
    const double beats =
        std::max(double(project.time_sig.first) * 4.0 / double(project.time_sig.second) * 0.5, 1.0);
    found = chords::detect(mix, static_cast<float>(state->sample_rate), project.bpm, beats);
  }
  if (!found || mix.empty())
    return util::fail("chords_from: those tracks are silent or too short to read chords from");
  reading.chords = std::move(*found);
  return reading;
}

util::Result<std::string> write_chord_track(engine::EngineState& state, const ChordReading& reading) {
  model::Project& project = state.project;
  const double beat = 60.0 / project.bpm;
  double length = 0;
  for (const model::Track& t : project.tracks) {
    for (const model::Clip& c : t.clips) length = std::max(length, c.start + c.length);
  }
  length = std::max(length, beat);
  std::vector<model::Note> notes;
  for (const chords::Chord& c : reading.chords) {
    const int p = c.root;
    // Ends each chord a little before the next so that repeated pitches start afresh, but never
    // makes it shorter than 0.1.
    const double len = std::max(c.length - 0.05, 0.1);
    // The root goes into 40 to 51, then root, third and fifth each into 52 to 63, whatever octave
    // c.root is in. For C minor with root 0 that is 48, 60, 63 and 55.
    for (const int pitch : {40 + sc_rem(p - 40), 52 + sc_rem(p - 52), 52 + sc_rem(p + (c.minor ? 3 : 4) - 52),
                            52 + sc_rem(p + 7 - 52)}) {
      model::Note note;
      note.pitch = static_cast<std::uint8_t>(pitch);
      note.velocity = 100;
      note.start = c.start;
      note.length = len;
      notes.push_back(std::move(note));
    }
  }
  model::Clip clip = model::Clip::midi("Chords read from the song", std::move(notes), 0.0, length);
  std::string id;
  for (const model::Track& t : project.tracks) {
    if (t.kind == model::TrackKind::instrument && t.name == k_sc_chord_track) {
      id = t.id;
      break;
    }
  }
  if (id.empty()) {
    model::Track track = model::Track::new_(model::TrackKind::instrument, std::string(k_sc_chord_track),
                                            project.tracks.size());
    // Fetched before the track is added, so a failure here leaves the track list as it was.
    auto synth = engine::builtin_plugin(state, "synth");
    if (!synth) return util::fail(synth.error());
    track.instrument = std::move(synth->record);
    track.mute = true;
    id = track.id;
    project.tracks.push_back(std::move(track));
  }
  for (model::Track& t : project.tracks) {
    if (t.id == id) {
      // A reused track loses its earlier clips, including any edits made to them, but keeps its
      // instrument and mute setting.
      t.clips.clear();
      t.clips.push_back(std::move(clip));
      return id;
    }
  }
  return util::fail("track vanished");
}

}  // namespace vocoder_cmd
