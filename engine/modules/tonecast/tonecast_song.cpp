/*
 * Finds where a guitar or bass plays in a song and captures a rig from the stretches found. A scan
 * loads the source, cuts out the wanted range and hands it to a background thread; the job sits in
 * a slot owned by the engine, where the status, cancel and capture commands find it again. The
 * job's mutex guards its result, and where the slot's mutex is needed too, that one is taken
 * first. Scan results count seconds from the start of the cut, so the job's offset is added before
 * they are shown or captured.
 */
#include "engine/modules/tonecast/tonecast_song.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/media/load.h"
#include "engine/model/clip.h"
#include "engine/model/ids.h"
#include "engine/modules/tonecast/tonecast_capture.h"
#include "engine/platform/shellexpand.h"
#include "engine/tonecast/capture/job.h"
#include "engine/tonecast/scan/pick.h"
#include "engine/util/background.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"
#include "fmt/format.h"

namespace commands::tonecast_song {
namespace {

namespace song = ::tonecast::song;
using Clock = std::chrono::steady_clock;

// The engine's newest scan, running or finished, until the next tonecast_scan replaces it.
struct ScanSlot {
  // Guards only which job is the newest. A job's result has its own mutex, which running() takes
  // while scan_command holds this one, so nothing may lock the two in the opposite order.
  std::mutex mutex;
  std::shared_ptr<ScanJob> last;
};

// Hands out a shared reference, so the job stays alive for the caller even if a new scan replaces
// it in the slot meanwhile. Null until the first scan.
std::shared_ptr<ScanJob> last_scan(engine::Engine& engine) {
  const std::shared_ptr<ScanSlot> slot = engine.own<ScanSlot>();
  std::lock_guard lock(slot->mutex);
  return slot->last;
}

// JSON can't express NaN or infinity, so such values become null. The entry itself stays, which
// keeps later ones at their index; result_json relies on that when it gives the presence curve a
// start and a step.
Json floats(const std::vector<float>& v) {
  Json out = Json::array();
  for (const float x : v) out.push_back(util::finite_or_null(x));
  return out;
}

Json tone_json(const song::Tone& t) {
  Json d = Json::array();
  for (const float x : t.density) d.push_back(util::finite_or_null(x));
  return {{"density", d},
          {"dyn_hi", util::finite_or_null(t.dyn_hi)},
          {"dyn_lo", util::finite_or_null(t.dyn_lo)},
          {"bright_db", util::finite_or_null(t.bright_db)}};
}

Json traits_json(const song::Traits& t) {
  return {{"notes_per_second", util::finite_or_null(t.notes_per_second)},
          {"muted", util::finite_or_null(t.muted)},
          {"sustained", util::finite_or_null(t.sustained)},
          {"single_notes", util::finite_or_null(t.single_notes)},
          {"dynamics_db", util::finite_or_null(t.dynamics_db)},
          {"register_octaves", util::finite_or_null(t.register_octaves)}};
}

// Start and end are still counted from the beginning of the scanned cut here; result_json shifts
// them to the source's own seconds.
Json stretch_json(const song::Stretch& s) {
  return {{"start", util::finite_or_null(s.start)},
          {"end", util::finite_or_null(s.end)},
          {"pan", util::finite_or_null(s.pan)},
          {"position", s.position},
          {"confidence", util::finite_or_null(s.confidence)},
          {"info", util::finite_or_null(s.info)},
          {"usable_seconds", util::finite_or_null(s.usable_seconds)},
          {"rig", s.rig},
          {"description", s.description},
          {"traits", traits_json(s.traits)},
          {"tone", tone_json(s.tone)},
          {"level_db", util::finite_or_null(s.level_db)},
          {"likeness", util::finite_or_null(s.likeness)},
          {"purity", util::finite_or_null(s.purity)},
          {"flux", util::finite_or_null(s.flux)},
          {"low_share", util::finite_or_null(s.low_share)},
          {"sub_share", util::finite_or_null(s.sub_share)}};
}

// The regions a capture would use are not part of this; result_json adds them, because choosing
// them takes the whole scan result.
Json candidate_json(const song::Candidate& c) {
  return {{"id", c.id},
          {"name", c.name},
          {"character", c.character},
          {"pan", util::finite_or_null(c.pan)},
          {"position", c.position},
          {"seconds", util::finite_or_null(c.seconds)},
          {"usable_seconds", util::finite_or_null(c.usable_seconds)},
          {"confidence", util::finite_or_null(c.confidence)},
          {"info", util::finite_or_null(c.info)},
          {"likeness", util::finite_or_null(c.likeness)},
          {"enough", c.enough},
          {"need_seconds", util::finite_or_null(c.need_seconds)},
          {"advice", c.advice},
          {"stretches", c.stretches}};
}

// The clip wins when both are given, and a value that isn't a string counts as absent.
std::optional<Source> parse_source(const Json& args) {
  if (const auto it = args.find("clip"); it != args.end() && it->is_string())
    return Source{Source::Kind::Clip, *it};
  if (const auto it = args.find("file"); it != args.end() && it->is_string())
    return Source{Source::Kind::File, *it};
  return std::nullopt;
}

// Compares the text as it was given, so two spellings of one path count as different sources and
// the instrument has to be named again.
bool same_source(const Source& a, const Source& b) { return a.kind == b.kind && a.text == b.text; }

// The given source, else the last scan's.
std::optional<Source> source_or_last(std::optional<Source> given, const std::shared_ptr<ScanJob>& last) {
  if (given) return given;
  if (last) return last->source;
  return std::nullopt;
}

// The last scan when it was of `source`.
std::shared_ptr<ScanJob> same_source_scan(const std::shared_ptr<ScanJob>& last, const Source& source) {
  return last && same_source(last->source, source) ? last : nullptr;
}

// "{scan name} {character} {instrument}".
std::string candidate_text(const ScanJob& scan, const song::Candidate& c) {
  return fmt::format("{} {} {}", scan.name, c.character, ::tonecast::instrument_word(scan.instrument));
}

// The `name` argument, else the candidate text, else "{source name} {instrument}".
std::string default_name(const std::optional<std::string>& name, const std::string& candidate,
                         const std::string& source_name, ::tonecast::Instrument instrument) {
  if (name) return *name;
  if (!candidate.empty()) return candidate;
  return fmt::format("{} {}", source_name, ::tonecast::instrument_word(instrument));
}

// The capture's down-mix over the first channel's whole length.
std::vector<float> di_mono(const std::vector<std::vector<float>>& channels) {
  return channels.empty() ? std::vector<float>{}
                          : commands::tonecast::di_mono(channels, 0, channels.front().size());
}

// The instrument word as the rigs read it (trimmed, any case, "gtr", "bass guitar" ...).
std::optional<bool> parse_bass(std::string_view word) {
  const auto instrument = ::tonecast::parse_instrument(word);
  if (!instrument) return std::nullopt;
  return *instrument == ::tonecast::Instrument::bass;
}

// Only a real JSON false turns waiting off; a missing value or the string "false" still waits.
bool wait_of(const Json& args) {
  const auto it = args.find("wait");
  return it == args.end() || !it->is_boolean() || it->get<bool>();
}

// Runs on the background thread and owns the audio. The job's mutex is taken only to store the
// outcome, so status calls get through while the scan is working.
void run_scan(std::vector<float> left, std::vector<float> right, const std::shared_ptr<ScanJob>& job,
              double rate) {
  song::ScanInput in{std::move(left), std::move(right), float(rate), job->bass()};
  auto sink = [&job](std::string_view stage, float fraction) {
    // Relaxed order is enough, as the fraction is a number on its own that announces no other
    // data. The stage is a string and needs its mutex.
    job->progress.store(fraction, std::memory_order_relaxed);
    std::lock_guard lock(job->stage_mutex);
    if (job->stage != stage) job->stage = stage;
  };
  // The input is emptied right after the scan, so the samples are let go before the result is
  // published.
  auto result = song::scan(in, sink, job->cancel);
  in = {};
  std::lock_guard lock(job->mutex);
  // Storing either a result or an error text replaces the empty state, and that is what makes
  // running() false. Waiting callers are released by this step.
  if (result.ok())
    job->result = std::move(result.value());
  else
    job->result = result.error();
}

constexpr const char* k_scan_running =
    "a scan is already running (tonecast_scan_status shows it; tonecast_scan_cancel stops it)";

// Checks the arguments, loads and cuts the audio, publishes a job and starts the thread. With
// waiting on, it polls until the job is over and returns the result; otherwise it answers at once
// with the job's status.
CmdResult scan_command(engine::Engine& engine, std::string_view, const Json& args) {
  const auto word = req_str(args, "instrument");
  if (!word) return util::fail(word.error());
  const auto bass = parse_bass(*word);
  if (!bass) return util::fail("instrument: guitar or bass");
  const auto source = parse_source(args);
  if (!source) return util::fail("give the source: clip (an audio clip id) or file (a path)");
  const std::shared_ptr<ScanSlot> slot = engine.own<ScanSlot>();
  {
    // An early refusal that saves loading a whole song for nothing. It doesn't reserve the slot;
    // the second check further down does.
    std::lock_guard lock(slot->mutex);
    if (slot->last && slot->last->running()) return util::fail(k_scan_running);
  }
  auto audio = source_audio(engine, *source);
  if (!audio) return util::fail(audio.error());
  const double r = audio->rate;
  // Both channels are cut with the same indices, so the shorter one sets the usable length.
  const std::size_t n = std::min(audio->left.size(), audio->right.size());
  const double src_end = audio->start + double(n) / r;
  const double start = commands::arg_f64(args, "start").value_or(audio->start);
  // With no end given the huge default loses to the source's end, which also caps an end beyond
  // it.
  const double end =
      std::min(commands::arg_f64(args, "end").value_or(std::numeric_limits<double>::max()), src_end);
  // Turns source seconds into a sample index. For a clip starting at 12 s and a rate of 48000, 15
  // s gives 144000 and 5 s gives 0. The bound is tested on the double, so a huge time yields n
  // instead of overflowing the cast.
  const auto index = [&](double t) {
    const double f = std::floor(r * std::max(t - audio->start, 0.0));
    return f >= double(n) ? n : std::size_t(f);
  };
  // A start past the source, an end before it and an end not after the start all come out as a >=
  // b, so one test covers them.
  const std::size_t a = index(start), b = index(end);
  if (a >= b)
    return util::fail(fmt::format("that range is outside the source (it runs {:.2f}-{:.2f} s)",
                                  util::round_to(audio->start, 2), util::round_to(src_end, 2)));
  std::vector<float> left(audio->left.begin() + std::ptrdiff_t(a), audio->left.begin() + std::ptrdiff_t(b));
  std::vector<float> right(audio->right.begin() + std::ptrdiff_t(a),
                           audio->right.begin() + std::ptrdiff_t(b));
  auto job = std::make_shared<ScanJob>();
  job->source = *source;
  job->id = model::new_id("scan");
  job->name = audio->name;
  // Taken from the sample index and not from the requested start, so that it names the exact time
  // of the first scanned sample.
  job->offset = audio->start + double(a) / r;
  job->instrument = *bass ? ::tonecast::Instrument::bass : ::tonecast::Instrument::guitar;
  {
    // Loading the source ran without the slot's lock: another tonecast_scan may have started
    // meanwhile, and only one scan runs at a time.
    std::lock_guard lock(slot->mutex);
    if (slot->last && slot->last->running()) return util::fail(k_scan_running);
    // Checking and publishing under one lock is what keeps scans from overlapping. The job goes in
    // before the thread starts, so status and cancel can see it from the beginning.
    slot->last = job;
  }
  // The lambda holds its own reference to the job, which keeps it alive when nobody waits. It is
  // mutable because the sample vectors are moved on out of it.
  const bool started = util::background::start(
      "tonecast-scan", [left = std::move(left), right = std::move(right), job, r]() mutable {
        run_scan(std::move(left), std::move(right), job, r);
      });
  if (!started) {
    // The job never ran: mark it failed so that it does not block the next scan.
    std::lock_guard lock(job->mutex);
    job->result = std::string("could not start the scan: the program is shutting down");
    return util::fail("could not start the scan: the program is shutting down");
  }
  // This comes before the lock below because status_json takes the job's mutex itself.
  if (!wait_of(args))
    return Json{{"started", true},
                {"scan", status_json(*job)},
                {"note", "tonecast_scan_status shows progress and the result"}};
  while (job->running()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  // Held while the reply is built, since result_json reads the stored result by reference and does
  // no locking of its own.
  std::lock_guard lock(job->mutex);
  if (const auto* err = std::get_if<std::string>(&job->result)) return util::fail(*err);
  return result_json(*job, std::get<song::ScanResult>(job->result));
}

CmdResult status_command(engine::Engine& engine, std::string_view, const Json&) {
  const auto job = last_scan(engine);
  if (!job) return Json{{"state", "none"}, {"note", "no scan yet (tonecast_scan)"}};
  return status_json(*job);
}

// Only raises the flag that the scan was given. The job counts as running until the scan returns
// and run_scan stores the outcome, so a new scan can still be refused for a moment after a
// successful cancel.
CmdResult cancel_command(engine::Engine& engine, std::string_view, const Json&) {
  const auto job = last_scan(engine);
  if (job && job->running()) {
    job->cancel = true;
    return Json{{"cancelled", true}};
  }
  return Json{{"cancelled", false}, {"note", "no scan is running"}};
}

// A stretch to capture, on the source's own time line: timeline seconds for a clip, file seconds
// for a file. The member order matters, because the regions are built by position in braces.
struct Region {
  // True when the stereo place is known, from a scan pick or a given pan; otherwise the angle
  // means nothing and is passed on as 0.
  bool positioned = false;
  float angle = 0;
  double start = 0, end = 0;  // source seconds
  float weight = 0;
};

// Picked regions (source-relative) on the scan's time line.
std::vector<Region> from_scan_regions(const std::vector<song::Pick>& picks, double offset) {
  std::vector<Region> out;
  for (const song::Pick& p : picks)
    out.push_back({true, p.angle, p.start + offset, p.end + offset, p.weight});
  return out;
}

// Regions relative to the source's start, with their angles and weights.
std::vector<song::CaptureRegion> to_source_regions(const std::vector<Region>& regions, double source_start) {
  // The reverse shift of from_scan_regions, but against the start of the whole source and not of
  // the scanned cut: for a clip starting at 12 s, a region at 15-21 s becomes 3-9 s.
  std::vector<song::CaptureRegion> out;
  for (const Region& g : regions)
    out.push_back({g.start - source_start, g.end - source_start, g.positioned ? g.angle : 0.0f, g.weight});
  return out;
}

// Rounded for the reply only; the capture itself works with the unrounded times.
Json regions_json(const std::vector<Region>& regions) {
  Json out = Json::array();
  for (const Region& r : regions)
    out.push_back(Json::array({util::rounded(r.start, 2), util::rounded(r.end, 2)}));
  return out;
}

// Cuts [start, end) out of one channel, where t0 is the time of its first sample and n the length
// both channels share. Times outside the source are pulled to its edges, so a region that
// overshoots slightly comes back shorter.
std::vector<float> cut_region(const std::vector<float>& ch, double t0, double rate, std::size_t n,
                              double start, double end) {
  const auto at = [&](double t) {
    const double f = std::floor(std::max(t - t0, 0.0) * rate);
    return f >= double(n) ? n : std::size_t(f);
  };
  const std::size_t a = at(start), b = at(end);
  // Reversed times give an empty cut, because a vector built from a backwards iterator pair would
  // be undefined.
  if (b < a) return {};
  return {ch.begin() + std::ptrdiff_t(a), ch.begin() + std::ptrdiff_t(b)};
}

// Starts the capture job on `capture` for its track; waiting, answers as tonecast_status does
// once the job is over (it lands the rig), with "regions" added to the result.
CmdResult start_song_capture(engine::Engine& engine, SongCapture&& capture, bool wait, const Json& regions) {
  namespace tc = ::tonecast;
  tc::job::Request req;
  tc::multi::Regions list;
  req.name = capture.rig_name;
  req.source = capture.source_name;
  req.instrument = capture.bass ? tc::Instrument::bass : tc::Instrument::guitar;
  req.learn = tc::neural::learn::Learn::quick;
  // Two forms of input arrive here. Isolated parts have already been taken out of the stereo
  // picture, so isolation is switched off; raw stereo cuts leave it on Auto. In both, the first
  // region travels in the request and the others in the list.
  if (capture.isolated) {
    // A reference into the capture, whose buffers are moved from here on; the capture was handed
    // over for good, and its samples must not be read again afterwards.
    song::CaptureInput& in = *capture.isolated;
    req.left = std::move(in.section);
    req.right = std::move(in.second_section);
    req.rate = in.rate;
    req.di = std::move(in.di);
    req.isolate = tc::isolate::Option::None;
    for (song::RegionPart& part : in.parts) {
      tc::multi::RegionInput e;
      e.isolated = std::move(part.isolated);
      e.weight = part.weight;
      list.entries.push_back(std::move(e));
    }
    list.first = std::move(in.first);
    list.first_weight = in.first_weight;
  } else {
    if (capture.raw.empty()) return util::fail("regions: give at least one [start, end]");
    req.left = std::move(capture.raw.front().left);
    req.right = std::move(capture.raw.front().right);
    req.rate = float(capture.rate);
    req.di = std::move(capture.di);
    req.isolate = tc::isolate::Option::Auto;
    // Starts at 1 because region 0 has already been moved into the request.
    for (std::size_t k = 1; k < capture.raw.size(); ++k) {
      tc::multi::RegionInput e;
      e.left = std::move(capture.raw[k].left);
      e.right = std::move(capture.raw[k].right);
      e.weight = capture.raw[k].weight;
      list.entries.push_back(std::move(e));
    }
  }
  auto started = tc::job::start_multi(commands::tonecast::capture_slot(engine), capture.track, std::move(req),
                                      std::move(list));
  if (!started) return util::fail(started.error());
  const std::shared_ptr<tc::job::Job> job = *started;
  if (!wait)
    return Json{{"started", true},
                {"job", job->id},
                {"regions", regions},
                {"note", "tonecast_status shows progress and lands the rig when it is done"}};
  while (!job->finished.load(std::memory_order_acquire))
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  // A finished job has not reached the track yet; this call is what lands it. Its reply is then
  // reduced to the job's error or its result.
  CmdResult status = commands::tonecast::status_command(engine, Json::object());
  if (!status.ok()) return status;
  const Json& reply = status.value();
  const auto j = reply.find("job");
  if (j != reply.end() && j->is_object()) {
    if (const auto e = j->find("error"); e != j->end() && e->is_string())
      return util::fail(e->get<std::string>());
    if (const auto r = j->find("result"); r != j->end() && r->is_object()) {
      Json out = *r;
      out["regions"] = regions;
      return out;
    }
  }
  // Reached when the reply carries no job with an error or a result, so there is nothing to hand
  // back although the capture has ended.
  return util::fail("the capture was landed elsewhere; see tonecast_describe");
}

// Settles the track, then the source, instrument and regions, either from a scan candidate or from
// the arguments. After that both ways share the same path: load the audio, check the regions
// against it, prepare them and start the capture.
CmdResult capture_song_command(engine::Engine& engine, std::string_view, const Json& args) {
  const auto ref = req_str(args, "track");
  if (!ref) return util::fail(ref.error());
  std::string track;
  {
    // Only the track's id is kept, so the project state is released before the slow loading and
    // capturing.
    const auto st = engine.read_state();
    const auto id = resolve_track(st->project, *ref);
    if (!id) return util::fail(id.error());
    track = *id;
  }
  const auto last = last_scan(engine);
  Source source;
  bool bass = false;
  std::vector<Region> regions;
  std::string cand_text;
  if (const auto it = args.find("candidate"); it != args.end() && it->is_string()) {
    if (!last) return util::fail("no scan to take a candidate from: run tonecast_scan first");
    // Held through the whole branch, because the result and the candidate are used by reference
    // inside the job.
    std::lock_guard lock(last->mutex);
    if (std::holds_alternative<std::monostate>(last->result))
      return util::fail("the scan is still running (tonecast_scan_status)");
    if (const auto* err = std::get_if<std::string>(&last->result))
      return util::fail(fmt::format("the last scan failed ({}); run tonecast_scan again", *err));
    const auto& result = std::get<song::ScanResult>(last->result);
    const std::string id = *it;
    // The same limits as in result_json, so the regions captured are the ones the scan reply
    // listed for this candidate.
    auto picks = song::pick(result, id, 14, 40);
    if (!picks) return util::fail(picks.error());
    if (const song::Candidate* c = song::find_candidate(result, id)) cand_text = candidate_text(*last, *c);
    source = last->source;
    bass = last->bass();
    // Picks count from the start of the scanned cut: with an offset of 12, a pick at 3-9 s becomes
    // 15-21 s on the source's time line.
    regions = from_scan_regions(*picks, last->offset);
  } else if (const auto rl = args.find("regions"); rl != args.end() && rl->is_array()) {
    const auto given = source_or_last(parse_source(args), last);
    if (!given) return util::fail("give the source: clip (an audio clip id) or file (a path)");
    source = *given;
    // A given instrument comes first. Without one, the last scan's is used, but only if that scan
    // was of this same source; otherwise the call is refused.
    if (const auto word = arg_str(args, "instrument")) {
      const auto b = parse_bass(*word);
      if (!b) return util::fail("instrument: guitar or bass");
      bass = *b;
    } else if (const auto same = same_source_scan(last, source)) {
      bass = same->bass();
    } else {
      return util::fail("instrument: guitar or bass");
    }
    const auto pan = commands::arg_f64(args, "pan");
    // Maps pan to an angle between 0 and a quarter turn: -1 gives 0, 0 gives pi/4 and 1 gives
    // pi/2. Values beyond -1..1 are clamped first.
    const float angle = pan ? float((std::clamp(*pan, -1.0, 1.0) + 1) * 0.5 * std::numbers::pi / 2) : 0.0f;
    if (rl->empty()) return util::fail("regions: give at least one [start, end]");
    for (const Json& r : *rl) {
      // Written as a negated "greater than", so equal times are refused along with reversed ones.
      // Entries after the second are ignored.
      if (!r.is_array() || r.size() < 2 || !r[0].is_number() || !r[1].is_number() ||
          !(r[1].get<double>() > r[0].get<double>()))
        return util::fail("regions: each is [start, end] in seconds with end after start");
      regions.push_back({pan.has_value(), angle, r[0].get<double>(), r[1].get<double>(), 0.0f});
    }
  } else {
    return util::fail("give candidate (an id from the last tonecast_scan) or regions ([[start, end], ...])");
  }
  // Loaded again from the clip or path, so a source that has been deleted or moved since the scan
  // fails here.
  auto audio = source_audio(engine, source);
  if (!audio)
    return util::fail(fmt::format("{} (the scanned source is gone? run tonecast_scan again)", audio.error()));
  const double r = audio->rate;
  const std::size_t n = std::min(audio->left.size(), audio->right.size());
  const double src_end = audio->start + double(n) / r;
  for (const Region& g : regions) {
    // Positions in samples from the source's start, with a second of slack at both ends. In a
    // source of 0-60 s, a region ending at 60.8 s passes and one ending at 61.5 s is refused, as
    // is one lasting 0.9 s.
    const double e = (g.end - audio->start) * r, s = (g.start - audio->start) * r;
    if (e > double(n) + r || s < -r || g.end - g.start < 1.0)
      return util::fail(
          fmt::format("the region {:.2f}-{:.2f} s is outside the source or shorter than a second (the source "
                      "runs {:.2f}-{:.2f} s)",
                      util::round_to(g.start, 2), util::round_to(g.end, 2), util::round_to(audio->start, 2),
                      util::round_to(src_end, 2)));
  }
  SongCapture capture;
  capture.track = track;
  capture.rate = r;
  capture.bass = bass;
  capture.source_name = audio->name;
  // Has to come before the regions are prepared, since capture_input_with is given this down-mix.
  // Without the argument it stays empty.
  if (const auto it = args.find("di"); it != args.end() && it->is_string()) {
    const auto st = engine.read_state();
    auto di = engine::clip_audio(*st, it->get<std::string>());
    if (!di) return util::fail(di.error());
    capture.di = di_mono(di->channels);
  }
  const auto name_it = args.find("name");
  std::optional<std::string> name;
  // An empty name would leave the rig nameless: it counts as not given.
  if (name_it != args.end() && name_it->is_string() && !name_it->get_ref<const std::string&>().empty())
    name = name_it->get<std::string>();
  capture.rig_name = default_name(name, cand_text, audio->name,
                                  bass ? ::tonecast::Instrument::bass : ::tonecast::Instrument::guitar);
  // Scan picks are all positioned, and given regions share one pan or have none, so the two kinds
  // don't mix within a call.
  const bool positioned =
      std::all_of(regions.begin(), regions.end(), [](const Region& g) { return g.positioned; });
  if (positioned) {
    // The audio handed over starts at index 0, so the regions must be counted from the source's
    // start and not from the timeline's.
    const std::vector<song::CaptureRegion> rel = to_source_regions(regions, audio->start);
    auto in = song::capture_input_with(audio->left, audio->right, bass, rel, capture.di, float(r),
                                       capture.rig_name, capture.source_name,
                                       song::CaptureOptions{true, float(std::numbers::pi / 12), 0.3f});
    if (!in) return util::fail(in.error());
    capture.isolated = std::move(in.value());
  } else {
    // Without a stereo position both channels are cut as they are, and isolating the instrument is
    // left to the capture job.
    for (const Region& g : regions)
      capture.raw.push_back({cut_region(audio->left, audio->start, r, n, g.start, g.end),
                             cut_region(audio->right, audio->start, r, n, g.start, g.end), g.weight});
  }
  return start_song_capture(engine, std::move(capture), wait_of(args), regions_json(regions));
}

}  // namespace

// The empty alternative means that no outcome has been stored yet. This takes the job's mutex, so
// it must not be called by code that already holds it.
bool ScanJob::running() const {
  std::lock_guard lock(mutex);
  return std::holds_alternative<std::monostate>(result);
}

// Brings clips and files to one shape: two channels, a rate, a name and the time of the first
// sample. That time is the clip's place on the timeline, or 0 for a file, and the other functions
// convert seconds to samples through it.
util::Result<SongAudio> source_audio(engine::Engine& engine, const Source& source) {
  SongAudio out;
  if (source.kind == Source::Kind::Clip) {
    const auto st = engine.read_state();
    const auto clip = engine::clip_by_id(st->project, source.text);
    if (!clip) return util::fail(clip.error());
    out.start = (*clip)->start;
    auto audio = engine::clip_audio(*st, source.text);
    if (!audio) return util::fail(audio.error());
    out.rate = st->sample_rate;
    // First and last channel, so a mono clip gives the same samples on both sides.
    out.left = audio->channels.front();
    out.right = audio->channels.back();
    out.name = (*clip)->name;
    return out;
  }
  double rate = 48000;
  {
    // Read in its own scope, so that the state is not held while the file loads.
    const auto st = engine.read_state();
    rate = st->sample_rate;
  }
  const util::Result<std::string> place = engine::command_path(source.text);
  if (!place) return util::fail(place.error());
  const std::filesystem::path path = *place;
  auto loaded = media::load(path, rate);
  if (!loaded) return util::fail(loaded.error());
  const auto& ch = loaded->audio->channels;
  out.left = ch.front();
  // A mono file is doubled; with more than two channels, those after the second are left out.
  out.right = ch.size() > 1 ? ch[1] : ch.front();
  out.rate = loaded->audio->sample_rate;
  out.start = 0;
  out.name = path.stem().empty() ? "song" : path.stem().string();
  return out;
}

// Writes the scan as it stands, with times counted from the start of the cut. Replies to callers
// go through result_json, which puts them on the source's time line.
Json to_json(const song::ScanResult& r) {
  Json positions = Json::array(), stretches = Json::array(), candidates = Json::array();
  for (const auto& p : r.positions)
    positions.push_back({{"pan", util::finite_or_null(p.pan)},
                         {"name", p.name},
                         {"share", util::finite_or_null(p.share)},
                         {"presence", floats(p.presence)}});
  for (const auto& s : r.stretches) stretches.push_back(stretch_json(s));
  for (const auto& c : r.candidates) candidates.push_back(candidate_json(c));
  return {{"seconds", util::finite_or_null(r.seconds)},
          {"instrument", r.instrument},
          {"presence", floats(r.presence)},
          {"clarity", floats(r.clarity)},
          {"positions", positions},
          {"stretches", stretches},
          {"candidates", candidates},
          {"notes", r.notes},
          {"need_seconds", util::finite_or_null(r.need_seconds)},
          {"took_seconds", util::finite_or_null(r.took_seconds)}};
}

// Reads the job without locking, so the caller must hold its mutex for as long as `r` refers to
// the stored result.
Json result_json(const ScanJob& job, const song::ScanResult& r) {
  Json out = to_json(r);
  for (Json& s : out["stretches"]) {
    // to_json writes null for a time that isn't finite, and reading null as a double throws, hence
    // the test. With an offset of 12, a stretch starting at 3.456 is reported at 15.46.
    s["start"] = util::rounded(s["start"].is_number() ? s["start"].get<double>() + job.offset : NAN, 2);
    s["end"] = util::rounded(s["end"].is_number() ? s["end"].get<double>() + job.offset : NAN, 2);
  }
  for (Json& c : out["candidates"]) {
    Json regions = Json::array();
    // The regions capture_song_command would pick for this candidate. If picking fails, the list
    // stays empty and the rest of the reply is still sent.
    if (auto picks = song::pick(r, c["id"].get<std::string>(), 14, 40))
      for (const song::Pick& p : *picks)
        regions.push_back(
            Json::array({util::rounded(p.start + job.offset, 2), util::rounded(p.end + job.offset, 2)}));
    c["regions"] = regions;
  }
  out["source"] = job.name;
  // Together with the step this places the presence values: with an offset of 12, the entry at
  // index 3 belongs to 15 s.
  out["presence_start"] = util::rounded(job.offset, 2);
  out["presence_step"] = 1.0;
  out["scan"] = job.id;
  std::string summary;
  // With candidates the summary has one line for each, its name followed by the advice in
  // brackets. Without any, the scan's notes are joined by spaces, so the reply can still say why
  // nothing was found.
  if (!r.candidates.empty()) {
    for (const auto& c : r.candidates)
      summary += (summary.empty() ? "" : "\n") + c.name + " (" + c.advice + ")";
  } else {
    for (const auto& n : r.notes) summary += (summary.empty() ? "" : " ") + n;
  }
  out["summary"] = summary;
  return out;
}

// Builds the reply for a job in whichever state it is: running, cancelled, failed or finished. It
// locks the job's mutex, so callers must not be holding it.
Json status_json(const ScanJob& job) {
  Json out;
  out["scan"] = job.id;
  out["source"] = job.name;
  out["instrument"] = ::tonecast::instrument_word(job.instrument);
  const double secs = std::chrono::duration<double>(Clock::now() - job.started).count();
  out["seconds"] = util::rounded(std::max(secs, 0.0), 2);
  // Uses the argument names that parse_source reads, so the pair can be passed back to name the
  // same source.
  out[job.source.kind == Source::Kind::Clip ? "clip" : "file"] = job.source.text;
  // Kept to the end, so the state and the result in one reply belong together. The stage mutex is
  // taken inside it, while run_scan's progress callback takes the stage mutex alone, so the two
  // can't block each other.
  std::lock_guard lock(job.mutex);
  if (std::holds_alternative<std::monostate>(job.result)) {
    out["state"] = "running";
    {
      std::lock_guard stage(job.stage_mutex);
      out["stage"] = job.stage;
    }
    out["progress"] = util::rounded(job.progress.load(std::memory_order_relaxed), 2);
  } else if (const auto* err = std::get_if<std::string>(&job.result)) {
    // A cancelled scan ends as an error like any other, and the exact text "cancelled" is all that
    // tells it apart.
    out["state"] = *err == "cancelled" ? "cancelled" : "failed";
    out["error"] = *err;
  } else {
    out["state"] = "finished";
    out["result"] = result_json(job, std::get<song::ScanResult>(job.result));
  }
  return out;
}

namespace {

using nlohmann::json;

json instrument_schema() { return {{"type", "string"}, {"enum", {"guitar", "bass"}}}; }

}  // namespace

// Ties each command's schema to its handler. A schema can't state every rule: a scan needs a clip
// or a file, yet only the instrument is marked as required, and scan_command refuses the call when
// both are missing.
CommandList command_list() {
  ::commands::CommandList out;
  out.push_back(
      {.spec = schema_object(
           "tonecast_scan",
           "Whole-song mode for Tonecast: scan a song (or a long region of it) and find, without being told "
           "where, every stretch in which the chosen instrument plays, grouped into candidate rigs to pick "
           "from. Source: clip (an audio clip on the timeline holding the song; start/end in timeline "
           "seconds) or file (a path; start/end in seconds of the file); leave start/end out for the whole "
           "thing. Returns candidates (\"Rig A: clean, left, 48 s of material from 0:12\": id, character, "
           "stereo position, usable_seconds, confidence 0-1, enough: whether that is enough material, "
           "advice: what to tell the user about it, regions: what a capture of it would use) and stretches "
           "(start, end, position, confidence = how cleanly it can be taken out, info = how much it tells a "
           "capture, description in plain words, the rig it belongs to); plus presence and clarity, one "
           "value per second from presence_start, for drawing where the instrument plays over the waveform. "
           "A tone change (clean verse, distorted chorus) or a second guitar on the other side gives "
           "separate candidates. It finds an instrument that has its own place in the stereo picture; one "
           "that sits in the centre under a vocal comes back with low confidence or not at all (then drag "
           "over an exposed section and use tonecast_capture), and a candidate can be another pitched part "
           "(keys): read the stretch descriptions and tell the user what each candidate is before capturing. "
           "Takes a few seconds per song; blocks unless wait: false (then poll tonecast_scan_status). "
           "Changes nothing in the project. Follow with tonecast_capture_song.",
           {{"clip", schema_prop("string", "Audio clip id holding the song")},
            {"file", schema_prop("string", "Or: path to an audio file")},
            {"start",
             schema_prop("number",
                         "Start (timeline seconds for clip, file seconds for file); default the beginning")},
            {"end", schema_prop("number", "End; default the end")},
            {"instrument", instrument_schema()},
            {"wait", schema_prop("boolean", "Default true")}},
           {"instrument"}, true),
       .handler = &scan_command});
  // Takes no arguments, as there is just one slot to report on; its handler ignores whatever is
  // passed, and so does the cancel handler.
  out.push_back({.spec = schema_object(
                     "tonecast_scan_status",
                     "State of the Tonecast song scan: running (stage, progress 0-1), or the result of the "
                     "last finished scan (the same shape tonecast_scan returns), or the error. The last "
                     "result stays available for tonecast_capture_song until the next scan.",
                     json::object(), {}, true),
                 .handler = &status_command});
  out.push_back({.spec = schema_object("tonecast_scan_cancel", "Stop the running Tonecast song scan.",
                                       json::object(), {}, false),
                 .handler = &cancel_command});
  // Describes only lists of numbers; that an entry needs two of them, with the end after the
  // start, is checked in capture_song_command.
  json regions = {{"type", "array"},
                  {"items", {{"type", "array"}, {"items", {{"type", "number"}}}}},
                  {"description", "Or: [[start, end], ...] seconds"}};
  // Only the track is marked as required, because the rest depends on the way chosen. A candidate
  // brings its own source and instrument and wins over regions when both are given; with regions,
  // the source and instrument can fall back on the last scan.
  out.push_back(
      {.spec = schema_object(
           "tonecast_capture_song",
           "Capture an Tonecast from several stretches of a song at once and put it on a track (first "
           "insert, one undo step when it lands), measuring the tone over all of them, each weighted by how "
           "cleanly it could be isolated. Either candidate: \"A\" (a candidate rig of the last "
           "tonecast_scan: its best stretches are used and taken out of the stereo picture at the position "
           "the scan found), or regions: [[start, end], ...] in the same seconds as tonecast_capture with "
           "clip or file and instrument (e.g. the verse riff plus the chorus chords of the same guitar; pan: "
           "-1..1 takes that stereo position, otherwise each region is isolated as tonecast_capture does). "
           "di: an audio clip of the player's own DI, as in tonecast_capture. Blind match, amp and cabinet "
           "only, like tonecast_capture; the result has the same shape (match score, confidence, limits: say "
           "them to the user, including when it asks for more material). Blocks until done unless wait: "
           "false (tonecast_status then shows and lands it; tonecast_cancel stops it).",
           {{"track",
             schema_prop("string", "Track id or name to put the Tonecast on: the DI guitar or bass track.")},
            {"candidate", schema_prop("string", "Candidate id from the last tonecast_scan, e.g. \"A\"")},
            {"regions", regions},
            {"clip",
             schema_prop("string",
                         "With regions: audio clip id holding the song (default: the last scan's source)")},
            {"file", schema_prop("string", "With regions: or a path to an audio file")},
            {"instrument", instrument_schema()},
            {"pan", schema_prop("number",
                                "With regions: stereo position of the instrument, -1 (left) .. 1 (right)")},
            {"di", schema_prop("string",
                               "Audio clip id with the player's own DI of the part (optional, best result)")},
            {"name", schema_prop("string", "Name for the rig")},
            {"wait", schema_prop("boolean", "Default true")}},
           {"track"}, false),
       .handler = &capture_song_command});
  return out;
}

}  // namespace commands::tonecast_song
