#pragma once
// The dark bodies of small number and text fields: the field's own dark look (set on its area
// only, the caller's style untouched) and the widget filling exactly the rectangle the caller
// allocated. The caller owns the value and reads the change from the returned response. Main
// thread, inside a toolkit window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "panels/geometry.h"

struct ImFont;
struct ImGuiInputTextCallbackData;

namespace panels::theme {
enum class Face;
}

namespace app::views {

// What a field body did this frame.
struct FieldResponse {
  bool changed = false;   // the value changed (each frame of a drag, each typed edit)
  bool active = false;    // being dragged or edited
  bool finished = false;  // the drag or edit ended this frame
  bool hovered = false;
};

// The dark field look: idle border 1 #0a0b0c and fill #0d0e10, hover fill #2a2e33, corner
// radius 3, no padding growth; the colours of a state the field does not set stay the theme's.
inline constexpr std::uint32_t k_field_border = 0x0a0b0c;
inline constexpr std::uint32_t k_field_fill = 0x0d0e10;
inline constexpr std::uint32_t k_field_hover = 0x2a2e33;

// The widgets drawn during its lifetime use the current face, or `face` where given and
// loaded, at `size` points; the face and its scale are restored when it ends, so nothing leaks
// into the next widget.
class TextSizeScope {
 public:
  explicit TextSizeScope(float size);
  TextSizeScope(float size, panels::theme::Face face);
  ~TextSizeScope();
  TextSizeScope(const TextSizeScope&) = delete;
  TextSizeScope& operator=(const TextSizeScope&) = delete;

 private:
  ImFont* font_ = nullptr;
  float scale_ = 1;
  bool face_pushed_ = false;
};

// The toolkit format of a number: `decimals` places (without, as short as it reads), then
// `after` exactly as given ("%" stays a percent sign).
std::string number_format(std::optional<int> decimals, std::string_view after);

// The same drag over `value`, showing the text `shown` (the value as its unit writes it).
FieldResponse kit_field_shown(std::string_view id, const panels::Rect& rect, double& value, double min,
                              double max, float speed, std::string_view shown);

// The export dialog's number: a drag over `value` within [min, max] at `speed`, the number
// followed directly by `suffix` (" s" for seconds), in 11-point text, 4 × 0 margin. With `decimals` the
// number shows that many places (and typed or dragged values keep no more); without, as short as it reads.
FieldResponse number_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                                double max, float speed, std::string_view suffix,
                                std::optional<int> decimals = std::nullopt);
// A dollar amount: "$" and two decimals, otherwise as number_field_body.
FieldResponse money_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                               double max, float speed);
// The export dialog's name: a one-line text edit over `text`, 11.5-point text, margin 6 × 5.
FieldResponse text_field_body(std::string_view id, const panels::Rect& rect, std::string& text);

// The edit callback of a text field that holds at most as many characters as the
// `std::size_t` in its user data: drops what an edit typed or pasted past them, whole
// characters only, so the field itself shows what is kept.
int keep_to_chars(ImGuiInputTextCallbackData* data);

}  // namespace app::views

namespace app::pattern_ui {

// A labelled step-grid, reference or parameter number: a drag over `value` within [min, max]
// at `speed` per point, shown as its number and `unit`, in 10.5-point text, 2 × 0 margin. With
// `decimals` the number shows that many places (and typed or dragged values keep no more).
views::FieldResponse kit_field_body(std::string_view id, const panels::Rect& rect, double& value, double min,
                                    double max, float speed, std::string_view unit,
                                    std::optional<int> decimals = std::nullopt);

}  // namespace app::pattern_ui
