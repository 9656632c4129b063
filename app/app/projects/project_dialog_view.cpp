/*
 * Draws the project dialog held in the home state as a centred modal and reports what the user did
 * with it in that frame. A frame takes the dialog out of its slot, draws title, text and a body
 * chosen by kind, then passes dialog and input to the request interface, whose answer fills the
 * slot again. Typed names, places and options are written straight into the dialog, while
 * confirming, cancelling and library settings travel as flags or a patch in the input. Drawing is
 * immediate mode, so the code needs a running ImGui frame, and many widgets are painted at
 * absolute positions with their layout space claimed separately.
 */
#include "app/app/projects/project_dialog_view.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app/feedback/feedback.h"
#include "app/app/projects/library_cards.h"
#include "app/app/projects/projects_home.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/features/projects/folder_choice.h"
#include "app/features/projects/project_buttons.h"
#include "app/features/projects/project_pictures.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/field_frame.h"
#include "app/kit/widgets/value_controls.h"
#include "app/kit/widgets/widgets.h"
#include "engine/catalog/args.h"
#include "engine/library/paths.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"
#include "ui/actions/context_menus.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using Json = nlohmann::json;
using Kind = ProjectDialog::Kind;
using pw::space;
using theme::rgb;

constexpr theme::Color k_white = rgb(0xff, 0xff, 0xff);
constexpr theme::Color k_paragraph = rgb(0x9a, 0xa0, 0xa9);
constexpr theme::Color k_muted = rgb(0x6e, 0x75, 0x7f);
constexpr theme::Color k_warning = rgb(0xd9, 0xb8, 0x3c);
using theme::k_error;
constexpr theme::Color k_primary_text = rgb(0xd9, 0xdc, 0xe1);
constexpr theme::Color k_list = rgb(0x0d, 0x0e, 0x10);
constexpr theme::Color k_edge = rgb(0x0a, 0x0b, 0x0c);
constexpr theme::Color k_accent = theme::k_accent;

// The key indexes of the window's key map (the platform layer fills it).
bool pressed(ImGuiKey key) {
  // A negative index means the key has no mapping, so it counts as not pressed. Key repeat is off:
  // holding Return or Escape down answers one dialog, not the next one as well.
  const int index = ImGui::GetKeyIndex(key);
  return index >= 0 && ImGui::IsKeyPressed(index, false);
}

// A wrapping label at `size` points, placed by the layout.
void label(std::string_view text, float size, theme::Color color, float width) {
  // The text goes directly into the draw list because its size differs from the current font size,
  // so ImGui's layout knows nothing of it until the Dummy below claims the space.
  ImFont* font = ImGui::GetFont();
  const char* b = text.data();
  const char* e = b + text.size();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, width, b, e);
  ImGui::GetWindowDrawList()->AddText(font, size, at, theme::packed(color), b, e, width);
  // The height is at least one line, so an empty text still takes a row and what follows does not
  // jump when a text appears.
  ImGui::Dummy(ImVec2(width, std::max(extent.y, size)));
}

// ImGui calls this when the typed text no longer fits the buffer. UserData must be the same
// std::string whose storage was given to InputText.
int resize_text(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    // Resizing may move the string's storage, so ImGui has to be given the new pointer; with the
    // old one it would go on writing into freed memory.
    data->Buf = text->data();
  }
  return 0;
}

// The location: a one-line field `width` wide at 12.5 points, as long as the path is (no limit;
// the name fields take the shared hinted field).
void location_field(std::string& text, float width) {
  const views::TextSizeScope sized(12.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 6));
  ImGui::SetNextItemWidth(width);
  // The string's own storage is the edit buffer. Its size is capacity() + 1 because a std::string
  // keeps room for the terminator beyond its capacity; the resize callback takes over once that is
  // used up.
  ImGui::InputText("##location", text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize,
                   &resize_text, &text);
  ImGui::PopStyleVar();
}

// Runs `field` inside a field box (filled, rounded 3, 1-point edge) at `box`: inset 4 across
// and 3 down, in `face` at `text_size` points (size 0: the current face and size), centred in
// the box's height; gives what `field` gives.
template <class Field>
auto in_field_box(panels::Rect box, theme::Face face, float text_size, Field field) {
  // The box is painted first and the widget's own frame is made transparent, so the field looks
  // the same whichever widget runs inside it.
  widgets::paint_field_box(box);
  ImGui::SetCursorScreenPos(ImVec2(box.left + 4, box.top + 3));
  ImGui::SetNextItemWidth(box.width() - 8);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  std::optional<views::TextSizeScope> sized;
  if (text_size > 0) sized.emplace(text_size, face);
  // The padding must be worked out after the text size is set, since it reads the current font
  // size. With a box 28 high and a 12.5-point font it is (28 - 6 - 12.5) / 2 = 4.75, which makes
  // the frame 22 high: the box less 3 above and 3 below. The floor of zero covers a font taller
  // than the box.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(4, std::max(0.0f, (box.height() - 6 - ImGui::GetFontSize()) / 2)));
  auto result = field();
  ImGui::PopStyleVar();
  // The text size ends before the result is returned and in the reverse order of the pushes, so
  // whatever is drawn after the field is back in the caller's font.
  sized.reset();
  ImGui::PopStyleColor();
  return result;
}

// The shared segmented row, 26 high across `width` at the cursor, lit in the accent; the
// clicked index or none.
std::optional<std::size_t> segmented(const char* id, std::initializer_list<std::string> options,
                                     std::size_t current, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Claims the 26-point row in the layout; the shared widget below draws into an absolute
  // rectangle and gets its position from the cursor saved above.
  ImGui::Dummy(ImVec2(width, 26));
  const std::vector<std::string> items(options);
  const auto picked = inspector::panels::segmented(id, {at.x, at.y, at.x + width, at.y + 26}, items,
                                                   static_cast<std::uint32_t>(current), k_accent);
  if (!picked) return std::nullopt;
  return *picked;
}

// A button of the project look in a dialog's footer row: the next from the right, or the one
// at the row's left end.
bool footer_button(cloud_ui::DialogRow& row, std::string_view label, int style, bool at_left = false) {
  const float w = flow_button_width(label);
  // The widget id is built from the label, so two buttons in the same footer need different labels
  // or they would share their hover and click state.
  const widgets::Response r =
      widgets::sense(std::string("dlgbtn") + std::string(label), at_left ? row.at_left(w) : row.place(w));
  // Sensing comes before painting, so the button is drawn with this frame's hover and press state.
  paint_project_button(r, label, style);
  return r.clicked;
}

// A muted line at the row's left end, up to 16 points before the buttons placed so far.
void footer_text(const cloud_ui::DialogRow& row, std::string_view text) {
  const panels::Rect r = row.row();
  pw::text_clipped(widgets::painter(), {r.left, r.top + 7, row.right() - 16, r.top + 21}, text, k_muted, 11);
}

// The location field and its Choose… button.
void location_row(ProjectDialog& d, float width, const char* picker_title) {
  // Leaves 96 points at the right: the 8-point gap and 88 for the button.
  location_field(d.location, width - 96);
  ImGui::SameLine(0, 8);
  if (flow_button("choose", "Choose\u2026", k_secondary).clicked) {
    const auto folder = choose_folder(picker_title, d.location);
    // The picker's answer is an optional inside an optional. The path is taken when both hold a
    // value; in the other cases the location stays as typed.
    if (folder && *folder) d.location = **folder;
  }
}

// Draws the files a cleanup or collect would touch, in a box that grows with the list and then
// scrolls. `cleanup` picks the row style, the height limit and the id of the scroll area.
void dry_run_list(const Json& list, bool cleanup, float width, const DisplayPrefix& shown) {
  // A list that is missing or not an array counts as empty: the box still stands, two points high.
  static const Json k_none = Json::array();
  const Json& entries = list.is_array() ? list : k_none;
  // Rows are 24 high and the extra 2 are the edge lines. Three files give 74; a cleanup stops
  // growing at 240, which is ten rows, and a collect at 216, which is nine.
  const float h = std::min(static_cast<float>(entries.size()) * 24, cleanup ? 240.0f : 216.0f) + 2;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(at, ImVec2(at.x + width, at.y + h), theme::packed(k_list), 4);
  // Rows must touch: with the normal item spacing the content would be taller than the 24 points a
  // row counted above, and short lists would scroll.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // The list sits 1 point inside the box, so the edge drawn over it stays whole. An empty list
  // opens no scroll area: one of height 0 would take the rest of the window.
  if (!entries.empty()) {
    ImGui::SetCursorScreenPos(ImVec2(at.x + 1, at.y + 1));
    ImGui::BeginChild(cleanup ? "cleanup_list" : "collect_list", ImVec2(width - 2, h - 2), false);
    if (cleanup) {
      cleanup_file_rows(entries.get<std::vector<Json>>());
    } else {
      // Inside the child window the draw list is a different one, clipped to the scroll area;
      // drawing rows through `p` would let them spill over the box.
      ImDrawList* cp = ImGui::GetWindowDrawList();
      for (const Json& e : entries) {
        const ImVec2 r = ImGui::GetCursorScreenPos();
        const float cy = r.y + 12, right = r.x + width - 2;
        const std::string name = text_of(e, "name");
        cp->AddCircleFilled(ImVec2(r.x + 14, cy), 3, theme::packed(rgb(0x4f, 0xb3, 0xc8)));
        pw::text_clipped(cp, {r.x + 26, cy - 8, r.x + 200, cy + 8}, name, k_primary_text, 11.5f);
        const std::string from = text_of(e, "from");
        // Shows the folder the file comes from, since its name already stands in the left column.
        pw::text_clipped(cp, {r.x + 210, cy - 7, right - 10, cy + 7}, tilde_path(parent_folder(from), shown),
                         k_muted, 10.5f);
        ImGui::Dummy(ImVec2(width - 2, 24));
      }
    }
    // EndChild has to follow BeginChild whatever that returned, which is why the return value is
    // not looked at.
    ImGui::EndChild();
  }
  // Goes back to the top of the box and claims it as one item, so the layout below does not depend
  // on where the scroll area left the cursor. This happens while the spacing is still zero, so no
  // gap is added under the box; the caller adds its own.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, h));
  ImGui::PopStyleVar();
  const panels::Rect box{at.x, at.y, at.x + width, at.y + h};
  // A dark edge on the box and a lighter line one point inside it, over the list's outer pixels.
  widgets::hairline_outline(p, box, theme::packed(k_edge), 4);
  widgets::hairline_outline(p, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1},
                            theme::packed(rgb(0x26, 0x29, 0x2e)), 5);
}

// The sheet for a new project. Its fields edit `d` in place, so they survive to the next frame
// through the dialog slot; `in` receives just the wish to create or to cancel.
void new_project_sheet(ProjectDialog& d, DialogInput& in, float width, const DisplayPrefix& shown) {
  space(2);
  pw::caps_label("NAME");
  (void)cloud_ui::hinted_text_field("##name", d.name, "Untitled", d.focus);
  space(8);
  pw::caps_label("LOCATION");
  location_row(d, width, "Where should the project folder go?");
  space(8);
  // Tempo, key, scale and rate in four equal columns.
  const float cw = (width - 30) / 4;
  // The row's origin is kept because the captions and boxes are placed from it, and the cursor is
  // put back to it once the four fields have moved it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const char* captions[] = {"TEMPO", "KEY", "SCALE", "SAMPLE RATE"};
  for (int c = 0; c < 4; ++c)
    pw::caps(ImGui::GetWindowDrawList(), pw::k_left_center, captions[c], k_muted,
             {at.x + (cw + 10) * static_cast<float>(c), at.y + 6});
  // Each column's field box, 16 below the row top and 28 high.
  auto box_of = [&](int c) {
    const float left = at.x + (cw + 10) * static_cast<float>(c);
    return panels::Rect{left, at.y + 16, left + cw, at.y + 44};
  };
  // The tempo: the shared drag-or-type field, stored to one decimal when an edit ends changed.
  const auto [bpm_changed, bpm] = in_field_box(box_of(0), theme::Face::mono, 12.5f, [&] {
    return widgets::num_drag("new_bpm", {20.0, 400.0}, 1, " bpm", d.bpm, 0.25f);
  });
  // Rounds to a tenth: 127.96 becomes 1279.6, then 1280, then 128.0.
  if (bpm_changed) d.bpm = std::round(bpm * 10) / 10;
  // A drop-down drawn inside its field box, its text at 12.5 points.
  auto dropdown = [&](int c, const char* id, const char* const* options, std::size_t count,
                      std::size_t& index) {
    // The combo itself is drawn with transparent colours over the painted box, so the drop-downs
    // match the tempo field beside them.
    const panels::Rect box = box_of(c);
    widgets::paint_field_box(box);
    ImGui::SetCursorScreenPos(ImVec2(box.left, box.top));
    ImGui::SetNextItemWidth(box.width());
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, IM_COL32(0, 0, 0, 0));
    // The size is held to the list's end: ended while the list is open, it would end inside the
    // list's own window and leave that window drawing without its font.
    const views::TextSizeScope sized(12.5f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(8, std::max(0.0f, (box.height() - ImGui::GetFontSize()) / 2)));
    // An index past the end of the options shows the first one instead of reading outside the
    // array. The stored index is left as it is until the user picks something.
    const bool open = ImGui::BeginCombo(id, options[index < count ? index : 0]);
    // Padding and colours end before the list is drawn, so they shape the closed field and not the
    // rows of the open list. The count of 4 must match the colours pushed above.
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(4);
    if (open) {
      // The list reports a pick through this optional, so the index changes in the frame of a pick
      // and not merely because the list is open.
      std::optional<std::size_t> picked;
      ::panels::widgets::dropdown_options({options, count}, index, picked);
      if (picked) index = *picked;
      // EndCombo belongs inside the branch: ImGui wants it called when BeginCombo returned true
      // and not otherwise.
      ImGui::EndCombo();
    }
  };
  dropdown(1, "##new_key", k_keys, std::size(k_keys), d.key);
  dropdown(2, "##new_scale", k_scales, std::size(k_scales), d.scale);
  dropdown(3, "##new_rate", k_rate_labels, std::size(k_rate_labels), d.rate);
  // The row is one 46-point item, followed by the item spacing as every item is.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, 46));
  space(12);
  pw::caps_label("START FROM");
  // Four cards a row with three gaps of 8 between them.
  const float card_w = (width - 24) / 4;
  // Division rounded up, with one row as the least: 5 templates give (5 + 3) / 4 = 2 rows, and
  // none still keep the space of one row, so the sheet does not collapse while the list is empty.
  const std::size_t rows = std::max<std::size_t>(1, (d.templates.size() + 3) / 4);
  const ImVec2 grid = ImGui::GetCursorScreenPos();
  for (std::size_t i = 0; i < d.templates.size(); ++i) {
    // Cards are 128 high with a gap of 8, hence the step of 136. Card 5 lands in column 1 of row
    // 1, 136 below the grid's top.
    const float x = grid.x + (card_w + 8) * static_cast<float>(i % 4),
                y = grid.y + 136 * static_cast<float>(i / 4);
    const widgets::Response r = template_card({x, y, x + card_w, y + 128}, "new_tpl" + std::to_string(i),
                                              d.templates[i], i == d.template_index);
    if (r.clicked) d.template_index = i;
    // A double click counts as pressing Create Project. It comes after the selection line, so a
    // click reported in the same frame has already set the template.
    if (r.double_clicked) in.submit = true;
  }
  // The cards were placed by absolute rectangles, so the whole grid is claimed here: two rows take
  // 2 * 128 + 8 = 264 points.
  ImGui::SetCursorScreenPos(grid);
  ImGui::Dummy(ImVec2(width, static_cast<float>(rows) * 128 + static_cast<float>(rows - 1) * 8));
  space(6);
  // With no templates, or an index past their end, the description is empty and still keeps its
  // line.
  label(d.template_index < d.templates.size() ? d.templates[d.template_index].about : std::string(), 12,
        k_paragraph, width);
  // Buttons fill the row from the right, so the first one placed is the rightmost. The path text
  // has to come after them, since its right limit is taken from the buttons already placed.
  cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
    if (footer_button(row, "Create Project", k_primary)) in.submit = true;
    if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
    footer_text(row, new_project_path_line(d, shown));
  });
}

// Under the folder rows: "Add Folder…" and "Change Default…", each through the folder picker.
void library_folder_buttons(const HomeState& state, DialogInput& in) {
  const Json& s = state.library_reply;
  // There is one slot for a library change: a second change in the same frame replaces the first.
  // The patch is carried out by whoever resolves the dialog's input.
  auto change = [&](Json c) { in.library_change = std::move(c); };
  if (flow_button("lib_add", "Add Folder\u2026", k_secondary).clicked) {
    const auto folder = choose_folder("Add a folder of projects", {});
    // The patch names just the folder to add; a picker closed without a folder leaves no change.
    if (folder && *folder) change({{"add", **folder}});
  }
  ImGui::SameLine(0, 8);
  const widgets::Response def = flow_button("lib_default", "Change Default\u2026", k_ghost);
  widgets::hover_text(def, "Choose the folder new projects are created in");
  if (def.clicked) {
    const auto folder = choose_folder("Where should new projects go?", {});
    // Unlike adding, this patch is built from the current settings as well as the chosen path.
    if (folder && *folder) change(default_folder_change(s, **folder));
  }
}

// The library settings sheet. It draws its values from the library reply and never edits that
// copy: a control leaves a patch in `in.library_change`, and the sheet shows the new value once
// the reply holds it.
void library_body(const views::ViewIo& io, const HomeState& state, DialogInput& in, float width) {
  const Json& s = state.library_reply;
  auto change = [&](Json c) { in.library_change = std::move(c); };
  space(2);
  pw::caps_label("PROJECT FOLDERS");
  // A reply that is not there yet, or whose "folders" is not an array, counts as no folders, so
  // the rest of the sheet can still be used.
  const Json folders =
      s.is_object() && s.contains("folders") && s["folders"].is_array() ? s["folders"] : Json::array();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const Json& f = folders[i];
    const std::string path = text_of(f, "path");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* p = ImGui::GetWindowDrawList();
    widgets::paint_field_box({at.x, at.y, at.x + width, at.y + 30});
    // `right` is the limit for the path text and moves left as things are placed. It starts 10
    // inside the box; the remove cross takes it to 33 inside (16 + 11 + 6), and a painted tag
    // moves it to 10 before that tag.
    float right = at.x + width - 10;
    // The cross is offered from two folders up, so the last one cannot be removed from this sheet.
    if (folders.size() >= 2) {
      const float cx = at.x + width - 16, cy = at.y + 15;
      // The touch area is 22 points square around a cross of 7, which makes the small mark easier
      // to hit.
      const widgets::Response r =
          widgets::sense("lib_rm" + std::to_string(i), {cx - 11, cy - 11, cx + 11, cy + 11});
      const ImU32 c = theme::packed(r.hovered ? k_primary_text : k_muted);
      p->AddLine(ImVec2(cx - 3.5f, cy - 3.5f), ImVec2(cx + 3.5f, cy + 3.5f), c, 1.4f);
      p->AddLine(ImVec2(cx - 3.5f, cy + 3.5f), ImVec2(cx + 3.5f, cy - 3.5f), c, 1.4f);
      widgets::hover_text(r, "Stop listing this folder. Nothing on disk is touched.");
      // The folder is named by its path and not by its row, so the patch does not depend on the
      // order of the list.
      if (r.clicked) change({{"remove", path}});
      right = cx - 11 - 6;
    }
    for (const FolderTag tag : folder_tags(i, f)) {
      switch (tag) {
        case FolderTag::new_projects:
          right =
              pw::caps(p, pw::k_right_center, "NEW PROJECTS GO HERE", k_accent, {right, at.y + 15}).left - 10;
          break;
        case FolderTag::not_found:
          right = pw::caps(p, pw::k_right_center, "NOT FOUND", k_error, {right, at.y + 15}).left - 10;
          break;
        case FolderTag::none:
          break;
      }
    }
    // Drawn last because the cross and the tags decide how much room is left; a long path is cut
    // off there instead of running under them.
    pw::text_clipped(p, {at.x + 10, at.y + 8, right, at.y + 22}, tilde_path(path, io.shared.library_shown_as),
                     k_primary_text, 12);
    ImGui::Dummy(ImVec2(width, 30));
  }
  space(2);
  library_folder_buttons(state, in);
  space(14);
  pw::caps_label("AT LAUNCH");
  // The two segments stand for false and true of this one flag: index 0 shows the Projects screen,
  // index 1 reopens the last project.
  const bool reopen = flag_of(s, "reopen_last");
  static const std::array<std::string, 2> k_launch = {"Show the Projects screen", "Reopen the last project"};
  const ImVec2 launch = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 26));
  if (const auto pick =
          inspector::panels::segmented("lib_launch", {launch.x, launch.y, launch.x + width, launch.y + 26},
                                       k_launch, reopen ? 1 : 0, k_accent))
    change({{"reopen_last", *pick == 1}});
  space(14);
  pw::caps_label("AUTOSAVE");
  const bool autosave = autosave_on(s);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (widgets::choice_pill({at.x, at.y, at.x + 64, at.y + 28}, "lib_auto", autosave ? "On" : "Off", autosave,
                           theme::k_accent)
          .clicked)
    change({{"autosave", !autosave}});
  ImDrawList* p = ImGui::GetWindowDrawList();
  float x = at.x + 64 + 14;
  x = pw::paint_text(p, pw::k_left_center, "every", k_paragraph, {x, at.y + 14}, 12).right + 8;
  // The 3 minutes here and the 10 copies below are what the fields show when the reply has no such
  // number. Showing them writes nothing; a patch is made when the user ends an edit.
  const double minutes = commands::arg_f64(s, "autosave_minutes").value_or(3.0);
  // The shared drag-or-type fields: a patch once an edit ends changed, not one every frame of a
  // drag.
  const auto [minutes_changed, new_minutes] =
      in_field_box({x, at.y, x + 84, at.y + 28}, theme::Face::regular, 0, [&] {
        return widgets::num_drag("lib_min", {0.5, 60.0}, 1, " min", minutes, 0.05f);
      });
  if (minutes_changed) change(autosave_minutes_change(new_minutes));
  // `x` runs along the row by hand: past the field's 84 points and a gap of 14, then past the text
  // painted next. Changing a field's width means changing it in its box and in this step.
  x += 84 + 14;
  x = pw::paint_text(p, pw::k_left_center, "keeping the last", k_paragraph, {x, at.y + 14}, 12).right + 8;
  const double keep = commands::arg_f64(s, "autosave_keep").value_or(10.0);
  const auto [keep_changed, new_keep] =
      in_field_box({x, at.y, x + 60, at.y + 28}, theme::Face::regular, 0, [&] {
        return widgets::num_drag("lib_keep", {1.0, 200.0}, 0, "", keep, 0.1f);
      });
  if (keep_changed) change(autosave_keep_change(new_keep));
  pw::paint_text(p, pw::k_left_center, "per project", k_paragraph, {x + 60 + 10, at.y + 14}, 12);
  // The row's parts were painted at fixed places and the fields moved the cursor, so it is set
  // back and the full 28-point row claimed once.
  ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
  ImGui::Dummy(ImVec2(width, 28));
  space(4);
  label(
      "Autosaves go into each project's backups folder and never replace the project file. After a crash, "
      "the newest "
      "one is offered when Tembrix starts.",
      12, k_muted, width);
  library_cards(io, width);
  // This request is sent at once and not through `in`. The sheet is closed with it, so the modal
  // does not stay in front of what the action opens.
  if (feedback_ui::feedback_menu_item()) {
    io.requests.run_action("feedback");
    in.keep = false;
  }
  // There is no Cancel: changes go out as they are made, so closing the sheet has nothing to
  // confirm or take back.
  cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
    if (footer_button(row, "Done", k_primary)) in.keep = false;
  });
}

// The simple sheets: each body returns whether the sheet stays open.
// A sheet that asks for one name: the field, then the confirm button and Cancel.
bool name_sheet(ProjectDialog& d, DialogInput& in, const char* hint, const char* confirm) {
  (void)cloud_ui::hinted_text_field("##name", d.name, hint, d.focus);
  // `in.keep` is cleared by Cancel and not touched by the confirm button: whether a submitted
  // sheet closes is decided by the code that resolves the input, which can keep it open.
  cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
    if (footer_button(row, confirm, k_primary)) in.submit = true;
    if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
  });
  return in.keep;
}

// "rename": the new name, then Rename and Cancel.
bool rename_sheet(ProjectDialog& d, DialogInput& in) { return name_sheet(d, in, "Name", "Rename"); }

// "template": the template's name, then Save Template and Cancel.
bool template_sheet(ProjectDialog& d, DialogInput& in) {
  return name_sheet(d, in, "Template name", "Save Template");
}

// "unsaved": no content; Save, Cancel, and going on without saving.
bool unsaved_sheet(DialogInput& in) {
  cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
    if (footer_button(row, "Save", k_primary)) in.submit = true;
    if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
    // Don't Save closes the prompt too: a Return in the same frame must not turn it into a save.
    if (footer_button(row, "Don't Save", k_danger, true)) {
      in.other = true;
      in.keep = false;
    }
  });
  return in.keep;
}

// "info": no content; OK closes it.
bool info_sheet(DialogInput& in) {
  cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
    if (footer_button(row, "OK", k_primary)) in.keep = false;
  });
  return in.keep;
}

// The body after the head: fields, notes and the button row.
void body(const views::ViewIo& io, const HomeState& state, ProjectDialog& d, DialogInput& in, float width) {
  // There is no default case and every case returns, so a compiler with switch warnings on points
  // out a dialog kind added without a body.
  switch (d.kind) {
    case Kind::New:
      new_project_sheet(d, in, width, io.shared.library_shown_as);
      return;
    case Kind::SaveAs: {
      space(2);
      pw::caps_label("NAME");
      (void)cloud_ui::hinted_text_field("##name", d.name, "Untitled", d.focus);
      space(8);
      pw::caps_label("LOCATION");
      location_row(d, width, "");
      // The question about audio files is left out on a first save, and `copy_audio` then keeps
      // the value the dialog was opened with.
      if (!d.first_save) {
        space(10);
        pw::caps_label("AUDIO FILES");
        // The segments run opposite to the flag: index 0 means copy, so true shows segment 0 and a
        // pick of 0 sets true. The note below is chosen after the pick and so matches it in the
        // same frame.
        if (const auto pick =
                segmented("saveas_audio", {"Copy into the new folder", "Keep using the files where they are"},
                          d.copy_audio ? 0 : 1, width))
          d.copy_audio = *pick == 0;
        space(2);
        label(d.copy_audio ? "The new project stands on its own."
                           : "Smaller, but the new project stops playing if the original's audio is removed.",
              12, k_muted, width);
      }
      cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
        if (footer_button(row, d.as_copy ? "Save Copy" : "Save", k_primary)) in.submit = true;
        if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
      });
      return;
    }
    case Kind::Rename:
      in.keep = rename_sheet(d, in);
      return;
    case Kind::Template:
      in.keep = template_sheet(d, in);
      return;
    case Kind::Duplicate: {
      space(2);
      pw::caps_label("NAME OF THE COPY");
      (void)cloud_ui::hinted_text_field("##name", d.name, "Name", d.focus);
      space(10);
      pw::caps_label("AUDIO FILES");
      if (const auto pick = segmented("dup_audio", {"Copy the audio too", "Project file only"},
                                      d.with_audio ? 0 : 1, width))
        d.with_audio = *pick == 0;
      // As in Save As, index 0 stands for true, and the note drawn next follows the choice just
      // made.
      space(2);
      label(d.with_audio ? "A complete copy that stands on its own."
                         : "Small and instant. The copy plays the original's audio, so keep the original.",
            12, k_muted, width);
      cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
        if (footer_button(row, "Duplicate", k_primary)) in.submit = true;
        if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
      });
      return;
    }
    case Kind::Trash: {
      // The full path is shown so that two projects of the same name can be told apart before one
      // is moved.
      label(tilde_path(d.path, io.shared.library_shown_as), 10.5f, k_muted, width);
      cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
        if (footer_button(row, std::string("Move to ") + k_trash, k_danger)) in.submit = true;
        if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
      });
      return;
    }
    case Kind::Unsaved:
      in.keep = unsaved_sheet(in);
      return;
    case Kind::CleanUp:
    case Kind::Collect: {
      const bool cleanup = d.kind == Kind::CleanUp;
      // The sheet has three states. Without a reply the dry run is still under way and the footer
      // has just Cancel; a reply with a count of 0 gives just Done; a count above 0 gives the
      // list, the summary and the confirm button.
      const std::uint64_t count = reply_count(d.reply);
      if (d.reply && count > 0) {
        // Cleanup and collect replies keep their files under different keys. If the key is absent
        // the empty array stands in, and the list box is drawn without rows.
        dry_run_list(d.reply->value(cleanup ? "would_trash" : "would_copy", Json::array()), cleanup, width,
                     io.shared.library_shown_as);
        space(8);
        if (cleanup)
          cleanup_summary_line(count, d.reply);
        else
          collect_summary_line(count, d.reply);
        if (cleanup) {
          space(2);
          label(std::string("They are moved to the ") + k_trash +
                    ", not deleted. Undo cannot bring them back; to recover a file, drag it out of the " +
                    k_trash + " into the project's audio folder.",
                12, k_paragraph, width);
          // The two warnings are independent, so none, one or both may appear, depending on the
          // flags in the dry run's reply.
          if (flag_of(*d.reply, "clears_undo_history"))
            label(
                "Some of these belong to clips you removed in this session, so the undo history will be "
                "cleared.",
                12, k_warning, width);
          if (flag_of(*d.reply, "unsaved_changes"))
            label(
                "The project has unsaved changes. It is saved first, so the saved file and the audio folder "
                "agree.",
                12, k_warning, width);
        } else if (d.reply->contains("missing") && (*d.reply)["missing"].is_array() &&
                   !(*d.reply)["missing"].empty()) {
          // A collect can go ahead with files missing, so this is a note in the error colour and
          // the confirm button stays.
          label(count_text((*d.reply)["missing"].size(), "file") +
                    " the project uses cannot be found and will stay missing.",
                12, k_error, width);
        }
      }
      cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
        // The same condition as for the list above, so a confirm button never appears without the
        // files it is about.
        if (d.reply && count > 0) {
          if (footer_button(row, cleanup ? cleanup_confirm_label(*d.reply) : "Collect and Save",
                            cleanup ? k_danger : k_primary))
            in.submit = true;
          if (footer_button(row, "Cancel", k_secondary)) in.keep = false;
        } else if (footer_button(row, d.reply ? "Done" : "Cancel", k_secondary)) {
          in.keep = false;
        }
      });
      return;
    }
    case Kind::Recovery: {
      // Without a reply an empty object is used: the sheet then takes the wording for a project
      // that was never saved, and the texts are looked up in an object either way.
      const Json desc = d.reply.value_or(Json::object());
      label(desc.is_object() && desc.contains("project") && desc["project"].is_string()
                ? "It has changes that never made it into the project file. Restoring opens them as unsaved "
                  "work; "
                  "the project file stays as it is until you save."
                : "The project had not been saved yet. Restoring opens it as it was at that moment.",
            12, k_paragraph, width);
      space(4);
      label(tilde_path(text_of(desc, "autosave"), io.shared.library_shown_as), 10, k_muted, width);
      cloud_ui::dialog_button_row([&](cloud_ui::DialogRow& row) {
        // The time is part of the label: with a "clock" of 14:05 the button reads "Restore 14:05
        // Autosave".
        if (footer_button(row, "Restore " + text_of(desc, "clock") + " Autosave", k_primary))
          in.submit = true;
        // Not Now sets `other` and leaves `keep` alone, unlike Don't Save, which sets both. The
        // code that resolves the input therefore learns of a decision and not of a plain cancel.
        if (footer_button(row, "Not Now", k_secondary)) in.other = true;
      });
      return;
    }
    case Kind::Library:
      library_body(io, state, in, width);
      return;
    case Kind::Notice:
      in.keep = info_sheet(in);
      return;
  }
}

}  // namespace

// Turns one file entry of a cleanup reply into the texts of its row, apart from the drawing. A
// field that is missing or of the wrong type leaves its text empty or unset instead of throwing.
CleanupRowTexts cleanup_row_texts(const Json& file) {
  CleanupRowTexts t;
  // The size is set before the object check, so a malformed entry still yields a row with a size
  // text and an empty name.
  t.size = library::human_size(count_of(file, "bytes"));
  if (!file.is_object()) return t;
  if (const auto name = file.find("name"); name != file.end() && name->is_string())
    t.name = name->get<std::string>();
  // The duration stays unset without a number, which lets the row leave that column blank rather
  // than show a zero length.
  if (const auto d = file.find("duration"); d != file.end() && d->is_number())
    t.duration = menu::cleanup_duration(d->get<double>());
  return t;
}

// Draws into the current window at the cursor, so the caller supplies the scroll area. Vertical
// spacing is zero to keep rows at exactly 24 points, the height the box around them was worked out
// from; the horizontal spacing is kept.
void cleanup_file_rows(const std::vector<Json>& files) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  ImDrawList* cp = ImGui::GetWindowDrawList();
  for (const Json& file : files) {
    const CleanupRowTexts t = cleanup_row_texts(file);
    const ImVec2 r = ImGui::GetCursorScreenPos();
    // Rows take the width that is left, which also accounts for a scroll bar. The floor of 1 keeps
    // the width positive when there is no room.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float cy = r.y + 12, right = r.x + width;
    cp->AddCircle(ImVec2(r.x + 14, cy), 2.8f, theme::packed(k_warning), 12, 1.2f);
    // The columns are measured from the right edge. In a row 400 wide the name runs from 26 to
    // 250, the duration ends at 316 and the size at 386.
    pw::text_clipped(cp, {r.x + 26, r.y, right - 150, r.y + 24}, t.name, k_primary_text, 11.5f);
    if (t.duration) pw::paint_text(cp, pw::k_right_center, *t.duration, k_paragraph, {right - 84, cy}, 10);
    pw::paint_text(cp, pw::k_right_center, t.size, k_paragraph, {right - 14, cy}, 10);
    ImGui::Dummy(ImVec2(width, 24));
  }
  ImGui::PopStyleVar();
}

namespace {

// The summary row: the count, then the size in `color` with `tail` after it.
void summary_line(std::uint64_t count, const std::optional<Json>& reply, theme::Color color,
                  std::string_view tail) {
  // Null unless the reply is an object with a "size". Together with the string check below, an odd
  // reply drops the size from the line and keeps the count.
  const Json* size = reply && reply->is_object() && reply->contains("size") ? &(*reply)["size"] : nullptr;
  const std::string size_text =
      size != nullptr && size->is_string() ? size->get<std::string>() : std::string();
  ImDrawList* p = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  constexpr float k_height = 18;
  const float mid = at.y + k_height / 2;
  // The count is painted first because its right edge decides where the size begins; both share
  // one middle line, so the 13 and 12 point texts sit level.
  const panels::Rect files =
      pw::paint_text(p, pw::k_left_center, count_text(count, "file"), k_white, {at.x, mid}, 13);
  const panels::Rect rest = pw::paint_text(p, pw::k_left_center, "\u00b7  " + size_text + std::string(tail),
                                           color, {files.right + ImGui::GetStyle().ItemSpacing.x, mid}, 12);
  // Claims the width really painted, so an auto-sized window around the line can fit it.
  ImGui::Dummy(ImVec2(std::max(rest.right - at.x, 1.0f), k_height));
}

}  // namespace

void cleanup_summary_line(std::uint64_t count, const std::optional<Json>& reply) {
  summary_line(count, reply, k_warning, "");
}

void collect_summary_line(std::uint64_t count, const std::optional<Json>& reply) {
  // The same blue as the dots before the files of a collect list, as the cleanup line shares its
  // yellow with the rings of its rows.
  summary_line(count, reply, rgb(0x4f, 0xb3, 0xc8), " to copy");
}

void show_project_dialog(const views::ViewIo& io, HomeState& state) {
  if (!state.project_dialog) return;
  // The dialog is moved out and the slot emptied before anything else runs, so a dialog that shows
  // up in the slot during this call can be recognised as a new one.
  ProjectDialog d = std::move(*state.project_dialog);
  state.project_dialog.reset();
  DialogInput in;
  // Return while a number is typed into a drag field (the tempo) commits the number only; the
  // next Return confirms the dialog.
  const bool typing_number = ImGui::GetActiveID() != 0 && ImGui::TempInputIsActive(ImGui::GetActiveID());
  // Return is kept apart from `submit`, which stands for a click on the confirm button or a double
  // click on a template. What Return means for a kind is left to the code that resolves the input.
  in.enter = !typing_number && (pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter));

  // The popup id contains the kind, so a dialog that turns into another kind becomes a different
  // popup to ImGui.
  const std::string id = "##projects_dialog_" + std::string(dialog_id(d.kind));
  const float width = dialog_width(d.kind);
  const ImGuiViewport* view = ImGui::GetMainViewport();
  // Placed by its middle in every frame, because the window sizes itself to its content and would
  // drift off centre as the content grows.
  ImGui::SetNextWindowPos(ImVec2(view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2),
                          ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 150));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  // The state decides whether a dialog is shown and ImGui's popup merely follows: it is opened
  // here whenever it is not open yet, so setting the slot is enough to bring a dialog up.
  if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
  const bool shown = ImGui::BeginPopupModal(id.c_str(), nullptr,
                                            ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Window padding and rounding are taken over when the window begins, so they can end here; left
  // pushed, they would also shape the lists opened from inside the dialog.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  if (shown) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    label(dialog_title(d, io.snap.project.name), 16.5f, k_white, width);
    // Kinds without a body text skip the gap too, so no empty line is left under the title.
    if (const std::string text = dialog_body(d, io.snap.project.name); !text.empty()) {
      space(2);
      label(text, 12.5f, k_paragraph, width);
    }
    space(10);
    body(io, state, d, in, width);
    ImGui::PopStyleVar();
    // Escape with nothing open over the dialog, or a click outside it.
    const bool no_popup = !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    const ImVec2 mouse = ImGui::GetMousePos();
    const bool outside =
        mouse.x < pos.x || mouse.y < pos.y || mouse.x > pos.x + size.x || mouse.y > pos.y + size.y;
    in.dismiss = (no_popup && pressed(ImGuiKey_Escape)) || (no_popup && outside && ImGui::IsMouseClicked(0));
  }
  // Runs even when the popup was not shown in this frame: the slot was emptied above, and the
  // dialog would be lost without this call. `d` is moved from here on, so the code below works
  // with `id`.
  std::optional<ProjectDialog> next = io.requests.resolve_project_dialog(std::move(d), in);
  // A dialog placed in the slot while the answer was carried out, such as a notice, wins over the
  // one returned.
  if (!state.project_dialog) state.project_dialog = std::move(next);
  if (shown) {
    // The popup is closed when no dialog is left or the next one is of another kind, for example
    // when the unsaved-changes prompt leads to Save As; the next call then opens the popup for the
    // new kind. With the same kind it stays open, so a field keeps its focus. The id is compared
    // without its prefix.
    if (!state.project_dialog ||
        dialog_id(state.project_dialog->kind) != id.substr(std::string("##projects_dialog_").size()))
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
}

}  // namespace app::projects_ui
