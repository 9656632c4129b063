// The conversation: the transcript's rows (replies, steps, notices, ratings) over the composer
// with its chips, question and controls.

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/features/assistant/assistant_kit.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/assistant/markdown_draw.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/kit/views/dark_field.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/assistant/rating.h"
#include "engine/assistant/request.h"
#include "engine/assistant/step_text.h"
#include "engine/assistant/tool_results.h"
#include "engine/cloud/modes.h"
#include "engine/cloud/prices.h"
#include "engine/cloud/session.h"
#include "engine/model/project.h"
#include "engine/speech/request_words.h"
#include "engine/speech/talk_settings.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "ui/actions/selection.h"

namespace app::assistant {

namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using panels::Vec2;

std::string plural(std::uint64_t n, std::string_view word) {
  return fmt::format("{} {}{}", n, word, n == 1 ? "" : "s");
}

// Runs of more than three steps of one tool, none still running, fold into one line.
struct Group {
  std::size_t first = 0;
  std::size_t count = 0;
  std::size_t failed = 0;
};
std::vector<std::optional<Group>> step_groups(const std::vector<::assistant::ChatRow>& rows) {
  std::vector<std::optional<Group>> out(rows.size());
  for (std::size_t i = 0; i < rows.size();) {
    if (rows[i].kind != ::assistant::ChatRow::Kind::step) {
      ++i;
      continue;
    }
    std::size_t j = i;
    bool running = false;
    Group g{i, 0, 0};
    while (j < rows.size() && rows[j].kind == ::assistant::ChatRow::Kind::step &&
           rows[j].step.name == rows[i].step.name) {
      running = running || rows[j].step.state == ::assistant::ToolStep::State::running;
      if (rows[j].step.state == ::assistant::ToolStep::State::failed) ++g.failed;
      ++j;
    }
    g.count = j - i;
    if (g.count > 3 && !running)
      for (std::size_t k = i; k < j; ++k) out[k] = g;
    i = j;
  }
  return out;
}

// Rating posts go out on a worker and are forgotten: a failed one is dropped.
void send_rating(const std::optional<::cloud::Stored>& credentials, nlohmann::json post) {
  std::thread([credentials, post = std::move(post)] {
    (void)::cloud::rate_post(credentials, post);
  }).detach();
}

}  // namespace

float step_row(ImDrawList* p, std::string_view id, ::assistant::ToolStep& step, float x, float y, float width,
               double now) {
  using State = ::assistant::ToolStep::State;
  constexpr theme::Color k_row = theme::rgb(0x20, 0x23, 0x27), k_row_lit = theme::rgb(0x2a, 0x2e, 0x33);
  constexpr theme::Color k_running = theme::rgb(0xe3, 0xa5, 0x45), k_failed = theme::rgb(0xe0, 0x6a, 0x5e),
                         k_done = theme::rgb(0x58, 0xb9, 0x8a);
  constexpr theme::Color k_secondary = theme::rgb(0x9a, 0xa0, 0xa9), k_primary = theme::rgb(0xd9, 0xdc, 0xe1);
  constexpr float k_row_h = 23;
  // The row on whole pixels, so its fills, stripe and the error box's outline have sharp edges
  // after text of any height.
  y = std::round(y);
  const bool failed = step.state == State::failed;
  const Rect row{x, y, x + width, y + k_row_h};
  const float error_w = width - 14;
  const bool open = failed && step.expanded;
  const float error_h = open ? pw::paint_wrapped_text(nullptr, step.result, k_failed, {}, error_w, 11) : 0;
  const float bottom = row.bottom + (open ? error_h + 14 + 2 : 0);
  if (p == nullptr) return bottom;

  const widgets::Response r = widgets::sense(id, row);
  const bool lit = step.expanded || (failed && r.hovered);
  fill(p, {row.left, row.top + 1, row.right, row.bottom - 1}, lit ? k_row_lit : k_row, 3);
  const theme::Color state_colour = failed ? k_failed : step.state == State::done ? k_done : k_running;
  fill(p, {row.left, row.top + 1, row.left + 2.5f, row.bottom - 1}, state_colour, 1);
  const float mid = (row.top + row.bottom) * 0.5f;
  const float edge = row.right - 8;
  float text_right = edge;
  if (step.state == State::running) {
    const float t = static_cast<float>(now);
    constexpr float k_offsets[] = {17, 10, 3};  // leftmost first
    for (int k = 0; k < 3; ++k) {
      const float a = (0.5f * std::sin(5 * t - 0.9f * static_cast<float>(k)) + 0.5f) * 0.8f + 0.2f;
      p->AddCircleFilled(
          ImVec2(edge - k_offsets[k], mid), 2,
          theme::packed(theme::rgb(k_running.r, k_running.g, k_running.b,
                                   static_cast<std::uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255))));
    }
    text_right = edge - 26;
  } else if (failed) {
    const Rect word = pw::paint_text(p, pw::k_right_center, "failed", k_failed, {edge, mid}, 10);
    text_right = word.left - 6;
  } else if (!step.summary.empty() && pw::text_width(step.summary, 9.5f) < 0.55f * row.width()) {
    const Rect summary = pw::paint_text(p, pw::k_right_center, step.summary, k_secondary, {edge, mid}, 9.5f);
    text_right = summary.left - 6;
  }
  const std::string& description = step.description.empty() ? step.name : step.description;
  pw::text_clipped(p, {row.left + 10, row.top, std::max(row.left + 10, text_right), row.bottom}, description,
                   failed ? k_secondary : k_primary, 11.5f);
  if (failed && r.clicked) step.expanded = !step.expanded;
  if (open) {
    const Rect box{x, row.bottom, x + width, row.bottom + error_h + 14};
    fill(p, box, theme::rgb(0x12, 0x13, 0x15), 3);
    outline(p, box, theme::rgb(0x2c, 0x30, 0x35), 3);
    pw::paint_wrapped_text(p, step.result, k_failed, {box.left + 7, box.top + 7}, error_w, 11);
  }
  return bottom;
}

// Where the composer's parts go, worked out from the panel's bottom up: the editor frame, the
// voice row over it, the chips, the changes of the last turn and a step's question.
struct AssistantUi::ChatLayout {
  float x = 0, width = 0;
  float editor_h = 78;
  float composer_top = 0, voice_bottom = 0, voice_h = 0;
  std::vector<Rect> chip_rects;
  float changes_y = 0, ask_y = 0;
};

namespace {

// The composer's mode drop-down at `box`: the current mode's label, with its price as hover
// text; a click lists the modes (the current one selected, each with its note). The key of
// another mode picked this frame.
std::optional<std::string_view> mode_menu(ImDrawList* p, const Rect& box, std::string_view current,
                                          const std::optional<std::vector<std::string>>& available) {
  const widgets::Response r = widgets::sense("asst_mode", box);
  const char* popup = "asst_mode_list";
  if (r.clicked) ImGui::OpenPopup(popup);
  const bool open = ImGui::IsPopupOpen(popup);
  fill(p, box, r.hovered || open ? theme::k_chip_hover : theme::k_chip, 3);
  outline(p, box, open ? theme::mix(theme::k_line, k_accent, 0.65f) : theme::k_line, 3);
  const ::cloud::ModeInfo& now = ::cloud::mode(current);
  pw::text_clipped(p, {box.left + 6, box.top, box.right - 15, box.bottom}, now.label, k_muted, 10.5f);
  const float cx = box.right - 8, cy = box.center().y;
  p->AddLine(ImVec2(cx - 3, cy - 1.5f), ImVec2(cx, cy + 1.5f), theme::packed(k_muted), 1.2f);
  p->AddLine(ImVec2(cx, cy + 1.5f), ImVec2(cx + 3, cy - 1.5f), theme::packed(k_muted), 1.2f);
  if (!open) {
    const std::string price = ::assistant::mode_price(current, available);
    if (!price.empty()) widgets::hover_text(r, price);
  }
  // The list opens above the box: the composer sits at the panel's foot.
  ImGui::SetNextWindowPos(ImVec2(box.left, box.top - 2), ImGuiCond_Always, ImVec2(0, 1));
  std::optional<std::string_view> picked;
  if (ImGui::BeginPopup(popup)) {
    for (std::string_view key : k_mode_keys) {
      const ::cloud::ModeInfo& m = ::cloud::mode(key);
      const bool selected = key == now.key;
      ImGui::PushID(key.data(), key.data() + key.size());
      bool clicked = false;
      {
        // The current mode's name stands out in bold, at the list's own size.
        std::optional<views::TextSizeScope> bold;
        if (selected) bold.emplace(ImGui::GetFontSize(), theme::Face::bold);
        clicked = ImGui::Selectable(std::string(m.label).c_str(), selected);
      }
      if (clicked && !selected) picked = key;
      if (ImGui::IsItemHovered()) widgets::tooltip(::assistant::mode_note(key, available));
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  return picked;
}

// Beside the composer while the assistant has no connection.
constexpr std::string_view k_connect_first = "Sign in above to send requests.";

// The suggestion chips: by the selected clip's kind, else the selected track, then two of
// every project.
std::vector<std::string> suggestion_chips(const views::Snapshot& snapshot) {
  std::vector<std::string> chips;
  const auto found = snapshot.selection.selected_clip
                         ? app::find_clip(snapshot.project, *snapshot.selection.selected_clip)
                         : std::nullopt;
  if (found) {
    if (found->second->kind == model::ClipKind::midi)
      chips = {"tighten this up, keep the feel", "even out the velocities"};
    else
      chips = {"clean this up and tighten it", "tune it, keep it natural"};
  } else if (snapshot.selection.selected_track) {
    chips = {"Check the selected track's level and tone"};
  }
  chips.push_back("rough mix");
  chips.push_back("master it for spotify");
  return chips;
}

// What the transcript's rows read: the column, the list's box, the rows with the step runs
// they fold into, and the frame's snapshot.
struct TranscriptFrame {
  float x = 0, width = 0;
  Rect list;
  const std::vector<::assistant::ChatRow>& rows;
  const std::vector<std::optional<Group>>& groups;
  const views::Snapshot& snapshot;
};

// Good and Not right under a finished turn's record; a click rates it into `post`.
void rating_buttons(::assistant::TurnRecord& record, std::optional<nlohmann::json>& post, ImDrawList* painter,
                    std::size_t i, float x, float y, bool rated) {
  using Rating = ::assistant::TurnRecord::Rating;
  const char* tip =
      ". Sends this request, the reply and the steps it ran to Tembrix, to make the assistant "
      "better. "
      "No audio and no project files.";
  // Each pill holds a small arrow, up for Good and down for Not right, before its label.
  auto rating_pill = [&](std::string_view id, const Rect& r, std::string_view label, bool up) {
    const bool selected = record.rating == (up ? Rating::up : Rating::down);
    const widgets::Response resp = widgets::chip(id, r, "", selected);
    const theme::Color ink = selected ? k_accent : resp.hovered ? k_text : k_muted;
    const float cx = r.left + 13, cy = (r.top + r.bottom) * 0.5f;
    const float tip_y = up ? cy - 3.5f : cy + 3.5f, base_y = up ? cy + 3 : cy - 3;
    painter->AddTriangleFilled(ImVec2(cx, tip_y), ImVec2(cx - 4, base_y), ImVec2(cx + 4, base_y),
                               theme::packed(ink));
    pw::paint_text(painter, pw::k_center, label, ink, {(r.left + 22 + r.right - 8) * 0.5f, cy}, 11.0f);
    widgets::hover_text(resp, std::string(label) + tip);
    return resp;
  };
  const widgets::Response good =
      rating_pill(fmt::format("asst_good{}", i), {x, y, x + 62, y + 18}, "Good", true);
  const widgets::Response bad =
      rating_pill(fmt::format("asst_bad{}", i), {x + 68, y, x + 160, y + 18}, "Not right", false);
  if (good.clicked) post = ::assistant::rate_turn(record, Rating::up);
  if (bad.clicked) post = ::assistant::rate_turn(record, Rating::down);
  if (!rated)
    pw::paint_text(painter, pw::k_left_center, "shares this request with Tembrix", k_faint, {x + 168, y + 9},
                   9);
  else if (record.sent)
    pw::paint_text(painter, pw::k_left_center, "Thanks, sent.", k_faint, {x + 168, y + 9}, 9.5f);
}

// The note under a rated reply; its field only while wholly in the transcript's view. Send
// puts the note into `post`.
void rating_comment(::assistant::TurnRecord& record, std::optional<nlohmann::json>& post, ImDrawList* painter,
                    std::size_t i, float x, float y, float width, const Rect& list) {
  using Rating = ::assistant::TurnRecord::Rating;
  const float ny = y + 24;
  const Rect box{x, ny, x + width - 56, ny + 24};
  bool send_it = false;
  if (box.top >= list.top && box.bottom <= list.bottom)
    send_it =
        line_field(fmt::format("asst_note{}", i), box, record.note,
                   record.rating == Rating::up ? "What worked? (optional)" : "What was off? (optional)");
  send_it = pill_button(painter, fmt::format("asst_note_send{}", i),
                        {x + width - 50, ny + 2, x + width, ny + 22}, "Send", true, false) ||
            send_it;
  if (send_it)
    if (auto sent = ::assistant::send_note(record)) post = std::move(sent);
}

// A finished turn's record: its rating buttons, and the note under a rated reply.
float reply_rating(AssistantUi& view, ImDrawList* painter, std::size_t i, float y,
                   const TranscriptFrame& frame) {
  const ::assistant::ChatRow& e = frame.rows[i];
  const bool rated = e.record.rating != ::assistant::TurnRecord::Rating::unset;
  // Once its note has gone, the box gives way to the thanks beside the buttons.
  const bool note_box = rated && !e.record.sent;
  if (painter != nullptr) {
    auto& record = view.chat->rows[i].record;
    std::optional<nlohmann::json> post;
    rating_buttons(record, post, painter, i, frame.x, y, rated);
    if (note_box) rating_comment(record, post, painter, i, frame.x, y, frame.width, frame.list);
    if (post) send_rating(view.settings.connection, std::move(*post));
  }
  y += 18 + 10 + (note_box ? 30 : 0);
  return y;
}

float working_row(AssistantUi& view, ImDrawList* painter, float y, const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const std::vector<::assistant::ChatRow>& rows = frame.rows;
  const std::shared_ptr<::assistant::ChatState>& chat = view.chat;
  const views::Snapshot& snapshot = frame.snapshot;
  // The working row while a request runs (a running step shows its own).
  if (chat->busy && !(!rows.empty() && rows.back().kind == ::assistant::ChatRow::Kind::step &&
                      rows.back().step.state == ::assistant::ToolStep::State::running)) {
    if (painter != nullptr) {
      cloud_ui::paint_spinner(painter, ImVec2(x + 5.5f, y + 8), snapshot.frame_time);
      pw::paint_text(painter, pw::k_left_top, (chat->status.empty() ? "Thinking" : chat->status) + "\u2026",
                     k_muted, {x + 19, y + 1}, 11);
    }
    y += 18;
    if (chat->spent_usd > 0) {
      y = text_block(painter, "about " + ::assistant::money_text(chat->spent_usd) + " so far", k_faint, x, y,
                     width, 9.5f);
    }
  }
  return y;
}

// One chat entry from `y` as its kind draws; gives the bottom.
float chat_entry_row(AssistantUi& view, ImDrawList* painter, std::size_t i, float y,
                     const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const ::assistant::ChatRow& e = frame.rows[i];
  y = std::round(y);  // each entry starts on a whole pixel, its text and edges sharp
  switch (e.kind) {
    case ::assistant::ChatRow::Kind::user: {
      // The request, and how many pictures went with it.
      const std::string pictures = e.pictures == 0 ? std::string()
                                                   : fmt::format("{} {} attached", e.pictures,
                                                                 e.pictures == 1 ? "picture" : "pictures");
      const float h = pw::paint_wrapped_text(nullptr, e.text, k_text, {}, width - 20, 12.5f);
      const float ph = pw::paint_wrapped_text(nullptr, pictures, k_muted, {}, width - 20, 11);
      y += 4;
      if (painter != nullptr) {
        fill(painter, {x, y, x + width, y + h + ph + 14}, k_field, 6);
        pw::paint_wrapped_text(painter, e.text, k_text, {x + 10, y + 7}, width - 20, 12.5f);
        pw::paint_wrapped_text(painter, pictures, k_muted, {x + 10, y + 7 + h}, width - 20, 11);
      }
      y += h + ph + 14 + 4;
      break;
    }
    case ::assistant::ChatRow::Kind::text:
      y += 2;
      y += render_markdown(painter, e.text, {x, y}, width, k_text, 12.5f);
      y += 4;
      break;
    case ::assistant::ChatRow::Kind::step:
      y = step_row(painter, fmt::format("asst_step{}", i), view.chat->rows[i].step, x, y, width,
                   frame.snapshot.frame_time);
      break;
    case ::assistant::ChatRow::Kind::notice:
      y = text_block(painter, e.text, e.error ? k_error : k_muted, x, y, width, 11.5f) + 2;
      break;
    case ::assistant::ChatRow::Kind::footer: {
      const std::string line = ::assistant::footer_text(e);
      const float bottom = text_block(painter, line, k_faint, x, y, width, 9.5f);
      if (painter != nullptr && e.priced)
        widgets::hover_text(
            widgets::sense(fmt::format("asst_cost{}", i), {x, y, x + pw::text_width(line, 9.5f), bottom}),
            "Estimated cost of this request at list prices");
      y = bottom + 4;
      break;
    }
    case ::assistant::ChatRow::Kind::record:
      y = reply_rating(view, painter, i, y, frame);
      break;
  }
  return y;
}

// The transcript's rows from `y` down, drawn by `painter`, only measured when it is null; the
// chat lock is held. Gives the bottom.
float transcript_rows(AssistantUi& view, ImDrawList* painter, float y, const TranscriptFrame& frame) {
  const float x = frame.x, width = frame.width;
  const std::vector<::assistant::ChatRow>& rows = frame.rows;
  const auto& groups = frame.groups;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  auto open_of = [&](std::size_t first) -> bool& {
    return *storage->GetBoolRef(ImGui::GetID(fmt::format("assistant-run{}", first).c_str()), false);
  };
  y += 10;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ::assistant::ChatRow& e = rows[i];
    if (groups[i]) {
      const Group& g = *groups[i];
      bool& open = open_of(g.first);
      if (i == g.first) {
        const std::string label =
            ::assistant::describe::step_run_label(e.step.describe_run, e.step.description, g.count, g.failed);
        const std::string line = (open ? "\u25be " : "\u25b8 ") + label;
        const float h =
            pw::paint_wrapped_text(nullptr, line, g.failed > 0 ? k_error : k_muted, {}, width, 11.5f);
        if (painter != nullptr) {
          pw::paint_wrapped_text(painter, line, g.failed > 0 ? k_error : k_muted, {x, y}, width, 11.5f);
          if (widgets::sense(fmt::format("asst_run{}", g.first), {x, y, x + width, y + h}).clicked)
            open = !open;
        }
        y += h + 4;
      }
      if (!open) continue;
    }
    y = chat_entry_row(view, painter, i, y, frame);
  }
  y = working_row(view, painter, y, frame);
  return y + 10;
}

// The round microphone button: starts a voice request, or ends the running one.
void talk_button(AssistantUi& view, const Rect& mic, const views::Snapshot& snapshot,
                 const Services& services) {
  const double now = snapshot.frame_time;
  const bool active = view.talk != nullptr;
  const auto key = speech::talk_key_choice_label(view.voice);
  const widgets::Response r =
      bar_button("asst_talk", mic, active, k_accent,
                 active ? std::string("Click when you're done talking")
                 : key  ? fmt::format("Talk: click here, or hold {} anywhere outside a text box", *key)
                        : std::string("Talk: click, say the request, click again"));
  if (r.clicked) {
    if (!view.talk) {
      view.start_talk(services, now, false, speech::contextual_words(&snapshot.project));
    } else {
      view.finish_clicked(now);
    }
  }
}

// Send while idle (sets `send_slot`), Stop while a request runs.
void send_or_stop_button(AssistantUi& view, ImDrawList* p, const Rect& button, bool busy,
                         std::optional<std::string>& send_slot) {
  if (busy) {
    const bool stopping = view.stop->load(std::memory_order_acquire);
    if (pill_button(p, "asst_stop", button, stopping ? "Stopping" : "Stop", !stopping, false)) {
      view.stop->store(true, std::memory_order_release);
      view.chat->status = "Stopping";  // under the chat lock, held through the composer
      view.confirm->changed.notify_all();
    }
  } else if (pill_button(p, "asst_send", button, "Send", !trimmed(view.composer).empty())) {
    send_slot = std::exchange(view.composer, std::string());
  }
}

// The count of changes of the last turn and the button that undoes them; the chat is locked.
void undo_last_turn_button(::assistant::ChatState& chat, std::uint64_t changes, views::CommandSink& sink,
                           ImDrawList* p, float x, float y) {
  const std::string line = plural(changes, "change") + " in the last turn";
  pw::paint_text(p, pw::k_left_center, line, k_muted, {x, y + 10}, 11);
  const float ux = x + pw::text_width(line, 11) + 10;
  const widgets::Response undo =
      widgets::chip("asst_undo", {ux, y, ux + 170, y + 20}, "Undo assistant changes", false);
  if (undo.clicked) {
    for (std::uint64_t k = 0; k < changes; ++k) sink.send("undo", nlohmann::json::object());
    chat.turn_changes = 0;
    ::assistant::ChatRow done;
    done.kind = ::assistant::ChatRow::Kind::notice;
    done.text = fmt::format("Undid {} from the last turn.", plural(changes, "change"));
    chat.rows.push_back(std::move(done));
  }
}

}  // namespace

// The composer from the bottom up: editor frame, chips, changes of the last turn, question.
void AssistantUi::chat_layout(ImDrawList* p, ChatLayout& layout, const Rect& body, double now, bool busy,
                              const std::vector<std::string>& chips, std::uint64_t changes,
                              const std::optional<::assistant::ConfirmAsk>& ask) {
  const float x = layout.x, width = layout.width, editor_h = layout.editor_h;
  float& composer_top = layout.composer_top;
  composer_top = body.bottom - 10 - editor_h;
  layout.voice_bottom = composer_top - 6;
  const float voice_bottom = layout.voice_bottom;
  layout.voice_h = voice_overlay(p, x, voice_bottom, width, now, true);
  const float voice_h = layout.voice_h;
  composer_top -= voice_h;
  std::vector<Rect>& chip_rects = layout.chip_rects;
  if (!busy) {
    float cx = x, cy = composer_top - 6 - 20;
    std::vector<std::pair<float, float>> placed;
    for (const std::string& c : chips) {
      const float w = pw::text_width(c, 11) + 18;
      if (cx > x && cx + w > x + width) {
        cx = x;
        cy -= 25;
      }
      placed.emplace_back(cx, w);
      chip_rects.push_back({cx, cy, cx + w, cy + 20});
      cx += w + 5;
    }
    // Rows were placed upwards from the last; put them back in reading order.
    const float top = chip_rects.empty() ? composer_top : chip_rects.back().top;
    const float rows_h = composer_top - 6 - top;
    for (Rect& r : chip_rects) {
      const float from_bottom = (composer_top - 6) - r.bottom;
      r.top = top + from_bottom;
      r.bottom = r.top + 20;
    }
    composer_top = top - 6;
    (void)rows_h;
  }
  if (changes > 0 && !busy) {
    composer_top -= 24;
    layout.changes_y = composer_top;
  }
  if (ask) {
    const float h =
        pw::paint_wrapped_text(nullptr, "Allow this step? " + ask->description, k_text, {}, width, 11.5f);
    composer_top -= h + 34;
    layout.ask_y = composer_top;
  }
}

// The editor and the controls row in one inset frame: the mode, the talk button, Send or Stop.
void AssistantUi::composer_editor(ImDrawList* p, const ChatLayout& layout, const Rect& body,
                                  const views::Snapshot& snapshot, const Services& services, bool busy,
                                  std::optional<std::string>& send_slot) {
  const float x = layout.x, width = layout.width, editor_h = layout.editor_h;
  const Rect frame{x, body.bottom - 10 - editor_h, x + width, body.bottom - 10};
  // The composer's controls live under the bottom panel's id.
  ImGui::PushID("asst_composer");
  fill(p, frame, k_inset, 5);
  outline(p, frame, k_border, 5);
  ImGui::SetCursorScreenPos(ImVec2(frame.left + 4, frame.top + 4));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(k_inset));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  if (focus_composer) {
    ImGui::SetKeyboardFocusHere();
    focus_composer = false;
  }
  {
    views::TextSizeScope size(12.5f);
    const bool enter = ImGui::InputTextMultiline(
        "##asst_composer", &composer, ImVec2(frame.width() - 8, editor_h - 32),
        // Return sends; Shift-Return (and Ctrl-Return) breaks the line: with Shift held the
        // editor takes a plain Return as a new line.
        ImGuiInputTextFlags_EnterReturnsTrue |
            (ImGui::GetIO().KeyShift ? ImGuiInputTextFlags_None : ImGuiInputTextFlags_CtrlEnterForNewLine));
    if (composer.empty())
      pw::paint_text(p, pw::k_left_top, "Say it how you'd say it: \"100 on the drums\", \"tighten this up\"",
                     k_faint, {frame.left + 8, frame.top + 7}, 12.5f);
    if (enter && !busy) send_slot = std::exchange(composer, std::string());
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  const float row_y = frame.bottom - 24;
  auto& config = settings.settings.config;
  // The mode: VELA 1 without Advanced; with it a drop-down, unless a custom model is set.
  float hint_left = frame.left + 8;
  if (!settings.advanced) {
    hint_left =
        pw::paint_text(p, pw::k_left_center, "VELA 1", k_muted, {frame.left + 8, row_y + 10}, 10.5f).right +
        12;
  } else if (trimmed(settings.settings.custom_model).empty()) {
    const Rect box{frame.left + 4, row_y, frame.left + 4 + 78, row_y + 20};
    if (const auto key = mode_menu(p, box, config.mode, settings.settings.available_models)) {
      config.mode = std::string(*key);
      save_all(*this, services);
    }
    hint_left = box.right + 8;
  }
  const Rect hint =
      pw::paint_text(p, pw::k_left_center, "Return to send", k_faint, {hint_left, row_y + 10}, 10);
  widgets::hover_text(widgets::sense("asst_send_hint", hint), "Shift-Return for a new line");
  const Rect mic{frame.right - 100, row_y, frame.right - 74, row_y + 20};
  talk_button(*this, mic, snapshot, services);
  const Rect button{frame.right - 66, row_y, frame.right - 6, row_y + 20};
  send_or_stop_button(*this, p, button, busy, send_slot);
  ImGui::PopID();
}

float AssistantUi::offline_composer(ImDrawList* p, const Rect& body, const views::Snapshot& snapshot,
                                    const Services& services) {
  ChatLayout layout;
  layout.x = body.left + k_margin;
  layout.width = body.width() - 2 * k_margin;
  std::optional<std::string> send_slot;
  composer_editor(p, layout, body, snapshot, services, false, send_slot);
  // Sent from here, the request goes the way of any request without a connection (it waits in
  // the composer and the status line says how to connect).
  if (send_slot) queued_request = std::move(send_slot);
  const float top = body.bottom - 10 - layout.editor_h;
  const float line_top =
      top - 6 - pw::paint_wrapped_text(nullptr, k_connect_first, k_faint, {}, layout.width, 10);
  pw::paint_wrapped_text(p, k_connect_first, k_faint, {layout.x, line_top}, layout.width, 10);
  return line_top - 6;
}

void AssistantUi::chat_list(ImDrawList* p, const Rect& list, float x, float width,
                            const views::Snapshot& snapshot, views::CommandSink& sink) {
  if (list.height() <= 0) return;
  std::lock_guard lock(chat->mutex);
  const auto& rows = chat->rows;
  const auto groups = step_groups(rows);
  const TranscriptFrame shown{x, width, list, rows, groups, snapshot};
  const float total = transcript_rows(*this, nullptr, 0, shown);
  const float overflow = std::max(0.0f, total - list.height());
  if (ImGui::IsMouseHoveringRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom)))
    scroll_back = std::clamp(scroll_back + ImGui::GetIO().MouseWheel * 40, 0.0f, overflow);
  scroll_back = std::min(scroll_back, overflow);
  p->PushClipRect(ImVec2(list.left, list.top), ImVec2(list.right, list.bottom), true);
  transcript_rows(*this, p, list.top - overflow + scroll_back, shown);
  p->PopClipRect();
  // The running dots move every frame.
  if (std::any_of(rows.begin(), rows.end(), [](const ::assistant::ChatRow& e) {
        return e.kind == ::assistant::ChatRow::Kind::step &&
               e.step.state == ::assistant::ToolStep::State::running;
      }))
    sink.request_repaint();
}

// The composer area under the transcript, with the chat locked: the voice row, a step's
// question, the changes of the last turn, the chips and the editor. Gives the request to send.
std::optional<std::string> AssistantUi::composer_area(ImDrawList* p, const ChatLayout& layout,
                                                      const Rect& body, const views::Snapshot& snapshot,
                                                      views::CommandSink& sink, const Services& services,
                                                      bool busy, const std::vector<std::string>& chips,
                                                      std::uint64_t changes,
                                                      const std::optional<::assistant::ConfirmAsk>& ask) {
  const float x = layout.x, width = layout.width;
  const double now = snapshot.frame_time;
  const float voice_bottom = layout.voice_bottom, voice_h = layout.voice_h;
  const float changes_y = layout.changes_y, ask_y = layout.ask_y;
  const std::vector<Rect>& chip_rects = layout.chip_rects;
  if (voice_h > 0) voice_overlay(p, x, voice_bottom, width, now, false);

  // The question of a step that touches files outside the project.
  if (ask) {
    float y = text_block(p, "Allow this step? " + ask->description, k_text, x, ask_y, width, 11.5f) + 6;
    const bool yes = pill_button(p, "asst_allow", {x, y, x + 70, y + 22}, "Allow", true);
    const bool no = pill_button(p, "asst_deny", {x + 78, y, x + 178, y + 22}, "Don't allow", true, false);
    if (yes || no) {
      std::lock_guard answer(confirm->mutex);
      confirm->answer = yes;
      confirm->changed.notify_all();
    }
  }
  if (changes > 0 && !busy) undo_last_turn_button(*chat, changes, sink, p, x, changes_y);
  std::optional<std::string> send_slot;
  for (std::size_t i = 0; i < chip_rects.size(); ++i) {
    const Rect& r = chip_rects[i];
    const widgets::Response resp = widgets::sense(fmt::format("asst_chip{}", i), r);
    fill(p, r, resp.hovered ? k_border : k_field, 10);
    pw::paint_text(p, pw::k_center, chips[i], k_text, {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f},
                   11);
    if (resp.clicked) send_slot = chips[i];
  }

  composer_editor(p, layout, body, snapshot, services, busy, send_slot);
  return send_slot;
}

void AssistantUi::conversation(ImDrawList* p, const Rect& body, float panel_height,
                               const views::Snapshot& snapshot, views::CommandSink& sink,
                               const Services& services, bool busy) {
  const float x = body.left + k_margin, width = body.width() - 2 * k_margin;
  std::uint64_t changes = 0;
  {
    std::lock_guard lock(chat->mutex);
    changes = chat->turn_changes;
  }
  std::optional<::assistant::ConfirmAsk> ask;
  {
    std::lock_guard lock(confirm->mutex);
    ask = confirm->ask;
  }
  const std::vector<std::string> chips = suggestion_chips(snapshot);

  const double now = snapshot.frame_time;
  ChatLayout layout;
  layout.x = x;
  layout.width = width;
  chat_layout(p, layout, body, now, busy, chips, changes, ask);
  const float composer_top = layout.composer_top;

  // The settings page under the header while it is open, then the transcript below it.
  float list_top = body.top;
  if (open_settings)
    list_top =
        settings_scroll(p, {body.left, body.top, body.right, composer_top - 4}, panel_height, services) + 1;
  chat_list(p, {body.left, list_top, body.right, composer_top - 4}, x, width, snapshot, sink);
  std::lock_guard lock(chat->mutex);

  const std::optional<std::string> send_slot =
      composer_area(p, layout, body, snapshot, sink, services, busy, chips, changes, ask);
  if (send_slot) {
    chat->mutex.unlock();
    send_request(snapshot, services, *send_slot);
    chat->mutex.lock();
    // Return gives up the text field; the keyboard goes back to it for the next request.
    focus_composer = true;
  }
}

}  // namespace app::assistant
