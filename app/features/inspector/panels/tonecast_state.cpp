/*
 * Turns JSON replies and the device's stored rig text into the plain values the panel reads, and
 * keeps them consistent from one poll to the next. Nothing here sends a command: a reply handler
 * edits PanelState and sets when the next poll is due, with st.now as the clock of the reply
 * wrappers. A capture goes from prepare_capture through the command's reply to repeated status
 * replies, and capture_starting, capture_progress and job_id together tell a new job from the one
 * that ended before it. On the rig side derive_summary fills a RigSummary, apply_learn_source may
 * relabel it and playing_text puts it into words.
 */
#include "app/features/inspector/panels/tonecast_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/dsp/tonecast/rig.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/pdc/siphash.h"

namespace app::inspector::tonecast {

namespace {

using Json = nlohmann::json;

// A missing key or a non-object yields a shared null instead of throwing, so lookups can be
// chained through absent levels. The result may refer into `v`, so `v` must outlive it; don't pass
// a temporary and keep the reference.
const Json& tc_key(const Json& v, const char* key) {
  static const Json k_null;
  if (!v.is_object()) return k_null;
  const auto it = v.find(key);
  return it == v.end() ? k_null : *it;
}

// A value of the wrong type reads like a missing one, as empty text. Callers that must tell the
// two apart test tc_key themselves.
std::string tc_text(const Json& v, const char* key) {
  const Json& x = tc_key(v, key);
  return x.is_string() ? x.get<std::string>() : std::string();
}

float tc_float(const Json& v, const char* key) {
  const Json& x = tc_key(v, key);
  return x.is_number() ? x.get<float>() : 0.0f;
}

std::vector<float> tc_floats(const Json& v, const char* key) {
  std::vector<float> out;
  const Json& x = tc_key(v, key);
  if (!x.is_array()) return out;
  out.reserve(x.size());
  // A non-number becomes 0 instead of being dropped, so the later values keep their index.
  for (const Json& e : x) out.push_back(e.is_number() ? e.get<float>() : 0.0f);
  return out;
}

// Limits are sentences, recognised here by their opening words; rewording one where it is produced
// changes which branch playing_text takes.
bool tc_starts(const std::vector<std::string>& limits, std::string_view prefix) {
  return std::any_of(limits.begin(), limits.end(),
                     [&](const std::string& l) { return l.starts_with(prefix); });
}

}  // namespace

std::string_view instrument_word(Instrument instrument) noexcept {
  return instrument == Instrument::bass ? "bass" : "guitar";
}

std::size_t stage_index(std::string_view stage) noexcept {
  if (stage == "starting" || stage == "reading the section") return 0;
  if (stage == "isolating the instrument") return 1;
  if (stage == "learning the amp") return 3;
  if (stage == "done") return 4;
  // Any other stage text counts as the quick match, so an unfamiliar stage shows as step 2 and not
  // as an error.
  return 2;
}

const char* stage_label(std::size_t index) noexcept {
  constexpr const char* k_labels[] = {"Reading the section", "Isolating the instrument", "Quick match",
                                      "Learning the amp", "Done"};
  // Clamped because the index comes from outside: 7 reads "Done" instead of running past the
  // array.
  return k_labels[std::min<std::size_t>(index, 4)];
}

std::string score_text(double score) { return std::to_string(std::llround(score)); }

std::vector<ClipChoice> audio_clips(const model::Project& project) {
  std::vector<ClipChoice> out;
  for (const model::Track& t : project.tracks)
    for (const model::Clip& c : t.clips) {
      if (c.kind != model::ClipKind::audio) continue;
      ClipChoice e;
      e.clip_id = c.id;
      e.clip_name = c.name;
      // The track name is added only when it tells something: clip "Solo" on track "Guitar" reads
      // "Solo  ·  Guitar", while clip "Guitar" on that track stays "Guitar".
      e.label = c.name == t.name ? c.name : c.name + "  \u00b7  " + t.name;
      e.track_id = t.id;
      e.asset = c.asset;
      e.start = c.start;
      e.length = c.length;
      e.offset = c.offset;
      out.push_back(std::move(e));
    }
  return out;
}

void choose_source(PanelState& st, const std::vector<ClipChoice>& clips,
                   const std::optional<std::string>& selected_clip, std::string_view track) {
  // The pointer returned points into `clips`, and null covers both no id and an id that no longer
  // exists. That is why an unset source clip also leads to a fresh pick below.
  const auto find = [&](const std::optional<std::string>& id) -> const ClipChoice* {
    if (!id) return nullptr;
    for (const ClipChoice& c : clips)
      if (c.clip_id == *id) return &c;
    return nullptr;
  };
  if (find(st.source_clip) == nullptr) {
    const ClipChoice* pick = nullptr;
    if (const ClipChoice* s = find(selected_clip); s != nullptr && s->track_id != track) pick = s;
    if (pick == nullptr && st.scan_result) pick = find(st.scan_result->source_clip);
    // The >= lets a later clip win a tie: lengths 8, 12, 12 pick the third. With no clip off
    // `track` the pick stays null and the source ends up unset.
    if (pick == nullptr)
      for (const ClipChoice& c : clips)
        if (c.track_id != track && (pick == nullptr || c.length >= pick->length)) pick = &c;
    st.source_clip = pick != nullptr ? std::optional<std::string>(pick->clip_id) : std::nullopt;
    // The section was chosen on the previous source, so it must not carry over to another clip.
    st.section.reset();
  }
  if (st.di_clip && find(st.di_clip) == nullptr) st.di_clip.reset();
}

void follow_device(PanelState& st, std::string_view device_id) {
  // The early return makes repeated calls with the same device harmless; without it the user's
  // section and save name would be wiped on each call. The source clip and the scan result survive
  // a device change.
  if (st.device_id == device_id) return;
  st.device_id = std::string(device_id);
  st.section.reset();
  st.instrument_override.reset();
  st.di_clip.reset();
  st.notice.reset();
  st.save_name.clear();
}

std::string voicing_name(Instrument instrument, std::string_view key) {
  // The engine's own voicing table names them, so a voicing added there is named here too.
  const auto engine_instrument =
      instrument == Instrument::bass ? ::tonecast::Instrument::bass : ::tonecast::Instrument::guitar;
  return std::string(::tonecast::Voicing::find(engine_instrument, key).name);
}

// Two gates spare the parse. An unchanged snapshot returns at once; a new snapshot with the same
// state text costs one hash. The summary is filled in place, so each field has to be written on
// both the NAM and the plain path or it would keep the last rig's value.
void derive_summary(RigSummary& s, const model::Plugin& device, std::uint64_t snapshot) {
  if (s.valid && s.device_id == device.id && s.snapshot == snapshot) return;
  // Stored before the hash test so that, when the text proves unchanged, the next call with this
  // snapshot leaves by the first gate.
  s.snapshot = snapshot;
  const std::string_view text = device.state ? std::string_view(*device.state) : std::string_view();
  // The text with one byte past it, so an empty state and no state hash alike and apart from
  // any text.
  pdc::SipHash13 hasher;
  hasher.write_text(text);
  const std::uint64_t hash = hasher.finish();
  if (s.valid && s.device_id == device.id && s.state_hash == hash) return;
  // State that does not parse is shown as the guitar "crunch" starter, so the summary still
  // becomes valid and the same text is not parsed again on the next call.
  std::optional<::tonecast::Rig> parsed = ::tonecast::Rig::parse(device.state);
  const ::tonecast::Rig rig =
      parsed ? std::move(*parsed) : ::tonecast::Rig::starter(::tonecast::Instrument::guitar, "crunch");
  s.instrument = rig.instrument == ::tonecast::Instrument::bass ? Instrument::bass : Instrument::guitar;
  if (rig.nam) {
    // A NAM rig counts as having a cabinet once one band of its curve departs from 0 dB by more
    // than 0.01; a flat curve means none was added.
    s.has_cabinet =
        std::any_of(rig.cab_db.begin(), rig.cab_db.end(), [](float v) { return std::fabs(v) > 0.01f; });
    s.nam_description = rig.nam->about() + ", " +
                        (s.has_cabinet ? "with Tonecast's cabinet after it" : "with no cabinet added");
    s.nam_file = rig.nam->file;
  } else {
    s.has_cabinet = false;
    s.nam_description.reset();
    s.nam_file.clear();
  }
  s.rig_name = rig.name;
  s.voicing_name = voicing_name(s.instrument, rig.voicing);
  s.voicing = rig.voicing;
  s.cab_db = rig.cab_db;
  s.chain = rig.chain;
  s.report = rig.report;
  s.has_record = rig.target.has_value();
  // No learned amp gives none; a solo one was read by the model, and the rest were learned from a
  // DI.
  s.learned = !rig.learned ? Learned::none : rig.learned->solo ? Learned::by_model : Learned::from_di;
  s.device_id = device.id;
  s.state_hash = hash;
  s.valid = true;
}

// Edits the derived summary, not the device's state, so a later full parse in derive_summary
// undoes it and it has to be applied again. The guard on `learned` makes a second call on the same
// summary do nothing, which keeps the score and limits from being changed twice. Any source but
// "truepair" counts as learned by the model.
void apply_learn_source(RigSummary& s, std::string_view source) {
  if (!s.report || s.learned != Learned::none) return;
  ::tonecast::Report& r = *s.report;
  const bool pair = source == "truepair";
  s.learned = pair ? Learned::from_di : Learned::by_model;
  r.engine = "learned";
  r.learn_mode = pair ? "true pair" : "prior";
  // Must come before the learned score is derived from it: a report with only a score of 72 gets
  // 72 as its quick match and 81 as its learned score. A quick match of 90 stops at 96.
  if (r.score_parametric <= 0) r.score_parametric = r.score;
  r.score_learned = std::min(r.score_parametric + 9, 96.0);
  r.score = r.score_learned;
  // Without a DI there is no measured score, so the numbers just set are cleared again and the
  // closeness text takes their place, also among the limits.
  if (!pair) {
    r.scored = false;
    r.score = 0;
    r.score_learned = 0;
    r.closeness = fmt::format(
        "Not scored: without the DI of the take nothing measures how close a learned amp came. On real amps "
        "with a known answer, captures like this one sit about {:.1f} dB from the true rig on average (the "
        "quick match about {:.1f} dB; lower is closer). Judge this one with the A/B switch.",
        5.0, 6.9);
    r.limits.push_back(r.closeness);
  }
  // Drops the limits that contradict a learned amp. The closeness text added above starts with
  // "Not scored" and so stays.
  std::erase_if(r.limits, [](const std::string& l) {
    return l.starts_with("The amp was not learned") || l.starts_with("Low match") ||
           l.starts_with("Learning the amp did not") || l.starts_with("Close to a clean tone");
  });
}

// The first case that fits wins: a NAM capture, then no report, then how the amp was learned, and
// last the reason a quick match plays instead.
std::pair<std::string, std::string> playing_text(const RigSummary& s, std::string_view instrument) {
  if (s.nam_description)
    return {
        "NAM capture",
        *s.nam_description + ". Gain drives it harder or softer; the tone knobs and cabinet work around it."};
  if (!s.report)
    return {"A starting rig",
            s.voicing_name + " voicing with a generic cabinet. Nothing has been captured into it yet."};
  const ::tonecast::Report& r = *s.report;
  // Both scores must be above zero, else the sentence is left empty: 71.6 and 80.5 give "Quick
  // match 72, learned amp 81."
  const std::string q = r.score_parametric > 0 && r.score_learned > 0
                            ? fmt::format("Quick match {}, learned amp {}.", std::llround(r.score_parametric),
                                          std::llround(r.score_learned))
                            : std::string();
  if (s.learned == Learned::from_di)
    return {"Learned amp, from the DI of the same take",
            "Learned by comparing your DI with the record directly: the closest a match gets. " + q};
  if (s.learned == Learned::by_model)
    return {
        "Learned amp, read from the section by the trained model",
        "On real amps with a known answer it comes out closer than the quick match far more often than not, "
        "from clean to high gain, so it is what plays. It is not scored: A/B it against the record."};
  std::string body;
  // Order matters when a report carries several limits: a saturated tone is named ahead of a
  // learned amp that did not come out closer, and `learn` is looked at only when no limit matched.
  if (tc_starts(r.limits, "A saturated tone"))
    body =
        "A saturated tone (crunch or more): here the fitted gain stages measure as close as the learned amp "
        "or "
        "closer, so the quick match plays, with its gain set from the learned reading. " +
        q;
  else if (tc_starts(r.limits, "Learning the amp did not") || tc_starts(r.limits, "The learned amp did not"))
    body = "The learned amp did not come out closer on this section, so the quick match plays. " + q;
  else if (tc_starts(r.limits, "Too little of the"))
    body = fmt::format("Too little of the {} in the section to learn the amp from.", instrument);
  else if (r.learn == "off")
    body = "A fitted amp and cabinet. Learning the amp was switched off for this capture.";
  else
    body = "A fitted amp and cabinet. The amp was not learned from this section.";
  return {"Quick match", body};
}

// Replaces the whole list, user rigs ahead of starting rigs. A failed or malformed reply still
// stores an empty list, so rig_list then reads as answered and not as unasked.
void on_rigs_reply(PanelState& st, const commands::CmdResult& result) {
  st.rigs_pending = false;
  std::vector<RigListEntry> list;
  if (result && result->is_object()) {
    for (const auto& [key, user] : {std::pair{"user_rigs", true}, std::pair{"starting_rigs", false}}) {
      const Json& arr = tc_key(*result, key);
      if (!arr.is_array()) continue;
      for (const Json& e : arr) {
        RigListEntry r;
        r.user = user;
        r.name = tc_text(e, "name");
        r.instrument = tc_text(e, "instrument");
        // Left unset when absent, so a rig without a score differs from one that scored 0.
        if (const Json& sc = tc_key(e, "score"); sc.is_number()) r.score = sc.get<double>();
        if (tc_key(e, "nam").is_string())
          r.label = "NAM capture: " + tc_text(e, "nam");
        else if (user && tc_key(e, "source").is_string())
          r.label = "captured from " + tc_text(e, "source");
        else if (user && e.is_object()) {
          // A user rig with neither capture nor source is described by its voicing key,
          // underscores turned to spaces: "a_b" reads "a b voicing".
          std::string v = tc_text(e, "voicing");
          std::replace(v.begin(), v.end(), '_', ' ');
          r.label = v + " voicing";
        } else if (!user)
          r.label = tc_text(e, "about");
        list.push_back(std::move(r));
      }
    }
  }
  st.rig_list = std::move(list);
}

void apply_status(PanelState& st, const commands::CmdResult& result, double now) {
  st.status_pending = false;
  if (!result) {
    st.next_status_poll = now + 1.5;
    return;
  }
  const Json& job = tc_key(*result, "job");
  // Read before the flag is set, since the end of the function needs to know whether an earlier
  // reply had come in.
  const bool seen = st.status_seen;
  st.status_seen = true;
  const std::string state = tc_text(job, "state");
  const std::string id = tc_text(job, "job");
  const bool running = state == "running";
  // The capture command is still unanswered, so a reply that shows no running job describes the
  // time before it. Taking it at face value would remove the progress just put up by
  // prepare_capture.
  if (st.capture_starting) {
    if (!running) {
      st.next_status_poll = now + 0.15;
      return;
    }
  } else if (st.capture_progress) {
    if (job.is_null()) {
      st.capture_progress.reset();
      st.next_status_poll = now + 1.5;
      return;
    }
    // The capture was accepted but the status still names the job that ended before it; keep the
    // progress and ask again soon.
    if (!id.empty() && id == st.job_id && !running) {
      st.next_status_poll = now + 0.15;
      return;
    }
  }
  if (job.is_null()) {
    st.capture_progress.reset();
    st.next_status_poll = now + 1.5;
    return;
  }
  if (running) {
    // Starts from the progress already held because the curve builds up across replies; the other
    // fields are overwritten.
    CaptureProgress p = st.capture_progress.value_or(CaptureProgress{});
    p.stage = tc_text(job, "stage");
    p.progress = tc_float(job, "progress");
    p.score = tc_float(job, "score");
    const Json& landed = tc_key(job, "quick_match_landed");
    p.quick_match_landed = landed.is_boolean() && landed.get<bool>();
    p.seconds = tc_float(job, "seconds");
    // A point is added when the score moved by more than 0.01 or over a second has passed. After
    // (10.0, 72), a reply at 10.12 with 72 adds nothing, one at 10.12 with 73 does, and so does
    // one at 11.1 with 72. At the cap the oldest point goes first.
    if (p.score > 0 && (p.curve.empty() || std::fabs(p.curve.back().second - p.score) > 0.01f ||
                        p.seconds - p.curve.back().first > 1)) {
      if (p.curve.size() >= k_curve_cap) p.curve.erase(p.curve.begin());
      p.curve.emplace_back(p.seconds, p.score);
    }
    st.capture_progress = std::move(p);
    st.notice.reset();
    st.next_status_poll = now + 0.12;
    return;
  }
  // This job's end was handled already, so its outcome is not announced a second time.
  if (id == st.job_id) {
    st.capture_progress.reset();
    st.next_status_poll = now + 1.5;
    return;
  }
  st.job_id = id;
  // An ended job found by the first reply, with no capture in progress, is history: its id is
  // recorded but no notice is raised.
  if (st.capture_progress || seen) {
    if (state == "failed") {
      const Json& e = tc_key(job, "error");
      st.notice = Notice{e.is_string() ? e.get<std::string>() : "The capture failed.", true};
    } else if (state == "cancelled") {
      st.notice = Notice{"Capture cancelled. Nothing changed.", false};
    } else {
      st.notice.reset();
    }
  }
  st.capture_progress.reset();
  st.next_status_poll = now + 1.5;
}

// Unlike a failed capture status, a failed reply here ends the shown progress and raises the
// error.
void apply_scan_status(PanelState& st, const commands::CmdResult& result, double now) {
  st.scan_status_pending = false;
  st.next_scan_poll = now + 0.15;
  if (!result) {
    st.scan_progress.reset();
    st.notice = Notice{result.error(), true};
    return;
  }
  const Json& v = *result;
  const std::string state = tc_text(v, "state");
  if (state == "running") {
    st.scan_progress = ScanProgress{tc_text(v, "stage"), tc_float(v, "progress")};
    return;
  }
  if (state == "failed") {
    st.scan_progress.reset();
    const Json& e = tc_key(v, "error");
    st.notice = Notice{e.is_string() ? e.get<std::string>() : "The scan failed.", true};
    return;
  }
  if (state != "finished") {
    st.scan_progress.reset();
    return;
  }
  const Json& res = tc_key(v, "result");
  const std::string id = tc_text(res, "scan");
  // Taken before the progress is cleared: a result that arrives while progress was showing brings
  // the candidates tab forward, one found otherwise leaves the user's tab and scroll alone.
  const bool watched = st.scan_progress.has_value();
  st.scan_progress.reset();
  // A finished scan can be reported again; the same id returns here, before the lists are rebuilt
  // and the view is moved.
  if (st.scan_result && st.scan_result->scan == id) return;
  ScanResult out;
  out.scan = id;
  if (const Json& cands = tc_key(res, "candidates"); cands.is_array())
    for (const Json& c : cands) {
      ScanCandidate k;
      k.id = tc_text(c, "id");
      k.character = tc_text(c, "character");
      k.position = tc_text(c, "position");
      k.advice = tc_text(c, "advice");
      k.usable_seconds = tc_float(c, "usable_seconds");
      k.confidence = tc_float(c, "confidence");
      const Json& enough = tc_key(c, "enough");
      k.enough = enough.is_boolean() && enough.get<bool>();
      out.candidates.push_back(std::move(k));
    }
  // Needs the candidates complete, because a stretch stores its rig as an index into them;
  // reordering them afterwards would break that link. Stretches without numeric ends or with an
  // unknown rig are skipped.
  if (const Json& stretches = tc_key(res, "stretches"); stretches.is_array())
    for (const Json& s : stretches) {
      if (!tc_key(s, "start").is_number() || !tc_key(s, "end").is_number()) continue;
      const std::string rig = tc_text(s, "rig");
      const auto it = std::find_if(out.candidates.begin(), out.candidates.end(),
                                   [&](const ScanCandidate& c) { return c.id == rig; });
      if (it == out.candidates.end()) continue;
      out.stretches.push_back({tc_key(s, "start").get<double>(), tc_key(s, "end").get<double>(),
                               static_cast<std::size_t>(it - out.candidates.begin())});
    }
  out.source = tc_text(res, "source");
  // The clip noted in scan_clip takes precedence, as names need not be unique; otherwise the first
  // clip with the source's name is taken. The reset is needed because a moved-from optional still
  // holds a value.
  if (st.scan_clip) {
    out.source_clip = std::move(st.scan_clip);
    st.scan_clip.reset();
  } else {
    for (const ClipChoice& c : st.clips)
      if (c.clip_name == out.source) {
        out.source_clip = c.clip_id;
        break;
      }
  }
  if (const Json& notes = tc_key(res, "notes"); notes.is_array())
    for (const Json& n : notes)
      if (n.is_string()) out.notes.push_back(n.get<std::string>());
  out.instrument = tc_text(res, "instrument");
  if (const Json& ps = tc_key(res, "presence_start"); ps.is_number()) out.presence_start = ps.get<double>();
  out.presence = tc_floats(res, "presence");
  out.clarity = tc_floats(res, "clarity");
  st.scan_result = std::move(out);
  if (watched) {
    st.list_tab = ListTab::candidates;
    st.list_scroll = 0;
  }
}

// Call before sending the capture. The panel is busy from here on, and capture_starting shields
// this progress from stale status replies until on_capture_reply clears it.
void prepare_capture(PanelState& st, double now) {
  st.capture_progress = CaptureProgress{"starting", {}, 0, 0, 0, false};
  st.capture_starting = true;
  st.notice.reset();
  st.next_status_poll = now + 0.15;
}

void on_status_reply(PanelState& st, const commands::CmdResult& result) { apply_status(st, result, st.now); }

void on_scan_status_reply(PanelState& st, const commands::CmdResult& result) {
  apply_scan_status(st, result, st.now);
}

void on_capture_reply(PanelState& st, const commands::CmdResult& result) {
  st.capture_starting = false;
  // Makes a status poll due at once instead of waiting out the delay set earlier. On success the
  // progress stays for apply_status to update.
  st.next_status_poll = 0;
  if (result) return;
  st.capture_progress.reset();
  st.notice = Notice{result.error(), true};
}

void on_scan_reply(PanelState& st, const commands::CmdResult& result) {
  // Success changes nothing here; progress and result arrive through the scan's status polls.
  if (result) return;
  st.scan_progress.reset();
  st.notice = Notice{result.error(), true};
}

std::string clock_text(double seconds) {
  // Rounded before the split into minutes, so 59.6 gives "1:00" and not "0:60". Negative times
  // read "0:00".
  const auto t = static_cast<long long>(std::max(std::round(seconds), 0.0));
  return fmt::format("{}:{:02}", t / 60, t % 60);
}

std::string clock_tenths(double seconds) {
  // Rounding to tenths first carries into the minutes: 59.96 becomes 60.0 and reads "1:00.0",
  // where formatting alone would give "0:60.0".
  const double t = std::max(std::round(std::max(seconds, 0.0) * 10) / 10, 0.0);
  const auto minutes = static_cast<long long>(t / 60);
  return fmt::format("{}:{:04.1f}", minutes, t - static_cast<double>(minutes) * 60);
}

}  // namespace app::inspector::tonecast
