// The Plugin Studio screen: top bar, conversation and composer on the left, the plugin's
// device on its track (or a placeholder with the plugins made before) on the right.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/features/cloud/dialog_widgets.h"
#include "app/features/studio/studio_ui.h"
#include "app/features/views/view_io.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/views/view.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "community/host.h"
#include "engine/model/project.h"
#include "engine/util/unicode.h"
#include "panels/widgets.h"
#include "studio/placing.h"
#include "studio/plugin_files.h"
#include "studio/session.h"
#include "ui/actions/selection.h"

namespace app::studio_ui {

namespace fs = std::filesystem;
namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using Kind = studio::StudioLine::Kind;

namespace {

constexpr theme::Color k_user_fill = theme::k_chip;  // #2a2e33

// The user's message inside its bubble, which spans `width`; under it how many images came along.
void user_message_row(float width, const std::string& text, std::uint64_t images) {
  // The bubble's height is known only once the text has wrapped, so the text goes first on channel
  // 1 and the fill follows on channel 0. ChannelsMerge then puts the fill beneath the text. Split
  // and merge must stay paired on the same draw list.
  pw::space(10);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->ChannelsSplit(2);
  p->ChannelsSetCurrent(1);
  views::TextSizeScope size(12.5f);
  ImGui::SetCursorScreenPos(ImVec2(at.x + 10, at.y + 7));
  // The wrap position is counted from the window's left edge, not the screen's. The cursor already
  // stands 10 points inside the bubble, so adding `width - 20` leaves 10 points free on the right
  // as well.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 20);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text));
  ImGui::TextUnformatted(text.c_str());
  if (images > 0) {
    // After a text item the cursor returns to the window's line start, so x is set to the bubble's
    // inset again while y keeps the place below the message.
    ImGui::SetCursorScreenPos(ImVec2(at.x + 10, ImGui::GetCursorScreenPos().y));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(theme::k_text_faint));
    views::TextSizeScope small(10.5f);
    ImGui::TextUnformatted(fmt::format("{} {} attached", images, images == 1 ? "image" : "images").c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
  // The cursor has already moved past the last text by the item spacing, which is taken off so
  // that 7 points remain below as above. With text 30 high and a spacing of 4, the cursor is at
  // `at.y + 41` and the bottom at `at.y + 44`.
  const float bottom = ImGui::GetCursorScreenPos().y + 7 - ImGui::GetStyle().ItemSpacing.y;
  p->ChannelsSetCurrent(0);
  p->AddRectFilled(at, ImVec2(at.x + width, bottom), theme::packed(k_user_fill), 6);
  p->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(at.x, bottom));
  // An item with no height makes the bubble's full width and bottom count in the chat's content
  // size, and the next row starts below it.
  ImGui::Dummy(ImVec2(width, 0));
}

// The spinner and "Working…" while a job of the studio runs.
void working_row() { cloud_ui::loading_row("Working\u2026", 11.5f, theme::k_text_dim, 12); }

// `gap` points above the text, besides the item spacing.
void text_line(float gap, const std::string& text, theme::Color colour, float size, float width) {
  pw::space(gap);
  views::TextSizeScope scope(size);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::PushStyleColor(ImGuiCol_Text, theme::packed(colour));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
  ImGui::PopTextWrapPos();
}

}  // namespace

// With an empty slug this is the plugins folder itself and not a plugin's own, so check the slug
// before relying on the path, as the top bar does.
fs::path studio_folder(const StudioState& s) { return community::plugins_dir() / s.slug; }

// Edges are in screen points. The left pane takes 45% of the width up to 420: 800 wide gives 360,
// 1200 gives 420 instead of 540. Attachments raise the separator by 26 and the composer starts 26
// below it, so its top stays at `area.bottom - 96` either way and only the conversation gets
// shorter.
StudioLayout studio_layout(Rect area, bool attachments) {
  StudioLayout l;
  l.left_pane_right = area.left + std::min(0.45f * area.width(), 420.0f);
  l.separator = area.bottom - (attachments ? 122.0f : 96.0f);
  l.composer_top = l.separator + (attachments ? 26.0f : 0.0f);
  return l;
}

// Rows of up to four buttons, 168 by 28 with gaps of 8, each row centred on `cx` by its own count.
// Six buttons start at `cx - 348` in the first row and at `cx - 172` in the second. At most 16
// rectangles come back, so the result can be shorter than `count`.
std::vector<Rect> plugin_buttons(float cx, float cm, std::size_t count) {
  std::vector<Rect> out;
  count = std::min<std::size_t>(count, 16);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t row = i / 4;
    // `i` is below `count`, so `row * 4` is too and the unsigned subtraction cannot wrap.
    const std::size_t in_row = std::min<std::size_t>(4, count - row * 4);
    const float start = cx - (176.0f * float(in_row) - 8) / 2;
    const float x = start + 176.0f * float(i % 4);
    const float y = cm + 76 + 36.0f * float(row);
    out.push_back({x, y, x + 168, y + 28});
  }
  return out;
}

// Folder errors are not thrown: a folder that cannot be opened gives an empty list, and an error
// on the way ends the listing with the entries found so far. Paths for which `studio_plugin_entry`
// returns nothing are passed over.
std::vector<studio::PluginEntry> own_plugins(const fs::path& plugins) {
  std::vector<studio::PluginEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it(plugins, ec), end; !ec && it != end; it.increment(ec))
    if (auto entry = studio::studio_plugin_entry(it->path())) out.push_back(std::move(*entry));
  // By display name in lower case, accented capitals included; equal names keep the listing's order.
  std::vector<std::pair<std::string, studio::PluginEntry>> keyed;
  keyed.reserve(out.size());
  // The sort key is worked out once per entry instead of at each comparison. `std::move` is only a
  // cast here; the entry moves when the pair is built, after its name has been read.
  for (studio::PluginEntry& e : out) keyed.emplace_back(util::unicode_lower(e.name), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // What is left in `out` are moved-from entries, which must go before the sorted ones are put
  // back.
  out.clear();
  for (auto& [key, e] : keyed) out.push_back(std::move(e));
  return out;
}

std::string cost_text(double usd, std::uint32_t builds, std::uint32_t images) {
  return fmt::format("About ${:.2f} of credits  \u00b7  {} builds  \u00b7  {} images", usd, builds, images);
}

namespace {

// What the studio's parts share: the panes' edges, the window's box and the top bar's middle,
// the painter, and whether a request runs.
struct StudioFrame {
  // A reference to the layout held by `studio_view`, so a frame must not be kept beyond that call.
  const StudioLayout& l;
  float x0, y0, x1, y1, cy;
  ImDrawList* p;
  // Read once per frame, so the top bar, conversation, composer and stage agree even if the job
  // ends while they are drawn.
  bool busy;
};

// Going back closes the screen directly through `s.open`; submitting and starting anew are only
// reported in `asks` for the caller to carry out.
void studio_top_bar(const StudioFrame& f, StudioState& s, StudioAsks& asks) {
  const float x0 = f.x0, x1 = f.x1, cy = f.cy;
  ImDrawList* p = f.p;
  const bool busy = f.busy;
  // Top bar.
  if (widgets::btn("studio_back", {x0 + 10, cy - 13, x0 + 128, cy + 13}, "Back to project",
                   widgets::k_no_icon, widgets::ButtonStyle::ghost)
          .clicked)
    s.open = false;
  pw::caps(p, pw::k_left_center, "PLUGIN STUDIO", theme::k_accent, {x0 + 144, cy});
  if (!s.slug.empty())
    ::panels::widgets::paint_text(p, pw::k_left_center, s.name, theme::k_text, {x0 + 264, cy}, 13, 600);
  const fs::path folder = studio_folder(s);
  // Submitting needs an idle studio, a plugin not yet submitted and both files on disk. The file
  // checks come last, so the disk is asked only when the other conditions hold.
  const bool can_submit = !busy && !s.submitted && !s.slug.empty() &&
                          studio::file_exists(folder / "plugin.wasm") &&
                          studio::file_exists(folder / "panel.json");
  const widgets::Response submit =
      widgets::btn("studio_submit", {x1 - 280, cy - 13, x1 - 128, cy + 13},
                   s.submitted ? "Submitted" : "Submit to the gallery", widgets::k_no_icon,
                   widgets::ButtonStyle::primary, can_submit);
  widgets::hover_text(
      submit, "Share it as a free download for Tembrix and other DAWs. We review every plugin first.");
  asks.submit = submit.clicked && can_submit;
  asks.fresh = widgets::btn("studio_new", {x1 - 118, cy - 13, x1 - 10, cy + 13}, "New plugin",
                            widgets::k_no_icon, widgets::ButtonStyle::secondary, !busy && !s.slug.empty())
                   .clicked;
}

// `lines` is the caller's own copy, so no lock is needed here. Without lines the pane offers
// example requests instead.
void draw_studio_lines(const StudioFrame& f, StudioState& s, const std::vector<studio::StudioLine>& lines) {
  const StudioLayout& l = f.l;
  const float x0 = f.x0, y0 = f.y0;
  const bool busy = f.busy;
  // Conversation.
  const Rect chat{x0 + 14, y0 + 55, l.left_pane_right - 14, l.separator - 10};
  ImGui::SetCursorScreenPos(ImVec2(chat.left, chat.top));
  // EndChild has to run whatever BeginChild returns, so there is no early way out between them.
  ImGui::BeginChild("studio_chat", ImVec2(chat.width(), chat.height()), false);
  {
    const float width = chat.width() - 12;
    if (lines.empty()) {
      text_line(18, "Describe the plugin you want.", theme::k_text, 15, width);
      text_line(
          6,
          "What it should do to the sound, and what it should look like. Drop in a sketch, a photo or a "
          "screenshot to work from. You get real DSP, your own panel and artwork, and it plays on your "
          "track while it is being made.",
          theme::k_text_dim, 12, width);
      pw::space(14);
      static const char* const k_examples[] = {
          "A dusty cassette chorus with a wobble knob and a little tape deck on the front",
          "A bass fuzz with a clean sub underneath and a creature whose eyes glow with the drive",
          "A toy piano instrument that goes out of tune when you turn up \u201cAge\u201d"};
      for (int i = 0; i < 3; ++i) {
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // With no draw list the call serves to measure the wrapped text; the 12 added are the 6
        // points above and below it. The painting call further down must use the same width and
        // text size, or the box would not fit its text.
        const float h =
            pw::paint_wrapped_text(nullptr, k_examples[i], theme::k_text_dim, {0, 0}, width - 20, 11.5f) + 12;
        // The hover state is needed before the fill is painted, since it picks the fill's colour.
        const widgets::Response r =
            widgets::sense(fmt::format("studio_example{}", i), {at.x, at.y, at.x + width, at.y + h});
        ImDrawList* cp = ImGui::GetWindowDrawList();
        cp->AddRectFilled(at, ImVec2(at.x + width, at.y + h),
                          theme::packed(r.hovered ? theme::k_chip_hover : theme::k_bar), 4);
        pw::paint_wrapped_text(cp, k_examples[i], theme::k_text_dim, {at.x + 10, at.y + 6}, width - 20,
                               11.5f);
        // A click replaces whatever the composer holds but does not send it, so the user can still
        // edit the example.
        if (r.clicked) s.composer = k_examples[i];
        // Painting into the draw list does not move the layout cursor; this claims the box's space
        // so that the next example lands below it.
        ImGui::Dummy(ImVec2(width, h));
        pw::space(4);
      }
    } else {
      for (const studio::StudioLine& line : lines) switch (line.kind) {
          case Kind::user:
            user_message_row(width, line.text, line.pictures);
            break;
          case Kind::assistant: {
            // Bold markers are taken out of a copy: "Turn **Drive** up" shows as "Turn Drive up".
            // The search resumes at the same index because erasing pulls the rest of the text
            // there.
            std::string text = line.text;
            for (std::size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at))
              text.erase(at, 2);
            text_line(8, text, theme::k_text, 12.5f, width);
            break;
          }
          case Kind::progress:
            text_line(3, "\u00b7  " + line.text, theme::k_text_faint, 11, width);
            break;
          case Kind::note:
            text_line(8, line.text, theme::k_error, 12, width);
            break;
          case Kind::cost:
            text_line(6, cost_text(line.usd, line.builds, line.images), theme::k_text_faint, 10.5f, width);
            break;
        }
    }
    if (busy) {
      pw::space(8);
      working_row();
    }
    pw::space(8);
    // Follows new lines only if the user is already at the end, within a point; someone who has
    // scrolled up to read stays put. The maximum still comes from the previous frame's content, so
    // lines added in this frame do not defeat the test.
    if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
}

// The box is placed from the layout worked out before drawing. Removing the attachments here
// therefore takes effect on the layout in the next frame, when the strip of 26 points closes.
void draw_composer_box(const StudioFrame& f, StudioState& s, StudioAsks& asks) {
  const StudioLayout& l = f.l;
  const float x0 = f.x0, y1 = f.y1;
  ImDrawList* p = f.p;
  const bool busy = f.busy;
  // Separator, attachments, composer.
  p->AddRectFilled(ImVec2(x0, l.separator), ImVec2(l.left_pane_right, l.separator + 1),
                   theme::packed(theme::k_line));
  if (!s.attachments.empty()) {
    std::string names;
    for (const Attachment& a : s.attachments) names += (names.empty() ? "" : ", ") + a.name;
    pw::paint_text(p, pw::k_left_center, "Attached: " + names, theme::k_text_dim, {x0 + 14, l.separator + 8},
                   10.5f);
    if (widgets::btn("studio_clear",
                     {l.left_pane_right - 74, l.separator - 1, l.left_pane_right - 14, l.separator + 19},
                     "Remove", widgets::k_no_icon, widgets::ButtonStyle::ghost)
            .clicked)
      s.attachments.clear();
  }
  const Rect box{x0 + 12, l.composer_top, l.left_pane_right - 12, y1 - 12};
  p->AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), theme::packed(theme::k_window),
                   5);
  widgets::hairline_outline(p, box, theme::packed(theme::k_divider), 5);
  ImGui::SetCursorScreenPos(ImVec2(box.left + 8, box.top + 6));
  // The field gets the box's own colour and no border, so that only the rounded outline painted
  // above frames it.
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(theme::k_window));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  {
    views::TextSizeScope size(12.5f);
    // Four rows of text; longer requests scroll inside the field.
    const float rows = ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2;
    // With these flags Enter makes the call return true and Ctrl+Enter adds a line. The height is
    // capped at 72 points, the box's 84 less 12, so large text cannot push the field out of the
    // box.
    const bool enter = ImGui::InputTextMultiline(
        "##studio_input", &s.composer, ImVec2(box.width() - 16, std::min(rows, box.height() - 12)),
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CtrlEnterForNewLine);
    // ImGui's multi-line field takes no hint text, so the hint is painted by hand while the
    // composer is empty.
    if (s.composer.empty())
      pw::paint_text(p, pw::k_left_top,
                     s.slug.empty() ? "Describe a plugin. Drop images here to work from."
                                    : "Say what to change: sound, knobs, looks",
                     theme::k_text_faint, {box.left + 12, box.top + 9}, 12);
    // Enter during a running job, or with Shift held, sends nothing. The text stays in
    // `s.composer`, as nothing here clears it.
    asks.send = enter && !busy && !ImGui::GetIO().KeyShift;
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void studio_stage(const StudioFrame& f, const views::ViewIo& io, StudioState& s, StudioAsks& asks) {
  const StudioLayout& l = f.l;
  const float y0 = f.y0, x1 = f.x1, y1 = f.y1;
  ImDrawList* p = f.p;
  const bool busy = f.busy;
  // Right pane: the plugin on its track, or the placeholder.
  const Rect stage{l.left_pane_right + 1, y0 + 45, x1, y1};
  // Looked up anew in each frame's snapshot, so the stage returns to the placeholder once the
  // device is gone from the project.
  const std::optional<studio::FoundDevice> found =
      s.slug.empty() ? std::nullopt
                     : studio::find_studio_device(io.snap.project, studio::device_type(s.slug));
  if (found) {
    // The stage shows the application's inspector view instead of a panel of its own, so the
    // studio's device has to be the selected one. The comparison keeps the request from being
    // repeated each frame once the selection matches.
    if (!io.snap.selection.selected_device || io.snap.selection.selected_device->device != found->device)
      io.requests.select_device(found->track, found->device);
    views::child_area("studio_stage", {stage.left + 10, y0 + 55, x1 - 10, y1 - 10},
                      [&](const views::Area& a) { io.requests.draw_view(views::Slot::inspector, a); });
  } else {
    const float cx = (stage.left + stage.right) / 2, cm = (stage.top + stage.bottom) / 2;
    ::panels::widgets::paint_text(p, pw::k_center,
                                  busy ? "Writing your plugin\u2026" : "Your plugin appears here",
                                  theme::k_text_dim, {cx, cm - 10}, 15, 600);
    pw::paint_text(p, pw::k_center,
                   busy ? "It appears here, on a track, as soon as the first build is done."
                        : "Live on a track of this project, so you hear it on your own music.",
                   theme::k_text_faint, {cx, cm + 12}, 11.5f);
    if (!busy) {
      // The folder is read again on each frame that shows the idle placeholder, so plugins added
      // or removed there turn up without a refresh.
      const std::vector<studio::PluginEntry> mine = own_plugins(community::plugins_dir());
      if (!mine.empty()) {
        pw::paint_text(p, pw::k_center, "OR OPEN ONE YOU MADE", theme::k_text_faint, {cx, cm + 58}, 10);
        const std::vector<Rect> rects = plugin_buttons(cx, cm, mine.size());
        // Runs over the rectangles and not the plugins, since there may be fewer: of 20 plugins
        // the first 16 by name get a button.
        for (std::size_t i = 0; i < rects.size(); ++i)
          if (widgets::btn(fmt::format("studio_mine{}", i), rects[i], mine[i].name, widgets::k_no_icon,
                           widgets::ButtonStyle::secondary)
                  .clicked)
            asks.open_slug = mine[i].slug;
      }
    }
  }
}

}  // namespace

// Draws one frame and returns what the user asked for. The order is to copy the job's state, fix
// the layout, paint the backgrounds and then let the four parts draw over them. Edits to the
// composer, attachments and `open` go straight into `s`, and a device selection goes out through
// `io.requests`.
StudioAsks studio_view(const views::ViewIo& io, StudioState& s, Rect area) {
  StudioAsks asks;

  bool busy = false;
  std::vector<studio::StudioLine> lines;
  {
    // The lock covers just the two copies, so a job writing its lines never waits for drawing, and
    // `busy` and `lines` belong to the same moment.
    std::lock_guard lock(s.shared->mutex);
    busy = s.shared->busy;
    lines = s.shared->lines;
  }
  const StudioLayout l = studio_layout(area, !s.attachments.empty());
  const float x0 = area.left, y0 = area.top, x1 = area.right, y1 = area.bottom, cy = y0 + 22;

  ImGui::SetNextWindowPos(ImVec2(x0, y0));
  ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
  // Begin reads the padding, so it is popped right after and windows opened inside keep the usual
  // style.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("studio_root", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  ImDrawList* p = ImGui::GetWindowDrawList();
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), theme::packed(theme::k_window));
  // The bar is 44 points high with a line of 1 below it. That is why its controls centre on `y0 +
  // 22` and the panes start at `y0 + 45`; these numbers must change together.
  p->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 44), theme::packed(theme::k_bar));
  p->AddRectFilled(ImVec2(x0, y0 + 44), ImVec2(x1, y0 + 45), theme::packed(theme::k_line));
  p->AddRectFilled(ImVec2(x0, y0 + 45), ImVec2(l.left_pane_right, y1), theme::packed(theme::k_panel));
  p->AddRectFilled(ImVec2(l.left_pane_right, y0 + 45), ImVec2(l.left_pane_right + 1, y1),
                   theme::packed(theme::k_line));

  const StudioFrame f{l, x0, y0, x1, y1, cy, p, busy};
  studio_top_bar(f, s, asks);
  draw_studio_lines(f, s, lines);
  draw_composer_box(f, s, asks);
  studio_stage(f, io, s, asks);
  ImGui::End();

  // Keeps frames coming while a job runs, so the spinner turns and new lines appear without any
  // input from the user. An idle studio asks for none.
  if (busy) io.sink.request_repaint_after(0.1);
  return asks;
}

}  // namespace app::studio_ui
