// The assistant's settings page: the account, the mode, voice, spending limits and the own key
// with its checks.

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>
#include <variant>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/features/cloud/sign_in_form.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/assistant/request.h"
#include "engine/cloud/config.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/prices.h"
#include "engine/platform/launch.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

// A folding section heading: a triangle and the title at 11.5; a click opens or closes it.
void section_head(ImDrawList* p, const char* id, const char* title, bool& open, float x, float& y,
                  float width) {
  const Rect head{x, y - 2, x + width, y + 16};
  const widgets::Response r = widgets::sense(id, head);
  const theme::Color colour = r.hovered ? k_text : k_muted;
  pw::paint_text(p, pw::k_left_center, open ? "\u25be" : "\u25b8", colour, {x, y + 7}, 10);
  pw::paint_text(p, pw::k_left_center, title, colour, {x + 12, y + 7}, 11.5f);
  if (r.clicked) open = !open;
  y += 20;
}

// The region list beside the region field; picking one sets `changed`.
void region_list(std::string& region, bool& changed) {
  views::TextSizeScope size(11);
  if (ImGui::BeginCombo("##asst_region", "Presets")) {
    static constexpr const char* k_presets[] = {"us-east-1",     "us-east-2",    "us-west-2",
                                                "eu-west-1",     "eu-central-1", "ap-northeast-1",
                                                "ap-southeast-2"};
    const auto current =
        static_cast<std::size_t>(std::ranges::find(k_presets, region) - std::begin(k_presets));
    std::optional<std::size_t> picked;
    pw::dropdown_options(k_presets, current, picked);
    // The region already chosen changes nothing.
    if (picked && picked != current) {
      region = k_presets[*picked];
      changed = true;
    }
    ImGui::EndCombo();
  }
}

// A changed region, trimmed and lower-cased: the models are checked again there.
void apply_region(AssistantUi& view, const Services& services) {
  ::assistant::apply_region(view.settings, *view.chat);
  save_all(view, services);
  (void)::assistant::start_model_check(view.settings.connection, view.settings.settings.config, view.chat,
                                       repaint_of(services));
}

}  // namespace

// What the settings page's sections share: the column, the page's top and the running top of
// the next line, whether the own key is in use, and what the user asked for on this frame.
struct AssistantUi::SettingsFlow {
  float x = 0, width = 0, top = 0, y = 0;
  bool own_access = false;
  const Services* services = nullptr;
  bool save = false, region_changed = false, save_key = false, test = false, sign_out = false;
};

// Who the assistant runs as: not connected, an account with its Sign out, or the own key.
void AssistantUi::account_panel(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const bool own_access = s.own_access;
  bool& sign_out = s.sign_out;
  pw::caps(p, pw::k_left_top, "ACCOUNT", k_muted, {x, y});
  y += 18;
  if (!settings.connection) {
    // The account's e-mail sign-in, the same form as the cloud panel's, placed on the page's line.
    // It starts on a whole point, so its height is the same at every scroll offset and the
    // page's length does not change as it scrolls.
    const float form_top = std::floor(y);
    ImGui::SetCursorScreenPos(ImVec2(x, form_top));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    sign_in_form(*this, repaint_of(*s.services), "Email me a code", width);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    y += ImGui::GetItemRectMax().y - form_top + 6;
    // What the last sign-out did (or why the secret store refused), until the next connection.
    std::lock_guard lock(chat->mutex);
    if (chat->connection_message)
      y = text_block(p, *chat->connection_message, chat->connection_ok ? k_muted : k_error, x, y, width,
                     10.5f) +
          6;
  } else if (!own_access) {
    y = text_block(p, std::get<::cloud::Credits>(*settings.connection).email, k_text, x, y, width, 11.5f) + 4;
    if (settings.advanced) {
      std::lock_guard lock(chat->mutex);
      if (chat->sign_in_message)
        y = text_block(p, *chat->sign_in_message, chat->sign_in_ok ? k_muted : k_error, x, y, width, 10.5f) +
            4;
    }
    sign_out = pill_button(p, "asst_sign_out", {x, y, x + 90, y + 22}, "Sign out", true, false);
    y += 30;
  } else {
    const std::string who = "Using your own key: " + ::cloud::describe_auth(*settings.connection);
    const float indent = settings.advanced ? 8 : 0;
    if (settings.advanced) p->AddCircleFilled(ImVec2(x + 3, y + 8), 3, theme::packed(k_success));
    y = text_block(p, who, k_text, x + indent, y, width - indent, 11.5f) + (settings.advanced ? 10 : 4);
    if (!settings.advanced)
      y = text_block(
              p, "VELA 1 runs on an Tembrix account. Turn on Advanced below to manage or remove your key.",
              k_muted, x, y, width, 10.5f) +
          6;
  }
}

namespace {

// A mode's name over its note, the chosen one emphasised.
void mode_choice_label(ImDrawList* p, const ::cloud::ModeInfo& m, bool chosen, float x, float y,
                       float width) {
  pw::paint_text(p, pw::k_left_top, m.label, chosen ? k_accent : k_text, {x + 8, y + 3}, 11.5f,
                 chosen ? theme::Face::bold : theme::Face::regular);
  pw::paint_wrapped_text(p, m.description, k_muted, {x + 8, y + 17}, width - 16, 10);
}

// One selectable row per mode with its price as hover text; a click on another one chooses it
// and drops the custom model.
void mode_list(ImDrawList* p, AssistantUi::SettingsFlow& s, AssistantUi& view, bool custom) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  auto& config = view.settings.settings.config;
  for (std::string_view key : k_mode_keys) {
    const ::cloud::ModeInfo& m = ::cloud::mode(key);
    const bool chosen = !custom && config.mode == key;
    const float dh = pw::paint_wrapped_text(nullptr, m.description, k_muted, {}, width - 16, 10);
    const Rect row{x, y, x + width, y + 18 + dh};
    const widgets::Response r = widgets::sense("asst_mode_" + std::string(key), row);
    if (chosen || r.hovered) fill(p, row, chosen ? k_field : k_border, 4);
    mode_choice_label(p, m, chosen, x, y, width);
    // The row already shows the note; its hover text is the price (none for a mode without
    // models).
    widgets::hover_text(r, ::assistant::mode_price(key, view.settings.settings.available_models));
    if (r.clicked && !chosen) {
      config.mode = std::string(key);
      view.settings.settings.custom_model.clear();
      s.save = true;
    }
    y = row.bottom + 3;
  }
}

}  // namespace

// The model modes, with Advanced on.
void AssistantUi::settings_mode(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  if (settings.advanced) {
    auto& config = settings.settings.config;
    const bool custom = !trimmed(settings.settings.custom_model).empty();
    pw::caps(p, pw::k_left_top, "MODE", k_muted, {x, y});
    y += 18;
    mode_list(p, s, *this, custom);
    if (custom)
      y = text_block(p, "A custom model is set under Your own AWS key; clear it to use a mode.", k_muted, x,
                     y + 2, width, 10.5f);
    else if (const std::string price =
                 ::assistant::mode_price(config.mode, settings.settings.available_models);
             !price.empty())
      y = text_block(p, price, k_muted, x, y + 2, width, 10.5f);
  }
}

void AssistantUi::settings_voice(ImDrawList* p, SettingsFlow& s, const Rect& body, const Services& services) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const float top = s.top;
  bool& save = s.save;
  // Voice requests, for every connection, in a section that folds; a request to show it opens
  // it and scrolls here once.
  y += 8;
  if (show_voice_settings && settings_height > 0) {
    show_voice_settings = false;
    voice_open = true;
    settings_offset = std::clamp(y - top, 0.0f, std::max(0.0f, settings_height - body.height()));
  }
  section_head(p, "asst_voice", "Voice", voice_open, x, y, width);
  if (voice_open) {
    bool voice_changed = false;
    const nlohmann::json none;
    y = voice_settings_panel(p, voice_section, voice, services.audio_devices ? *services.audio_devices : none,
                             x, y + 2, width, voice_changed);
    save = save || voice_changed;
  }
}

namespace {

// A money row: the caption with its hover text and the amount; 0 is no limit, and says so.
void cap_row(ImDrawList* p, AssistantUi::SettingsFlow& s, const char* caption, const char* tip,
             const char* id, std::optional<double>& cap, double most) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const Rect label = pw::paint_text(p, pw::k_left_center, caption, k_muted, {x, y + 11}, 10.5f);
  widgets::hover_text(widgets::sense(std::string(id) + "_tip", label), tip);
  double value = cap.value_or(0);
  const Rect field{x + width - 110, y, x + width, y + 22};
  const views::FieldResponse f = views::money_field_body(id, field, value, 0, most, 0.05f);
  if (f.changed) cap = value > 0 ? std::optional<double>(value) : std::nullopt;
  if (f.finished) s.save = true;
  // A cap of 0 or less, or none, limits nothing, and the row says so.
  if (!cloud::cap_in_force(cap))
    pw::paint_text(p, pw::k_right_center, "no limit", k_faint, {field.left - 8, y + 11}, 10.5f);
  y += 28;
}

}  // namespace

// What a request and a month may cost, with Advanced on.
void AssistantUi::limits_section(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  bool& save = s.save;
  if (settings.advanced) {
    auto& config = settings.settings.config;
    y += 8;
    section_head(p, "asst_limits", "Spending limits", limits_open, x, y, width);
    if (!limits_open) return;
    cap_row(p, s, "Per request", "A request stops when its estimated cost passes this. $0 = no limit.",
            "asst_request_cap", config.per_request_cap_usd, 100);
    cap_row(p, s, "Per month",
            "No new request starts once this month's estimate reaches this. $0 = no limit.",
            "asst_monthly_cap", config.monthly_cap_usd, 5000);
    {
      pw::paint_text(p, pw::k_left_center, "Steps per request", k_muted, {x, y + 11}, 10.5f);
      double steps = std::clamp<double>(config.max_steps, 1, 300);
      const views::FieldResponse f = views::number_field_body(
          "asst_max_steps", {x + width - 110, y, x + width, y + 22}, steps, 1, 300, 0.2f, "");
      if (f.changed) config.max_steps = static_cast<std::uint32_t>(std::clamp(std::round(steps), 1.0, 300.0));
      if (f.finished) save = true;
      y += 28;
    }
    {
      std::lock_guard lock(chat->mutex);
      y = text_block(p,
                     "This request  about " + ::assistant::money_text(chat->spent_usd) +
                         "    This month  about " + ::assistant::money_text(chat->month_spent_usd),
                     k_muted, x, y, width, 10.5f) +
          2;
    }
    y = text_block(p, "Estimates counted on this computer.", k_muted, x, y, width, 10.5f) + 8;
  }
}

namespace {

// A caption over a one-line field across the column.
void labelled_field(ImDrawList* p, AssistantUi::SettingsFlow& s, const char* caption, const char* id,
                    std::string& text, const char* hint, bool secret) {
  pw::paint_text(p, pw::k_left_top, caption, k_muted, {s.x, s.y}, 10.5f);
  s.y += 16;
  line_field(id, {s.x, s.y, s.x + s.width, s.y + 24}, text, hint, secret, 11);
  s.y += 30;
}

}  // namespace

// The own key: its test and removal while in use, then the form of the chosen kind.
void AssistantUi::settings_key_form(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  const bool own_access = s.own_access;
  bool &test = s.test, &sign_out = s.sign_out;
  section_head(p, "asst_ownkey", "Your own AWS key", ownkey_open, x, y, width);
  if (!ownkey_open) return;
  y = text_block(
          p,
          "The assistant can run on your own Amazon Bedrock access. AWS bills the usage to your account; "
          "nothing is added.",
          k_muted, x, y, width, 10.5f) +
      6;
  if (own_access) {
    bool testing = false;
    {
      std::lock_guard lock(chat->mutex);
      testing = chat->connection_check_running;
    }
    test = pill_button(p, "asst_test", {x, y, x + 120, y + 24}, "Test connection", !testing, false);
    const Rect disconnect{x + 128, y, x + 228, y + 24};
    sign_out = pill_button(p, "asst_disconnect", disconnect, "Disconnect", true, false) || sign_out;
    widgets::hover_text(widgets::sense("asst_disconnect_tip", disconnect),
                        "Remove the key from this computer's secret store");
    y += 32;
  }
  if (form.kind == ::assistant::OwnKeyForm::none) form.kind = ::assistant::OwnKeyForm::api_key_kind;
  static constexpr std::pair<int, const char*> k_kinds[] = {
      {::assistant::OwnKeyForm::api_key_kind, "Bedrock API key"},
      {::assistant::OwnKeyForm::access_key_kind, "AWS access key"},
      {::assistant::OwnKeyForm::profile_kind, "AWS profile on this computer"}};
  float cx = x;
  for (const auto& [kind, label] : k_kinds) {
    const float w = pw::text_width(label, 11) + 18;
    if (widgets::chip(fmt::format("asst_kind{}", kind), {cx, y, cx + w, y + 20}, label, form.kind == kind)
            .clicked)
      form.kind = kind;
    cx += w + 5;
  }
  y += 28;
  if (form.kind == ::assistant::OwnKeyForm::api_key_kind) {
    labelled_field(p, s, "API key", "asst_api_key", form.api_key, "paste the key", true);
  } else if (form.kind == ::assistant::OwnKeyForm::access_key_kind) {
    labelled_field(p, s, "Access key ID", "asst_key_id", form.access_key_id, "AKIA\u2026", false);
    labelled_field(p, s, "Secret access key", "asst_secret", form.secret_access_key, "", true);
    labelled_field(p, s, "Session token (optional)", "asst_token", form.session_token,
                   "only for temporary credentials", true);
  } else if (settings.profile_names.empty()) {
    y = text_block(p, "No profiles with access keys were found in ~/.aws/credentials.", k_muted, x, y, width,
                   10.5f) +
        6;
  } else {
    pw::paint_text(p, pw::k_left_top, "Profile", k_muted, {x, y}, 10.5f);
    y += 16;
    ImGui::SetCursorScreenPos(ImVec2(x, y));
    ImGui::SetNextItemWidth(180);
    views::TextSizeScope size(11);
    if (ImGui::BeginCombo("##asst_profile", form.profile.c_str())) {
      const std::vector<std::string>& names = settings.profile_names;
      std::optional<std::size_t> picked;
      pw::dropdown_options(
          names, static_cast<std::size_t>(std::ranges::find(names, form.profile) - names.begin()), picked);
      if (picked) form.profile = names[*picked];
      ImGui::EndCombo();
    }
    y += 28;
  }
}

namespace {

// The region's caption, its field and the presets; an ended edit or a preset flags the change.
void region_row(ImDrawList* p, AssistantUi::SettingsFlow& s, std::string& region) {
  const float x = s.x;
  float& y = s.y;
  pw::paint_text(p, pw::k_left_top, "Region", k_muted, {x, y}, 10.5f);
  y += 16;
  s.region_changed = line_field("asst_region_field", {x, y, x + 96, y + 24}, region, "us-east-1", false, 11);
  s.region_changed = ImGui::IsItemDeactivatedAfterEdit() || s.region_changed;
  ImGui::SetCursorScreenPos(ImVec2(x + 104, y));
  ImGui::SetNextItemWidth(64);
  region_list(region, s.region_changed);
  y += 32;
}

}  // namespace

// The region, saving the key, how its checks stand and where the key goes.
void AssistantUi::settings_key_check(ImDrawList* p, SettingsFlow& s) {
  const float x = s.x, width = s.width;
  float& y = s.y;
  bool& save_key = s.save_key;
  region_row(p, s, settings.settings.config.region);
  const bool complete = ::assistant::credentials_from_form(form).has_value();
  const bool account = ::assistant::signed_in_account(settings).has_value();
  save_key = pill_button(p, "asst_save_key", {x, y, x + 140, y + 24},
                         account ? "Switch to this key" : "Save and connect", complete);
  y += 32;
  {
    std::lock_guard lock(chat->mutex);
    if (chat->connection_check_running) {
      ::app::cloud_ui::paint_spinner(p, ImVec2(x + 5, y + 8), ImGui::GetTime(), 10);
      y = text_block(p, "Checking the connection\u2026", k_muted, x + 16, y, width - 16, 10.5f) + 4;
    } else if (chat->connection_message && settings.connection)
      y = text_block(p, *chat->connection_message, chat->connection_ok ? k_success : k_error, x, y, width,
                     10.5f) +
          4;
    if (chat->model_check_running)
      y = text_block(p, "Checking which models this key can use\u2026", k_muted, x, y, width, 10.5f) + 4;
  }
  y = text_block(
          p,
          "The key is kept in the desktop's secret store and sent only to Amazon Bedrock. What leaves this "
          "computer is the text of your request, a summary of the session and the measurements the assistant "
          "reads, never your audio.",
          k_muted, x, y, width, 10.5f) +
      4;
  {
    // The provider's page on API keys, through the desktop's browser; the address is a setting.
    const std::string& url = settings.settings.api_key_help_url;
    const Rect lead =
        pw::paint_text(p, pw::k_left_top, "How to create a Bedrock API key:", k_faint, {x, y}, 10);
    std::string shown = url;
    if (shown.starts_with("https://")) shown.erase(0, 8);
    const float link_w = pw::text_width(shown, 10);
    const bool same_line = lead.right + 4 + link_w <= x + width;
    const Vec2 at = same_line ? Vec2{lead.right + 4, y} : Vec2{x, y + 15};
    const Rect link = pw::paint_text(p, pw::k_left_top, shown, k_accent, at, 10);
    const widgets::Response r = widgets::sense("asst_key_help", link);
    widgets::hover_text(r, url);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.clicked) {
      const util::Status opened = platform::open_web_address(url);
      link_error = opened ? std::nullopt : std::optional<std::string>(opened.error());
    }
    y = link.bottom + 4;
    if (link_error) y = text_block(p, *link_error, k_error, x, y, width, 10) + 4;
    y += 4;
  }
}

float AssistantUi::settings_scroll(ImDrawList* p, const Rect& space, float panel_height,
                                   const Services& services) {
  // As tall as the page was last drawn (the most it may take before the first drawing).
  float height = std::min(settings_scroll_height(panel_height), space.height());
  if (settings_height > 0) height = std::min(height, settings_height);
  const Rect area{space.left, space.top, space.right, space.top + std::max(height, 0.0f)};
  // The area is an item of its own under its id; the page's fields keep theirs.
  (void)widgets::hover_area("asst_settings_scroll", area);
  // The block's fill, under the page.
  fill(p, area, theme::k_bar);
  // The toolkit's clip too: the page's controls scrolled out of the area take no pointer.
  ImGui::PushClipRect(ImVec2(area.left, area.top), ImVec2(area.right, area.bottom), true);
  settings_view(p, area, services);
  ImGui::PopClipRect();
  // Its scroll bar while the page is taller than the area, and the edge to what follows.
  if (settings_height > area.height() && area.height() > 0) {
    const float track = area.height() - 4;
    const float thumb = std::max(20.0f, track * area.height() / settings_height);
    const float travel = settings_height - area.height();
    const float t = area.top + 2 + (track - thumb) * std::clamp(settings_offset / travel, 0.0f, 1.0f);
    fill(p, {area.right - 6, t, area.right - 2, t + thumb}, k_border, 2);
  }
  const float edge = widgets::hairline_at(area.bottom);
  p->AddLine(ImVec2(area.left, edge), ImVec2(area.right, edge), theme::packed(theme::k_line));
  return area.bottom;
}

// The own-key section: the form of the chosen kind, then while it is unfolded the region, the
// save button and the checks, and the custom model with Advanced on.
void AssistantUi::own_key_panel(ImDrawList* p, SettingsFlow& s) {
  settings_key_form(p, s);
  if (ownkey_open) settings_key_check(p, s);
  if (settings.advanced && ownkey_open) {
    const float x = s.x, width = s.width;
    float& y = s.y;
    pw::paint_text(p, pw::k_left_top, "Custom model ID (overrides the mode)", k_muted, {x, y}, 10.5f);
    y += 16;
    const std::string before = settings.settings.custom_model;
    (void)line_field("asst_custom_model", {x, y, x + width, y + 24}, settings.settings.custom_model, "",
                     false, 11);
    if (settings.settings.custom_model != before) s.save = true;
    y += 32;
  }
}

void AssistantUi::settings_view(ImDrawList* p, const Rect& body, const Services& services) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  // The page scrolls with the wheel when it is taller than the panel.
  if (ImGui::IsMouseHoveringRect(ImVec2(body.left, body.top), ImVec2(body.right, body.bottom)))
    settings_offset = std::clamp(settings_offset - ImGui::GetIO().MouseWheel * 40, 0.0f,
                                 std::max(0.0f, settings_height - body.height()));
  p->PushClipRect(ImVec2(body.left, body.top), ImVec2(body.right, body.bottom), true);
  const float top = body.top + 10 - settings_offset;
  SettingsFlow s{x, width, top, top};
  s.services = &services;
  s.own_access = settings.connection && ::assistant::own_credentials(*settings.connection);
  account_panel(p, s);
  settings_mode(p, s);
  settings_voice(p, s, body, services);
  limits_section(p, s);
  own_key_panel(p, s);
  float& y = s.y;
  bool &save = s.save, &region_changed = s.region_changed, &save_key = s.save_key, &test = s.test,
       &sign_out = s.sign_out;
  // The Advanced switch closes the page, 6 points below the last section.
  y += 6;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  {
    views::TextSizeScope size(10.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::col(k_faint));
    const bool flipped = ImGui::Checkbox("Advanced: other AI models", &settings.advanced);
    ImGui::PopStyleColor();
    if (flipped) {
      if (!settings.advanced) settings.settings.config.mode = "mix1";
      save = true;
    }
    if (ImGui::IsItemHovered())
      ::app::widgets::tooltip(settings.advanced
                                  ? "Turn off to go back to VELA 1."
                                  : "Your own AWS key, a choice of models and spending limits. Off by "
                                    "default.");
  }
  y += 26;
  settings_height = y - top + 10;
  // A page that got shorter (a section folded, the panel grew) never stays scrolled past its end.
  settings_offset = std::clamp(settings_offset, 0.0f, std::max(0.0f, settings_height - body.height()));
  if (settings_at_end) settings_offset = std::max(0.0f, settings_height - body.height());
  p->PopClipRect();

  auto repaint = repaint_of(services);
  if (save) save_all(*this, services);
  if (region_changed) apply_region(*this, services);
  if (save_key && ::assistant::save_connection(settings, form, *chat)) {
    save_all(*this, services);
    const auto rc = ::assistant::request_config(settings.settings.config, settings.settings.custom_model,
                                                settings.settings.available_models, "");
    (void)::assistant::refresh_connection_status(settings.connection, rc.config, chat, repaint);
    (void)::assistant::start_model_check(settings.connection, settings.settings.config, chat, repaint);
  }
  if (test) {
    const auto rc = ::assistant::request_config(settings.settings.config, settings.settings.custom_model,
                                                settings.settings.available_models, "");
    (void)::assistant::refresh_connection_status(settings.connection, rc.config, chat, repaint);
  }
  if (sign_out) sign_out_now(services);
}

}  // namespace app::assistant
