// The Breaker pad detail: the header row with its buttons, the hit waveform with its start
// marker, the velocity layers and hits grid, the sound controls and the pad EQ plot.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>

#include "app/features/inspector/panels/breaker_view.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/views/app_requests.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/biquad.h"
#include "engine/dsp/breaker/kit/kit.h"
#include "engine/platform/file_dialog.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::inspector::breaker {

namespace {

namespace th = ::panels::theme;
namespace pw = ::panels::widgets;
namespace bp = dsp::breaker::pad;
using Json = nlohmann::json;

constexpr Color k_box = th::rgb(0x0d, 0x0e, 0x10);
constexpr Color k_line = th::rgb(0x1e, 0x21, 0x26);

using ::app::widgets::v2;

// Two outlines, a dark one on the edge and a lighter one a point outside it. Callers pop their
// clip rectangle first, or the outer line would be cut off.
void frame_box(ImDrawList* p, Rect r) {
  ::app::widgets::hairline_outline(p, r, th::packed(th::rgb(0x0a, 0x0b, 0x0c)), 4);
  ::app::widgets::hairline_outline(p, {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1},
                                   th::packed(th::rgb(0x26, 0x29, 0x2e)), 5);
}

// Hands out a reference, so set_file_chooser writes the same slot that choose_audio_file reads.
// Null means the platform's dialog is used.
FileChooser& chooser_slot() {
  // Process-wide, as the platform's dialog it stands in for: a seam only tests set.
  static FileChooser chooser = nullptr;
  return chooser;
}

// The current cell of the pad: the picked one while it exists, else the top layer's first hit.
std::pair<std::size_t, std::size_t> current_cell(const BreakerView& v, const dsp::breaker::kit::PadDef& pad) {
  // The picked cell is stored without its pad, so both of its indices are tested against the pad
  // at hand before use.
  if (v.selected_hit && v.selected_hit->first < pad.layers.size() &&
      v.selected_hit->second < pad.layers[v.selected_hit->first].rr.size())
    return *v.selected_hit;
  // A pad without layers gives the cell 0, 0, which doesn't exist: callers still have to check the
  // cell before they index with it.
  return {pad.layers.empty() ? 0 : pad.layers.size() - 1, 0};
}

// Goes from note to pad, layer and hit in the loaded audio. The cell was chosen from the kit's
// definition, which is a separate structure, so it is checked again here. Null when no kit is
// loaded, the note has no pad or the cell has no audio; the pointer belongs to the loaded kit.
const dsp::breaker::kit::Rr* hit_audio(const Frame& f, std::uint8_t note,
                                       std::pair<std::size_t, std::size_t> cell) {
  if (!f.loaded) return nullptr;
  const int index = f.loaded->note_pad[note];
  if (index < 0 || static_cast<std::size_t>(index) >= f.loaded->pads.size()) return nullptr;
  const auto& pad = f.loaded->pads[static_cast<std::size_t>(index)];
  if (cell.first >= pad.layers.size() || cell.second >= pad.layers[cell.first].rrs.size()) return nullptr;
  return &pad.layers[cell.first].rrs[cell.second];
}

// Shows only the part of the hit that can be heard, over its whole length in faint colour and
// shaped by the envelope on top, with the envelope line, a ruler and a start marker to drag. Two
// clocks are in use: positions are seconds of the recording, while the envelope runs in playing
// time, and `ratio` converts between them.
void hit_waveform(Frame& f, Rect box, const dsp::breaker::kit::PadDef& pad,
                  const dsp::breaker::PadValues& pv) {
  ImDrawList* p = f.p;
  p->AddRectFilled(v2(box.left, box.top), v2(box.right, box.bottom), th::packed(k_box), 4);
  p->PushClipRect(v2(box.left + 1, box.top + 1), v2(box.right - 1, box.bottom - 1), true);
  const Rect plot{box.left + 10, box.top + 16, box.right - 10, box.bottom - 16};
  const float W = plot.width(), mid = ::app::widgets::hairline_at((plot.top + plot.bottom) / 2);
  p->AddLine(v2(plot.left, mid), v2(plot.right, mid), th::packed(th::rgb(0x25, 0x28, 0x2d)));
  const auto cell = current_cell(f.v, pad);
  const dsp::breaker::kit::Rr* rr = hit_audio(f, pad.note, cell);
  if (rr == nullptr) {
    // A load still under way and a cell without audio look alike up to here; the load key tells
    // them apart for the message.
    pw::paint_text(p, pw::k_center, f.v.kit_load_key != 0 ? "Loading samples\xe2\x80\xa6" : "No sample",
                   k_grey, box.center(), 12);
    // This early way out has to undo the clip rectangle as well, and before the frame is drawn.
    p->PopClipRect();
    frame_box(p, box);
    return;
  }
  // Kept above zero because the lengths below are divided by it.
  const double L = std::max(rr->seconds, 1e-6);
  const std::size_t P = rr->envelope.size();
  // Playing speed from the tuning, cents being hundredths of a semitone: 12 semitones up give 2,
  // so the recording is used up twice as fast.
  const double ratio = std::pow(2.0, (pv[bp::tune_st] + pv[bp::cents] / 100) / 12);
  const double a = pv[bp::attack_ms] / 1000, h = pv[bp::hold_ms] / 1000;
  // The top of the decay range stands for no decay; the hit then sounds to its end.
  const bool decay_off = pv[bp::decay_ms] >= 9999.5;
  const double d = decay_off ? INFINITY : pv[bp::decay_ms] / 1000;
  // Envelope times are multiplied by the speed to become seconds of the recording. With start 10
  // ms, no attack, hold 20 ms, decay 200 ms and ratio 2, this is 0.01 + (0.02 + 0.23) · 2 = 0.51
  // s, unless the hit is shorter.
  const double end = decay_off ? L : std::min(L, pv[bp::start_ms] / 1000 + (a + h + 1.15 * d) * ratio);
  // At least a twentieth of the hit is shown, so a very short envelope still leaves something to
  // see.
  const double frac = std::clamp(end / L, 0.05, 1.0);
  // Rounded up to whole envelope points. With the 0.51 s above in a hit of 2 s and 300 points,
  // 76.5 becomes 77. Fewer than two points are taken as they are, since the clamp needs an upper
  // bound no lower than 2.
  std::size_t n = P < 2 ? P
                        : std::clamp<std::size_t>(
                              static_cast<std::size_t>(std::ceil(frac * static_cast<double>(P))), 2, P);
  const bool reverse = pv[bp::reverse] > 0.5;
  const std::span<const std::pair<float, float>> all(rr->envelope);
  // A reversed pad starts from the end of the recording, so its audible part is the last n points.
  const std::span<const std::pair<float, float>> shown = reverse ? all.subspan(P - n, n) : all.subspan(0, n);
  // The seconds that the n points really cover, 2 · 77 / 300 = 0.513 in the example, and not
  // `end`. The ruler, the marker and the drag use this length so that they line up with the drawn
  // points.
  const double S = P > 0 ? L * static_cast<double>(n) / static_cast<double>(P) : L;
  // Where playing starts, as a share of the plot's width, held inside the plot.
  const double s = std::clamp(pv[bp::start_ms] / 1000 / std::max(S, 1e-9), 0.0, 1.0);
  // Scales the loudest point to full height, so quiet hits are readable too. The floor keeps a
  // silent hit from dividing by zero.
  const float gain = 1.0f / std::max(rr->peak, 0.0001f);
  const Envelope env{s, S, ratio, a, h, d};
  // A reversed pad plays the end of its hit first: the shown part is laid out back to front,
  // so the plot still reads as playing time from the left edge.
  pad_waveform(p, plot, shown, reverse, unit_gain, th::rgb(0xf2, 0xb5, 0x44, 40), gain);
  pad_waveform(
      p, plot, shown, reverse, [&env](double x) { return envelope_gain(env, x); },
      th::rgb(0xf2, 0xb5, 0x43, 204), gain);
  // 240 steps need 241 points, so that both edges of the plot are reached.
  ImVec2 line[241];
  for (int i = 0; i <= 240; ++i) {
    const double e = i / 240.0;
    // Full gain lies on the plot's top edge and zero gain 0.47 of the height below it, just above
    // the middle line.
    line[i] = v2(plot.left + static_cast<float>(e) * W,
                 plot.top + static_cast<float>(1 - envelope_gain(env, e)) * plot.height() * 0.47f);
  }
  p->AddPolyline(line, 241, th::packed(k_amber), ImDrawFlags_None, 1.6f);
  // The time ruler.
  const Ruler ruler = hit_ruler(S);
  const double step = ruler.step;
  for (const double t : ruler.ticks) {
    const float x = ::app::widgets::hairline_at(plot.left + static_cast<float>(t / S) * W);
    p->AddLine(v2(x, box.bottom - 6), v2(x, box.bottom - 2), th::packed(k_grey));
    // Steps under a second are labelled in milliseconds, longer ones in whole seconds.
    const std::string label = step < 1 ? fixed_text(t * 1000, 0) + " ms" : fixed_text(t, 0) + " s";
    pw::paint_text(p, pw::k_left_center, label, k_grey, {x + 3, box.bottom - 9}, 8.5f, th::Face::mono);
  }
  // The start marker and its drag.
  const float mx = plot.left + static_cast<float>(s) * W;
  p->AddLine(v2(mx, box.top + 4), v2(mx, box.bottom - 4), th::packed(k_amber), 1.5f);
  p->AddTriangleFilled(v2(mx, box.top + 4), v2(mx + 7, box.top + 4), v2(mx, box.top + 11),
                       th::packed(k_amber));
  const std::string id = "bk_start" + std::to_string(pad.note);
  // The marker is thin, so it is grabbed by a zone 14 points wide. The pad's note is in the id,
  // which keeps one pad's drag from passing to another.
  const widgets::Response zone = widgets::sense(id, {mx - 7, box.top, mx + 7, box.bottom});
  if (zone.hovered || zone.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  const std::uint32_t wid = ImGui::GetID(id.c_str());
  // Counts from the press, not from the last frame, so rounding can't build up. In a plot 400
  // points wide showing 0.5 s, 40 points to the right add 50 ms.
  const panels::DragMapping mapping = [W, S](double start, Vec2 press, Vec2 now, bool) {
    return start + (now.x - press.x) / std::max(W, 1.0f) * S * 1000;
  };
  const panels::DragOutcome out =
      panels::drag_value(panels::drag_input(wid, zone.held), units::k_raw, mapping, 0, 500, pv[bp::start_ms]);
  // The throttled value goes out during the drag and the final one at its end; both carry the
  // drag's gesture.
  for (const auto& value : {out.throttled_value, out.final_value})
    if (value) send_pad(f, pad.note, Json{{"start_ms", *value}}, out.gesture);
  // The captions.
  const std::size_t layers = pad.layers.size();
  // A pad without layers has nothing to index, so the count falls back to 0.
  const std::size_t rrs = cell.first < layers ? pad.layers[cell.first].rr.size() : 0;
  pw::caps(p, pw::k_left_center,
           "LAYER " + std::to_string(cell.first + 1) + " OF " + std::to_string(layers) + "  \xc2\xb7  HIT " +
               std::to_string(cell.second + 1) + " OF " + std::to_string(rrs),
           k_dim, {box.left + 22, box.top + 10});
  std::string file;
  // The name comes from the definition, not from the audio, so the cell is tested against it once
  // more. Of several files for one hit, the first is named.
  if (cell.first < layers && cell.second < rrs && !pad.layers[cell.first].rr[cell.second].files.empty()) {
    const std::filesystem::path first = pad.layers[cell.first].rr[cell.second].files.begin()->second;
    file = util::mended_utf8(first.filename().string());
  }
  // Back from recording time to playing time: (0.51 - 0.01) / 2 gives 250 ms in the example above.
  // A start beyond the end counts as 0.
  const double ms = std::max(end - pv[bp::start_ms] / 1000, 0.0) / ratio * 1000;
  const std::string length = ms < 100    ? fixed_text(ms, 1) + " ms"
                             : ms < 1000 ? fixed_text(ms, 0) + " ms"
                                         : fixed_text(ms / 1000, 2) + " s";
  pw::paint_text(p, pw::k_right_center, file + "  \xc2\xb7  sounds " + length, k_grey,
                 {box.right - 10, box.top + 10}, 9, th::Face::mono);
  p->PopClipRect();
  frame_box(p, box);
}

// One column for each velocity layer, as wide as its velocity range, and in it one cell for each
// hit. A click chooses the cell that hit_waveform shows and plays it; in One hit mode it also sets
// the pad's hit.
void hits_grid(Frame& f, Rect box, const dsp::breaker::kit::PadDef& pad, const dsp::breaker::PadValues& pv) {
  ImDrawList* p = f.p;
  section_card(p, box, "");
  const std::size_t layers = pad.layers.size();
  // The most hits in any one layer. With fewer than two there is nothing to cycle or choose, so
  // the picker below isn't drawn.
  std::size_t H = 0;
  for (const auto& l : pad.layers) H = std::max(H, l.rr.size());
  spaced_caption(
      p, pw::k_left_center, {box.left + 10, box.top + 12.5f},
      "VELOCITY LAYERS  \xc2\xb7  " + std::to_string(layers) + " \xc3\x97 " + std::to_string(H) + " HITS",
      k_grey);
  // The pad's `hit` value: 0 cycles through the hits, and from 1 up it names one of them, counted
  // from 1. The cells are counted from 0, hence the +1 and -1 further down.
  const long k = std::max(0L, std::lround(pv[bp::hit]));
  const auto cell = current_cell(f.v, pad);
  const std::uint8_t note = pad.note;
  if (H >= 2) {
    static const std::string k_modes[2] = {"Cycle hits", "One hit"};
    const Rect pick{box.right - 178, box.top + 3, box.right - 8, box.top + 21};
    if (const auto chosen = panels::kit::segment_picker("bk_hitmode" + std::to_string(note), pick, k_modes,
                                                        std::size_t{k >= 1 ? 1u : 0u}, k_amber)) {
      // Switching to One hit pins the hit on show, so the pad keeps the sound the user is looking
      // at.
      const std::size_t nk = *chosen == 0 ? 0 : std::min(cell.second + 1, H);
      send_pad(f, note, Json{{"hit", nk}});
      if (*chosen == 1) audition(f, note, 110, std::nullopt, "detail");
    }
    // A hover zone, not a button: the picker's segments under it keep the hover for themselves.
    widgets::hover_text(
        widgets::hover_area("bk_hitmode_tip" + std::to_string(note), pick),
        "Cycle hits: the pad plays its round robins in turn, like a drummer. One hit: it always plays "
        "the hit you pick below (programmed beats, EDM, trap and hip-hop repeat one sample). Click a "
        "hit to hear it.");
    pw::caps(p, pw::k_right_center, k == 0 ? "CLICK A HIT TO HEAR IT" : "CLICK A HIT TO PICK IT", k_grey,
             {pick.left - 8, pick.center().y});
  }
  const float L = box.left + 8, R = box.right - 8, W = R - L;
  // Velocities run from 1 at the left edge to 127 at the right, 126 steps apart.
  const auto x_of = [&](double vel) { return L + W * static_cast<float>((vel - 1) / 126); };
  for (std::size_t li = 0; li < layers; ++li) {
    const auto& layer = pad.layers[li];
    // Half a step is added on both sides so that neighbours meet: layers ending at 63 and starting
    // at 64 share the position 63.5. Taking a point off each then leaves a gap of 2. The outermost
    // edges are held inside the box.
    const float c0 = std::max(x_of(layer.vel[0] - 0.5), L) + 1,
                c1 = std::min(x_of(layer.vel[1] + 0.5), R) - 1;
    // An empty layer still gets one cell, which also avoids dividing by zero below.
    const std::size_t n = std::max<std::size_t>(layer.rr.size(), 1);
    // The cells of a layer share 28 points, with gaps of 2: one hit gets 28, two get 13 each,
    // three get 8. Below 11, or in a column of 54 points or less, the velocity text is left out.
    const float c = (28 - 2 * static_cast<float>(n - 1)) / static_cast<float>(n);
    const bool compact = !(c >= 11 && c1 - c0 > 54);
    // Layers can have different numbers of hits. If hit 4 is chosen and this layer has two, its
    // last is marked. In cycle mode the value is n, which matches no cell.
    const std::size_t picked = k >= 1 ? std::min<std::size_t>(static_cast<std::size_t>(k - 1), n - 1) : n;
    // Louder layers are tinted more strongly: of four, the softest gets 0.305 and the loudest
    // 0.68.
    const double t = static_cast<double>(li + 1) / (2.0 * static_cast<double>(layers)) + 0.18;
    for (std::size_t j = 0; j < n; ++j) {
      const Rect r{c0, box.top + 26 + static_cast<float>(j) * (c + 2), c1,
                   box.top + 26 + static_cast<float>(j) * (c + 2) + c};
      const std::string id = id_of_name_value_pair("bk_cell", note, li, j);
      const widgets::Response resp = widgets::sense(id, r);
      const bool current = cell == std::pair(li, j);
      Color fillc;
      if (current)
        fillc = mix_to(th::rgb(0x17, 0x19, 0x1d), k_amber, 0.75);
      else if (resp.hovered)
        fillc = mix_to(th::rgb(0x21, 0x24, 0x29), k_amber, 0.6 * t);
      else
        fillc = mix_to(th::rgb(0x17, 0x19, 0x1d), k_amber, (k >= 1 && j != picked ? 0.35 : 1.0) * 0.5 * t);
      p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(fillc), 2);
      // The cells' edges fall between pixels; the outlines are kept on whole ones.
      if (current)
        ::app::widgets::hairline_outline(p, r, th::packed(th::rgb(0xf2, 0xf3, 0xf5)), 2);
      else if (k >= 1 && j == picked)
        ::app::widgets::hairline_outline(p, r, th::packed(k_amber), 2);
      if (j == 0 && !compact)
        pw::paint_text(p, pw::k_left_center,
                       std::to_string(layer.vel[0]) + "\xe2\x80\x93" + std::to_string(layer.vel[1]),
                       current ? k_dark : k_dim, {r.left + 5, r.center().y}, 8.5f, th::Face::mono);
      // The cell is chosen in either mode. It is played at the top velocity of its layer, so that
      // the layer clicked is the one that answers.
      if (resp.clicked) {
        f.v.selected_hit = std::pair(li, j);
        if (k >= 1) send_pad(f, note, Json{{"hit", j + 1}});
        audition(f, note, std::min<int>(layer.vel[1], 127), static_cast<int>(j + 1), "detail");
      }
      widgets::hover_text(resp, "Layer " + std::to_string(li + 1) + " (velocity " +
                                    std::to_string(layer.vel[0]) + "\xe2\x80\x93" +
                                    std::to_string(layer.vel[1]) + "), hit " + std::to_string(j + 1) +
                                    " of " + std::to_string(n) + ": click to " +
                                    (k == 0 ? "hear and show" : "pick and hear") + " it");
    }
  }
  const float ly = box.bottom - 10;
  pw::paint_text(p, pw::k_left_center, "1", k_grey, {L, ly}, 8, th::Face::mono);
  for (int vel : {32, 64, 96})
    pw::paint_text(p, pw::k_center, std::to_string(vel), k_grey, {x_of(vel), ly}, 8, th::Face::mono);
  pw::paint_text(p, pw::k_right_center, "127", k_grey, {R, ly}, 8, th::Face::mono);
}

// Three rows in the box: pitch, amp, filter and send; envelope, play mode and choke group; EQ and
// dynamics. Positions are derived from the box's size, and the raw mode's cover is painted last so
// that it lies over the third row.
void sound_controls(Frame& f, Rect box, const dsp::breaker::kit::PadDef& pad,
                    const dsp::breaker::PadValues& pv) {
  ImDrawList* p = f.p;
  section_card(p, box, "");
  const std::uint8_t note = pad.note;
  const float X0 = box.left + 8, R8 = box.right - 8, Y1 = box.top + 8;
  // The height left after the margins is shared by three rows, each at least 78 points, and the
  // knobs take what the captions leave, from 24 to 40. A box 300 high gives rows of 90, knobs of
  // 38 and a shift of 3.2 below the titles.
  const float H = std::max((box.bottom - 6 - Y1 - 16) / 3, 78.0f), K = std::clamp(H - 52, 24.0f, 40.0f);
  // The first row has 2 + 3 + 3 + 1 = 9 knob columns and three gaps of 12, hence the 36.
  const float C = (R8 - X0 - 36) / 9, U = std::max(H - K - 44, 0.0f) * 0.4f;
  const float Y2 = Y1 + H + 4, Y3 = Y2 + H + 4;
  const ImU32 sep = th::packed(k_line);
  // The 1-point separators, each on one pixel row or column.
  const auto vsep = [&](float x, float y0, float y1) {
    const float hx = ::app::widgets::hairline_at(x);
    p->AddLine(v2(hx, y0), v2(hx, y1), sep);
  };
  const auto hsep = [&](float y) {
    const float hy = ::app::widgets::hairline_at(y);
    p->AddLine(v2(X0, hy), v2(R8, hy), sep);
  };
  const auto title = [&](float x, float y, const char* t) {
    spaced_caption(p, pw::k_left_center, {x, y + 5.5f}, t, k_grey);
  };
  const auto strip = [&](float x, float y, float w) { return Rect{x, y + 14 + U, x + w, y + 14 + U + H}; };
  using Knobs = std::vector<std::pair<std::size_t, const char*>>;
  // Row 1.
  const float x1 = X0, x2 = x1 + 2 * C + 12, x3 = x2 + 3 * C + 12, x4 = x3 + 3 * C + 12;
  title(x1 + 2, Y1, "PITCH");
  pad_knob_row(f, strip(x1, Y1, 2 * C), note, Knobs{{bp::tune_st, "TUNE"}, {bp::cents, "FINE"}}, K, k_amber);
  title(x2 + 2, Y1, "AMP");
  pad_knob_row(f, strip(x2, Y1, 3 * C), note,
               Knobs{{bp::level_db, "LEVEL"}, {bp::pan, "PAN"}, {bp::vel_sens, "VELOCITY"}}, K, k_amber);
  title(x3 + 2, Y1, "FILTER");
  pad_knob_row(f, strip(x3, Y1, 3 * C), note,
               Knobs{{bp::highpass_hz, "LOW CUT"}, {bp::lowpass_hz, "HIGH CUT"}, {bp::resonance, "RES"}}, K,
               k_amber);
  title(x4 + 2, Y1, "SEND");
  pad_knob_row(f, strip(x4, Y1, C), note, Knobs{{bp::room, "ROOM"}}, K, k_amber);
  // Each separator stands in the middle of the 12-point gap before its group.
  for (float x : {x2, x3, x4}) vsep(x - 6, Y1 + 4, Y1 + H - 4);
  hsep(Y1 + H);
  // Row 2.
  const bool gated = pv[bp::gated] > 0.5;
  title(X0 + 2, Y2, "ENVELOPE");
  Knobs env{
      {bp::start_ms, "START"}, {bp::attack_ms, "ATTACK"}, {bp::hold_ms, "HOLD"}, {bp::decay_ms, "DECAY"}};
  // Release is offered only for gated pads. The strip is five columns wide in both cases, so what
  // stands to its right doesn't move when the mode changes.
  if (gated) env.emplace_back(bp::release_ms, "RELEASE");
  pad_knob_row(f, strip(X0, Y2, 5 * C), note, env, K, k_amber);
  const float P = X0 + 5 * C + 18;
  vsep(P - 9, Y2 + 2, Y2 + H - 6);
  title(P - 6, Y2, "PLAYS");
  // The mode picker and the three toggles get half each of the space, less a gap of 8; past 420
  // points they stop growing.
  const float w = (std::min(R8 - P, 420.0f) - 8) * 0.5f;
  static const std::string k_modes[2] = {"One-shot", "Gated"};
  if (const auto pick =
          panels::kit::segment_picker("bk_mode" + std::to_string(note), {P, Y2 + 16, P + w, Y2 + 38}, k_modes,
                                      std::size_t{gated ? 1u : 0u}, k_amber))
    send_pad(f, note, Json{{"gated", *pick}});
  const float tw = (w - 12) / 3;
  const std::tuple<std::size_t, const char*, Color> toggles[3] = {
      {bp::reverse, "Rev", k_amber},
      {bp::mute, "Mute", th::rgb(0xc9, 0x7a, 0x3a)},
      {bp::solo, "Solo", th::rgb(0xd9, 0xb8, 0x3c)}};
  for (int i = 0; i < 3; ++i) {
    const float x = P + w + 8 + static_cast<float>(i) * (tw + 6);
    pad_toggle(f, {x, Y2 + 16, x + tw, Y2 + 38}, note, std::get<0>(toggles[i]), std::get<1>(toggles[i]),
               std::get<2>(toggles[i]));
  }
  pw::caps(p, pw::k_left_center, "CHOKE GROUP", k_grey, {P, Y2 + 58});
  // The options stand in the order of the stored values, shifted by one: -1 (as the kit says) is
  // option 0, 0 (none) is option 1 and group 3 is option 4. The pick is shifted back before it is
  // sent, so the order must not change.
  std::vector<std::string> chokes;
  // Names what the kit itself prescribes. Its group 0 is written as 100, as in pad_detail.
  chokes.push_back(pad.choke ? "Kit (" + std::to_string(*pad.choke == 0 ? 100 : *pad.choke) + ")"
                             : "Kit (none)");
  chokes.emplace_back("None");
  for (int g = 1; g <= 8; ++g) chokes.push_back("Group " + std::to_string(g));
  // The shown option may only stand for the value (a group past 8 shows "Group 8"): picking it
  // writes it too.
  const std::size_t chosen = static_cast<std::size_t>(std::clamp(std::lround(pv[bp::choke]) + 1, 0L, 9L));
  if (const auto pick =
          panels::kit::dropdown("bk_choke" + std::to_string(note), {P + 86, Y2 + 48, P + 1.4f * w, Y2 + 68},
                                chokes, chosen, k_amber, true))
    send_pad(f, note, Json{{"choke", static_cast<int>(*pick) - 1}});
  // Row 3.
  hsep(Y2 + H);
  title(X0 + 2, Y3, "EQ");
  // The plot takes 28 % of the width, between 180 and 300 points; the dynamics groups share what
  // remains.
  const float eq_right = X0 + std::clamp((R8 - X0) * 0.28f, 180.0f, 300.0f);
  pad_eq_plot(f, {X0 + 2, Y3 + 16, eq_right, box.bottom - 10}, note, pv);
  const bool raw = f.v.breaker_state.raw;
  const Color gc = raw ? k_grey : k_amber;
  // Nine columns again: eight knobs and the saturation's dropdown. The 28 and 16 are the spaces
  // between the groups, 30 after the compressor and 14 after the transient knobs.
  const float G = std::max(0.9f * K, 24.0f), E = eq_right + 16, T = (R8 - E - 28 - 16) / 9;
  float x = E;
  // Reads `x` by reference when called, so `x` has to be moved to the group's left edge before
  // each call.
  const auto group = [&](const char* name, const Knobs& knobs) {
    vsep(x - 8, Y3 + 2, box.bottom - 10);
    title(x - 4, Y3, name);
    const Rect s{x, Y3 + 14 + U, x + static_cast<float>(knobs.size()) * T, Y3 + 14 + U + H};
    pad_knob_row(f, s, note, knobs, G, gc);
    return s;
  };
  const Rect comp = group("COMPRESSOR", Knobs{{bp::comp_threshold_db, "THRESH"},
                                              {bp::comp_ratio, "RATIO"},
                                              {bp::comp_attack_ms, "ATTACK"},
                                              {bp::comp_release_ms, "RELEASE"},
                                              {bp::comp_makeup_db, "MAKEUP"}});
  const float xr = comp.right;
  // The gain reductions are indexed by note. Until a full set of 128 is there, the meter shows
  // none.
  const float gr = f.v.pad_gain_reduction.size() == 128 ? f.v.pad_gain_reduction[note] : 0.0f;
  level_meter(p, {xr + 4, comp.top - 2, xr + 12, comp.top - 2 + G + 10}, th::rgb(0xe0, 0x6a, 0x4a), gr, 12);
  pw::caps(p, pw::k_center, "GR", k_grey, {xr + 8, comp.top - 2 + G + 10 + 8});
  if (pv[bp::comp_ratio] <= 1.001)
    pw::caps(p, pw::k_center, "OFF AT RATIO 1", th::rgb(0x4a, 0x4f, 0x57),
             {comp.center().x, box.bottom - 14});
  // Leaves room for the gain reduction meter, which stands right of the compressor's strip.
  x = comp.right + 14 + 16;
  const Rect trans =
      group("TRANSIENT", Knobs{{bp::trans_attack_db, "PUNCH"}, {bp::trans_sustain_db, "SUSTAIN"}});
  x = trans.right + 14;
  const float sat_x = x;
  const Rect sat = group("SATURATION", Knobs{{bp::drive, "DRIVE"}});
  // The order matches the stored saturation type, 0 to 3; a value outside that range shows the
  // nearest end.
  static const std::string k_sat[4] = {"Soft", "Tape", "Tube", "Hard"};
  // With columns of 72 points the dropdown is 66 wide and ends 2 points before the right edge. It
  // doesn't get narrower than 60.
  const float dw = std::max(R8 - sat_x - T - 6, 60.0f), dy = sat.top + G / 2;
  const Rect dd{sat.right + 4, dy - 10, sat.right + 4 + dw, dy + 10};
  // A narrow box leaves the dropdown shorter than its caption: the caption is then set smaller to
  // end 4 points inside the box, clear of the drive knob and the box's edge.
  pw::caps(p, pw::k_left_center, "CHARACTER", k_grey, {dd.left + 2, dd.top - 7},
           pw::caps_size_within("CHARACTER", R8 + 2 - dd.left));
  if (const auto pick = panels::kit::dropdown(
          "bk_sat" + std::to_string(note), dd, k_sat,
          static_cast<std::size_t>(std::min(std::max(0L, std::lround(pv[bp::sat_type])), 3L)), k_amber, true))
    send_pad(f, note, Json{{"sat_type", *pick}});
  // The cover is paint only: the knobs beneath have been handled already in this frame, and
  // nothing here switches them off.
  if (raw) {
    // The card's own fill at alpha 0xb7: #0b0d0f once the toolkit has weighed it by its alpha.
    p->AddRectFilled(v2(X0 - 2, Y3 - 2), v2(R8 + 2, box.bottom - 4), ::app::widgets::col(k_card, 0xb7), 3);
    const std::string text = "RAW  \xc2\xb7  pad processing bypassed: the sample as recorded";
    const float tw2 = pw::text_width(text, 11.5f) + 24;
    const Vec2 c{(X0 + R8) / 2, (Y3 + box.bottom - 6) / 2};
    const Rect pill{c.x - tw2 / 2, c.y - 13, c.x + tw2 / 2, c.y + 13};
    p->AddRectFilled(v2(pill.left, pill.top), v2(pill.right, pill.bottom),
                     th::packed(th::rgb(0x17, 0x19, 0x1d)), 3);
    ::app::widgets::hairline_outline(p, pill, th::packed(k_line), 3);
    pw::paint_text(p, pw::k_center, text, k_text, c, 11.5f);
  }
}

// Ties an EQ band to its rows in the pad's value table, so the curve and the handles can treat all
// four alike. The table's size serves as "no such row" for the shelves' q.
struct Band {
  const char* name;
  dsp::BiquadKind kind;
  std::size_t hz, db, q;  // pad rows; q past the table: a fixed 0.7
};
constexpr Band k_bands[4] = {
    {"Low shelf", dsp::BiquadKind::LowShelf, bp::eq_low_hz, bp::eq_low_db, dsp::breaker::kPadRows},
    {"Bell 1", dsp::BiquadKind::Peak, bp::eq_mid1_hz, bp::eq_mid1_db, bp::eq_mid1_q},
    {"Bell 2", dsp::BiquadKind::Peak, bp::eq_mid2_hz, bp::eq_mid2_db, bp::eq_mid2_q},
    {"High shelf", dsp::BiquadKind::HighShelf, bp::eq_high_hz, bp::eq_high_db, dsp::breaker::kPadRows}};

// Puts a frequency and a level into one number, so that a single drag can move both. 440 Hz at -6
// dB becomes 440000 + 44 = 440044; dividing by 1000 and rounding down returns 440, and the rest
// less 50 returns -6. This needs whole frequencies and levels from -50 up to below 950 dB.
double packed_band(double hz, double db) { return 1000 * std::round(hz) + (db + 50); }

}  // namespace

// Passing null goes back to the platform's dialog.
void set_file_chooser(FileChooser chooser) { chooser_slot() = chooser; }

// Gives nothing both when no file was picked and when the chooser failed. The failure has been
// reported in the status line by then, so callers simply do nothing.
std::optional<std::string> choose_audio_file(Frame& f, const std::string& title) {
  std::optional<std::string> file;
  if (chooser_slot() != nullptr) {
    util::Result<std::optional<std::string>> picked = chooser_slot()(title);
    if (!picked) {
      f.ctx.sink.show_status(picked.error(), true);
      return std::nullopt;
    }
    file = std::move(*picked);
  } else {
    auto files = platform::choose_files(title, "Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"});
    // A chooser that could not be shown says why, rather than the button doing nothing.
    if (!files) {
      f.ctx.sink.show_status(files.error(), true);
      return std::nullopt;
    }
    // An empty selection is no error and leaves the result unset. Of several files, the first
    // counts.
    if (!files->empty()) file = files->front();
  }
  // Sent as JSON text: a name that is not valid UTF-8 has its stray bytes replaced.
  if (file) *file = util::mended_utf8(*file);
  return file;
}

// Draws the combined response of the four bands and a handle on each, which sets its frequency and
// level. The curve comes from the pad's values, whereas the handles follow the running drag.
void pad_eq_plot(Frame& f, Rect r, std::uint8_t note, const dsp::breaker::PadValues& pv) {
  ImDrawList* p = f.p;
  const Color curve = f.v.breaker_state.raw ? k_grey : k_amber;
  p->AddRectFilled(v2(r.left, r.top), v2(r.right, r.bottom), th::packed(k_box), 4);
  p->PushClipRect(v2(r.left + 1, r.top + 1), v2(r.right - 1, r.bottom - 1), true);
  // 18 dB reach to 6 points from the top and bottom edges.
  const float A0 = r.left + 2, A1 = r.right - 2, cy = (r.top + r.bottom) / 2, half = r.height() / 2 - 6;
  const double span = std::log(24000.0 / 16.0);
  // A logarithmic axis, which f_of turns back. Its middle is the geometric mean of the ends, √(16
  // · 24000) or about 620 Hz. Frequencies below 1 Hz are raised to it before the logarithm.
  const auto x_of = [&](double hz) {
    return A0 + (A1 - A0) * static_cast<float>(std::log(std::max(hz, 1.0) / 16) / span);
  };
  const auto f_of = [&](float x) {
    return 16 * std::pow(24000.0 / 16.0, (x - A0) / std::max(A1 - A0, 1.0f));
  };
  const auto y_of = [&](double db) { return cy - static_cast<float>(db / 18) * half; };
  panels::kit::freq_axis(p, {A0, r.top, A1, r.bottom}, panels::FreqAxis{A0, A1, 16, 24000});
  const float zero_y = ::app::widgets::hairline_at(cy);
  p->AddLine(v2(r.left, zero_y), v2(r.right, zero_y), th::packed(th::rgb(0x3a, 0x3e, 0x45)));
  dsp::Biquad filters[4];
  bool active[4] = {};
  for (int b = 0; b < 4; ++b) {
    const Band& band = k_bands[b];
    const double db = pv[band.db];
    // A band this near to 0 dB changes nothing visible, so its filter is neither set nor
    // evaluated.
    active[b] = std::abs(db) > 0.005;
    if (active[b])
      filters[b].set(band.kind, 48000, static_cast<float>(pv[band.hz]),
                     static_cast<float>(band.q < dsp::breaker::kPadRows ? pv[band.q] : 0.7),
                     static_cast<float>(db));
  }
  // One point of the curve for every two points of width, and 16 steps in a very narrow plot.
  const int N = r.width() < 34 ? 16 : static_cast<int>(r.width() / 2);
  std::vector<Vec2> pts(static_cast<std::size_t>(N) + 1);
  for (int i = 0; i <= N; ++i) {
    const float x = A0 + static_cast<float>(i) / static_cast<float>(N) * (A1 - A0);
    // The angle must use the same 48000 that the filters were set with. The axis ends at half that
    // rate.
    const double w = 2 * std::numbers::pi * f_of(x) / 48000;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    double db = 0;
    for (int b = 0; b < 4; ++b) {
      if (!active[b]) continue;
      const dsp::Biquad& q = filters[b];
      // Evaluates the filter's transfer function on the unit circle at this frequency. The squared
      // magnitude calls for 10 · log10, and since the bands work in series their decibels add up.
      // The floor of 1e-12 keeps a zero out of the logarithm.
      const std::complex<double> h = (double{q.b0} + double{q.b1} * z1 + double{q.b2} * z2) /
                                     (1.0 + double{q.a1} * z1 + double{q.a2} * z2);
      db += 10 * std::log10(std::max(std::norm(h), 1e-12));
    }
    pts[static_cast<std::size_t>(i)] = {x, y_of(std::clamp(db, -18.0, 18.0))};
  }
  // The fill joins each curve point to the 0 dB line straight above or below it, fading there.
  panels::kit::fill_under(p, pts, cy, th::packed(curve, 63), th::packed(curve, 5));
  panels::kit::polyline(p, pts, th::packed(curve), 1.6f);
  // The values a double-click on a handle returns to.
  const dsp::breaker::PadValues kit = kit_values(f.v, note);
  for (int b = 0; b < 4; ++b) {
    const Band& band = k_bands[b];
    const dsp::ParamSpec& hz_row = dsp::breaker::PAD_PARAMS[band.hz];
    const dsp::ParamSpec& db_row = dsp::breaker::PAD_PARAMS[band.db];
    const double value = packed_band(pv[band.hz], pv[band.db]);
    const auto unpack = [](double v) {
      const double hz = std::floor(v / 1000);
      return std::pair(hz, v - 1000 * hz - 50);
    };
    const auto [hz0, db0] = unpack(value);
    // The hit zone is centred on the pad's present value, with the frequency rounded as the
    // packing requires.
    const Vec2 at{x_of(hz0), y_of(db0)};
    const std::string id = id_of_name_value_index("bk_eqh", note, b);
    const widgets::Response resp = widgets::sense(id, {at.x - 8, at.y - 8, at.x + 8, at.y + 8});
    // Moves the handle in screen distance and converts back, so that it keeps under the pointer on
    // the logarithmic axis. Shift reduces the movement to a quarter.
    const panels::DragMapping mapping = [&](double start, Vec2 press, Vec2 now, bool shift) {
      const auto [shz, sdb] = unpack(start);
      const float s = shift ? 0.25f : 1.0f;
      const double nhz =
          std::round(std::clamp(f_of(x_of(shz) + (now.x - press.x) * s), hz_row.min, hz_row.max));
      // Up is louder, so the vertical distance is subtracted. With half a plot of 54 points, 27
      // points upwards add 9 dB.
      const double ndb =
          std::clamp(sdb - (now.y - press.y) * s / std::max(half, 1.0f) * 18, db_row.min, db_row.max);
      return packed_band(nhz, ndb);
    };
    // The bounds are wide open on purpose of the packing: limits on the combined number would mean
    // nothing, so the mapping has already limited each part by its own row.
    const panels::DragOutcome out = panels::drag_value(
        panels::drag_input(ImGui::GetID(id.c_str()), resp.held), units::k_raw, mapping, -1e12, 1e12, value);
    for (const auto& v : {out.throttled_value, out.final_value})
      if (v) {
        const auto [hz, db] = unpack(*v);
        // Both values go in one message, the level rounded to tenths of a decibel.
        send_pad(f, note,
                 Json{{std::string(hz_row.name), hz}, {std::string(db_row.name), std::round(db * 10) / 10}},
                 out.gesture);
      }
    if (resp.double_clicked)
      send_pad(f, note,
               Json{{std::string(hz_row.name), kit[band.hz]}, {std::string(db_row.name), kit[band.db]}});
    // Taken from the drag's outcome, so the handle and its label show the value being dragged and
    // not the one last read from the pad.
    const auto [shz, sdb] = unpack(out.shown);
    const Vec2 hp{x_of(shz), y_of(sdb)};
    const bool hot = resp.hovered || out.active;
    p->AddCircleFilled(v2(hp.x, hp.y), hot ? 5.5f : 4.5f,
                       th::packed(std::abs(sdb) > 0.05 ? curve : th::rgb(0x21, 0x24, 0x29)));
    p->AddCircle(v2(hp.x, hp.y), hot ? 5.5f : 4.5f,
                 th::packed(hot ? th::rgb(255, 255, 255) : th::rgb(0x0a, 0x0b, 0x0c)));
    if (hot)
      pw::paint_text(p, 0x201,
                     panels::kit::fmt_hz(shz) + " " + (sdb >= 0 ? "+" : "") + fixed_text(sdb, 1) + " dB",
                     k_text, {hp.x, hp.y - 12}, 9, th::Face::mono);
    widgets::hover_text(
        resp, std::string(band.name) + ": drag to move, Shift for fine, double-click for the mix's setting");
  }
  p->PopClipRect();
  frame_box(p, r);
}

// Lays the header out from the right: it draws at the cursor, then moves it left by the button's
// width and a gap of 6. The order of the calls is therefore the order from the right edge, and a
// button that isn't called leaves no hole. A text 42 wide at cursor 500 fills 440 to 500 and
// leaves the cursor at 434.
bool header_button(HeaderState& h, const char* label, const char* id) {
  const float w = pw::text_width(label, 11) + 18;
  const Rect b{h.cursor - w, h.top + 2, h.cursor, h.top + 24};
  h.cursor -= w + 6;
  return widgets::chip(std::string("bk_btn") + id, b, label, false, k_amber).clicked;
}

// Draws the header, then the waveform, the hits and the controls for one pad, from values read
// once at the start. A command sent by a button thus doesn't alter the values the rest of this
// frame is drawn from.
void pad_detail(Frame& f, Rect r, const std::vector<dsp::breaker::kit::PadDef>& pads, std::uint8_t note) {
  const dsp::breaker::kit::PadDef* pad = nullptr;
  for (const auto& pd : pads)
    if (pd.note == note) {
      pad = &pd;
      break;
    }
  // A note without a pad in this kit draws nothing.
  if (pad == nullptr) return;
  ImDrawList* p = f.p;
  const dsp::breaker::PadValues pv = pad_values(f.v, note);
  long choke = std::lround(pv[bp::choke]);
  // -1 means the kit decides. Its group 0 is shown as 100, while a pad for which the kit names no
  // group counts as 0 and gets no CHOKE text.
  if (choke == -1) choke = pad->choke ? (*pad->choke == 0 ? 100 : *pad->choke) : 0;
  const float cy = r.top + 13;
  const Rect name = pw::paint_text(p, pw::k_left_center, pad->name, k_text, {r.left + 2, cy}, 14);
  const Rect nt = pw::paint_text(p, pw::k_left_center, note_name(note) + " \xc2\xb7 " + std::to_string(note),
                                 k_grey, {name.right + 10, cy + 1}, 10, th::Face::mono);
  std::string group = panels::kit::upper(pad->group);
  if (choke >= 1) group += "  \xc2\xb7  CHOKE " + std::to_string(choke);
  pw::caps(p, pw::k_left_center, group, k_amber, {nt.right + 12, cy});
  // The buttons, from the right edge leftwards.
  HeaderState hs{p, r.right, r.top};
  // True when one of the listed samples is assigned to this note. Only then is there something to
  // go back from, so "Kit sample" is offered.
  const bool own = std::any_of(f.v.breaker_state.samples.begin(), f.v.breaker_state.samples.end(),
                               [note](const auto& a) { return a.note == note; });
  if (header_button(hs, "Play", "play")) audition(f, note, 110, std::nullopt, "detail");
  // Outside the window (no requests) there is no sound browser to aim, so no button either.
  if (f.ctx.requests != nullptr && header_button(hs, "Browse sounds\xe2\x80\xa6", "browse")) {
    static constexpr std::string_view k_searched[] = {"kick", "snare", "hat", "tom", "cymbal", "perc", "fx"};
    // A group outside this list is passed as empty text, so the sound browser isn't aimed at a
    // group it has no search for.
    const bool known =
        std::find(std::begin(k_searched), std::end(k_searched), pad->group) != std::end(k_searched);
    f.ctx.requests->aim_sounds_at_pad(f.track, note, pad->name, known ? pad->group : std::string());
  }
  if (header_button(hs, "Replace sample\xe2\x80\xa6", "replace"))
    if (const auto file = choose_audio_file(f, "A sample for " + pad->name)) {
      // The new sample may bring other layers and hits, so the chosen cell is forgotten. Adding a
      // round robin keeps it, as the existing hits stay.
      f.v.selected_hit.reset();
      act(f, "detail", "breaker_sample_assign", {{"track", f.track}, {"pad", note}, {"file", *file}});
    }
  if (header_button(hs, "Add round robin\xe2\x80\xa6", "addrr"))
    if (const auto file = choose_audio_file(f, "Another hit for " + pad->name))
      act(f, "detail", "breaker_sample_assign",
          {{"track", f.track}, {"pad", note}, {"file", *file}, {"mode", "rr"}});
  if (own && header_button(hs, "Kit sample", "revert")) {
    f.v.selected_hit.reset();
    act(f, "detail", "breaker_sample_assign", {{"track", f.track}, {"pad", note}, {"remove", true}});
  }
  // A failed command shows in the status line only: the header keeps its row for the buttons.
  if (header_button(hs, "Reset pad", "reset")) send_pad(f, note, nullptr, std::nullopt, true);
  const float hb = r.top + 26;
  // The waveform takes about a quarter of the height, between 140 and 240 points: 700 below the
  // header give 182.
  const float wh = std::clamp((r.bottom - hb) * 0.26f, 140.0f, 240.0f);
  const Rect wave{r.left, hb + 6, r.right, hb + 6 + wh};
  hit_waveform(f, wave, *pad, pv);
  // 72 points hold the caption's 26, the cells' 28 and the velocity scale below them.
  const Rect grid{r.left, wave.bottom + 8, r.right, wave.bottom + 8 + 72};
  hits_grid(f, grid, *pad, pv);
  // The controls get the rest of the height and adapt their rows to it.
  sound_controls(f, {r.left, grid.bottom + 8, r.right, r.bottom}, *pad, pv);
}

}  // namespace app::inspector::breaker
