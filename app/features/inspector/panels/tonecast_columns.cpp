// The Tonecast panel's columns: the capture column (set up, start, follow and cancel a
// capture), the result column (start hints, the loaded NAM capture, the match) and the rig and
// candidate lists under the capture column.
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/current/current_draw.h"
#include "app/features/inspector/panels/tonecast_frame.h"
#include "app/kit/widgets/draw.h"
#include "engine/util/ascii.h"
#include "panels/fonts.h"

namespace app::inspector::tonecast {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using ::app::widgets::col;
using Json = nlohmann::json;

// The height of the "<n> more" line under the limits: 10-point text centred 6 below its top.
constexpr float k_more_height = 12;

// The y passes through hairline_at before drawing, so callers give a plain layout position. The
// two x ends are used as given.
void tc_col_hline(ImDrawList* p, float x0, float x1, float y) {
  const float py = hairline_at(y);
  p->AddLine(ImVec2(x0, py), ImVec2(x1, py), col(k_tc_hair));
}

// An empty isolation gives an empty text, which match_report leaves out of its facts line. A value
// other than "exposed" and "model" is shown by its own name, so "x" reads "isolated by x".
std::string tc_isolation_text(const std::string& isolation) {
  if (isolation.empty()) return {};
  if (isolation == "exposed") return "taken as it is";
  if (isolation == "model") return "isolated by the separation model";
  return "isolated by " + isolation;
}

// Works on its own copy and cuts the five characters of " (di)" wherever they occur: "a (di) b"
// becomes "a b". Each pass searches from the start again, so the loop ends when no tag is left,
// including one formed by joining the two sides of a cut.
std::string tc_without_di(std::string text) {
  for (std::size_t at; (at = text.find(" (di)")) != std::string::npos;) text.erase(at, 5);
  return text;
}

// The reply of "tonecast_save": the rig list is asked for again and the name cleared, with the
// saved rig on the status line; an error goes there and beside the Save button.
views::CommandSink::ReportingReply on_save_reply(std::weak_ptr<PanelState> w) {
  // The reply can arrive after the panel's state is gone, so the closure holds a weak pointer. If
  // lock gives null, the status line is still written and the updates to the state are skipped.
  return [w = std::move(w)](views::CommandSink& sink, const commands::CmdResult& r) {
    auto s = w.lock();
    if (!r) {
      sink.show_status(r.error(), true);
      if (s) s->action_error = PanelState::ActionError{"tc_save", r.error()};
      return;
    }
    if (s) {
      // Resetting the list makes rig_list show its "Reading rigs" text, and start_here show no rig
      // buttons, until a new list is in place.
      s->rig_list.reset();
      s->save_name.clear();
    }
    // Either arm of the conditional yields a temporary, which the const reference keeps alive to
    // the end of the reply. A reply that is no object or has no "saved" gives null here, and the
    // status then reads "Saved rig " with no name after it.
    const Json& saved = r->is_object() && r->contains("saved") ? (*r)["saved"] : Json();
    sink.show_status("Saved rig " + (saved.is_string() ? saved.get<std::string>() : std::string()), false);
  };
}

}  // namespace

// The upper block is one of two things: the set-up form when no capture runs, or the stages,
// progress and score of a running one. Both hang their lower controls from cb, the block's bottom,
// and the rig lists take what is left down to b.
void TonecastPanel::capture_column(Frame& fr, float cl, float cr, float t, float b) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  // A job in other_job wins over this panel's own capture_progress. The pointer looks into st and
  // is used for this draw alone; null selects the set-up form.
  const CaptureProgress* job = st.other_job          ? &*st.other_job
                               : st.capture_progress ? &*st.capture_progress
                                                     : nullptr;
  // The block wants 340 points with a job and 226 without, but gets at most 60 % of the column so
  // that the lists keep some room. In a column 500 high a running job gets 300, while the form
  // still gets its 226.
  const float cb = t + std::min(job ? 340.0f : 226.0f, 0.6f * (b - t));
  section_label(p, pw::k_left_center, job ? "CAPTURING" : "CAPTURE", k_tc_dim, {cl, t + 6});
  if (!job) {
    static const std::string k_inst[] = {"Guitar", "Bass"};
    // The strip gives a value when a tab is picked. The pick is stored as an override, and the
    // selected tab is read back through st.instrument().
    if (auto pick = tab_strip("tc_inst", {cl, t + 26, cr, t + 52}, k_inst,
                              st.instrument() == Instrument::bass ? 1 : 0, true))
      st.instrument_override = *pick == 1 ? Instrument::bass : Instrument::guitar;
    section_label(p, pw::k_left_center, "DI OF THE SAME TAKE  \u00b7  OPTIONAL", k_tc_faint, {cl, t + 73});
    // "None" takes entry 0, so clip i stands at entry i + 1 and chosen starts on "None".
    std::vector<std::string> items{"None"};
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < st.clips.size(); ++i) {
      items.push_back(st.clips[i].label);
      if (st.di_clip && st.clips[i].clip_id == *st.di_clip) chosen = i + 1;
    }
    // Undoes the shift by one: entry 0 clears the DI, and entry 3 means clips[2].
    if (auto pick = dropdown("tc_di", {cl, t + 84, cr, t + 104}, items, chosen)) {
      if (*pick == 0)
        st.di_clip.reset();
      else
        st.di_clip = st.clips[*pick - 1].clip_id;
    }
    // The height of the wrapped hint is kept because a notice is placed below it.
    const float h =
        tc_wrapped(p, "If you have the DI recorded with this amp, the match is the closest it can get.",
                   k_tc_dim, {cl, t + 113}, cr - cl, 10.5f);
    // A notice takes the place of the line about the section. Without one, a missing source is
    // reported first, then a picked section, then the invitation to pick one. A start before zero
    // is shown as zero here, while the command below sends the start as it is.
    if (!st.notice) {
      std::string line;
      if (!fr.source)
        line = "Pick the clip that holds the song.";
      else if (st.section)
        line = fmt::format("{:.1f} s of {} from {}", st.section->second - st.section->first,
                           fr.source->clip_name, clock_tenths(std::max(st.section->first, 0.0)));
      else
        line = "Drag over the waveform to pick a section, or scan the whole song.";
      tc_clipped(p, {cl, cb - 62, cr, cb - 42}, line, st.section ? k_tc_mid : k_tc_dim, 11);
    } else {
      // The notice starts 8 below the hint, but no lower than cb - 66, and is clipped at cb - 40
      // so that a long one can't run into the button, whose top is at cb - 36.
      const float y = std::min(t + 121 + h, cb - 66);
      p->PushClipRect(ImVec2(cl, y), ImVec2(cr, cb - 40), true);
      tc_wrapped(p, st.notice->text, st.notice->error ? k_tc_warn : k_tc_mid, {cl, y}, cr - cl, 10.5f);
      p->PopClipRect();
    }
    // Inside this branch the response b hides the parameter b, the column's bottom. The call to
    // rig_lists after the branch sees the parameter again.
    const ButtonResponse b =
        panel_button("tc_capture", {cl, cb - 36, cr, cb - 2}, fmt::format("Capture the {} tone", fr.word),
                     true, st.section.has_value(),
                     "Matches an amp and cabinet to the section. A quick match lands in a few seconds and "
                     "plays while the amp "
                     "is learned; the closer of the two is kept. One undo step.");
    // The button is enabled by the section alone, so the click also tests the source: both are
    // dereferenced to build the arguments.
    if (b.clicked && fr.source && st.section) {
      // JSON has no NaN or infinity, so a bound that is not finite is sent as null.
      const auto num = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
      Json args{{"track", fr.track},
                {"clip", fr.source->clip_id},
                {"start", num(st.section->first)},
                {"end", num(st.section->second)},
                {"instrument", fr.word},
                {"wait", true}};
      // The "di" key is left out altogether when no DI is chosen.
      if (st.di_clip) args["di"] = *st.di_clip;
      start_capture(fr, "tonecast_capture", std::move(args));
    }
  } else {
    // k is the stage now running. Rows before it get a small filled dot, the row itself a ringed
    // dot with bright text, and rows after it a hollow circle. With k at 2, rows 0 and 1 are done
    // and rows 3 and 4 are still to come.
    const std::size_t k = stage_index(job->stage);
    for (std::size_t i = 0; i < 5; ++i) {
      // Rows are 21 apart, from t + 30 to t + 114. The connector drawn with row i leads to row i +
      // 1, which is why the last row has none; it leaves 5 points free at both ends for the
      // markers.
      const float y = t + 30 + 21 * static_cast<float>(i), x = cl + 7;
      if (i < 4)
        p->AddLine(ImVec2(::app::widgets::hairline_at(x), y + 5),
                   ImVec2(::app::widgets::hairline_at(x), y + 16),
                   i < k ? col(k_tc_accent, 89) : col(k_tc_hair));
      if (i < k) {
        p->AddCircleFilled(ImVec2(x, y), 2.2f, col(k_tc_accent, 153));
      } else if (i > k) {
        p->AddCircle(ImVec2(x, y), 2.5f, col(k_tc_faint));
      } else {
        p->AddCircleFilled(ImVec2(x, y), 7, col(k_tc_accent, 20));
        p->AddCircle(ImVec2(x, y), 4, col(k_tc_accent));
        p->AddCircleFilled(ImVec2(x, y), 1.8f, col(k_tc_accent));
      }
      tc_text(p, pw::k_left_center, stage_label(i),
              i < k   ? k_tc_mid
              : i > k ? k_tc_dim
                      : k_tc_bright,
              {cl + 23, y}, 11.5f);
      // The badge belongs to the third row and depends on the landed flag rather than on k, so it
      // stays there as the later stages run.
      if (i == 2 && job->quick_match_landed)
        section_label(p, pw::k_right_center, "ON THE TRACK", k_tc_accent, {cr, y});
    }
    // The bar lies 21 below the last stage row, in step with the rows. Progress is a fraction:
    // 0.42 reads "42 %".
    const float ye = t + 135;
    progress_line(p, {cl, ye + 2, cr - 44, ye + 8}, k_tc_accent, job->progress);
    tc_text(p, pw::k_right_center, fmt::format("{:.0f} %", std::round(job->progress * 100)), k_tc_mid,
            {cr, ye + 5}, 9.5f, theme::Face::mono);
    // Cancel hangs from the block's bottom right. The text drawn after it is wrapped 80 short of
    // the right edge, which leaves a gap of 10 to the button.
    if (panel_button("tc_cancel", {cr - 70, cb - 24, cr, cb - 2}, "Cancel", false, true,
                     "Stop the capture. A quick match already on the track stays; undo removes it.")
            .clicked)
      send_action(fr, "tc_cancel", "tonecast_cancel", Json::object());
    tc_wrapped(p,
               job->quick_match_landed ? "The quick match is on the track and plays while the amp is learned."
                                       : "The quick match lands first and plays while the amp is learned.",
               k_tc_dim, {cl, cb - 32}, cr - 80 - cl, 10.5f);
    // The score part needs more than 34 points between the progress bar and the Cancel row. That
    // holds once the block is over 237 high, so in a column up to 395 high the score is left out.
    // The limit also keeps yt above yb, because the plot's height is this space less 30.
    const float ys = ye + 24, ye2 = cb - 44;
    if (ye2 - ys > 34) {
      section_label(p, pw::k_left_center, "MATCH SCORE", k_tc_dim, {cl, ys + 5});
      const auto& curve = job->curve;
      // A single score makes no curve, so the plot waits for a second one. The large number
      // further down does not depend on it.
      if (curve.size() >= 2) {
        const float xr = cr - 56, yt = ys + 26, yb = cb - 48;
        tc_col_hline(p, cl, xr, yb);
        const float s0 = curve.front().first;
        // The time axis reaches to the latest of the last score, the job's running time and one
        // second. The floor of 0.1 keeps X from dividing by zero.
        const float span = std::max(std::max({curve.back().first, job->seconds, 1.0f}) - s0, 0.1f);
        float lo = 1e9f, hi = -1e9f;
        for (const auto& [s, v] : curve) {
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        // The range gets 4 points of air on both sides, starts no lower than 0 and spans at least
        // 8, so a flat curve does not divide by zero in Y. Scores from 60 to 62 give 56 to 66.
        // Scores that all equal 99 give 95 to 103, so the minimum span can lift the top above 100.
        lo = std::max(lo - 4, 0.0f);
        hi = std::max(std::min(hi + 4, 100.0f), lo + 8);
        const auto X = [&](float s) { return cl + (xr - cl) * (s - s0) / span; };
        const auto Y = [&](float v) { return yb - (yb - yt) * (v - lo) / (hi - lo); };
        // The curve is a staircase, because a score holds until the next one arrives: each new
        // score adds a point at the old height and one at its own.
        std::vector<Vec2> pts{{X(curve[0].first), Y(curve[0].second)}};
        for (std::size_t j = 1; j < curve.size(); ++j) {
          pts.push_back({X(curve[j].first), Y(curve[j - 1].second)});
          pts.push_back({X(curve[j].first), Y(curve[j].second)});
        }
        // The last score is carried on to the present time, but not past the plot's right edge.
        // Three scores thus give six points.
        pts.push_back({std::min(X(std::max(job->seconds, curve.back().first)), xr), Y(curve.back().second)});
        // One quad per segment fills the area down to the baseline. The upright segments give
        // quads of no width.
        for (std::size_t j = 0; j + 1 < pts.size(); ++j)
          p->AddQuadFilled(ImVec2(pts[j].x, pts[j].y), ImVec2(pts[j + 1].x, pts[j + 1].y),
                           ImVec2(pts[j + 1].x, yb), ImVec2(pts[j].x, yb), col(k_tc_accent, 15));
        line_halo(p, pts, k_tc_accent, 3, 4);
        glow_line(p, pts, k_tc_accent, 1.3f);
        p->AddCircleFilled(ImVec2(pts.back().x, pts.back().y), 6, col(k_tc_accent, 30));
        p->AddCircleFilled(ImVec2(pts.back().x, pts.back().y), 2.2f, IM_COL32_WHITE);
      }
      // A score of zero or less is not shown as a number.
      if (job->score > 0)
        tc_text(p, pw::k_right_center, score_text(job->score), k_tc_bright, {cr, (ys + ye2) / 2 + 8}, 28);
    }
  }
  // This runs with or without a job, so an error from Cancel has its place even when the form is
  // back.
  action_error_line("tc_cancel", {cl, cb + 2}, cr - cl);
  tc_col_hline(p, cl, cr, cb + 20);
  rig_lists(fr, {cl, cb + 40, cr, b});
}

// The column splits into a picture on the left and text on the right. The text depends on what the
// summary holds: a report comes before a NAM description, and with neither the start hints are
// shown. The heading and the call below test in the same order and must stay in step.
void TonecastPanel::result_column(Frame& fr, Rect R) {
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  if (R.height() <= 0) return;
  section_label(p, pw::k_left_center,
                s.report            ? "MATCH"
                : s.nam_description ? "NAM CAPTURE"
                                    : "START HERE",
                k_tc_dim, {R.left, R.top + 6});
  const float y = R.top + 22;
  // The text gets 34 % of the width, held between 290 and 380: 340 of 1000, but 380 of 1400. The
  // picture takes the rest less a gap of 40, so at a width of 330 or less nothing is left and it
  // is not drawn.
  const float w = std::clamp(R.width() * 0.34f, 290.0f, 380.0f), cx = R.right - w, x1 = R.right,
              yb = R.bottom;
  const Rect pic{R.left, y, R.right - w - 40, yb};
  if (pic.width() > 0 && pic.height() > 0) picture_.draw(p, s, pic, false);
  // The three methods below move down by the heights of their texts, and not every part checks for
  // room. The clip rectangle cuts what runs past the column's bottom.
  p->PushClipRect(ImVec2(cx, y), ImVec2(x1, yb), true);
  if (s.report)
    match_report(fr, cx, y, w, x1, yb);
  else if (s.nam_description)
    nam_result(fr, cx, y, w);
  else
    start_here(fr, cx, y, w, x1, yb);
  p->PopClipRect();
}

// The match of a captured rig: how close and how sure, what plays, and what limits it.
void TonecastPanel::match_report(Frame& fr, float cx, float y, float w, float x1, float yb) {
  // Needs s.report to be set, which result_column tests before the call. From here down y is a
  // running cursor: tc_wrapped returns the height it used, and each block adds that and its gap.
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  const ::tonecast::Report& rep = *s.report;
  section_label(p, pw::k_left_center, "HOW CLOSE", k_tc_dim, {cx, y + 6});
  if (rep.scored) {
    // The rectangle returned for the score tells where the number ends, so "of 100" follows it at
    // any number of digits.
    const Rect n = tc_text(p, pw::k_left_center, score_text(rep.score), k_tc_bright, {cx - 2, y + 40}, 44);
    tc_text(p, pw::k_left_center, "of 100", k_tc_dim, {n.right + 8, y + 50}, 11);
  } else {
    tc_text(p, pw::k_left_center, "Not scored", k_tc_bright, {cx - 1, y + 34}, 22);
    tc_text(p, pw::k_left_center, "judge it by ear with A/B", k_tc_dim, {cx, y + 56}, 10.5f);
  }
  // The second column starts halfway, but at least 150 in, which takes effect when the text width
  // is under 300.
  const float kx = cx + std::max(w / 2, 150.0f);
  const std::string own(instrument_word(s.instrument));
  section_label(p, pw::k_left_center, "CONFIDENCE", k_tc_dim, {kx, y + 6});
  // The clamped value feeds the bar, the word and the percentage, so they agree. Below 0.45 is
  // "low" and in the warning colour, below 0.7 "fair", the rest "high": 0.62 reads "fair: 62 %".
  const double conf = std::clamp(rep.confidence, 0.0, 1.0);
  progress_line(p, {kx, y + 30, kx + std::min(x1 - kx, 150.0f), y + 36},
                conf < 0.45 ? k_tc_warn : k_tc_accent, static_cast<float>(conf));
  tc_wrapped(p,
             fmt::format("{}: {:.0f} % of what was read was the {}",
                         conf < 0.45  ? "low"
                         : conf < 0.7 ? "fair"
                                      : "high",
                         conf * 100, own),
             k_tc_mid, {kx, y + 44}, x1 - kx, 10.5f);
  tc_col_hline(p, cx, x1, y + 84);
  y += 102;
  section_label(p, pw::k_left_center, "WHAT IS PLAYING", k_tc_dim, {cx, y + 3});
  y += 16;
  // With nothing learned the marker is a plain dot; otherwise it takes the accent colour and a
  // soft disc around it.
  if (s.learned == Learned::none) {
    p->AddCircleFilled(ImVec2(cx + 3, y + 8.5f), 2.2f, col(k_tc_mid));
  } else {
    p->AddCircleFilled(ImVec2(cx + 3, y + 8.5f), 5, col(k_tc_accent, 30));
    p->AddCircleFilled(ImVec2(cx + 3, y + 8.5f), 2.2f, col(k_tc_accent));
  }
  // The title and the body come as a pair from playing_text. The body is trimmed before it is
  // wrapped, so blanks at its ends take no room.
  const auto [title, body] = playing_text(s, own);
  y += tc_wrapped(p, title, k_tc_bright, {cx + 16, y}, w - 16, 12.5f) + 4;
  const std::string trimmed(util::trim_ascii(body));
  y += tc_wrapped(p, trimmed, k_tc_mid, {cx + 16, y}, w - 16, 10.5f) + 6;
  // Empty parts are skipped and the dot goes in before a part when something already stands there,
  // so a missing isolation leaves no double separator. A full line reads like "4.2 s used · taken
  // as it is · fitted with your DI".
  std::string facts;
  for (const std::string& part :
       {fmt::format("{:.1f} s used", rep.used_seconds), tc_isolation_text(rep.isolation),
        rep.fitted_with == "di" ? std::string("fitted with your DI")
                                : std::string("fitted with built-in string signals")})
    if (!part.empty()) facts += (facts.empty() ? "" : "  \u00b7  ") + part;
  y += tc_wrapped(p, facts, k_tc_dim, {cx + 16, y}, w - 16, 10) + 14;
  // The section is left out when there are no limits or when 30 points or less remain, too little
  // for its heading and a first line.
  if (y < yb - 30 && !rep.limits.empty()) {
    tc_col_hline(p, cx, x1, y);
    y += 18;
    section_label(p, pw::k_left_center, "WHAT LIMITS IT", k_tc_dim, {cx, y + 3});
    y += 16;
    for (std::size_t i = 0; i < rep.limits.size(); ++i) {
      const std::string text = tc_without_di(rep.limits[i]);
      // The height is measured before anything is drawn, so a limit is shown whole or counted in
      // the "more" line.
      const float h = wrapped_height(text, w - 16);
      // A limit followed by others also leaves room below it for their "<n> more" line, which
      // would otherwise be cut off by the column's bottom.
      const bool last = i + 1 == rep.limits.size();
      // With 40 points left and a limit 26 high, the last limit fits, but one with others after it
      // needs 26 + 7 + 12 = 45 and is cut. The limit that did not fit is counted too: stopping at
      // the third of five gives "3 more".
      if (y + h > yb || (!last && y + h + 7 + k_more_height > yb)) {
        const Rect more = tc_text(p, pw::k_left_center, fmt::format("{} more", rep.limits.size() - i),
                                  k_tc_dim, {cx + 16, y + 6}, 10);
        // The hover text starts at the same i, so it holds just the limits that the line counts,
        // with a blank line between them.
        std::string rest;
        for (std::size_t j = i; j < rep.limits.size(); ++j)
          rest += (rest.empty() ? "" : "\n\n") + tc_without_di(rep.limits[j]);
        // Its own widget id, so the hover text and the control map find it.
        note_control("tc_limits_more", more);
        hover_text(tc_sense("tc_limits_more", more, false).hovered, rest);
        break;
      }
      const float dy = hairline_at(y + 7);
      p->AddLine(ImVec2(cx, dy), ImVec2(cx + 6, dy), col(k_tc_dim));
      tc_wrapped(p, text, k_tc_mid, {cx + 16, y}, w - 16, 10.5f);
      y += h + 7;
    }
  }
}

// A NAM capture in the amp's place: its description, the cabinet after it, another file.
void TonecastPanel::nam_result(Frame& fr, float cx, float y, float w) {
  // Needs s.nam_description to be set, as it is dereferenced without a test; result_column checks
  // it before the call.
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  // The gaps run from where each text ends; the title starts 2 below the column top.
  y += 2 + tc_wrapped(p, s.rig_name, k_tc_bright, {cx, y + 2}, w, 17) + 8;
  y += tc_wrapped(p, *s.nam_description, k_tc_mid, {cx, y}, w, 10.5f) + 10;
  y += tc_wrapped(p,
                  "A NAM capture plays in place of Tonecast's amp. Gain drives it harder or softer, "
                  "Tightness opens "
                  "a low cut ahead of it, and the tone knobs and cabinet sit after it.",
                  k_tc_dim, {cx, y}, w, 10.5f) +
       18;
  section_label(p, pw::k_left_center, "CABINET AFTER THE CAPTURE", k_tc_dim, {cx, y + 3});
  y += 16;
  static const std::string k_cab[] = {"Add Tonecast's", "None (in the capture)"};
  // The first tab means that Tonecast's cabinet is added, so a pick of 0 sends "cab" as true. The
  // command names no rig, and the strip shows has_cabinet from the summary rather than the pick
  // itself.
  if (auto pick = tab_strip("tc_nam_cab", {cx, y, cx + std::min(w, 260.0f), y + 24}, k_cab,
                            s.has_cabinet ? 0 : 1, true))
    send_action(fr, "tc_nam_cab", "tonecast_load", Json{{"track", fr.track}, {"cab", *pick == 0}});
  // The text starts 6 below the strip, which is 24 high. The error line that follows is placed
  // inside the closing gap of 18, so it moves nothing below it.
  y += 30 +
       tc_wrapped(p, "Amp-only and preamp captures want a cabinet; full-rig captures already have one.",
                  k_tc_dim, {cx, y + 30}, w, 10) +
       18;
  action_error_line("tc_nam_cab", {cx, y - 16}, w);
  // This button, the one in start_here and the one in rig_save_row all go through load_nam_file.
  // Each passes its own id, which is also the id given to its error line.
  if (panel_button("tc_nam_again", {cx, y, cx + 130, y + 22}, "Load another .nam\u2026", false, true).clicked)
    load_nam_file(fr, "tc_nam_again");
  action_error_line("tc_nam_again", {cx, y + 24}, w);
}

// Before any capture: the three ways in, and the starting rigs of the instrument.
void TonecastPanel::start_here(Frame& fr, float cx, float y, float w, float x1, float yb) {
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  y += 2 +
       tc_wrapped(p, fmt::format("Play your {} through the tone of a record.", fr.word), k_tc_bright,
                  {cx, y + 2}, w, 17) +
       18;
  // The bodies pair with k_titles by index, and the loop below runs over exactly three, so a new
  // entry needs a change in all three places.
  const std::string bodies[] = {
      fmt::format("On the waveform above, pick 3-20 s where the {} is most exposed (an intro riff, a "
                  "break, a solo), "
                  "then Capture.",
                  fr.word),
      fmt::format("Tonecast finds where the {} plays and groups the stretches into rigs to pick from.",
                  fr.word),
      "Any .nam amp, pedal or full-rig capture plays here, with the tone knobs around it."};
  constexpr const char* k_titles[] = {"Drag over a section", "Or scan the whole song",
                                      "Or load a NAM capture"};
  for (int i = 0; i < 3; ++i) {
    p->AddCircle(ImVec2(cx + 8, y + 9), 8, col(k_tc_accent, 114));
    tc_text(p, pw::k_center, std::to_string(i + 1), k_tc_accent, {cx + 8, y + 9}, 9.5f, theme::Face::mono);
    tc_text(p, pw::k_left_center, k_titles[i], k_tc_bright, {cx + 28, y + 9}, 12.5f);
    // The body starts 22 below the top of its step, under the title, and its wrapped height sets
    // where the next step begins.
    y += 22 + tc_wrapped(p, bodies[i], k_tc_mid, {cx + 28, y + 22}, w - 28, 10.5f) + 14;
  }
  // The loop leaves a gap of 14 after the last body. The button moves up 6 into it to sit closer
  // to the step it belongs to, and its error goes to its right.
  if (panel_button("tc_nam_invite", {cx + 28, y - 6, cx + 146, y + 16}, "Load .nam file\u2026", false, true)
          .clicked)
    load_nam_file(fr, "tc_nam_invite");
  action_error_line("tc_nam_invite", {cx + 154, y - 2}, x1 - cx - 154);
  y += 26;
  tc_col_hline(p, cx, x1, y + 4);
  section_label(p, pw::k_left_center, "OR PLAY A STARTING RIG", k_tc_dim, {cx, y + 25});
  // Without a list just the heading is drawn. The buttons flow from left to right and wrap like
  // words.
  if (st.rig_list) {
    float x = cx, cy = y + 40;
    std::size_t index = 0;
    for (const RigListEntry& e : *st.rig_list) {
      // Rigs of the user and of the other instrument are left out. The index counts the buttons
      // drawn, so the widget ids run without gaps.
      if (e.user || e.instrument != fr.word) continue;
      // The view is shortened for display, so "Clean guitar" reads "Clean". The entry keeps its
      // full name, which the command sends.
      std::string_view label = e.name;
      for (const std::string_view tail : {" guitar", " bass"})
        if (label.ends_with(tail)) label.remove_suffix(tail.size());
      const float cw = pw::text_width(label, 11) + 20;
      // The test x > cx keeps a label wider than the row from wrapping when it already stands at
      // the row's start, which would leave an empty row above it.
      if (x + cw > x1 && x > cx) {
        x = cx;
        cy += 26;
      }
      // Later buttons would land on this row or a lower one, so the first that does not fit ends
      // the list.
      if (cy + 22 > yb) break;
      // The rig already loaded is drawn highlighted, and a click on it sends nothing.
      const bool current = e.name == s.rig_name;
      if (panel_button(fmt::format("tc_start#{}", index), {x, cy, x + cw, cy + 22}, label, current, true,
                       e.label)
              .clicked &&
          !current)
        send_action(fr, "tc_start", "tonecast_load", Json{{"track", fr.track}, {"rig", e.name}});
      x += cw + 6;
      ++index;
    }
  }
}

// Draws the heading and the tabs, then hands the same top y to the lists. In the rigs tab the save
// row and the list share it: the list leaves 38 points above itself for the row and its error.
void TonecastPanel::rig_lists(Frame& fr, Rect R) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  if (R.height() <= 24) return;
  // Until a tab is picked the choice follows the scan: rigs while there is no result, candidates
  // once there is one. A pick is stored in list_tab and holds from then on.
  const bool rigs = st.list_tab == ListTab::rigs || (st.list_tab == ListTab::unset && !st.scan_result);
  const float x0 = R.left, x1 = R.right, y0 = R.top;
  section_label(p, pw::k_left_center, rigs ? "RIGS" : "FOUND IN THE SONG", k_tc_dim, {x0, y0 + 6});
  static const std::string k_tabs[] = {"Candidates", "Rigs"};
  if (auto pick = tab_strip("tc_tab", {x1 - 150, y0 - 5, x1, y0 + 15}, k_tabs, rigs ? 1 : 0, true)) {
    // Both lists share list_scroll, so it goes back to the top on a switch; the offset of one list
    // means nothing in the other.
    st.list_tab = *pick == 1 ? ListTab::rigs : ListTab::candidates;
    st.list_scroll = 0;
  }
  const float y = y0 + 22;
  if (rigs) {
    rig_save_row(fr, R, y);
    rig_list(fr, R, y);
    return;
  }
  candidate_list(fr, R, y);
}

// The rigs tab's top row: Load .nam, the name to save under and Save, with their errors under it.
void TonecastPanel::rig_save_row(Frame& fr, Rect R, float y) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const float x0 = R.left, x1 = R.right;
  if (panel_button(
          "tc_nam", {x1 - 142, y, x1 - 62, y + 22}, "Load .nam\u2026", false, true,
          "Load a NAM capture (.nam: an amp, pedal or full rig from Neural Amp Modeler). It plays in place "
          "of Tonecast's amp, with the tone knobs and cabinet around it. One undo step.")
          .clicked)
    load_nam_file(fr, "tc_nam");
  // The save-name field in the list's own type: 11.5 points, bright, its hint dim.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The window's font scale is kept to be put back after the field, so that the widgets drawn
  // later are not affected.
  const float scale = window->FontWindowScale;
  ImGui::PushFont(theme::font(theme::Face::regular));
  // ImGui scales fonts per window, so the wanted size is set as a ratio. It has to follow
  // PushFont, as GetFontSize reports the font now in use: at scale 1 and size 16 the new scale is
  // 0.71875, which gives 11.5.
  ImGui::SetWindowFontScale(scale * 11.5f / ImGui::GetFontSize());
  ImGui::SetCursorScreenPos(ImVec2(x0, y + 2));
  // The field ends 12 before the Load button and keeps at least 20 points in a narrow column.
  ImGui::PushItemWidth(std::max(x1 - 154 - x0, 20.0f));
  // The frame is made transparent; the hairline drawn after the field serves as its underline.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(k_tc_bright));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, theme::packed(k_tc_dim));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 3));
  // The "##" prefix gives the field an id with no visible label. The hint names the rig that Save
  // falls back to when the field is left empty.
  ImGui::InputTextWithHint("##tc_save_name", ("Save as: " + st.summary.rig_name).c_str(), &st.save_name);
  ImGui::PopStyleVar();
  // The count must match the three colours pushed above, or ImGui's style stack is left
  // unbalanced.
  ImGui::PopStyleColor(3);
  ImGui::PopItemWidth();
  ImGui::SetWindowFontScale(scale);
  ImGui::PopFont();
  tc_col_hline(p, x0, x1 - 154, y + 22);
  if (panel_button(
          "tc_save", {x1 - 56, y, x1, y + 22}, "Save", false, true,
          "Keep this rig, with its knob settings, for any project. Saving under an existing name replaces "
          "it. The record's audio stays with this project.")
          .clicked) {
    // Blanks at both ends are cut, so "  My rig " is saved as "My rig". For a name of blanks alone
    // the first erase empties it; the second then finds nothing, and npos + 1 wraps to 0, which is
    // a valid position in an empty string.
    std::string name = st.save_name;
    name.erase(0, name.find_first_not_of(" \t\r\n"));
    name.erase(name.find_last_not_of(" \t\r\n") + 1);
    if (name.empty()) name = st.summary.rig_name;
    // An earlier error is dropped before the command goes out, so one that shows afterwards
    // belongs to a later action.
    st.action_error.reset();
    fr.ctx.sink.send_reporting("tonecast_save", Json{{"track", fr.track}, {"name", name}},
                               on_save_reply(fr.weak));
  }
  // Errors from the list below and from the starting rigs in the result column are placed here
  // too. The state holds one action error at a time, so the four ids can share one line.
  for (const char* where : {"tc_save", "tc_nam", "tc_rig", "tc_start"})
    action_error_line(where, {x0, y + 24}, x1 - x0);
}

// The rigs of the library, the user's first; a click loads one.
void TonecastPanel::rig_list(Frame& fr, Rect R, float y) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const float x0 = R.left, x1 = R.right;
  const Rect list{x0, y + 38, x1, R.bottom};
  if (list.height() <= 0) return;
  p->PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom), true);
  // No list yet is different from an empty one, which still shows both headings. This early return
  // has to pop the clip rectangle itself.
  if (!st.rig_list) {
    tc_text(p, pw::k_center, "Reading rigs\u2026", k_tc_dim, {(x0 + x1) / 2, (list.top + list.bottom) / 2},
            11);
    p->PopClipRect();
    return;
  }
  const auto& entries = *st.rig_list;
  // The number of the user's own rigs decides on the "None saved yet" line, both in the content
  // height and in the drawing.
  const auto u = static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const RigListEntry& e) { return e.user; }));
  // The height must match what the loop below adds to y: 38 per rig, 24 for each of the two
  // headings and 26 for the "None saved yet" line, with 12 for the gaps and the end. Two own and
  // five starting rigs give 7 * 38 + 48 + 12 = 326.
  const float content =
      static_cast<float>(std::max<std::size_t>(entries.size(), 1)) * 38 + 48 + (u == 0 ? 26 : 0) + 12;
  // The wheel is handled before y is taken from list_scroll, so a turn shows in the same frame.
  current::wheel_scroll(list, st.list_scroll, content);
  y = list.top - st.list_scroll;
  // Two passes over the same entries put the user's rigs first and keep the order of the list
  // within each group.
  for (const bool user : {true, false}) {
    section_label(p, pw::k_left_center, user ? "YOUR RIGS" : "STARTING RIGS", k_tc_faint, {x0, y + 9});
    y += 24;
    if (user && u == 0) {
      tc_text(p, pw::k_left_center, "None saved yet. A captured tone saved here loads in any project.",
              k_tc_dim, {x0, y + 7}, 10.5f);
      y += 26;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const RigListEntry& e = entries[i];
      if (e.user != user) continue;
      // A row wholly outside the list is not drawn or sensed, but y still moves on, so the rows
      // after it keep their places.
      if (y > list.bottom || y + 34 < list.top) {
        y += 38;
        continue;
      }
      const bool current = e.name == st.summary.rig_name;
      const Rect row{x0, y, x1, y + 34};
      // The id uses the position in the whole list, so scrolling does not change it.
      const std::string rig_salt = fmt::format("tc_rig#{}", i);
      note_control(rig_salt, row);
      // The sensed area is cut to the visible list. Without that, a row scrolled halfway out would
      // react to the pointer over the save row above it.
      const Sensed sensed = tc_sense(
          rig_salt, {row.left, std::max(row.top, list.top), row.right, std::min(row.bottom, list.bottom)},
          true);
      const bool hovered = sensed.hovered, clicked = sensed.clicked;
      if (hovered || current)
        p->AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom),
                         current ? col(k_tc_accent, 8) : col(k_tc_bright, 6), 2);
      if (current)
        p->AddLine(ImVec2(hairline_at(x0), y + 6), ImVec2(hairline_at(x0), y + 28), col(k_tc_accent));
      // The row is laid out from the right: the score if there is one, its "MATCH" label, then the
      // instrument. Each starts where the one before ended, and the name and label get the width
      // left over.
      float right = x1 - 8;
      if (e.score) {
        const Rect sc =
            tc_text(p, pw::k_right_center, score_text(*e.score), k_tc_mid, {right, y + 17}, 11.5f);
        right = section_label(p, pw::k_right_center, "MATCH", k_tc_faint, {sc.left - 6, y + 17}).left - 10;
      }
      const std::string inst = util::ascii_upper(e.instrument);
      const float tr =
          std::min(section_label(p, pw::k_right_center, inst, k_tc_dim, {right, y + 17}).left - 10, x1);
      tc_clipped(p, {x0 + 12, y, tr, y + 19}, e.name, current ? k_tc_accent : k_tc_bright, 12);
      tc_clipped(p, {x0 + 12, y + 16, tr, y + 34}, e.label, k_tc_dim, 10);
      hover_text(hovered, "Click to load this rig into the device. One undo step.");
      // Unlike the starting-rig buttons, a click on the current row sends the load as well.
      if (clicked) send_action(fr, "tc_rig", "tonecast_load", Json{{"track", fr.track}, {"rig", e.name}});
      y += 38;
    }
    y += 4;
  }
  p->PopClipRect();
}

// What the song's scan found: a rig per candidate with its Capture button, or why there is none.
void TonecastPanel::candidate_list(Frame& fr, Rect R, float y) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const float x0 = R.left, x1 = R.right;
  const std::string word = fr.word;
  // Without a scan the tab explains what a scan would bring; the rest of the method needs the
  // result.
  if (!st.scan_result) {
    const float h = tc_wrapped(p, "No scan yet.", k_tc_mid, {x0, y + 6}, x1 - x0, 12);
    tc_wrapped(
        p,
        fmt::format(
            "Scan the whole song (above the waveform) to find every stretch where the {0} plays. A tone "
            "change or a second {0} on the other side comes back as its own rig to capture.",
            word),
        k_tc_dim, {x0, y + 6 + h + 6}, x1 - x0, 10.5f);
    return;
  }
  const ScanResult& scan = *st.scan_result;
  tc_clipped(p, {x0, y, x1, y + 16}, scan.source + "  \u00b7  scanned for " + scan.instrument, k_tc_dim,
             10.5f);
  const Rect list{x0, y + 24, x1, R.bottom};
  if (list.height() <= 0) return;
  // One point wider than the column: the Capture buttons' right edges lie on it.
  p->PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right + 1, list.bottom), true);
  // A scan that found nothing shows its notes and another way in. These texts are not scrolled,
  // and what does not fit is clipped.
  if (scan.candidates.empty()) {
    float yy = list.top + 4;
    yy += tc_wrapped(p, fmt::format("No {} with its own place in the stereo picture was found.", word),
                     k_tc_mid, {x0, yy}, x1 - x0, 12) +
          6;
    for (const std::string& n : scan.notes) yy += tc_wrapped(p, n, k_tc_dim, {x0, yy}, x1 - x0, 10.5f) + 4;
    tc_wrapped(p, "Drag over an exposed section on the waveform instead.", k_tc_dim, {x0, yy}, x1 - x0,
               10.5f);
    p->PopClipRect();
    return;
  }
  float content = 0;
  // The heights are worked out first, because the scroll needs the total before a row is drawn.
  // The advice starts 50 below the row's top and has 20 after it, so advice 26 high makes a row of
  // 96.
  std::vector<float> heights;
  for (const ScanCandidate& c : scan.candidates) {
    heights.push_back(wrapped_height(c.advice, x1 - x0 - 14) + 70);
    content += heights.back();
  }
  current::wheel_scroll(list, st.list_scroll, content);
  y = list.top - st.list_scroll;
  for (std::size_t i = 0; i < scan.candidates.size(); ++i) {
    const ScanCandidate& c = scan.candidates[i];
    const float h = heights[i];
    const Color cc = candidate_colour(i);
    // The last 14 points of a row are the gap to the next, so they don't count as visible. A
    // skipped row still adds its full height.
    if (y > list.bottom || y + h - 14 < list.top) {
      y += h;
      continue;
    }
    // The line lies in the middle of the 14-point gap between two rows, and the first row has none
    // above it.
    if (i > 0) tc_col_hline(p, x0, x1, y - 7);
    p->AddLine(ImVec2(hairline_at(x0), y + 3), ImVec2(hairline_at(x0), y + 21), col(cc));
    tc_clipped(p, {x0 + 14, y + 2, x1 - 76, y + 22},
               fmt::format("Rig {}: {}, {}", c.id, c.character, c.position), k_tc_bright, 12.5f);
    const Rect used = tc_text(p, pw::k_left_center, fmt::format("{:.0f} s usable", c.usable_seconds),
                              k_tc_mid, {x0 + 14, y + 36}, 10.5f);
    tc_text(p, pw::k_left_center, c.enough ? "\u00b7  enough material" : "\u00b7  needs more material",
            c.enough ? k_tc_dim : k_tc_warn, {used.right + 12, y + 36}, 10.5f);
    progress_line(p, {x1 - 68, y + 33, x1, y + 39}, cc, c.confidence);
    section_label(p, pw::k_right_center, "CLEAR", k_tc_faint, {x1 - 76, y + 36});
    tc_wrapped(p, c.advice, k_tc_dim, {x0 + 14, y + 50}, x1 - x0 - 14, 10.5f);
    const Rect button{x1 - 68, y + 1, x1, y + 23};
    const float mid = (button.top + button.bottom) / 2;
    // The button is left out once its middle leaves the list. With the list's top at 100 and a row
    // at 80, the button spans 81 to 103 with its middle at 92, so it is not offered.
    if (mid >= list.top && mid <= list.bottom) {
      // While the state is busy the button is shown disabled, and the click is tested against the
      // same flag before a capture starts.
      const bool idle = !st.busy();
      if (panel_button(
              fmt::format("tc_cand#{}", i), button, "Capture", true, idle,
              fmt::format("Capture this rig from its best stretches at once ({:.0f} % of what would be read "
                          "is the {}).",
                          c.confidence * 100, word))
              .clicked &&
          idle) {
        // The candidate is named by its id from the scan, not by its row, and no clip, times or
        // instrument are sent. "wait" is false here, where the capture of a picked section sends
        // true. A DI chosen in the form above goes along as well.
        Json args{{"track", fr.track}, {"candidate", c.id}, {"wait", false}};
        if (st.di_clip) args["di"] = *st.di_clip;
        start_capture(fr, "tonecast_capture_song", std::move(args));
      }
    }
    y += h;
  }
  p->PopClipRect();
}

}  // namespace app::inspector::tonecast
