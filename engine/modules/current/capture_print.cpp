// current_capture and current_print: what a track's Current plays, turned into MIDI clips.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/catalog/args.h"
#include "engine/catalog/grid.h"
#include "engine/commands/capture_beats.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/current/write.h"
#include "engine/dsp/current/link.h"
#include "engine/dsp/current/render_clip.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/engine/lookups.h"
#include "engine/modules/current/bars.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace commands::current {

namespace {

// Times are whole samples on the clock of the captured events. pair_notes joins presses and
// releases into these, and capture_cmd converts them to beats only inside the edit, once the tempo
// map is known.
struct Played {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
};

// The events of the newest phrase: back from the newest event to a change of the song flag or
// to a silence longer than `gap` samples.
std::size_t phrase_start(const std::vector<proc::Captured>& events, std::uint64_t gap) {
  // The list must not be empty, since the newest event is read before the loop. Both early returns
  // give the index of an event that exists, so the phrase holds at least one event.
  const bool song = events.back().song;
  // Walking backwards, a release means a note was sounding before it and adds one; a press takes
  // one away. A key still held has no release and drives the count below zero, hence the test for
  // <= 0.
  long sounding = 0;
  for (std::size_t i = events.size(); i-- > 0;) {
    const proc::Captured& e = events[i];
    if (e.song != song) return i + 1;
    // A silence starts at a release with nothing left sounding. With a gap of 144000 samples (3 s
    // at 48000), a release at 48000 and the next press at 240000 split the phrase, as 240000 >
    // 192000. A note held through that stretch does not.
    if (i + 1 < events.size() && !e.on && sounding <= 0 && events[i + 1].time > e.time + gap) return i + 1;
    sounding += e.on ? -1 : 1;
  }
  return 0;
}

std::vector<Played> pair_notes(const std::vector<proc::Captured>& events, std::size_t from, double rate) {
  std::vector<Played> out;
  std::array<std::optional<Played>, 128> open{};
  for (std::size_t i = from; i < events.size(); ++i) {
    const proc::Captured& e = events[i];
    // One slot per note number; the mask keeps the index inside the 128 slots.
    auto& slot = open[e.note & 127];
    // Any event on an open note ends it, so a second press without a release closes the first note
    // where the new one begins. A release whose press lies before `from` finds no slot and is
    // dropped.
    if (slot) {
      slot->end = e.time;
      out.push_back(*slot);
      slot.reset();
    }
    if (e.on) slot = Played{e.time, e.time, e.note, e.velocity};
  }
  const std::uint64_t newest = events.back().time;
  const auto quarter = static_cast<std::uint64_t>(std::floor(rate * 0.25));
  for (auto& slot : open) {
    if (!slot) continue;
    // Keys still down end at the newest event but last at least a quarter second. At 48000, a key
    // pressed by the newest event at 100000 ends at 112000; one pressed at 50000 ends at 100000.
    slot->end = std::max(newest, slot->start + quarter);
    out.push_back(*slot);
  }
  // Notes were added in the order they ended. capture_cmd takes the front one as the start of the
  // phrase, so order by start is required.
  std::stable_sort(out.begin(), out.end(),
                   [](const Played& a, const Played& b) { return a.start < b.start; });
  return out;
}

}  // namespace

CmdResult capture_cmd(engine::Engine& engine, const Json& args) {
  auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  auto running = link_of_track(engine, ref.value());
  if (!running) return util::fail(running.error());
  const double rate = running.value().sample_rate;
  const std::vector<proc::Captured> events = running.value().link->capture->read();
  if (events.empty()) return util::fail("nothing has been played through Current on this track yet");
  // A gap longer than anything the ring can hold takes the whole ring; the bound keeps it a
  // whole number of samples.
  const double gap_s = arg_f64(args, "gap_s") ? std::clamp(*arg_f64(args, "gap_s"), 0.2, 1e9) : 3.0;
  const auto gap = static_cast<std::uint64_t>(std::floor(rate * gap_s));
  const std::size_t from = phrase_start(events, gap);

  // phrase_start stops where this flag changes, so the newest event speaks for the whole phrase.
  const bool song = events.back().song;
  const std::vector<Played> played = pair_notes(events, from, rate);
  // Happens when the phrase holds nothing but releases of keys pressed before it.
  if (played.empty()) return util::fail("the last phrase has no complete notes");
  std::optional<double> step;
  if (const auto q = arg_str(args, "quantize")) {
    auto g = grid_beats(*q);
    if (!g) return util::fail(g.error());
    step = g.value();
  }
  // The playhead in seconds; the floor of 1 avoids dividing by zero.
  const double playhead = static_cast<double>(engine.shared().position.load(std::memory_order_relaxed)) /
                          std::max<double>(engine.shared().sample_rate.load(std::memory_order_relaxed), 1.0);
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    // The track is looked up again because the project may have changed since link_of_track let go
    // of its state.
    auto id = resolve_track(project, ref.value());
    if (!id) return util::fail(id.error());
    const tempo::TempoMap map = tempo::map_of(project);
    double clip_beat = 0;
    std::function<double(std::uint64_t)> beat_of;
    if (!song) {
      auto start = arg_start(project, args);
      if (!start) return util::fail(start.error());
      const double at = start.value().value_or(playhead);
      // The nudge keeps a beat that rounding left just under a bar line, such as 15.9999999 in
      // 4/4, in the bar that starts at 16 instead of the one at 12.
      clip_beat = map.bar_pos(map.sec_to_beat(at) + 1e-6).start;
      const double tempo = map.bpm_at_beat(clip_beat);
      const std::uint64_t first = played.front().start;
      // Without the song running only distances count: the first note lands on the clip's start
      // and the rest follow at that beat's tempo. At 120 bpm and 48000 Hz, 48000 samples later is
      // 2 beats later. Casting before subtracting avoids unsigned wraparound.
      beat_of = [=](std::uint64_t s) {
        return clip_beat + tempo * (static_cast<double>(s) - static_cast<double>(first)) / rate / 60.0;
      };
    } else {
      clip_beat = map.bar_pos(map.sec_to_beat(static_cast<double>(played.front().start) / rate)).start;
      // The clock points at the local `map`, so this function must not outlive the edit callback.
      beat_of = [clock = Clock{&map, rate}](std::uint64_t s) { return beat_at_sample(clock, s); };
    }
    std::vector<CapturedNote> heard;
    heard.reserve(played.size());
    for (const Played& p : played) heard.push_back(CapturedNote{p.start, p.end, p.note, p.velocity});
    std::vector<model::Note> notes = notes_from_capture(heard, beat_of, clip_beat, step);
    double latest = 0;
    for (const model::Note& n : notes) latest = std::max(latest, n.start + n.length);
    std::stable_sort(notes.begin(), notes.end(),
                     [](const model::Note& a, const model::Note& b) { return a.start < b.start; });
    const double bar = bar_beats_at(map, clip_beat);
    // Whole bars, at least one. In 4/4 a last note ending at beat 9 gives 3 bars, while
    // 8.0000000001 stays at 2 thanks to the small subtraction.
    const double bars = std::max(1.0, std::ceil(latest / bar - 1e-9));
    const double beats = bar * bars;
    const double start_s = map.beat_to_sec(clip_beat);
    // Under a single tempo 8 beats at 120 bpm are 4 s. With several segments the length depends on
    // where the clip lies, so both ends go through the map.
    const double length_s = map.segments().size() == 1 ? beats * 60.0 / map.segments().front().bpm0
                                                       : map.beat_to_sec(clip_beat + beats) - start_s;
    std::vector<::current::ChordMark> marks = ::current::write::chords_in(notes, 0.12);
    std::string name = "Captured";
    for (std::size_t i = 0; i < marks.size() && i < 4; ++i) name += " " + marks[i].name;
    model::Clip clip = model::Clip::midi(std::string(util::unicode_trim(name)), notes, start_s, length_s);
    clip.chords = marks;
    // Copied now because the clip is moved into the track before the answer is built.
    const std::string clip_id = clip.id;
    model::Track* track = project.track_mut(id.value());
    if (track == nullptr) return util::fail("track vanished");
    track->clips.push_back(std::move(clip));
    Json chords = Json::array();
    for (const auto& m : marks)
      chords.push_back(
          Json{{"chord", m.name}, {"at_beat", util::rounded(m.at, 2)}, {"beats", util::rounded(m.len, 2)}});
    return Json{{"clip", clip_id},
                {"notes", notes.size()},
                {"start_s", util::rounded(start_s, 2)},
                {"bars", util::rounded(bars, 2)},
                {"played_with_song", song},
                {"chords", std::move(chords)}};
  });
}

CmdResult print_cmd(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    auto found = edit_track(project, args);
    if (!found) return util::fail(found.error());
    model::Track* track = found.value();
    const std::string id = track->id;
    const model::Plugin* current = current_plugin(*track);
    if (current == nullptr) return util::fail("track '" + track->name + "' has no Current to print");
    // A copy, so rendering does not depend on a pointer into the project while its clips are being
    // rewritten.
    const model::Plugin device = *current;
    const auto only = arg_str(args, "clip");
    std::vector<std::string> ids;
    for (const model::Clip& c : track->clips) {
      if (c.kind == model::ClipKind::midi && (!only || c.id == *only)) ids.push_back(c.id);
    }
    if (ids.empty())
      return util::fail(only ? "no MIDI clip '" + *only + "' on this track"
                             : "this track has no MIDI clips to print");
    const tempo::TempoMap map = tempo::map_of(project);
    Json printed = Json::array();
    for (const std::string& clip_id : ids) {
      auto clip = engine::clip_by_id_mut(project, clip_id);
      if (!clip) return util::fail(clip.error());
      const std::size_t keys = clip.value()->notes.size();
      // The clip's own notes are the input, so the key count is taken first and the result
      // replaces them only once rendering returns.
      clip.value()->notes = proc::render_clip(device, *clip.value(), map);
      printed.push_back(Json{{"clip", clip_id}, {"keys", keys}, {"notes", clip.value()->notes.size()}});
    }
    const bool keep = arg_bool(args, "keep_current") == true;
    // Left active, Current would take the printed chords as trigger keys. Bypass acts on the
    // device, so it covers the whole track even when `clip` named a single clip.
    if (!keep) {
      track = project.track_mut(id);
      if (track == nullptr) return util::fail("track vanished");
      if (model::Plugin* p = current_plugin(*track)) p->bypass = true;
    }
    return Json{{"printed", std::move(printed)}, {"current_bypassed", !keep}};
  });
}

}  // namespace commands::current
