/*
 * Draws the welcome screen and runs the request for a first beat that may have to wait for a drum
 * kit. Each frame the cards are built from the output's state and the beat's state; a click is
 * either acted on at once through the view's requests and command sink or returned as a home
 * action for the caller. A beat click starts the project directly when a fixture kit exists, and
 * otherwise sets a pending flag in the home's record. While that flag is set, beat_wait_step polls
 * the kit's install status until it starts the beat; finish_beat_wait clears the flag.
 */
#include "app/app/projects/welcome.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/app/audio_watch.h"
#include "app/app/projects/projects_home.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/projects/project_pictures.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/usage.h"
#include "app/kit/app/usage_state.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/breaker/library/installs.h"
#include "headless/demo/first_beat.h"
#include "panels/widgets.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using theme::rgb;
using Json = nlohmann::json;

constexpr theme::Color k_card_edge_beat = rgb(0x91, 0x70, 0x3e);
constexpr theme::Color k_card_edge_problem = rgb(0x98, 0x53, 0x4e);
constexpr theme::Color k_badge_problem = rgb(0x85, 0x4c, 0x49);

// A card button: a kit button, its look from the card's style (numbered as the project buttons).
bool card_button(const WelcomeButton& b, const PlacedButton& at, float top, bool enabled) {
  using widgets::ButtonStyle;
  const ButtonStyle style = b.style == projects_ui::k_primary     ? ButtonStyle::primary
                            : b.style == projects_ui::k_secondary ? ButtonStyle::secondary
                            : b.style == projects_ui::k_danger    ? ButtonStyle::danger
                                                                  : ButtonStyle::ghost;
  // The button's id is part of the widget id, so ids must differ across all three cards, which
  // share one prefix.
  return widgets::btn("start_here" + b.id, {at.left, top, at.left + at.width, top + 26},
                      at.short_label ? b.short_label : b.label, widgets::k_no_icon, style, enabled)
      .clicked;
}

void make_beat(const views::ViewIo& io, HomeState& home) {
  // A second click during the wait would move beat_asked_at forward and prolong it, and a running
  // project job must end first.
  if (home.beat_pending || home.busy) return;
  // With a fixture kit there is nothing to download, so the beat starts in this call and the
  // pending flag stays unset.
  if (const std::optional<demo::KitChoice> kit = demo::fixture_kit_names()) {
    io.requests.start_beat_project(kit->id, std::nullopt);
    return;
  }
  namespace kits = dsp::breaker::library;
  // No status means no install is known yet, so one is begun. A failed one is sent again unless
  // its status says missing. In the other states the running or finished install is left alone and
  // only the wait begins.
  const std::optional<kits::InstallStatus> st = kits::status_of(k_starter_kit_pack);
  if (!st)
    kits::ensure_download(k_starter_kit_pack);
  else if (st->stage == "failed" && !st->missing)
    io.sink.send("breaker_pack_install", {{"id", k_starter_kit_pack}, {"wait", false}});
  note_beat_pending(home, io.snap.frame_time);
}

}  // namespace

// The time must come from the same frame clock that beat_wait_step reads, as the two are
// subtracted there.
void note_beat_pending(HomeState& home, double now) {
  home.beat_pending = true;
  home.beat_asked_at = now;
}

// Both halves belong together: a percentage left in the notes would still be read by
// welcome_screen as loading progress.
void finish_beat_wait(HomeState& home, app::FirstRunNotes& notes) {
  home.beat_pending = false;
  app::set_loading_percent(notes, std::nullopt);
}

audio_settings::OutputStatus output_status(const Json& report) {
  audio_settings::OutputStatus out;
  // The text helper sorts the report into three states. Unknown returns the default status and
  // problem carries its text over; only playing goes on to the silent check and the device
  // details.
  const app::AudioOutputStatus problem = audio_settings::output_problem_text(report);
  switch (problem.state) {
    case app::AudioOutputStatus::State::unknown:
      return out;
    case app::AudioOutputStatus::State::problem:
      out.state = audio_settings::OutputStatus::State::problem;
      out.problem = problem.text;
      return out;
    case app::AudioOutputStatus::State::playing:
      break;
  }
  // The null driver runs without a sound card: the test sound would promise notes nobody hears.
  if (problem.silent) {
    out.state = audio_settings::OutputStatus::State::problem;
    out.problem = problem.text;
    return out;
  }
  out.state = audio_settings::OutputStatus::State::ok;
  const Json& cur = report["current"];
  out.device = cur.value("output", std::string());
  if (auto it = cur.find("sample_rate"); it != cur.end() && it->is_number())
    out.sample_rate = it->get<double>();
  return out;
}

void beat_wait_step(const views::ViewIo& io, const HomeState& home) {
  if (!home.beat_pending) return;
  const double asked_at = home.beat_asked_at;
  namespace kits = dsp::breaker::library;
  const std::optional<kits::InstallStatus> st = kits::status_of(k_starter_kit_pack);
  // Runs ahead of the stage check, so the percentage is also refreshed in the frame that finds the
  // kit done.
  if (st) app::set_loading_percent(io.shared.first_run, app::kit_progress(st->bytes, st->total));
  // Exactly one of the two arguments is set: the fixture kit's id if there is one, else the pack
  // id.
  if (st && st->stage == "done") {
    const std::optional<demo::KitChoice> kit = demo::fixture_kit_names();
    io.requests.start_beat_project(kit ? std::optional(kit->id) : std::nullopt,
                                   kit ? std::nullopt : std::optional<std::string>(k_starter_kit_pack));
  } else if (io.snap.frame_time - asked_at > k_beat_wait) {
    // Past the limit the beat no longer waits for the install: asked for at 100.0, it starts in
    // the first frame after 112.0.
    io.requests.start_beat_project(std::nullopt, std::string(k_starter_kit_pack));
  } else {
    // Progress and the time limit are only checked when a frame is drawn, so an idle window has to
    // be woken for them.
    io.sink.request_repaint_after(0.1);
  }
}

std::optional<firstrun::HomeAction> welcome_screen(const views::ViewIo& io, HomeState& home,
                                                   const views::Area& area, float x0, float w, float top) {
  ImDrawList* p = area.painter;
  const float height = std::max(area.rect.bottom - top, 640.0f);
  // The top margin follows the height: an area 500 high counts as 640 and gives 83.2, while 1000
  // gives 130, held to 120.
  const float pad = std::clamp(0.13f * height, 48.0f, 120.0f);
  const float cw = std::min(w, 880.0f);
  const float x = x0 + std::floor((w - cw) / 2);
  const float y = top + pad;

  // The exchange sets the flag while reading its old value, so this block runs once per home
  // record, however many frames are drawn.
  if (!std::exchange(home.welcome_shown, true)) {
    (void)app::note_onboarding_step("welcome_shown");
    // Demo and fixture runs reach for nothing outside the machine.
    if (!io.requests.demo_run() && !demo::fixture_kit_names())
      dsp::breaker::library::ensure_download(k_starter_kit_pack);
  }

  pw::paint_text(p, pw::k_left_center, "Welcome to Tembrix", rgb(0xff, 0xff, 0xff), {x, y}, 26);
  pw::paint_text(p, pw::k_left_center, "Three steps to your first sound.", theme::k_text_dim, {x, y + 30},
                 13);

  const Json* report = io.requests.audio_devices_report();
  const audio_settings::OutputStatus output = output_status(report ? *report : Json());
  const std::optional<int> loading = app::loading_percent(io.shared.first_run);
  const BeatState beat{home.beat_pending, loading ? std::optional<unsigned>(*loading) : std::nullopt,
                       home.busy.has_value()};
  const bool problem = output.state == audio_settings::OutputStatus::State::problem;
  const std::array<WelcomeCard, 3> cards = welcome_cards(output, beat);
  const float y0 = y + 56;
  // Two gaps of 12 lie between three cards: a column of 880 gives floor(856 / 3) = 285 each.
  const float c = std::floor((cw - 24) / 3);
  std::string clicked;
  for (std::size_t n = 0; n < cards.size(); ++n) {
    const WelcomeCard& card = cards[n];
    const float left = x + (c + 12) * static_cast<float>(n), right = left + c;
    // Only the first card, the output check, turns red on an output problem.
    const bool red = n == 0 && problem;
    p->AddRectFilled(ImVec2(left, y0), ImVec2(right, y0 + 150), theme::packed(theme::k_panel), 5);
    widgets::hairline_outline(p, {left, y0, right, y0 + 150},
                              theme::packed(n == 1 ? k_card_edge_beat
                                            : red  ? k_card_edge_problem
                                                   : theme::k_divider),
                              5);
    p->AddCircleFilled(ImVec2(left + 26, y0 + 26), 12, theme::packed(red ? k_badge_problem : theme::k_chip));
    pw::paint_text(p, pw::k_center, std::to_string(n + 1), theme::k_text, {left + 26, y0 + 26}, 12);
    pw::paint_text(p, pw::k_left_center, card.title, red ? theme::k_error : theme::k_text,
                   {left + 46, y0 + 26}, 14);
    if (!card.description.empty()) {
      p->PushClipRect(ImVec2(left + 16, y0 + 48), ImVec2(right - 12, y0 + 104), true);
      p->AddText(nullptr, 11.5f, ImVec2(left + 16, y0 + 50), theme::packed(theme::k_text_dim),
                 card.description.c_str(), nullptr, c - 32);
      p->PopClipRect();
    }
    const auto placed =
        place_card_buttons(card, left, right, [](std::string_view s) { return pw::text_width(s, 11.5f); });
    for (const PlacedButton& at : placed) {
      // The placement refers back to the card's own list by index, so the list must not change
      // between placing and drawing.
      const WelcomeButton& b = card.buttons[at.index];
      const bool enabled = welcome_button_enabled(b.id, output, io.requests.audio_retry_running(), beat);
      // Only the id is noted here; acting after the loop keeps the handlers out of the drawing of
      // the cards.
      if (card_button(b, at, y0 + 112, enabled)) clicked = b.id;
    }
  }

  std::optional<firstrun::HomeAction> action;
  using K = firstrun::HomeAction::Kind;
  if (clicked == "new") {
    (void)app::note_onboarding_step("new_project");
    action = firstrun::HomeAction{K::New, {}, std::nullopt, {}};
  } else if (clicked == "other") {
    action = firstrun::HomeAction{K::OpenOther, {}, std::nullopt, {}};
  } else if (clicked == "sample") {
    (void)app::note_onboarding_step("sample_opened");
    app::note_sample_opened(io.shared.first_run);
    action = firstrun::HomeAction{K::Sample, {}, std::nullopt, {}};
  } else if (clicked == "tone") {
    (void)app::note_onboarding_step("test_sound");
    io.sink.send("audio_test_tone", Json::object());
  } else if (clicked == "beat") {
    make_beat(io, home);
  } else if (clicked == "retry") {
    (void)app::note_onboarding_step("audio_retry");
    io.requests.retry_output_from_welcome();
  } else if (clicked == "audio") {
    io.requests.set_window_open(views::AppRequests::Window::audio, true);
  }

  pw::caps(p, pw::k_left_center, "OR START FROM A TEMPLATE", theme::k_text_faint, {x, y + 240});
  const std::vector<projects_ui::TemplateInfo>& templates = home.templates;
  // With no templates k is 0, and the check below keeps k - 1 from wrapping around and the width
  // from a division by zero.
  const std::size_t k = std::min<std::size_t>(templates.size(), 4);
  if (k > 0) {
    // The cards share the full column: four in 880 are 211 wide each, a single one takes all 880.
    const float t = (cw - static_cast<float>(k - 1) * 12) / static_cast<float>(k);
    for (std::size_t i = 0; i < k; ++i) {
      const float left = x + (t + 12) * static_cast<float>(i);
      const widgets::Response r = projects_ui::template_card(
          {left, y + 258, left + t, y + 408}, "e_tpl" + std::to_string(i), templates[i], false);
      if (!templates[i].about.empty()) widgets::hover_text(r, templates[i].about);
      if (r.clicked) {
        (void)app::note_onboarding_step("template");
        // The same kind as the New button, told apart by the template's index, which refers to
        // home.templates.
        action = firstrun::HomeAction{K::New, {}, i, {}};
      }
    }
  }
  return action;
}

}  // namespace app::projects_ui
