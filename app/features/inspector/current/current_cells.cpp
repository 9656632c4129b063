// The chord cells with their press-and-hold audition, the trigger map (keys or pads) and NOW
// PLAYING.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/features/inspector/current/current_draw.h"
#include "app/features/inspector/current/current_panel.h"
#include "app/features/inspector/panels/panel_kit.h"
#include "app/kit/widgets/widgets.h"

namespace app::inspector::current {

using Json = nlohmann::json;

namespace {

// The slots that get a chord cell, in drawing order: seven main chords, then five more starting at
// slot 14. Slots 7 to 13 have no cell. `chord_cells` splits the list at index 7, so the seven main
// slots must stay in front.
constexpr std::array<std::size_t, 12> k_cell_slots = {0, 1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18};

// A kind not listed here, including an empty one, gets the dim colour, so a new kind shows up as a
// grey dot until it is given a line.
Color kind_colour(std::string_view kind) {
  if (kind == "passing") return k_colour;
  if (kind == "secondary") return rgb(0xc9, 0x7a, 0x3a);
  if (kind == "chromatic") return rgb(0xe0, 0x6a, 0x5e);
  if (kind == "borrowed") return k_teal;
  return k_dim;
}

// The separator goes in front of a part once `out` holds text, so there is none at either end:
// "C", "E", "G" joined with a space give "C E G". An empty list gives an empty string.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& s : parts) out += (out.empty() ? "" : std::string(sep)) + s;
  return out;
}

// The place of a suggested slot among the suggestions.
std::optional<std::size_t> suggestion_rank(const CurrentView& v, std::size_t slot) {
  // The first match counts when a slot is suggested twice, so the slot keeps its better place.
  // Rank 0 is what `cell` labels "NEXT"; later ranks are labelled "OR".
  for (std::size_t i = 0; i < v.suggestions.size(); ++i)
    if (v.suggestions[i].first == slot) return i;
  return std::nullopt;
}

// Draws one chord and reports its press to `audition`. A slot past the end of the rows draws
// nothing and is not sensed. Slots 7 to 13 must not be passed in: they would count as extra
// chords, and the unsigned `slot - 13` in their label would wrap for those below 13.
void cell(Frame& f, Rect r, std::size_t slot, bool compact) {
  const CurrentView& v = f.v;
  if (slot >= v.device.rows.size()) return;
  const KeyMapRow& row = v.device.rows[slot];
  const bool main = slot < 7;
  const Color accent = main ? k_teal : k_colour;
  const std::string id = fmt::format("cur_pad{}", slot);
  const ::app::widgets::Response resp = ::app::widgets::sense(id, r);
  audition(f, widget_id(id), resp.held, slot);
  const float glow = v.glow[slot];
  // A faint accent stays on a silent cell: the weight is 0.1 at glow 0 and 0.65 at glow 1.
  const Color fill = mix(resp.hovered ? k_chip_hover : k_chip, accent, glow * 0.55f + 0.1f);
  ImDrawList* p = f.p;
  p->AddRectFilled({r.left, r.top}, {r.right, r.bottom}, ::app::widgets::col(fill), 5);
  const auto rank = suggestion_rank(v, slot);
  // A glowing cell takes the bright outline even when it is suggested as well; its "NEXT" or "OR"
  // label below is still painted, as that depends on the rank alone.
  if (glow > 0.5f)
    p->AddRect({r.left, r.top}, {r.right, r.bottom},
               ::app::widgets::col(mix(accent, rgb(255, 255, 255), 0.3f)), 5, 0, 1.5f);
  else if (rank)
    p->AddRect({r.left, r.top}, {r.right, r.bottom}, ::app::widgets::col(k_green, *rank == 0 ? 0xf2 : 0x99),
               5, 0, *rank == 0 ? 2.0f : 1.3f);
  else
    ::app::widgets::hairline_outline(p, r, ::app::widgets::col(k_border), 5);
  // Main chords are numbered from 1, so slot 0 reads "1". The others count from slot 14: that one
  // reads "C1" and slot 18 reads "C5".
  const std::string degree = main ? std::to_string(slot + 1) : fmt::format("C{}", slot - 13);
  pw::caps(p, pw::k_left_center, degree, mix(accent, k_bright, 0.3f), {r.left + 8, r.top + 11});
  const float w = r.width();
  if (w > 76)
    fit_text(p, pw::k_right_center, row.numeral, k_grey, {r.right - 8, r.top + 11}, 10, 8, 0.55f * w);
  fit_text(p, pw::k_center, row.name, glow > 0.5f ? rgb(255, 255, 255) : k_bright,
           {r.center().x, r.center().y + (compact ? 3.0f : 1.0f)}, compact ? 15.0f : 19.0f, 10.5f, w - 12);
  // Trigger note, kind dot and suggestion label need a bottom line of their own. A compact cell
  // has room for it above 70 points of height, and a cell of 60 points or narrower drops it
  // altogether.
  if ((!compact || r.height() > 70) && w > 60) {
    pw::paint_text(p, pw::k_left_center, note_name(row.trigger), k_dim, {r.left + 8, r.bottom - 10}, 9);
    p->AddCircleFilled({r.right - 10, r.bottom - 10}, 3, ::app::widgets::col(kind_colour(row.kind)));
    if (rank)
      pw::caps(p, pw::k_right_center, *rank == 0 ? "NEXT" : "OR", k_green, {r.right - 18, r.bottom - 10});
  }
  std::string tip =
      row.name + "  ·  " + row.numeral + "  ·  " + row.function + "\n" + join(row.note_names, " ") +
      "\nClick and hold to hear it through the track's instrument. Key " + note_name(row.trigger) + ".";
  if (rank) tip += "\nSuggested next (" + v.suggestions[*rank].second + ").";
  ::app::widgets::hover_text(resp, tip);
}

}  // namespace

// Turns the held state of many controls into single on and off commands. Each control calls this
// every frame, pressed or not, because a release is noticed by the holder's own call with `down`
// false. The holder is known by widget id and not by slot, since a cell and a key can play the
// same chord.
void audition(Frame& f, std::uint32_t id, bool down, std::size_t slot) {
  CurrentView& v = f.v;
  if (v.audition_holder && !down) {
    if (*v.audition_holder == id) {
      v.audition_holder.reset();
      v.audition_on = false;
      // Letting go ends the chord; a failure of its start stays in view.
      send(f, "cur_audition", "current_audition", {{"track", f.ctx.track}, {"slot", slot}, {"on", false}},
           false);
    }
    // Controls that are not pressed come through here while another one is held; they must leave
    // the running chord alone.
    return;
  }
  // Either nothing is pressed and nobody holds, or the holder is still down. Returning here keeps
  // a long press from sending a start in every frame.
  if (!down || v.audition_holder == id) return;
  // Another control takes over while a chord is still on: the old chord is ended first, by its
  // remembered slot. The former holder's later release then sends nothing, because its id no
  // longer matches.
  if (v.audition_on)
    send(f, "cur_audition", "current_audition",
         {{"track", f.ctx.track}, {"slot", v.audition_slot}, {"on", false}});
  v.audition_on = true;
  v.audition_slot = slot;
  v.audition_holder = id;
  send(f, "cur_audition", "current_audition",
       {{"track", f.ctx.track}, {"slot", slot}, {"on", true}, {"velocity", 100}});
}

// Lays the twelve cells out in two rows below 900 points of width and in one row from there on.
// `compact` is passed on to the cells and also drops the divider of the single row.
void chord_cells(Frame& f, Rect r, bool compact) {
  const float W = r.width(), H = r.height();
  if (W < 900) {
    // The gaps come off first: six of 5 points between seven cells, four between five. A width of
    // 730 gives main cells of 100 and lower cells of 142.
    const float h = (H - 5) / 2, mw = (W - 30) / 7, cw = (W - 20) / 5;
    for (std::size_t i = 0; i < 7; ++i) {
      const float l = r.left + static_cast<float>(i) * (mw + 5);
      cell(f, {l, r.top, l + mw, r.top + h}, k_cell_slots[i], compact);
    }
    for (std::size_t i = 0; i < 5; ++i) {
      const float l = r.left + static_cast<float>(i) * (cw + 5);
      cell(f, {l, r.top + h + 5, l + cw, r.bottom}, k_cell_slots[7 + i], compact);
    }
  } else {
    // Seven cells of 1.25 units and five of one unit make 13.75 units. The 64 points are eleven
    // gaps of 5 plus the 9 extra before the second group. At a width of 1439 the unit is 100, so
    // main cells are 125 wide. Changing a gap or a cell's share means changing both numbers.
    const float u = (W - 64) / 13.75f;
    float l = r.left;
    for (std::size_t i = 0; i < 12; ++i) {
      const float w = i < 7 ? 1.25f * u : u;
      // `l` already stands 5 points past the seventh cell; with the 9 added here the groups are 14
      // apart, and the divider runs down the middle of that space. The wider gap stays in compact
      // form, without the line.
      if (i == 7) {
        if (!compact) {
          const float x = ::app::widgets::hairline_at(l + 2);
          f.p->AddLine({x, r.top + 10}, {x, r.bottom - 10}, ::app::widgets::col(rgb(0x2c, 0x30, 0x35)), 1);
        }
        l += 9;
      }
      cell(f, {l, r.top, l + w, r.bottom}, k_cell_slots[i], compact);
      l += w + 5;
    }
  }
  // Drawn after the cells so that it lies over them. The name has to match the one `audition`
  // sends under.
  error_line(f, "cur_audition", {r.left + 4, r.bottom - 17}, std::min(W - 8, 420.0f));
}

namespace {

// The trigger section's controls on its header: the layout, what other notes do and, for
// keys, the octave buttons.
void trigger_controls(Frame& f, Rect r, const DeviceView& d) {
  const Rect seg{r.right - 108, r.top + 4, r.right - 8, r.top + 21};
  static const std::string k_layouts[] = {"Keys", "Pads"};
  panels::param_segments(f.ctx, seg, "layout", k_layouts, k_teal);
  static const std::vector<std::string> k_outside = {"Others: ignored", "Others: pass", "Others: in key"};
  const Rect dd{seg.left - 6 - 118, seg.top, seg.left - 6, seg.bottom};
  // The stored value becomes an index into the three choices, so it is rounded and kept within
  // 0..2 before the cast.
  const double out = std::clamp(std::round(panels::param_value(f.ctx, "outside")), 0.0, 2.0);
  if (const auto pick =
          panels::kit::dropdown("cur_outside", dd, k_outside, static_cast<std::size_t>(out), k_teal))
    panels::set_param(f.ctx, Json{{"outside", *pick}});
  if (!d.pads) {
    // Shown for keys alone, as the pads start at a fixed note. The step is cut off at the ends:
    // from 90, plus gives 96 and not 102. With a base of 96 the last key is note 119, still inside
    // the MIDI range.
    for (int b = 0; b < 2; ++b) {
      const Rect br = b == 0 ? Rect{dd.left - 50, dd.top, dd.left - 30, dd.bottom}
                             : Rect{dd.left - 28, dd.top, dd.left - 8, dd.bottom};
      const auto resp = ::app::widgets::sense(b == 0 ? "cur_oct0" : "cur_oct1", br);
      ::app::widgets::paint_chip(resp, b == 0 ? "−" : "+", false, k_teal);
      ::app::widgets::hover_text(resp, "Move the trigger keys an octave");
      if (resp.clicked)
        panels::set_param(f.ctx, Json{{"base_note", b == 0 ? std::max(d.base_note - 12, 0)
                                                           : std::min(d.base_note + 12, 96)}});
    }
  }
}

// The sixteen pads from C1, each with its chord's name.
void trigger_pads(Frame& f, Rect in, const DeviceView& d) {
  // The pads show state and take no mouse press. One lights up while its own note is held or while
  // its chord glows, whichever way that chord was started.
  CurrentView& v = f.v;
  ImDrawList* p = f.p;
  const auto row_of = [&](std::size_t slot) -> const KeyMapRow* {
    return slot < d.rows.size() ? &d.rows[slot] : nullptr;
  };
  const float cw = (in.width() - 12) / 4, chh = (in.height() - 12) / 4;
  for (std::size_t pad = 0; pad < 16; ++pad) {
    const float l = in.left + static_cast<float>(pad % 4) * (cw + 4);
    // Pads count from the bottom left, while y grows downwards, hence the flipped row. Pad 5
    // stands in column 1, second row from the bottom, and is note 41.
    const float t = in.top + static_cast<float>(3 - pad / 4) * (chh + 4);
    const std::size_t slot = pad_slot(pad);
    const int note = 36 + static_cast<int>(pad);
    const bool lit = f.held[static_cast<std::size_t>(note)] || v.glow[slot] > 0.5f;
    p->AddRectFilled({l, t}, {l + cw, t + chh}, ::app::widgets::col(lit ? rgb(0x40, 0x7e, 0x8c) : k_chip), 3);
    ::app::widgets::hairline_outline(p, {l, t, l + cw, t + chh}, ::app::widgets::col(k_border), 3);
    // A pad whose slot has no row keeps its box and note name but shows no chord.
    if (const KeyMapRow* row = row_of(slot))
      fit_text(p, pw::k_center, row->name, k_bright, {l + cw / 2, t + chh / 2}, 12, 9, cw - 8);
    pw::paint_text(p, pw::k_left_center, note_name(note), k_dim, {l + 5, t + 8}, 8.5f);
  }
}

// Two octaves of keys from the base note: the chords' names on the keys and on chips above the
// black keys, each key held to play its chord.
void trigger_keys(Frame& f, Rect in, bool compact) {
  // Works in passes, since sensing and painting need opposite orders: count and measure, sense the
  // black keys, paint and sense the white ones, then names, chips and finally the black keys on
  // top.
  CurrentView& v = f.v;
  const DeviceView& d = v.device;
  ImDrawList* p = f.p;
  const auto row_of = [&](std::size_t slot) -> const KeyMapRow* {
    return slot < d.rows.size() ? &d.rows[slot] : nullptr;
  };
  const int base = d.base_note;
  const auto is_black = [](int n) {
    const int pc = n % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
  };
  int whites = 0;
  std::vector<std::string> white_names, black_names;
  for (int n = base; n < base + 24; ++n) {
    whites += is_black(n) ? 0 : 1;
    const auto slot = key_slot(n, base);
    if (slot && row_of(*slot)) (is_black(n) ? black_names : white_names).push_back(row_of(*slot)->name);
  }
  if (whites == 0) return;
  const float w = in.width() / static_cast<float>(whites);
  // A name too long for its key or chip at the smallest size goes on two lines there, so that
  // every name stays on its own key (a docked panel's keys are about 30 points wide); the chips
  // then get the room of a second line.
  const float chip_w = w < 50 ? std::min({1.3f * w, 2 * w - 4, w - 2}) : std::min(1.3f * w, 2 * w - 4);
  // Measured with the width and smallest size that the chips' names are painted with further down;
  // these must change together. For keys 30 wide the chips are 28 and the names get 24.
  const bool chips_two_lines = two_line_names(black_names, chip_w - 4, 7);
  // Sets the chip height too, which is this offset less 4 points: 12 in compact form and 16
  // otherwise, or 24 and 28 with two lines.
  const float key_top = in.top + (compact ? 16.0f : 20.0f) + (chips_two_lines ? 12.0f : 0.0f);
  const float h = in.bottom - key_top;
  // Lights the key of the chord being auditioned, also when the press is on a chord cell. The size
  // check covers a remembered slot that the current rows no longer reach.
  const auto auditioned = [&](int note) {
    return v.audition_on && v.audition_slot < d.rows.size() && d.rows[v.audition_slot].trigger == note;
  };
  // Black keys leave 40 points below them for the names on the white keys, but never shrink under
  // 0.3 of the height. A height of 100 gives 56, 60 gives 20, and 50 gives 15.
  const float bh = std::max(std::min(0.56f * h, h - 40), 0.3f * h);
  // The black keys lie over the white ones: they are sensed first, so a press on one is theirs.
  struct Black {
    int note;
    float left;
    bool lit;
    std::optional<std::size_t> slot;
  };
  std::vector<Black> blacks;
  // Counts the white keys to the left, which places a black key on the border between two of them.
  // The half point centres it on the 1-point gap that white keys leave at their right edge.
  int below = 0;
  for (int n = base; n < base + 24; ++n) {
    if (!is_black(n)) {
      ++below;
      continue;
    }
    Black b{n, in.left + static_cast<float>(below) * w - 0.5f - 0.31f * w,
            (n < 128 && f.held[static_cast<std::size_t>(n)]) || auditioned(n), key_slot(n, base)};
    // A slot without a row is dropped, so the key is drawn but cannot be pressed and has no chip.
    // The chip loops rely on this when they dereference `row_of(*b.slot)`.
    if (b.slot && !row_of(*b.slot)) b.slot.reset();
    if (b.slot) {
      const std::string id = fmt::format("cur_bkey{}", n);
      const auto resp = ::app::widgets::sense(id, {b.left, key_top, b.left + 0.62f * w, key_top + bh});
      audition(f, widget_id(id), resp.held, *b.slot);
    }
    blacks.push_back(b);
  }
  struct Name {
    // Points into the row's own string, so the rows must stay as they are until the names are
    // painted.
    std::string_view text;
    float x;
  };
  std::vector<Name> names;
  int i = 0;
  for (int n = base; n < base + 24; ++n) {
    if (is_black(n)) continue;
    const float l = in.left + static_cast<float>(i) * w;
    ++i;
    const bool first = n - base < 12;
    // The two octaves can run past the last MIDI note, 127, for a high base; the check comes
    // before the lookup in `held`.
    const bool lit = (n < 128 && f.held[static_cast<std::size_t>(n)]) || auditioned(n);
    p->AddRectFilled({l, key_top}, {l + w - 1, in.bottom},
                     ::app::widgets::col(lit     ? rgb(0x8b, 0xc3, 0xd1)
                                         : first ? rgb(0xd4, 0xd7, 0xdc)
                                                 : rgb(0xc4, 0xc8, 0xce)),
                     3, ImDrawFlags_RoundCornersBottom);
    const auto slot = key_slot(n, base);
    if (slot && row_of(*slot)) {
      names.push_back({row_of(*slot)->name, l + w / 2});
      // The number repeats in each group of seven: slots 0 and 7 both read 1.
      pw::caps(p, pw::k_center, std::to_string(*slot % 7 + 1),
               first ? rgb(0x3a, 0x6f, 0x80) : rgb(0x55, 0x5a, 0x63), {l + w / 2, in.bottom - 14.0f});
      const std::string id = fmt::format("cur_key{}", n);
      const auto resp = ::app::widgets::sense(id, {l, key_top, l + w - 1, in.bottom});
      audition(f, widget_id(id), resp.held, *slot);
    }
    // The C's name under the black keys, lifted clear of the chord name on a short key.
    if (!compact && n % 12 == 0)
      pw::paint_text(p, pw::k_left_center, note_name(n), rgb(0x60, 0x64, 0x6b),
                     {l + 3, std::min(key_top + 7 + 0.58f * h, in.bottom - 30 - 5.5f - 4 - 2)}, 8);
  }
  for (const Name& name : names)
    fit_name(p, name.text, rgb(0x1a, 0x1c, 0x20), {name.x, in.bottom - 30}, 11, 7.5f, w - 4, 9);
  // Neighbouring black keys' chips overlap (each is wider than a key): every chip is filled
  // before any name is written, so that no chip covers the end of the name beside it.
  const float chip_top = in.top + 1, chip_bottom = key_top - 3;
  if (chip_bottom - chip_top > 4) {
    for (const Black& b : blacks)
      if (b.slot)
        p->AddRectFilled(
            {b.left + 0.31f * w - chip_w / 2, chip_top}, {b.left + 0.31f * w + chip_w / 2, chip_bottom},
            ::app::widgets::col(b.lit ? mix(k_chip, k_colour, 0.5f) : mix(k_section, k_colour, 0.16f)), 3);
    for (const Black& b : blacks)
      if (b.slot)
        fit_name(p, row_of(*b.slot)->name, k_bright, {b.left + 0.31f * w, (chip_top + chip_bottom) / 2}, 10,
                 7, chip_w - 4, 8);
  }
  // Painted last to cover the white keys, though sensed first. Keys without a chord are drawn as
  // well, to keep the keyboard's pattern whole.
  for (const Black& b : blacks) {
    p->AddRectFilled({b.left, key_top}, {b.left + 0.62f * w, key_top + bh},
                     ::app::widgets::col(b.lit ? rgb(0x74, 0x5f, 0xa1) : rgb(0x1c, 0x1d, 0x21)), 2,
                     ImDrawFlags_RoundCornersBottom);
  }
  // Twelve notes in a row hold seven white keys, so the line marks where the second octave begins.
  if (!compact)
    p->AddLine({in.left + 7 * w, key_top}, {in.left + 7 * w, in.bottom}, ::app::widgets::col(k_teal, 0xb2),
               1.5f);
}

}  // namespace

void trigger_view(Frame& f, Rect r, bool compact) {
  CurrentView& v = f.v;
  const DeviceView& d = v.device;
  const std::string title = d.pads ? std::string("PADS  ·  16 FROM C1")
                                   : "KEYS  ·  " + note_name(d.base_note) + "–" + note_name(d.base_note + 23);
  const Rect in = section_box(f.p, r, title, k_teal);
  // The controls share the header with the title, so a compact box of 560 points or less goes
  // without them.
  if (!compact || r.width() > 560) trigger_controls(f, r, d);
  if (d.pads) {
    trigger_pads(f, in, d);
    return;
  }
  trigger_keys(f, in, compact);
}

// Shows the last chord played and the sounding notes on a small keyboard. The chord stays after
// the sound ends and turns grey; the placeholder texts show while there is no last slot or its row
// is gone.
void now_playing(Frame& f, Rect r, bool compact) {
  const CurrentView& v = f.v;
  const Rect in = section_box(f.p, r, "NOW PLAYING", k_amber);
  ImDrawList* p = f.p;
  const bool sounding = std::find(f.sounding.begin(), f.sounding.end(), true) != f.sounding.end();
  std::string main = "—", side = "Play a key or a pad", foot;
  if (v.last_slot && *v.last_slot < v.device.rows.size()) {
    const KeyMapRow& row = v.device.rows[*v.last_slot];
    main = row.name;
    side = row.numeral + "  ·  " + row.function;
    foot = join(row.note_names, "  ");
  }
  const float line = in.top + (compact ? 10.0f : 16.0f);
  const Rect mr =
      pw::paint_text(p, pw::k_left_center, main, sounding ? k_bright : k_grey, {in.left + 2, line},
                     compact ? 18.0f : 26.0f, ::panels::theme::Face::regular, 600);
  pw::text_clipped(p, {mr.right + 12, line - 9, in.right, line + 9}, side, k_grey, 11);
  const float kt = line + (compact ? 14.0f : 22.0f), kb = in.bottom - (compact ? 16.0f : 22.0f);
  if (kb - kt > 6) {
    // Notes 36 to 96 are five octaves and one more note: 5 × 7 + 1 = 36 white keys.
    const float w = in.width() / 36;
    int i = 0;
    for (int n = 36; n <= 96; ++n) {
      const int pc = n % 12;
      if (pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10) continue;
      const float l = in.left + static_cast<float>(i) * w;
      ++i;
      p->AddRectFilled(
          {l, kt}, {l + w - 0.8f, kb},
          ::app::widgets::col(f.sounding[static_cast<std::size_t>(n)] ? k_amber : rgb(0xcf, 0xd2, 0xd7)), 2,
          ImDrawFlags_RoundCornersBottom);
      if (!compact && pc == 0)
        pw::paint_text(p, pw::k_center, std::to_string(n / 12 - 1), rgb(0x70, 0x74, 0x7b),
                       {l + w / 2, kb - 6}, 7.5f);
    }
    // A second pass puts the black keys over the finished white ones. `i` again counts the white
    // keys passed, so note 37 is centred one key width from the left edge.
    i = 0;
    for (int n = 36; n <= 96; ++n) {
      const int pc = n % 12;
      if (!(pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10)) {
        ++i;
        continue;
      }
      const float cx = in.left + static_cast<float>(i) * w;
      p->AddRectFilled({cx - 0.32f * w, kt}, {cx + 0.32f * w, kt + 0.58f * (kb - kt)},
                       ::app::widgets::col(f.sounding[static_cast<std::size_t>(n)] ? rgb(0xc1, 0x8c, 0x3b)
                                                                                   : rgb(0x1c, 0x1d, 0x21)),
                       1, ImDrawFlags_RoundCornersBottom);
    }
  }
  if (!foot.empty())
    pw::text_clipped(p, {in.left + 2, kb + 2, in.right, in.bottom}, foot, sounding ? k_bright : k_dim,
                     compact ? 10.0f : 11.5f);
}

}  // namespace app::inspector::current
