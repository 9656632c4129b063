/*
 * Draws the sampled-instrument panel with Dear ImGui and turns clicks into engine commands.
 * SampledPanel::draw syncs the shared SampledPanelState, updates the glows and schedules the next
 * frame, then bundles the frame's geometry in a Frame that header, articulations and body draw
 * from; body places the fingerboard, keyboard and knobs. The header and its picker are drawn even
 * without an instrument, while the rest needs st.inst to be set. Commands go out through the sink,
 * and asynchronous replies come back through weak pointers to the state. A failed command is kept
 * with the name of its control, beside which error_line shows it.
 */
#include "app/features/inspector/panels/sampled_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/device_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/generic_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/marks.h"
#include "app/kit/widgets/widgets.h"
#include "engine/dsp/sampled/load.h"
#include "engine/dsp/sampled/state.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/model/plugin.h"
#include "engine/model/project.h"
#include "engine/platform/file_dialog.h"
#include "engine/util/utf8.h"
#include "panels/widgets.h"

namespace app::inspector::sampled {

namespace {

namespace theme = ::panels::theme;
namespace pw = ::panels::widgets;
namespace kit = panels::kit;
using ::panels::Rect;
using ::panels::Vec2;
using Json = nlohmann::json;
using Color = theme::Color;

constexpr Color k_orange = theme::rgb(0xff, 0x6a, 0x13);
constexpr Color k_muted = theme::rgb(0x74, 0x6a, 0x63);
constexpr Color k_bright = theme::rgb(0xf2, 0xec, 0xe6);
constexpr Color k_soft = theme::rgb(0xa8, 0x9e, 0x96);
constexpr Color k_sep = theme::rgb(0x2a, 0x25, 0x22);
constexpr Color k_divider = theme::rgb(0x40, 0x38, 0x33);
constexpr Color k_backdrop = theme::rgb(0x0e, 0x0d, 0x0c);
constexpr Color k_surface = theme::rgb(0x08, 0x07, 0x07);
// The board's colour without a hero look; build_header passes the same colour to hero_look as its
// base.
constexpr Color k_wood = theme::rgb(0x15, 0x16, 0x19);
// Serves as the menu row's text and also as the value instrument_menu and picker return for it;
// choose compares against it to tell an import from an instrument path.
constexpr const char* k_import = "Import SFZ…";
constexpr const char* k_guidance =
    "Vero plays recorded instruments. Pick one above: an Tembrix Capture recording or an SFZ import.";

// Also read by inlay, which brightens the numbers of these frets below the board.
constexpr int k_inlays[] = {3, 5, 7, 9, 12, 15, 17, 19, 21, 24};

SfzChooser& sfz_chooser_slot() {
  // Process-wide, as the platform's dialog it stands in for: a seam only tests set.
  static SfzChooser chooser;
  return chooser;
}

// Three outcomes: an error when the dialog fails, an empty optional when no file was chosen, or
// the path. choose does nothing but refresh the list for the second.
util::Result<std::optional<std::string>> picked_sfz() {
  if (sfz_chooser_slot()) return sfz_chooser_slot()();
  auto files = platform::choose_files("Import an SFZ instrument", "SFZ", {"sfz"});
  if (!files) return util::fail(files.error());
  if (files->empty()) return std::optional<std::string>();
  return std::optional<std::string>(files->front());
}

// The chosen file as the import sends it: JSON text, so a name that is not valid UTF-8 has its
// stray bytes replaced.
util::Result<std::optional<std::string>> sm_choose_sfz() {
  auto picked = picked_sfz();
  if (picked && *picked) **picked = util::mended_utf8(**picked);
  return picked;
}

// The clamp lets callers pass a raw glow or a computed amount without leaving the span between the
// two colours.
Color lerp(Color a, Color b, float t) { return theme::mix(a, b, std::clamp(t, 0.0f, 1.0f)); }

bool inlay(int k) { return std::find(std::begin(k_inlays), std::end(k_inlays), k) != std::end(k_inlays); }

bool kind_present(const Inst& inst, dsp::sampled::load::Kind kind) {
  return std::any_of(inst.arts.begin(), inst.arts.end(), [kind](const auto& a) { return a.kind == kind; });
}

// The articulation index the tap reports in bin 2, or -1 without a tap. Callers must test the sign
// before casting it to an unsigned index.
int playing_art(const dsp::tap::FxTap* tap) { return tap != nullptr ? static_cast<int>(tap->bin(2)) : -1; }

// The Vero mark: a ring in the accent holding a V.
void vero_mark(ImDrawList* p, Vec2 c, float r, Color accent) {
  // The strokes below are the fallback for when the mark's picture could not be painted.
  if (::app::widgets::paint_mark_picture(p, ::app::widgets::Mark::core, {c.x - r, c.y - r, c.x + r, c.y + r},
                                         accent))
    return;
  p->AddCircleFilled(::app::widgets::v2(c), r, kit::col(accent, 40), 24);
  p->AddCircle(::app::widgets::v2(c), r - 0.75f, kit::col(accent), 24, 1.5f);
  p->AddLine(ImVec2(c.x - r * 0.42f, c.y - r * 0.38f), ImVec2(c.x, c.y + r * 0.42f), kit::col(accent), 2);
  p->AddLine(ImVec2(c.x, c.y + r * 0.42f), ImVec2(c.x + r * 0.42f, c.y - r * 0.38f), kit::col(accent), 2);
}

// "CORE" beside the mark, spaced by 0.32 of its size, its left edge at `x`; the area it covers.
Rect core_caption(ImDrawList* p, float x, float y, float size, Color colour) {
  return kit::spaced_text(p, pw::k_left_center, "CORE", colour, {x, y}, size, 0.32f * size);
}

}  // namespace

// Passing an empty function brings the platform dialog back, as picked_sfz tests for one.
void set_sfz_chooser(SfzChooser chooser) { sfz_chooser_slot() = std::move(chooser); }

// Ten points of margin on both sides are taken off first, so a panel narrower than 780 is compact,
// as is one lower than 470 whatever its width.
bool compact(Rect r) noexcept { return r.width() - 20 < 760 || r.height() < 470; }

// A full-size panel 600 high gets a header of 120. Below 560 the lower limit of 112 holds, and
// above 750 the upper one of 150. draw and header both call this, so the content starts where the
// header ends.
float header_height(Rect r) noexcept {
  return compact(r) ? 58 : std::clamp(0.2f * r.height(), 112.0f, 150.0f);
}

// Frets narrow toward the right on an exponential curve, with fret 0 at x0 and the last at xr.
// With 24 frets over 0 to 1000, fret 12 lies near 594 rather than 500. Without frets the divisor
// would be 0, hence the early return.
float fret_x(float x0, float xr, int frets, int k) noexcept {
  if (frets <= 0) return x0;
  const double wn = xr - x0;
  return static_cast<float>(x0 + wn * (1 - std::exp2(-0.55 * k / 12)) / (1 - std::exp2(-0.55 * frets / 12)));
}

// What one draw call hands to its parts. It holds a reference to the context and pointers that
// belong to the frame, so it must not be kept past the call.
struct SampledPanel::Frame {
  const panels::PanelCtx& ctx;
  Rect rect;
  ImDrawList* p;
  const dsp::tap::FxTap* tap;
  Color accent;
  // The inner edges and size after a margin of 10 on each side. draw fills the struct by position,
  // so a member moved or inserted here needs the same change there.
  float L, R, T, B, Wi, Hi;
  bool compact;
  float P = 0, Cy = 0;  // the picker's left edge and the header's line
  // An index into inst.arts, not a position in art_labels, which lists the playable articulations
  // alone.
  std::size_t current_art = 0;
};

// Gives the path of the clicked row, k_import for the last row, or nothing while no row was
// clicked. The caller has to have a popup open, since rows go into the current window.
std::optional<std::string> instrument_menu(float width, const std::vector<InstrumentEntry>& entries,
                                           sampled_art::ArtCache& art, std::optional<std::size_t> current,
                                           Color accent) {
  std::optional<std::string> choice;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2));
  ImDrawList* mp = ImGui::GetWindowDrawList();
  width = std::max(260.0f, width);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const InstrumentEntry& e = entries[i];
    // The row index keeps the ids apart, because every row's button has the same label.
    ImGui::PushID(static_cast<int>(i));
    // Read before the button, which moves the cursor on to the next row.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("row", ImVec2(width, 42))) choice = e.path;
    const bool hot = ImGui::IsItemHovered();
    ImGui::PopID();
    // The draw list paints in call order, so the hover fill must come before the thumbnail and the
    // texts.
    if (hot)
      mp->AddRectFilled(at, ImVec2(at.x + width, at.y + 42), kit::col(theme::rgb(0x23, 0x26, 0x2a)), 3);
    const Rect th{at.x + 5, at.y + 5, at.x + 37, at.y + 37};
    // The picker asks for the same 192. The first request fixes the size for a key, so a different
    // value in one place would depend on which ran first.
    const auto tp = sampled_art::art_texture(art, e.thumb.key, e.thumb.source, 192);
    sampled_art::paint_thumb(mp, th, tp);
    if (current && *current == i)
      mp->AddRectFilled(ImVec2(at.x, at.y + 8), ImVec2(at.x + 2, at.y + 34), kit::col(accent), 1);
    pw::paint_text(mp, pw::k_left_center, e.name, theme::k_text, {th.right + 10, at.y + 15}, 12.5f, 510);
    if (!e.family.empty())
      pw::caps(mp, pw::k_left_center, kit::upper(e.family), theme::k_text_faint, {th.right + 10, at.y + 30});
  }
  ImGui::Separator();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::InvisibleButton("import", ImVec2(width, 30))) choice = k_import;
  if (ImGui::IsItemHovered())
    mp->AddRectFilled(at, ImVec2(at.x + width, at.y + 30), kit::col(theme::rgb(0x23, 0x26, 0x2a)), 3);
  pw::paint_text(mp, pw::k_left_center, k_import, theme::k_text_dim, {at.x + 12, at.y + 15}, 12.5f, 510);
  // Matches the push at the top; leaving between the two would upset the style stack of the
  // window.
  ImGui::PopStyleVar();
  return choice;
}

// The state is held by shared pointer so that reply callbacks can keep weak ones and find out
// whether the panel still exists.
SampledPanel::SampledPanel() : st_(std::make_shared<SampledPanelState>()) {}

// `where` names the control the command came from. The error slot goes along, and error_line
// called with the same name picks the message up.
void SampledPanel::send_action(Frame& fr, std::string where, std::string_view name, Json args) {
  panels::send_action(fr.ctx.sink, st_->error, std::move(where), name, std::move(args));
}

// `at` is the left end of the line's middle; the box reaches 7 points above and below it.
void SampledPanel::error_line(std::string_view where, Vec2 at, float width) {
  panels::action_error_line(ImGui::GetWindowDrawList(), *st_->error, where,
                            {at.x, at.y - 7, at.x + width, at.y + 7});
}

// The order is fixed: sync_header settles the instrument and update_glow the lights before
// next_frame judges them, and the header is drawn before the return for a missing instrument, so
// one can still be picked.
void SampledPanel::draw(const panels::FxFrame& f) {
  const panels::PanelCtx& ctx = f.ctx;
  SampledPanelState& st = *st_;
  const dsp::tap::FxTap* tap = kit::tap_of(ctx);
  // Calling a std::function without a target throws, so the cache gets one that does nothing.
  if (!st.art.repaint) st.art.repaint = [] {};
  // Without a tap the load slot is looked up at the rate the engine runs the project at.
  const double rate =
      tap != nullptr && tap->sample_rate() > 1000 ? tap->sample_rate() : ctx.snapshot.project.sample_rate;
  sync_header(st, ctx.device, rate);
  // The flag stops a second request while the first is under way. The reply handler clears it, and
  // a reply that arrives after the panel is gone finds the weak pointer empty and is dropped.
  if (!st.instruments && !st.list_requested) {
    st.list_requested = true;
    ctx.sink.send("sampled_instruments", Json::object(),
                  [w = std::weak_ptr<SampledPanelState>(st_)](const commands::CmdResult& r) {
                    if (const auto s = w.lock()) on_instruments_reply(*s, r);
                  });
  }
  update_glow(st, tap);
  // A failed load keeps its key without an instrument: it is polled ten times a second rather
  // than redrawing the window every frame for as long as it is shown.
  switch (next_frame(st, tap)) {
    case NextFrame::at_once:
      ctx.sink.request_repaint();
      break;
    case NextFrame::poll:
      ctx.sink.request_repaint_after(0.1);
      break;
    case NextFrame::when_asked:
      break;
  }

  const Rect r = f.rect;
  // The values follow the member order of Frame. The accent turns muted while the device is
  // bypassed, which dims everything drawn with fr.accent.
  Frame fr{ctx,
           r,
           ImGui::GetWindowDrawList(),
           tap,
           ctx.device.bypass ? k_muted : k_orange,
           r.left + 10,
           r.right - 10,
           r.top + 10,
           r.bottom - 10,
           r.width() - 20,
           r.height() - 20,
           compact(r)};
  fr.p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kit::col(k_backdrop));
  header(fr);
  const float h = header_height(r);
  // header computes the same line for its separator, so the two expressions must stay equal.
  const float ys = r.top + h + (fr.compact ? 3 : 2);
  if (!st.inst) {
    // One line, centred; broken into lines where the panel is too narrow for it.
    const std::string line = st.load_key == 0 ? std::string(k_guidance) : st.status;
    const float width = pw::text_width(line, 13), room = fr.Wi - 20;
    if (width <= room) {
      pw::paint_text(fr.p, pw::k_center, line, k_muted, {(fr.L + fr.R) / 2, (fr.T + fr.B) / 2}, 13);
    } else {
      // The first pass has no draw list and just measures the height, which the second needs to
      // centre the text. The text is kept at least 8 points under the header's line.
      const float tall = pw::paint_wrapped_text(nullptr, line, k_muted, {0, 0}, room, 13);
      pw::paint_wrapped_text(fr.p, line, k_muted, {fr.L + 10, std::max((fr.T + fr.B) / 2 - tall / 2, ys + 8)},
                             room, 13);
    }
    return;
  }
  const auto state = dsp::sampled::state::State::parse(
      ctx.device.state ? std::optional<std::string_view>(*ctx.device.state) : std::nullopt);
  std::optional<std::size_t> cur;
  if (state.articulation) cur = st.inst->art_index(*state.articulation);
  // When the state names no articulation, or one the instrument lacks, the first playable one
  // counts as current, or index 0 if there is none.
  fr.current_art = cur ? *cur : (!st.inst->playable.empty() ? st.inst->playable.front() : 0);
  articulations(fr, ys);
  body(fr, ys);
}

// Sets fr.Cy and fr.P on the way; the picker's box and the title's room are worked out from them.
void SampledPanel::header(Frame& fr) {
  SampledPanelState& st = *st_;
  const Rect r = fr.rect;
  const float h = header_height(r), yh = r.top + h, ch = r.top + h / 2;
  if (st.hero)
    if (const auto pic = sampled_art::art_texture(st.art, st.hero->key, st.hero->source, 1600))
      sampled_art::paint_hero(fr.p, {r.left, r.top, r.right, yh}, *pic, 0.5f, k_backdrop);
  const float ys = yh + (fr.compact ? 3 : 2);
  const float split = fr.L + 0.62f * fr.Wi;
  // The corners run clockwise from the top left, so the accent stands at both left corners and
  // fades to the separator colour at the split, where the plain line takes over.
  sampled_art::paint_gradient_quad(
      fr.p, {fr.L, ys, split, ys + 1},
      {kit::col(fr.accent), kit::col(k_sep), kit::col(k_sep), kit::col(fr.accent)});
  fr.p->AddLine(ImVec2(split, ::app::widgets::hairline_at(ys)), ImVec2(fr.R, ::app::widgets::hairline_at(ys)),
                kit::col(k_sep));
  const float rad = fr.compact ? 13 : 14;
  fr.Cy = fr.compact ? ch : r.top + 22;
  vero_mark(fr.p, {fr.L + rad, fr.Cy}, rad, fr.accent);
  const float size = fr.compact ? 10 : 11;
  const Rect core = core_caption(fr.p, fr.L + 2 * rad + 9, fr.Cy, size, k_bright);
  if (fr.compact) {
    const float dx = ::app::widgets::hairline_at(core.right + 9);
    fr.p->AddLine(ImVec2(dx, fr.Cy - 9), ImVec2(dx, fr.Cy + 9), kit::col(k_divider));
  }
  // Decided by the width alone: a panel that is compact because it is low but still wide keeps the
  // 236-point picker.
  fr.P = fr.R - (fr.Wi < 760 ? 168 : 236);
  // Title.
  const float xt = fr.compact ? core.right + 20 : fr.L + 2, yt = fr.compact ? ch : ch + 6;
  // Without an instrument the title shows the load status, so progress and failures appear there
  // too.
  const std::string title = st.inst            ? st.inst->manifest.name
                            : st.load_key != 0 ? st.status
                                               : std::string("No instrument loaded");
  // The serif title face once it is ready; until then the proportional face at 0.9 of the size
  // and the title weight 600.
  const bool serif = sampled_art::serif_ready();
  const float tsize = (fr.compact ? 20.0f : 34.0f) * (serif ? 1.0f : 0.9f);
  // The floor keeps the room for the title positive where the caption and the picker nearly meet.
  const float room = std::max(fr.P - xt - 22, 40.0f);
  const Color title_colour = st.inst ? k_bright : k_soft;
  const Rect tr =
      serif ? pw::paint_text(fr.p, pw::k_left_center, kit::ellipsized(title, tsize, theme::Face::serif, room),
                             title_colour, {xt, yt}, tsize, theme::Face::serif)
            : pw::paint_text(fr.p, pw::k_left_center, kit::ellipsized(title, tsize, 600, room), title_colour,
                             {xt, yt}, tsize, 600);
  // Subtitle.
  const std::string lost = st.load_key != 0 && !st.status.empty() ? kit::upper(st.status) : std::string();
  // The subtitle is a caption line; it never runs past the panel's inner right edge.
  const auto subtitle = [&fr](const std::string& text, Color colour, Vec2 at) {
    fr.p->PushClipRect(ImVec2(at.x, at.y - 10), ImVec2(fr.R, at.y + 10), true);
    pw::caps(fr.p, pw::k_left_center, text, colour, at);
    fr.p->PopClipRect();
  };
  if (!fr.compact) {
    // The line takes 35 % of the hero's accent, or of the muted colour while there is no hero
    // look.
    const Color sub = lerp(k_soft, st.hero ? st.hero->accent : k_muted, 0.35f);
    const std::string text = st.inst ? st.subtitle : lost;
    if (!text.empty()) subtitle(text, sub, {xt + 1, tr.bottom + 9});
  } else {
    const float x = tr.right + 14;
    if (st.inst) {
      // The width is estimated at 7 points a character, so 40 characters need 280 free points
      // before the picker. It counts characters and not bytes, as the dots and the dash in the
      // subtitle take several bytes each. A subtitle that does not fit is left out.
      if (7.0f * static_cast<float>(util::char_count(st.subtitle)) < (fr.P - 12) - x)
        subtitle(st.subtitle, k_soft, {x, yt});
    } else if (!lost.empty()) {
      subtitle(lost, k_soft, {x, yt});
    }
  }
  picker(fr, {fr.P, fr.Cy - 13, fr.R, fr.Cy + 13});
}

// Shows the installed instruments, or an import offer when there are none.
void SampledPanel::picker(Frame& fr, Rect r) {
  SampledPanelState& st = *st_;
  // Drawn before the return below, so an error stays visible while the list is being asked for
  // again.
  error_line("sm_pick", {r.left - 260, r.bottom + 10}, 260 + r.width());
  if (!st.instruments) return;
  const std::string& dev = fr.ctx.device.id;
  std::optional<std::string> choice;
  if (st.instruments->empty()) {
    const panels::Control c = panels::sense_control("sm_pick_import", dev, "", r);
    pw::paint_text(fr.p, pw::k_right_center, "No instruments installed · Import SFZ…",
                   c.hovered ? k_bright : k_soft, {r.right, (r.top + r.bottom) / 2}, 11);
    if (c.clicked) choice = k_import;
  } else {
    // The loaded instrument is found by name; of several with the same name the first is marked.
    std::optional<std::size_t> current;
    if (st.inst)
      for (std::size_t i = 0; i < st.instruments->size(); ++i)
        if ((*st.instruments)[i].name == st.inst->manifest.name) {
          current = i;
          break;
        }
    const panels::Control c = panels::sense_control("sm_pick", dev, "", r);
    fr.p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                        kit::col(c.hovered ? theme::rgb(0x1a, 0x17, 0x15) : k_backdrop, 214), 3);
    ::app::widgets::hairline_outline(fr.p, r, kit::col(c.hovered ? theme::rgb(0x96, 0x4f, 0x25) : k_divider),
                                     3);
    const Rect thumb{r.left + 4, r.top + 4, r.left + 22, r.bottom - 4};
    std::optional<sampled_art::Art> pic;
    if (current) {
      const auto& e = (*st.instruments)[*current];
      pic = sampled_art::art_texture(st.art, e.thumb.key, e.thumb.source, 192);
    }
    sampled_art::paint_thumb(fr.p, thumb, pic);
    pw::text_clipped(fr.p, {thumb.right + 8, r.top, r.right - 18, r.bottom},
                     st.inst ? st.inst->manifest.name : std::string("Choose an instrument"), k_bright, 11.5f);
    const float cx = r.right - 10, cy = (r.top + r.bottom) / 2;
    fr.p->AddTriangleFilled(ImVec2(cx - 3, cy - 1.5f), ImVec2(cx + 3, cy - 1.5f), ImVec2(cx, cy + 2.5f),
                            kit::col(k_soft));
    if (c.hovered) ::app::widgets::tooltip("Choose the instrument Vero plays");
    const std::string popup = "sm_pick_menu" + dev;
    // A set open_picker waits through the frames in which the list is still unknown, then opens
    // the popup once and is cleared.
    if (c.clicked || st.open_picker) ImGui::OpenPopup(popup.c_str());
    st.open_picker = false;
    ImGui::SetNextWindowPos(ImVec2(r.left, r.bottom + 2), ImGuiCond_Appearing);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    // ImGui wants EndPopup exactly when BeginPopup returned true, while the padding pushed before
    // it has to be popped in both cases.
    if (ImGui::BeginPopup(popup.c_str())) {
      choice = instrument_menu(std::max(260.0f, r.width()), *st.instruments, st.art, current, k_orange);
      if (choice) ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
  }
  // Runs after the popup is closed and the last use of the list, because choose throws the list
  // away.
  if (choice) choose(fr, *choice);
}

void SampledPanel::choose(Frame& fr, const std::string& choice) {
  SampledPanelState& st = *st_;
  // An owned copy, since the import's reply comes after this frame has ended.
  const std::string track(fr.ctx.track);
  if (choice == k_import) {
    const auto chosen = sm_choose_sfz();
    if (!chosen) {
      *st.error = panels::ActionError{"sm_pick", chosen.error()};
      // Shown twice on purpose: in the status line and, through the slot, beside the picker.
      fr.ctx.sink.show_status(chosen.error(), true);
    } else if (*chosen) {
      fr.ctx.sink.show_status("Importing SFZ…", false);
      // The reply handler gets the sink it is called with, not fr's, and sends the load of the new
      // instrument from there.
      fr.ctx.sink.send_threaded_reporting("sampled_import_sfz", Json{{"path", **chosen}, {"track", track}},
                                          [w = std::weak_ptr<SampledPanelState>(st_), track](
                                              views::CommandSink& sink, const commands::CmdResult& r) {
                                            if (const auto s = w.lock())
                                              on_sfz_import_reply(*s, sink, track, r);
                                          });
    }
  } else {
    send_action(fr, "sm_pick", "sampled_load", Json{{"track", track}, {"instrument", choice}});
  }
  // Reached on every path, even after a cancelled dialog or an error: the next draw then requests
  // a fresh list, and until its reply the picker draws no box.
  st.instruments.reset();
}

// Draws the articulation segments and sends the picked one's id. It expects st.inst to be set.
void SampledPanel::articulations(Frame& fr, float ys) {
  SampledPanelState& st = *st_;
  const float ya = ys + 22;
  pw::caps(fr.p, pw::k_left_center, "ARTICULATION", k_muted, {fr.L, ya});
  const std::size_t n = std::min<std::size_t>(st.art_labels.size(), 64);
  // Borrowed from the header data, which keeps them beside their articulations.
  const std::span<const std::string> labels = std::span(st.art_texts).first(std::min(n, st.art_texts.size()));
  // A segment has 118 points while there is room: three labels take 354, and twelve in an inner
  // width of 1000 share the 908 that are left.
  const float right = fr.L + 92 + std::min(static_cast<float>(n) * 118, fr.Wi - 92);
  // What the tap reports as playing wins over the state's articulation, so the segments follow a
  // keyswitch. If neither has a label, the first segment is shown.
  const int playing = playing_art(fr.tap);
  std::uint32_t shown = 0;
  bool found = false;
  for (std::size_t i = 0; i < n && !found; ++i)
    if (playing >= 0 && st.art_labels[i].first == static_cast<std::size_t>(playing)) {
      shown = static_cast<std::uint32_t>(i);
      found = true;
    }
  for (std::size_t i = 0; i < n && !found; ++i)
    if (st.art_labels[i].first == fr.current_art) {
      shown = static_cast<std::uint32_t>(i);
      found = true;
    }
  if (n > 0) {
    const auto pick = panels::kit::segment_picker(
        "sm_art" + fr.ctx.device.id, {fr.L + 92, ys + 9, right, ys + 35}, labels, shown, fr.accent);
    // The pick is a position among the labels. With playable articulations 0, 2 and 5, picking
    // position 1 gives art_labels[1].first, which is 2, and that index finds the id.
    if (pick && *pick < n)
      send_action(
          fr, "sm_art", "sampled_articulation",
          Json{{"track", fr.ctx.track}, {"articulation", st.inst->arts[st.art_labels[*pick].first].id}});
  }
  // Marks that the playing articulation differs from the one in the device state.
  if (playing >= 0 && static_cast<std::size_t>(playing) != fr.current_art &&
      static_cast<std::size_t>(playing) < st.inst->arts.size())
    pw::caps(fr.p, pw::k_left_center, "KEYSWITCHED", fr.accent, {right + 10, ya});
  error_line("sm_art", {right + 10, ya + 14}, std::max(fr.R - right - 10, 120.0f));
}

// Divides the space under the header between playing surface and knobs. Wide but low panels put
// the knobs in a column at the right; others put them at the bottom. Needs st.inst.
void SampledPanel::body(Frame& fr, float ys) {
  SampledPanelState& st = *st_;
  const Inst& inst = *st.inst;
  const float bt = ys + 45;
  // The size of a knob. All the row heights below are built from it.
  const float ks = fr.Wi < 760 ? 26.0f : fr.Hi >= 420 ? 36.0f : 30.0f;
  // The knob entries that apply, in order.
  const bool fretted = inst.strings > 0;
  const bool side = fr.Wi >= 760 && fr.Hi < 420;
  const float knob_left = side ? fr.R - std::clamp(0.36f * fr.Wi, 330.0f, 470.0f) : fr.L;
  // Judged by the knob area and not the panel: the side column is at most 470 wide, so it gets the
  // short labels as well.
  const bool narrow = fr.R - knob_left < 760;
  // The first five apply to every instrument; the others are added when the instrument has
  // strings, the matching kind of articulation, or two outputs.
  std::vector<std::pair<const char*, const char*>> entries = {{"level_db", "Level"},
                                                              {"tone", "Tone"},
                                                              {"release_ms", "Release"},
                                                              {"vel_curve", "Velocity"},
                                                              {"humanize", "Humanize"}};
  if (fretted) entries.push_back({"slide_ms", "Slide"});
  if (fretted && kind_present(inst, dsp::sampled::load::Kind::noise))
    entries.push_back({"fret_noise", narrow ? "Fret nz" : "Fret noise"});
  if (kind_present(inst, dsp::sampled::load::Kind::release))
    entries.push_back({"release_noise", narrow ? "Rel. nz" : "Release noise"});
  if (inst.outputs == 2) entries.push_back({"blend", narrow ? "Blend" : "Output blend"});
  // Two rows in a narrow area, and wherever one row's labels would run into each other.
  float widest = 0;
  // The widest label sets the room for all, measured in capitals at size 9.5 with a gap of 12.
  // Seven entries of 60 need 420 points and go into two rows if the area has 410.
  for (const auto& e : entries) widest = std::max(widest, pw::text_width(kit::upper(e.second), 9.5f) + 12);
  const bool two_rows =
      fr.R - knob_left < 400 || widest * static_cast<float>(entries.size()) > fr.R - knob_left;
  Rect surface, knobs;
  if (side) {
    // Must equal the width behind knob_left, which the label and row choices above were based on.
    const float kc = std::clamp(0.36f * fr.Wi, 330.0f, 470.0f);
    knobs = {fr.R - kc, bt, fr.R, fr.B};
    surface = {fr.L, bt, fr.R - kc - 12, fr.B};
  } else {
    // Counted up from the bottom: a knob row of ks + 30, a gap of 8, toggles of 22 and 2 to spare
    // make ks + 62. A second row adds its ks + 30 and a gap of 6. With knobs of 36 in two rows
    // that is 98 + 72 = 170.
    const float kt = fr.B - (ks + 62) - (two_rows ? ks + 36 : 0);
    knobs = {fr.L, kt, fr.R, fr.B};
    surface = {fr.L, bt, fr.R, kt - 10};
  }
  // The playing surface.
  const float hs = surface.height();
  if (inst.strings > 0) {
    const float lane =
        fr.Wi < 760 ? std::clamp(0.13f * hs, 16.0f, 46.0f) : std::clamp(0.18f * hs, 22.0f, 46.0f);
    const float kt = surface.bottom - lane;
    // A board lower than 40 points is left out, and the keyboard remains.
    if (kt - 8 - surface.top >= 40) fingerboard(fr, {surface.left, surface.top, surface.right, kt - 8});
    keyboard(fr, {surface.left, kt, surface.right, surface.bottom});
  } else {
    // Without strings the keyboard is taller, and the instrument's description fills the area
    // above it.
    const float kh = std::clamp(0.6f * hs, 60.0f, 150.0f);
    const float kt = surface.bottom - kh;
    fr.p->AddRectFilled(ImVec2(surface.left, surface.top), ImVec2(surface.right, kt - 8), kit::col(k_surface),
                        4);
    ::app::widgets::hairline_outline(fr.p, {surface.left, surface.top, surface.right, kt - 8},
                                     kit::col(k_sep), 4);
    pw::paint_wrapped_text(fr.p, inst.manifest.about, k_soft, {surface.left + 12, surface.top + 12},
                           surface.width() - 24, 12);
    keyboard(fr, {surface.left, kt, surface.right, surface.bottom});
  }
  // The knobs.
  const float kt = knobs.top;
  float kb = kt + ks + 30;
  if (two_rows) {
    // Rounded up, so seven entries split into four and three.
    const std::size_t first = (entries.size() + 1) / 2;
    panels::knob_row(fr.ctx, {knobs.left, kt, fr.R, kb}, std::span(entries).first(first), fr.accent, ks);
    panels::knob_row(fr.ctx, {knobs.left, kb + 6, fr.R, kb + 6 + ks + 30}, std::span(entries).subspan(first),
                     fr.accent, ks);
    // kb is moved to the bottom of the second row, because the toggles are placed from it.
    kb = kb + 6 + ks + 30;
  } else {
    panels::knob_row(fr.ctx, {knobs.left, kt, fr.R, kb}, entries, fr.accent, ks);
  }
  // Legato, channel per string and the string choice apply to stringed instruments alone.
  if (!fretted) return;
  const float top = kb + 8;
  const Rect legato{knobs.left, top, knobs.left + 76, top + 22};
  panels::param_toggle(fr.ctx, legato, "legato", "Legato", fr.accent);
  const Rect chan{legato.right + 6, top, legato.right + 6 + 118, top + 22};
  panels::param_toggle(fr.ctx, chan, "chan_strings", "String / channel", fr.accent);
  const Rect cap = pw::caps(fr.p, pw::k_left_center, "STRING", k_muted, {chan.right + 14, top + 11});
  const std::size_t c = std::min<std::size_t>(st.string_choices.size(), 64);
  const float right = std::min(cap.right + 8 + 48 * static_cast<float>(c), fr.R);
  // Left out when 60 points or less remain beside the caption.
  if (right - (cap.right + 8) > 60)
    panels::param_segments(fr.ctx, {cap.right + 8, top, right, top + 22}, "string_lock",
                           std::span(st.string_choices).first(c), fr.accent);
}

// Draws back to front: wood, inlays, hand position, frets, strings, then the lit notes over them.
// After that it turns a click into a note. The caller ensures there is at least one string.
void SampledPanel::fingerboard(Frame& fr, Rect area) {
  SampledPanelState& st = *st_;
  const Inst& inst = *st.inst;
  ImDrawList* p = fr.p;
  // Held to the eight entries of string_glow and string_fret, which are indexed by string below.
  const int S = static_cast<int>(std::min<std::size_t>(inst.strings, 8));
  const int F = inst.frets;
  const Color wood = st.hero ? st.hero->wash : k_wood;
  p->AddRectFilled(ImVec2(area.left, area.top), ImVec2(area.right, area.bottom), kit::col(k_surface), 4);
  // Leaves 54 points at the left for string names and open notes, and 16 below for the fret
  // numbers.
  const float xl = area.left + 54, xr = area.right - 4, tt = area.top, tb = area.bottom - 16;
  p->AddRectFilled(ImVec2(xl, tt), ImVec2(xr, tb), kit::col(wood));
  // The cell for open strings, before the nut. On a board 1000 wide with 24 frets it is 1000 / 26,
  // about 38 points.
  const float open = std::clamp((xr - xl) / static_cast<float>(F + 2), 22.0f, 44.0f);
  const float x0 = xl + open;
  auto x = [&](int k) { return fret_x(x0, xr, F, k); };
  for (int k : k_inlays) {
    if (k > F || k < 1) continue;
    const float cx = (x(k - 1) + x(k)) / 2, rad = std::clamp(0.16f * (x(k) - x(k - 1)), 3.0f, 7.0f);
    const ImU32 c = kit::col(theme::rgb(0x2c, 0x30, 0x35));
    if (k == 12 || k == 24) {
      p->AddCircleFilled(ImVec2(cx, tt + (tb - tt) * 0.25f), rad, c);
      p->AddCircleFilled(ImVec2(cx, tt + (tb - tt) * 0.75f), rad, c);
    } else {
      p->AddCircleFilled(ImVec2(cx, (tt + tb) / 2), rad, c);
    }
  }
  const float g = (tb - tt) / static_cast<float>(std::max(S, 1));
  // Bin 4 carries the fret of the hand, and below 1 there is none to show. The shade covers four
  // frets, cut off at the last: for 5 it runs from the line of fret 4 to that of fret 8.
  if (fr.tap != nullptr && fr.tap->bin(4) >= 1 && F > 0) {
    const int h = std::max(1, static_cast<int>(std::lround(fr.tap->bin(4))));
    if (h <= F) {
      p->AddRectFilled(ImVec2(x(h - 1), tt), ImVec2(x(std::min(h + 3, F)), tb),
                       kit::col(lerp(wood, fr.accent, 0.07f)));
      if (g >= 24)
        pw::caps(p, pw::k_left_center, "HAND", lerp(k_muted, fr.accent, 0.4f), {x(h - 1) + 3, tt + 7});
    }
  }
  for (int k = 1; k <= F; ++k) {
    // A 2-point line fills the two pixels either side of a pixel edge; a 1-point one, one pixel.
    const float fx = k % 12 == 0 ? kit::pixel_centre(x(k)) : kit::hairline_at(x(k));
    p->AddLine(ImVec2(fx, tt), ImVec2(fx, tb), kit::col(theme::rgb(0x4a, 0x4f, 0x57)),
               k % 12 == 0 ? 2.0f : 1.0f);
  }
  // The nut's three pixel columns, centred on the one at X0.
  p->AddLine(ImVec2(kit::hairline_at(x0), tt), ImVec2(kit::hairline_at(x0), tb),
             kit::col(theme::rgb(0x8a, 0x90, 0x98)), 3);
  pw::paint_text(p, pw::k_center, "0", k_muted, {xl + open / 2, tb + 9}, 9);
  // The second test keeps the index inside fret_labels, whose entry 0 is the open string.
  for (int k = 1; k <= F && static_cast<std::size_t>(k) < st.fret_labels.size(); ++k)
    pw::paint_text(p, pw::k_center, st.fret_labels[static_cast<std::size_t>(k)], inlay(k) ? k_soft : k_muted,
                   {(x(k - 1) + x(k)) / 2, tb + 9}, 9);
  // String 0 lies in the lowest row. With four strings and rows of 30, its centre is 105 below the
  // top and that of string 3 is 15, before rounding to a pixel centre.
  auto y = [&](int i) { return kit::pixel_centre(tt + g * (static_cast<float>(S - 1 - i) + 0.5f)); };
  // The draw list adds the half pixel to a line itself: handed the row's whole number, a string
  // is centred on that pixel row (the top string, 1 point wide, fills exactly that row).
  auto line_y = [&](int i) { return y(i) - 0.5f; };
  for (int i = 0; i < S; ++i) {
    // From 3.2 points for string 0 down to 1 for the last. Taking at least 2 for S keeps the
    // divisor from being 0 on a single string.
    const float width = 1 + 2.2f * static_cast<float>(S - 1 - i) / static_cast<float>(std::max(S, 2) - 1);
    p->AddLine(ImVec2(xl, line_y(i)), ImVec2(xr, line_y(i)), kit::col(theme::rgb(0x6c, 0x72, 0x7b)), width);
    const std::string name = static_cast<std::size_t>(i) < st.string_names.size() ? st.string_names[i] : "";
    pw::paint_text(p, pw::k_left_center, name, k_bright, {area.left + 10, y(i)},
                   std::clamp(0.8f * g, 8.0f, 13.0f), 600);
    if (g >= 14)
      pw::paint_text(p, pw::k_right_center, note_name(inst.opens[static_cast<std::size_t>(i)]), k_muted,
                     {xl - 8, y(i)}, 9);
  }
  // A second pass, so that a marker lies over the neighbouring strings instead of being crossed by
  // those drawn later.
  for (int i = 0; i < S; ++i) {
    const float q = st.string_glow[static_cast<std::size_t>(i)];
    // Limited to the last fret, so a higher reported one is marked there.
    const int f = std::min(st.string_fret[static_cast<std::size_t>(i)], F);
    if (q <= 0.01f || f < 0) continue;
    const float width = 1 + 2.2f * static_cast<float>(S - 1 - i) / static_cast<float>(std::max(S, 2) - 1);
    p->AddLine(ImVec2(xl, line_y(i)), ImVec2(xr, line_y(i)),
               kit::col(lerp(theme::rgb(0x6c, 0x72, 0x7b), fr.accent, q)), width + 1.2f);
    // An open string is marked in the cell before the nut, a fretted one midway between its two
    // fret lines.
    const float cx = f == 0 ? xl + open / 2 : (x(f - 1) + x(f)) / 2;
    const float rad = std::clamp(0.42f * g, 5.0f, 15.0f);
    p->AddCircleFilled(ImVec2(cx, y(i)), rad, kit::col(lerp(wood, fr.accent, 0.25f + 0.75f * q)));
    p->AddCircle(ImVec2(cx, y(i)), rad, kit::col(lerp(k_sep, fr.accent, 0.8f)));
    pw::paint_text(p, pw::k_center, note_name(inst.opens[static_cast<std::size_t>(i)] + f),
                   theme::rgb(0x12, 0x10, 0x0b), {cx, y(i)}, std::clamp(0.8f * rad, 8.0f, 11.0f));
  }
  const panels::Control c = panels::sense_control("sm_board", fr.ctx.device.id, "", {xl, tt, xr, tb});
  if (c.hovered) ::app::widgets::tooltip("Click a fret to hear the note on that string");
  if (c.clicked && S > 0) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    // The clamp catches a click on the lower edge, where the division gives S.
    const int row = std::clamp(static_cast<int>(std::floor((m.y - tt) / g)), 0, S - 1);
    // The reverse of y above: the top row is the last string.
    const int string = S - 1 - row;
    std::optional<int> fret;
    if (m.x >= xl && m.x < x0) fret = 0;
    // Cells include their left edge and not their right one, so a point belongs to one fret. A
    // click exactly on the right end finds none and sends nothing.
    for (int k = 1; k <= F && !fret; ++k)
      if (m.x >= x(k - 1) && m.x < x(k)) fret = k;
    // The command counts strings from 1 at the top row, while opens counts from 0 at the bottom.
    // On four strings, a click on the top row at fret 3 sends string 1 with the note opens[3] + 3.
    if (fret)
      send_action(fr, "sm_board", "sampled_audition",
                  Json{{"track", fr.ctx.track},
                       {"note", inst.opens[static_cast<std::size_t>(string)] + *fret},
                       {"string", row + 1},
                       {"velocity", 96}});
  }
  ::app::widgets::hairline_outline(p, area, kit::col(k_sep), 4);
  error_line("sm_board", {xl + 4, tt + 10}, xr - xl - 8);
}

// Draws the keys from key_lo to key_hi, white ones first, and turns a click into a keyswitch or a
// note. Needs st.inst and the range build_header computed.
void SampledPanel::keyboard(Frame& fr, Rect r) {
  SampledPanelState& st = *st_;
  const Inst& inst = *st.inst;
  ImDrawList* p = fr.p;
  const int lo = st.key_lo, hi = st.key_hi;
  auto black = [](int n) {
    const int pc = n % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
  };
  // Compare the result as an optional: articulation 0 is a valid answer and differs from none.
  auto switched = [&](int n) -> std::optional<std::size_t> {
    for (const auto& [note, art] : st.keyswitches)
      if (note == n) return art;
    return std::nullopt;
  };
  // Without a tap this is 0, so the keyswitch of articulation 0 gets the strong tint.
  const int playing = std::max(playing_art(fr.tap), 0);
  const auto in_range = [&](int n) { return n >= inst.manifest.range[0] && n <= inst.manifest.range[1]; };
  p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), kit::col(k_surface), 3);
  std::vector<int> whites;
  for (int n = lo; n <= hi; ++n)
    if (!black(n)) whites.push_back(n);
  // The white keys share the width evenly; the floor of one avoids a division by zero.
  const float kw = r.width() / static_cast<float>(std::max<std::size_t>(whites.size(), 1));
  const float kh = r.height();
  for (std::size_t j = 0; j < whites.size(); ++j) {
    const int n = whites[j];
    Color c = in_range(n) ? theme::rgb(0xc8, 0xcc, 0xd2) : theme::rgb(0x4a, 0x4e, 0x55);
    // A keyswitch replaces the range colour, strongly tinted when its articulation is playing. The
    // glow is mixed in last, so a sounding key lights up whichever colour it had.
    if (const auto a = switched(n))
      c = *a == static_cast<std::size_t>(playing) ? lerp(theme::rgb(0xc8, 0xcc, 0xd2), fr.accent, 0.75f)
                                                  : lerp(theme::rgb(0x9a, 0x9f, 0xa6), fr.accent, 0.35f);
    c = lerp(c, fr.accent, st.key_glow[static_cast<std::size_t>(n)]);
    const float x0 = r.left + static_cast<float>(j) * kw;
    p->AddRectFilled(ImVec2(x0 + 0.5f, r.top), ImVec2(x0 + kw - 0.5f, r.bottom), kit::col(c), 1);
    // Just the Cs are named, and not on keys narrower than 9 points.
    if (n % 12 == 0 && kw >= 9)
      pw::paint_text(p, pw::k_center, note_name(n), theme::rgb(0x30, 0x33, 0x38), {x0 + kw / 2, r.bottom - 6},
                     7.5f);
  }
  // A black key straddles the border between two white ones, so it must be painted after both, and
  // the last white key has none to its right. After E and B the next note is white and is skipped.
  for (std::size_t j = 0; j + 1 < whites.size(); ++j) {
    const int n = whites[j] + 1;
    if (!black(n) || n > hi) continue;
    Color c = in_range(n) ? theme::rgb(0x1a, 0x1c, 0x1f) : theme::rgb(0x26, 0x28, 0x2c);
    if (switched(n)) c = lerp(theme::rgb(0x22, 0x25, 0x28), fr.accent, 0.55f);
    c = lerp(c, fr.accent, st.key_glow[static_cast<std::size_t>(n)]);
    const float cx = r.left + static_cast<float>(j + 1) * kw;
    p->AddRectFilled(ImVec2(cx - 0.32f * kw, r.top), ImVec2(cx + 0.32f * kw, r.top + 0.6f * kh), kit::col(c),
                     1);
  }
  ::app::widgets::hairline_outline(p, r, kit::col(k_sep), 3);
  const panels::Control c = panels::sense_control("sm_keys", fr.ctx.device.id, "", r);
  if (c.hovered)
    ::app::widgets::tooltip(st.keyswitches.empty()
                                ? "Playable range lit"
                                : "Tinted keys are keyswitches: playing one switches articulation");
  if (c.clicked) {
    // The column gives the white key: with keys 20 wide, a click 130 points from the left lands in
    // column 6. A click on the right edge gives a column past the end, which the check below
    // rejects.
    const int j = static_cast<int>(std::floor((ImGui::GetIO().MousePos.x - r.left) / kw));
    if (j >= 0 && static_cast<std::size_t>(j) < whites.size()) {
      const int n = whites[static_cast<std::size_t>(j)];
      // A keyswitch is tested before the range, so a key that is both changes the articulation
      // instead of sounding. A key that is neither does nothing.
      if (const auto a = switched(n); a && *a < inst.arts.size())
        send_action(fr, "sm_keys", "sampled_articulation",
                    Json{{"track", fr.ctx.track}, {"articulation", inst.arts[*a].id}});
      else if (in_range(n))
        send_action(fr, "sm_keys", "sampled_audition",
                    Json{{"track", fr.ctx.track}, {"note", n}, {"velocity", 96}});
    }
  }
  error_line("sm_keys", {r.left + 4, r.top - 8}, r.width() - 8);
}

}  // namespace app::inspector::sampled

namespace app::inspector::panels {

// Makes the panel on first use and keeps it with the inspector's other effect panels, so its state
// lasts from one frame to the next.
void sampled_panel(const PanelCtx& ctx, ::panels::Rect rect, DevicePanelState& state) {
  FxPanels& all = fx_panels(ctx.inspector);
  if (!all.sampled) all.sampled = std::make_unique<sampled::SampledPanel>();
  all.sampled->draw(FxFrame{ctx, state, rect});
}

}  // namespace app::inspector::panels
