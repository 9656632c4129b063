// The Tonecast panel's Rig tab: the rig as a strip of cards in signal order (pedals, the amp,
// the cabinet and its microphone, the rack), each selecting its part, and under the strip the
// selected part's controls: the amp's knobs with its voicing and "Load .nam…", the cabinet
// model, microphone and its placement, or a slot's knobs with its switch, its moves and
// "Remove". Every change is a command: the amp's knobs are the device's parameters (fx_set),
// the rest goes through tonecast_rig, a drag as one gesture.
#include "app/features/inspector/panels/tonecast_rig.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "app/features/inspector/panels/panel_kit.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/inspector/panels/tonecast_frame.h"
#include "app/features/inspector/param_model.h"
#include "app/kit/inspector/drag_value.h"
#include "app/kit/inspector/param_units.h"
#include "app/kit/views/view_context.h"
#include "app/kit/widgets/draw.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/model/plugin.h"
#include "engine/util/ascii.h"
#include "panels/widgets.h"

namespace app::inspector::tonecast {

namespace pw = ::panels::widgets;
namespace theme = ::panels::theme;
namespace chain = ::tonecast::chain;
using ::app::widgets::col;
using Json = nlohmann::json;

namespace {

// The gap holds the arrow between two cards. The minimum is the width at which cards stop
// shrinking and the strip starts to scroll instead.
constexpr float k_rc_gap = 14, k_rc_min = 86;
constexpr pw::Align k_rc_left_bottom = 0x200;
constexpr Color k_rc_card = theme::rgb(0x15, 0x17, 0x1a), k_rc_card_hot = theme::rgb(0x1c, 0x1f, 0x24);

// Raises the first letter only, and only if it is an ASCII lower-case one; an empty word comes
// back empty.
std::string rc_capitalised(std::string_view word) {
  std::string s(word);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A kind missing from the chain's table keeps its raw key as the title and has no detail.
// Otherwise the detail is the first knob's label and value, so a knob labelled Mix at 35 % would
// read "Mix 35 %". "Off" replaces either when the slot is bypassed.
RigCard rc_slot_card(const chain::Slot& slot, RigCard::Kind kind) {
  RigCard c{kind, slot.id, slot.kind, "", slot.on};
  if (const chain::SlotKind* k = chain::kind(slot.kind)) {
    c.title = std::string(k->name);
    if (!k->knobs.empty()) {
      const chain::Knob& first = k->knobs.front();
      c.detail = std::string(first.label) + " " + slot_value_text(first.unit, slot.get(first.key));
    }
  }
  if (!slot.on) c.detail = "Off";
  return c;
}

// The caption over the first card of a group.
const char* rc_group(RigCard::Kind kind) noexcept {
  // The strip writes a caption where this text differs from the previous card's. The add cards
  // share their zone's caption, so an empty zone is still headed by its name.
  switch (kind) {
    case RigCard::Kind::pedal:
    case RigCard::Kind::add_pedal:
      return "PEDALS";
    case RigCard::Kind::amp:
      return "AMP";
    case RigCard::Kind::cabinet:
      return "CABINET";
    default:
      return "RACK";
  }
}

// The salt of a card's control: stable across frames for a slot whatever its position.
std::string rc_salt(const RigCard& c) {
  // Pedals and rack units share one prefix, so slot ids have to be unique across both zones. The
  // add cards can have fixed names because rig_cards makes at most one of each.
  switch (c.kind) {
    case RigCard::Kind::pedal:
    case RigCard::Kind::rack:
      return fmt::format("tc_rig_slot{}", c.slot);
    case RigCard::Kind::add_pedal:
      return "tc_rig_add_pedal";
    case RigCard::Kind::add_rack:
      return "tc_rig_add_rack";
    case RigCard::Kind::amp:
      return "tc_rig_amp";
    case RigCard::Kind::cabinet:
      return "tc_rig_cab";
  }
  return "tc_rig";
}

// A popup list under `anchor` (opened when `open`); the index picked this frame.
std::optional<std::size_t> rc_popup(const char* id, Rect anchor, bool open,
                                    const std::vector<std::pair<std::string, std::string>>& rows) {
  // OpenPopup belongs to the one frame of the click, while BeginPopup has to be reached on each
  // frame for the list to stay up. Callers therefore call this every frame and pass open just
  // once.
  if (open) ImGui::OpenPopup(id);
  std::optional<std::size_t> picked;
  ImGui::SetNextWindowPos(ImVec2(anchor.left, anchor.bottom + 2));
  if (ImGui::BeginPopup(id)) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The row index enters the ImGui id, so two rows with the same name remain separate items.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(rows[i].first.c_str())) picked = i;
      // The item rectangle belongs to the Selectable just submitted, so it has to be read before
      // another item is.
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      note_control(fmt::format("{}#{}", id, i), {a.x, a.y, b.x, b.y});
      if (!rows[i].second.empty() && ImGui::IsItemHovered()) hover_text(true, rows[i].second);
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  return picked;
}

// Null has two meanings here: no slot has this id, or the slot's kind is not in the table.
// slot_detail tells them apart by looking up the slot itself first.
const chain::SlotKind* rc_kind_of(const chain::Chain& c, std::uint32_t id) {
  for (const auto* zone : {&c.pre, &c.post})
    for (const chain::Slot& s : *zone)
      if (s.id == id) return chain::kind(s.kind);
  return nullptr;
}

// The result points into the chain passed in, so it holds only as long as that chain's slot lists
// are left alone.
const chain::Slot* rc_slot(const chain::Chain& c, std::uint32_t id) {
  for (const auto* zone : {&c.pre, &c.post})
    for (const chain::Slot& s : *zone)
      if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

std::string slot_value_text(std::string_view unit, double v) {
  // A level within 0.05 of zero is written without a sign, which avoids "+0.0" and "-0.0"; others
  // carry one, as in "+3.4 dB".
  if (unit == "dB") return std::fabs(v) < 0.05 ? "0.0 dB" : fmt::format("{:+.1f} dB", v);
  // One decimal below 100 ms and none from there on: 12.5 gives "12.5 ms", 250 gives "250 ms".
  if (unit == "ms") return v < 100 ? fmt::format("{:.1f} ms", v) : fmt::format("{:.0f} ms", v);
  if (unit == "Hz") return fmt::format("{:.2f} Hz", v);
  if (unit == "%") return fmt::format("{:.0f} %", v);
  if (unit == "s") return fmt::format("{:.1f} s", v);
  if (unit == "cm") return fmt::format("{:.1f} cm", v);
  // Reached by an empty or unlisted unit: the bare number with one decimal, as for the microphone
  // position, where 0.3 reads "0.3".
  return fmt::format("{:.1f}", v);
}

// Recasts a chain knob as a parameter row, so rig_knob can use the drag mapping and normalising
// made for device parameters. The label is not carried over; callers hand it to rig_knob
// separately.
dsp::ParamSpec knob_row(const chain::Knob& k) noexcept {
  dsp::ParamSpec row;
  row.name = k.key;
  row.min = k.min;
  row.max = k.max;
  row.default_value = k.default_value;
  row.unit = k.unit;
  return row;
}

// The order of the tests decides the name. A known model comes first; a model key that is not in
// the table falls through to the names for the rig's own cabinet, as if none were set.
std::string cabinet_title(const RigSummary& s) {
  if (s.chain.cab)
    if (const chain::CabModel* m = chain::cab_model(*s.chain.cab)) return std::string(m->name);
  if (s.nam_description && !s.has_cabinet) return "No cabinet";
  if (s.report) return "Captured cabinet";
  return "Generic cabinet";
}

std::vector<RigCard> rig_cards(const RigSummary& s) {
  std::vector<RigCard> out;
  for (const chain::Slot& slot : s.chain.pre) out.push_back(rc_slot_card(slot, RigCard::Kind::pedal));
  // The add card goes away once the zone holds k_zone_slots slots, which is how the strip keeps a
  // zone from being overfilled.
  if (s.chain.pre.size() < k_zone_slots)
    out.push_back({RigCard::Kind::add_pedal, 0, "+ Pedal", "before the amp", true});
  // The first match names the amp: a NAM capture, then a learned amp, then the voicing. The rig's
  // own name goes in the detail line in each case.
  RigCard amp{RigCard::Kind::amp, 0, "", s.rig_name, true};
  amp.title = s.nam_description            ? "NAM capture"
              : s.learned != Learned::none ? "Learned amp"
                                           : s.voicing_name + " amp";
  out.push_back(std::move(amp));
  RigCard cab{RigCard::Kind::cabinet, 0, cabinet_title(s), "", true};
  // The same test as in cabinet_title, so title and detail agree on whether a model is in use. A
  // ribbon microphone at 4 cm reads "Ribbon mic · 4 cm".
  if (s.chain.cab && chain::cab_model(*s.chain.cab))
    cab.detail = fmt::format("{} mic \u00b7 {:.0f} cm", rc_capitalised(s.chain.mic), s.chain.mic_dist);
  else
    cab.detail = s.nam_description && !s.has_cabinet ? "the capture plays alone"
                 : s.report                          ? "as captured"
                                                     : "voiced with the amp";
  out.push_back(std::move(cab));
  for (const chain::Slot& slot : s.chain.post) out.push_back(rc_slot_card(slot, RigCard::Kind::rack));
  if (s.chain.post.size() < k_zone_slots)
    out.push_back({RigCard::Kind::add_rack, 0, "+ Rack", "after the cabinet", true});
  return out;
}

// The default covers the amp and also the two add cards, which select nothing themselves;
// rig_strip handles those before it gets here.
RigSelection card_selection(const RigCard& c) noexcept {
  switch (c.kind) {
    case RigCard::Kind::pedal:
    case RigCard::Kind::rack:
      return {RigSelection::Kind::slot, c.slot};
    case RigCard::Kind::cabinet:
      return {RigSelection::Kind::cabinet, 0};
    default:
      return {RigSelection::Kind::amp, 0};
  }
}

// A slot can leave the chain while it is selected, for instance through "Remove". The amp is the
// fallback because a rig always has that card; amp and cabinet selections pass unchanged.
RigSelection shown_selection(RigSelection sel, const chain::Chain& c) noexcept {
  if (sel.kind != RigSelection::Kind::slot) return sel;
  if (slot_place(c, sel.slot)) return sel;
  return {RigSelection::Kind::amp, 0};
}

// The index and count are those of the slot's own zone, not of the whole chain, and are zero-based
// like the "to" of a move command. Nothing is returned for an id in neither zone.
std::optional<SlotPlace> slot_place(const chain::Chain& c, std::uint32_t id) noexcept {
  for (std::size_t i = 0; i < c.pre.size(); ++i)
    if (c.pre[i].id == id) return SlotPlace{false, i, c.pre.size()};
  for (std::size_t i = 0; i < c.post.size(); ++i)
    if (c.post[i].id == id) return SlotPlace{true, i, c.post.size()};
  return std::nullopt;
}

StripLayout strip_layout(std::size_t n, Rect strip, float scroll, float widest) {
  StripLayout l;
  // An empty strip has to leave here, since the width below divides by the number of cards.
  if (n == 0) return l;
  const float count = static_cast<float>(n);
  // Cards share the strip evenly within the two limits. Five cards in 600 px get (600 - 56) / 5 =
  // 108.8 each; ten would get 47.4 and are held at 86, which makes 986 px of content and an
  // overflow of 386. The inner max keeps the upper limit from falling below the lower one, which
  // std::clamp does not allow.
  const float w =
      std::clamp((strip.width() - k_rc_gap * (count - 1)) / count, k_rc_min, std::max(widest, k_rc_min));
  const float content = w * count + k_rc_gap * (count - 1);
  l.overflow = std::max(content - strip.width(), 0.0f);
  l.scroll = std::clamp(scroll, 0.0f, l.overflow);
  // Cards that overflow start at the left edge less the scroll; cards that fit are centred. Two
  // cards of 150 in 600 px take 314, so they start 143 in.
  const float start = l.overflow > 0 ? strip.left - l.scroll : strip.left + (strip.width() - content) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = start + (w + k_rc_gap) * static_cast<float>(i);
    l.cards.push_back({x, strip.top, x + w, strip.bottom});
  }
  return l;
}

// ---- drawing ----

void TonecastPanel::rig_tab(Frame& fr, Rect R) {
  // The order matters: the selection is put right first, then the strip may change it through a
  // click, and the detail below is chosen last, so it already shows the card clicked in this
  // frame.
  PanelState& st = fr.st;
  // A different device starts on its amp, its strip unscrolled.
  if (st.rig_device != fr.ctx.device.id) {
    // An empty name means that this state has not drawn a rig yet; a selection made before the
    // first drawing is then kept.
    if (!st.rig_device.empty()) {
      st.tonecast_selection = {};
      st.rig_scroll = 0;
    }
    st.rig_device = fr.ctx.device.id;
  }
  // Written back to the state, so the strip's highlight and the detail below work from the same,
  // existing part.
  st.tonecast_selection = shown_selection(st.tonecast_selection, st.summary.chain);
  // Below 700 px the tab uses smaller margins, cards and type, and the flag is handed down so that
  // the parts switch together.
  const bool compact = R.width() < 700;
  const float m = compact ? 12 : 24;
  ImDrawList* p = fr.p;
  p->PushClipRect(ImVec2(R.left, R.top), ImVec2(R.right, R.bottom), true);
  const Rect strip{R.left + m, R.top + (compact ? 22 : 34), R.right - m, R.top + (compact ? 72 : 110)};
  rig_strip(fr, strip, compact);
  const float line = hairline_at(strip.bottom + 9);
  p->AddLine(ImVec2(R.left, line), ImVec2(R.right, line), col(k_tc_hair));
  const Rect detail{R.left + m, strip.bottom + (compact ? 18 : 30), R.right - m, R.bottom - 8};
  switch (st.tonecast_selection.kind) {
    case RigSelection::Kind::amp:
      amp_detail(fr, detail, compact);
      break;
    case RigSelection::Kind::cabinet:
      cabinet_detail(fr, detail, compact);
      break;
    case RigSelection::Kind::slot:
      slot_detail(fr, detail, compact);
      break;
  }
  p->PopClipRect();
}

void TonecastPanel::rig_strip(Frame& fr, Rect strip, bool compact) {
  PanelState& st = fr.st;
  ImDrawList* p = fr.p;
  const std::vector<RigCard> cards = rig_cards(st.summary);
  // The wheel scrolls the strip sideways when the cards do not fit.
  const ImGuiIO& io = ImGui::GetIO();
  // Forty pixels per wheel step, upright or sideways. The sum may pass either end, since
  // strip_layout clamps it and the clamped value is stored back.
  if (ImGui::IsWindowHovered() && strip.contains({io.MousePos.x, io.MousePos.y}))
    st.rig_scroll -= (io.MouseWheel + io.MouseWheelH) * 40;
  const StripLayout lay = strip_layout(cards.size(), strip, st.rig_scroll, compact ? 150 : 220);
  const float title = compact ? 12 : 14, line = compact ? 10 : 11.5f;
  // Has to come before the arrows: they overwrite it with a target one card away, which takes
  // effect, clamped again, at the next layout.
  st.rig_scroll = lay.scroll;
  // Arrows at the edges while cards lie beyond them, each scrolling by one card; they come
  // first (so they take the pointer) and the cards are clipped short of them.
  float clip_left = strip.left - 2, clip_right = strip.right + 2;
  if (lay.overflow > 0 && !lay.cards.empty()) {
    const float step = lay.cards.front().width() + k_rc_gap, cy = (strip.top + strip.bottom) / 2;
    // The half pixel of slack here and at the other end keeps float rounding from leaving an arrow
    // up when there is nothing more to reach.
    if (lay.scroll > 0.5f) {
      if (panel_button("tc_rig_back", {strip.left - 4, cy - 12, strip.left + 14, cy + 12}, "\u2039", false,
                       true)
              .clicked)
        st.rig_scroll = lay.scroll - step;
      clip_left = strip.left + 18;
    }
    if (lay.scroll < lay.overflow - 0.5f) {
      if (panel_button("tc_rig_ahead", {strip.right - 14, cy - 12, strip.right + 4, cy + 12}, "\u203a", false,
                       true)
              .clicked)
        st.rig_scroll = lay.scroll + step;
      clip_right = strip.right - 18;
    }
  }
  // This is ImGui's own clip and not the draw list's, because it limits mouse hovering as well as
  // drawing. It reaches 18 px above the cards to leave the group captions visible.
  ImGui::PushClipRect(ImVec2(clip_left, strip.top - 18), ImVec2(clip_right, strip.bottom + 2), true);
  std::optional<Rect> add_pedal, add_rack;
  bool open_pedal = false, open_rack = false;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const RigCard& c = cards[i];
    const Rect r = lay.cards[i];
    const float cy = (r.top + r.bottom) / 2;
    // Going through string_view compares the text; two plain char pointers would compare
    // addresses.
    if (i == 0 || std::string_view(rc_group(c.kind)) != rc_group(cards[i - 1].kind))
      section_label(p, k_rc_left_bottom, rc_group(c.kind), k_tc_dim, {r.left + 1, r.top - 5});
    if (i > 0) {  // the signal's way from the card before
      const float x = r.left - k_rc_gap / 2;
      p->AddTriangleFilled(ImVec2(x - 2.5f, cy - 3.5f), ImVec2(x + 2.5f, cy), ImVec2(x - 2.5f, cy + 3.5f),
                           col(k_tc_faint));
    }
    const bool add = c.kind == RigCard::Kind::add_pedal || c.kind == RigCard::Kind::add_rack;
    const bool slot = c.kind == RigCard::Kind::pedal || c.kind == RigCard::Kind::rack;
    // The add cards have to be left out, as card_selection answers amp for them and they would
    // light up together with the amp.
    const bool selected = !add && card_selection(c) == st.tonecast_selection;
    // One unlabelled button covers the whole card, and the card is then painted according to its
    // answer. The switch is not a button of its own but a region of this one, told apart by the
    // pointer's position.
    const ButtonResponse b = panel_button(rc_salt(c), r, "", false, true);
    // A 14 px square in the top right corner, larger than the 3.5 px dot drawn in it so that it is
    // easier to hit.
    const Rect led{r.right - 18, r.top + 4, r.right - 4, r.top + 18};
    const ImVec2 mouse = io.MousePos;
    const bool on_led = slot && led.contains({mouse.x, mouse.y});
    if (add) {
      ::app::widgets::hairline_outline(p, r, col(b.hovered ? k_tc_hover : k_tc_hair), 4);
      tc_text(p, pw::k_center, c.title, b.hovered ? k_tc_bright : k_tc_mid,
              {(r.left + r.right) / 2, cy - (compact ? 6 : 8)}, compact ? 11.5f : 13);
      tc_text(p, pw::k_center, c.detail, k_tc_dim, {(r.left + r.right) / 2, cy + (compact ? 10 : 12)},
              compact ? 9.5f : 10.5f);
    } else {
      p->AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom),
                       col(b.hovered ? k_rc_card_hot : k_rc_card), 4);
      p->AddRect(ImVec2(hairline_at(r.left), hairline_at(r.top)),
                 ImVec2(hairline_at(r.right), hairline_at(r.bottom)),
                 selected ? col(k_tc_accent) : col(b.hovered ? k_tc_hover : k_tc_hair), 4, 0,
                 selected ? 1.5f : 1);
      const float pad = compact ? 10 : 14;
      // Slot cards give up 20 px on the right instead of 8, which keeps the title clear of the
      // switch.
      tc_weighted(p, {r.left + pad, cy - title - 4, r.right - (slot ? 20 : 8), cy - 2}, c.title,
                  c.on ? k_tc_bright : k_tc_dim, title, 600);
      tc_clipped(p, {r.left + pad, cy + 3, r.right - 8, cy + 5 + line * 1.3f},
                 panels::kit::ellipsized(c.detail, line, theme::Face::regular, r.width() - pad - 8),
                 c.on ? k_tc_mid : k_tc_dim, line);
      if (slot) {  // the slot's switch: lit while it plays
        const ImVec2 dot((led.left + led.right) / 2, (led.top + led.bottom) / 2);
        if (c.on)
          p->AddCircleFilled(dot, 3.5f, col(k_tc_accent));
        else
          p->AddCircle(dot, 3.5f, col(on_led && b.hovered ? k_tc_mid : k_tc_dim), 12, 1.2f);
      }
    }
    if (slot && b.hovered && on_led) hover_text(true, c.on ? "Bypass it" : "Switch it on");
    if (!b.clicked) continue;
    // Tested first, so a click on the switch toggles the slot without selecting it. on_led is
    // false for cards that are not slots.
    if (on_led) {
      send_action(fr, "tc_rig", "tonecast_rig",
                  Json{{"track", fr.track}, {"op", "set"}, {"slot", c.slot}, {"on", !c.on}});
    } else if (c.kind == RigCard::Kind::add_pedal) {
      open_pedal = true;
    } else if (c.kind == RigCard::Kind::add_rack) {
      open_rack = true;
    } else {
      st.tonecast_selection = card_selection(c);
    }
    if (c.kind == RigCard::Kind::add_pedal) add_pedal = r;
    if (c.kind == RigCard::Kind::add_rack) add_rack = r;
  }
  ImGui::PopClipRect();
  // The loop above gets past its continue only for a clicked card, but an open popup needs its
  // anchor on each frame. This finds both again; a full zone has no add card and so no list.
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (cards[i].kind == RigCard::Kind::add_pedal) add_pedal = lay.cards[i];
    if (cards[i].kind == RigCard::Kind::add_rack) add_rack = lay.cards[i];
  }
  // The add lists: the kinds of the zone, each with what it does.
  if (add_pedal) rig_add_list(fr, false, *add_pedal, open_pedal);
  if (add_rack) rig_add_list(fr, true, *add_rack, open_rack);
}

void TonecastPanel::rig_add_list(Frame& fr, bool rack, Rect anchor, bool open) {
  PanelState& st = fr.st;
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string_view> keys;
  // rows and keys grow together, so the index picked from the list also finds the key to send.
  for (const chain::SlotKind& k : chain::kinds())
    if (k.rack == rack) {
      rows.emplace_back(std::string(k.name), rc_capitalised(k.role));
      keys.push_back(k.key);
    }
  const auto picked = rc_popup(rack ? "tc_rig_add_rack#menu" : "tc_rig_add_pedal#menu", anchor, open, rows);
  if (!picked) return;
  // Clears the last failure before a new attempt, so an old message does not stand beside its
  // result.
  st.action_error.reset();
  // The reply names the new slot, which becomes the selection.
  fr.ctx.sink.send_reporting(
      "tonecast_rig", Json{{"track", fr.track}, {"op", "add"}, {"kind", keys[*picked]}},
      [w = fr.weak](views::CommandSink& sink, const commands::CmdResult& r) {
        // The reply may arrive after the panel's state is gone, hence the weak pointer. The status
        // message is shown either way; the error line and the selection are set only if the state
        // is still there.
        const auto s = w.lock();
        if (!r) {
          sink.show_status(r.error(), true);
          if (s) s->action_error = PanelState::ActionError{"tc_rig", r.error()};
          return;
        }
        // For a reply that is not an object the iterator is set to end(), so the single test below
        // covers both a wrong shape and a missing "added". The type is checked before the value is
        // read as an id.
        const auto added = r->is_object() ? r->find("added") : r->end();
        if (s && added != r->end() && added->is_number_integer())
          s->tonecast_selection = {RigSelection::Kind::slot, added->get<std::uint32_t>()};
      });
}

void TonecastPanel::rig_knob(Frame& fr, std::string_view salt, const dsp::ParamSpec& row, double stored,
                             std::string_view label, Vec2 at, float size,
                             const std::function<Json(double)>& args) {
  // The knob is centred on the given point; its value and label are drawn below this box and are
  // not part of what can be grabbed.
  const Rect box{at.x - size / 2, at.y - size / 2, at.x + size / 2, at.y + size / 2};
  const panels::Control c = panels::sense_control("tc_rig_knob", fr.ctx.device.id, salt, box);
  note_control(fmt::format("tc_rig_knob/{}", salt), box);
  const panels::DragOutcome out =
      panels::drag_value(panels::drag_input(c.id, c.held), units::kind_of_unit(row.unit),
                         panels::knob_mapping(row), row.min, row.max, stored);
  // Keeps frames coming while the drag is under way, even if the pointer rests.
  if (out.active || out.holding) fr.ctx.sink.request_repaint();
  // The final value wins over a throttled one, so the end of a drag is not lost to the throttle.
  // The throttled values let the sound follow meanwhile, and the shared gesture text ties the
  // commands of one drag together.
  if (const std::optional<double> v = out.final_value ? out.final_value : out.throttled_value) {
    Json a = args(*v);
    a["gesture"] = gesture_text(out.gesture);
    send_action(fr, "tc_rig", "tonecast_rig", std::move(a));
  } else if (c.double_clicked && std::fabs(stored - row.default_value) > 1e-9) {
    send_action(fr, "tc_rig", "tonecast_rig", args(row.default_value));
  }
  const bool hot = c.hovered || c.held;
  // Drawing uses the drag's own value, not the stored one, so the knob follows the pointer before
  // the command has come back in the summary.
  const double shown = std::clamp(out.shown, row.min, row.max);
  // A range that runs through zero, such as -12 to 12, passes on where zero lies on the dial;
  // other ranges pass 0, the low end.
  const float z = row.min < 0 && row.max > 0 ? static_cast<float>(panels::param::norm_of(row, 0.0)) : 0.0f;
  draw_tone_knob(fr.p, hot, fr.ctx.device.bypass, at.x, at.y, size,
                 static_cast<float>(panels::param::norm_of(row, shown)), z);
  // White while touched, bright when moved off the default, otherwise dimmer, so changed knobs
  // stand out in a row.
  const Color vc = hot                                           ? theme::rgb(255, 255, 255)
                   : std::fabs(shown - row.default_value) > 1e-6 ? k_tc_bright
                                                                 : k_tc_mid;
  tc_text(fr.p, pw::k_center, slot_value_text(row.unit, shown), vc, {at.x, at.y + size / 2 + 9}, 9.5f,
          theme::Face::mono);
  section_label(fr.p, pw::k_center, label, hot ? k_tc_mid : k_tc_dim, {at.x, at.y + size / 2 + 23});
  hover_text(c.hovered && !c.held, "Drag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
}

// The title row of a detail: the caption, the part's name and a line about it; the right edge
// the name and line may use.
void TonecastPanel::detail_title(Frame& fr, Rect D, std::string_view caption, std::string_view name,
                                 std::string_view about, float right) {
  ImDrawList* p = fr.p;
  const float cy = D.top + 10;
  const Rect c = section_label(p, pw::k_left_center, caption, k_tc_dim, {D.left, cy});
  const float x = c.right + 12;
  // With less than 40 px left after the caption, both name and description are dropped.
  if (right - x < 40) return;
  // Measured at the origin with no draw list, then capped at the room left; the width decides
  // where the description can start.
  const float nw = std::min(::panels::tonecast::rigview::weighted_text(nullptr, pw::k_left_center, name,
                                                                       k_tc_bright, {0, 0}, 14, 600)
                                .width(),
                            right - x);
  tc_weighted(p, {x, cy - 9, x + nw, cy + 9}, name, k_tc_bright, 14, 600);
  // The description needs more than 60 px after the name, and is shortened to what there is.
  if (right - (x + nw + 12) > 60)
    tc_clipped(
        p, {x + nw + 12, cy - 8, right, cy + 8},
        panels::kit::ellipsized(std::string(about), 10.5f, theme::Face::regular, right - (x + nw + 12)),
        k_tc_dim, 10.5f);
}

void TonecastPanel::amp_detail(Frame& fr, Rect D, bool compact) {
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  // "Load .nam…" and the voicing at the right of the title row.
  const Rect load{D.right - 92, D.top, D.right, D.top + 21};
  if (panel_button("tc_rig_nam", load, "Load .nam\u2026", true, true,
                   "Play a NAM capture (.nam, Neural Amp Modeler) in place of the amp; the knobs below work "
                   "around it.")
          .clicked)
    load_nam_file(fr, "tc_rig");
  const bool bass = st.summary.instrument == Instrument::bass;
  // Each list of labels runs in step with its list of keys below: the index picked in one is
  // looked up in the other, so an entry has to be added to both at the same place.
  static const std::vector<std::string> k_guitar = {"Clean", "Edge", "Crunch", "High gain", "Fuzz"};
  static const std::vector<std::string> k_bass = {"Clean", "Grit", "Driven"};
  static const char* const k_guitar_keys[] = {"clean", "edge", "crunch", "high_gain", "fuzz"};
  static const char* const k_bass_keys[] = {"clean", "grit", "driven"};
  const std::vector<std::string>& labels = bass ? k_bass : k_guitar;
  // One past the end stands for no choice. It remains for a NAM capture, a learned amp or a
  // voicing key not in the list, and then picking any entry counts as a change and is sent.
  std::size_t chosen = labels.size();
  if (!s.nam_description && s.learned == Learned::none)
    for (std::size_t i = 0; i < labels.size(); ++i)
      if ((bass ? k_bass_keys : k_guitar_keys)[i] == s.voicing) chosen = i;
  const Rect voicing{load.left - 14 - 120, D.top + 1, load.left - 14, D.top + 19};
  if (auto pick = dropdown("tc_rig_voicing", voicing, labels, chosen); pick && *pick != chosen)
    send_action(fr, "tc_rig", "tonecast_rig",
                Json{{"track", fr.track},
                     {"op", "amp"},
                     {"amp", (bass ? k_bass_keys : k_guitar_keys)[*pick]},
                     {"instrument", instrument_word(st.summary.instrument)}});
  hover_text(
      ImGui::IsMouseHoveringRect(ImVec2(voicing.left, voicing.top), ImVec2(voicing.right, voicing.bottom)),
      "A starting amp voicing; the pedals, rack and cabinet stay.");
  // The same precedence as the title: a capture's own description, then the source it was captured
  // from, then the voicing.
  const std::string about = s.nam_description ? *s.nam_description
                            : s.report        ? "captured from " + s.report->source
                                              : s.voicing_name + " voicing, a starting rig";
  detail_title(fr, D, "AMP", s.nam_description ? "NAM capture: " + s.rig_name : s.rig_name, about,
               voicing.left - 14);
  action_error_line("tc_rig", {D.left, D.top + 24}, D.width());
  // The nine knobs of the device across the width.
  constexpr std::pair<const char*, const char*> k_knobs[] = {
      {"input_db", "INPUT"},    {"gain", "GAIN"},         {"tight", "TIGHT"},
      {"bass", "BASS"},         {"mid", "MID"},           {"treble", "TREBLE"},
      {"presence", "PRESENCE"}, {"cab_blend", "CABINET"}, {"level_db", "OUTPUT"}};
  // Nine equal steps, at most 130 px each. A width of 900 gives steps of 100; from 1170 on the row
  // stops growing and stays centred.
  const float size = compact ? 28 : 44, step = std::min(D.width() / 9, 130.0f);
  // The compact form centres the knobs in the height left, but not so high that they meet the
  // title and error lines.
  const float y =
      compact ? std::max(D.top + 44 + size / 2, (D.top + 30 + D.bottom - 30) / 2) : D.top + 70 + size / 2;
  // Four and a half steps left of the middle puts knob i at its step's centre, so the fifth knob
  // stands exactly in the middle.
  const float x0 = (D.left + D.right) / 2 - step * 4.5f;
  for (std::size_t i = 0; i < 9; ++i) {
    std::string_view label = k_knobs[i].second;
    // These two indices follow the order of k_knobs and have to move with it.
    if (compact && i == 6) label = "PRES";
    if (compact && i == 7) label = "CAB";
    tone_knob(fr.ctx, k_knobs[i].first, label, x0 + step * (static_cast<float>(i) + 0.5f), y, size);
  }
}

void TonecastPanel::cabinet_detail(Frame& fr, Rect D, bool compact) {
  PanelState& st = fr.st;
  const RigSummary& s = st.summary;
  const chain::Chain& c = s.chain;
  // Null when the rig plays its own cabinet or when the key names no known model. The rest of the
  // method treats both alike.
  const chain::CabModel* model = c.cab ? chain::cab_model(*c.cab) : nullptr;
  // The cabinet: the rig's own or a model.
  std::vector<std::string> labels{s.nam_description && !s.has_cabinet ? "No cabinet"
                                  : s.report                          ? "Captured cabinet"
                                                                      : "Generic cabinet"};
  std::size_t chosen = 0;
  // Entry 0 is the rig's own cabinet, so model i is entry i + 1, and the command below subtracts
  // that one again. The match is by address and relies on cab_model pointing into the same table.
  for (std::size_t i = 0; i < chain::cabs().size(); ++i) {
    labels.emplace_back(chain::cabs()[i].name);
    if (model == &chain::cabs()[i]) chosen = i + 1;
  }
  const Rect cab{D.right - 170, D.top + 1, D.right, D.top + 19};
  if (auto pick = dropdown("tc_rig_cabinet", cab, labels, chosen); pick && *pick != chosen)
    send_action(fr, "tc_rig", "tonecast_rig",
                Json{{"track", fr.track},
                     {"op", "cab"},
                     {"cab", *pick == 0 ? std::string("own") : std::string(chain::cabs()[*pick - 1].key)}});
  detail_title(fr, D, "CABINET", cabinet_title(s), model ? std::string(model->about) : std::string(),
               cab.left - 14);
  action_error_line("tc_rig", {D.left, D.top + 24}, D.width());
  const float size = compact ? 28 : 36;
  // Normally 44 px under the top, but pulled up in a low panel so that the value and label, about
  // 30 px, still fit beneath the knob.
  const float y = std::min(D.top + 44 + size / 2, D.bottom - size / 2 - 30);
  if (!model) {
    tc_text(fr.p, pw::k_left_center, "Pick a cabinet model to place a microphone in front of it.", k_tc_dim,
            {D.left, y}, 11);
  } else {
    // The microphone and where it stands.
    static const std::string k_mics[] = {"Dynamic", "Ribbon", "Condenser"};
    static const char* const k_mic_keys[] = {"dynamic", "ribbon", "condenser"};
    // A microphone key that is not in the list shows as the first one, Dynamic.
    std::size_t mic = 0;
    for (std::size_t i = 0; i < 3; ++i)
      if (c.mic == k_mic_keys[i]) mic = i;
    section_label(fr.p, pw::k_left_center, "MICROPHONE", k_tc_dim, {D.left, y - 10});
    if (auto pick = tab_strip("tc_rig_mic", {D.left, y - 2, D.left + 240, y + 22}, k_mics, mic, true))
      send_action(fr, "tc_rig", "tonecast_rig",
                  Json{{"track", fr.track}, {"op", "cab"}, {"mic", k_mic_keys[*pick]}});
    // The microphone's two settings are fields of the chain, not knobs of a slot kind, so their
    // ranges and defaults are given here. Each key serves both as the control's salt and as the
    // field name in the command.
    const chain::Knob pos{"mic_pos", "Position", "", 0, 1, 0.3};
    const chain::Knob dist{"mic_dist", "Distance", "cm", 1, 30, 4};
    const float kx = D.left + 240 + 40;
    for (const auto& [k, x, label] :
         {std::tuple{pos, kx + 30, "POSITION"}, std::tuple{dist, kx + 110, "DISTANCE"}}) {
      const dsp::ParamSpec row = knob_row(k);
      const double stored = k.key == "mic_pos" ? c.mic_pos : c.mic_dist;
      // The lambda holds its own string because the key becomes a member name in the JSON.
      rig_knob(fr, k.key, row, stored, label, {x, y}, size, [&, key = std::string(k.key)](double v) {
        return Json{{"track", fr.track}, {"op", "cab"}, {key, v}};
      });
    }
  }
  // The cabinet's response as it plays, where there is room for it: 25 Hz to 22 kHz across.
  // Beside the microphone's controls, or under the title when a model has none.
  const Rect pic =
      model ? Rect{std::max(D.left + 430, D.right - 560), D.top + 36, D.right,
                   std::min(D.bottom - 18, D.top + 36 + 180)}
            : Rect{D.left, y + 28, std::min(D.right, D.left + 560), std::min(D.bottom - 18, y + 28 + 180)};
  // Too small a rectangle is left blank. Beside a model the plot begins at least 430 px in, past
  // the distance knob centred at 390, so a narrow panel can leave a width below 160 or even a
  // negative one.
  if (pic.width() < 160 || pic.height() < 50) return;
  const std::vector<float> curve = c.cab_db(s.cab_db);
  // One point makes no line, and with none the size() - 1 used for the right end of the axis would
  // wrap around.
  if (curve.size() < 2) return;
  const auto [mn, mx] = std::minmax_element(curve.begin(), curve.end());
  // The range covers at least -30 to 6 dB, so hi - lo cannot be zero and the 0 dB line is always
  // inside. A curve from -20 to 2 dB gets -30 to 8.
  const float lo = std::min(*mn - 3, -30.0f), hi = std::max(*mx + 6, 6.0f);
  ImDrawList* p = fr.p;
  ::app::widgets::hairline_outline(p, pic, col(k_tc_hair), 2);
  // Logarithmic from 25 Hz at the left to the curve's last point at the right. The grid and the
  // curve share this mapping, which keeps them aligned.
  const auto x_at = [&](double hz) {
    return pic.left +
           pic.width() * static_cast<float>(std::log2(hz / 25) /
                                            std::log2(::tonecast::curve_freq(curve.size() - 1) / 25));
  };
  const auto y_at = [&](float db) { return pic.bottom - pic.height() * (db - lo) / (hi - lo); };
  for (const auto& [hz, text] :
       {std::pair{100.0, "100"}, std::pair{1000.0, "1k"}, std::pair{10000.0, "10k"}}) {
    const float x = hairline_at(x_at(hz));
    p->AddLine(ImVec2(x, pic.top), ImVec2(x, pic.bottom), col(k_tc_hair));
    tc_text(p, pw::k_center, text, k_tc_dim, {x, pic.bottom + 9}, 8.5f, theme::Face::mono);
  }
  const float zero = hairline_at(y_at(0));
  p->AddLine(ImVec2(pic.left, zero), ImVec2(pic.right, zero), col(k_tc_hover));
  std::vector<Vec2> pts;
  for (std::size_t i = 0; i < curve.size(); ++i)
    pts.push_back({x_at(::tonecast::curve_freq(i)), y_at(curve[i])});
  glow_line(p, pts, k_tc_accent, 1.5f);
  section_label(p, k_rc_left_bottom, "RESPONSE", k_tc_dim, {pic.left, pic.top - 5});
}

void TonecastPanel::slot_detail(Frame& fr, Rect D, bool compact) {
  PanelState& st = fr.st;
  const chain::Chain& c = st.summary.chain;
  const std::uint32_t id = st.tonecast_selection.slot;
  const chain::Slot* slot = rc_slot(c, id);
  const std::optional<SlotPlace> place = slot_place(c, id);
  // Both lookups search the same zones, so they succeed or fail together; nothing is drawn for a
  // slot that has gone.
  if (slot == nullptr || !place) return;
  const chain::SlotKind* kind = rc_kind_of(c, id);
  // Its switch, its moves within its zone and "Remove" at the right of the title row.
  float x = D.right;
  // Each call takes its width plus 8 px off x, so the buttons run from right to left in the order
  // of the calls. From 1000, Remove takes 936 to 1000 and the later arrow 900 to 928; after all
  // four x is 776, and the title ends 6 px before it.
  const auto button = [&](const char* salt, float w, std::string_view label, bool primary, bool enabled,
                          std::string_view hover) {
    const Rect r{x - w, D.top, x, D.top + 21};
    x -= w + 8;
    return panel_button(salt, r, label, primary, enabled, hover).clicked;
  };
  // Copied by each command below, which adds its own op and arguments.
  const Json base{{"track", fr.track}, {"slot", id}};
  if (button("tc_rig_remove", 64, "Remove", false, true, "Take it out of the rig. One undo step.")) {
    Json a = base;
    a["op"] = "remove";
    send_action(fr, "tc_rig", "tonecast_rig", std::move(a));
  }
  // Enabled while there is a place after this one, so "to" stays below the zone's count. Moves do
  // not cross from pedals to rack.
  if (button("tc_rig_later", 28, "\u203a", false, place->index + 1 < place->count,
             "Move it later in the chain")) {
    Json a = base;
    a["op"] = "move";
    a["to"] = place->index + 1;
    send_action(fr, "tc_rig", "tonecast_rig", std::move(a));
  }
  // Enabled from the second place on, as the unsigned index - 1 would wrap around at the first.
  if (button("tc_rig_earlier", 28, "\u2039", false, place->index > 0, "Move it earlier in the chain")) {
    Json a = base;
    a["op"] = "move";
    a["to"] = place->index - 1;
    send_action(fr, "tc_rig", "tonecast_rig", std::move(a));
  }
  if (button("tc_rig_on", 72, slot->on ? "On" : "Bypassed", slot->on, true,
             slot->on ? "Playing: click to bypass it" : "Bypassed: click to switch it on")) {
    Json a = base;
    a["op"] = "set";
    a["on"] = !slot->on;
    send_action(fr, "tc_rig", "tonecast_rig", std::move(a));
  }
  // Places are shown counting from one: index 0 of three pedals reads "PEDAL 1 OF 3".
  const std::string caption =
      fmt::format("{} {} OF {}", place->rack ? "RACK" : "PEDAL", place->index + 1, place->count);
  detail_title(fr, D, caption, kind ? std::string(kind->name) : slot->kind,
               kind ? rc_capitalised(kind->role) : std::string("not a kind this version knows"), x - 6);
  action_error_line("tc_rig", {D.left, D.top + 24}, D.width());
  // Comes after the buttons, so a slot of an unknown kind can still be switched, moved or removed;
  // only its knobs are left out, since their ranges come from the kind.
  if (kind == nullptr) return;
  const float size = compact ? 30 : 38, gap = compact ? 86 : 112;
  const float y = std::min(D.top + 46 + size / 2, D.bottom - size / 2 - 30);
  const float x0 = D.left + gap / 2;
  for (std::size_t i = 0; i < kind->knobs.size(); ++i) {
    const chain::Knob& k = kind->knobs[i];
    const dsp::ParamSpec row = knob_row(k);
    const std::string label = util::ascii_upper(k.label);
    // The slot id is part of the salt because two slots of the same kind have knobs with the same
    // keys. The command names just the one knob that was turned.
    rig_knob(fr, fmt::format("{}/{}", id, k.key), row, slot->get(k.key), label,
             {x0 + gap * static_cast<float>(i), y}, size, [&, key = std::string(k.key)](double v) {
               return Json{{"track", fr.track}, {"op", "set"}, {"slot", id}, {"values", {{key, v}}}};
             });
  }
}

}  // namespace app::inspector::tonecast
