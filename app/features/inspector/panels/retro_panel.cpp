/*
 * Draws the Retro device's six module cards and its strip of global controls, and works out the
 * small curve each card shows. RetroPanel::draw reads the shared settings once into a RetroInputs,
 * then rewrites its amount for each card in turn. A card's points come from retro_picture through
 * a cache, except that SPACE is drawn directly and WOBBLE follows the tap's pitch history while it
 * is active and playing. The card index ties it together: the table's order, the cases in
 * retro_picture and the tests in draw all have to agree on it.
 */
#include "app/features/inspector/panels/retro_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/colour_kit.h"
#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/inspector/param_units.h"
#include "engine/dsp/biquad.h"
#include "engine/dsp/color/retro.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "panels/widgets.h"

namespace app::inspector::panels {

namespace {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;

struct RetroCard {
  const char* caption;
  const char* key;
  Color colour;
};
// The position in this table is the card number that retro_picture switches on and draw tests, so
// reordering the rows would give modules each other's pictures.
constexpr RetroCard k_retro_cards[] = {{"NOISE", "noise", theme::rgb(0xd9, 0x8a, 0xc0)},
                                       {"WOBBLE", "wobble", theme::rgb(0x5b, 0x8d, 0xef)},
                                       {"DISTORT", "distort", theme::rgb(0xd4, 0x6a, 0x6a)},
                                       {"DIGITAL", "digital", theme::rgb(0x4f, 0xb3, 0xc8)},
                                       {"SPACE", "space", theme::rgb(0x9a, 0x7b, 0xd8)},
                                       {"MAGNETIC", "magnetic", theme::rgb(0xe3, 0xa5, 0x45)}};

}  // namespace

const char* retro_noise_word(int type) noexcept {
  static constexpr const char* k_words[] = {"VINYL", "HISS", "HUM 50", "HUM 60"};
  // Out-of-range types take the nearest word: -1 reads as VINYL and 9 as HUM 60.
  return k_words[std::clamp(type, 0, 3)];
}

// Depends on nothing but its arguments, which is what lets draw keep the result until they change.
// Card 4 and unknown numbers return no points. y grows downward, so positive values are subtracted
// from the centre line.
std::vector<Vec2> retro_picture(int card, const RetroInputs& in, Rect r) {
  const double a = in.amount;
  const float cy = r.center().y, w = r.width(), h = r.height();
  std::vector<Vec2> pts;
  switch (card) {
    case 0: {  // noise: a fixed seed, so the same inputs draw the same trace
      const int n = static_cast<int>(w);
      // The seed must not be 0: the shifts and exclusive-ors below would then return 0 for ever.
      std::uint32_t x = 0x12345678u;
      const auto draw = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The top 24 bits, scaled to run from -1 to just under 1.
        return static_cast<double>(x >> 8) * std::pow(2.0, -23) - 1;
      };
      // The trace keeps a quarter of its height at amount 0 and reaches 45% of the rectangle at 1.
      // For a height of 40 and an amount of 0.4 it is 9.9 pixels.
      const double k = 0.45 * h * (0.75 * std::min(a, 1.0) + 0.25);
      for (int i = 0; i < n; ++i) {
        double f = 0;
        if (in.noise_type == 0) {
          const double u1 = draw(), u2 = draw();
          // A crackle when the first draw passes the threshold, which 3.5% of points do at amount
          // 0 and 7.5% at 1. It is 0.5 to 1 tall with the second draw's sign; the other points are
          // faint noise. The third draw is taken for crackles alone, so changing the amount also
          // shifts the sequence after them.
          f = u1 > 0.93 - 0.08 * a ? std::copysign(0.5 + 0.5 * std::fabs(draw()), u2) : 0.08 * u2;
        } else if (in.noise_type == 1) {
          f = 0.45 * draw();
        } else {
          // 3 and 3.6 cycles across the picture keep the 50 to 60 ratio of the two hums.
          const double phi = 2 * std::numbers::pi * i / n * (in.noise_type == 2 ? 3.0 : 3.6);
          f = 0.6 * std::sin(phi) + 0.25 * std::sin(2 * phi) + 0.12 * std::sin(3 * phi);
        }
        pts.push_back(
            {r.left + w * static_cast<float>(i) / static_cast<float>(n), cy - static_cast<float>(f * k)});
      }
      break;
    }
    case 1: {  // wobble: 2.5 s of wow and flutter
      // Four points a pixel, because the curve can swing several times within a few pixels.
      const int n = 4 * static_cast<int>(w);
      const double rr = in.wobble_rate;
      for (int i = 0; i <= n; ++i) {
        const double t = 2.5 * i / std::max(n, 1);
        // Two cosines: a fixed one at about 6.3 Hz and one at the wobble rate whose height grows
        // with that rate. At amount 1 and t = 0, a rate of 0.6 gives 0.79, while a rate of 1 gives
        // 1.17 and is clipped to 1. The divisor of 30 matches the live trace in draw.
        const double v = a *
                         (6.852002 * std::cos(39.584068 * t) +
                          1.731 * 16.33628 * rr * std::cos(2 * std::numbers::pi * rr * t)) /
                         30;
        pts.push_back({r.left + static_cast<float>(i) / 4,
                       cy - 0.45f * h * static_cast<float>(std::clamp(v, -1.0, 1.0))});
      }
      break;
    }
    case 2: {  // distort
      // Drive and its make-down gain. At amount 0 both are 1 and the curve is the straight
      // diagonal. At 0.5 the drive is 4 and the gain 0.354, so a full-scale input comes out near
      // 0.68.
      const double k = 12 * a * a + 1, g = std::pow(k, -0.75);
      for (int i = 0; i <= 60; ++i) {
        const double c = 2.0 * i / 60 - 1;
        const double v = std::clamp((1 - a) * c + a * std::tanh(k * c) * g, -1.1, 1.1);
        pts.push_back(
            {r.center().x + 0.45f * w * static_cast<float>(c), cy - 0.42f * h * static_cast<float>(v)});
      }
      break;
    }
    case 3: {  // digital: held and quantised samples of a sine
      const int n = static_cast<int>(w);
      // `step` is how many 48 kHz samples each value is held, and `q` the number of levels on one
      // side of zero. 12000 Hz gives 4 samples and 10 bits give 512 levels. Rates of 48000 and
      // above hold for a single sample, and the floor of 100 keeps the division defined.
      const double step = std::max(48000 / std::max(in.rate_hz, 100.0), 1.0), q = std::pow(2.0, in.bits - 1);
      for (int i = 0; i <= n; ++i) {
        // 96 samples span the picture, two periods of a 48-sample sine.
        const double s = 96.0 * i / std::max(n, 1);
        // Sample 10 with a step of 4 takes the sine at sample 8, which is 0.866; scaled by 0.9 and
        // rounded to 512 levels it becomes 399/512. The amount then blends it with the smooth
        // sine.
        const double held = std::sin(2 * std::numbers::pi * step * std::floor(s / step) / 48);
        const double v =
            (1 - a) * 0.9 * std::sin(2 * std::numbers::pi * s / 48) + a * std::round(q * 0.9 * held) / q;
        // Lower than the other pictures: the bits and rate sit in the card's corners.
        pts.push_back({r.left + static_cast<float>(i), cy - 0.36f * h * static_cast<float>(v)});
      }
      break;
    }
    case 5: {  // magnetic: the device's head bump and top loss
      const dsp::color::retro::MagneticDesign d = dsp::color::retro::magnetic_design(static_cast<float>(a));
      dsp::Biquad bump, top;
      // Both filters are designed at 48 kHz, and biquad_db below has to be given the same rate for
      // the response to match.
      bump.set(dsp::BiquadKind::Peak, 48000, d.bump_hz, d.bump_q, d.bump_db);
      top.set(dsp::BiquadKind::LowPass, 48000, d.top_hz, d.top_q, 0);
      const int n = static_cast<int>(w);
      for (int i = 0; i <= n; ++i) {
        const double f = 20 * std::pow(1000.0, static_cast<double>(i) / std::max(n, 1));
        // Decibels of filters in series add up. The centre line is 0 dB and 12 dB either way fills
        // the 45% swing, so 6 dB reaches half of it.
        const double db = biquad_db(bump, 48000, f) + biquad_db(top, 48000, f);
        pts.push_back({r.left + static_cast<float>(i),
                       cy - 0.45f * h * static_cast<float>(std::clamp(db / 12, -1.0, 1.0))});
      }
      break;
    }
    default:
      break;
  }
  return pts;
}

void RetroPanel::draw(const FxFrame& f) {
  const PanelCtx& ctx = f.ctx;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const PanelLayout fr = panel_frame(f.rect, 1);
  const float x0 = fr.graph.left, y0 = fr.graph.top, x1 = fr.graph.right, y1 = fr.graph.bottom;
  static constexpr const char* k_keys[] = {"magnitude", "noise_type", "wobble_rate_hz", "bits", "rate_hz"};
  // Filled in the order of k_keys, so g[0] is the master amount and the indexes below move with
  // that list.
  double g[5] = {};
  kit::param_values(ctx, k_keys, g);
  RetroInputs in;
  in.noise_type = static_cast<int>(std::clamp(std::round(g[1]), 0.0, 3.0));
  in.wobble_rate = g[2];
  in.bits = g[3];
  in.rate_hz = g[4];
  const bool playing = f.ctx.snapshot.transport.playing;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // Six cards share the width less five gaps of 6: a graph 630 wide gives cards of 100.
  const float cw = ((x1 - x0) - 30) / 6, ks = fr.knob_size;
  for (int k = 0; k < 6; ++k) {
    const RetroCard& card = k_retro_cards[k];
    const Rect C{x0 + static_cast<float>(k) * (cw + 6), y0, x0 + static_cast<float>(k) * (cw + 6) + cw, y1};
    // Has to come before the picture, the fingerprint and the active test of the same card, since
    // all three read it.
    in.amount = param_value(ctx, card.key) * g[0];
    const bool active = in.amount > 0.001 && !ctx.device.bypass;
    const ImU32 line = active ? kit::col(card.colour, 242) : kit::col(kit::k_caption, 127);
    p->AddRectFilled(ImVec2(C.left, C.top), ImVec2(C.right, C.bottom), kit::col(kit::k_box), 4);
    if (active)
      p->AddRectFilled(ImVec2(C.left, C.top), ImVec2(C.right, C.top + 3), kit::col(card.colour, 216), 4,
                       ImDrawFlags_RoundCornersTop);
    pw::caps(p, pw::k_left_center, card.caption, active ? card.colour : kit::k_value, {C.left + 8, y0 + 13});
    // A knob takes at most 42% of its card's width, so narrow cards shrink it below the layout's
    // size.
    const float kk = std::min(ks, 0.42f * cw);
    param_knob(ctx, card.key, k == 0 ? retro_noise_word(in.noise_type) : "AMOUNT", card.colour, &fmt_pct,
               C.center().x, y1 - kk / 2 - 30, kk);
    // The picture ends 10 above the knob's top, and a card too short for more than 12 of height
    // goes without one. The clip is pushed and popped inside that same branch to stay balanced.
    const Rect P{C.left + 6, y0 + 24, C.right - 6, y1 - kk - 40};
    if (P.height() > 12) {
      p->AddRectFilled(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), IM_COL32(0x0b, 0x0b, 0x0d, 153), 2);
      p->PushClipRect(ImVec2(P.left, P.top), ImVec2(P.right, P.bottom), true);
      const float cy = P.center().y;
      if (k == 1 || k == 5)
        p->AddLine(ImVec2(P.left, kit::hairline_at(cy)), ImVec2(P.right, kit::hairline_at(cy)),
                   kit::col(kit::k_grid));
      if (k == 2) p->AddLine(ImVec2(P.left, P.bottom), ImVec2(P.right, P.top), kit::col(kit::k_grid));
      const bool live_wobble = k == 1 && active && playing;
      if (k == 4) {
        // Space: sixteen reflections dying away, drawn directly.
        const float bw = P.width() / 16;
        for (int j = 0; j < 16; ++j) {
          // Each bar is about 73% of the one before. Amount 0 still leaves the first at a quarter
          // of the height.
          const float bh = (P.height() - 6) * std::exp(-static_cast<float>(j) / 3.2f) *
                           static_cast<float>(0.75 * std::min(in.amount, 1.0) + 0.25);
          const Color c = active ? card.colour : kit::k_caption;
          p->AddRectFilled(ImVec2(P.left + bw * static_cast<float>(j) + 1, P.bottom - 2 - bh),
                           ImVec2(P.left + bw * static_cast<float>(j + 1) - 1, P.bottom - 2),
                           kit::col(c, j == 0 ? 229 : 140), 1);
        }
      } else if (!live_wobble) {
        // Everything retro_picture reads has to be listed, with the rectangle added below; a
        // setting left out would leave an old picture standing. Colours are not needed, as the
        // points carry none.
        const float inputs[] = {static_cast<float>(k),
                                static_cast<float>(in.amount),
                                static_cast<float>(in.noise_type),
                                static_cast<float>(in.wobble_rate),
                                static_cast<float>(in.bits),
                                static_cast<float>(in.rate_hz)};
        // The 20 + k gives each card of each device its own cache entry, and the counter moves
        // only when a picture is really made.
        const std::vector<Vec2> points = color::cached_points(color::id_of_name_index(ctx.device.id, 20 + k),
                                                              color::picture_fingerprint(inputs, P), [&] {
                                                                ++computed_;
                                                                return retro_picture(k, in, P);
                                                              });
        const ImU32 c = k == 0 ? (active ? kit::col(card.colour, 229) : kit::col(kit::k_caption, 102)) : line;
        kit::polyline(p, points, c, k == 0 ? 1.0f : 1.5f);
      } else if (tap != nullptr && tap->ring_count() > 0) {
        // The live pitch history, oldest first.
        const dsp::tap::Ring& ring = tap->ring(0);
        const std::uint64_t pos = ring.pos();
        std::vector<Vec2> pts;
        for (std::uint64_t i = 0; i < 160; ++i) {
          const std::uint64_t idx = pos + i;
          // The comparison comes before the subtraction because the positions are unsigned and
          // would wrap. After 100 writes the first 60 points are 0, point 60 reads entry 0 and
          // point 159 reads entry 99.
          const float v = pos + i >= 160 ? ring.at(idx - 160) : 0.0f;
          // 30 either way spans the whole picture: a reading of 15 stands three quarters of the
          // way up.
          pts.push_back({P.left + P.width() * static_cast<float>(i) / 159,
                         P.bottom - P.height() * (0.5f * std::clamp(v / 30, -1.0f, 1.0f) + 0.5f)});
        }
        kit::polyline(p, pts, line, 1.5f);
        pw::paint_text(p, pw::k_right_center, fmt::format("{:+.0f} ct", tap->bin(0)), kit::k_value,
                       {P.right - 3, P.bottom - 7}, 8.5f, theme::Face::mono);
      }
      if (k == 1)
        pw::paint_text(p, pw::k_left_center, fmt::format("{:.1f} Hz", in.wobble_rate), kit::k_caption,
                       {P.left + 3, P.top + 7}, 8.5f, theme::Face::mono);
      if (k == 3) {
        pw::paint_text(p, pw::k_left_center, fmt_bits(in.bits), kit::k_caption, {P.left + 3, P.top + 7}, 8.5f,
                       theme::Face::mono);
        pw::paint_text(p, pw::k_right_center, kit::fmt_hz(in.rate_hz), kit::k_caption,
                       {P.right - 3, P.bottom - 7}, 8.5f, theme::Face::mono);
      }
      if (k == 5 && active && playing && tap != nullptr) {
        // The bar hangs from the top by how far the tap's reading is under 1: 0.8 fills a fifth.
        // Differences up to 0.02 are not shown.
        const float d = 1 - tap->bin(1);
        if (d > 0.02f)
          p->AddRectFilled(ImVec2(P.right - 6, P.top + 2),
                           ImVec2(P.right - 2, P.top + 2 + (P.height() - 4) * d), kit::col(kit::k_warn), 1);
      }
      p->PopClipRect();
    }
    if (k == 0 && active && playing && tap != nullptr && tap->bin(2) > 1e-5f)
      p->AddCircleFilled(ImVec2(C.right - 10, y0 + 13), 3.5f, kit::col(card.colour));
    // On whole pixels, though the cards' width is seldom a whole number.
    kit::graph_frame(p, C);
  }
  // The strip: the noise type and the seven global knobs.
  const float kx0 = fr.knobs.left, kx1 = fr.knobs.right, ry = fr.knobs.top + 8;
  const Rect menu{kx0 + 10, ry + ks / 2 - 9, kx0 + 106, ry + ks / 2 + 13};
  static const std::vector<std::string> k_types = {"Vinyl crackle", "Tape hiss", "Hum 50 Hz", "Hum 60 Hz"};
  // The device's id is part of the menu's key, which keeps two Retro panels apart. The pick is
  // sent as an edit, so this frame's cards still show the old type.
  if (auto k = kit::dropdown("rnoise\x1f" + ctx.device.id, menu, k_types,
                             static_cast<std::size_t>(in.noise_type), k_retro_cards[0].colour))
    send_edits(f, {{"noise_type", static_cast<double>(*k)}});
  pw::caps(p, pw::k_left_center, "NOISE TYPE", kit::k_caption, {menu.left + 1, menu.top - 8});
  struct Knob {
    const char* key;
    const char* label;
    std::string (*format)(double);
  };
  static constexpr Knob k_knobs[] = {{"wobble_rate_hz", "WOW", nullptr}, {"bits", "BITS", &fmt_bits},
                                     {"rate_hz", "RATE", nullptr},       {"tone", "TONE", &fmt_tone},
                                     {"magnitude", "MASTER", &fmt_pct},  {"mix", "MIX", &fmt_pct},
                                     {"output_db", "OUTPUT", nullptr}};
  const float slot = (kx1 - (menu.right + 8)) / 7;
  for (int i = 0; i < 7; ++i) {
    const Knob& k = k_knobs[i];
    // Stays empty for knobs with no formatter of their own in the table.
    Formatter format;
    if (k.format != nullptr) format = k.format;
    param_knob(ctx, k.key, k.label, i < 3 ? kit::k_value : kit::k_amber, format,
               menu.right + 8 + slot * (static_cast<float>(i) + 0.5f), ry + 0.4f * ks + 2, 0.8f * ks);
  }
}

}  // namespace app::inspector::panels
