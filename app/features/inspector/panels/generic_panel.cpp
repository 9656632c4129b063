#include "app/features/inspector/panels/generic_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/choice_texts.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/sidechain/sidechain_key.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

void fill(ImDrawList* p, Rect r, Color c, float radius) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(c), radius);
}
void outline(ImDrawList* p, Rect r, Color c, float radius) {
  ::app::widgets::hairline_outline(p, r, col(c), radius);
}

constexpr Color k_card = theme::rgb(0x20, 0x23, 0x27);
constexpr Color k_generic_accent = theme::rgb(0xd4, 0x6a, 0x6a);
constexpr Color k_grey = theme::rgb(0x6e, 0x75, 0x7f);

float to_db(float amplitude) { return 20.0f * std::log10(std::max(amplitude, 1e-7f)); }

// `text` cut at a word so that it wraps into at most two lines of `width` at `size` points,
// ending in an ellipsis when cut.
std::string two_lines(std::string_view text, float width, float size) {
  const float two = 2 * 1.42f * size + 0.5f;
  if (pw::paint_wrapped_text(nullptr, text, theme::k_text_dim, {0, 0}, width, size) <= two)
    return std::string(text);
  std::size_t lo = 0, hi = text.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    const std::string cut = std::string(text.substr(0, mid)) + "\u2026";
    if (pw::paint_wrapped_text(nullptr, cut, theme::k_text_dim, {0, 0}, width, size) <= two) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::size_t end = text.rfind(' ', lo);
  if (end == std::string_view::npos || end == 0) end = lo;
  while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == ',' || text[end - 1] == ':')) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

// The generic panel's card in `rect` less 10 points a side, with `title` (when not empty)
// after the card's red tick, which stays red while the device is bypassed; returns the card.
Rect paint_card(ImDrawList* p, Rect rect, const std::string& title) {
  const Rect card{rect.left + 10, rect.top + 10, rect.right - 10, rect.bottom - 10};
  fill(p, card, k_card, 5);
  outline(p, card, theme::k_line, 5);
  if (!title.empty()) {
    fill(p, {card.left + 9, card.top + 8, card.left + 12, card.top + 17}, k_generic_accent, 1);
    pw::caps(p, pw::k_left_center, title, theme::k_text_dim, {card.left + 17, card.top + 12.5f});
  }
  return card;
}

// The compressor's handles on its curve; px and py are points per dB.
// The threshold on the curve: sideways, a quarter as fast with Shift.
DragMapping knob_menu_1(float px) {
  return [px](double s, Vec2 press, Vec2 now, bool shift) {
    return s + (shift ? 0.25 : 1.0) * (now.x - press.x) / px;
  };
}
// The knee: sideways, two dB of knee for each dB of travel, growing to the left.
DragMapping knob_menu_2(float px) {
  return [px](double s, Vec2 press, Vec2 now, bool) { return s - 2 * (now.x - press.x) / px; };
}
// The ratio: up and down on the reciprocal (`ratio_drag`) for the threshold T.
DragMapping knob_menu_3(double T, float py) {
  return [T, py](double s, Vec2 press, Vec2 now, bool) { return ratio_drag(T, s, (now.y - press.y) / py); };
}

}  // namespace

DragMapping knob_menu_4(float per_db) {
  return [per_db](double s, Vec2 press, Vec2 now, bool shift) {
    return s - (shift ? 0.25 : 1.0) * (now.y - press.y) / per_db;
  };
}

double ratio_drag(double threshold, double ratio_at_press, double dy_db) noexcept {
  const double A = std::max(3 - threshold, 1.0);
  const double rise = std::clamp(A / std::max(ratio_at_press, 1.0) - dy_db, A / 20, A);
  return A / rise;
}

namespace {}  // namespace

std::vector<std::string> choice_options(std::string_view help) {
  const std::size_t colon = help.rfind(": ");
  std::string_view list = colon == std::string_view::npos ? help : help.substr(colon + 2);
  std::vector<std::string> out;
  while (true) {
    const std::size_t comma = list.find(", ");
    out.emplace_back(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 2);
  }
  return out;
}

std::vector<const dsp::ParamSpec*> knob_rows_filter(std::span<const dsp::ParamSpec> rows) {
  std::vector<const dsp::ParamSpec*> out;
  for (const dsp::ParamSpec& row : rows)
    if (row.unit != "enum" && row.unit != "bool") out.push_back(&row);
  return out;
}

PanelLayout panel_frame(Rect r, int rows) {
  PanelLayout f;
  f.wide = r.width() >= 780;
  const float margin = f.wide ? 12 : 8;
  f.knob_size = f.wide ? 44 : 30;
  f.row_height = f.knob_size + 34 + (rows > 1 ? 7 : 0);
  const float area = static_cast<float>(rows) * f.row_height + 8;
  f.knobs = {r.left + margin, r.bottom - margin - area, r.right - margin, r.bottom - margin};
  f.graph = {r.left + margin, r.top + margin, r.right - margin, f.knobs.top - 8};
  ImDrawList* p = ImGui::GetWindowDrawList();
  fill(p, f.knobs, k_card, 4);
  outline(p, f.knobs, theme::k_line, 4);
  return f;
}

void knob_row(const PanelCtx& ctx, Rect box, std::span<const std::pair<const char*, const char*>> knobs,
              Color accent, float size) {
  if (knobs.empty()) return;
  const float spacing = std::min(box.width() / static_cast<float>(knobs.size()), size + 62);
  const float start = box.left + (box.width() - spacing * static_cast<float>(knobs.size())) / 2;
  for (std::size_t i = 0; i < knobs.size(); ++i)
    param_knob(ctx, knobs[i].first, knobs[i].second, accent, nullptr,
               start + spacing * (static_cast<float>(i) + 0.5f), box.top + size / 2 + 2, size);
}

GenericKnobLayout generic_knob_layout(Rect in, float s, std::size_t count, float widest_label) {
  GenericKnobLayout l;
  if (count == 0) return l;
  const float least = std::max(s + 20, widest_label + 8);
  const float pitch = std::min(in.width() / static_cast<float>(count), std::max(s + 70, least));
  if (pitch >= least) {
    l.pitch = pitch;
    l.per_row = count;
    l.rows = 1;
    l.drawn = count;
    return l;
  }
  l.per_row = std::max<std::size_t>(1, static_cast<std::size_t>(in.width() / least));
  l.pitch = in.width() / static_cast<float>(l.per_row);
  const std::size_t needed = (count + l.per_row - 1) / l.per_row;
  // Rows whose knob and texts end above the card's inner bottom (less the note's line).
  const float room = in.bottom - 14 - (in.top + 42);
  const std::size_t fit =
      std::max<std::size_t>(1, static_cast<std::size_t>((room - (s + 30)) / l.row_height) + 1);
  l.rows = std::min(needed, fit);
  l.drawn = std::min(count, l.rows * l.per_row);
  return l;
}

void generic_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  // A type without a parameter table has nothing to show.
  const dsp::BuiltinInfo* info = dsp::builtin_info(ctx.device.type);
  if (info == nullptr) return;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_grey : k_generic_accent;
  // 1. The card and its title.
  const Rect card = paint_card(p, rect, upper(info->display));
  const Rect in{card.left + 8, card.top + 24, card.right - 8, card.bottom - 6};
  // 2. The description, in at most two lines (the knobs start below them).
  pw::paint_wrapped_text(p, two_lines(info->description, in.width(), 11), theme::k_text_dim,
                         {in.left, in.top + 1}, in.width(), 11);
  // 3. Knobs in table order. A table too long for one row (knobs closer than their own
  // size plus 20 points, or than their widest label) wraps into rows; rows that would pass the card's bottom
  // are left out and counted in a note, so that a long table stays legible and cheap to draw.
  const std::vector<const dsp::ParamSpec*> knobs = knob_rows_filter(info->params);
  const float s = in.width() > 700 ? 46.0f : 32.0f;
  std::vector<std::string> labels;
  float widest = 0;
  for (const dsp::ParamSpec* row : knobs) {
    labels.push_back(generic_label(std::string(row->name)));
    widest =
        std::max(widest, pw::caps(nullptr, pw::k_center, labels.back(), theme::k_text_dim, {0, 0}).width());
  }
  const GenericKnobLayout layout = generic_knob_layout(in, s, knobs.size(), widest);
  for (std::size_t i = 0; i < layout.drawn; ++i) {
    const std::size_t row = i / layout.per_row, column = i % layout.per_row;
    param_knob(ctx, knobs[i]->name, labels[i], accent, nullptr,
               in.left + (static_cast<float>(column) + 0.5f) * layout.pitch,
               in.top + 42 + s / 2 + static_cast<float>(row) * layout.row_height, s);
  }
  if (layout.drawn < knobs.size())
    pw::caps(p, pw::k_left_center, fmt::format("+{} MORE PARAMETERS", knobs.size() - layout.drawn), k_grey,
             {in.left + 2, in.bottom - 8});
  // 4. Choice rows (above the note, when there is one).
  const float limit = layout.drawn < knobs.size() ? in.bottom - 16 : in.bottom;
  float g = in.top + 42 + s + 44 + static_cast<float>(layout.rows - 1) * layout.row_height;
  for (const dsp::ParamSpec& row : info->params) {
    if (row.unit != "enum") continue;
    if (g + 22 > limit) break;
    pw::caps(p, pw::k_left_center, upper(row.name), k_grey, {in.left + 2, g + 11});
    std::vector<std::string> options = choice_texts(row);
    if (options.empty()) options = choice_options(row.help);
    const double lo = std::floor(row.min);
    if (static_cast<double>(options.size()) == row.max - row.min + 1) {
      const double value = param_value(ctx, row.name);
      const std::uint32_t selected = value < lo ? 0u : static_cast<std::uint32_t>(std::round(value) - lo);
      const float w = std::min(in.width() - 80, 86.0f * static_cast<float>(options.size()));
      const std::string id = fmt::format("rack_seg\x1f{}\x1f{}", ctx.device.id, row.name);
      // Segments while each keeps its text readable, else a drop-down.
      float widest = 0;
      for (const std::string& o : options) widest = std::max(widest, pw::text_width(o, 10.5f));
      std::optional<std::size_t> k;
      if (w / static_cast<float>(options.size()) >= widest + 10)
        k = kit::segment_picker(id, {in.left + 78, g, in.left + 78 + w, g + 22}, options, selected, accent);
      else
        k = dropdown(id, {in.left + 78, g, in.left + 78 + std::min(in.width() - 80, widest + 40), g + 22},
                     options, selected, accent);
      if (k) set_param(ctx, nlohmann::json{{std::string(row.name), lo + *k}});
    } else {
      Rect field{in.left + 78, g, in.left + 148, g + 22};
      param_field(ctx, field, row.name, "", units::k_plain);
    }
    g += 28;
  }
  // 5. The switches share one row.
  if (g + 22 <= limit) {
    int k = 0;
    for (const dsp::ParamSpec& row : info->params) {
      if (row.unit != "bool") continue;
      const float x = in.left + 78 + 96.0f * static_cast<float>(k++);
      param_toggle(ctx, {x, g, x + 90, g + 22}, row.name, upper(row.name), accent);
    }
  }
  // The picture, when more than 70 points are left below the controls.
  if (generic_has_picture(ctx.device.type) && in.bottom - (g + 34) > 70)
    generic_picture(ctx, {in.left, g + 34, in.right, in.bottom}, accent);
}

void compressor_panel(const PanelCtx& ctx, Rect rect, DevicePanelState& st) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = ctx.device.bypass ? k_grey : theme::k_accent;
  const PanelLayout f = panel_frame(rect, 1);
  const double T = param_value(ctx, "threshold_db");
  const double R = param_value(ctx, "ratio");
  const double K = param_value(ctx, "knee_db");
  const double M = param_value(ctx, "makeup_db");
  const float x0 = f.graph.left, y0 = f.graph.top, x1 = f.graph.right, y1 = f.graph.bottom;
  const float S = std::max(std::min(y1 - 30 - y0, 0.42f * (x1 - x0)), 10.0f);
  constexpr double lo = -60, hi = 6;

  // Transfer graph: input along x, output along y, both −60..+6 dB.
  const Rect G{x0, y0, x0 + S, y1 - 30};
  const float px = G.width() / 66, py = G.height() / 66;  // points per dB
  const auto gx = [&](double db) { return G.left + static_cast<float>(db - lo) * px; };
  const auto gy = [&](double db) { return G.bottom - static_cast<float>(db - lo) * py; };
  fill(p, G, k_box, 4);
  p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
  for (double db = -48; db <= 0; db += 12) {
    const float lx = hairline_at(gx(db)), ly = hairline_at(gy(db));
    const Color c = db == 0 ? k_grid : k_grid_dim;
    p->AddLine(ImVec2(lx, G.top), ImVec2(lx, G.bottom), col(c));
    p->AddLine(ImVec2(G.left, ly), ImVec2(G.right, ly), col(c));
    pw::paint_text(p, pw::k_left_center, fmt::format("{:.0f}", db), k_grey, {lx + 3, G.bottom - 7}, 8,
                   theme::Face::mono);
  }
  p->AddLine(ImVec2(gx(lo), gy(lo)), ImVec2(gx(hi), gy(hi)), col(k_zero));  // unity
  const std::vector<Vec2> curve = comp_curve_point(G, lo, hi, T, R, K, M);
  fill_under(p, curve, G.bottom, col(accent, 40), col(accent, 5));
  polyline(p, curve, col(accent), 2);
  if (K > 0.2) polyline(p, knee_points(G, lo, hi, T, K, T, R, K, M), col(accent, 89), 4);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  const float reduction = tap ? std::max(tap->bin(0), 0.0f) : 0.0f;
  // The threshold: a strip over the full height, dragged sideways.
  const float tx = gx(T);
  const Control thr = sense_control("grab", ctx.device.id, "thr", {tx - 6, G.top, tx + 6, G.bottom});
  knob_response(ctx, thr, "threshold_db", knob_menu_1(px));
  const bool thr_hot = thr.hovered || thr.held;
  if (thr_hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  for (float y = G.top; y < G.bottom; y += 7)
    p->AddLine(ImVec2(hairline_at(tx), y), ImVec2(hairline_at(tx), std::min(y + 4, G.bottom)),
               col(accent, thr_hot ? 255 : 179), thr_hot ? 1.5f : 1.0f);
  // The label sits right of the line, or left of it where the graph's edge would cut it or the
  // curve, the ratio handle or its value would run through it (a high threshold puts them there).
  const Color thr_col{accent.r, accent.g, accent.b, 230};
  const Rect thr_cap = pw::caps(nullptr, pw::k_left_center, "THRESH", thr_col, {tx + 5, G.top + 30});
  const Vec2 rp{gx(3), gy(comp_curve_db(3, T, R, K, M))};
  const Rect ratio_text = pw::paint_text(nullptr, pw::k_right_center, fmt::format("{:.1f}:1", R), k_value,
                                         {rp.x - 9, rp.y + 12}, 9, theme::Face::mono);
  const auto meets = [&thr_cap](Rect r) {
    return r.left < thr_cap.right + 2 && r.right > thr_cap.left - 2 && r.top < thr_cap.bottom + 2 &&
           r.bottom > thr_cap.top - 2;
  };
  bool crowded =
      thr_cap.right > G.right - 3 || meets(ratio_text) || meets({rp.x - 9, rp.y - 9, rp.x + 9, rp.y + 9});
  for (float x = thr_cap.left; !crowded && x <= thr_cap.right; x += 2) {
    const float y = gy(comp_curve_db(lo + (x - G.left) / px, T, R, K, M));
    crowded = y > thr_cap.top - 3 && y < thr_cap.bottom + 3;
  }
  if (crowded)
    pw::caps(p, pw::k_right_center, "THRESH", thr_col, {tx - 5, G.top + 30});
  else
    pw::caps(p, pw::k_left_center, "THRESH", thr_col, {tx + 5, G.top + 30});
  // The knee: dragged sideways from where the knee starts.
  const double knee_in = T - K / 2;
  const Vec2 kp{gx(knee_in), gy(comp_curve_db(knee_in, T, R, K, M))};
  const Control knee = sense_control("grab", ctx.device.id, "knee", {kp.x - 8, kp.y - 8, kp.x + 8, kp.y + 8});
  knob_response(ctx, knee, "knee_db", knob_menu_2(px));
  const bool knee_hot = knee.hovered || knee.held;
  if (knee_hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (knee_hot || std::fabs(kp.x - tx) > 8) paint_handle(accent, knee_hot, kp);
  // The ratio: dragged up and down at +3 dB in (rp, above).
  const Control ratio =
      sense_control("grab", ctx.device.id, "ratio", {rp.x - 9, rp.y - 9, rp.x + 9, rp.y + 9});
  knob_response(ctx, ratio, "ratio", knob_menu_3(T, py));
  const bool ratio_hot = ratio.hovered || ratio.held;
  if (ratio_hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  paint_handle(accent, ratio_hot, rp);
  pw::paint_text(p, pw::k_right_center, fmt::format("{:.1f}:1", R), k_value, {rp.x - 9, rp.y + 12}, 9,
                 theme::Face::mono);
  p->PopClipRect();
  graph_frame(p, G);
  const Rect cap = pw::caps(p, pw::k_left_center, "TRANSFER", k_grey, {G.left + 8, G.top + 10});
  const float unit_w = pw::text_width("out / in dB", 9, theme::Face::mono);
  if (G.right - 8 - unit_w >= cap.right + 14)
    pw::paint_text(p, pw::k_right_center, "out / in dB", k_grey, {G.right - 8, G.top + 10}, 9,
                   theme::Face::mono);
  // The operating point, over the handles: the detector level and the reduction applied to
  // it now.
  if (tap != nullptr) {
    const bool keyed = ctx.device.sidechain.has_value() && tap->ring_count() >= 4;
    const TracePlot plot{tap, {}, 4};
    const double L = to_db(static_cast<float>(trace_peak(plot, keyed ? 3 : 0)));
    if (L > lo) {
      p->PushClipRect(ImVec2(G.left + 1, G.top + 1), ImVec2(G.right - 1, G.bottom - 1), true);
      p->AddLine(ImVec2(gx(L), gy(L + M)), ImVec2(gx(L), gy(L - reduction + M)), col(k_warn), 2);
      p->AddCircleFilled(ImVec2(gx(L), gy(L - reduction + M)), 4, IM_COL32(255, 255, 255, 255));
      p->PopClipRect();
    }
  }

  // History: input, output and gain reduction, with a second threshold handle.
  const Rect H{x0 + S + 8, y0, x1 - 42, y1 - 30};
  if (H.width() > 20) {
    dynamics_meters(H, tap, ctx.device.sidechain.has_value(), -60);
    const Rect plot{H.left, H.top + 21, H.right, H.bottom};
    const float hpy = plot.height() / 66;
    const float ty = plot.bottom - static_cast<float>(std::clamp(T - lo, 0.0, 66.0)) * hpy;
    const Control thr_h = sense_control("grab", ctx.device.id, "thr_h", {H.left, ty - 6, H.right, ty + 6});
    knob_response(ctx, thr_h, "threshold_db", knob_menu_4(hpy));
    const bool hot = thr_h.hovered || thr_h.held;
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // Inside the history's outline, which stays on top.
    p->PushClipRect(ImVec2(H.left + 1, H.top + 1), ImVec2(H.right - 1, H.bottom - 1), true);
    for (float x = H.left; x < H.right; x += 7)
      p->AddLine(ImVec2(x, hairline_at(ty)), ImVec2(std::min(x + 4, H.right), hairline_at(ty)),
                 col(accent, hot ? 255 : 179), hot ? 1.5f : 1.0f);
    pw::paint_text(p, pw::k_left_center, kit::show(units::k_db, T), accent, {H.left + 8, ty - 7}, 9,
                   theme::Face::mono);
    p->PopClipRect();
  }
  // Gain-reduction badge.
  st.held_level = reduction;
  paint_gr_badge({x1 - 34, y0, x1, y1 - 30}, reduction, 24);
  // The side-chain key with its detector controls, along the bottom.
  sidechain::sidechain_key(ctx, {x0, y1 - 22, x1, y1}, true);

  // The knob row.
  static constexpr std::pair<const char*, const char*> k_knobs[] = {{"threshold_db", "THRESHOLD"},
                                                                    {"ratio", "RATIO"},
                                                                    {"attack_ms", "ATTACK"},
                                                                    {"release_ms", "RELEASE"},
                                                                    {"knee_db", "KNEE"},
                                                                    {"makeup_db", "MAKE-UP"},
                                                                    {"mix", "MIX"}};
  knob_row(ctx, first_knob_row(f), k_knobs, accent, f.knob_size);
}

}  // namespace app::inspector::panels
