/*
 * Draws the automation controls: a mode button with its popup menu, and a header for each shown
 * lane with its value, scale and switches. Both read the snapshot and leave the project untouched.
 * A click on a lane header becomes an `automation_lane` command addressed by `lane_target`, while
 * the menu fills a list of commands that is sent once the popup has ended. The visible state
 * therefore changes when a later snapshot carries the result.
 */
#include "app/features/arrange/automation_button.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>

#include "app/features/arrange/automation_lanes.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/automation/points.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::arrange {
namespace {

namespace theme = panels::theme;

// The switch has no default case, and the return after it covers a value outside the four named
// modes with the read colour.
theme::Color mode_colour(automation::Mode m) {
  switch (m) {
    case automation::Mode::read:
      return theme::k_accent;
    case automation::Mode::touch:
      return theme::rgb(0x4f, 0xb3, 0xc8);
    case automation::Mode::latch:
      return theme::rgb(0xd9, 0xb8, 0x3c);
    case automation::Mode::write:
      return theme::rgb(0xdc, 0x4a, 0x41);
  }
  return theme::k_accent;
}

}  // namespace

}  // namespace app::arrange

namespace app::automation_ui {
namespace {

namespace theme = panels::theme;

}  // namespace

// The key's form decides the fields. "send:abc" gives "send": "abc", a key that `split_fx` can
// split gives "plugin" and "param", and any other key goes whole into "param". The prefix test
// comes first, so a send key never reaches `split_fx`.
nlohmann::json lane_target(std::string_view target, std::string_view key) {
  nlohmann::json out{{"target", target}};
  if (key.rfind("send:", 0) == 0) {
    out["send"] = key.substr(5);
  } else if (const auto fx = automation::split_fx(key)) {
    out["plugin"] = fx->first;
    out["param"] = fx->second;
  } else {
    out["param"] = key;
  }
  return out;
}

std::string short_value(std::string s) {
  auto replace_all = [&s](const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement is not scanned again.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
      s.replace(at, what.size(), with);
  };
  // The longer pattern has to go first: "-6.0 dB" becomes "-6", whereas removing " dB" first would
  // leave "-6.0". "-6.5 dB" becomes "-6.5", and "2.00 kHz" becomes "2 kHz" while "2.50 kHz" stays
  // as it is.
  replace_all(".0 dB", "");
  replace_all(" dB", "");
  replace_all(".00 kHz", " kHz");
  return s;
}

void lane_headers(const views::ViewIo& io, panels::Rect column, const std::string& target,
                  const std::vector<automation::Lane>& lanes, float top, theme::Color colour) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const float L = column.left, R = column.right;
  const theme::Color stripe = theme::mix(colour, theme::k_panel, 0.62f);
  const theme::Color value_tint = theme::mix(colour, theme::rgb(255, 255, 255), 0.45f);
  const theme::Color switch_tint = theme::mix(colour, theme::rgb(255, 255, 255), 0.2f);
  float next = top;
  for (const automation::Lane& lane : lanes) {
    if (!lane.shown) continue;
    const float y0 = next, y1 = y0 + 60;
    // Moves on before the checks below, so a lane that is out of view or has no description still
    // takes up its 60 points and those after it keep their places. Hidden lanes were skipped
    // earlier and take no room.
    next = y1;
    if (y1 < column.top || y0 > column.bottom) continue;
    const auto desc = automation::describe(io.snap.project, target, lane.param);
    if (!desc) continue;
    p->AddRectFilled(ImVec2(L, y0), ImVec2(R, y1), theme::packed(theme::k_panel));
    p->AddRectFilled(ImVec2(L, y0), ImVec2(L + 5, y1), theme::packed(stripe));
    const float base = ::app::widgets::hairline_at(y1 - 1);
    p->AddLine(ImVec2(L, base), ImVec2(R, base), theme::packed(theme::k_line));
    // The maximum is written 8 points below the lane's top and the minimum 8 points above its
    // bottom: for a lane from 100 to 160, at 108 and 152.
    const std::pair<double, float> scale[] = {{desc->max, y0 + 8}, {desc->min, y1 - 8}};
    for (const auto& [v, y] : scale) {
      panels::widgets::paint_text(p, panels::widgets::k_right_center, short_value(desc->format(v)),
                                  theme::k_text_faint, {R - 6, y}, 8.5f, theme::Face::mono);
      const float ty = ::app::widgets::hairline_at(y);
      p->AddLine(ImVec2(R - 3, ty), ImVec2(R, ty), theme::packed(theme::k_text_faint));
    }
    panels::widgets::text_clipped(p, {L + 30, y0 + 7, R - 112, y0 + 23}, param_label(*desc),
                                  lane.read ? theme::k_text : theme::k_text_dim, 12.0f);
    const std::string group = desc->device == "Track" || desc->device == "Sends" || desc->device == "Master"
                                  ? "Mixer"
                                  : desc->device;
    panels::widgets::text_clipped(p, {L + 30, y0 + 23, R - 112, y0 + 37}, group, theme::k_text_faint, 10.0f);
    // The curve supplies the number only if the lane is switched on and has points. Otherwise, or
    // if `value_at` yields nothing, the parameter's own value is shown.
    const bool plays = lane.read && !lane.points.empty();
    const double value =
        plays ? automation::value_at(lane.points, io.snap.transport.position).value_or(desc->value)
              : desc->value;
    panels::widgets::paint_text(p, panels::widgets::k_left_center, desc->format(value),
                                plays ? value_tint : theme::k_text_dim, {L + 30, y1 - 12}, 10.5f,
                                theme::Face::mono);
    if (!lane.read)
      panels::widgets::paint_text(p, panels::widgets::k_left_center, "lane off", theme::k_text_faint,
                                  {L + 100, y1 - 12}, 9.5f);
    // The chip and the hide button have the same ids in each lane, so target and parameter are
    // pushed to tell them apart. Without this ImGui would mix up their clicks.
    ImGui::PushID(("lane_hdr" + target + lane.param).c_str());
    const widgets::Response read = widgets::chip("read", {R - 106, y0 + 7, R - 76, y0 + 23},
                                                 lane.read ? "On" : "Off", lane.read, switch_tint);
    widgets::hover_text(read, "Play this lane. Off keeps the points and uses the control's own value.");
    if (read.clicked) {
      nlohmann::json args = lane_target(target, lane.param);
      // Sends the opposite of the state in the snapshot. The chip keeps its old look until a
      // snapshot with the new state arrives.
      args["read"] = !lane.read;
      io.sink.send("automation_lane", std::move(args));
    }
    const panels::Rect hide{R - 72, y0 + 7, R - 56, y0 + 23};
    const widgets::Response h = widgets::sense("hide", hide);
    if (h.hovered)
      p->AddRectFilled(ImVec2(hide.left, hide.top), ImVec2(hide.right, hide.bottom),
                       theme::packed(theme::k_chip_hover), 2);
    const ImVec2 c((hide.left + hide.right) / 2, (hide.top + hide.bottom) / 2);
    const ImU32 x_col = theme::packed(h.hovered ? theme::k_text : theme::k_text_faint);
    p->AddLine(ImVec2(c.x - 3.5f, c.y - 3.5f), ImVec2(c.x + 3.5f, c.y + 3.5f), x_col, 1.4f);
    p->AddLine(ImVec2(c.x + 3.5f, c.y - 3.5f), ImVec2(c.x - 3.5f, c.y + 3.5f), x_col, 1.4f);
    widgets::hover_text(h, "Hide the lane (its automation keeps playing)");
    if (h.clicked) {
      nlohmann::json args = lane_target(target, lane.param);
      args["shown"] = false;
      io.sink.send("automation_lane", std::move(args));
    }
    ImGui::PopID();
  }
}

}  // namespace app::automation_ui

namespace app::arrange {

// The mode's numeric value is the index, so the letters have to stay in the order of the enum's
// values, and a new mode needs a letter here.
char mode_letter(automation::Mode mode) {
  static constexpr char k_letters[] = {'A', 'T', 'L', 'W'};
  return k_letters[static_cast<std::size_t>(mode)];
}

void automation_button(const views::ViewIo& io, automation_ui::AutomationUiState& ast, panels::Rect r,
                       const std::string& target, const std::string& name, bool master_look) {
  const automation::Automation* a = automation::of(io.snap.project, target);
  // A target without automation gets no button, and nothing has been pushed on the ID stack yet
  // that would need popping.
  if (a == nullptr) return;
  const bool any_shown =
      std::any_of(a->lanes.begin(), a->lanes.end(), [](const automation::Lane& l) { return l.shown; });
  // Keeps the buttons and popups of different targets apart, as they share the names "auto_btn"
  // and "automation_menu". Opening and beginning the popup both have to happen before the matching
  // pop.
  ImGui::PushID(target.c_str());
  const widgets::Response res = widgets::sense("auto_btn", r);
  // Lit when there is something to notice: a mode other than read, or a lane on show. In read mode
  // with its lanes hidden the chip shows a plain "A"; in latch mode it shows a lit "L".
  const bool lit = a->mode != automation::Mode::read || any_shown;
  if (master_look) {
    // The master's button in the marker strip: "Mstr" on the mode colour while it matters.
    ImDrawList* p = ImGui::GetWindowDrawList();
    p->AddRectFilled(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1),
                     theme::packed(lit ? mode_colour(a->mode) : theme::k_chip), 2);
    panels::widgets::paint_text(p, panels::widgets::k_center, "Mstr",
                                lit ? theme::rgb(0x14, 0x14, 0x14) : theme::k_text_dim, r.center(), 9.5f);
  } else {
    widgets::paint_chip(res, std::string(1, mode_letter(a->mode)), lit, mode_colour(a->mode));
  }
  widgets::hover_text(
      res, "Automation: lanes and write mode (" + std::string(automation::to_string(a->mode)) + ")");
  // A screenshot run opens one target's menu once, named by TEMBRIX_AUTO_PICKER.
  if (!ast.env_menu_opened)
    if (const char* want = std::getenv("TEMBRIX_AUTO_PICKER");
        want != nullptr && util::mended_utf8(want) == want && util::ascii_equal_ci(want, name)) {
      // Remembered in the record so that the menu opens once and is not forced open again in each
      // later frame. The variable is compared with the display name, not the target id, ignoring
      // ASCII case.
      ast.env_menu_opened = true;
      ImGui::OpenPopup("automation_menu");
    }
  if (res.clicked) ImGui::OpenPopup("automation_menu");
  std::vector<MenuCommand> collected;
  ImGui::SetNextWindowSizeConstraints(ImVec2(214, 0), ImVec2(FLT_MAX, FLT_MAX));  // the menu's least width
  if (::app::widgets::begin_popup("automation_menu")) {
    menu::automation_menu_popup(io.snap, io.reads, name, *a, target, collected);
    ImGui::EndPopup();
  }
  ImGui::PopID();
  // The list is new in each call and empty unless the menu added to it. The arguments are moved
  // out, so the entries must not be used after this loop.
  for (MenuCommand& c : collected) io.sink.send(c.name, std::move(c.args));
}

}  // namespace app::arrange
