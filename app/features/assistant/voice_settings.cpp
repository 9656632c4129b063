/*
 * Draws the voice controls from top to bottom in ImGui's immediate mode, each row advancing y, and
 * writes picks straight into the caller's settings. Both device rows read the same `listing`:
 * inputs_of turns it into input devices, which fill the microphone list and give
 * talk_channel_count its number. Because each control edits the settings as it is drawn, the
 * channel row already sees a microphone picked earlier in the same frame. The section object
 * carries the recogniser's check from one frame to the next.
 */
#include "app/features/assistant/voice_settings.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/features/app/talk_settings.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/views/view_context.h"
#include "engine/speech/recognizer.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/talk_texts.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;

constexpr theme::Color k_label = theme::k_text_dim;
constexpr theme::Color k_hint = theme::k_text_faint;

// Tolerates a listing that is null, not an object or without an "inputs" array by giving an empty
// list. Entries that input_device_entry turns down are left out.
std::vector<talk::InputDevice> inputs_of(const nlohmann::json& listing) {
  std::vector<talk::InputDevice> out;
  if (!listing.is_object()) return out;
  const auto inputs = listing.find("inputs");
  if (inputs == listing.end() || !inputs->is_array()) return out;
  for (const nlohmann::json& entry : *inputs)
    if (auto device = talk::input_device_entry(entry)) out.push_back(std::move(*device));
  return out;
}

// A drop-down at (x, y); the caller fills it between the two calls. The caller holds the text
// size from before this call to after the list's end: a size ended while the list is open would
// end it inside the list's own window and leave that window drawing without its font.
bool begin_choice(const char* id, float x, float y, float width, const std::string& shown) {
  // The position and width apply to the next item, so they must come right before BeginCombo.
  // EndCombo is due only when this returns true.
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::SetNextItemWidth(width);
  return ImGui::BeginCombo(id, shown.c_str());
}

}  // namespace

std::uint32_t talk_channel_count(const speech::TalkSettings& settings, const nlohmann::json& listing) {
  // Starting value for when the loop finds no device. If two devices share the name, the first one
  // listed decides.
  std::uint64_t n = settings.mic.empty() ? 2 : 1;
  for (const talk::InputDevice& d : inputs_of(listing))
    if (d.name == settings.mic) {
      n = d.channels;
      break;
    }
  // A device reporting 0 channels counts as 1, and one reporting 128 as 64. The stored channel is
  // applied after this limit, so a stored 6 on a device with 2 channels still gives 6 and stays
  // selectable.
  n = std::clamp<std::uint64_t>(n, 1, 64);
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(n, settings.channel));
}

// Sets `changed` to true but does not clear it, so the caller must reset it before the call.
float voice_settings_panel(ImDrawList* p, VoiceSection& section, speech::TalkSettings& settings,
                           const nlohmann::json& listing, float x, float y, float width, bool& changed) {
  // The recogniser's check looks for the model files only, so it runs here once.
  if (!section.on_device) section.on_device = speech::unavailable_reason();
  // This desktop asks no permission for the microphone or the recogniser: both count as allowed.
  const bool problem = section.on_device->has_value();
  // The first dereference passes the "was checked" layer and the second reaches the problem's
  // text, which exists only when `problem` is true.
  const std::string status =
      problem ? "Unavailable: " + **section.on_device : "Ready. Speech is recognised on this computer.";
  y += pw::paint_wrapped_text(p, status, problem ? theme::k_error : theme::rgb(88, 185, 138), {x, y}, width,
                              10.5f) +
       6;

  // Hold to talk.
  const float label_w = 70;
  pw::paint_text(p, pw::k_left_center, "Hold to talk", k_label, {x, y + 11}, 10.5f);
  const auto label = speech::talk_key_choice_label(settings);
  // Declared in the if itself, the text size lives until the closing brace and so past EndCombo,
  // as begin_choice requires.
  if (views::TextSizeScope size(11);
      begin_choice("##talk_key", x + label_w, y, 96, label ? std::string(*label) : "Off")) {
    // The keys, then "Off" (marked while no key is set).
    std::vector<std::string_view> keys;
    // With N keys, rows 0 to N - 1 are the keys and row N is "Off". N + 1 matches no row, so a
    // stored key that is not in the table leaves nothing marked.
    std::size_t current = settings.key.empty() ? speech::k_talk_keys.size() : speech::k_talk_keys.size() + 1;
    for (const speech::TalkKeyName& k : speech::k_talk_keys) {
      if (k.name == settings.key) current = keys.size();
      keys.push_back(k.label);
    }
    keys.push_back("Off");
    std::optional<std::size_t> picked;
    pw::dropdown_options(keys, current, picked);
    // Picking the row that is already marked is not a change, so it causes no save.
    if (picked && picked != current) {
      settings.key =
          *picked < speech::k_talk_keys.size() ? std::string(speech::k_talk_keys[*picked].name) : "";
      changed = true;
    }
    ImGui::EndCombo();
  }
  pw::paint_text(p, pw::k_left_center, "anywhere outside a text box", k_hint, {x + label_w + 104, y + 11},
                 10.5f);
  y += 28;

  // The microphone and its channel.
  pw::paint_text(p, pw::k_left_center, "Talk mic", k_label, {x, y + 11}, 10.5f);
  // The 56 leaves room for the gap of 6 and the channel control of 48 beside it: a width of 260
  // gives 134, and 294 or more gives the full 168.
  const float mic_w = std::min(168.0f, width - label_w - 56);
  if (views::TextSizeScope size(11);
      begin_choice("##talk_mic", x + label_w, y, mic_w,
                   settings.mic.empty() ? "System default input" : settings.mic)) {
    // "System default input" (marked while no name is set), then every input device.
    std::vector<std::string> mics{"System default input"};
    // A stored microphone that is not listed keeps npos: its name still shows in the closed box,
    // but no row is marked.
    std::size_t current = settings.mic.empty() ? 0 : std::string::npos;
    for (talk::InputDevice& d : inputs_of(listing)) {
      // mics.size() is the row this device is about to take. The comparison must come before the
      // move below, which empties the name.
      if (current == std::string::npos && d.name == settings.mic) current = mics.size();
      mics.push_back(std::move(d.name));
    }
    std::optional<std::size_t> picked;
    pw::dropdown_options(mics, current, picked);
    if (picked && picked != current) {
      // Row 0 is the default input and is stored as an empty name.
      settings.mic = *picked == 0 ? std::string() : mics[*picked];
      changed = true;
    }
    ImGui::EndCombo();
  }
  {
    // Works on a copy, and the channel is written back only when the control reports a change. The
    // count itself is not stored.
    app::TalkSettings channel{talk_channel_count(settings, listing), settings.channel};
    ImGui::SetCursorScreenPos(ImVec2(x + label_w + mic_w + 6, y));
    ImGui::SetNextItemWidth(48);
    views::TextSizeScope size(11);
    if (app::talk_settings(channel)) {
      settings.channel = channel.channel;
      changed = true;
    }
  }
  y += 30;

  // Auto-send and its grace time.
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  {
    views::TextSizeScope size(11);
    if (ImGui::Checkbox("Send by itself after", &settings.auto_send)) changed = true;
  }
  // Reads the rectangle of the last ImGui item, so no other item may come between the checkbox and
  // this line.
  const float field_x = ImGui::GetItemRectMax().x + 8;
  double grace = settings.grace_s;
  const panels::Rect field{field_x, y, field_x + 64, y + 22};
  if (settings.auto_send) {
    const views::FieldResponse f =
        views::number_field_body("talk_grace", field, grace, 0.3, 5.0, 0.02f, " s");
    if (f.changed) {
      // The number field works on a double copy. Its value is limited again here so that the
      // stored time stays within 0.3 to 5 seconds.
      settings.grace_s = static_cast<float>(std::clamp(grace, 0.3, 5.0));
      changed = true;
    }
  } else {
    // With auto-send off, the same rectangle shows the stored time as plain paint that takes no
    // input.
    p->AddRectFilled(ImVec2(field.left, field.top), ImVec2(field.right, field.bottom),
                     theme::packed(theme::k_button_base), 4);
    pw::paint_text(p, pw::k_center, fmt::format("{:.2f} s", settings.grace_s), k_hint,
                   {(field.left + field.right) * 0.5f, (field.top + field.bottom) * 0.5f}, 11);
  }
  const char* keep = "Esc keeps it in the box";
  // The hint stays on the row if it ends within the width, and otherwise moves below it, which
  // makes the row 44 tall instead of 30.
  if (field.right + 8 + pw::text_width(keep, 10.5f) <= x + width) {
    pw::paint_text(p, pw::k_left_center, keep, k_hint, {field.right + 8, y + 11}, 10.5f);
    y += 30;
  } else {
    pw::paint_text(p, pw::k_left_top, keep, k_hint, {x, y + 26}, 10.5f);
    y += 44;
  }
  y += pw::paint_wrapped_text(
      p,
      "Your voice is turned into text on this computer and only the text goes to the assistant. Talk audio "
      "is "
      "not recorded into the session and never leaves the computer. If this computer cannot recognise your "
      "language on the device, voice requests stay off.",
      k_label, {x, y}, width, 10.5f);
  return y + 8;
}

}  // namespace app::assistant
