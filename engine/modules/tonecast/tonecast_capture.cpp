// tonecast_capture, tonecast_status and tonecast_cancel: start the capture job on a section of
// a song (a clip or a file) with an optional DI, report it, stop it, and land its quick match
// and its finished rig on the track, each at most once, as one undo step.

#include "engine/modules/tonecast/tonecast_capture.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/catalog/args.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/offline_render.h"
#include "engine/media/load.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/song_landing.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "engine/platform/shellexpand.h"
#include "engine/tonecast/capture/job.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace commands::tonecast {
namespace {

namespace tc = ::tonecast;
using tc::neural::learn::Learn;

// Pause between looks at the job while capture_command waits. The wait polls and is not signalled,
// so a ready quick match is noticed up to about this long after it appears.
constexpr auto k_poll = std::chrono::milliseconds(15);

// Two decimals, halves away from zero (the formatter alone would take 0.125 to 0.12).
std::string two(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", util::round_to(v, 2));
  return buf;
}

Json model_status() {
  return Json{
      {"installed", false},
      {"note",
       "No separation model ships: none with a guitar stem has a licence that allows it. Captures use the "
       "built-in isolation, which needs a section where the instrument is exposed."},
      {"state", "unavailable"}};
}

// A new SongLanding is built for each landing, so what ties a capture's two landings together is
// passed in. The job's id as the gesture puts both in one undo step, and `earlier` lets the second
// use the target asset the first one wrote.
CmdResult land_outcome(engine::Engine& engine, tc::job::Job& job, const tc::job::Outcome& o,
                       const std::optional<std::string>& earlier) {
  SongLanding landing;
  landing.rig = o.rig;
  landing.target = o.target;
  landing.track = job.track;
  landing.gesture = job.id;
  CmdResult r = song_set_rig(engine, landing, earlier);
  if (r.ok()) {
    std::lock_guard lock(job.landed_mutex);
    // The first landing that succeeds sets this and later ones leave it alone. land reads it back
    // under the same mutex to pass it as `earlier`.
    if (!job.landed) job.landed = landing.written_asset();
  }
  return r;
}

// The frame at time t of a source of n frames: a time past the end, however far, is the end.
std::size_t source_frame(double rate, double t, std::size_t n) {
  // The smaller value is taken in 64 bits, before the cast to size_t. At 48000 Hz, 2.5 s is frame
  // 120000; in a source of 96000 frames the answer is 96000, which works as an end but leaves
  // nothing after it as a start.
  return static_cast<std::size_t>(std::min<std::uint64_t>(engine::floor_frames(t, rate), n));
}

// The samples are copies, cut with the same frame range on both sides, so they outlive the state
// they were read from. A mono source fills left and right alike.
struct Section {
  std::vector<float> left, right;
  std::string source;
  double span_start = 0, span_end = 0;  // timeline seconds; for a clip only
  bool from_clip = false;
};

// The di clip wins over di_file, and with neither the vector is empty. A DI clip is cut to the
// part that lies beside a clip section in time; a section from a file has no place on the
// timeline, so there the whole DI is used.
util::Result<std::vector<float>> read_di(const engine::EngineState& st, const Json& args, const Section& sec,
                                         double rate) {
  if (const auto di = arg_str(args, "di")) {
    auto audio = engine::clip_audio(st, *di);
    if (!audio) return util::fail(audio.error());
    auto clip = engine::clip_by_id(st.project, *di);
    if (!clip) return util::fail(clip.error());
    const std::size_t n = audio->channels.empty() ? 0 : audio->channels.front().size();
    std::vector<float> mono = di_mono(audio->channels, 0, n);
    if (sec.from_clip) {
      // Half a second is kept on either side, limited by the DI clip's own ends. A section from 10
      // to 14 s and a DI clip from 8 to 18 s give 9.5 to 14.5 s, which at 48000 Hz is frames 72000
      // to 312000 of the clip.
      const double from = std::max(sec.span_start - 0.5, (*clip)->start);
      const double to = std::min(sec.span_end + 0.5, (*clip)->start + (*clip)->length);
      // With less than a second of overlap the whole DI is kept instead of a scrap. Clips that
      // don't meet give a negative difference and end up the same way.
      if (to - from >= 1.0) {
        const auto a =
            std::min<std::size_t>(std::size_t(std::max(0.0, (from - (*clip)->start) * rate)), mono.size());
        const auto b =
            std::min<std::size_t>(std::size_t(std::max(0.0, (to - (*clip)->start) * rate)), mono.size());
        mono = std::vector<float>(mono.begin() + std::ptrdiff_t(a),
                                  mono.begin() + std::ptrdiff_t(std::max(a, b)));
      }
    }
    return mono;
  }
  if (const auto file = arg_str(args, "di_file")) {
    const util::Result<std::string> place = engine::command_path(*file);
    if (!place) return util::fail(place.error());
    auto loaded = media::load(*place, rate);
    if (!loaded) return util::fail(loaded.error());
    const auto& ch = loaded->audio->channels;
    return loaded->audio->mono(0, ch.front().size());
  }
  return std::vector<float>{};
}

}  // namespace

// Section and DI are copied out under one read of the state, which ends before the job starts; the
// landing later takes the engine lock itself. How long the call then blocks depends on wait, learn
// and wait_learn.
CmdResult capture_command(engine::Engine& engine, const Json& args) {
  const auto word = req_str(args, "instrument");
  if (!word) return util::fail(word.error());
  const auto instrument = tc::parse_instrument(*word);
  if (!instrument) return util::fail("instrument: guitar or bass");
  const auto isolate = parse_isolate(arg_str(args, "isolate").value_or("auto"));
  if (!isolate) return util::fail("isolate: auto, model or none");
  const std::optional<double> start = arg_f64(args, "start"), end = arg_f64(args, "end");

  Section sec;
  std::optional<std::vector<float>> di;
  std::string track_id;
  double rate = 48000;
  {
    const auto st = engine.read_state();
    rate = st->sample_rate;
    const auto ref = req_str(args, "track");
    if (!ref) return util::fail(ref.error());
    const auto id = resolve_track(st->project, *ref);
    if (!id) return util::fail(id.error());
    track_id = *id;
    if (const auto clip_id = arg_str(args, "clip")) {
      auto audio = engine::clip_audio(*st, *clip_id);
      if (!audio) return util::fail(audio.error());
      auto clip = engine::clip_by_id(st->project, *clip_id);
      if (!clip) return util::fail(clip.error());
      const double S = (*clip)->start, L = (*clip)->length;
      const auto& ch = audio->channels;
      const std::size_t N = ch.empty() ? 0 : ch.front().size();
      // start and end arrive in timeline seconds and become offsets into the clip; a missing one
      // means that end of the clip. For a clip from 30 to 42 s, start 33 and end 38 give 3 and 8,
      // so frames 144000 to 384000 at 48000 Hz.
      const double s = start.value_or(S) - S, e = end.value_or(S + L) - S;
      const std::size_t a = source_frame(rate, s, N), b = source_frame(rate, e, N);
      // This refuses a reversed range and one that starts past the end. It also covers a clip
      // without channels: N is 0, both frames are 0, and front() and back() below are not reached.
      if (!(a < b))
        return util::fail("that range is outside the clip (it runs " + two(S) + "-" + two(S + L) +
                          " s on the timeline)");
      sec.left.assign(ch.front().begin() + std::ptrdiff_t(a), ch.front().begin() + std::ptrdiff_t(b));
      sec.right.assign(ch.back().begin() + std::ptrdiff_t(a), ch.back().begin() + std::ptrdiff_t(b));
      // Taken from the frames really cut, not from the arguments, so an end past the clip's audio
      // is pulled back here too. read_di lines the DI up with these times.
      sec.span_start = S + double(a) / rate;
      sec.span_end = S + double(b) / rate;
      sec.source = (*clip)->name;
      sec.from_clip = true;
    } else if (const auto file = arg_str(args, "file")) {
      const util::Result<std::string> place = engine::command_path(*file);
      if (!place) return util::fail(place.error());
      const std::string& path = *place;
      auto loaded = media::load(path, rate);
      if (!loaded) return util::fail(loaded.error());
      const auto& ch = loaded->audio->channels;
      const std::size_t N = ch.front().size();
      const double D = double(N) / rate;
      const std::size_t a = source_frame(rate, start.value_or(0.0), N),
                        b = source_frame(rate, end.value_or(D), N);
      if (!(a < b)) return util::fail("that range is outside the file (it is " + two(D) + " s long)");
      const auto& right = ch.size() > 1 ? ch[1] : ch[0];
      sec.left.assign(ch[0].begin() + std::ptrdiff_t(a), ch[0].begin() + std::ptrdiff_t(b));
      sec.right.assign(right.begin() + std::ptrdiff_t(a), right.begin() + std::ptrdiff_t(b));
      sec.source = std::filesystem::path(path).stem().string();
    } else {
      return util::fail("give the source: clip (an audio clip id) or file (a path), with start and end");
    }
    if (args.contains("di") || args.contains("di_file")) {
      auto read = read_di(*st, args, sec, rate);
      if (!read) return util::fail(read.error());
      // A di or di_file key that arg_str does not take as a string brings back read_di's empty
      // vector. di then stays unset, so the job sees no DI instead of an empty one.
      if (arg_str(args, "di") || arg_str(args, "di_file")) di = std::move(*read);
    }
  }

  tc::job::Request req;
  req.name = arg_str(args, "name").value_or(capture_name(*instrument, sec.source));
  const auto learn_word = arg_str(args, "learn");
  // No learn argument means quick, while a word parse_learn doesn't know gives an empty optional
  // and is refused below.
  const auto learn =
      learn_word ? tc::neural::learn::parse_learn(*learn_word) : std::optional<Learn>(Learn::quick);
  if (!learn) return util::fail("learn: off, quick or refine");
  if (*learn != Learn::off) {
    const auto it = args.find("learn_steps");
    // Negative, fractional and non-numeric values are passed over without an error and leave the
    // default options. The rest are held to 1 through 100000: 0 becomes 1 and 250000 becomes
    // 100000.
    if (it != args.end() &&
        (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0))) {
      const auto n = it->get<std::uint64_t>();
      req.options = tc::neural::learn::Options::with_steps(n == 0 ? 1 : std::min<std::uint64_t>(n, 100000));
    }
  }
  req.left = std::move(sec.left);
  req.right = std::move(sec.right);
  req.di = std::move(di);
  req.source = sec.source;
  req.rate = float(rate);
  req.instrument = *instrument;
  req.isolate = *isolate;
  req.learn = *learn;
  auto started = tc::job::start_multi(capture_slot(engine), track_id, std::move(req), {});
  if (!started) return util::fail(started.error());
  // This copy of the pointer keeps the job alive through the waiting and landing below, whatever
  // the slot holds by then.
  const std::shared_ptr<tc::job::Job> job = *started;
  if (!arg_bool(args, "wait").value_or(true))
    return Json{
        {"job", status(*job)},
        {"note",
         "tonecast_status shows progress, lands the quick match, then the learned amp when it is done"},
        {"started", true}};
  // With learning off there is no later result to wait for apart from the finished one, so the
  // loop waits for the end of the job, as it does for wait_learn. Otherwise a ready quick match
  // ends it. The loop has no time limit of its own.
  const bool whole = *learn == Learn::off || arg_bool(args, "wait_learn").value_or(false);
  while (!job->finished.load(std::memory_order_acquire) && (whole || !job->quick_ready()))
    std::this_thread::sleep_for(k_poll);
  std::optional<CmdResult> landed = land(engine, *job);
  if (landed && !landed->ok()) return *landed;
  const char* elsewhere = "the capture was landed elsewhere; see tonecast_describe";
  if (job->finished.load(std::memory_order_acquire)) {
    // land answers nothing when another call, such as a tonecast_status during the wait, has
    // claimed the quick match. A job that has finished since then gets a second try for its final
    // result.
    if (!landed) landed = land(engine, *job);
    if (!landed) return util::fail(elsewhere);
    return *landed;
  }
  if (!landed) return util::fail(elsewhere);
  Json reply = landed->value();
  reply["learning"] = true;
  reply["note_learning"] =
      "This is the quick match. The amp is still being learned; tonecast_status shows the progress and the "
      "rising "
      "score, and puts the learned amp in place when it is done, if it measures better.";
  return reply;
}

tc::job::Slot& capture_slot(engine::Engine& engine) { return *engine.own<tc::job::Slot>(); }

// Asking for the status is also what lands a capture started with wait: false, since the job
// itself doesn't touch the track. `s` is filled before land runs, so the landing fields are
// written again afterwards.
CmdResult status_command(engine::Engine& engine, const Json&) {
  Json reply{{"job", nullptr}, {"mode", model_status()}};
  const std::shared_ptr<tc::job::Job> job = tc::job::current(capture_slot(engine));
  if (!job) return reply;
  Json s = status(*job);
  if (job->finished.load(std::memory_order_acquire)) {
    const std::optional<CmdResult> r = land(engine, *job);
    if (r && r->ok()) {
      s["landed"] = true;
      s["result"] = r->value();
    } else if (!r) {
      std::lock_guard lock(job->result_mutex);
      // land had nothing left to give. An emptied result means an earlier call took the outcome;
      // an error text stays in place and so reads as not landed.
      s["landed"] = std::holds_alternative<std::monostate>(job->result);
    }
  } else if (job->quick_ready()) {
    const std::optional<CmdResult> r = land(engine, *job);
    if (r && r->ok()) s["quick_match"] = r->value();
    s["quick_match_landed"] = job->quick_landed.load();
  }
  reply["job"] = std::move(s);
  return reply;
}

CmdResult cancel_command(engine::Engine& engine, const Json&) {
  const std::shared_ptr<tc::job::Job> job = tc::job::current(capture_slot(engine));
  if (job && !job->finished.load(std::memory_order_acquire)) {
    // This is a request that the job has to notice by itself. A quick match already on the track
    // is not taken out here.
    job->cancel.store(true);
    return Json{{"cancelled", true}};
  }
  return Json{{"cancelled", false}, {"note", "no capture is running"}};
}

std::optional<tc::isolate::Option> parse_isolate(std::string_view text) {
  if (text == "auto") return tc::isolate::Option::Auto;
  if (text == "model") return tc::isolate::Option::Model;
  if (text == "none" || text == "off") return tc::isolate::Option::None;
  return std::nullopt;
}

std::string capture_name(tc::Instrument instrument, std::string_view source) {
  return std::string(source) + " " + std::string(tc::instrument_word(instrument));
}

// `to` is cut to the first channel's length, and a `from` at or past it gives an empty result.
// With channels {0.4, 0.2} and {0.2} the answer is 0.3, 0.2: the second frame has no partner and
// is not halved.
std::vector<float> di_mono(const std::vector<std::vector<float>>& channels, std::size_t from,
                           std::size_t to) {
  if (channels.empty()) return {};
  const auto& a = channels.front();
  const auto& b = channels.back();
  to = std::min(to, a.size());
  std::vector<float> out;
  // Both are unsigned, so a plain to - from would wrap to a huge size when from is the larger.
  out.reserve(to > from ? to - from : 0);
  // A single channel, or a last one shorter than the first, leaves the first one alone.
  for (std::size_t i = from; i < to; ++i)
    out.push_back(channels.size() > 1 && i < b.size() ? (a[i] + b[i]) * 0.5f : a[i]);
  return out;
}

Json status(const tc::job::Job& job) {
  Json s{{"job", job.id},
         {"rig", job.rig_name},
         {"stage", job.stage_text()},
         {"progress", util::rounded(job.progress.load(std::memory_order_relaxed), 2)},
         {"seconds",
          util::rounded(std::chrono::duration<double>(std::chrono::steady_clock::now() - job.started).count(),
                        2)},
         {"learn", std::string(tc::neural::learn::learn_word(job.learn))},
         {"score", util::rounded(job.score.load(std::memory_order_relaxed), 2)},
         {"quick_match_landed", job.quick_landed.load()}};
  std::string state = job.finished.load(std::memory_order_acquire) ? "finished" : "running";
  {
    // land swaps the result under this mutex. An error text overrides the state set above, and the
    // exact text "cancelled" tells a stopped job from a failed one.
    std::lock_guard lock(job.result_mutex);
    if (const auto* e = std::get_if<std::string>(&job.result)) {
      state = *e == "cancelled" ? "cancelled" : "failed";
      s["error"] = *e;
    }
  }
  s["state"] = state;
  return s;
}

// Claims are made with atomic exchanges, so when several calls arrive together one lands the
// result and the others get nothing. The job's mutexes are held just to copy or swap data and are
// released before land_outcome, which takes the engine lock.
std::optional<CmdResult> land(engine::Engine& engine, tc::job::Job& job) {
  if (job.finished.load(std::memory_order_acquire)) {
    if (job.taken.exchange(true)) return std::nullopt;
    tc::job::Finished taken;
    {
      std::lock_guard lock(job.result_mutex);
      taken = std::exchange(job.result, std::monostate{});
      // The outcome is moved out for good, but an error text is put back so that status can go on
      // reporting it.
      if (const auto* e = std::get_if<std::string>(&taken)) job.result = *e;
    }
    if (const auto* e = std::get_if<std::string>(&taken)) return CmdResult(util::fail(*e));
    if (auto* o = std::get_if<tc::job::Outcome>(&taken)) {
      std::optional<std::string> earlier;
      // Without a landed quick match `earlier` stays empty, and song_set_rig then writes a new
      // target and doesn't keep the device's knobs.
      if (job.quick_landed.load()) {
        std::lock_guard lock(job.landed_mutex);
        earlier = job.landed;
      }
      return land_outcome(engine, job, *o, earlier);
    }
    // The job finished but holds no result, so the claim is given back for a later call.
    job.taken.store(false);
    return std::nullopt;
  }
  if (!job.quick_landed.load()) {
    std::optional<tc::job::Outcome> copy;
    {
      std::lock_guard lock(job.quick_mutex);
      copy = job.quick;
    }
    if (!copy) return std::nullopt;
    // Claimed only once a copy is in hand, so a call that comes before the quick match is ready
    // doesn't use up its one landing. The exchange settles a race between two calls that both got
    // past the first check.
    if (job.quick_landed.exchange(true)) return std::nullopt;
    return land_outcome(engine, job, *copy, std::nullopt);
  }
  return std::nullopt;
}

}  // namespace commands::tonecast
