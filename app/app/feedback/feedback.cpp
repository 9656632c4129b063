/*
 * Runs the feedback form: a modal that edits one record, a detached thread that sends it, and a
 * poll that brings the answer back. In each frame feedback_step collects any assistant draft and
 * calls feedback_frame, which opens the form, polls and draws; when that reports a press of Send,
 * send_feedback starts the worker. The worker doesn't touch the record: it leaves its result in a
 * shared channel, which poll_feedback_result empties in a later frame. The state's lock guards the
 * record, and the channel has a lock of its own, taken second when both are held. Functions that
 * take a FeedbackState lock it themselves, so they must be called without that lock.
 */
#include "app/app/feedback/feedback.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/feedback/feedback_buttons.h"
#include "app/features/feedback/feedback_fields.h"
#include "app/features/feedback/feedback_form.h"
#include "app/features/inspector/panels/param_widgets.h"
#include "app/kit/app/modal.h"
#include "app/kit/shell/shell.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/icons.h"
#include "app/kit/widgets/widgets.h"
#include "engine/cloud/cloud_call.h"
#include "engine/commands/feedback_cmd.h"
#include "engine/platform/folders.h"
#include "engine/platform/system_name.h"
#include "engine/update/version.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"
#include "panels/theme.h"
#include "panels/widgets.h"

namespace app::feedback_ui {
namespace {

namespace theme = panels::theme;
namespace pw = panels::widgets;
using panels::Rect;
using theme::rgb;

// The width of the form's content in points, used for each full row; feedback_frame adds 40 for
// the modal around it.
constexpr float k_width = 500;

// The system is asked once, on first use, and the static keeps the text for later frames, since
// the info row needs it each time it is drawn.
const std::string& os_description() {
  static const std::string text = platform::system_name();
  return text;
}

// Without a settings directory there is no crash to report. The current time is passed in the file
// clock, the one file write times are measured in, so the two can be compared directly.
std::optional<std::string> last_crash() {
  const std::filesystem::path dir = platform::settings_dir();
  if (dir.empty()) return std::nullopt;
  return read_last_crash(dir / "last-crash.json", std::filesystem::file_time_type::clock::now());
}

// Reserves `h` points of the body and gives their rectangle across the form.
Rect take_row(float h) {
  // Read before the Dummy, which moves the cursor on to the next row.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(k_width, h));
  return {at.x, at.y, at.x + k_width, at.y + h};
}

// The gap is an item of its own, so ImGui's spacing comes both before and after it: with the
// form's spacing of 6, gap(2) puts the next row 6 + 2 + 6 = 14 points below the last one.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// A small button of the error box: label at 11.5 points, 22 high.
bool small_button(ImDrawList* p, std::string_view id, Rect rect, std::string_view label) {
  const widgets::Response r = widgets::sense(id, rect);
  p->AddRectFilled({rect.left, rect.top}, {rect.right, rect.bottom},
                   theme::packed(r.hovered ? rgb(54, 59, 66) : theme::k_button_base), 4);
  // Sized to its label, the button may end between pixels: its outline on whole ones.
  widgets::hairline_outline(p, rect, theme::packed(theme::k_line), 4);
  pw::paint_text(p, pw::k_center, label, theme::k_text, rect.center(), 11.5f);
  return r.clicked;
}

void draw_drafted_band(ImDrawList* p) {
  const Rect band = take_row(30);
  p->AddRectFilled({band.left, band.top}, {band.right, band.bottom}, theme::packed(rgb(45, 41, 34)), 4);
  p->AddRect({band.left, band.top}, {band.right, band.bottom}, theme::packed(rgb(126, 101, 60)), 4);
  const float cy = band.center().y;
  widgets::paint_icon(p, static_cast<int>(widgets::Icon::Assistant),
                      {band.left + 9, cy - 7, band.left + 23, cy + 7}, theme::k_accent);
  pw::paint_text(
      p, pw::k_left_center,
      "The assistant drafted this. Change anything you like; nothing is sent until you press Send.",
      theme::k_text, {band.left + 32, cy}, 11.5f);
  gap(8 - ImGui::GetStyle().ItemSpacing.y);
}

// The whole row acts as the checkbox. The click is applied before anything is painted, so the box
// and both texts show the new state in the same frame.
void draw_info_row(ImDrawList* p, FeedbackRecord& r, bool sending) {
  const Rect row = take_row(22);
  const widgets::Response hit = widgets::sense("fb_info", row);
  if (hit.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // While a send is under way the request has already been built from the record, so a change now
  // would no longer match what is being sent.
  if (hit.clicked && !sending) r.include_info = !r.include_info;
  const float cy = row.center().y;
  // A 15-point box on whole pixels, so its 1-point outline is one pixel wide.
  const float box_left = widgets::hairline_at(row.left + 0.5f), box_top = widgets::hairline_at(cy - 7.5f);
  const Rect box{box_left, box_top, box_left + 15, box_top + 15};
  const theme::Color fill = r.include_info ? theme::k_accent
                            : hit.hovered  ? rgb(54, 59, 66)
                                           : theme::k_button_base;
  p->AddRectFilled({box.left, box.top}, {box.right, box.bottom}, theme::packed(fill), 3);
  p->AddRect({box.left, box.top}, {box.right, box.bottom},
             theme::packed(r.include_info ? rgb(148, 107, 45) : theme::k_line), 3);
  if (r.include_info) {
    const float cx = box.center().x;
    const std::array<ImVec2, 3> tick = {ImVec2(cx - 3.6f, cy + 0.2f), ImVec2(cx - 1, cy + 2.8f),
                                        ImVec2(cx + 3.8f, cy - 2.6f)};
    p->AddPolyline(tick.data(), 3, theme::packed(rgb(22, 20, 16)), 0, 1.8f);
  }
  // The label's painted rectangle tells where the detail may start, so the detail moves along when
  // info_label gives a longer text.
  const Rect label =
      pw::paint_text(p, pw::k_left_center, info_label(r), hit.hovered ? rgb(255, 255, 255) : theme::k_text,
                     {row.left + 25.5f, cy}, 12.5f);
  pw::paint_text(p, pw::k_left_center, info_detail(r, update::program_version(), os_description()),
                 theme::k_text_faint, {label.right + 12, cy}, 11.5f);
}

void draw_error_box(ImDrawList* p, FeedbackRecord& r) {
  gap(10 - ImGui::GetStyle().ItemSpacing.y);
  const std::string text = failure_text(r.failure, support_address());
  const float text_width = k_width - 24;
  // One line fits above the copy buttons; a longer error grows the box by its further lines,
  // so that none of it (the address least of all) hides under the buttons.
  const float one_line = pw::paint_wrapped_text(nullptr, ".", theme::k_text_dim, {0, 0}, text_width, 11.5f);
  const float lines = pw::paint_wrapped_text(nullptr, text, theme::k_text_dim, {0, 0}, text_width, 11.5f);
  const Rect box = take_row(74 + std::max(0.0f, lines - one_line));
  p->AddRectFilled({box.left, box.top}, {box.right, box.bottom}, theme::packed(rgb(45, 35, 36)), 5);
  p->AddRect({box.left, box.top}, {box.right, box.bottom}, theme::packed(rgb(134, 77, 74)), 5);
  pw::paint_text(p, pw::k_left_center, "It didn't go through.", rgb(241, 188, 183),
                 {box.left + 12, box.top + 16}, 12.5f);
  pw::paint_wrapped_text(p, text, theme::k_text_dim, {box.left + 12, box.top + 27}, text_width, 11.5f);
  float x = box.left + 12;
  // The copied key is remembered in the record, so that its button reads "Copied" in the following
  // frames. Each button is as wide as its current label plus 20, and the second one shifts when
  // the first changes its label.
  for (const std::string_view key : {std::string_view("message"), std::string_view("address")}) {
    const std::string_view label = r.copied == key    ? std::string_view("Copied")
                                   : key == "message" ? "Copy message"
                                                      : "Copy address";
    const float w = pw::text_width(label, 11.5f) + 20;
    // Measured from the box's bottom, so the buttons move down as a longer error makes the box
    // grow.
    const Rect b{x, box.bottom - 28, x + w, box.bottom - 6};
    if (small_button(p, std::string("fb_copy") + std::string(key), b, label)) {
      // The message goes to the clipboard trimmed, without the blank space around it.
      const std::string text =
          key == "message" ? std::string(util::unicode_trim(r.message)) : std::string(support_address());
      ImGui::SetClipboardText(text.c_str());
      r.copied = key;
    }
    x = b.right + 8;
  }
}

// The bottom row, laid out from the right: the primary button, Cancel, then the note.
void draw_buttons(ImDrawList* p, FeedbackRecord& r, bool& send, bool& close) {
  const bool sending = r.status == Status::sending;
  const Rect row = take_row(28);
  const char* primary = sending ? "Sending\u2026" : r.status == Status::failed ? "Try Again" : "Send";
  const float pw1 = feedback_button_width(primary), pw2 = feedback_button_width("Cancel");
  // The buttons are placed by moving the cursor back into the row. The position below the row is
  // kept here and restored afterwards, so later items don't land on top of it.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({row.right - pw1, row.top});
  // Only a flag is set, because the caller holds the state's lock here and send_feedback takes
  // that lock itself. The send starts after feedback_frame has returned.
  if (feedback_button(primary, true, can_send(r)).clicked) send = true;
  ImGui::SetCursorScreenPos({row.right - pw1 - 8 - pw2, row.top});
  if (feedback_button("Cancel", false, !sending).clicked) close = true;
  ImGui::SetCursorScreenPos(after);
  const float cy = row.center().y;
  // A malformed address is pointed out first. Otherwise the support address is shown, except after
  // a failure, when the error box already offers it for copying.
  if (email_malformed(r.email))
    pw::paint_text(p, pw::k_left_center, "That email address doesn't look right.", rgb(233, 151, 142),
                   {row.left, cy}, 11.5f);
  else if (r.status != Status::failed)
    pw::paint_text(p, pw::k_left_center, "Or email " + std::string(support_address()), theme::k_text_faint,
                   {row.left, cy}, 11.5f);
}

// Lays the form out from top to bottom. While sending it stays visible, but the kind and the info
// box ignore clicks, and the text fields are told about it through `sending`.
void draw_form(FeedbackRecord& r, bool& send, bool& close) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const bool sending = r.status == Status::sending;
  const Rect title = take_row(22);
  pw::paint_text(p, pw::k_left_center, "Send feedback", rgb(255, 255, 255), {title.left, title.center().y},
                 16.5f);
  const Rect sub = take_row(16);
  pw::paint_text(p, pw::k_left_center,
                 "Goes straight to the people who make Tembrix. Nothing from your project is attached.",
                 theme::k_text_dim, {sub.left, sub.center().y}, 12.5f);
  gap(12 - ImGui::GetStyle().ItemSpacing.y);
  if (r.assistant_drafted) draw_drafted_band(p);
  // Built once, as the segmented control wants strings. r.kind indexes k_kinds here and for the
  // message hint, so it has to stay within 0 to 2.
  static const std::array<std::string, 3> k_labels = {
      std::string(k_kinds[0].label), std::string(k_kinds[1].label), std::string(k_kinds[2].label)};
  const Rect kinds = take_row(28);
  if (const auto chosen = inspector::panels::segmented("fb_kind", kinds, k_labels,
                                                       static_cast<std::uint32_t>(r.kind), theme::k_accent);
      chosen && !sending)
    r.kind = static_cast<int>(*chosen);
  gap(8 - ImGui::GetStyle().ItemSpacing.y);
  // The message box: a dark frame around the editor.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
  // The three style variables and two colours pushed around the editor must match the counts
  // popped after it, or the change would leak into the rest of the window.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, theme::packed(theme::k_window));
  ImGui::PushStyleColor(ImGuiCol_Border, theme::packed(theme::k_divider));
  ImGui::SetNextItemWidth(k_width);
  (void)message_field(r.message, k_kinds[r.kind].hint, sending, r.focus_message);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // The counter takes up a row only when counter_text returns something; it turns red once the
  // character count reaches the limit, not just beyond it.
  if (const auto counter = counter_text(r.message)) {
    const Rect c = take_row(14);
    pw::paint_text(
        p, pw::k_left_center, *counter,
        util::char_count(r.message) >= k_message_max_chars ? rgb(224, 106, 94) : theme::k_text_faint,
        {c.left, c.center().y}, 11);
  }
  gap(8 - ImGui::GetStyle().ItemSpacing.y);
  (void)email_row(r.email, sending);
  gap(6 - ImGui::GetStyle().ItemSpacing.y);
  draw_info_row(p, r, sending);
  if (r.status == Status::failed) draw_error_box(p, r);
  gap(14 - ImGui::GetStyle().ItemSpacing.y);
  draw_buttons(p, r, send, close);
}

// Shown in place of the form once the status is sent. The wording depends on whether an email was
// given, and one of blanks alone counts as none. The summary is taken from the record, which
// therefore has to keep its contents after the send.
void feedback_sent(FeedbackRecord& r, bool& close) {
  ImDrawList* p = ImGui::GetWindowDrawList();
  const Rect area = take_row(92);
  const ImVec2 c(area.left + 22, area.top + 24);
  p->AddCircleFilled(c, 18, theme::packed(rgb(44, 68, 61)));
  p->AddCircle(c, 18, theme::packed(rgb(79, 158, 121)), 0, 1.2f);
  const std::array<ImVec2, 3> tick = {ImVec2(c.x - 7, c.y + 0.5f), ImVec2(c.x - 2, c.y + 5.5f),
                                      ImVec2(c.x + 7.5f, c.y - 5)};
  p->AddPolyline(tick.data(), 3, theme::packed(rgb(88, 185, 138)), 0, 2.2f);
  pw::paint_text(p, pw::k_left_center, "Thanks \u2014 sent.", rgb(255, 255, 255),
                 {area.left + 56, area.top + 15}, 16.5f);
  pw::paint_text(
      p, pw::k_left_center,
      util::unicode_trim(r.email).empty()
          ? "It's with the developers now. Add an email next time if you'd like an answer."
          : "It's with the developers now. If there's a question or a fix, the reply goes to your email.",
      theme::k_text_dim, {area.left + 56, area.top + 36}, 12);
  const Rect card{area.left, area.top + 56, area.right, area.top + 80};
  p->AddRectFilled({card.left, card.top}, {card.right, card.bottom}, theme::packed(theme::k_window), 4);
  pw::text_clipped(p, {card.left + 10, card.top, card.right - 10, card.bottom}, sent_summary(r),
                   theme::k_text, 11.5f);
  gap(6 - ImGui::GetStyle().ItemSpacing.y);
  const Rect row = take_row(28);
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({row.right - feedback_button_width("Done"), row.top});
  feedback_done_button(close);
  ImGui::SetCursorScreenPos(after);
}

// A send has started: its channel replaces any older one, and a failed send's text goes.
void set_feedback_sending(FeedbackRecord& r, std::shared_ptr<SendChannel> receiver) {
  // An older worker still holds its own reference to the previous channel, so a late answer from
  // it lands there and can't be mistaken for the new one.
  r.result_receiver = std::move(receiver);
  r.status = Status::sending;
  r.failure.clear();
}

// The content of the modal, with the record locked by the caller: the sent view once sent,
// else the form.
void feedback_modal_body(FeedbackRecord& r, bool& send, bool& close) {
  // Pushed before either view is drawn, because both subtract this spacing of 6 when they work out
  // their gaps.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  if (r.status == Status::sent)
    feedback_sent(r, close);
  else
    draw_form(r, send, close);
  ImGui::PopStyleVar();
}

// The send worker: the service's answer (or the test run's refusal) on the channel, then a repaint.
void run_feedback_send(std::shared_ptr<SendChannel> channel, nlohmann::json request, bool test_run,
                       std::shared_ptr<shell::Context> ui) {
  // Each argument is held by value, as this thread is detached and may outlive the frame that
  // started it. A test run gets a fixed refusal without contacting the service.
  SendResult result;
  if (test_run) {
    result = {false, "Not sent: this is a test run."};
  } else if (auto sent = ::cloud::feedback_post(request); sent) {
    result = {true, *sent};
  } else {
    result = {false, sent.error().message};
  }
  {
    // The lock covers just the hand-over, not the slow network call, so a poll has hardly any
    // wait. The repaint is requested after it, so that the frame it causes finds the result in
    // place.
    std::lock_guard hold(channel->lock);
    channel->result = std::move(result);
  }
  if (ui) ui->request_repaint();
}

}  // namespace

FeedbackState& form_of(app::App& app) { return app.view_states.of<FeedbackState>(); }

// Returns false when the record can't be sent and leaves it as it was. True means the attempt was
// taken up, even if no thread could be started; that failure is stored like a failed answer.
bool send_feedback(FeedbackState& s, std::shared_ptr<shell::Context> ui) {
  std::lock_guard hold(s.lock);
  if (!can_send(s.r)) return false;
  auto channel = std::make_shared<SendChannel>();
  // Built under the lock, so the worker gets a complete copy of the request and needs no access to
  // the record.
  nlohmann::json request = feedback_request(s.r, update::program_version(), os_description());
  set_feedback_sending(s.r, channel);
  try {
    // The worker gets its own reference to the channel, which keeps it alive even if the record is
    // reset or starts another send in the meantime.
    std::thread(run_feedback_send, channel, std::move(request), s.r.test_run, std::move(ui)).detach();
  } catch (const std::system_error&) {
    // Without a worker no answer would ever arrive, and the form would remain in the sending
    // state; storing a failure here ends it.
    store_feedback_result(s.r, {false, "No thread could be started for the send."});
  }
  return true;
}

// Never waits for the service: without a channel or a finished result it returns at once. The
// result is moved out under the channel's lock, which is released before the record is updated.
void poll_feedback_result(FeedbackState& s) {
  std::lock_guard hold(s.lock);
  if (!s.r.result_receiver) return;
  std::optional<SendResult> done;
  {
    std::lock_guard channel(s.r.result_receiver->lock);
    done = std::move(s.r.result_receiver->result);
  }
  if (done) store_feedback_result(s.r, std::move(*done));
}

Status feedback_status(FeedbackState& s) {
  std::lock_guard hold(s.lock);
  return s.r.status;
}

// Returns a copy, since the record may change as soon as the lock is released.
std::string feedback_failure(FeedbackState& s) {
  std::lock_guard hold(s.lock);
  return s.r.failure;
}

std::string_view support_address() { return TEMBRIX_SUPPORT_EMAIL; }

// Just leaves a request; the form opens at the next feedback_frame, which clears it.
void request_open_feedback(FeedbackState& s) {
  std::lock_guard hold(s.lock);
  s.open_requested = true;
}

void open_feedback(FeedbackState& s, const std::optional<std::string>& message,
                   std::optional<std::string_view> kind, bool drafted) {
  std::lock_guard hold(s.lock);
  // A test run is given no crash, so its form doesn't depend on what an earlier session left in
  // the settings directory.
  open_form(s.r, message, kind, drafted, s.r.test_run ? std::nullopt : last_crash());
}

bool feedback_open(FeedbackState& s) {
  std::lock_guard hold(s.lock);
  return s.r.open;
}

// Draws a link as wide as its text and reports a click; opening the form is left to the caller.
// The last Dummy reserves the 18 points that the painted text doesn't.
bool feedback_menu_item() {
  ImGui::Dummy(ImVec2(1, 10 - ImGui::GetStyle().ItemSpacing.y));
  constexpr std::string_view label = "Send feedback or a feature request\u2026";
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const panels::Rect area{at.x, at.y, at.x + pw::text_width(label, 12), at.y + 18};
  const widgets::Response r = widgets::sense("feedback_link", area);
  ImDrawList* p = ImGui::GetWindowDrawList();
  const panels::theme::Color colour = r.hovered ? panels::theme::k_accent : panels::theme::k_text_dim;
  pw::paint_text(p, pw::k_left_center, label, colour, {area.left, area.top + 9}, 12);
  if (r.hovered) {
    const float y = widgets::hairline_at(area.bottom - 1);
    p->AddLine(ImVec2(area.left, y), ImVec2(area.right, y), panels::theme::packed(panels::theme::k_accent),
               1);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  ImGui::Dummy(ImVec2(area.width(), 18));
  return r.clicked;
}

void reset_feedback(FeedbackState& s, bool test_run) {
  std::lock_guard hold(s.lock);
  // Replacing the record also drops its channel, so the answer to a send still under way is no
  // longer read. test_run is set afterwards because the fresh record would overwrite it.
  s.r = FeedbackRecord{};
  s.r.test_run = test_run;
}

// The callback runs with the lock held, so it must work on the record it is given and not call
// back into functions here that lock the state.
void change_feedback(
    FeedbackState& s,
    const std::function<void(FeedbackRecord&, const std::optional<std::string>& crash)>& change) {
  std::lock_guard hold(s.lock);
  change(s.r, s.r.test_run ? std::nullopt : last_crash());
}

// Returns true only when Send was pressed in this frame; the caller must then call send_feedback,
// which needs the lock that is held here until the return.
bool feedback_frame(FeedbackState& s, views::CommandSink& sink,
                    std::optional<::commands::feedback::Draft> draft) {
  bool open_now = false;
  {
    std::lock_guard hold(s.lock);
    // Exchanging the flag makes one request open the form once. The inner scope releases the lock
    // before open_feedback takes it again.
    open_now = std::exchange(s.open_requested, false);
  }
  if (open_now) open_feedback(s);
  // A draft the assistant left (feedback_send) opens the form with its words; the user sends it.
  if (draft) open_feedback(s, draft->message, draft->kind, true);

  // Polled before drawing, so an answer that has arrived shows in this same frame.
  poll_feedback_result(s);
  std::lock_guard hold(s.lock);
  if (!s.r.open) return false;
  bool toolkit_close = false, send = false, close = false;
  app::begin_modal("feedback_modal", k_width + 40, &toolkit_close, {20, 20, 8, true});
  feedback_modal_body(s.r, send, close);
  app::end_modal();
  const bool sending = s.r.status == Status::sending;
  // The modal's own way of closing is ignored during a send, matching the disabled Cancel button,
  // so the user gets to see how the send ended.
  if (toolkit_close && !sending) close = true;
  if (send) return true;
  if (close) close_form(s.r);
  // Asks for another frame in 0.12 seconds, about eight a second, so the answer is polled for even
  // when there is no input.
  if (s.r.status == Status::sending) sink.request_repaint_after(0.12);
  return false;
}

// The step to run once per frame. Without an engine there is no draft to take, but the form still
// works.
void feedback_step(app::App& app) {
  app::AppSink sink(app);
  std::optional<::commands::feedback::Draft> draft;
  if (app.engine) draft = ::commands::feedback::take_pending_draft(*app.engine);
  FeedbackState& s = form_of(app);
  if (!feedback_frame(s, sink, std::move(draft))) return;
  (void)send_feedback(s, app.ui);
  // The frame that starts a send returned before its own repaint request, so the first one is made
  // here. The status is read again because the send may have been refused or have failed to start.
  if (feedback_status(s) == Status::sending) sink.request_repaint_after(0.12);
}

}  // namespace app::feedback_ui
