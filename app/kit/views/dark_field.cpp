#include "app/kit/views/dark_field.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/util/utf8.h"
#include "panels/fonts.h"

namespace app::views {
namespace {

ImVec4 colour(std::uint32_t rgb) {
  return ImVec4(static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
                static_cast<float>((rgb >> 8) & 0xff) / 255.0f, static_cast<float>(rgb & 0xff) / 255.0f,
                1.0f);
}

// The dark look and the text size, for one widget placed exactly over `rect`; undone in the
// destructor so nothing leaks into the caller's next widget.
class DarkScope {
 public:
  DarkScope(const panels::Rect& rect, float text_size, ImVec2 margin) : size_(text_size) {
    ImGui::PushStyleColor(ImGuiCol_FrameBg, colour(k_field_fill));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, colour(k_field_hover));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(k_field_border));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, margin);
    ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
    ImGui::SetNextItemWidth(rect.width());
  }
  ~DarkScope() {
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(3);
  }
  DarkScope(const DarkScope&) = delete;
  DarkScope& operator=(const DarkScope&) = delete;

 private:
  TextSizeScope size_;
};

FieldResponse response_of(bool changed) {
  FieldResponse r;
  r.changed = changed;
  r.active = ImGui::IsItemActive();
  r.finished = ImGui::IsItemDeactivated();
  r.hovered = ImGui::IsItemHovered();
  return r;
}

// The frame's height follows the text; the padding is set so the widget is the rectangle's
// height as well as its width.
ImVec2 margin_for(const panels::Rect& rect, float text_size, float horizontal) {
  return ImVec2(horizontal, std::max((rect.height() - text_size) / 2, 0.0f));
}

// A drag number over `value` written by the toolkit's `format`.
FieldResponse drag_formatted(std::string_view id, const panels::Rect& rect, double& value, double min,
                             double max, float speed, const std::string& format, float text_size,
                             float margin) {
  const DarkScope scope(rect, text_size, margin_for(rect, text_size, margin));
  const std::string label = "##" + std::string(id);
  const bool changed = ImGui::DragScalar(label.c_str(), ImGuiDataType_Double, &value, speed, &min, &max,
                                         format.c_str(), ImGuiSliderFlags_AlwaysClamp);
  return response_of(changed);
}

// A drag number over `value` with `after` written right after the number.
FieldResponse drag_number(std::string_view id, const panels::Rect& rect, double& value, double min,
                          double max, float speed, std::string_view after, float text_size, float margin,
                          std::optional<int> decimals = std::nullopt) {
  FieldResponse r =
      drag_formatted(id, rect, value, min, max, speed, number_format(decimals, after), text_size, margin);
  // The toolkit rounds a dragged value to the shown places but keeps a typed one as typed.
  if (r.changed && decimals && std::isfinite(value)) {
    const double scale = std::pow(10.0, std::clamp(*decimals, 0, 9));
    value = std::clamp(std::round(value * scale) / scale, min, max);
  }
  return r;
}

}  // namespace

std::string number_format(std::optional<int> decimals, std::string_view after) {
  std::string format = decimals ? "%." + std::to_string(std::clamp(*decimals, 0, 9)) + "f" : "%g";
  for (char c : after) format += c == '%' ? std::string("%%") : std::string(1, c);
  return format;
}

TextSizeScope::TextSizeScope(float size) {
  // The face keeps its atlas; only its scale changes.
  font_ = ImGui::GetFont();
  scale_ = font_->Scale;
  font_->Scale = scale_ * size / std::max(ImGui::GetFontSize(), 1.0f);
  ImGui::PushFont(font_);
}

TextSizeScope::TextSizeScope(float size, panels::theme::Face face) {
  if (ImFont* other = panels::theme::font(face); other != nullptr && other != ImGui::GetFont()) {
    ImGui::PushFont(other);
    face_pushed_ = true;
  }
  font_ = ImGui::GetFont();
  scale_ = font_->Scale;
  font_->Scale = scale_ * size / std::max(ImGui::GetFontSize(), 1.0f);
  ImGui::PushFont(font_);
}

TextSizeScope::~TextSizeScope() {
  // The scale first: popping recomputes the current text size from it.
  font_->Scale = scale_;
  ImGui::PopFont();
  if (face_pushed_) ImGui::PopFont();
}

FieldResponse kit_field_shown(std::string_view id, const panels::Rect& rect, double& value, double min,
                              double max, float speed, std::string_view shown) {
  // The text stands as the whole format ("%" escaped); a typed entry is read as a number.
  std::string format;
  for (char c : shown) format += c == '%' ? std::string("%%") : std::string(1, c);
  return drag_formatted(id, rect, value, min, max, speed, format, 10.5f, 2);
}

FieldResponse number_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                                double max, float speed, std::string_view suffix,
                                std::optional<int> decimals) {
  return drag_number(id, rect, value, min, max, speed, suffix, 11, 4, decimals);
}

FieldResponse money_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                               double max, float speed) {
  return drag_formatted(id, rect, value, min, max, speed, "$%.2f", 11, 4);
}

FieldResponse text_field_body(std::string_view id, const panels::Rect& rect, std::string& text) {
  const DarkScope scope(rect, 11.5f, ImVec2(6, 5));
  std::vector<char> buf(text.begin(), text.end());
  buf.resize(std::max<std::size_t>(text.size() + 256, 256), '\0');
  const std::string label = "##" + std::string(id);
  const bool changed = ImGui::InputText(label.c_str(), buf.data(), buf.size());
  if (changed) text = buf.data();
  return response_of(changed);
}

int keep_to_chars(ImGuiInputTextCallbackData* data) {
  const std::size_t limit = *static_cast<const std::size_t*>(data->UserData);
  const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) util::next_code_point(text, pos);
  if (pos < text.size()) data->DeleteChars(static_cast<int>(pos), data->BufTextLen - static_cast<int>(pos));
  return 0;
}

}  // namespace app::views

namespace app::pattern_ui {

views::FieldResponse kit_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                                    double max, float speed, std::string_view unit,
                                    std::optional<int> decimals) {
  // The unit stands one space after the number.
  const std::string after = unit.empty() ? std::string() : " " + std::string(unit);
  return views::drag_number(id, rect, value, min, max, speed, after, 10.5f, 2, decimals);
}

}  // namespace app::pattern_ui
