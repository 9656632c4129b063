/*
 * Lays out and draws the starter in immediate mode, and turns its clicks into requests.
 * starter_layout computes the positions from the lanes rectangle alone, then starter paints from
 * them top to bottom: backdrop, title, cards, assistant field, hint. Card clicks go to the
 * requests as actions or a file import, and the field's text goes through starter_ask. What lasts
 * between frames, the prompt and each card's hover level, lives in ArrangeState.
 */
#include "app/features/arrange/starter.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/features/arrange/arrange_state.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/usage.h"
#include "app/kit/layout/layout_rules.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "panels/widgets.h"
#include "ui/actions/actions.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;
using theme::Color;
using theme::rgb;

constexpr Color k_back = rgb(0x12, 0x13, 0x15);
constexpr Color k_outline = rgb(0x2c, 0x30, 0x35);
constexpr Color k_red = rgb(0xdc, 0x4a, 0x41);
constexpr Color k_amber = theme::k_accent;

using ::app::widgets::col;
using ::app::widgets::v2;

// base + k × (to − base) per channel, rounded.
Color toward(Color base, Color to, float k) {
  // The second operand becomes a float before the subtraction, so a darker target gives a proper
  // negative step. From 44 to 220 with k = 0.25 the result is 44 + 44 = 88. k must stay within 0
  // to 1, or the result may not fit the byte.
  const auto ch = [k](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::lround(a + k * (static_cast<float>(b) - a)));
  };
  return rgb(ch(base.r, to.r), ch(base.g, to.g), ch(base.b, to.b));
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

const std::array<StarterCard, 5> k_starter_cards = {{
    {"record_now", "Record", 34, "Count in a bar and roll"},
    {"new_instrument", "Instrument", 15, "Keys, bass, pads, leads"},
    {"new_drums", "Drums", 16, "A kit with a beat to edit"},
    {"drop", "Drop a file", 51, "Or click to choose audio"},
    {"sounds", "Browse sounds", 18, "Kits, presets, chains, loops"},
}};

// For lanes of 1000 × 600 at the origin, the title is at y 150 and a card would be 182.4 wide, cut
// to 172. The row is then 5 × 172 + 4 gaps of 10 = 900 wide from x 50, the cards span y 208 to
// 320, and the ask box is 620 wide from y 342 to 376. At the minimum card width of 104 the row
// stays 560 wide, even if the lanes are narrower.
StarterLayout starter_layout(panels::Rect r) {
  StarterLayout s;
  s.cx = (r.left + r.right) / 2;
  s.compact = r.height() < 330;
  s.title_y = s.compact ? r.top + 22 : std::max((r.top + r.bottom) / 2 - 150, r.top + 26);
  s.backdrop = {r.left, s.title_y - 36, r.right, std::min(r.bottom, s.title_y + 300)};
  s.card_width = std::clamp((r.width() - 48 - 40) / 5, 104.0f, 172.0f);
  const float row = 5 * s.card_width + 40;
  s.row_left = s.cx - row / 2;
  s.card_top = s.title_y + (s.compact ? 30 : 58);
  s.card_height = s.compact ? 86 : 112;
  const float box_w = std::min(row, 620.0f);
  const float card_bottom = s.card_top + s.card_height;
  s.ask_box = {s.cx - box_w / 2, card_bottom + 22, s.cx + box_w / 2, card_bottom + 56};
  return s;
}

// A blank prompt returns before the assistant panel is touched. The panel is opened before asking,
// so it is open even when the prompt isn't taken, and the prompt is cleared only after it was.
bool starter_ask(views::AppRequests& requests, ArrangeState& st) {
  std::string& prompt = st.starter_prompt;
  if (blank(prompt)) return false;
  requests.panel_layout().assistant_open = true;
  if (!requests.ask_assistant(prompt)) return false;  // the prompt waits in its field for the assistant
  prompt.clear();
  return true;
}

void starter(const views::ViewIo& io, ArrangeState& st, ImDrawList* p, panels::Rect lanes,
             const StarterPickFiles& pick) {
  const StarterLayout s = starter_layout(lanes);
  p->AddRectFilled(v2(s.backdrop.left, s.backdrop.top), v2(s.backdrop.right, s.backdrop.bottom), col(k_back));
  ::panels::widgets::paint_text(p, panels::widgets::k_center, "Get the idea down", theme::k_text,
                                {s.cx, s.title_y}, 26, 600);
  if (!s.compact) {
    const char* sub =
        "Pick a way in. Every step can be undone, and the assistant can take any of them for you.";
    // Each line centred, the first one on the subtitle's line.
    const float wrap = std::min(lanes.width() - 40, 560.0f);
    panels::widgets::paint_wrapped_centred(p, sub, theme::k_text_dim, {s.cx, s.title_y + 30 - 6}, wrap, 12);
  }
  // The frame's time step as the application clamps it.
  const float frame_dt = ImGui::GetIO().DeltaTime;
  // std::clamp passes NaN through, because its comparisons are all false, so NaN is replaced
  // first. Otherwise it would stick in the stored hover level and reach lround below.
  const float dt = std::isnan(frame_dt) ? 0.1f : std::clamp(frame_dt, 0.0f, 0.1f);
  for (std::size_t i = 0; i < k_starter_cards.size(); ++i) {
    const StarterCard& card = k_starter_cards[i];
    const float x = s.row_left + static_cast<float>(i) * (s.card_width + 10), y = s.card_top;
    const panels::Rect rect{x, y, x + s.card_width, y + s.card_height};
    const widgets::Response res = widgets::sense(std::string("starter") + card.id, rect);
    float& h = st.starter_hover[i];
    // The hover level runs from 0 to 1 in 0.08 s and back at the same speed. At 60 frames a second
    // each frame moves it by about 0.21, so it takes five frames.
    h = std::clamp(h + (res.hovered ? 1.0f : -1.0f) * dt / 0.08f, 0.0f, 1.0f);
    const Color fill = rgb(static_cast<std::uint8_t>(std::lround(32 + 10 * h)),
                           static_cast<std::uint8_t>(std::lround(35 + 11 * h)),
                           static_cast<std::uint8_t>(std::lround(39 + 12 * h)));
    p->AddRectFilled(v2(rect.left, rect.top), v2(rect.right, rect.bottom), col(fill), 5);
    const Color accent = i == 0 ? k_red : k_amber;
    // Cards stand at fractional x (their width is a fifth of the lanes): the outline is put on
    // whole pixels so it stays one pixel wide.
    widgets::hairline_outline(p, rect, col(toward(k_outline, accent, 0.25f + 0.5f * h)), 5);
    widgets::paint_icon(p, card.icon, {x + 12, y + 12, x + 38, y + 38},
                        i == 0 ? k_red : toward(theme::k_text_dim, k_amber, 0.5f + 0.5f * h));
    const float ty = y + (s.compact ? 48 : 58);
    ::panels::widgets::paint_text(p, panels::widgets::k_left_center, card.title, theme::k_text, {x + 14, ty},
                                  14, 600);
    const float dy = y + (s.compact ? 58 : 70);
    panels::widgets::text_clipped(p, {x + 14, dy, x + s.card_width - 8, dy + 18}, card.description,
                                  theme::k_text_dim, 11);
    // "drop" is handled below as a file choice and not as an action, so no key bindings are looked
    // up for it.
    if (std::string_view(card.id) != "drop")
      if (const shortcuts::Action* a = shortcuts::find_action(card.id)) {
        // Pills are placed from the right edge leftwards. The bindings are walked in reverse so
        // that they still read in their own order from left to right. On a 104-point card, right
        // starts at x + 94 and the limit is x + 42, which leaves 52 points for pills.
        float right = x + s.card_width - 10;
        for (auto b = a->keys.rbegin(); b != a->keys.rend(); ++b) {
          const std::string text = shortcuts::binding_text(*b);
          const float w = widgets::tag_pill_width(text);
          // A narrow card keeps its icon clear: a pill that would reach over it is left out,
          // and so are the earlier bindings left of it.
          if (right - w < x + 38 + 4) break;
          widgets::tag_pill({right - w, y + 24}, text, false);
          right -= w + 3;
        }
      }
    if (!res.clicked) continue;
    if (std::string_view(card.id) == "drop") {
      // While demo_run() holds, a click on this card opens no file choice.
      if (io.requests.demo_run()) continue;
      const std::vector<std::string> files = pick ? pick() : io.requests.choose_audio_files();
      // An empty list, as from a cancelled choice, sends no import.
      if (!files.empty()) io.requests.import_files(files, 0.0);
    } else {
      io.requests.run_action(card.id);
    }
  }

  // The assistant field.
  const panels::Rect b = s.ask_box;
  p->AddRectFilled(v2(b.left, b.top), v2(b.right, b.bottom), col(k_back), 5);
  widgets::hairline_outline(p, b, col(k_outline), 5);
  const float mid = (b.top + b.bottom) / 2;
  widgets::paint_icon(p, 40, {b.left + 8, mid - 9, b.left + 26, mid + 9}, k_amber);
  bool enter = false;
  {
    // The 12-point field, centred in the box: 3 points above and below its text.
    views::TextSizeScope size(12);
    // The frame padding, item width and two colours pushed here must each be popped before the
    // block ends, or they would carry over to widgets drawn later.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 3));
    ImGui::SetCursorScreenPos(v2(b.left + 34, mid - 9));
    // 34 points are kept for the icon at the left and 74 for the Ask button with its margins: a
    // 620-point box leaves a 512-point field. The floor of 20 keeps the width positive, since zero
    // and negative widths have other meanings to ImGui.
    ImGui::PushItemWidth(std::max(b.width() - 34 - 74, 20.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, col(k_back));
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, col(theme::k_text_faint));
    const char* hint =
        "Or tell the assistant what you're making: \"sad piano ballad at 72\", \"boom bap in F minor\"";
    ImGui::InputTextWithHint("##starter_prompt", hint, &st.starter_prompt);
    // IsItemDeactivated refers to the last item submitted, so this must directly follow the input
    // field. Asking for Enter as well tells a submitted prompt from a field that lost focus
    // through a click elsewhere.
    enter = ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
    ImGui::PopStyleColor(2);
    ImGui::PopItemWidth();
    ImGui::PopStyleVar();
  }
  const panels::Rect ask{b.right - 68, b.top + 4, b.right - 4, b.bottom - 4};
  const bool enabled = !blank(st.starter_prompt);
  const widgets::Response res =
      widgets::btn("starter_sendAsk", ask, "Ask", widgets::k_no_icon, widgets::ButtonStyle::primary, enabled);
  // Enter doesn't pass through the button's enabled state; starter_ask checks for a blank prompt
  // itself, so Enter in an empty field does nothing.
  if (enter || res.clicked) starter_ask(io.requests, st);

  const char* hint2 = "Tempo and key are at the top. Set them now or let the first recording decide.";
  const float wrap = std::min(lanes.width() - 40, 560.0f);
  panels::widgets::paint_wrapped_centred(p, hint2, theme::k_text_faint, {s.cx, b.bottom + 20 - 5.5f}, wrap,
                                         11);
}

}  // namespace app::arrange
