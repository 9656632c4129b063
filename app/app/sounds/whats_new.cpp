/*
 * Shows the what's-new card and fades it in and out. One shared flag, `news.shown`, says whether
 * the card is wanted; the toggle and the "Got it" button only change that flag. The per-frame step
 * moves the fade value `t` towards it, places a borderless window accordingly and has the card
 * painted inside. The card therefore stays on screen for a few frames after it is dismissed.
 */
#include "app/app/sounds/whats_new.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::sounds_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr float k_w = 380, k_h = 408, k_fade = 0.14f;
constexpr theme::Color k_fill = theme::rgb(0x24, 0x27, 0x2c), k_outline = theme::rgb(0x3a, 0x3f, 0x46);

}  // namespace

const std::array<NewsItem, 6>& news_items() {
  // NewsItem holds string views, so this built text has to be static too and outlive the table.
  // Both are made on the first call, and the split shortcut keeps the text it had then.
  static const std::string keyboard_map =
      "Hold ? to see every shortcut. Solo is S and split is now " + shortcuts::shortcut_text("split") + ".";
  static const std::array<NewsItem, 6> items{{
      {"Sound browser",
       "Instruments, presets, kits, effects, chains, beats and your own files in one place. Click to hear, "
       "double-click or drag to use."},
      {"Step grid",
       "Program drums on a grid with velocity and swing. It writes ordinary MIDI, so the piano roll shows "
       "the same "
       "notes."},
      {"Tracks that are ready",
       "New drum, instrument and audio tracks arrive with a sound, an input and, for drums, a beat."},
      {"Record now", "One key arms a track, counts in a bar and rolls."},
      {"Command palette", "Run any action, add any sound, jump to any track by typing its name."},
      {"One keyboard map", keyboard_map},
  }};
  return items;
}

void toggle_whats_new(app::App& app) { app.shared_views.news.shown = !app.shared_views.news.shown; }

bool whats_new_shown(app::App& app) { return app.shared_views.news.shown; }

void whats_new_step(const views::ViewIo& io) {
  // The card's visibility follows the flag over 0.14 s.
  views::NewsShared& s = io.shared.news;
  // At 60 frames a second a step is about 0.0167 / 0.14 = 0.12, so a full fade takes nine frames.
  const float step = static_cast<float>(io.snap.dt) / k_fade;
  s.t = std::clamp(s.t + (s.shown ? step : -step), 0.0f, 1.0f);
  if (s.t <= 0) return;
  // Repaints are requested only in mid-fade; a card fully shown needs no further frames of its
  // own.
  if (s.t < 1) io.sink.request_repaint();
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float u = 1 - s.t;
  // The cubed remainder makes the card settle gently: 8 pixels low at the start, 1 pixel at t =
  // 0.5, 0 at the end.
  const float x = vp->WorkPos.x + 12, y = vp->WorkPos.y + vp->WorkSize.y - 30 - k_h + 8 * u * u * u;
  ImGui::SetNextWindowPos(ImVec2(x, y));
  ImGui::SetNextWindowSize(ImVec2(k_w, k_h));
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, s.t);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 0));
  ImGui::Begin("news_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  whats_new_cards(io, {x, y, x + k_w, y + k_h});
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

void whats_new_cards(const views::ViewIo& io, panels::Rect a) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  // The shadow reaches beyond the card's window, whose clip rectangle would cut it off.
  p->PushClipRectFullScreen();
  widgets::soft_shadow(p, ImVec2(a.left, a.top), ImVec2(a.right, a.bottom), {ImVec2(0, 6), 18, 0, 140, 9});
  p->PopClipRect();
  p->AddRectFilled(ImVec2(a.left, a.top), ImVec2(a.right, a.bottom), theme::packed(k_fill), 9);
  widgets::hairline_outline(p, a, theme::packed(k_outline), 9);
  ::panels::widgets::paint_text(p, pw::k_left_center, "What's new", theme::k_text, {a.left + 18, a.top + 24},
                                14, 600);
  float y = a.top + 46;
  for (const NewsItem& item : news_items()) {
    p->AddCircleFilled(ImVec2(a.left + 22, y + 8), 2.5f, theme::packed(theme::k_accent));
    ::panels::widgets::paint_text(p, pw::k_left_center, item.title, theme::k_text, {a.left + 34, y + 8}, 12,
                                  600);
    pw::paint_wrapped_text(p, item.text, theme::k_text_dim, {a.left + 34, y + 17}, a.right - a.left - 54, 11);
    // Six rows of 54 from 46 end at 370, just above the button's top at 408 - 36 = 372; another
    // row needs a taller k_h.
    y += 54;
  }
  if (widgets::btn("news_ok", {a.right - 82, a.bottom - 36, a.right - 16, a.bottom - 10}, "Got it",
                   widgets::k_no_icon, widgets::ButtonStyle::secondary)
          .clicked) {
    // `t` is left alone, so the card fades out from here. Only this button marks the news as seen.
    io.shared.news.shown = false;
    io.requests.mark_news_seen();
  }
}

}  // namespace app::sounds_ui
