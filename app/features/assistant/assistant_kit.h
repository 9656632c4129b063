#pragma once
// What the assistant panel's parts share: its colours and measures, the fills, pill buttons
// and one-line fields they draw, and the saving and counting their actions do. Main thread,
// inside a frame.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/features/assistant/assistant_view.h"
#include "app/kit/widgets/widgets.h"
#include "engine/assistant/conversation.h"
#include "panels/geometry.h"
#include "panels/theme.h"

struct ImDrawList;

namespace analytics {
enum class FeatureKind : std::uint8_t;
}  // namespace analytics

namespace app::assistant {

inline constexpr panels::theme::Color k_text = panels::theme::k_text;
inline constexpr panels::theme::Color k_muted = panels::theme::k_text_dim;
inline constexpr panels::theme::Color k_faint = panels::theme::k_text_faint;
inline constexpr panels::theme::Color k_field = panels::theme::k_button_base;
inline constexpr panels::theme::Color k_inset = panels::theme::k_window;
inline constexpr panels::theme::Color k_border = panels::theme::k_divider;
inline constexpr panels::theme::Color k_accent = panels::theme::k_accent;
inline constexpr panels::theme::Color k_on_accent = panels::theme::rgb(20, 20, 20);
inline constexpr panels::theme::Color k_error = panels::theme::k_error;
inline constexpr panels::theme::Color k_success = panels::theme::rgb(88, 185, 138);

// The modes the user picks from, in the order they are listed.
inline constexpr std::string_view k_mode_keys[] = {"auto", "quick", "standard", "best", "mix1"};

inline constexpr float k_header = 34;
inline constexpr float k_margin = 12;

void fill(ImDrawList* p, const panels::Rect& r, panels::theme::Color c, float radius = 0);
void outline(ImDrawList* p, const panels::Rect& r, panels::theme::Color c, float radius);
// A wrapped text block painted at `y`; gives the y below it.
float text_block(ImDrawList* p, std::string_view text, panels::theme::Color c, float x, float y, float width,
                 float size, panels::theme::Face face = panels::theme::Face::regular);
// A pill button; enabled buttons in the accent, disabled ones faint on the field fill.
bool pill_button(ImDrawList* p, std::string_view id, const panels::Rect& r, std::string_view label,
                 bool enabled, bool primary = true);
// The row of one tool call at `y` over `width` (23 points, and the error box below a failed
// step that is open): a stripe in the state's colour, the description, and on the right the
// running dots, "failed" or the summary when it is narrower than 55 % of the row; a click on a
// failed step shows or hides its error. Measured only when `p` is null. Gives the bottom.
float step_row(ImDrawList* p, std::string_view id, ::assistant::ToolStep& step, float x, float y, float width,
               double now);
// The talk button: a pill tinted by `accent` while `active`, holding the microphone; gives
// what the pointer did with it for the panel to act on.
widgets::Response bar_button(std::string_view id, const panels::Rect& r, bool active,
                             panels::theme::Color accent, std::string_view hover);
// A one-line field at `r` over `text`, its text at `size` points; true when Return ended an
// edit.
bool line_field(std::string_view id, const panels::Rect& r, std::string& text, std::string_view hint,
                bool secret = false, float size = 11.5f);

bool valid_email(const std::string& email);
// A sign-in code long enough to send: more than 5 characters (not bytes) once trimmed.
bool sign_in_code_ready(std::string_view code);
// Without Unicode white space at either end.
std::string trimmed(std::string_view s);
::assistant::Repaint repaint_of(const Services& services);

// A use of the assistant for the usage statistics (nothing is sent unless the user shares them).
void count_use(analytics::FeatureKind kind);
// The talk record goes with the assistant's keys in every write.
void save_all(AssistantUi& view, const Services& services);

}  // namespace app::assistant
