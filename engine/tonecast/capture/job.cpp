/*
 * Runs a capture from stereo section to playable rig and carries it on a background thread.
 * capture_full isolates the instrument, measures it, chooses a signal to drive the rig, and fits a
 * parametric rig, the quick match. Then it either learns the amp from that match, asks the prior
 * for one, or stops there. start_multi lets one job at a time into a slot, and capture_thread
 * connects the callbacks to that job. Pollers read progress and score from atomics, and the stage,
 * interim outcome and result under a mutex each.
 */
#include "engine/tonecast/capture/job.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/analysis/pitch.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/model/ids.h"
#include "engine/tonecast/capture/excite_target.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/capture/learn.h"
#include "engine/tonecast/capture/prior.h"
#include "engine/tonecast/capture/rate.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/util/background.h"

namespace tonecast::job {
namespace {

using fit::round_to;
using neural::learn::Learn;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Notes are found by their opening words, so rewording a note where it is pushed means changing
// the prefix given here too; otherwise the outdated note stays in the report.
void drop_prefixed(std::vector<std::string>& limits, std::initializer_list<std::string_view> prefixes) {
  std::erase_if(limits, [&](const std::string& s) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view p) { return s.starts_with(p); });
  });
}

std::string one_decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// The prior's reading of the section: the decoded amp, or its cabinet refitted, plays when the
// prior can judge it; otherwise the quick match stays.
void apply_prior(Outcome& o, const prior::model::Prior& pr,
                 const std::optional<prior::capture::Decoded>& hint, const fit::Problem& problem,
                 const excite::Excitation& ex, const Request& req, float confidence,
                 std::chrono::steady_clock::time_point t_start) {
  // Two clocks run: t0 times the prior's own work for learn_seconds, t_start the whole capture for
  // fit_seconds.
  const auto t0 = std::chrono::steady_clock::now();
  // R refers into o.rig, so the quick match's report must already be there. Assigning o.rig
  // further down replaces what R refers to.
  Report& R = *o.rig.report;
  // The quick report's note that the amp was not learned was provisional; what happens below
  // replaces it.
  drop_not_learned_note(R.limits);
  const bool bass = req.instrument == Instrument::bass;
  const std::string word(instrument_word(req.instrument));
  // Without a decoded amp the quick rig stays in place and o.prior is left empty.
  if (!hint) {
    R.learn_mode = "none";
    R.limits.push_back("Too little of the " + word +
                       " in the section to read the amp from (about two seconds of it playing are needed): "
                       "the quick match is the result.");
    return;
  }
  auto [refit_model, refit_curve] =
      prior::capture::refit_cab(hint->model, ex.audio, *problem.target, problem.weights, bass);
  PriorReading reading;
  reading.decoded = prior::capture::to_rig(hint->model, hint->cab, bass, req.name, ex.audio);
  reading.refit = prior::capture::to_rig(refit_model, refit_curve, bass, req.name, ex.audio);
  // All three candidates are rendered from the same excitation, so their heard distances to the
  // section's embedding can be compared with one another.
  const std::vector<float> par = rig::render(o.fitted, rig::default_knobs(), ex.audio, k_rate);
  const std::vector<float> dec = hint->model.render(ex.audio, ex.audio);
  const std::vector<float> ref = refit_model.render(ex.audio, ex.audio);
  const fit::Measure m_dec = problem.measure(dec), m_ref = problem.measure(ref);
  reading.heard_parametric = prior::capture::heard_dist(pr, hint->embedding, par, bass);
  reading.heard_decoded = prior::capture::heard_dist(pr, hint->embedding, dec, bass);
  reading.heard_refit = prior::capture::heard_dist(pr, hint->embedding, ref, bass);
  // Both variants are always built and measured and kept in the reading. The environment variable
  // picks which one may play: exactly "refit" takes the refitted cabinet, anything else or no
  // value the decoded one.
  const char* env = std::getenv("TEMBRIX_TONECAST_PRIOR_CAB");
  const bool refit = env != nullptr && std::string_view(env) == "refit";
  reading.mode = refit ? "refit" : "decoded";
  const neural::Model& chosen = refit ? refit_model : hint->model;
  const Rig& chosen_rig = refit ? reading.refit : reading.decoded;
  const float heard = refit ? reading.heard_refit : reading.heard_decoded;
  const fit::Measure& meas = refit ? m_ref : m_dec;
  reading.squash = prior::capture::squash_of(amp_render(chosen), ex.audio);
  // Must be read here, while R still holds the quick match's loss; it is overwritten below once
  // the prior's rig takes over.
  reading.parametric_loss = float(R.loss);
  R.learn_mode = "prior";
  R.squash_db = round_to(reading.squash, 1);
  R.score_learned = match_score(meas.score, confidence);
  // In this mode the two heldout fields hold heard distances from the prior, whereas learn_amp
  // stores validation losses in them.
  R.heldout_parametric = round_to(reading.heard_parametric, 3);
  R.heldout_learned = round_to(heard, 3);
  R.learn_seconds = round_to(since(t0), 1);
  R.fit_seconds = round_to(since(t_start), 1);
  // A distance that is NaN or infinite leaves the quick rig playing and adds just a note.
  reading.finite = std::isfinite(heard);
  if (!reading.finite) {
    R.limits.push_back(
        "The learned amp could not be judged on this section, so the quick match is what plays.");
  } else {
    const bool sure = confidence >= 0.97f;
    const std::string closeness =
        "Not scored: without the DI of the take nothing measures how close a learned amp came. On real amps "
        "with a known answer, captures like this one sit about " +
        one_decimal(sure ? 5.0 : 5.5) + " dB from the true rig on average (the quick match about " +
        one_decimal(sure ? 6.9 : 6.8) + " dB; lower is closer). Judge this one with the A/B switch.";
    R.engine = "learned";
    // The zero is a placeholder, not a bad match: readers have to look at scored first, as
    // capture_full does when it falls back to score_parametric.
    R.score = 0;
    R.scored = false;
    R.closeness = closeness;
    R.limits.push_back(closeness);
    R.loss = round_to(meas.score, 3);
    R.env_err_db = round_to(meas.spec_err, 3);
    R.dyn_err_db = round_to(double(meas.dist.dynamics) + meas.dist.crest, 3);
    R.density_err_db = round_to(meas.dist.density, 3);
    // Both ends of the range are included, hence the + 1 in the mean. The envelope is stored
    // relative to that mean: with a mean of -30 dB, a point at -24 becomes 6 and one at -150 is
    // held at -80.
    const auto [lo, hi] = feat::range(bass);
    float mean = 0;
    for (std::size_t i = lo; i <= hi; ++i) mean += meas.spectrum[i];
    mean /= float(hi - lo + 1);
    R.result_env.assign(60, 0.0f);
    for (std::size_t i = 0; i < 60; ++i)
      R.result_env[i] = float(round_to(std::clamp(meas.spectrum[i] - mean, -80.0f, 40.0f), 1));
    // These notes speak of the parametric rig, which no longer plays.
    drop_match_notes(R.limits);
    // Copied by value before o.rig is overwritten, then put back with the target fields, which
    // belong to the section and not to the chosen rig. R is not used after this.
    Report keep = R;
    const std::optional<std::string> target = o.rig.target;
    const double target_rms = o.rig.target_rms;
    o.rig = chosen_rig;
    o.rig.report = std::move(keep);
    o.rig.target = target;
    o.rig.target_rms = target_rms;
  }
  // The reading is filed whether or not its rig plays; its finite flag tells the two cases apart.
  reading.hint = hint->embedding;
  reading.seconds = since(t0);
  o.prior = std::move(reading);
}

}  // namespace

std::string Job::stage_text() const {
  std::lock_guard lock(stage_mutex);
  return stage;
}

void Job::set_stage(const std::string& text) {
  std::lock_guard lock(stage_mutex);
  if (stage != text) stage = text;
}

bool Job::quick_ready() const {
  std::lock_guard lock(quick_mutex);
  return quick.has_value();
}

// The returned pointer shares ownership, so a caller can go on reading a job after a newer one has
// taken the slot.
std::shared_ptr<Job> current(Slot& slot) {
  std::lock_guard lock(slot.mutex);
  return slot.job;
}

std::function<void(float)> fit_progress(const Callbacks& cb, bool learning, float share) {
  return [&cb, stage = std::string(learning ? "quick match" : "fitting the rig"), share](float f) {
    if (cb.progress) cb.progress(stage, (f * 0.78f + 0.2f) * share);
  };
}

// Holds the model by reference, so the function must not be used after the model is gone.
std::function<std::vector<float>(std::span<const float>)> amp_render(const neural::Model& model) {
  return [&model](std::span<const float> x) { return model.amp(x, x); };
}

// The limit of 45 is the one below which quick_report adds the note; the two must change together.
void drop_low_match_note(std::vector<std::string>& limits, double score) {
  if (score >= 45) drop_prefixed(limits, {"Low match"});
}
void drop_not_learned_note(std::vector<std::string>& limits) {
  drop_prefixed(limits, {"The amp was not learned"});
}
void drop_match_notes(std::vector<std::string>& limits) {
  drop_prefixed(limits, {"Low match", "Close to a clean tone"});
}

std::optional<excite::Register> register_of(std::span<const float> audio, Instrument instrument) {
  if (instrument == Instrument::bass) return std::nullopt;
  // At most 576000 samples are tracked, which is 12 seconds at 48000 Hz.
  const analysis::PitchTrack track =
      analysis::pitch_track(audio.first(std::min<std::size_t>(audio.size(), 576000)), k_rate);
  std::vector<float> v;
  for (const float f : track.hz)
    if (f > 60) v.push_back(f);
  // Fewer than 40 pitched values are too few for a register, and the caller gets none.
  if (v.size() < 40) return std::nullopt;
  std::sort(v.begin(), v.end());
  // The 15th and 85th percentiles keep stray pitch errors from widening the register: of 40 values
  // it takes indices 6 and 34.
  return excite::Register{v[v.size() * 15 / 100], v[v.size() * 85 / 100]};
}

// A positive offset delays the DI: with 3, out[3] is di[0] and the first three samples are zero.
// With -2, out[0] is di[2]. Positions without a DI sample stay zero, and signed arithmetic keeps i
// - offset from wrapping.
std::vector<float> shift_di(std::span<const float> di, std::ptrdiff_t offset, std::size_t length) {
  std::vector<float> out(length, 0.0f);
  for (std::size_t i = 0; i < length; ++i) {
    const std::ptrdiff_t j = std::ptrdiff_t(i) - offset;
    if (j >= 0 && j < std::ptrdiff_t(di.size())) out[i] = di[std::size_t(j)];
  }
  return out;
}

excite::Excitation target_excitation(std::span<const float> target, Instrument instrument) {
  return excite::from_target(target, instrument == Instrument::bass, register_of(target, instrument), k_rate);
}

namespace {

void progress(const Callbacks& cb, const std::string& stage, float p) {
  if (cb.progress) cb.progress(stage, p);
}

// The section's first 30 seconds at 48000 Hz with the instrument isolated and the other
// regions merged in, and the DI at 48000 Hz.
struct Section {
  multi::Merged merged;
  std::optional<std::vector<float>> di48;
};

util::Result<Section> isolated_section(const Request& req, multi::Regions regions, const Callbacks& cb) {
  const bool bass = req.instrument == Instrument::bass;
  progress(cb, "reading the section", 0.02f);
  // Cut at the source rate, before conversion, so a long section costs no more resampling than 30
  // seconds: 1323000 samples at 44100 Hz.
  const std::size_t cut = static_cast<std::size_t>(std::floor(double(req.rate) * 30));
  const std::vector<float> left = to_48k(std::span(req.left).first(std::min(req.left.size(), cut)), req.rate);
  const std::vector<float> right =
      to_48k(std::span(req.right).first(std::min(req.right.size(), cut)), req.rate);
  if (left.size() < 48000)
    return util::fail(
        "the section is shorter than a second; pick two seconds or more where the instrument plays");
  progress(cb, "isolating the instrument", 0.06f);
  if (req.isolate == isolate::Option::Model)
    return util::fail(
        "isolate: model is not possible: No separation model ships: none with a guitar stem has a licence "
        "that allows it. Captures use the built-in isolation, which needs a section where the instrument is "
        "exposed. Use isolate: auto (or none for a part that is already alone).");
  isolate::Isolated own = isolate::isolate(left, right, bass, req.isolate, k_rate);
  Section section;
  // The DI is converted whole, without the 30-second cut; drive_of finds where it lines up with
  // the target.
  if (req.di) section.di48 = to_48k(*req.di, req.rate);
  // Has to be read before regions is moved into the merge. With one region the merge gets no DI,
  // and drive_of takes it from di48 instead.
  const bool several = !regions.entries.empty() || regions.first.has_value();
  auto merged = multi::merge(std::move(own), std::move(regions), bass, req.isolate, req.rate,
                             several ? section.di48 : std::nullopt);
  if (!merged) return util::fail(merged.error());
  section.merged = std::move(*merged);
  return section;
}

// What drives the rig while it is fitted: the DI aligned to the target when there is one
// (the target's own notes replayed when it does not line up), else signals made from the
// target. `clean_pair`: an aligned DI of a section with nothing taken out.
struct Drive {
  excite::Excitation ex;
  bool clean_pair = false;
};

// Moves the DI out of the section, so it can run just once for each section. The target stays
// untouched, although it lives in the same section.
util::Result<Drive> drive_of(const Request& req, Section& section, const std::vector<float>& target) {
  const bool bass = req.instrument == Instrument::bass;
  multi::Merged& merged = section.merged;
  Drive d;
  excite::Excitation& ex = d.ex;
  if (!req.di) {
    // With several regions the spans go along, so the excitation can follow where each region lies
    // in the merged target.
    const auto reg = register_of(target, req.instrument);
    ex = merged.spans.size() <= 1 ? excite::from_target(target, bass, reg, k_rate)
                                  : multi::excitation(target, merged.spans, bass, reg);
    return d;
  }
  // Several regions with their DIs: the DI laid out as the merged target is.
  const std::vector<float> di = merged.di ? std::move(*merged.di) : std::move(*section.di48);
  if (excite::active_rms_db(di) < -65 || di.size() < 48000)
    return util::fail("the DI clip is silent or shorter than a second");
  const auto found = neural::learn::aligned_raw(di, target);
  // An alignment counts when its second value, the strength of the match, is above 0.2. Otherwise
  // the DI is treated as a different performance and serves as source material alone.
  if (found && found->second > 0.2f) {
    // Length of the stretch that target and shifted DI share: a target of 96000 and a DI of 90000
    // samples at offset -2000 give 88000. The outer limit keeps a DI shifted out entirely from
    // going negative.
    const std::ptrdiff_t len = std::max<std::ptrdiff_t>(
        0, std::min<std::ptrdiff_t>(std::ptrdiff_t(target.size()), std::ptrdiff_t(di.size()) + found->first));
    ex.audio = shift_di(di, found->first, std::size_t(len));
    ex.segments.push_back({0, ex.audio.size(), 0});
    ex.label = "di";
    // learn_amp reads this flag to decide whether it needs a second signal, while capture_full
    // looks at the label before it uses the prior's squash.
    ex.true_pair = true;
    // Any note on the isolated section, whatever it is about, makes the pair not clean.
    d.clean_pair = merged.isolated.notes.empty();
  } else {
    ex = excite::from_di(di, k_rate);
  }
  return d;
}

// The quick match's report: its figures, and the notes on what limits it.
Report quick_report(const Request& req, const fit::Problem& problem, const fit::FitResult& fitted,
                    const isolate::Isolated& input, const feat::Features& tf, const excite::Excitation& ex,
                    const std::optional<neural::learn::Options>& options, bool learning,
                    std::chrono::steady_clock::time_point t_start) {
  const std::string word(instrument_word(req.instrument));
  Report R = fit::report(problem, fitted, input.confidence);
  R.isolation = input.mode;
  R.source = req.source;
  R.used_seconds = round_to(tf.seconds, 1);
  R.fit_seconds = round_to(since(t_start), 1);
  // This assignment replaces the whole list, so the notes pushed below must come after it.
  R.limits = input.notes;
  if (ex.label == "built-in")
    R.limits.push_back("Fitted against built-in string signals, not your " + word +
                       ": your pickups and how hard you play shift the result. Give a DI of the same part "
                       "for a closer match.");
  // The scores compared here are losses, lower being closer. If the full rig removes less than 15
  // % of the loss of the EQ alone, the drive setting is poorly determined: 1.8 against 2.0 adds
  // the note.
  if (fitted.best.score > 0.85f * fitted.eq_only.score)
    R.limits.push_back(
        "Close to a clean tone: most of the match is the cabinet response, the gain is a guess within a few "
        "dB.");
  if (R.score < 45)
    R.limits.push_back("Low match: treat this as a starting point and shape it with the controls.");
  R.engine = "parametric";
  // Options given while the preset is off are reported as "custom".
  R.learn = !options ? "off"
                     : std::string(req.learn == Learn::off ? "custom" : neural::learn::learn_word(req.learn));
  // Provisional: apply_prior removes this note when a prior is loaded, and without one it stands
  // as the final word.
  if (options && !learning) {
    R.learn_mode = "none";
    R.limits.push_back(
        "The amp was not learned: that needs a DI of this very performance (the DI recorded together with "
        "the amp, or the DI track of the same take) with the " +
        word + " clearly heard. Without one the quick match is the result.");
  }
  // Keeps the quick match's figure, since score itself may be replaced by a learned amp or set to
  // 0 by the prior.
  R.score_parametric = R.score;
  return R;
}

// Learns the amp from the quick match; the learned model plays when it came closer.
util::Status learn_amp(Outcome& o, const Request& req, const isolate::Isolated& input,
                       const excite::Excitation& ex, bool clean_pair, const fit::Problem& problem,
                       const neural::learn::Options& options, const Callbacks& cb,
                       const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point t_start) {
  const std::vector<float>& target = input.signal;
  // Without a true pair the target's own notes replayed give the learner a second signal.
  std::optional<excite::Excitation> second;
  if (!ex.true_pair) second = target_excitation(target, req.instrument);
  const neural::learn::Outcome lr = neural::learn::learn(
      o.fitted, target, std::span<const std::uint8_t>(input.active), ex, second ? &*second : nullptr,
      clean_pair, problem, options,
      [&](float f, float m) {
        // Learning fills 0.2 .. 1.0 of the bar, after the 0.2 share given to the fit.
        progress(cb, "learning the amp", 0.2f + f * 0.8f);
        if (cb.score) cb.score(match_score(m, input.confidence));
      },
      cancel);
  // A cancelled run fails the whole capture; an interim quick match sent out before learning is
  // not withdrawn.
  if (lr.cancelled) return util::fail("cancelled");
  Report& P = *o.rig.report;
  // The learner's figures are recorded even when it did not improve, so the report shows what was
  // tried.
  P.score_learned = match_score(lr.best_score, input.confidence);
  P.learn_steps = lr.steps;
  P.learn_seconds = round_to(lr.seconds, 1);
  P.learn_mode = lr.mode;
  P.heldout_parametric = round_to(lr.initial_validation, 2);
  P.heldout_learned = round_to(lr.best_validation, 2);
  P.fit_seconds = round_to(since(t_start), 1);
  if (lr.improved) {
    // The error figures are measured anew on the learned model, driven by the fitted rig's pre
    // stage, because those in the report still describe the quick match.
    const std::vector<float> pre = rig::render_pre(o.fitted, ex.audio, k_rate);
    const fit::Measure m = problem.measure(lr.model.render(ex.audio, pre));
    o.rig.learned = lr.model.pack();
    // Brings the learned model's output to -20 dB: a measured level of -26 gives a gain of 6 dB.
    o.rig.level_db = -20.0 - lr.best_level_db;
    P.engine = "learned";
    P.score = P.score_learned;
    P.loss = round_to(m.score, 3);
    P.env_err_db = round_to(m.spec_err, 3);
    P.dyn_err_db = round_to(double(m.dist.dynamics) + m.dist.crest, 3);
    P.density_err_db = round_to(m.dist.density, 3);
    // Must follow the new score, which decides whether the note still holds.
    drop_low_match_note(P.limits, P.score);
  } else {
    P.limits.push_back(
        "Learning the amp did not get closer than the quick match on this section, so the quick match is "
        "what plays.");
  }
  return util::Status{};
}

}  // namespace

util::Result<Outcome> capture_full(Request req, multi::Regions regions, const Callbacks& cb,
                                   const std::atomic<bool>& cancel) {
  const auto t_start = std::chrono::steady_clock::now();
  const bool bass = req.instrument == Instrument::bass;
  const std::string word(instrument_word(req.instrument));
  auto section = isolated_section(req, std::move(regions), cb);
  if (!section) return util::fail(section.error());
  // Input and target are references into section, which therefore has to live to the end of the
  // function; drive_of takes nothing but the DI from it.
  const isolate::Isolated& input = section->merged.isolated;
  const std::vector<float>& target = input.signal;
  if (cancel.load()) return util::fail("cancelled");

  progress(cb, "measuring the tone", 0.16f);
  const feat::Features tf = feat::features(target, bass, std::span<const std::uint8_t>(input.active), k_rate);
  if (tf.seconds < 0.8f || tf.level_db < -70)
    return util::fail(
        "no " + word +
        " to capture in that section (it is silent or too short once the other parts are taken out)");

  auto drive = drive_of(req, *section, target);
  if (!drive) return util::fail(drive.error());
  const excite::Excitation& ex = drive->ex;
  const bool clean_pair = drive->clean_pair;

  // Options set on the request win over those of the learn preset. Neither present means no
  // learning and no prior.
  const std::optional<neural::learn::Options> options =
      req.options ? req.options : neural::learn::Options::of(req.learn);
  // Learning needs a clean pair unless the options allow unpaired material; without either, the
  // prior is tried instead.
  const bool learning = options && (clean_pair || options->learn_unpaired);
  const float share = learning ? 0.2f : 1.0f;
  const std::function<void(float)> fit_report = fit_progress(cb, learning, share);
  fit_report(0);

  const fit::Problem base =
      fit::Problem::make(req.instrument, tf, std::span<const float, 60>(input.trust.data(), 60), ex);
  fit::Problem problem = base;
  const prior::model::Prior* pr = nullptr;
  std::optional<prior::capture::Decoded> hint;
  // The prior is loaded just when learning was asked for but cannot run. If none is available, pr
  // stays null and the quick match is final.
  if (options && !learning) {
    pr = prior::model::loaded();
    if (pr != nullptr)
      hint = prior::capture::decode(*pr, target, std::span<const std::uint8_t>(input.active), bass);
  }
  // The decoded amp's squash guides the fit when no aligned DI drives it and the isolation is
  // trusted almost fully. Setting the environment variable, to any value at all, turns this off. A
  // squash of 9.5 or more is not used.
  if (ex.label != "di" && input.confidence >= 0.97f && std::getenv("TEMBRIX_TONECAST_NO_HINT") == nullptr &&
      hint) {
    const float sq = prior::capture::squash_of(amp_render(hint->model), ex.audio);
    if (sq < 9.5f) problem.squash_db = sq;
  }
  auto fitted = fit::fit(problem, fit_report, cancel);
  if (!fitted) return util::fail(fitted.error());

  Outcome o;
  o.fitted = fit::to_rig(problem, fitted->best, req.name);
  o.eq_rig = fit::to_rig(problem, fitted->eq_only, req.name + " (EQ only)");
  const Report R = quick_report(req, problem, *fitted, input, tf, ex, options, learning, t_start);
  o.fitted.report = R;
  o.eq_rig.report = R;
  // Copied after the report is attached, because learn_amp and apply_prior both dereference
  // o.rig.report. They change o.rig, while o.fitted stays the quick match.
  o.rig = o.fitted;
  o.target = target;
  for (const fit::Eval& e : fitted->alternatives) o.alternatives.push_back(fit::to_rig(problem, e, req.name));

  const double quick_score = o.fitted.report ? o.fitted.report->score : 0;
  if (learning) {
    // Sent before the slow part, so the quick match can be played while the amp is being learned.
    if (cb.quick_ready) cb.quick_ready(o);
    if (cb.score) cb.score(quick_score);
    progress(cb, "learning the amp", 0.2f);
    if (auto learned = learn_amp(o, req, input, ex, clean_pair, problem, *options, cb, cancel, t_start);
        !learned)
      return util::fail(learned.error());
  } else if (options && pr != nullptr) {
    if (cb.quick_ready) cb.quick_ready(o);
    if (cb.score) cb.score(quick_score);
    progress(cb, "learning the amp", 0.9f);
    apply_prior(o, *pr, hint, problem, ex, req, input.confidence, t_start);
    if (cb.score) {
      const Report& P = *o.rig.report;
      // An unscored prior rig would show as 0, so the quick match's score is sent instead.
      cb.score(P.scored ? P.score : P.score_parametric);
    }
  }
  progress(cb, "done", 1.0f);
  return o;
}

void publish_interim(Job& job, const Outcome& interim) {
  // The copy is made before the lock, so pollers wait only for the swap.
  Outcome copy = interim;
  std::lock_guard lock(job.quick_mutex);
  job.quick = std::move(copy);
}

void capture_thread(Request request, multi::Regions regions, const std::shared_ptr<Job>& job) {
  Callbacks cb;
  // Each callback holds its own reference to the job, which keeps it alive even if the slot moves
  // on.
  cb.progress = [job](const std::string& stage, float p) {
    // Relaxed order is enough, as these numbers stand alone and no other data is read on the
    // strength of them.
    job->progress.store(p, std::memory_order_relaxed);
    job->set_stage(stage);
  };
  cb.quick_ready = [job](const Outcome& o) { publish_interim(*job, o); };
  cb.score = [job](double s) { job->score.store(float(s), std::memory_order_relaxed); };
  auto result = capture_full(std::move(request), std::move(regions), cb, job->cancel);
  // The sinks' references to the job go before the outcome is filed.
  cb = {};
  {
    // The result holds either the outcome or the error text, so a failed or cancelled capture also
    // ends as finished.
    std::lock_guard lock(job->result_mutex);
    if (result)
      job->result = std::move(*result);
    else
      job->result = result.error();
  }
  // Sequentially consistent: a poller that sees the flag sees the outcome stored above.
  job->finished.store(true);
}

util::Result<std::shared_ptr<Job>> start_multi(Slot& slot, const std::string& track, Request request,
                                               multi::Regions regions) {
  // Held from the check to the assignment, so two callers cannot both find the slot free and start
  // a capture.
  std::lock_guard lock(slot.mutex);
  // A slot counts as free when its job is finished or has been taken.
  if (slot.job && !slot.job->finished.load() && !slot.job->taken.load())
    return util::fail("a capture is already running (tonecast_status shows it; tonecast_cancel stops it)");
  // The job's fields are filled before the thread starts and before request is moved into the
  // body, which would leave its name empty or unspecified.
  auto job = std::make_shared<Job>();
  job->id = "rig_" + model::random_id(6);
  job->track = track;
  job->rig_name = request.name;
  job->learn = request.learn;
  // Thread names hold 15 characters. A thread that could not start leaves the slot as it was,
  // so the refused start blocks no later one.
  auto body = std::make_shared<std::pair<Request, multi::Regions>>(std::move(request), std::move(regions));
  // The request and regions sit behind a shared pointer, so the closure can be copied without
  // copying the audio; the thread then moves them out once.
  if (!util::background::start("tonecast-capture", [body, job] {
        capture_thread(std::move(body->first), std::move(body->second), job);
      }))
    return util::fail("could not start the capture: the system gave no new thread");
  // The thread owns its own reference, so it may already be running, or even done, when the slot
  // takes the job.
  slot.job = job;
  return job;
}

}  // namespace tonecast::job
