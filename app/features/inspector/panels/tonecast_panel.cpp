/*
 * Runs the Tonecast panel of a device: each frame it builds a Frame from the snapshot, sends the
 * status requests that are due, and draws the rig tab or the capture tab. capture_tab works out
 * one geometry and passes it to the source row, waveform, result area, knobs and capture column,
 * or to a compact form. What lasts between frames sits in a PanelState behind a shared pointer;
 * command replies hold it weakly, so one arriving after the panel is gone leaves it alone. Clip
 * and scan pointers made in a frame refer into that state and must not outlive the frame.
 */
#include "app/features/inspector/panels/tonecast_panel.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/peaks.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tonecast_frame.h"
#include "app/features/inspector/param_model.h"
#include "app/features/views/app_requests.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"
#include "ui/actions/selection.h"

namespace app::inspector::tonecast {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
using ::app::widgets::col;
using Json = nlohmann::json;

namespace {

NamChooser& nam_chooser_slot() {
  // Process-wide, as the platform's dialog it stands in for: a seam only tests set.
  static NamChooser chooser;
  return chooser;
}

// Three results are possible: an error when choosing failed, an empty optional when nothing was
// chosen, else the path of the first file. Callers must test both layers before reading the path.
util::Result<std::optional<std::string>> tc_choose_nam() {
  util::Result<std::optional<std::string>> chosen = std::optional<std::string>();
  if (nam_chooser_slot()) {
    chosen = nam_chooser_slot()();
  } else {
    auto files = platform::choose_files("Load a NAM capture", "NAM capture", {"nam"});
    if (!files) return util::fail(files.error());
    if (!files->empty()) chosen = std::optional<std::string>(files->front());
  }
  // Sent as JSON text: a name that is not valid UTF-8 has its stray bytes replaced.
  if (chosen && *chosen) **chosen = util::mended_utf8(**chosen);
  return chosen;
}

// The reply of "tonecast_load" sent from the control `where`: the loaded rig on the status
// line, else the error there and beside the control.
views::CommandSink::ReportingReply on_load_reply(std::weak_ptr<PanelState> w, std::string where) {
  return
      [w = std::move(w), where = std::move(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (!r) {
          sink.show_status(r.error(), true);
          // The state is locked at reply time: the status line gets the error in any case, the
          // mark beside the control only while the panel still exists.
          if (auto s = w.lock()) s->action_error = PanelState::ActionError{where, r.error()};
          return;
        }
        // The key is tested before it is read because operator[] on a const JSON object requires
        // it to exist. The reference keeps the conditional's temporary alive, and a rig that is
        // not a string gives an empty name.
        const Json& rig = r->is_object() && r->contains("rig") ? (*r)["rig"] : Json();
        sink.show_status("Loaded NAM capture " + (rig.is_string() ? rig.get<std::string>() : std::string()),
                         false);
      };
}

void tc_hline(ImDrawList* p, float x0, float x1, float y) {
  const float py = hairline_at(y);
  p->AddLine(ImVec2(x0, py), ImVec2(x1, py), col(k_tc_hair));
}

}  // namespace

// An empty chooser brings the platform's dialog back, since tc_choose_nam tests the slot before
// calling it.
void set_nam_chooser(NamChooser chooser) { nam_chooser_slot() = std::move(chooser); }

bool compact_layout(Rect r) noexcept { return r.height() < 460 || r.width() < 800; }

// The two results must match the sizes of the knob tables in compact_tab, which takes the
// nine-entry table on exactly 9.
std::size_t compact_knob_count(float inner_width) noexcept { return inner_width > 520 ? 9 : 6; }

// The anchor stays put while the other end follows t, at most 20 s away, and the pair comes out in
// ascending order: anchor 30 gives 30 to 50 for t = 55 and 10 to 30 for t = 5. A span of 0.05 s or
// less gives nothing, which lets the picker treat a plain click as no change.
std::optional<std::pair<double, double>> drag_section(double anchor, double t) noexcept {
  const std::pair<double, double> s =
      t >= anchor ? std::pair{anchor, std::min(t, anchor + 20)} : std::pair{std::max(t, anchor - 20), anchor};
  if (s.second - s.first > 0.05) return s;
  return std::nullopt;
}

// Picks the smallest step whose marks stand more than 52 points apart. For 60 s over 700 points, 2
// s would need 1560 and 5 s needs 624, so it returns 5; very long clips fall back to 300.
double ruler_step(double len, float width) noexcept {
  for (double step : {1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0})
    if (width > len / step * 52) return step;
  return 300;
}

std::pair<const char*, Color> section_quality(double length) noexcept {
  if (length < 3) return {"short: 3 s or more works best", k_tc_warn};
  // The limit sits just under 20 because a section cut to 20 s by drag_section can come out
  // slightly shorter in floating point.
  if (length >= 19.99) return {"the longest a capture uses", k_tc_dim};
  return {"a good length", k_tc_mid};
}

TonecastPanel::TonecastPanel() : st_(std::make_shared<PanelState>()) {}

void TonecastPanel::draw(const panels::FxFrame& f) {
  const panels::PanelCtx& ctx = f.ctx;
  PanelState& st = *st_;
  const double now = ctx.snapshot.frame_time;
  st.now = now;
  Frame fr{ctx, f.memory, st, ImGui::GetWindowDrawList(), now, std::string(ctx.track), nullptr, {}, st_};
  follow_device(st, ctx.device.id);
  derive_summary(st.summary, ctx.device, ctx.snapshot.generation);
  if (st.demo_label) apply_learn_source(st.summary, *st.demo_label);
  poll(fr);
  // The list is rebuilt each frame and fr.source points into it, so nothing may change st.clips
  // between here and the end of the drawing.
  st.clips = audio_clips(ctx.snapshot.project);
  choose_source(st, st.clips, ctx.snapshot.selection.selected_clip, ctx.track);
  for (const ClipChoice& c : st.clips)
    if (st.source_clip && c.clip_id == *st.source_clip) fr.source = &c;
  fr.word = std::string(instrument_word(st.instrument()));
  const Rect r = f.rect;
  // The two tabs over the panel.
  static const std::string k_tabs[] = {"Rig", "Capture from a song"};
  const Rect strip{r.left + 14, r.top, r.left + 14 + 300, r.top + 30};
  if (auto pick = tab_strip("tc_view", strip, k_tabs, st.tonecast_capture_open ? 1 : 0, true))
    st.tonecast_capture_open = *pick == 1;
  const Rect below{r.left, r.top + 30, r.right, r.bottom};
  if (st.tonecast_capture_open)
    capture_tab(fr, below);
  else
    rig_tab(fr, below);
}

// Sends up to three requests, each guarded by its own pending flag so that later frames do not
// repeat one still under way. The flag is set before the send, so a reply handled at once would
// not have its change overwritten.
void TonecastPanel::poll(Frame& fr) {
  PanelState& st = fr.st;
  views::CommandSink& sink = fr.ctx.sink;
  if (!st.status_pending && fr.now >= st.next_status_poll) {
    st.status_pending = true;
    sink.send("tonecast_status", Json::object(), fr.reply(&on_status_reply));
  }
  // Asked once at first, then again only while scan progress is held and the next poll time has
  // come.
  if (!st.scan_status_pending &&
      (!st.scan_status_asked || (st.scan_progress && fr.now >= st.next_scan_poll))) {
    st.scan_status_asked = true;
    st.scan_status_pending = true;
    sink.send("tonecast_scan_status", Json::object(), fr.reply(&on_scan_status_reply));
  }
  if (!st.rig_list && !st.rigs_pending) {
    st.rigs_pending = true;
    sink.send("tonecast_rigs", Json::object(), fr.reply(&on_rigs_reply));
  }
  // Polling happens while drawing, so the panel must ask for its own frames: about eleven a second
  // during a scan or other work, otherwise one after 1.5 s.
  sink.request_repaint_after(st.scan_progress || st.busy() ? 0.09 : 1.5);
}

// Clears the previous error, sends the command and stays silent on success. A failure goes to the
// status line and is stored with its control's name, which action_error_line compares to decide
// where to show it. The lambda owns a copy of that name because the reply can come after the
// caller's view is gone.
void TonecastPanel::send_action(Frame& fr, std::string_view where, std::string_view name, Json args) {
  fr.st.action_error.reset();
  fr.ctx.sink.send_reporting(
      name, std::move(args),
      [w = fr.weak, where = std::string(where)](views::CommandSink& sink, const commands::CmdResult& r) {
        if (r) return;
        sink.show_status(r.error(), true);
        if (auto s = w.lock()) s->action_error = PanelState::ActionError{where, r.error()};
      });
}

void TonecastPanel::action_error_line(std::string_view where, Vec2 at, float width) {
  const PanelState& st = *st_;
  if (!st.action_error || st.action_error->where != where) return;
  tc_clipped(ImGui::GetWindowDrawList(), {at.x, at.y, at.x + width, at.y + 14}, st.action_error->text,
             k_tc_warn, 10);
}

void TonecastPanel::load_nam_file(Frame& fr, std::string_view where) {
  auto chosen = tc_choose_nam();
  if (!chosen) {
    fr.st.action_error = PanelState::ActionError{std::string(where), chosen.error()};
    fr.ctx.sink.show_status(chosen.error(), true);
    return;
  }
  // A cancelled choice returns before the reset below, so an earlier error stays on show.
  if (!*chosen) return;
  fr.st.action_error.reset();
  fr.ctx.sink.send_reporting("tonecast_load",
                             Json{{"track", fr.track}, {"file", **chosen}, {"instrument", fr.word}},
                             on_load_reply(fr.weak, std::string(where)));
}

void TonecastPanel::start_capture(Frame& fr, std::string_view name, Json args) {
  prepare_capture(fr.st, fr.now);
  fr.ctx.sink.send_threaded(name, std::move(args), fr.reply(&on_capture_reply));
}

// Works out the geometry and hands it to the parts. L and Rt are the inner edges, t and b the top
// and bottom of the space under the header bar. The clip pushed here is popped on both ways out.
void TonecastPanel::capture_tab(Frame& fr, Rect R) {
  const bool compact = compact_layout(R);
  const float m = compact ? 14 : 26, tm = compact ? 8 : 16;
  const Rect bar{R.left + m, R.top + tm, R.right - m, R.top + tm + 30};
  const float t = bar.bottom + (compact ? 10 : 22);
  const float L = R.left + m, Rt = R.right - m, b = R.bottom - tm, W = Rt - L;
  ImDrawList* p = fr.p;
  p->PushClipRect(ImVec2(R.left, R.top), ImVec2(R.right, R.bottom), true);
  if (compact) {
    compact_tab(fr, R, bar, t, b);
    p->PopClipRect();
    return;
  }
  rig_header(fr, bar, false);
  const float top_line = hairline_at(bar.bottom + 11);
  p->AddLine(ImVec2(R.left, top_line), ImVec2(R.right, top_line), col(k_tc_hair));
  // The right column takes 26 % of the inner width within 330 to 400: a width of 1148 would give
  // 298, so it gets 330. The 52 points between the columns carry the vertical rule at their
  // middle.
  const float cw = std::clamp(0.26f * W, 330.0f, 400.0f), lr = Rt - cw - 52;
  const float vx = hairline_at(lr + 26);
  p->AddLine(ImVec2(vx, top_line), ImVec2(vx, R.bottom), col(k_tc_hair));
  // The waveform block takes 30 % of the height within 190 to 270 and the knob row a fixed 96 at
  // the bottom. The result area gets what is left, 40 points away from both.
  const float tb1 = t + std::clamp(0.3f * (b - t), 190.0f, 270.0f), tb2 = b - 96;
  tc_hline(p, L, lr, tb1 + 20);
  tc_hline(p, L, lr, tb2 - 20);
  // A clip picked in this row changes st.source_clip, but fr.source was settled earlier in the
  // frame, so the waveform follows one frame later.
  source_row(fr, L, lr, t);
  waveform(fr, L, lr, t, tb1);
  result_column(fr, {L, tb1 + 40, lr, tb2 - 40});
  tone_block(fr, L, lr, tb2);
  capture_column(fr, lr + 52, Rt, t, b);
  p->PopClipRect();
}

void TonecastPanel::compact_tab(Frame& fr, Rect R, Rect bar, float t, float b) {
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  const float m = 14, L = R.left + m, Rt = R.right - m, W = Rt - L;
  rig_header(fr, bar, true);
  tc_hline(p, R.left, R.right, bar.bottom + 5);
  const float cw = std::clamp(0.34f * W, 150.0f, 230.0f), tb = std::max(b - 88, t + 60);
  // A job in other_job takes precedence over capture_progress. The text below then follows the
  // same order as the label: a running job, no report yet, a report.
  const CaptureProgress* job = st.other_job          ? &*st.other_job
                               : st.capture_progress ? &*st.capture_progress
                                                     : nullptr;
  section_label(p, pw::k_left_center,
                job         ? "CAPTURING"
                : !s.report ? "STARTING RIG"
                            : "MATCH",
                k_tc_dim, {L, t + 5});
  if (job) {
    tc_text(p, pw::k_left_center, job->score > 0 ? score_text(job->score) : "\u2026", k_tc_bright,
            {L - 1, t + 30}, 28);
    tc_wrapped(p, stage_label(stage_index(job->stage)), k_tc_mid, {L, t + 50}, cw - 6, 11);
    progress_line(p, {L, t + 72, L + cw - 16, t + 77}, k_tc_accent, job->progress);
  } else if (!s.report) {
    const bool nam = s.nam_description.has_value();
    const std::string head = nam ? "NAM capture" : s.voicing_name + " voicing, generic cabinet.";
    const float h = tc_wrapped(p, head, k_tc_bright, {L, t + 22}, cw - 8, 11.5f);
    // The subtraction takes off 11.5 x 1.42 = 16.33, so a head of that height puts this text 28
    // points below the head's top, and a taller head pushes it down by the extra height.
    tc_wrapped(p, nam ? *s.nam_description : "Expand to capture a tone from a song.", k_tc_dim,
               {L, t + 22 + h + 28 - 11.5f * 1.42f}, cw - 8, 10.5f);
  } else {
    const ::tonecast::Report& rep = *s.report;
    if (rep.scored) {
      const Rect n = tc_text(p, pw::k_left_center, score_text(rep.score), k_tc_bright, {L - 1, t + 30}, 28);
      tc_text(p, pw::k_left_center, "of 100", k_tc_dim, {n.right + 6, t + 36}, 10);
    } else {
      tc_text(p, pw::k_left_center, "Not scored", k_tc_bright, {L, t + 30}, 17);
    }
    const auto [title, body] = playing_text(s, instrument_word(s.instrument));
    const float h = tc_wrapped(p, title, k_tc_mid, {L, t + 50}, cw - 8, 11);
    const char* level = rep.confidence >= 0.7 ? "high" : rep.confidence >= 0.45 ? "fair" : "low";
    tc_text(p, pw::k_left_center, fmt::format("confidence {}", level), k_tc_dim, {L, t + 50 + h + 4 + 5}, 10);
  }
  const Rect pic{L + cw + 18, t + 4, Rt, tb};
  if (pic.width() > 60 && pic.height() > 30) compact_picture_.draw(p, s, pic, true);
  tc_hline(p, L, Rt, tb + 7);
  constexpr std::pair<const char*, const char*> k_nine[] = {
      {"input_db", "INPUT"}, {"gain", "GAIN"},     {"tight", "TIGHT"},
      {"bass", "BASS"},      {"mid", "MID"},       {"treble", "TREBLE"},
      {"presence", "PRES"},  {"cab_blend", "CAB"}, {"level_db", "OUTPUT"}};
  constexpr std::pair<const char*, const char*> k_six[] = {{"gain", "GAIN"},     {"bass", "BASS"},
                                                           {"mid", "MID"},       {"treble", "TREBLE"},
                                                           {"presence", "PRES"}, {"level_db", "OUTPUT"}};
  const std::size_t n = compact_knob_count(W);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [key, label] = n == 9 ? k_nine[i] : k_six[i];
    // Each knob sits at the centre of one of n equal slots: 540 points and nine knobs give slots
    // of 60 and a first centre 30 from the left.
    tone_knob(fr.ctx, key, label, L + W / static_cast<float>(n) * (static_cast<float>(i) + 0.5f), tb + 30,
              28);
  }
}

// The rig's name, a little heavier than the text around it.
constexpr int k_name_weight = 510;

// Lays the bar out from the right: the switch, its caption and the note move the limit u
// leftwards, and the name, the instrument word and the subtitle share the space up to it. The
// order matters, since each part starts from the edge returned by the one before.
void TonecastPanel::rig_header(Frame& fr, Rect bar, bool compact) {
  const PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  ImDrawList* p = fr.p;
  const float cy = (bar.top + bar.bottom) / 2;
  const std::string own(instrument_word(s.instrument));
  const float wt = compact ? 120 : 300;
  const std::string labels[] = {compact ? std::string("Rig") : fmt::format("My {} through the rig", own),
                                compact ? std::string("Record") : std::string("The record")};
  const Rect sw{bar.right - wt, bar.top + 3, bar.right, bar.top + 27};
  const std::size_t chosen = panels::param_value(fr.ctx, "ab") > 0.5 ? 1 : 0;
  if (auto pick = tab_strip("tc_ab", sw, labels, chosen, s.has_record)) {
    InspectorState& inspector = fr.ctx.inspector;
    // The local edits belong to one device at a time, so those of another device are dropped
    // before this one is added.
    if (inspector.param_edits_device != fr.ctx.device.id) {
      inspector.param_edits.clear();
      inspector.param_edits_device = fr.ctx.device.id;
    }
    inspector.param_edits.insert_or_assign("ab", ParamEdit{static_cast<double>(*pick), fr.now});
    send_action(fr, "tc_ab", "tonecast_ab", Json{{"track", fr.track}, {"target", *pick == 1}});
  }
  const bool tip = ::app::widgets::hover_area("tc_ab_tip", sw).hovered;
  hover_text(tip, s.has_record
                      ? "Hear the section the rig was captured from in place of your track, at the same "
                        "loudness, then switch back."
                  : !s.report ? "Nothing captured yet: capture a tone to compare your track with the record."
                              : "This rig was loaded, not captured in this project, so there is no record to "
                                "compare with.");
  action_error_line("tc_ab", {sw.left, sw.bottom + 1}, wt);
  float u = sw.left - 16;
  if (!compact) {
    u = section_label(p, pw::k_right_center, "LISTEN", k_tc_dim, {u, cy}).left - 18;
    if (!s.has_record)
      u = tc_text(p, pw::k_right_center,
                  !s.report ? "nothing to compare yet" : "no record to compare: this rig was loaded",
                  k_tc_dim, {u, cy}, 10.5f)
              .left -
          18;
  }
  const float mh = compact ? 11 : 16;
  phantom_mark(p, {bar.left + mh, cy}, 2 * mh);
  const float xn = bar.left + 2 * mh + (compact ? 10 : 14);
  const float size = compact ? 13 : 15.5f;
  // This is negative when the right-hand parts leave no room; the name is then skipped and
  // name_right stays at its start.
  const float width = std::min(compact ? 180.0f : 340.0f, u - xn);
  float name_right = xn;
  if (width > 0) {
    const float tw = ::panels::tonecast::rigview::weighted_text(nullptr, pw::k_left_center, s.rig_name,
                                                                k_tc_bright, {0, 0}, size, k_name_weight)
                         .width();
    // A name that does not fit is cut at the available width and painted without the added weight;
    // one that fits gets a rectangle of exactly its measured width.
    if (tw >= width) {
      tc_clipped(p, {xn, cy - size, xn + width, cy + size}, s.rig_name, k_tc_bright, size);
      name_right = xn + width;
    } else {
      tc_weighted(p, {xn, cy - size, xn + tw, cy + size}, s.rig_name, k_tc_bright, size, k_name_weight);
      name_right = xn + tw;
    }
  }
  if (compact) return;
  const std::string caps = util::ascii_upper(own);
  const float after =
      section_label(p, pw::k_left_center, caps, k_tc_accent, {name_right + 16, cy}).right + 14;
  if (u - after <= 80) return;
  std::string sub;
  // The order protects the last two branches: they are reached only without a NAM file and with a
  // report, so s.report can be read there. A NAM file decides the text even when there is a
  // report.
  if (!s.report && s.nam_file.empty())
    sub = s.voicing_name + " voicing  \u00b7  a starting rig, nothing captured yet";
  else if (!s.nam_file.empty())
    sub = "NAM capture  \u00b7  " + s.nam_file;
  else if (s.learned == Learned::by_model)
    sub = "Learned amp  \u00b7  captured from " + s.report->source;
  else
    sub = s.voicing_name + " voicing  \u00b7  captured from " + s.report->source;
  tc_clipped(p, {after, cy - 8, u, cy + 8}, sub, k_tc_dim, 11);
}

void TonecastPanel::source_row(Frame& fr, float L, float lr, float t) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  section_label(p, pw::k_left_center, "SOURCE", k_tc_dim, {L, t + 6});
  const float dw = std::clamp(0.26f * (lr - L), 170.0f, 260.0f);
  const Rect dd{L + 76, t - 3, L + 76 + dw, t + 15};
  if (st.clips.empty()) {
    tc_text(p, pw::k_left_center, "No audio clips in the project", k_tc_dim,
            {dd.left, (dd.top + dd.bottom) / 2}, 11);
  } else {
    std::vector<std::string> labels;
    // One past the end stands for no match, which dropdown shows as a dash.
    std::size_t chosen = st.clips.size();
    for (std::size_t i = 0; i < st.clips.size(); ++i) {
      labels.push_back(st.clips[i].label);
      // Compares addresses, which works because fr.source points into this same vector.
      if (fr.source == &st.clips[i]) chosen = i;
    }
    if (auto pick = dropdown("tc_src", dd, labels, chosen); pick && *pick < st.clips.size()) {
      st.source_clip = st.clips[*pick].clip_id;
      // The section was picked on the clip shown before, so it is dropped with it. Picking the
      // clip already chosen clears it too, since dropdown also reports that.
      st.section.reset();
    }
  }
  if (!st.scan_progress) {
    const ButtonResponse b = panel_button(
        "tc_scan", {lr - 150, t - 4, lr, t + 17}, "Scan the whole song", false, true,
        fmt::format(
            "Find every stretch where the {} plays, without being told where, grouped into rigs to pick "
            "from. Takes a few seconds; changes nothing.",
            fr.word));
    if (b.clicked) {
      if (!fr.source) {
        fr.ctx.sink.show_status("Pick the clip that holds the song first.", false);
      } else {
        // The progress is set before the command goes out, so the next frame shows Cancel in place
        // of the scan button, and poll may ask for the scan's status from 0.2 s on.
        st.scan_clip = fr.source->clip_id;
        st.scan_progress = ScanProgress{"starting", 0};
        st.next_scan_poll = fr.now + 0.2;
        st.notice.reset();
        fr.ctx.sink.send_threaded("tonecast_scan",
                                  Json{{"clip", fr.source->clip_id}, {"instrument", fr.word}, {"wait", true}},
                                  fr.reply(&on_scan_reply));
      }
    }
    const Rect hint{dd.right + 22, t - 4, lr - 166, t + 15};
    if (hint.width() > 120)
      tc_clipped(p, hint, fmt::format("Drag over the waveform: 3-20 s where the {} is most exposed", fr.word),
                 k_tc_dim, 10.5f);
  } else {
    if (panel_button("tc_scan_x", {lr - 64, t - 4, lr, t + 17}, "Cancel", false, true).clicked)
      send_action(fr, "tc_scan_x", "tonecast_scan_cancel", Json::object());
    progress_line(p, {lr - 214, t + 3, lr - 82, t + 9}, k_tc_accent, st.scan_progress->progress);
    tc_text(p, pw::k_right_center, "Scanning: " + st.scan_progress->stage, k_tc_mid, {lr - 226, t + 6},
            10.5f);
  }
  action_error_line("tc_scan_x", {lr - 214, t + 18}, 214);
}

// Where the waveform's parts go: the clip shown and the song's scan of it (if any), the
// column's edges, the ruler's, the wave's and the bottom's heights, and the clip's time across it.
struct TonecastPanel::WaveLayout {
  const ClipChoice& c;
  const ScanResult* scan;
  float L, lr, yr, yw, yb, tb1, w;
  double s0, len;
  // With L 40, w 600, s0 10 and len 60, time 25 lies at x 190, and t_of turns 190 back into 25.
  // The floor on len avoids dividing by zero for an empty clip.
  float x_of(double T) const { return L + w * static_cast<float>((T - s0) / std::max(len, 1e-6)); }
  // The result is clamped to the clip, so a drag that leaves the waveform stops at its start or
  // end.
  double t_of(float x) const {
    return std::clamp(s0 + static_cast<double>(x - L) / std::max(w, 1.0f) * len, s0, s0 + len);
  }
};

// The ruler with its grid, and the scan's stretches over the wave.
void TonecastPanel::wave_ruler(Frame& fr, const WaveLayout& k) {
  ImDrawList* p = fr.p;
  const ScanResult* scan = k.scan;
  const float lr = k.lr, yr = k.yr, yw = k.yw, yb = k.yb, w = k.w;
  const double s0 = k.s0, len = k.len;
  const auto x_of = [&k](double T) { return k.x_of(T); };
  // Ruler and grid.
  const double step = ruler_step(len, w);
  // Starts at the first multiple of the step inside the clip, so marks fall on round times: from 7
  // s with a step of 5 the first is 10.
  for (double T = std::ceil(s0 / step) * step; T < s0 + len; T += step) {
    const float x = hairline_at(x_of(T));
    // A faint grid line: #060607 premultiplied at alpha 7.
    p->AddLine(ImVec2(x, yw), ImVec2(x, yb), col(theme::rgb(0xdb, 0xdb, 0xff), 7));
    p->AddLine(ImVec2(x, yr), ImVec2(x, yr + 4), col(k_tc_hover));
    if (x + 30 < lr)
      tc_text(p, pw::k_left_center, clock_text(T), k_tc_dim, {x + 4, yr + 4}, 8.5f, theme::Face::mono);
  }
  // The scan's stretches.
  if (scan)
    for (const ScanStretch& s : scan->stretches) {
      const Color cc = candidate_colour(s.candidate);
      const float xa = x_of(s.start), xb = x_of(s.end);
      p->AddRectFilled(ImVec2(xa, yw), ImVec2(xb, yb), col(cc, 11));
      p->AddLine(ImVec2(xa, hairline_at(yw)), ImVec2(xb, hairline_at(yw)), col(cc, 204));
      if (xb - xa > 16 && s.candidate < scan->candidates.size())
        section_label(p, pw::k_left_center, scan->candidates[s.candidate].id, cc, {xa + 5, yw + 9});
    }
}

void TonecastPanel::wave_peaks(Frame& fr, const WaveLayout& k) {
  ImDrawList* p = fr.p;
  const ClipChoice& c = k.c;
  const ScanResult* scan = k.scan;
  const float L = k.L, lr = k.lr, yr = k.yr, yw = k.yw, yb = k.yb, tb1 = k.tb1;
  const auto x_of = [&k](double T) { return k.x_of(T); };
  // The waveform, from the views' shared peaks (asked for once per asset, again 2 s after a
  // failure); none where the panel is drawn outside the window.
  const model::Project& project = fr.ctx.snapshot.project;
  arrange::PeaksPtr peaks;
  // No asset, no request service or peaks not yet there all leave the pointer null, and the text
  // below takes the waveform's place.
  if (c.asset && fr.ctx.requests != nullptr)
    if (const auto asset = project.assets.find(*c.asset); asset != project.assets.end()) {
      peaks = fr.ctx.requests->audio_peaks(*c.asset);
      if (peaks)
        arrange::paint_waveform(p, {L, yw + 3, lr, yb - 3}, {L, yr, lr, tb1 - 22}, peaks,
                                theme::rgb(0x4c, 0x53, 0x5d), asset->second.duration, c.offset, c.length, 1);
    }
  if (!peaks)
    tc_text(p, pw::k_center, "Reading the waveform\u2026", k_tc_dim, {(L + lr) / 2, (yw + yb) / 2}, 10.5f);
  // Presence bars.
  if (scan) {
    tc_hline(p, L, lr, yb);
    // With a scan, waveform() puts yb 40 above tb1, which leaves the bars 12 points of height with
    // their feet at tb1 - 24.
    const float room = tb1 - 22 - yb - 6;
    for (std::size_t i = 0; i < scan->presence.size(); ++i) {
      const float h = room * std::clamp(scan->presence[i], 0.0f, 1.0f);
      if (h <= 0.6f) continue;
      // Clarity may have fewer entries than presence; a missing one counts as 0, the dimmest.
      const float cl = i < scan->clarity.size() ? std::clamp(scan->clarity[i], 0.0f, 1.0f) : 0.0f;
      // Clarity 0 gives alpha 45 and clarity 1 gives 224, so even an unclear second stays visible.
      const int a = std::min(static_cast<int>(255 * (0.7f * cl + 0.18f)), 255);
      if (a <= 0) continue;
      const double first = scan->presence_start + static_cast<double>(i);
      const float x = hairline_at((x_of(first) + x_of(first + 1)) / 2);
      p->AddLine(ImVec2(x, tb1 - 24 - h), ImVec2(x, tb1 - 24), col(k_tc_accent, a));
    }
  }
}

// Works as a small state machine over st.dragging and st.drag_anchor: the first held frame fixes
// the anchor, later ones rebuild the section from it, and release ends the drag.
void TonecastPanel::section_picker(Frame& fr, const WaveLayout& k) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const float L = k.L, lr = k.lr, yr = k.yr, yw = k.yw, yb = k.yb, tb1 = k.tb1;
  const double s0 = k.s0, len = k.len;
  const auto x_of = [&k](double T) { return k.x_of(T); };
  const auto t_of = [&k](float x) { return k.t_of(x); };
  // The section picker.
  const Rect area{L, yw, lr, yb};
  note_control("tc_wave", area);
  const ImGuiID id = ImGui::GetCurrentWindow()->GetID("tc_wave");
  const ImRect bb(area.left, area.top, area.right, area.bottom);
  bool hovered = false, held = false;
  if (area.width() > 0 && area.height() > 0 && ImGui::ItemAdd(bb, id))
    ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  const float mx = ImGui::GetIO().MousePos.x;
  const auto near_edge = [&](double edge) { return std::fabs(mx - x_of(edge)) <= 7; };
  if (hovered &&
      (st.dragging || (st.section && (near_edge(st.section->first) || near_edge(st.section->second)))))
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  // Tested first because the second press of a double-click also makes the item held and would
  // otherwise start a drag here.
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    st.section.reset();
    st.dragging = false;
  } else if (held && !st.dragging) {
    const double T = t_of(mx);
    // A press near an edge moves the anchor to the opposite edge, so the grabbed one follows the
    // pointer: on a section from 30 to 42, a press near 42 anchors at 30, and dragging to 47 gives
    // 30 to 47.
    st.drag_anchor = T;
    if (st.section && near_edge(st.section->first))
      st.drag_anchor = st.section->second;
    else if (st.section && near_edge(st.section->second))
      st.drag_anchor = st.section->first;
    st.dragging = true;
  } else if (held && st.dragging) {
    // Too short a drag returns nothing and keeps the section there was, so a plain click does not
    // destroy it.
    if (auto s = drag_section(st.drag_anchor, t_of(mx))) st.section = s;
  } else if (!held) {
    st.dragging = false;
  }
  hover_text(hovered && !held,
             "Drag to pick the section to capture from. Drag an edge to adjust it; double-click clears it.");
  // The section.
  if (st.section) {
    const float xs = x_of(st.section->first), xe = x_of(st.section->second);
    p->AddRectFilled(ImVec2(xs, yw), ImVec2(xe, yb), col(k_tc_accent, 17));
    const float ym = (yw + yb) / 2;
    for (float e : {xs, xe}) {
      const float x = hairline_at(e);
      p->AddLine(ImVec2(x, yw), ImVec2(x, yb), col(k_tc_accent, 25), 3);
      p->AddLine(ImVec2(x, yw), ImVec2(x, yb), col(k_tc_accent), 1);
      // Centred on the edge's pixel column, which the lines above fill (x + 0.5).
      p->AddRectFilled(ImVec2(x - 1, ym - 8), ImVec2(x + 2, ym + 8), col(k_tc_accent), 1);
    }
    const std::string length = fmt::format("{:.1f} s", st.section->second - st.section->first);
    if (xe - xs > 24 + pw::text_width(length, 10.5f))
      tc_text(p, pw::k_center, length, k_tc_accent, {(xs + xe) / 2, yb - 10}, 9.5f, theme::Face::mono);
  }
  // The play cursor.
  const app::TransportStatus& tr = fr.ctx.snapshot.transport;
  if (tr.playing && tr.position > s0 && tr.position < s0 + len) {
    const float x = hairline_at(x_of(tr.position));
    p->AddLine(ImVec2(x, yr), ImVec2(x, tb1 - 22), col(k_tc_bright));
  }
}

void TonecastPanel::wave_info(Frame& fr, const WaveLayout& k) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const ClipChoice& c = k.c;
  const ScanResult* scan = k.scan;
  const float L = k.L, lr = k.lr, tb1 = k.tb1;
  // The info row.
  const float yi = tb1 - 7;
  float right_limit = lr - 1;
  std::string right;
  if (scan)
    right = fmt::format(
        "Bars under the waveform: where the {} plays (height) and how clearly it can be taken out "
        "(light)",
        fr.word);
  else if (util::char_count(c.clip_name) < 60)
    right = fmt::format("{}  \u00b7  {} long", c.clip_name, clock_text(c.length));
  float left_end = L + 1;
  if (st.section) {
    const double len_s = st.section->second - st.section->first;
    const Rect a = tc_text(
        p, pw::k_left_center,
        fmt::format("Section {} to {}", clock_tenths(st.section->first), clock_tenths(st.section->second)),
        k_tc_bright, {L + 1, yi}, 11);
    const auto [quality, qc] = section_quality(len_s);
    left_end = tc_text(p, pw::k_left_center, fmt::format("{:.1f} s  \u00b7  {}", len_s, quality), qc,
                       {a.right + 10, yi}, 10.5f)
                   .right;
  } else {
    left_end = tc_text(p, pw::k_left_center, "No section picked", k_tc_dim, {L + 1, yi}, 11).right;
  }
  // The right-hand note gives way to the section's line rather than running into it.
  if (!right.empty()) {
    const float tw = pw::text_width(right, 10);
    // Three outcomes are possible: the note fits with a 16 point gap, it is cut to the space left,
    // or with 60 points or less it is omitted. With the limit at 700, the left text ending at 300
    // and a note 500 wide, 384 points remain and it is cut.
    if (right_limit - tw > left_end + 16)
      tc_text(p, pw::k_right_center, right, k_tc_dim, {right_limit, yi}, 10);
    else if (right_limit - (left_end + 16) > 60)
      tc_clipped(p, {left_end + 16, yi - 7, right_limit, yi + 7}, right, k_tc_dim, 10);
  }
}

void TonecastPanel::waveform(Frame& fr, float L, float lr, float t, float tb1) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  if (!fr.source) {
    const float mid = (t + 22 + tb1) / 2 - 8;
    tc_text(p, pw::k_center, "Drop the song on a track, then pick its clip here", k_tc_mid,
            {(L + lr) / 2, mid}, 12);
    tc_text(p, pw::k_center, "Tonecast reads the tone from a section of it.", k_tc_dim,
            {(L + lr) / 2, mid + 18}, 11);
    return;
  }
  const ClipChoice& c = *fr.source;
  // A scan made from another clip is ignored, since its times would not match this waveform.
  const ScanResult* scan =
      st.scan_result && st.scan_result->source_clip == c.clip_id ? &*st.scan_result : nullptr;
  // With a scan the wave gives up 18 points at its foot for the presence bars.
  const float yr = t + 22, yw = yr + 14, yb = tb1 - 22 - (scan ? 18 : 0), w = lr - L;
  const WaveLayout k{c, scan, L, lr, yr, yw, yb, tb1, w, c.start, c.length};
  // Painted back to front: grid and stretches, wave, section and play cursor, then the text row,
  // so the picked section tints the wave.
  wave_ruler(fr, k);
  wave_peaks(fr, k);
  section_picker(fr, k);
  wave_info(fr, k);
}

void TonecastPanel::tone_block(Frame& fr, float L, float lr, float tb2) {
  ImDrawList* p = fr.p;
  section_label(p, pw::k_left_center, "TONE  \u00b7  ON TOP OF THE CAPTURED TONE", k_tc_dim, {L, tb2 + 6});
  if (panel_button("tc_reset", {lr - 56, tb2 - 3, lr, tb2 + 16}, "Reset", false, true,
                   "Back to the tone as captured. One undo step.")
          .clicked)
    send_action(fr, "tc_reset", "tonecast_set", Json{{"track", fr.track}, {"reset", true}});
  action_error_line("tc_reset", {lr - 260, tb2 + 17}, 260);
  constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"input_db", "INPUT TRIM"}, {"gain", "GAIN"},         {"tight", "TIGHTNESS"},
      {"bass", "BASS"},           {"mid", "MID"},           {"treble", "TREBLE"},
      {"presence", "PRESENCE"},   {"cab_blend", "CABINET"}, {"level_db", "OUTPUT"}};
  // The 60 points are the two 30 point gaps between groups. With 780 points each slot is 80 wide
  // and the first knob's centre is 40 from the left; past 132 per slot the row stops growing and
  // stays centred.
  const float s = std::min((lr - L - 60) / 9, 132.0f), y = tb2 + 43;
  float x = (L + lr) / 2 - (9 * s + 60) / 2 + s / 2;
  for (std::size_t i = 0; i < 9; ++i) {
    tone_knob(fr.ctx, k_knobs[i].first, k_knobs[i].second, x, y, 34);
    // Gaps after the third and seventh knob part the row into groups of three, four and two. The
    // rule is placed before x moves on, half-way across the 30 point gap.
    if (i == 2 || i == 6) {
      const float hx = hairline_at(x + s / 2 + 15);
      p->AddLine(ImVec2(hx, y - 12), ImVec2(hx, y + 12), col(k_tc_hair));
      x += 30;
    }
    x += s;
  }
}

}  // namespace app::inspector::tonecast

namespace app::inspector::panels {

// Creates the panel at the first draw and keeps it with the inspector, so its state survives
// between frames. The same instance is reused whichever device is shown, which is why draw calls
// follow_device with the current id each time.
void tonecast_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.tonecast) all.tonecast = std::make_unique<tonecast::TonecastPanel>();
  all.tonecast->draw(FxFrame{ctx, state, rect});
}

}  // namespace app::inspector::panels
