/*
 * Shows a plugin's parameters on a panel described by a spec, either loaded from the plugin's
 * folder or made automatically from its parameter names. Each frame community_panel finds or
 * builds the device's Panel, drops the pending values that are settled, records where the panel
 * stands and calls show, which draws the widgets through a Frame. Controls work in each
 * parameter's own units; send_changes turns them into 0 to 1 for the command, and Frame::value
 * turns reported positions back. Panel::pending bridges the time between the two, so a control
 * does not jump back after an edit. Panels stay in InspectorState under the device's id.
 */
#include "app/features/inspector/community_panel.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <numbers>

#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/param_spec.h"
#include "engine/model/plugin.h"
#include "headless/demo/hooks.h"
#include "panels/widgets.h"

namespace app::inspector::community {
namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
namespace spec = ::panel_spec;
using ::panels::Rect;
using ::panels::Vec2;

// Points into `specs`, so it is good only as long as they are. An unknown name gives null, on
// which the controls draw nothing and send_changes skips the value.
const dsp::ParamSpec* row_of(std::span<const dsp::ParamSpec> specs, std::string_view name) {
  for (const dsp::ParamSpec& row : specs)
    if (row.name == name) return &row;
  return nullptr;
}

// A file that cannot be opened reads as an empty string, so the failure surfaces in whatever
// decodes the text.
std::string cp_text_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 64-bit digest of bytes (FNV-1a), so a picture changed on disk gets a texture of its own.
std::uint64_t cp_digest(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  // The unsigned type keeps bytes above 127 from being sign-extended into the upper bits. The
  // product is meant to wrap at 64 bits.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// What one frame of a designed panel works with.
struct Frame {
  // The references and views are borrowed for one call of show, which lists them by position: a
  // field added or moved here must be added or moved there too.
  views::CommandSink& sink;
  Panel& panel;
  const model::Plugin& device;
  std::string_view track;
  std::span<const dsp::ParamSpec> specs;
  const std::vector<ExtParam>& rows;
  double now;
  Rect box;     // where the panel stands
  float scale;  // screen points per panel point
  theme::Color accent;
  // Set by any send in the frame and handed back through draw_designed and show to
  // community_panel.
  bool sent = false;

  // Turns panel points into screen points: with the box at 100 and a scale of 1.5, a widget at x
  // 20 and 48 wide spans 130 to 202.
  Rect at(const spec::Widget& w, float width, float height) const {
    return {box.left + w.x * scale, box.top + w.y * scale, box.left + (w.x + width) * scale,
            box.top + (w.y + height) * scale};
  }
  // The value the panel shows: what it sent while the plugin has not reported it back, else
  // the reported position on the row's range, else the default.
  double value(const dsp::ParamSpec& row) const {
    // The pending value comes first, otherwise the control would fall back to the old reported
    // position until the plugin catches up.
    if (const auto it = panel.pending.find(row.name); it != panel.pending.end()) return it->second.value;
    // Reports run from 0 to 1: 0.75 on a row from -24 to 24 reads as 12.
    for (const ExtParam& e : rows)
      if (e.name == row.name) return row.min + std::clamp(e.value, 0.0, 1.0) * (row.max - row.min);
    return row.default_value;
  }
  // `v` is in the row's own units. The time stored with it starts the wait that community_panel
  // ends. The sends of one drag share its gesture, while a click or a reset passes none.
  void send(const dsp::ParamSpec& row, double v, std::optional<std::uint64_t> gesture) {
    panel.pending.insert_or_assign(std::string(row.name), Panel::Pending{v, now});
    send_changes(sink, track, device, specs, {{std::string(row.name), v}},
                 gesture ? std::optional(gesture_text(*gesture)) : std::nullopt);
    sent = true;
  }
  // None when the widget names no picture or the panel did not load it; knobs, toggles and slider
  // thumbs then draw their plain form.
  std::optional<std::uint64_t> texture(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    const auto it = panel.pictures.find(*name);
    if (it == panel.pictures.end()) return std::nullopt;
    return widgets::texture(it->second.key, it->second.picture);
  }
  const widgets::Picture* picture(const std::optional<std::string>& name) const {
    if (!name) return nullptr;
    const auto it = panel.pictures.find(*name);
    return it == panel.pictures.end() ? nullptr : &it->second.picture;
  }
  theme::Color colour(const std::optional<std::string>& text, theme::Color fallback) const {
    return text ? theme::hex(*text) : fallback;
  }
};

// The menu of a control: "Reset to default" (a custom panel offers no MIDI learn).
void cp_menu(Frame& f, const panels::Control& c, const dsp::ParamSpec& row) {
  // The id is built from the control's own, so each control opens its own menu; OpenPopup and
  // begin_popup must be given the same one.
  const std::string id = fmt::format("cp_menu{}", c.id);
  if (c.right_clicked) ImGui::OpenPopup(id.c_str());
  if (::app::widgets::begin_popup(id.c_str())) {
    if (ImGui::Selectable("Reset to default")) f.send(row, row.default_value, std::nullopt);
    // ImGui wants EndPopup only after a begin that returned true.
    ImGui::EndPopup();
  }
}

void cp_hover(const panels::Control& c, const dsp::ParamSpec& row, double v) {
  // Hidden while the control is held, so the tooltip does not cover a drag.
  if (!c.hovered || c.held) return;
  ::app::widgets::begin_tooltip();
  ImGui::TextUnformatted(fmt::format("{}: {}", row.name, value_text(v, row.unit)).c_str());
  if (!row.help.empty()) ImGui::TextUnformatted(std::string(row.help).c_str());
  ImGui::EndTooltip();
}

// One frame of a dragged control: the value to show; sends while dragged and at the release.
double cp_drag(Frame& f, const panels::Control& c, const dsp::ParamSpec& row,
               const panels::DragMapping& mapping) {
  // Read before any edit of this frame, so a reset or a typed value shows from the next frame,
  // through the pending value.
  const double stored = f.value(row);
  const panels::DragOutcome out = panels::drag_value(
      panels::drag_input(c.id, c.held), units::kind_of_unit(row.unit), mapping, row.min, row.max, stored);
  // Keeps frames coming while a drag lasts, even when the pointer rests.
  if (out.active || out.holding) f.sink.request_repaint();
  // The value at the release wins over a throttled one, so the last position is the one that
  // stays. A double click counts only when the drag gave no value, and sends nothing if the
  // parameter already stands at its default.
  if (const std::optional<double> v = out.final_value ? out.final_value : out.throttled_value)
    f.send(row, *v, out.gesture);
  else if (c.double_clicked && std::fabs(stored - row.default_value) > 1e-9)
    f.send(row, row.default_value, std::nullopt);
  // A value typed after Ctrl+click: one edit of its own.
  if (const std::optional<double> typed = panels::typed_param_value(f.device.id, row.name, c, &row, stored))
    f.send(row, *typed, pw::next_gesture());
  cp_menu(f, c, row);
  // During a drag the throttled sends lag behind the pointer, so the drag's own value is shown
  // instead of the stored one.
  return out.active || out.holding ? out.shown : stored;
}

void cp_knob(Frame& f, const spec::Widget& w, std::size_t index) {
  const dsp::ParamSpec* row = row_of(f.specs, w.param);
  if (row == nullptr) return;
  const float size = w.size.value_or(48);
  const Rect r = f.at(w, size, size);
  // The widget's index is part of the id, so two knobs for the same parameter on one panel stay
  // separate controls. The sliders, toggles and choices do the same.
  const panels::Control c =
      panels::sense_control("cknob", f.device.id, fmt::format("{}#{}", w.param, index), r);
  const double v = cp_drag(f, c, *row, panels::knob_mapping(*row));
  const float n = static_cast<float>(panels::param::norm_of(*row, v));
  ImDrawList* p = ImGui::GetWindowDrawList();
  const widgets::Picture* pic = f.picture(w.image);
  // The texture is what gets drawn; the decoded picture is needed for its proportions.
  if (const auto t = f.texture(w.image); t && pic != nullptr) {
    const unsigned frames = w.frames.value_or(0);
    if (frames > 1) {
      // A film strip: its frames stacked along its longer side, the first at the minimum.
      const float i = std::round(n * static_cast<float>(frames - 1)), k = static_cast<float>(frames);
      if (pic->height >= pic->width)
        widgets::paint_texture(p, *t, r, {0, i / k}, {1, (i + 1) / k});
      else
        widgets::paint_texture(p, *t, r, {i / k, 0}, {(i + 1) / k, 1});
    } else {
      // One picture turned through 270 degrees, pointing up at the middle.
      widgets::paint_texture_turned(p, *t, r, static_cast<float>((n - 0.5f) * 1.5f * std::numbers::pi));
    }
  } else {
    // A range that crosses zero is centred on the position of zero; any other starts from its
    // minimum.
    const float centre =
        row->min < 0 && row->max > 0 ? static_cast<float>(panels::param::norm_of(*row, 0.0)) : 0.0f;
    panels::kit::knob_draw(f.device.bypass ? theme::k_text_faint : f.colour(w.color, f.accent),
                           c.hovered || c.held, (r.left + r.right) / 2, (r.top + r.bottom) / 2, r.width(), n,
                           centre);
    // Only the drawn knob writes its label; one with a picture shows the picture alone.
    if (w.label)
      pw::caps(p, pw::k_center, *w.label, c.hovered || c.held ? theme::k_text : theme::k_text_dim,
               {(r.left + r.right) / 2, r.bottom + 9});
  }
  cp_hover(c, *row, v);
}

void cp_slider(Frame& f, const spec::Widget& w, std::size_t index) {
  const dsp::ParamSpec* row = row_of(f.specs, w.param);
  if (row == nullptr) return;
  const Rect r = f.at(w, w.w, w.h);
  // The shape decides the direction: taller than wide is vertical, and a square counts as
  // horizontal.
  const bool vertical = w.h > w.w;
  // At least 1, because the drag below divides by it.
  const float length = std::max(vertical ? r.height() : r.width(), 1.0f);
  const panels::Control c =
      panels::sense_control("cslider", f.device.id, fmt::format("{}#{}", w.param, index), r);
  // Along the slider: the whole length is the whole range, a fifth of it with Shift.
  const panels::DragMapping along = [row, vertical, length](double start, Vec2 press, Vec2 now, bool shift) {
    // Screen y grows downwards, so moving up has to count as positive. On a slider 200 points
    // long, 50 points up from position 0.2 lead to 0.45, or to 0.25 with Shift.
    const double travel = vertical ? press.y - now.y : now.x - press.x;
    return panels::param::denorm_of(
        *row, panels::param::norm_of(*row, start) + travel / length * (shift ? 0.2 : 1.0));
  };
  const double v = cp_drag(f, c, *row, along);
  const float n = static_cast<float>(panels::param::norm_of(*row, v));
  ImDrawList* p = ImGui::GetWindowDrawList();
  const theme::Color colour = f.device.bypass ? theme::k_text_faint : f.colour(w.color, f.accent);
  const float cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const float track = std::clamp((vertical ? r.width() : r.height()) * 0.18f, 3.0f, 8.0f);
  Vec2 thumb;
  if (vertical) {
    // The minimum lies at the bottom, so the thumb rises as the value grows.
    thumb = {cx, r.bottom - n * r.height()};
    p->AddRectFilled(ImVec2(cx - track / 2, r.top), ImVec2(cx + track / 2, r.bottom),
                     theme::packed(theme::k_chip), track / 2);
    // The coloured part lies over the plain track and runs from the thumb to the minimum's end.
    p->AddRectFilled(ImVec2(cx - track / 2, thumb.y), ImVec2(cx + track / 2, r.bottom), theme::packed(colour),
                     track / 2);
  } else {
    thumb = {r.left + n * r.width(), cy};
    p->AddRectFilled(ImVec2(r.left, cy - track / 2), ImVec2(r.right, cy + track / 2),
                     theme::packed(theme::k_chip), track / 2);
    p->AddRectFilled(ImVec2(r.left, cy - track / 2), ImVec2(thumb.x, cy + track / 2), theme::packed(colour),
                     track / 2);
  }
  const widgets::Picture* pic = f.picture(w.thumb);
  if (const auto t = f.texture(w.thumb); t && pic != nullptr && pic->width > 0) {
    // The thumb's picture as wide as the slider across, in its own proportions.
    const float across = vertical ? r.width() : r.height();
    // On a vertical slider 30 points wide, a picture of 60 by 40 pixels becomes 20 points tall.
    const float along_size = across * static_cast<float>(vertical ? pic->height : pic->width) /
                             static_cast<float>(vertical ? pic->width : pic->height);
    const Rect tr = vertical ? Rect{r.left, thumb.y - along_size / 2, r.right, thumb.y + along_size / 2}
                             : Rect{thumb.x - along_size / 2, r.top, thumb.x + along_size / 2, r.bottom};
    widgets::paint_texture(p, *t, tr);
  } else {
    // The plain thumb is 10 points along the slider and 70% of its width across.
    const float a = vertical ? r.width() * 0.7f : 10, b = vertical ? 10 : r.height() * 0.7f;
    p->AddRectFilled(ImVec2(thumb.x - a / 2, thumb.y - b / 2), ImVec2(thumb.x + a / 2, thumb.y + b / 2),
                     theme::packed(c.hovered || c.held ? theme::rgb(0xf2, 0xf3, 0xf5) : theme::k_text), 3);
  }
  cp_hover(c, *row, v);
}

void cp_toggle(Frame& f, const spec::Widget& w, std::size_t index) {
  const dsp::ParamSpec* row = row_of(f.specs, w.param);
  if (row == nullptr) return;
  const Rect r = f.at(w, w.w, w.h);
  const panels::Control c =
      panels::sense_control("ctoggle", f.device.id, fmt::format("{}#{}", w.param, index), r);
  const double v = f.value(*row);
  // Anything above the middle of the range counts as on; the exact middle is off.
  const bool on = v > (row->min + row->max) / 2;
  // Sends the opposite end of the range. `on` was read before the click, so the new state is drawn
  // from the next frame.
  if (c.clicked) f.send(*row, on ? row->min : row->max, std::nullopt);
  cp_menu(f, c, *row);
  ImDrawList* p = ImGui::GetWindowDrawList();
  // Each state looks for its own picture, so a toggle with only one of the two draws the other
  // state plainly.
  if (const auto t = f.texture(on ? w.on : w.off)) {
    widgets::paint_texture(p, *t, r);
  } else {
    const theme::Color accent = f.device.bypass ? theme::k_text_faint : f.accent;
    p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                     theme::packed(on ? theme::mix(theme::k_chip, accent, 0.3f)
                                      : (c.hovered ? theme::k_chip_hover : theme::k_chip)),
                     4);
    ::app::widgets::hairline_outline(p, r, theme::packed(on ? accent : theme::k_line), 4);
    pw::paint_text(p, pw::k_center, w.label.value_or(w.param), on ? theme::k_text : theme::k_text_dim,
                   r.center(), std::clamp(r.height() * 0.45f, 9.0f, 14.0f));
  }
  cp_hover(c, *row, v);
}

void cp_choice(Frame& f, const spec::Widget& w, std::size_t index) {
  const dsp::ParamSpec* row = row_of(f.specs, w.param);
  // The clamp below needs at least one option, or its upper limit would lie under its lower one.
  if (row == nullptr || w.options.empty()) return;
  const Rect r = f.at(w, w.w, w.h);
  // Option i stands for the whole number i above the row's minimum.
  const double v = f.value(*row);
  // On a row from 1 to 4 the value 3 selects option 2. Values outside the options settle on the
  // first or the last.
  const auto current = static_cast<std::uint32_t>(
      std::clamp(std::lround(v - row->min), 0l, static_cast<long>(w.options.size()) - 1));
  // The separator character keeps the device id and the parameter name from running together into
  // the id of another control.
  const std::string id = fmt::format("cchoice\x1f{}\x1f{}#{}", f.device.id, w.param, index);
  // Picking the option already shown sends nothing. The value is capped, so options beyond the
  // row's range all send its maximum.
  if (const auto pick =
          panels::segmented(id, r, w.options, current, f.device.bypass ? theme::k_text_faint : f.accent);
      pick && *pick != current)
    f.send(*row, std::min(row->min + *pick, row->max), std::nullopt);
}

// A text anchored at (x, y): `align` left, center or right across, its middle at y.
void cp_text(const Frame& f, const spec::Widget& w, const std::string& text) {
  // Scales with the panel but never below 4 points.
  const float size = std::max(w.size.value_or(12) * f.scale, 4.0f);
  const std::string align = w.align.value_or("left");
  const pw::Align a = align == "center"  ? pw::k_center
                      : align == "right" ? pw::k_right_center
                                         : pw::k_left_center;
  pw::paint_text(ImGui::GetWindowDrawList(), a, text, f.colour(w.color, theme::k_text),
                 {f.box.left + w.x * f.scale, f.box.top + w.y * f.scale}, size);
}

void cp_stages(Frame& f, const spec::Widget& w) {
  const dsp::ParamSpec* row = row_of(f.specs, w.param);
  if (row == nullptr || w.images.empty()) return;
  const Rect r = f.at(w, w.w, w.h);
  // The pictures cross-fade from the first (the minimum) to the last (the maximum).
  const double pos = panels::param::norm_of(*row, f.value(*row)) * static_cast<double>(w.images.size() - 1);
  // With three pictures and the parameter at 0.75, pos is 1.5: picture 1 is drawn whole and
  // picture 2 over it at half strength. At the maximum pos is 2, and the test on lo + 1 keeps the
  // second draw inside the list.
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const float mix = static_cast<float>(pos - static_cast<double>(lo));
  ImDrawList* p = ImGui::GetWindowDrawList();
  if (const auto t = f.texture(w.images[lo])) widgets::paint_texture(p, *t, r);
  if (lo + 1 < w.images.size() && mix > 0.001f)
    if (const auto t = f.texture(w.images[lo + 1])) widgets::paint_texture(p, *t, r, {0, 0}, {1, 1}, mix);
}

// The background goes first and the widgets follow in the spec's order, so a later widget covers
// an earlier one. Returns whether any control sent a change.
bool draw_designed(Frame& f) {
  const spec::Spec& s = f.panel.spec;
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(f.box.left, f.box.top), ImVec2(f.box.right, f.box.bottom),
                   theme::packed(s.color ? theme::hex(*s.color) : theme::k_bar));
  // Cuts off what would stick out of the panel. It must be matched by the PopClipRect below, so
  // the loop must not return early.
  ImGui::PushClipRect(ImVec2(f.box.left, f.box.top), ImVec2(f.box.right, f.box.bottom), true);
  if (const auto t = f.texture(s.background)) widgets::paint_texture(p, *t, f.box);
  for (std::size_t i = 0; i < s.widgets.size(); ++i) {
    const spec::Widget& w = s.widgets[i];
    using T = spec::Widget::Type;
    switch (w.type) {
      case T::knob:
        cp_knob(f, w, i);
        break;
      case T::slider:
        cp_slider(f, w, i);
        break;
      case T::toggle:
        cp_toggle(f, w, i);
        break;
      case T::choice:
        cp_choice(f, w, i);
        break;
      case T::label:
        cp_text(f, w, w.text);
        break;
      case T::value:
        // A value whose parameter the device lacks is left blank.
        if (const dsp::ParamSpec* row = row_of(f.specs, w.param))
          cp_text(f, w, value_text(f.value(*row), row->unit));
        break;
      case T::image:
        if (const auto t = f.texture(w.src)) widgets::paint_texture(p, *t, f.at(w, w.w, w.h));
        break;
      case T::stages:
        cp_stages(f, w);
        break;
    }
  }
  ImGui::PopClipRect();
  return f.sent;
}

}  // namespace

std::optional<LastPanel> last_panel(const InspectorState& state) { return state.last_community_panel; }

// Checks in order that the file exists, decodes and has no problems against the device's
// parameters and the assets, then loads the pictures. The first failure ends it with one message
// that starts with "panel.json: ", so no half-loaded panel gets out.
util::Result<Panel> Panel::from_folder(const std::filesystem::path& folder,
                                       const std::vector<std::string>& params) {
  std::error_code ec;
  const std::filesystem::path file = folder / "panel.json";
  if (!std::filesystem::is_regular_file(file, ec))
    return util::fail("panel.json: the plugin's folder has none");
  auto decoded = spec::decode_text(cp_text_of(file));
  if (!decoded) return util::fail("panel.json: " + decoded.error());
  // The pictures of the assets folder by name; only those the panel names are read.
  std::vector<std::string> names;
  const std::filesystem::path assets = folder / "assets";
  // A missing assets folder sets `ec` and leaves the names empty, which is no error here. The
  // error_code forms keep these calls from throwing.
  for (std::filesystem::directory_iterator it(assets, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  if (const auto problems = spec::problems(*decoded, params, names); !problems.empty())
    return util::fail("panel.json: " + problems.front());
  Panel out;
  std::vector<std::string> named;
  if (decoded->background) named.push_back(*decoded->background);
  for (const spec::Widget& w : decoded->widgets) {
    // These five fields are optional picture names, gathered through pointers so that one loop
    // serves them all.
    for (const auto* o : {&w.image, &w.thumb, &w.on, &w.off, &w.src})
      if (*o) named.push_back(**o);
    named.insert(named.end(), w.images.begin(), w.images.end());
  }
  for (const std::string& name : named) {
    // A picture named by several widgets is read and decoded once.
    if (out.pictures.contains(name)) continue;
    const std::string bytes = cp_text_of(assets / name);
    auto pic = widgets::decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, name);
    if (!pic) return util::fail("panel.json: " + pic.error());
    // The key joins the path and the digest, so pictures of the same name from two plugins do not
    // share a texture.
    out.pictures.emplace(name, Panel::Art{std::move(*pic), fmt::format("{}#{:016x}", (assets / name).string(),
                                                                       cp_digest(bytes))});
  }
  out.spec = std::move(*decoded);
  return out;
}

bool Panel::show(const Host& host, Rect rect) {
  // fitted keeps the proportions, so the single scale taken from the width holds for the height as
  // well.
  const Rect box = fitted(spec.width, spec.height, rect);
  Frame f{host.sink,
          *this,
          host.device,
          host.track,
          host.specs,
          host.rows,
          host.now,
          box,
          box.width() / spec.width,
          spec.accent ? theme::hex(*spec.accent) : theme::rgb(0x4f, 0xb3, 0xc8)};
  return draw_designed(f);
}

// A size or room that is not positive gives an empty rectangle at the room's corner. Otherwise the
// panel is centred and enlarged at most twice: 400 by 200 in a room of 600 by 600 gets a scale of
// 1.5, becomes 600 by 300 and starts 150 below the top.
Rect fitted(float width, float height, Rect room) noexcept {
  if (width <= 0 || height <= 0 || room.width() <= 0 || room.height() <= 0)
    return {room.left, room.top, room.left, room.top};
  const float s = std::min({room.width() / width, room.height() / height, 2.0f});
  const float w = width * s, h = height * s;
  const float x = room.left + (room.width() - w) / 2, y = room.top + (room.height() - h) / 2;
  return {x, y, x + w, y + h};
}

std::string value_text(double value, std::string_view unit) {
  const float v = static_cast<float>(value);
  // About three digits are kept: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives "1.23". The
  // form is chosen before rounding, so 99.96 reads "100.0".
  const std::string n = std::fabs(v) >= 100  ? fmt::format("{:.0f}", v)
                        : std::fabs(v) >= 10 ? fmt::format("{:.1f}", v)
                                             : fmt::format("{:.2f}", v);
  // "enum" and "bool" tell the kind of value and are not units to print.
  if (unit.empty() || unit == "enum" || unit == "bool") return n;
  return n + " " + std::string(unit);
}

// Sends all the values in one "fx_set" command, so they share its gesture. Names without a row are
// dropped, and if none remain nothing is sent.
void send_changes(views::CommandSink& sink, std::string_view track, const model::Plugin& device,
                  std::span<const dsp::ParamSpec> specs,
                  const std::vector<std::pair<std::string, double>>& values,
                  std::optional<std::string> gesture) {
  nlohmann::json params = nlohmann::json::object();
  for (const auto& [name, value] : values) {
    const dsp::ParamSpec* row = row_of(specs, name);
    if (row == nullptr) continue;
    // The inverse of the conversion in Frame::value: 12 on a row from -24 to 24 becomes 0.75. The
    // two must stay in step, or a reported value would not match its pending one. The tiny divisor
    // guards a row whose minimum equals its maximum.
    params[name] = std::clamp((value - row->min) / std::max(row->max - row->min, 1e-12), 0.0, 1.0);
  }
  if (params.empty()) return;
  nlohmann::json args{{"target", track}, {"plugin", device.id}, {"params", std::move(params)}};
  if (gesture) args["gesture"] = *gesture;
  sink.send("fx_set", std::move(args));
}

void community_panel(views::CommandSink& sink, InspectorState& s, Rect rect, std::string_view track,
                     const model::Plugin& device, std::span<const dsp::ParamSpec> specs,
                     const std::vector<ExtParam>& rows, const std::optional<std::filesystem::path>& folder,
                     double now) {
  // The panel of the device: loaded the first time it shows, then kept. Without a folder, or
  // when its panel does not load, the automatic panel of the device's name and parameters.
  std::shared_ptr<Panel>& entry = s.community_panels[device.id];
  // The lookup above has put an empty entry in the map, filled here once. The automatic panel is
  // kept in the same way, so a folder that fails to load is not read again in each frame.
  if (!entry) {
    std::vector<std::string> names;
    for (const dsp::ParamSpec& row : specs) names.emplace_back(row.name);
    entry = std::make_shared<Panel>();
    bool loaded = false;
    if (folder)
      if (util::Result<Panel> designed = Panel::from_folder(*folder, names)) {
        *entry = std::move(*designed);
        loaded = true;
      }
    if (!loaded) entry->spec = spec::automatic(device.name, names);
  }
  // A share of its own keeps the panel alive to the end of the frame, even if its map entry goes
  // meanwhile.
  const std::shared_ptr<Panel> panel = entry;
  // A value sent stays on screen until the plugin reports it, at most 0.6 s.
  for (auto it = panel->pending.begin(); it != panel->pending.end();) {
    bool matched = false;
    if (const dsp::ParamSpec* row = row_of(specs, it->first))
      for (const ExtParam& e : rows)
        if (e.name == row->name)
          matched = std::fabs(row->min + std::clamp(e.value, 0.0, 1.0) * (row->max - row->min) -
                              it->second.value) < 1e-6 * std::max(1.0, std::fabs(row->max - row->min));
    // erase returns the next entry, so the loop header must not advance as well.
    it = matched || now - it->second.at > 0.6 ? panel->pending.erase(it) : std::next(it);
  }
  // The same rectangle goes to show, which fits the panel into it again; that is why `shown`
  // matches what is drawn.
  const Rect r{rect.left + 8, rect.top + 8, rect.right - 8, rect.bottom - 8};
  // The panel stands where it is drawn: fitted into the body.
  const Rect shown = fitted(panel->spec.width, panel->spec.height, r);
  const float scale =
      ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  // From points to framebuffer pixels: 10.5 at a scale of 2 is 21. The lower limit matters because
  // converting a negative float to an unsigned type is undefined.
  auto px = [scale](float v) { return static_cast<std::uint32_t>(std::max(v * scale, 0.0f)); };
  s.last_community_panel =
      LastPanel{px(shown.left), px(shown.top), px(shown.right), px(shown.bottom), device.type};
  // The test hooks: each acts once per run.
  ::app::demo::print_panel_rect(shown.left - 8, shown.top - 8, shown.right + 8, shown.bottom + 8, scale);
  // One change per setting of the list, in the order given.
  ::app::demo::demo_fx_set([&](const std::string& name, double value) {
    send_changes(sink, track, device, specs, {{name, value}}, std::nullopt);
  });
  // After a frame that sent something, the generation of the device's stored parameters is set to
  // 0; a device without an entry is left alone.
  if (panel->show({sink, track, device, specs, rows, now}, r))
    if (auto it = s.ext_params.find(device.id); it != s.ext_params.end()) it->second.generation = 0;
}

}  // namespace app::inspector::community
