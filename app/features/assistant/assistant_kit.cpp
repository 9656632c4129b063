// The assistant panel's shared fills, buttons and fields, and its saving and counting.

#include "app/features/assistant/assistant_kit.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/analytics/client.h"
#include "engine/analytics/event.h"
#include "engine/speech/talk_settings.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

}  // namespace

void fill(ImDrawList* p, const Rect& r, theme::Color c, float radius) {
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), theme::packed(c), radius);
}
void outline(ImDrawList* p, const Rect& r, theme::Color c, float radius) {
  // On whole pixels, wherever the transcript's text heights put the box.
  widgets::hairline_outline(p, r, theme::packed(c), radius);
}

float text_block(ImDrawList* p, std::string_view text, theme::Color c, float x, float y, float width,
                 float size, theme::Face face) {
  // The painter returns the height of the wrapped text, so a block at y 100 that wraps to 30
  // points gives 130, and callers add their own gap to that.
  return y + pw::paint_wrapped_text(p, text, c, {x, y}, width, size, face);
}

bool pill_button(ImDrawList* p, std::string_view id, const Rect& r, std::string_view label, bool enabled,
                 bool primary) {
  // Sensed even when disabled, so the button still reports hover; the click is dropped at the
  // return instead.
  const widgets::Response resp = widgets::sense(id, r);
  const bool lit = enabled && primary;
  // A disabled primary button takes the plain field fill, and hover changes the colour only while
  // enabled. Half the height as radius makes the ends round: 12 for a button 24 points high.
  fill(p, r,
       lit ? (resp.hovered ? theme::rgb(240, 180, 90) : k_accent)
           : (resp.hovered && enabled ? k_border : k_field),
       r.height() * 0.5f);
  pw::paint_text(p, pw::k_center, label,
                 lit       ? k_on_accent
                 : enabled ? k_text
                           : k_faint,
                 {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f}, 11.5f);
  return enabled && resp.clicked;
}

widgets::Response bar_button(std::string_view id, const Rect& r, bool active, theme::Color accent,
                             std::string_view hover) {
  const widgets::Response resp = widgets::sense(id, r);
  widgets::paint_pill(resp, active, accent);
  // Active outranks hover, so the icon keeps the accent under the pointer.
  const theme::Color ink = active ? accent : resp.hovered ? theme::rgb(255, 255, 255) : k_text;
  widgets::paint_mic_icon(widgets::painter(), ink, r.center(), 0.9f);
  widgets::hover_text(resp, hover);
  return resp;
}

bool line_field(std::string_view id, const Rect& r, std::string& text, std::string_view hint, bool secret,
                float size) {
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(k_inset));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(k_border));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
  ImGui::SetNextItemWidth(r.width());
  views::TextSizeScope sized(size);
  // The "##" prefix keeps the id out of sight. Both views are copied because ImGui needs
  // null-terminated strings.
  const std::string label = "##" + std::string(id);
  const std::string hint_text(hint);
  // Typing changes `text` in place at once, but the result is true only on Return. Callers that
  // must notice other edits compare the text before and after, or query this field as ImGui's last
  // item, as the region row does.
  const bool enter = ImGui::InputTextWithHint(
      label.c_str(), hint_text.c_str(), &text,
      ImGuiInputTextFlags_EnterReturnsTrue | (secret ? ImGuiInputTextFlags_Password : 0));
  // These counts must match the two variables and two colours pushed above, or the style leaks
  // into later widgets.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  return enter;
}

bool valid_email(const std::string& email) {
  return email.find('@') != std::string::npos && email.find('.') != std::string::npos;
}

std::string trimmed(std::string_view s) { return std::string(util::unicode_trim(s)); }

// " 123456 " trims to six characters and passes; "12345" does not.
bool sign_in_code_ready(std::string_view code) { return util::char_count(util::unicode_trim(code)) > 5; }

::assistant::Repaint repaint_of(const Services& services) { return services.repaint; }

void count_use(analytics::FeatureKind kind) {
  if (analytics::Client* c = analytics::global_client())
    c->track(analytics::events::FeatureUsed{{kind, {}}, analytics::Via::Ui});
}

void save_all(AssistantUi& view, const Services& services) {
  // Voice edits live in `view.voice`, so they must be copied into the settings before the write or
  // it would store the old ones.
  view.settings.settings.talk = speech::talk_settings_json(view.voice);
  // Without a host the settings are updated in memory only.
  if (services.host != nullptr) ::assistant::save_settings(*services.host, view.settings);
}

}  // namespace app::assistant
