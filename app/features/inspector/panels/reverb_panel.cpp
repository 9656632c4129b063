// The reverb's panel: how its tail decays (lows and highs apart, with the early reflections
// and the pre-delay) on a time axis sized to the decay, the algorithm, the output level and
// the tail's movement while playing, and its parameters as knobs with a synced pre-delay.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/curves.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/meters.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/features/inspector/space/graph_cache.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "engine/dsp/space/timing.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"

namespace app::inspector::panels {
namespace {

namespace pw = ::panels::widgets;
using namespace kit;

constexpr Color k_reverb = theme::rgb(0x9a, 0x7b, 0xd8);

// The parameters in the order they enter the picture's key.
constexpr const char* k_reverb_params[] = {
    "size",    "damping",       "predelay_ms", "low_cut",   "width",    "mix",   "algo",
    "decay_s", "predelay_sync", "high_cut",    "mod_depth", "mod_rate", "early", "duck"};

}  // namespace

double reverb_window(double predelay, double low_decay) noexcept {
  static constexpr double k_windows[] = {0.5, 0.75, 1,  1.25, 1.5, 2,  2.5, 3,  4,  5,  6,   8,
                                         10,  12,   15, 20,   25,  30, 40,  50, 60, 80, 100, 120};
  const double b = predelay + low_decay * 1.15;
  for (double w : k_windows)
    if (w >= b) return w;
  return 120;
}

double reverb_tick_step(double window) noexcept {
  if (window <= 1) return 0.1;
  if (window <= 2) return 0.25;
  if (window <= 4) return 0.5;
  if (window <= 10) return 1;
  if (window <= 30) return 5;
  return window <= 60 ? 10 : 20;
}

std::vector<std::string> reverb_tick_labels(double window) {
  const double step = reverb_tick_step(window);
  std::vector<std::string> out;
  for (int i = 0; i * step < window - 0.001; ++i)
    out.push_back(step < 1 ? fmt::format("{:.1f} s", i * step) : fmt::format("{:.0f} s", i * step));
  return out;
}

void reverb_panel(const PanelCtx& ctx, Rect rect, DevicePanelState&) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Color accent = accent_of(ctx, k_reverb);
  const TimePanelLayout l = time_panel_layout(rect);
  const Rect G = l.graph;
  const float h = G.height();
  graph_fill(p, G);

  // The settings, then the tempo and the sample rate: the decay times are worked out at the
  // project's rate, so the picture is made again when the rate changes.
  double values[std::size(k_reverb_params) + 2];
  const dsp::ParamMap params = param_values(ctx, k_reverb_params, values);
  const double bpm = tempo_now(ctx);
  const double rate = std::max(ctx.snapshot.project.sample_rate, 1.0);
  values[std::size(k_reverb_params)] = bpm;
  values[std::size(k_reverb_params) + 1] = rate;
  const int algo = static_cast<int>(std::clamp(std::round(values[6]), 0.0, 5.0));
  // The decay times and the pre-delay come back from the picture while what shapes it stays.
  const std::uint64_t key = color::id_of_name_index(ctx.device.id, 1);
  const std::uint64_t fingerprint = space::graph_key(values, G, ctx.device.bypass);
  double low = 0, high = 0, predelay = 0;
  if (const auto kept =
          space::graph_cache_has(key, fingerprint) == 0 ? space::graph_cache_get(key) : std::nullopt) {
    low = (*kept)[0], high = (*kept)[1], predelay = (*kept)[2];
  } else {
    low = dsp::space::rt60(params, static_cast<float>(rate), 250);
    high = dsp::space::rt60(params, static_cast<float>(rate), 6000);
    predelay = dsp::space::predelay_secs(params, bpm);
  }
  const double window = reverb_window(predelay, low);
  const dsp::tap::FxTap* tap = tap_of(ctx);
  // A bypassed reverb runs no more, so its tap holds its last readings: nothing live to show.
  const bool live = is_live(ctx) && tap != nullptr;
  const double ducking = live ? tap->bin(0) : 0.0;

  // 1. The algorithm row.
  const float row_top = h < 170 ? G.top + 5 : G.top + 26;
  static const std::string k_algos[] = {"Plate", "Hall", "Room", "Chamber", "Space", "Classic"};
  const std::uint32_t lit = algo == 0 ? 5 : static_cast<std::uint32_t>(algo - 1);
  if (auto pick = segment_picker("verb_algo\x1f" + ctx.device.id,
                                 {G.left + 8, row_top, G.right - 8, row_top + 20}, k_algos, lit, accent))
    set_param(ctx, nlohmann::json{{"algo", *pick == 5 ? 0u : *pick + 1}});

  // 2-3. The plot and its decay picture, remade only when what shapes it changes.
  const Rect P{G.left + 10, row_top + 20 + (h < 170 ? 6.0f : 10.0f), G.right - 34, G.bottom - 16};
  space::reverb_graph(key, fingerprint, params, low, high, predelay, window, P, G, accent, p);

  // 4. The output meter, and over the tail its movement and the output level while playing.
  double level_db = -100;
  if (live) {
    const Rect bar{G.right - 26, P.top, G.right - 20, P.bottom};
    p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), col(k_meter_track), 2);
    const TracePlot plot{tap, {}, 4};
    level_db = 20 * std::log10(std::max(trace_peak(plot, 1), 1e-7));
    const float top =
        P.top +
        static_cast<float>(std::clamp(std::min(std::max(level_db, -60.0), 0.0) / -60, 0.0, 1.0)) * P.height();
    p->AddRectFilled(ImVec2(bar.left, top), ImVec2(bar.right, bar.bottom), col(accent), 2);
  }
  space::reverb_live_marks(key, live && algo != 0 ? values[10] : 0.0, live ? tap->bin(1) : 0.0, level_db, P,
                           p);
  // 5. Time ticks.
  const double step = reverb_tick_step(window);
  const std::vector<std::string> ticks = reverb_tick_labels(window);
  for (std::size_t i = 0; i < ticks.size(); ++i)
    pw::paint_text(
        p, pw::k_left_center, ticks[i], k_caption,
        {P.left + static_cast<float>(std::min(i * step / window, 1.0)) * P.width() + 3, G.bottom - 8}, 8.5f);
  // 6. Level labels.
  if (h >= 170) {
    pw::paint_text(p, pw::k_right_center, "-20", k_caption, {P.right - 2, P.top + P.height() / 3 - 6.5f},
                   8.5f);
    pw::paint_text(p, pw::k_right_center, "-40", k_caption, {P.right - 2, P.top + 2 * P.height() / 3 - 6.5f},
                   8.5f);
  }
  // 7. Texts.
  const bool ducked = live && ducking > 0.3;
  const std::string status = ducked ? fmt::format("ducking -{:.0f} dB", ducking)
                                    : fmt::format("pre-delay {:.0f} ms", predelay * 1000);
  if (h < 170) {
    const std::string highs = "highs " + fmt_secs(high);
    pw::paint_text(p, pw::k_right_center, highs, k_teal, {P.right - 4, P.top + 6}, 9);
    pw::paint_text(p, pw::k_right_center, "lows " + fmt_secs(low), accent,
                   {P.right - 4 - pw::text_width(highs, 9) - 10, P.top + 6}, 9);
  } else {
    const std::string lows = "LOWS " + fmt_secs(low), highs = "HIGHS " + fmt_secs(high);
    const CaptionChip chips[] = {{lows.c_str(), accent}, {highs.c_str(), k_teal}};
    caption_row(G, "DECAY", chips, status, ducked ? k_warn : k_value);
  }
  // 8. The frame.
  graph_frame(p, G);

  // 9. Knob row 1: DECAY, PRE-DELAY and MIX at the left, the pre-delay sync block at the right.
  const float W = l.row1.width();
  const float block = std::min(W * (l.wide ? 0.34f : 0.4f), 300.0f);
  const float u = std::min((W - block - 20) / 3, l.big + 90);
  const float y1 = l.row1.top + l.big / 2 + 6;
  const float x0 = l.row1.left + 10;
  if (algo != 0)
    small_knob(ctx, "decay_s", "DECAY", accent, k_log, &fmt_secs, true, x0 + u / 2, y1, l.big);
  else
    small_knob(ctx, "size", "DECAY (SIZE)", accent, k_linear, &fmt_pct, true, x0 + u / 2, y1, l.big);
  static constexpr NoteChoice k_choices[] = {
      {0, "Free"}, {0.0625, "1/64"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}};
  sync_or_free_knob(ctx, "predelay_sync", "predelay_ms", "PRE-DELAY", accent, k_choices, 1, &fmt_ms,
                    x0 + u * 1.5f, y1, l.big);
  small_knob(ctx, "mix", "MIX", accent, k_linear, &fmt_pct, true, x0 + u * 2.5f, y1, l.big);
  const float bl = x0 + u * 3 + 10;
  pw::caps(p, pw::k_left_center, "PRE-DELAY SYNC", k_caption, {bl + 1, l.row1.top + 7});
  sync_picker(ctx, {bl, l.row1.top + 16, l.row1.right - 10, l.row1.bottom - 8}, accent, "predelay_sync",
              k_choices, 1, "predelay_ms", std::clamp(predelay * 1000, 0.0, 500.0));

  // 10. Knob row 2: nine small knobs; short captions below 78 points a knob.
  struct Small {
    const char* key;
    const char* caption;
    const char* short_caption;
    std::uint8_t scale;
    std::string (*format)(double);
    bool classic_unused;
  };
  static constexpr Small k_row2[] = {{"size", "SIZE", "SIZE", k_linear, &fmt_pct, false},
                                     {"damping", "DAMPING", "DAMP", k_linear, &fmt_pct, false},
                                     {"low_cut", "LOW CUT", "LO CUT", k_log, &kit::fmt_hz, false},
                                     {"high_cut", "HIGH CUT", "HI CUT", k_log, &kit::fmt_hz, false},
                                     {"mod_depth", "MOVEMENT", "MOVE", k_linear, &fmt_pct, true},
                                     {"mod_rate", "SPEED", "SPEED", k_log, &fmt_hz2, true},
                                     {"early", "EARLY", "EARLY", k_linear, &fmt_early, true},
                                     {"width", "WIDTH", "WIDTH", k_linear, &fmt_width_pct, false},
                                     {"duck", "DUCK", "DUCK", k_linear, &fmt_pct, false}};
  const float W2 = l.row2.width();
  const bool short_captions = W2 / 9 < 78;
  const float u2 = std::min(W2 / 9, l.small + 70);
  const float left2 = l.row2.left + (W2 - u2 * 9) / 2;
  for (std::size_t i = 0; i < std::size(k_row2); ++i) {
    const Small& k = k_row2[i];
    small_knob(ctx, k.key, short_captions ? k.short_caption : k.caption,
               algo == 0 && k.classic_unused ? k_caption : accent, k.scale, k.format, false,
               left2 + u2 * (static_cast<float>(i) + 0.5f), l.row2.top + l.small / 2 + 6, l.small);
  }
}

}  // namespace app::inspector::panels
