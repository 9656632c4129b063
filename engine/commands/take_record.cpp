/*
 * Turns a finished recording into takes on the armed tracks. RecAudio::write first moves the
 * recorded channels into per-track buffers and writes them under temporary names; intercept then
 * goes through the tracks, cuts audio or MIDI into passes, and stack_passes puts these on an
 * overlapping clip or a new one. RecAudio::store gives a file its final name and registers it when
 * a track claims it, and whatever is unclaimed is deleted with the object. Tracks that need no
 * take handling are handed back to the caller. Recorded positions are in frames, clip positions in
 * seconds and notes in beats, so much of the work is converting between them.
 */
#include "engine/commands/take_record.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <new>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/recorder.h"
#include "engine/midi_route/route.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"
#include "engine/util/parallel.h"

namespace takes::record {

using commands::Json;

namespace {

// The pointer is into project.tracks and goes stale if a track is added or removed.
model::Track* track_by_id(model::Project& project, std::string_view id) {
  for (model::Track& t : project.tracks) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// The clip a recording over [r0, r1] stacks onto: of the unmuted clips of `kind` that are
// no flattened take group and overlap more than half of the shorter of the two, a take group
// beats a plain clip, then the larger overlap wins, then the earlier clip.
std::optional<std::size_t> overlap_winner(const model::Track& track, double r0, double r1,
                                          model::ClipKind kind) {
  std::optional<std::size_t> best;
  double best_overlap = 0.0;
  bool best_group = false;
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    const model::Clip& c = track.clips[i];
    if (c.kind != kind || c.muted || (c.takes && c.takes->flat_at)) continue;
    const double overlap = std::max(std::min(r1, c.start + c.length) - std::max(r0, c.start), 0.0);
    // A recording from 4 to 8 s and a clip from 2 to 7 s share 3 s; the shorter is 4 s, so 3 > 2
    // passes. Exactly half is not enough, and a clip of zero length fails since 0 > 0 is false.
    if (!(overlap > 0.5 * std::min(r1 - r0, c.length))) continue;
    const bool group = c.takes.has_value();
    // The strict comparison of overlaps leaves an equal later clip behind the earlier one.
    if (!best || (group && !best_group) || (group == best_group && overlap > best_overlap)) {
      best = i;
      best_overlap = overlap;
      best_group = group;
    }
  }
  return best;
}

// Whether a recorded MIDI event comes from the track's port and channel.
bool passes_filter(const engine::RecordedMidi& e, const RecTrack& track) {
  return engine::midi_heard_by(e, midi_port(track), track.midi_ch);
}

}  // namespace

std::vector<RecTrack> armed_tracks(const model::Project& project) {
  std::vector<RecTrack> out;
  for (const model::Track& t : project.tracks) {
    if (!t.armed) continue;
    out.push_back(RecTrack{t.id, t.input, t.kind, t.name, t.midi_in, t.midi_ch});
  }
  return out;
}

std::optional<std::uint8_t> midi_port(const RecTrack& track) {
  if (!track.midi_in) return std::nullopt;
  return midi_route::port_id(*track.midi_in);
}

// Keeps the order of the track's input list and stops at two, for mono or stereo. With two device
// channels, {5, 0, 1} gives {0, 1}; a channel listed twice is kept twice.
std::vector<std::uint64_t> chosen_channels(const std::vector<std::uint64_t>& input, std::uint64_t channels) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t c : input) {
    if (c >= channels) continue;
    out.push_back(c);
    if (out.size() == 2) break;
  }
  return out;
}

// The shortest channel sets the length, so a frame index below it is valid in each channel.
std::uint64_t recorded_frames(const engine::Rec& rec) {
  if (rec.input.empty()) return 0;
  std::size_t frames = rec.input.front().size();
  for (const std::vector<float>& channel : rec.input) frames = std::min(frames, channel.size());
  return frames;
}

RecAudio::~RecAudio() { remove_unstored(); }

void RecAudio::remove_unstored() noexcept {
  // The form of remove that takes an error code is used, so a file that is already gone or never
  // got written raises nothing here.
  for (const Entry& e : entries_) {
    std::error_code ignored;
    if (!e.stored) std::filesystem::remove(e.path, ignored);
  }
}

// Uses up rec.input: the buffers are moved out of it, so the recorded samples must be read from
// this object afterwards. The project is not touched until store.
util::Status RecAudio::write(engine::Rec& rec, std::uint64_t latency, const std::vector<RecTrack>& tracks,
                             const std::filesystem::path& folder, double sample_rate) {
  folder_ = folder;
  // Measured before the buffers are moved away; audio_track later asks frames() for this value
  // instead of measuring the emptied recording.
  frames_ = recorded_frames(rec);
  // A recording with 64 frames or fewer after the latency is treated as nothing recorded, which is
  // a success with no entries. audio_track makes the same test, so it does not ask store for audio
  // that was never kept.
  if (frames_ <= latency + 64) return {};
  for (const RecTrack& rt : tracks) {
    if (rt.kind != model::TrackKind::audio) continue;
    // Limited to the channel lists that exist, because the chosen numbers index rec.input below.
    std::vector<std::uint64_t> chans =
        chosen_channels(rt.input, std::min<std::uint64_t>(rec.channels, rec.input.size()));
    if (chans.empty()) continue;
    Entry e;
    e.track = rt.id;
    // The id is fixed now and later becomes the asset's id, so the temporary file, the final file
    // and the asset share it.
    e.id = "ast_" + model::random_id(6);
    e.path = folder / (e.id + ".recording.wav");
    e.audio = std::make_shared<graph::AudioSource>();
    e.audio->sample_rate = sample_rate;
    e.audio->channels.resize(chans.size());
    e.channels = std::move(chans);
    entries_.push_back(std::move(e));
  }
  if (entries_.empty()) return {};

  // Each kept buffer with the recorded channel it comes from. The last track to keep a
  // channel takes the recorded list itself, the others a copy made before that; memory a
  // long recording has already touched is much cheaper to reuse than fresh pages.
  struct Kept {
    std::vector<float>* to;
    std::size_t channel;
  };
  std::vector<Kept> copied;
  std::vector<Kept> moved;
  // Counts how many kept buffers want each channel. If two tracks record channel 0 the count is 2:
  // the first track brings it to 1 and gets a copy, the second brings it to 0 and takes the buffer
  // itself.
  std::vector<std::size_t> users(rec.input.size(), 0);
  for (const Entry& e : entries_) {
    for (std::uint64_t c : e.channels) ++users[c];
  }
  for (Entry& e : entries_) {
    for (std::size_t k = 0; k < e.channels.size(); ++k) {
      const std::size_t c = static_cast<std::size_t>(e.channels[k]);
      (--users[c] == 0 ? moved : copied).push_back(Kept{&e.audio->channels[k], c});
    }
  }
  // Dropping the first `latency` frames lines the recording up with what was played.
  const std::size_t first = static_cast<std::size_t>(latency);
  // With 96000 frames recorded and a latency of 512, 95488 frames are kept.
  const std::size_t count = static_cast<std::size_t>(frames_ - latency);
  std::atomic<bool> short_of_memory{false};
  // The copies must be finished before the moves start, since a move empties the recorded list
  // that a copy reads from.
  util::parallel_for(copied.size(), [&](std::size_t i) {
    const std::vector<float>& from = rec.input[copied[i].channel];
    try {
      copied[i].to->assign(from.begin() + first, from.begin() + first + count);
    } catch (const std::bad_alloc&) {
      // Noted in a flag and reported once the loops are done, rather than thrown out of a worker.
      short_of_memory.store(true);
    }
  });
  util::parallel_for(moved.size(), [&](std::size_t i) {
    std::vector<float>& to = *moved[i].to;
    to = std::move(rec.input[moved[i].channel]);
    // Shifts the samples down inside the memory the buffer already has, so this loop needs no room
    // of its own.
    to.erase(to.begin(), to.begin() + first);
    to.resize(count);  // shrinks only: no channel is shorter than the recording
  });
  if (short_of_memory.load()) {
    // No file has been written yet, so dropping the entries is all the clearing up there is.
    entries_.clear();
    return util::fail("not enough memory to keep the recording");
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // the writer reports what goes wrong
  // One slot per entry lets the workers report without sharing anything.
  std::vector<util::Status> written(entries_.size());
  util::parallel_for(entries_.size(), [&](std::size_t i) {
    try {
      written[i] = engine::write_stored_audio(entries_[i].path, entries_[i].audio->channels, sample_rate);
    } catch (const std::exception& ex) {
      written[i] = util::fail(std::string("cannot write ") + entries_[i].path.string() + ": " + ex.what());
    }
  });
  // One failed file undoes them all: the files that were written are removed too, and the first
  // error in track order is returned.
  for (const util::Status& w : written) {
    if (w) continue;
    remove_unstored();
    entries_.clear();
    return w;
  }
  return {};
}

// For taking back a recording after some tracks have already claimed theirs. Claimed entries are
// marked unstored again so that remove_unstored deletes their files along with the rest.
void RecAudio::abandon(engine::EngineState& state) noexcept {
  for (Entry& e : entries_) {
    if (!e.stored) continue;
    state.audio.erase(e.id);
    e.stored = false;  // its file goes with the rest
  }
  remove_unstored();
  entries_.clear();
}

util::Result<std::string> RecAudio::store(engine::EngineState& state, std::string_view track_id,
                                          std::string_view name) {
  for (Entry& e : entries_) {
    // Each entry can be claimed once; a second call for the same track goes on to the error below.
    if (e.track != track_id || e.stored) continue;
    const std::filesystem::path path = engine::stored_audio_path(folder_, name, e.id);
    std::error_code ec;
    std::filesystem::rename(e.path, path, ec);
    // The entry still has its temporary path and counts as unstored, so its file is removed with
    // the object.
    if (ec) return util::fail("cannot write " + path.string() + ": " + ec.message());
    // The new path has to be recorded, or abandon would later try to delete the temporary name.
    e.path = path;
    e.stored = true;
    // Hands the samples over to the state; from here the entry holds just the id, the path and the
    // channel list.
    engine::register_stored_audio(state, e.id, name, std::move(e.audio), path);
    return e.id;
  }
  return util::fail("no recorded audio for track " + std::string(track_id));
}

std::string no_channel_warning(std::string_view track_name) {
  return std::string(track_name) + ": input channel not available on this device";
}

// Walks the events once and sorts them into passes. starts holds the frame offset at which each
// pass begins, ascending and not empty, and times the timeline second it begins at. Notes and
// controllers get beats counted from the start of their own pass.
std::vector<MidiPass> cut_midi(const engine::Rec& rec, const RecTrack& track, std::uint64_t plugin_latency,
                               double rate, const tempo::TempoMap& map,
                               const std::vector<std::uint64_t>& starts, const std::vector<double>& times,
                               std::optional<std::uint64_t> final_offset) {
  // One slot per MIDI pitch, remembering which pass the note began in so that it is ended there.
  struct Held {
    bool on = false;
    std::size_t pass = 0;
    double beat = 0.0;
    std::uint8_t velocity = 0;
  };
  std::array<Held, 128> held{};
  std::vector<MidiPass> passes(starts.size());
  auto beat_in = [&](std::size_t k, std::uint64_t offset) {
    // The timeline jumps back at each loop while offsets keep rising, so time is counted from the
    // pass's own start. With a pass at frame 96000 and 10 s, offset 120000 at 48 kHz is 10.5 s,
    // one beat in at 120 BPM. Working in doubles lets the difference go below zero without
    // wrapping.
    const double t = times[k] + (static_cast<double>(offset) - static_cast<double>(starts[k])) / rate;
    return map.beats_between(times[k], t);
  };
  auto close = [&](std::uint8_t pitch, std::uint64_t end_offset, double min_length) {
    Held& h = held[pitch];
    model::Note n;
    n.pitch = pitch;
    n.velocity = h.velocity;
    n.start = h.beat;
    // Measured in the pass the note began in, not the one the current event belongs to; min_length
    // keeps a very short note from ending up with no length.
    n.length = std::max(beat_in(h.pass, end_offset) - h.beat, min_length);
    passes[h.pass].notes.push_back(std::move(n));
    h.on = false;
  };
  // The end of a note held in pass k when something later ends it.
  auto end_of = [&](std::size_t k, std::uint64_t otherwise) {
    // A note held across the loop point ends where the next pass starts. In the last pass there is
    // no such limit and the caller's offset is used.
    return k + 1 < starts.size() ? starts[k + 1] : otherwise;
  };

  const std::uint64_t zero = rec.start + plugin_latency;
  std::uint64_t largest = 0;
  for (const engine::RecordedMidi& e : rec.midi) {
    if (!passes_filter(e, track)) continue;
    // Events are moved earlier by the plugin latency; one that would fall before the recording is
    // placed at its start, which also keeps the unsigned subtraction from wrapping.
    const std::uint64_t offset = e.position > zero ? e.position - zero : 0;
    largest = std::max(largest, offset);
    // Picks the last pass that starts at or before the event, so an event exactly on a loop point
    // belongs to the new pass.
    std::size_t k = 0;
    while (k + 1 < starts.size() && starts[k + 1] <= offset) ++k;
    const double beat = beat_in(k, offset);
    // Notes still held from an earlier pass are ended before the event is handled, so a note-off
    // arriving after the loop point does not stretch a note into the next pass.
    for (std::size_t p = 0; p < held.size(); ++p) {
      if (held[p].on && held[p].pass != k)
        close(static_cast<std::uint8_t>(p), end_of(held[p].pass, offset), 0.02);
    }
    const std::uint8_t status = e.msg[0] >> 4;
    const std::uint8_t d1 = e.msg[1] & 127;
    const std::uint8_t d2 = e.msg[2];
    // A note-on with velocity 0 is a note-off in MIDI and falls to the next branch.
    if (status == 9 && d2 > 0) {
      held[d1] = Held{true, k, beat, d2};
    } else if (status == 8 || status == 9) {
      if (held[d1].on) close(d1, offset, 0.02);
    } else if (status == 11 && d1 < 120) {
      // Controller numbers from 120 up are channel mode messages rather than controllers, and are
      // left out.
      passes[k].ctl.push_back(model::Ctl{beat, d1, static_cast<std::uint16_t>(d2 & 127)});
    } else if (status == 13) {
      // Channel pressure has no controller number, so it is stored under 129, above the MIDI range
      // of 0 to 127; pitch bend uses 128 in the same way.
      passes[k].ctl.push_back(model::Ctl{beat, 129, d1});
    } else if (status == 14) {
      // Joins the two 7-bit halves, low half first: 0 and 64 give 8192, the centre of the bend
      // range.
      passes[k].ctl.push_back(model::Ctl{beat, 128, static_cast<std::uint16_t>(d1 + (d2 & 127) * 128)});
    }
  }
  // Without a given end, notes still held stop at the last event this track heard. If that event
  // is the note's own start, the 0.1 beat minimum below gives it a length.
  const std::uint64_t last = final_offset.value_or(largest);
  for (std::size_t p = 0; p < held.size(); ++p) {
    if (held[p].on) close(static_cast<std::uint8_t>(p), end_of(held[p].pass, last), 0.1);
  }
  for (MidiPass& pass : passes) {
    // Notes are added when they end, so a long note from beat 0 can follow a short one from beat 1
    // until this sort.
    std::stable_sort(pass.notes.begin(), pass.notes.end(),
                     [](const model::Note& a, const model::Note& b) { return a.start < b.start; });
  }
  return passes;
}

Take new_take(std::size_t n) {
  Take t;
  t.id = model::new_id("take");
  t.name = "Take " + std::to_string(n);
  return t;
}

// Adds passes of one track to a clip as takes and picks what plays. Returns nothing when there are
// no passes or the track is gone; otherwise the report for the command's result.
std::optional<Json> stack_passes(engine::EngineState& state, std::string_view track_id, model::ClipKind kind,
                                 std::string_view group_name, std::vector<Pass> passes, bool cycling) {
  if (passes.empty()) return std::nullopt;
  double r0 = passes.front().start;
  double r1 = passes.front().start + passes.front().take.length;
  for (const Pass& p : passes) {
    r0 = std::min(r0, p.start);
    r1 = std::max(r1, p.start + p.take.length);
  }
  model::Track* track = track_by_id(state.project, track_id);
  if (track == nullptr) return std::nullopt;
  const tempo::TempoMap map = tempo::map_of(state.project);

  std::size_t index = 0;
  if (auto winner = overlap_winner(*track, r0, r1, kind)) {
    index = *winner;
    // A plain clip becomes a take group first, with what it held as Take 1, so recording over it
    // loses nothing.
    takes::group_of_one(track->clips[index], "Take 1", map);
  } else {
    model::Clip clip = kind == model::ClipKind::audio
                           ? model::Clip::audio(std::string(group_name), "", r0, 0.0)
                           : model::Clip::midi(std::string(group_name), {}, r0, 0.0);
    // A new clip begins with no content of its own; the audio or notes come in with the takes.
    clip.asset.reset();
    clip.takes = TakeGroup{};
    track->clips.push_back(std::move(clip));
    index = track->clips.size() - 1;
  }
  // Taken after the push_back above, which may move the clips in memory.
  model::Clip& clip = track->clips[index];
  TakeGroup& group = *clip.takes;
  // Numbering goes on from here: a plain clip just turned into a group has 1 take, so the first
  // new pass is Take 2, while in a new clip it is Take 1.
  const std::size_t prior = group.takes.size();

  struct Added {
    std::size_t index;
    double start;
    double length;
  };
  std::vector<Added> added;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    Pass& p = passes[i];
    p.take.name = "Take " + std::to_string(prior + i + 1);
    // Read before the take is moved into the group.
    const double length = p.take.length;
    added.push_back(Added{takes::add_take(clip, std::move(p.take), p.start), p.start, length});
  }
  // The newest full pass plays.
  const Added* chosen = &added.back();
  // Goes from the newest pass back to one that covers at least nine tenths of the whole span. With
  // loop passes of 4, 4 and 1.5 s the limit is 3.6 s, so the second plays and not the unfinished
  // third. If none is long enough, the last pass stays chosen.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    if (it->length >= 0.9 * (r1 - r0)) {
      chosen = &*it;
      break;
    }
  }
  if (prior > 0 && !cycling) {
    // A single pass over existing takes replaces just the range it covers and leaves the rest of
    // the comp. The range is first turned from timeline seconds into the group's own time.
    const double from = takes::group_origin_offset(clip) + (chosen->start - clip.start);
    takes::paint(group, chosen->index, from, from + chosen->length, 0.01);
  } else {
    // After loop recording, or in a new group, one segment of the chosen take spans the whole
    // group.
    group.comp = {Seg{0.0, group.length, chosen->index, 0.0}};
    takes::fix(group);
  }
  takes::refresh_midi(clip, map);

  Json numbers = Json::array();
  // Takes are numbered from 1 in the report.
  for (const Added& a : added) numbers.push_back(a.index + 1);
  return Json{{"track", std::string(track_id)},
              {"clip", clip.id},
              {"takes", std::move(numbers)},
              {"take_count", group.takes.size()},
              {"length", util::finite_or_null(clip.length)}};
}

namespace {

// Audio of one armed track: loop passes, or one pass over an existing clip.
util::Result<bool> audio_track(engine::EngineState& state, const engine::Rec& rec, std::uint64_t latency,
                               const RecTrack& rt, bool cycling, RecAudio& audio, Json& clips) {
  // True means the track is dealt with, even if there was nothing to keep; false sends it back to
  // the caller as a plain recording.
  const double rate = state.sample_rate;
  const std::uint64_t frames = audio.frames();
  if (frames <= latency + 64) return true;
  const std::vector<std::uint64_t> chans = chosen_channels(rt.input, rec.channels);
  if (chans.empty()) {
    state.warnings.push_back(no_channel_warning(rt.name));
    return true;
  }
  const std::uint64_t tail = frames > latency ? frames - latency : 0;
  const double start_time = static_cast<double>(rec.start) / rate;
  const double loop_start_time = static_cast<double>(rec.loop_start) / rate;
  struct Bound {
    std::uint64_t first, count;
    double start;
  };
  std::vector<Bound> bounds;
  if (cycling) {
    std::uint64_t prev = 0;
    for (std::uint64_t w : rec.wraps) {
      if (w >= tail || w < prev) continue;
      // With wraps at 100000 and 200000 and a tail of 250000, the passes are 0 to 100000, 100000
      // to 200000 and 200000 to 250000. The first sits where recording began, which may be outside
      // the loop start; the others sit at the loop start.
      bounds.push_back(Bound{prev, w - prev, bounds.empty() ? start_time : loop_start_time});
      prev = w;
    }
    bounds.push_back(Bound{prev, tail - prev, bounds.empty() ? start_time : loop_start_time});
    const std::uint64_t loop_len = rec.loop_end > rec.loop_start ? rec.loop_end - rec.loop_start : 0;
    const std::uint64_t shortest =
        std::max<std::uint64_t>(std::min<std::uint64_t>(loop_len / 4, std::uint64_t(rate)), 1);
    // A short leftover after the last wrap is dropped if it is under a quarter of the loop or one
    // second, whichever is less: 0.5 s for a 2 s loop, 1 s for an 8 s loop. A sole pass is kept
    // whatever its length.
    if (bounds.size() >= 2 && bounds.back().count < shortest) bounds.pop_back();
  } else {
    const model::Track* track = track_by_id(state.project, rt.id);
    if (track == nullptr) return util::fail("track vanished");
    if (!overlap_winner(*track, start_time, start_time + static_cast<double>(tail) / rate,
                        model::ClipKind::audio)) {
      // Returned before store, so the audio stays unclaimed and can still be stored for the plain
      // recording.
      return false;
    }
    bounds.push_back(Bound{0, tail, start_time});
  }

  const model::Track* track = track_by_id(state.project, rt.id);
  const std::size_t n = track ? track->clips.size() + 1 : 1;
  auto asset = audio.store(state, rt.id, rt.name + " takes " + std::to_string(n));
  if (!asset) return util::fail(asset.error());

  std::vector<Pass> passes;
  for (const Bound& b : bounds) {
    // The passes share one asset and differ in offset and length, so a loop recording makes one
    // file per track. The names are left empty because stack_passes sets them.
    Pass p{b.start, new_take(0)};
    p.take.name.clear();
    p.take.asset = *asset;
    p.take.offset = static_cast<double>(b.first) / rate;
    p.take.length = static_cast<double>(b.count) / rate;
    passes.push_back(std::move(p));
  }
  if (auto report = stack_passes(state, rt.id, model::ClipKind::audio, rt.name + " takes", std::move(passes),
                                 cycling)) {
    clips.push_back(std::move(*report));
  }
  return true;
}

// MIDI of one armed instrument track: passes as takes, or an overdub into one clip.
util::Result<bool> midi_track(engine::EngineState& state, const engine::Rec& rec,
                              std::uint64_t plugin_latency, const RecTrack& rt, bool cycling,
                              const tempo::TempoMap& map, Json& clips) {
  // Returns true and false with the same meaning as audio_track.
  const double rate = state.sample_rate;
  const double start_time = static_cast<double>(rec.start) / rate;
  const double loop_start_time = static_cast<double>(rec.loop_start) / rate;
  const double loop_end_time = static_cast<double>(rec.loop_end) / rate;
  // Each wrap adds a pass: its frame offset goes to starts, and the loop start, where it sounds,
  // to times. The two lists must stay the same length.
  std::vector<std::uint64_t> starts{0};
  std::vector<double> times{start_time};
  if (cycling) {
    for (std::uint64_t w : rec.wraps) {
      starts.push_back(w);
      times.push_back(loop_start_time);
    }
  }
  std::vector<MidiPass> cut = cut_midi(rec, rt, plugin_latency, rate, map, starts, times, std::nullopt);

  struct Counted {
    std::size_t k;
    double length;
  };
  std::vector<Counted> counted;
  for (std::size_t k = 0; k < cut.size(); ++k) {
    const MidiPass& p = cut[k];
    // Passes in which nothing was played make no take; k is kept so that times and cut are still
    // indexed by the original pass.
    if (p.notes.empty() && p.ctl.empty()) continue;
    double length = 0.0;
    if (cycling) {
      length = loop_end_time - times[k];
    } else {
      double last = 0.0;
      for (const model::Note& n : p.notes) last = std::max(last, n.start + n.length);
      // A single pass is rounded up to whole beats with at least one, so notes ending at beat 2.3
      // give 3 beats. The beats are turned into seconds through the tempo map at the place where
      // the pass lies.
      const double beats = std::max(1.0, std::ceil(last));
      length = map.beat_to_sec(map.sec_to_beat(times[k]) + beats) - times[k];
    }
    counted.push_back(Counted{k, length});
  }
  if (counted.empty()) return true;
  double r0 = times[counted.front().k];
  double r1 = r0;
  for (const Counted& c : counted) {
    r0 = std::min(r0, times[c.k]);
    r1 = std::max(r1, times[c.k] + c.length);
  }
  const model::Track* found = track_by_id(state.project, rt.id);
  const std::optional<std::size_t> winner =
      found ? overlap_winner(*found, r0, r1, model::ClipKind::midi) : std::nullopt;
  // With no loop and no clip to stack onto, the track is left to the caller before anything is
  // changed.
  if (!cycling && !winner) return false;

  if (!rec.merge_midi) {
    std::vector<Pass> passes;
    for (const Counted& c : counted) {
      Pass p{times[c.k], new_take(0)};
      p.take.name.clear();
      p.take.notes = cut[c.k].notes;
      p.take.ctl = cut[c.k].ctl;
      p.take.length = c.length;
      passes.push_back(std::move(p));
    }
    if (auto report = stack_passes(state, rt.id, model::ClipKind::midi, rt.name + " takes", std::move(passes),
                                   cycling)) {
      clips.push_back(std::move(*report));
    }
    return true;
  }

  model::Track* track = track_by_id(state.project, rt.id);
  if (track == nullptr) return util::fail("track vanished");
  std::size_t index = 0;
  // Overdubbed notes go straight into a plain clip. A take group is not written into; a new clip
  // is made instead.
  if (winner && !track->clips[*winner].takes) {
    index = *winner;
  } else {
    track->clips.push_back(model::Clip::midi(rt.name + " overdub", {}, r0, r1 - r0));
    index = track->clips.size() - 1;
  }
  model::Clip& clip = track->clips[index];
  if (r0 < clip.start) {
    // When the recording began before the clip, the clip is extended to the left and its contents
    // moved right by the same number of beats, so they sound where they did. Going from 4 s back
    // to 2 s at 120 BPM shifts them by 4 beats.
    const double shift = map.beats_between(r0, clip.start);
    for (model::Note& n : clip.notes) n.start += shift;
    for (model::Ctl& c : clip.ctl) c.at += shift;
    clip.length += clip.start - r0;
    clip.start = r0;
  }
  clip.length = std::max(clip.length, r1 - clip.start);
  std::size_t notes = 0;
  std::size_t merged = 0;
  for (const Counted& c : counted) {
    // Notes count from their own pass, so they are moved by the distance from the clip's start to
    // that pass. Passes at the loop start share an offset and land on top of each other.
    const double offset = map.beats_between(clip.start, times[c.k]);
    for (model::Note n : cut[c.k].notes) {
      n.start += offset;
      clip.notes.push_back(std::move(n));
      ++notes;
    }
    for (model::Ctl ctl : cut[c.k].ctl) {
      ctl.at += offset;
      clip.ctl.push_back(ctl);
    }
    // Passes holding controllers alone are merged as well but not counted here.
    if (!cut[c.k].notes.empty()) ++merged;
  }
  // A stable sort, so at equal starts the notes already in the clip stay ahead of the new ones.
  std::stable_sort(clip.notes.begin(), clip.notes.end(),
                   [](const model::Note& a, const model::Note& b) { return a.start < b.start; });
  std::stable_sort(clip.ctl.begin(), clip.ctl.end(),
                   [](const model::Ctl& a, const model::Ctl& b) { return a.at < b.at; });
  clips.push_back(Json{{"track", rt.id}, {"clip", clip.id}, {"notes", notes}, {"merged_passes", merged}});
  return true;
}

}  // namespace

// Entry point for a finished recording: returns the tracks still to be placed as ordinary clips
// and adds a report to clips for each one handled here. For audio tracks, RecAudio::write must
// have run before.
util::Result<std::vector<RecTrack>> intercept(engine::EngineState& state, const engine::Rec& rec,
                                              std::uint64_t latency, std::uint64_t plugin_latency,
                                              const std::vector<RecTrack>& tracks, RecAudio& audio,
                                              Json& clips) {
  // Loop mode alone is not enough: a recording stopped before the first wrap counts as a single
  // pass, and is then handled here only if rec.takes is set.
  const bool cycling = rec.loop_takes && !rec.wraps.empty();
  if (!cycling && !rec.takes) return tracks;
  const tempo::TempoMap map = tempo::map_of(state.project);
  std::vector<RecTrack> plain;
  for (const RecTrack& rt : tracks) {
    // Stays true for a track that is neither audio nor instrument, so such a track is not in the
    // returned list.
    util::Result<bool> handled = true;
    if (rt.kind == model::TrackKind::audio) {
      handled = audio_track(state, rec, latency, rt, cycling, audio, clips);
    } else if (rt.kind == model::TrackKind::instrument) {
      handled = midi_track(state, rec, plugin_latency, rt, cycling, map, clips);
    }
    if (!handled) return util::fail(handled.error());
    if (!*handled) plain.push_back(rt);
  }
  return plain;
}

}  // namespace takes::record
