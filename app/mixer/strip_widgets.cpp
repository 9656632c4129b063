#include "app/mixer/strip_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "app/app/app.h"
#include "app/widgets/widgets.h"
#include "engine/model/track.h"
#include "panels/widgets.h"

namespace app::mixer {
namespace {

namespace theme = panels::theme;
ImU32 col(theme::Color c) { return theme::packed(c); }

// The drag each control keeps between frames: its value and gesture at the press.
struct Held {
  double start = 0;
  std::uint64_t gesture = 0;
};
Held& held_of(ImGuiID id) {
  static std::unordered_map<ImGuiID, Held> held;
  return held[id];
}

nlohmann::json finite_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

}  // namespace

std::string gain_text(double db) {
  if (!(db > -59.95)) return "-inf";
  if (std::abs(db) < 0.05) return "0.0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f", db);
  return buf;
}

std::string pan_text(double pan) {
  if (!(std::abs(pan) >= 0.005)) return "C";
  return (pan < 0 ? "L" : "R") + std::to_string(static_cast<int>(std::lround(std::abs(pan) * 100)));
}

float fader_position(double db, double max_db) {
  const double v = std::clamp(std::isfinite(db) ? db : -60.0, -60.0, max_db);
  return static_cast<float>(std::pow((v + 60) / (max_db + 60), 1.8));
}

double fader_db(float position, double max_db) {
  const double p = std::clamp(static_cast<double>(position), 0.0, 1.0);
  return std::pow(p, 1 / 1.8) * (max_db + 60) - 60;
}

ControlChange strip_fader(std::string_view id, panels::Rect r, double db, double max_db) {
  ControlChange out;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response res = widgets::sense(id, r);
  const float top = r.top + 11, bottom = r.bottom - 11, travel = std::max(bottom - top, 1.0f);
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  Held& h = held_of(gid);
  if (res.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    h = {fader_position(db, max_db), panels::widgets::next_gesture()};
  if (res.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
    const float dy = ImGui::GetIO().MouseClickedPos[0].y - ImGui::GetIO().MousePos.y;
    const double v = fader_db(static_cast<float>(h.start) + dy / travel, max_db);
    if (std::abs(v - db) > 1e-9) out = {true, v, h.gesture};
  }
  if (res.double_clicked && std::abs(db) > 1e-9) out = {true, 0.0, panels::widgets::next_gesture()};
  // Scale marks and the track.
  const float cx = (r.left + r.right) * 0.5f;
  for (double mark : {12.0, 6.0, 0.0, -6.0, -12.0, -24.0, -40.0}) {
    if (mark > max_db) continue;
    const float y = bottom - fader_position(mark, max_db) * travel;
    p->AddLine(ImVec2(r.left + 2, y), ImVec2(r.left + 6, y),
               col(mark == 0 ? theme::k_text_dim : theme::k_text_faint));
  }
  p->AddRectFilled(ImVec2(cx - 1.5f, top), ImVec2(cx + 1.5f, bottom), col(theme::k_line), 1.5f);
  const float y = bottom - fader_position(out.changed ? out.value : db, max_db) * travel;
  p->AddRectFilled(ImVec2(cx - 9, y - 5), ImVec2(cx + 9, y + 5),
                   col(res.hovered || res.held ? theme::k_text : theme::k_text_dim), 2);
  p->AddLine(ImVec2(cx - 7, y), ImVec2(cx + 7, y), col(theme::k_line), 1);
  return out;
}

ControlChange strip_knob(std::string_view id, panels::Rect r, double value, double lo, double hi,
                         double reset, theme::Color colour) {
  ControlChange out;
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response res = widgets::sense(id, r);
  const ImGuiID gid = ImGui::GetID(id.data(), id.data() + id.size());
  Held& h = held_of(gid);
  if (res.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) h = {value, panels::widgets::next_gesture()};
  if (res.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
    const float dy = ImGui::GetIO().MouseClickedPos[0].y - ImGui::GetIO().MousePos.y;
    const double per_pt = (hi - lo) / (ImGui::GetIO().KeyShift ? 600.0 : 150.0);
    const double v = std::clamp(h.start + dy * per_pt, lo, hi);
    if (std::abs(v - value) > 1e-12) out = {true, v, h.gesture};
  }
  if (res.double_clicked && std::abs(value - reset) > 1e-12)
    out = {true, reset, panels::widgets::next_gesture()};
  const double shown = out.changed ? out.value : value;
  const ImVec2 c((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
  const float rad = std::min(r.width(), r.height()) * 0.5f - 2;
  p->AddCircleFilled(c, rad, col(res.hovered ? theme::k_chip_hover : theme::k_chip));
  const float a0 = 0.75f * 3.14159265f, span = 1.5f * 3.14159265f;
  auto angle = [&](double v) { return a0 + span * static_cast<float>((v - lo) / (hi - lo)); };
  p->PathArcTo(c, rad, angle(reset), angle(shown), 16);
  p->PathStroke(col(colour), 0, 2);
  const float a = angle(shown);
  p->AddLine(c, ImVec2(c.x + std::cos(a) * rad, c.y + std::sin(a) * rad), col(theme::k_text), 1.5f);
  return out;
}

float meter_fraction(double db) {
  const double v = std::clamp(std::isfinite(db) ? db : -60.0, -60.0, 6.0);
  return static_cast<float>(std::pow((v + 60) / 66, 1.6));
}

void strip_meter(ImDrawList* p, panels::Rect bar, float level, float hold) {
  p->AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), col(theme::k_line));
  const float hgt = bar.height();
  const float y_level = bar.bottom - meter_fraction(level) * hgt;
  const float y_yellow = bar.bottom - meter_fraction(-12) * hgt;
  const float y_red = bar.bottom - meter_fraction(-3) * hgt;
  auto zone = [&](float from, float to, theme::Color c) {
    const float a = std::max(from, y_level);
    if (a < to) p->AddRectFilled(ImVec2(bar.left, a), ImVec2(bar.right, to), col(c));
  };
  zone(y_yellow, bar.bottom, theme::rgb(0x4c, 0xb8, 0x7c));
  zone(y_red, y_yellow, theme::rgb(0xd8, 0xc2, 0x4a));
  zone(bar.top, y_red, theme::rgb(0xe0, 0x55, 0x45));
  if (hold > -59) {
    const float y = bar.bottom - meter_fraction(hold) * hgt;
    p->AddLine(ImVec2(bar.left, y), ImVec2(bar.right, y), col(theme::k_text), 1);
  }
}

void header_volume(app::App& app, panels::Rect r, const model::Track& t) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Response res = widgets::sense("vol", r);
  const ImGuiID gid = ImGui::GetID("vol");
  Held& h = held_of(gid);
  double db = t.volume_db;
  if (res.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    h = {fader_position(db, 12), panels::widgets::next_gesture()};
  bool changed = false;
  if (res.held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0)) {
    const float dx = ImGui::GetIO().MousePos.x - ImGui::GetIO().MouseClickedPos[0].x;
    const double v = fader_db(static_cast<float>(h.start) + dx / std::max(r.width(), 1.0f), 12);
    changed = std::abs(v - db) > 1e-9;
    db = v;
  }
  if (res.double_clicked && std::abs(t.volume_db) > 1e-9) {
    changed = true;
    db = 0;
    h.gesture = panels::widgets::next_gesture();
  }
  if (changed)
    app::send_command(
        app, "track_set",
        {{"track", t.id}, {"volume_db", finite_or_null(db)}, {"gesture", "ui-" + std::to_string(h.gesture)}});
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(r.right, r.bottom - 6),
                   col(theme::rgb(0x12, 0x13, 0x15)), 2);
  const float x = r.left + fader_position(db, 12) * r.width();
  p->AddRectFilled(ImVec2(r.left, r.top + 6), ImVec2(x, r.bottom - 6), col(theme::hex(t.color)), 2);
  p->AddRectFilled(ImVec2(x - 2, r.top + 3), ImVec2(x + 2, r.bottom - 3), col(theme::k_text), 1);
  panels::widgets::paint_text(p, panels::widgets::k_left_center, gain_text(db), theme::k_text_dim,
                              {r.left + 90, (r.top + r.bottom) / 2}, 10.0f);
}

}  // namespace app::mixer
